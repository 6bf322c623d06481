#pragma once
// The starter island's twelve gem deposits and twelve pickups: where they stand,
// what they hold, and the reaches and yields the controller mines them by.
#include <algorithm>
#include <array>
#include <string_view>

#include "core/environment_art.h"

namespace game::starter_deposits {

struct Place {
  double x, z;
  std::string_view kind;
};

// Along the trail and into the crystal cave, in the order of the controller's list.
inline constexpr std::array<Place, 12> DEPOSITS{{
    {10.0, -8.0, "gold"},     {-16.0, -14.0, "diamond"}, {15.0, -30.0, "ruby"},
    {-1.8, -23.0, "sapphire"}, {1.8, -27.0, "jade"},      {-1.8, -37.0, "diamond"},
    {1.8, -46.0, "gold"},     {-3.5, -56.0, "ruby"},     {-1.8, -60.0, "sapphire"},
    {-1.8, -73.0, "jade"},    {3.5, -92.0, "gold"},      {-3.5, -98.0, "diamond"},
}};

inline constexpr int GATHER_COUNT = 12;
// Every third pickup, from the first, is a herb.
constexpr std::string_view gather_kind(int index) { return index % 3 == 0 ? "herb" : "wood"; }
// The pickups alternate either side of the trail from camp toward the cave.
struct Point {
  double x, z;
};
constexpr Point gather_point(int index) {
  const double side = index % 2 == 0 ? -1.0 : 1.0;
  return {side * (2.7 + 0.35 * (index % 3)), 1.0 - 1.55 * index};
}
inline constexpr double GATHER_LIFT = 0.025;  // above the ground

inline constexpr int START_UNITS = 16;
inline constexpr double ORE_SEARCH_REACH = 2.6;  // nearest deposit, prompt and pickaxe switch
inline constexpr double MINE_REACH = 2.4;        // a strike lands only this close
inline constexpr double GATHER_REACH = 2.2;      // E on a pickup
inline constexpr double AUTO_GATHER_REACH = 1.6; // walking over a pickup, on the ground plane
inline constexpr double AUTO_GATHER_HEIGHT = 2.5;
inline constexpr double IMPACT_REACH = 1.2;      // deposits that recoil from a strike
inline constexpr double THREAT_REACH = 10.0;     // an enemy this close puts the sword in hand
inline constexpr double MINING_STAMINA = 8.0;
inline constexpr double MINING_XP = 4.0;
inline constexpr int GATHER_UNITS = 2;
inline constexpr double MINE_COOLDOWN = 0.6;
inline constexpr double GATHER_COOLDOWN = 0.35;
inline constexpr double SWING_SECONDS = 0.35;
inline constexpr double DEPOSIT_LIFT = 0.04;     // above the drawn ground
inline constexpr double IMPACT_LIFT = 0.6;       // strike point above the deposit

// Inside the crystal cave (z from -180 to -29) a deposit keeps 1 m off the walls.
inline double placed_x(double x, double z) {
  if (z < -180.0 || z > -29.0) return x;
  const double reach = EnvironmentArt::cave_half_width(z) - 1.0;
  return std::clamp(x, -reach, reach);
}

// Units one strike takes: the pickaxe rank plus a third of the mining level, never
// more than is left.
inline int strike_quantity(int remaining, int pickaxe_rank, int mining_level) {
  return std::max(0, std::min(remaining, pickaxe_rank + mining_level / 3));
}

}  // namespace game::starter_deposits
