#pragma once
// The island's seven walking routes as polylines on the ground plane. No instance:
// the valley lays and clears them, the full map draws them.
#include <array>
#include <vector>

#include "engine/math/transform.h"

namespace game {

class EnvironmentArt;

// A polyline on the ground plane: at least two points, x in .x and z in .y.
using WalkingRoute = std::vector<glm::dvec2>;

namespace world_routes {

inline constexpr int ROUTE_COUNT = 7;
// Points of the river path (from z = -192 to 0 in 2 m steps).
inline constexpr int RIVER_PATH_POINTS = 97;
// How far west of the river's centre the river path runs.
inline constexpr double RIVER_PATH_OFFSET = 16.0;

// The seven routes, always in this order: camp to the cave mouth, the trail's branch
// toward the river, the cave's north exit across the meadow, the river path, north
// exit to the river path, the branch to the river path's south end, and the loop
// around the meadow sanctuary. Reads only the terrain's river centre line.
std::vector<WalkingRoute> routes(const EnvironmentArt& art);

}  // namespace world_routes
}  // namespace game
