#pragma once
// The lookout trail's ten points, from its foot near the camp to the summit
// platform 18 m up (2 m per point). The walkway and its activities are built by
// adventure growth; the full map draws the line and marks its last point.
#include <array>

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

}  // namespace game::lookout_trail
