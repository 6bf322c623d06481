#pragma once
// The lookout trail's ten points, from its foot near the camp to the summit 18 m
// up, and the test for a point on its deck. Shared by adventure growth (which
// builds the walkway and its activities), the world pointer's protected routes,
// the maps and the touch speed cap.
#include <array>

#include "engine/math/transform.h"

namespace game::lookout_trail {

struct Point {
  double x, y, z;
};

inline constexpr std::array<Point, 10> TRAIL{{{12, 0, -8},
                                              {18, 2, -17},
                                              {12, 4, -28},
                                              {20, 6, -36},
                                              {27, 8, -26},
                                              {22, 10, -16},
                                              {30, 12, -7},
                                              {38, 14, -16},
                                              {33, 16, -27},
                                              {40, 18, -36}}};

// On the deck: less than this far across and this far in height from the nearest
// point of a segment (the segment parameter taken in the horizontal plane).
inline constexpr double PATH_REACH = 3.8;
inline constexpr double PATH_HEIGHT = 2.5;

inline engine::Vec3 at(std::size_t i) {
  const Point& p = TRAIL[i];
  return engine::Vec3(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

bool near_lookout_path(const engine::Vec3& point);

}  // namespace game::lookout_trail
