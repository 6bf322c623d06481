#pragma once
// The valley around the cave: the starter pickups along the trail, the walking routes
// drawn as paths and kept clear of trees and rocks, the river's water with fourteen
// catchable fish, the grove of pines around the northern meadow, meadow flowers, two
// wooden bridges and the meadow sanctuary. Built once at start-up, never saved.
//
// The valley is a child of the controller, which stands at the origin, so its local
// positions are world positions.
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "core/world_routes.h"
#include "engine/math/random.h"
#include "engine/scene/node3d.h"

namespace engine {
class Material;
class SceneTree;
class MeshInstance3D;
}  // namespace engine

namespace game {

class EnvironmentArt;
class Survival;

class VerdantValley : public engine::Node3D {
  VM_NODE_CLASS(VerdantValley)
public:
  static constexpr std::uint64_t kSeed = 8137;
  static constexpr int FLOWER_TRIES_DESKTOP = 80;
  static constexpr int FLOWER_TRIES_MOBILE = 40;
  static constexpr int FISH_COUNT = 14;
  static constexpr int GROVE_SPOTS = 46;
  // Trees this close to a route (on the ground plane) are kept off it.
  static constexpr double TREE_CLEARANCE = 2.2;
  // A rock's world bounds grown by this much must not meet a route.
  static constexpr double ROCK_CLEARANCE = 1.3;
  static constexpr double PATH_HALF_WIDTH = 1.15;
  static constexpr double PATH_LIFT = 0.045;
  static constexpr double FISH_REACH = 1.8;
  static constexpr double FISH_RESPAWN = 60.0;
  static constexpr double FISH_COOLDOWN = 0.6;
  static constexpr double FISH_DEPTH = -0.9;
  // The island's sea surface, which the river's water meets at the shore.
  static constexpr double OCEAN_LEVEL = -0.35;
  static constexpr double RIVER_LEVEL = -0.15;
  static constexpr const char* WATER_SHADER = "data/shaders/river_water.glsl";
  static constexpr const char* FISH_CAUGHT = "Freshwater fish caught: +1 food";

  VerdantValley();

  // Builds everything, in order: pickups, paths and flowers, river and fish, grove,
  // bridges, sanctuary, then clears every route again now that the grove stands.
  void setup(Survival& game);

  // Catches the first visible fish within reach of the player, unless the action
  // cooldown runs. True when one was caught.
  bool catch_fish();

  // Where fish i swims at time t (world position).
  static engine::Vec3 fish_station(int i, double t);
  // Height of the river's water at z.
  static double water_level(double z);

  // Keeps the route's walkway free: trees near it are reserved, hidden and non-solid;
  // rocks whose grown bounds meet it are hidden and taken off every layer. Acts on
  // what exists now.
  void clear_walkway(const WalkingRoute& points);
  // Hides every scenery rock (drawn with the terrain's rock mesh) whose world bounds,
  // grown by `clearance`, meet a segment between consecutive `points`, and takes its
  // body off every layer.
  static void clear_rocks(engine::SceneTree& tree, const EnvironmentArt& art, const std::vector<glm::dvec3>& points,
                          double clearance);
  // A copy of the terrain's ground material (plain without a terrain) tinted #b9ab86
  // and drawn from both sides: the walkways' surface.
  static std::shared_ptr<engine::Material> path_material_for(const EnvironmentArt* art);
  // A 2.3 m ribbon over the drawn ground along the points ("WalkingPath").
  engine::MeshInstance3D* lay_path(const WalkingRoute& points);

  Survival* game = nullptr;
  EnvironmentArt* art = nullptr;
  // The river fish, in index order; each carries the meta "respawn" (seconds until it
  // shows again, 0 while visible).
  std::vector<engine::Node3D*> fish;
  double swim_time = 0.0;
  // Holders of the grove's pines, in spot order.
  std::vector<engine::Node3D*> grove;

protected:
  // A copy keeps its nodes but belongs to no controller: it swims, it catches nothing.
  VerdantValley(const VerdantValley& o);
  void _ready() override;
  void _physics_process(double delta) override;

private:
  void build_gathers();
  void build_flowers();
  void build_river();
  void build_fish();
  void build_grove();
  void build_bridge(double z, const char* name);
  void build_sanctuary();
  void place_fish(double t);
  const std::shared_ptr<engine::Material>& path_material();

  engine::Random rng_{kSeed};
  std::shared_ptr<engine::Material> path_material_;
};

}  // namespace game
