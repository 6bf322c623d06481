/*
 * Builds the route list from fixed points, placing the river path and its two links by the
 * terrain's river centre line.
 */
#include "core/world_routes.h"

#include "core/environment_art.h"

namespace game::world_routes {

std::vector<WalkingRoute> routes(const EnvironmentArt& art) {
  const auto west = [&art](double z) { return art.river_center(z) - RIVER_PATH_OFFSET; };
  WalkingRoute river;
  river.reserve(RIVER_PATH_POINTS);
  for (int k = 0; k < RIVER_PATH_POINTS; ++k) {
    // k = 0 gives z = -192 and k = 96 gives z = 0, where the two link routes join.
    const double z = -192.0 + 2.0 * k;
    river.emplace_back(west(z), z);
  }
  std::vector<WalkingRoute> out;
  out.reserve(ROUTE_COUNT);
  out.push_back({{0, 8}, {0, -18}});
  out.push_back({{0, 0}, {12, -8}});
  out.push_back({{0, -182}, {0, -264}});
  out.push_back(std::move(river));
  out.push_back({{0, -190}, {west(-192), -192}});
  out.push_back({{12, -8}, {west(0), 0}});
  out.push_back({{0, -220}, {-18, -220}, {-30, -238}, {-18, -254}, {0, -254}});
  return out;
}

}  // namespace game::world_routes
