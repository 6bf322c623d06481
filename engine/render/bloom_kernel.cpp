/*
 * Folds three bilinear blur passes into one kernel and packs that kernel into as few texture
 * fetches as it can. pass_kernel() spreads each pass over whole texels, convolve() merges the
 * passes, and blur_chain_fetches() pairs neighbouring texels, trims the tails and rescales what is
 * left.
 */
#include "engine/render/bloom_kernel.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr double kGauss[5] = {0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216};

// One 9-tap pass with taps `spacing` texels apart, each read bilinearly: a kernel
// centred on index `radius`.
std::vector<double> pass_kernel(double spacing, int& radius) {
  // Spacing 1.5 gives radius 6. The small bias stops a product a hair above a whole number from
  // adding an extra texel.
  radius = static_cast<int>(std::ceil(4.0 * spacing - 1e-9));
  std::vector<double> k(static_cast<std::size_t>(2 * radius + 1), 0.0);
  for (int i = -4; i <= 4; ++i) {
    const double d = i * spacing;
    const double lo = std::floor(d + 1e-9);
    const double t = std::max(0.0, d - lo);
    const double w = kGauss[std::abs(i)];
    const int at = static_cast<int>(lo) + radius;
    k[static_cast<std::size_t>(at)] += w * (1.0 - t);
    // A tap at 1.5 gives half its weight to texel 1 and half to texel 2. On a whole spacing the
    // last tap sits on the final entry, so the test also prevents a write past the end.
    if (t > 0.0) k[static_cast<std::size_t>(at + 1)] += w * t;
  }
  return k;
}

// Radii add up under convolution: step 1 gives 4 + 8 + 12 = 24, so 49 entries.
std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> out(a.size() + b.size() - 1, 0.0);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
  return out;
}

}  // namespace

std::vector<double> blur_chain_kernel(float step) {
  const double s = std::max(1e-3, static_cast<double>(step));
  std::vector<double> k{1.0};
  for (int pass = 1; pass <= 3; ++pass) {
    int r = 0;
    k = convolve(k, pass_kernel(s * pass, r));
  }
  return k;
}

BlurKernel blur_chain_fetches(float step, int max_taps, float faint) {
  const std::vector<double> k = blur_chain_kernel(step);
  const int radius = static_cast<int>(k.size() / 2);
  auto at = [&](int i) { return i > radius ? 0.0 : k[static_cast<std::size_t>(radius + i)]; };
  // Texels 2n - 1 and 2n share fetch n, at the point between them that weighs them
  // as the kernel does.
  BlurKernel out;
  double kept = at(0);
  for (int n = 1; 2 * n - 1 <= radius && static_cast<int>(out.taps.size()) < max_taps; ++n) {
    const double a = at(2 * n - 1), b = at(2 * n), w = a + b;
    if (w <= 0.0) continue;
    // Weights 0.3 and 0.1 at texels 1 and 2 become one fetch at offset 1.25 with weight 0.4.
    out.taps.push_back({static_cast<float>((2 * n - 1) + b / w), static_cast<float>(w)});
    kept += 2.0 * w;
  }
  // Trims from the outside inwards and stops at the first tap that is heavy enough. Each tap
  // counts twice because it is mirrored.
  while (!out.taps.empty() && out.taps.back().weight < faint) {
    kept -= 2.0 * out.taps.back().weight;
    out.taps.pop_back();
  }
  double total = 0.0;
  for (double v : k) total += v;
  const double scale = kept > 0.0 ? total / kept : 1.0;
  out.centre = static_cast<float>(at(0) * scale);
  for (auto& t : out.taps) t.weight = static_cast<float>(t.weight * scale);
  return out;
}

}  // namespace engine
