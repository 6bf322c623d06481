#pragma once
// The terrain node: one analytic height field under the home island and the streamed
// outer world, and the geometric queries built on it. Every query is a pure function
// of its arguments, the terrain noise and the plot list; nothing is cached.
//
// A bare instance that never enters the scene tree (the dedicated server's) answers
// exactly like a live one: the noise is configured at construction.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/level_plot.h"
#include "engine/math/mathf.h"
#include "engine/math/noise.h"
#include "engine/scene/node3d.h"

namespace game {

class EnvironmentArt : public engine::Node3D {
  VM_NODE_CLASS(EnvironmentArt)
public:
  static constexpr std::int64_t kNoiseSeed = 981;
  static constexpr double kNoiseFrequency = 0.065;
  // Cell size of the triangle grid every ground mesh is drawn on.
  static constexpr double kGridCell = 2.5;

  explicit EnvironmentArt(std::string name = "EnvironmentArt");

  // Ground height at (x, z). Allocates nothing; at most five noise samples.
  double height_at(double x, double z) const;
  // Height of the drawn triangle grid at (x, z): 2.5 m cells split along the
  // diagonal from (bx + 2.5, bz) to (bx, bz + 2.5).
  double mesh_ground_height(double x, double z) const;
  // x of the river's centre line at z.
  static double river_center(double z);
  // Floor height of the crystal cave (along x = 0) at z.
  static double cave_floor(double z);
  // Half width of the cave passage at z.
  static double cave_half_width(double z);
  // True within 1.6 m of one of the camp's path lanes.
  static bool path_lane(double x, double z);
  // Changes whenever the plot list's contents change (a hash of the list).
  std::uint64_t marker_terrain_revision() const;

  // The island layer hands over its plot list whenever it changes.
  void set_terrain_patches(std::vector<LevelPlot> plots) { terrain_patches = std::move(plots); }

  // The height field for any noise source `noise(a, b)`; height_at passes the
  // terrain noise. Kept generic so that tests can count the samples it takes.
  template <class Noise>
  static double height_field(const Noise& noise, const std::vector<LevelPlot>& plots, double x, double z);

