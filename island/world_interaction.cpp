#include "island/world_interaction.h"

#include <cmath>

#include "core/environment_art.h"
#include "engine/math/mathf.h"
#include "island/lookout_trail.h"

namespace game {

bool WorldInteraction::protected_route(const EnvironmentArt* /*art*/, const engine::Vec3& at) {
  using engine::mathf::point_segment_distance;
  const double x = at.x, z = at.z;
  // The cave corridor, from the camp's edge to the far exit.
  if (std::abs(x) < CORRIDOR_HALF_WIDTH && z > CORRIDOR_END_Z && z < 0.0) return true;
  // The camp's path lanes: the same lanes the terrain flattens and keeps clear.
  if (EnvironmentArt::path_lane(x, z)) return true;
  // The lane along the river's west bank.
  if (z > RIVER_LANE_NORTH && z < RIVER_LANE_SOUTH &&
      std::abs(x - (EnvironmentArt::river_center(z) - RIVER_LANE_OFFSET)) < RIVER_LANE_HALF_WIDTH)
    return true;
  // The two bridges.
  for (const double z0 : CROSSING_Z)
    if (std::abs(z - z0) < CROSSING_HALF_DEPTH && std::abs(x - EnvironmentArt::river_center(z0)) < CROSSING_HALF_WIDTH)
      return true;
  // The lookout trail, measured across the ground.
  const auto& trail = lookout_trail::TRAIL;
  for (std::size_t i = 0; i + 1 < trail.size(); ++i)
    if (point_segment_distance(x, z, trail[i].x, trail[i].z, trail[i + 1].x, trail[i + 1].z) < TRAIL_REACH)
      return true;
  return false;
}

}  // namespace game
