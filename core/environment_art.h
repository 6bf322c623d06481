#pragma once
// The terrain node: one analytic height field under the home island and the streamed
// outer world, and the geometric queries built on it. Every query is a pure function
// of its arguments, the terrain noise and the plot list; nothing is cached.
//
// A bare instance that never enters the scene tree (the dedicated server's) answers
// exactly like a live one: the noise is configured at construction.
//
// Entering the tree builds the home island's fixed scenery on the field (sky, sun,
// ground, rocks, palms, cave, camp; environment_scenery.cpp) and the materials and
// rock mesh that other scenery builders share.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/level_plot.h"
#include "engine/math/mathf.h"
#include "engine/math/noise.h"
#include "engine/math/random.h"
#include "engine/render/image.h"
#include "engine/scene/node3d.h"

namespace engine {
class ConvexHullShape3D;
class Material;
class Mesh;
class MeshInstance3D;
class ShaderMaterial;
class Shape3D;
class StandardMaterial;
struct Surface;
}  // namespace engine

namespace game {

class EnvironmentArt : public engine::Node3D {
  VM_NODE_CLASS(EnvironmentArt)
public:
  static constexpr std::int64_t kNoiseSeed = 981;
  static constexpr double kNoiseFrequency = 0.065;
  // Cell size of the triangle grid every ground mesh is drawn on.
  static constexpr double kGridCell = 2.5;
  // The sun's shadows reach this far from the camera.
  static constexpr float kSunShadowDistance = 45.0f;

  explicit EnvironmentArt(std::string name = "EnvironmentArt");
  // The terrain of a main scene: its root's first child, when that is the terrain.
  static EnvironmentArt* of_scene(const engine::Node* root);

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

  // Scenery ------------------------------------------------------------------------
  static constexpr std::uint64_t kScenerySeed = 1728;
  // Iterations of the generator-advancing loop; they decide where the palms and
  // stalactites after it fall, so they are part of the saved chop keys.
  static constexpr int kPreserveIterationsMobile = 2500;
  static constexpr int kPreserveIterationsDesktop = 7500;
  static constexpr const char* kPalmModel = "assets/models/world/CoastalPalm.glb";
  static constexpr const char* kPineModel = "assets/models/world/HighlandPine.glb";
  static constexpr const char* kRockModel = "assets/models/world/GraniteBoulder.glb";

  // Touch layout in force (fewer, nearer scenery draws); read when entering the tree.
  bool mobile = false;

  // Shared materials, made on entering the tree (or on the first request for a piece).
  std::shared_ptr<engine::StandardMaterial> ground, stone, bark, leaf;
  // The boulder every rock of the island and of the streamed chunks draws, and its hull.
  std::shared_ptr<engine::Mesh> rock_mesh;
  std::shared_ptr<engine::ConvexHullShape3D> rock_collision;
  // Season values the island layer sets; they seed the shoreline material.
  engine::Vec3 season_tint{1.0f, 1.0f, 1.0f};
  float winter_snow = 0.0f;

  // Replaces "EditableGround" with a mesh of the current height field.
  void rebuild_ground();
  // How many times the ground mesh was rebuilt (a load rebuilds it once).
  int ground_rebuilds = 0;
  // The ground grid of `cells` x `cells` squares of 2.5 m around a point on that grid,
  // in coordinates relative to it: every corner at the terrain height, each square
  // split along the diagonal of mesh_ground_height, texture coordinates the world x
  // and z times 0.3, smooth normals. The island's ground and the streamed chunks' use it.
  engine::Surface ground_surface(double centre_x, double centre_z, double half, int cells) const;
  // A palm (coastal) or pine model under `parent`, named "BlenderTree", scaled by
  // `size` and turned by `angle` radians about the vertical axis. A primitive trunk
  // and crown stand in when the model cannot be loaded. Null without a parent.
  engine::Node3D* add_blender_tree(engine::Node* parent, bool coastal, double size, double angle);
  // The shared ground shader material (soil, beach sand, caustics, winter snow).
  std::shared_ptr<engine::ShaderMaterial> shoreline_material();
  // A plain material of a colour with roughness 0.8.
  static std::shared_ptr<engine::StandardMaterial> plain(const engine::Color& color);
  // A rock mesh node under this node, drawn in `stone`, with its static body (group
  // "solid_rocks") as a direct child. Returns the mesh node.
  engine::MeshInstance3D* add_rock(const engine::Vec3& position, const engine::Vec3& scale);

protected:
  EnvironmentArt(const EnvironmentArt&) = default;
  // Builds the scenery.
  void _ready() override;

private:
  void load_materials();
  void make_rock_mesh();
  void build_lighting();
  void build_terrain();
  void build_palms();
  void build_cave();
  void build_camp();
  void preserve_scenery_seed(int iterations);
  engine::MeshInstance3D* add_box(const engine::Vec3& position, const engine::Vec3& size,
                                  const std::shared_ptr<engine::Material>& material, bool solid, bool visible);
  void add_lantern(const engine::Vec3& at, const engine::Color& color);
  std::shared_ptr<engine::StandardMaterial> glow_material(const engine::Color& color, float energy);
  std::shared_ptr<engine::Material> double_sided(const std::shared_ptr<engine::Material>& m);

  // The scenery generator.
  engine::Random scenery_rng_{kScenerySeed};
  std::shared_ptr<engine::ShaderMaterial> shoreline_;
  // Meshes, shapes and materials the pieces share (environment_scenery.cpp).
  struct Kit;
  std::shared_ptr<Kit> kit_;
  Kit& kit();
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
