#pragma once

#include <vector>

namespace engine {

// The glow's blur along one axis: three passes of a 9-tap Gaussian whose tap spacing
// grows pass by pass (`step` texels times 1, 2 and 3), sampled bilinearly. All of it
// is one discrete kernel on the texel grid, so the chain runs as a single pass per
// axis, each bilinear fetch reading two neighbouring texels at once.
struct BlurKernel {
  float centre = 1.0f;  // weight of the texel under the pixel
  // Fetches either side of it: offset in texels (between the two texels it reads)
  // and the weight of each of its two mirrored fetches.
  struct Tap {
    float offset, weight;
  };
  std::vector<Tap> taps;
};

// The discrete kernel (index 0 at -radius) of the three passes with spacing `step`.
std::vector<double> blur_chain_kernel(float step);

// The fetches for the same kernel; at most `max_taps` per side, and none of the
// outer ones that weigh less than `faint` each (the tails dropped are rescaled
// into the rest, keeping the glow's brightness).
BlurKernel blur_chain_fetches(float step, int max_taps, float faint = 0.0f);

}  // namespace engine
