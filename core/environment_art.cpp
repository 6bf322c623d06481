/*
 * Answers terrain queries by evaluating the height field afresh on each call. Instance queries
 * read the noise and the plot list, so a changed plot shows in the next result; the river, cave
 * and path helpers depend on their arguments alone, and the field itself uses the river and cave
 * ones.
 */
#include "core/environment_art.h"

#include <bit>
#include <utility>

namespace game {

using engine::mathf::smoothstep;
using environment_field::blend_to;

EnvironmentArt::EnvironmentArt(std::string name) : engine::Node3D(std::move(name)) {
  terrain_noise.set_frequency(kNoiseFrequency);
}

double EnvironmentArt::height_at(double x, double z) const {
  const auto sample = [this](double a, double b) { return terrain_noise.get_noise_2d(a, b); };
  return height_field(sample, terrain_patches, x, z);
}

double EnvironmentArt::mesh_ground_height(double x, double z) const {
  // Floor, not truncation, keeps cells aligned below zero: x = -1 gives bx = -2.5 and u = 0.6.
  const double bx = std::floor(x / kGridCell) * kGridCell, bz = std::floor(z / kGridCell) * kGridCell;
  const double u = (x - bx) / kGridCell, v = (z - bz) / kGridCell;
  const double h10 = height_at(bx + kGridCell, bz), h01 = height_at(bx, bz + kGridCell);
  if (u + v <= 1.0) {
    const double h00 = height_at(bx, bz);
    return h00 + (h10 - h00) * u + (h01 - h00) * v;
  }
  // Interpolates back from the far corner; on the diagonal both branches give h10 * u + h01 * v,
  // so the surface has no step.
  const double h11 = height_at(bx + kGridCell, bz + kGridCell);
  return h11 + (h01 - h11) * (1 - u) + (h10 - h11) * (1 - v);
}

double EnvironmentArt::river_center(double z) {
  return blend_to(23 + 6 * std::sin((z + 182) * 0.045), 60 + 4 * std::sin(0.035 * z), smoothstep(-170, -60, z));
}

EnvironmentArt* EnvironmentArt::of_scene(const engine::Node* root) {
  return root ? dynamic_cast<EnvironmentArt*>(root->child(0)) : nullptr;
}

double EnvironmentArt::cave_floor(double z) {
  // Both branches meet at -12 when z = -104; this one climbs back to 0 at z = -180.
  if (z < -104) return engine::mathf::lerp(-12, 0, engine::mathf::clamp01((-z - 104) / 76));
  return -std::min(12.0, std::max(0.0, -z - 28) * 0.18);
}

double EnvironmentArt::cave_half_width(double z) {
  return 3 + 2.5 * std::max(1 - smoothstep(5, 12, std::abs(z + 57)), 1 - smoothstep(5, 12, std::abs(z + 94)));
}

bool EnvironmentArt::path_lane(double x, double z) {
  using engine::mathf::point_segment_distance;
  // The scenery generator skips draws inside a lane, so changing a width or endpoint shifts the
  // palms placed afterwards.
  constexpr double kLane = 1.6;
  return point_segment_distance(x, z, 0, 8, 0, -18) < kLane ||      // camp to the cave mouth
         point_segment_distance(x, z, 0, 0, 12, -8) < kLane ||
         point_segment_distance(x, z, 12, -8, river_center(0) - 16, 0) < kLane;  // toward the river
}

std::uint64_t EnvironmentArt::marker_terrain_revision() const {
  // FNV-1a over the count and the bits of every coordinate.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto mix = [&h](std::uint64_t v) {
    for (int k = 0; k < 8; ++k) {
      h ^= (v >> (8 * k)) & 0xffu;
      h *= 0x100000001b3ULL;
    }
  };
  mix(terrain_patches.size());
  for (const LevelPlot& p : terrain_patches) {
    // Hashes exact bits in list order, so reordering plots also changes the result.
    mix(std::bit_cast<std::uint64_t>(p.x));
    mix(std::bit_cast<std::uint64_t>(p.y));
    mix(std::bit_cast<std::uint64_t>(p.z));
  }
  return h;
}

}  // namespace game