  engine::SimplexNoise terrain_noise{kNoiseSeed};
  // Flattening plots in force, in order (later ones win where they overlap).
  std::vector<LevelPlot> terrain_patches;

protected:
  EnvironmentArt(const EnvironmentArt&) = default;
  // Set-up hook: the scenery built on the field joins here.
  void _ready() override;
};

// ---------------------------------------------------------------------------------
namespace environment_field {

// p + (q - p) * w, except that w <= 0 keeps p and w >= 1 gives q exactly: the flat
// areas (trail, cave floor, plots, sea floor) must come out exact.
inline double blend_to(double p, double q, double w) {
  if (w <= 0.0) return p;
  if (w >= 1.0) return q;
  return p + (q - p) * w;
}

inline double distance(double ax, double az, double bx, double bz) {
  const double dx = ax - bx, dz = az - bz;
  return std::sqrt(dx * dx + dz * dz);
}

struct Peak {
  double x, height, z;
};
inline constexpr Peak kPeaks[4] = {{-150, 65, -190}, {145, 82, -220}, {-230, 95, -290}, {240, 110, -340}};

// The outer river's centre stays within 210 +- 65; its channel reaches 22 m either side.
inline constexpr double kOuterRiverWest = 145.0 - 23.0, kOuterRiverEast = 275.0 + 23.0;
// Every river_center value lies between 17 and 64; its bed reaches 10 m either side.
inline constexpr double kRiverBedWest = 17.0 - 10.5, kRiverBedEast = 64.0 + 10.5;
// The widest cave chamber (5.5 m) plus the 3 m where the cut meets the ground.
inline constexpr double kCaveReach = 5.5 + 3.0;

}  // namespace environment_field

template <class Noise>
double EnvironmentArt::height_field(const Noise& noise, const std::vector<LevelPlot>& plots, double x, double z) {
  using engine::mathf::smoothstep;
  using environment_field::blend_to;
  using environment_field::distance;
  const double ax = std::abs(x);

  // Near field and far land, joined by a blend on the Chebyshev distance. Each side
  // is sampled only where it has weight.
  const double blend = smoothstep(50, 110, std::max(ax, std::abs(z)));
  double height = 0.0;
  if (blend < 1.0) {
    const double mask = smoothstep(5, 13, ax);
    const double clearing = smoothstep(8, 14, distance(x, z, 0, 8));
    if (mask > 0.0 && clearing > 0.0) height = std::max(-0.1, noise(x, z) * 5.5 + 1.8) * mask * clearing;
  }
  if (blend > 0.0) {
    const double broad = noise(0.18 * x, 0.18 * z);
    double far = 5 + broad * 18 + noise(0.6 * x, 0.6 * z) * 3;
    if (x > 650 || z < -650) far += smoothstep(550, 950, std::max(x, -z)) * (12 + std::abs(broad) * 70);
    if (x > environment_field::kOuterRiverWest && x < environment_field::kOuterRiverEast) {
      const double river_x = 210 + 65 * std::sin(0.008 * z);
      far = blend_to(far, -2, 1 - smoothstep(5, 22, std::abs(x - river_x)));
    }
    height = blend_to(height, std::max(-2.0, far), blend);
  }

  // Ridges: the tallest of the four peaks; the roughness sample is shared by all.
  const double ridge_fade = smoothstep(85, 140, distance(x, z, 0, 0));
  if (ridge_fade > 0.0) {
    double ridge = 0.0;
    for (const auto& p : environment_field::kPeaks) {
      if (std::abs(x - p.x) >= 85 || std::abs(z - p.z) >= 85) continue;  // out of reach
      ridge = std::max(ridge, p.height * std::max(0.0, 1 - distance(x, z, p.x, p.z) / 85));
    }
    if (ridge > 0.0) height += ridge * (0.85 + std::abs(noise(2 * x, 2 * z)) * 0.35) * ridge_fade;
  }

  // North and east meadows share one meadow sample.
  const bool near_north = std::abs(x) < 125 && std::abs(z + 182) < 125;
  const double north = near_north ? 1 - smoothstep(100, 125, distance(x, z, 0, -182)) : 0.0;
  const double east = smoothstep(5, 12, x) * (1 - smoothstep(100, 125, x)) * smoothstep(-210, -180, z) *
                      (1 - smoothstep(5, 18, z));
  if (north > 0.0 || east > 0.0) {
    const double meadow = 0.35 + noise(0.3 * x, 0.3 * z) * 0.22;
    height = blend_to(height, meadow, north);
    height = blend_to(height, meadow, east);
  }

  // River bed (skipping the two sines where the bed cannot reach).
  if (z >= -270 && z <= 44 && x > environment_field::kRiverBedWest && x < environment_field::kRiverBedEast) {
    const double bed = (1 - smoothstep(5.5, 10, std::abs(x - river_center(z)))) * smoothstep(-270, -263, z);
    height = blend_to(height, -2.2, bed);
  }

  if (z > 15) height = blend_to(height, -4, smoothstep(15, 42, z));

  for (const LevelPlot& p : plots) {
    if (std::abs(x - p.x) >= 15 || std::abs(z - p.z) >= 15) continue;  // out of reach
    height = blend_to(height, p.y, 1 - smoothstep(9, 15, distance(x, z, p.x, p.z)));
  }

  // The cave cut comes last, so no plot can fill the passage.
  if (z >= -200 && z <= -28 && ax < environment_field::kCaveReach) {
    const double w = cave_half_width(z);
    const double carve = 1 - smoothstep(w, w + 3, ax);
    height = blend_to(height, cave_floor(z), carve * smoothstep(-200, -180, z));
  }
  return height;
}

}  // namespace game
