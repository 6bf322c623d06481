#pragma once
// The world pointer: connects screen points with the island. It finds the ground
// under a screen point, moves and confirms the ghost of a piece being placed with
// the mouse or a finger, tells other modules whether a screen point lies over the
// interface, and answers whether a world point lies on a protected route (the cave
// corridor, the camp's path lanes, the river-side lane, the two bridge crossings
// and the lookout trail), where neither building pieces nor planted pines go.
#include "engine/math/transform.h"

namespace game {

class EnvironmentArt;

class WorldInteraction {
public:
  // Half widths of the protected routes, in metres (every bound is strict).
  static constexpr double CORRIDOR_HALF_WIDTH = 9.0;
  static constexpr double CORRIDOR_END_Z = -200.0;
  static constexpr double RIVER_LANE_OFFSET = 16.0, RIVER_LANE_HALF_WIDTH = 4.0;
  static constexpr double RIVER_LANE_NORTH = -200.0, RIVER_LANE_SOUTH = 8.0;
  static constexpr double CROSSING_Z[2] = {0.0, -190.0};
  static constexpr double CROSSING_HALF_DEPTH = 5.0, CROSSING_HALF_WIDTH = 20.0;
  static constexpr double TRAIL_REACH = 5.0;

  // Whether the ground point under `at` (only x and z count) lies on a protected
  // route. `art` is the terrain; the route queries it needs are class-level, so a
  // caller without a terrain may pass null.
  static bool protected_route(const EnvironmentArt* art, const engine::Vec3& at);
};

}  // namespace game
