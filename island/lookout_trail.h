#pragma once
// The lookout trail's ten points, from its foot near the camp to the summit
// platform 18 m up (2 m per point), and the test for a point on its deck. The
// walkway and its activities are built by adventure growth; the full map draws
// the line and marks its last point; the world pointer's protected routes, the
// maps and the touch speed cap share the same points.
#include <array>
#include <cstddef>

#include "engine/math/transform.h"

namespace game::lookout_trail {

inline constexpr std::array<engine::Vec3, 10> TRAIL = {{
    {12.0f, 0.0f, -8.0f},
    {18.0f, 2.0f, -17.0f},
    {12.0f, 4.0f, -28.0f},
    {20.0f, 6.0f, -36.0f},
    {27.0f, 8.0f, -26.0f},
    {22.0f, 10.0f, -16.0f},
    {30.0f, 12.0f, -7.0f},
    {38.0f, 14.0f, -16.0f},
    {33.0f, 16.0f, -27.0f},
    {40.0f, 18.0f, -36.0f},
}};

// On the deck: less than this far across and this far in height from the nearest
// point of a segment (the segment parameter taken in the horizontal plane).
inline constexpr double PATH_REACH = 3.8;
inline constexpr double PATH_HEIGHT = 2.5;

inline engine::Vec3 at(std::size_t i) { return TRAIL[i]; }

bool near_lookout_path(const engine::Vec3& point);

}  // namespace game::lookout_trail
