/*
 * Checks the scalar helpers of mathf against results worked out by hand, with most attention to
 * where formulas break down: equal bounds, targets closer than one step, angles across the zero
 * direction and segments of no length. Exact cases compare as doubles, while angle cases allow a
 * small error because pi is rounded.
 */
#include "engine/math/mathf.h"

#include <gtest/gtest.h>

#include <numbers>

namespace mathf = engine::mathf;
using std::numbers::pi;

TEST(Mathf, SmoothstepEdgesAndCurve) {
  struct Case {
    double a, b, v, expected;
  };
  // With t = (v - a) / (b - a) the curve is t * t * (3 - 2t): for t = 0.25 that is 0.0625 * 2.5 =
  // 0.15625.
  const Case cases[] = {
      {0, 1, -1, 0},     {0, 1, 0, 0},      {0, 1, 1, 1},     {0, 1, 2, 1},
      {0, 1, 0.5, 0.5},  {0, 1, 0.25, 0.15625}, {5, 13, 9, 0.5}, {-170, -60, -115, 0.5},
      {3, 3, 3, 0},      {3, 3, 3.0001, 1},  // equal bounds: a clean step, no division by zero
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(mathf::smoothstep(c.a, c.b, c.v), c.expected) << c.a << " " << c.b << " " << c.v;
}

TEST(Mathf, LerpFamily) {
  EXPECT_DOUBLE_EQ(mathf::lerp(2, 4, 0.25), 2.5);
  EXPECT_DOUBLE_EQ(mathf::lerp(2, 4, 2.0), 6.0);  // not clamped
  EXPECT_DOUBLE_EQ(mathf::lerp(2, 4, -1.0), 0.0);
  EXPECT_DOUBLE_EQ(mathf::inverse_lerp(2, 4, 3.5), 0.75);
  // Equal bounds give 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(mathf::inverse_lerp(2, 2, 3.5), 0.0);
  EXPECT_DOUBLE_EQ(mathf::clamp(5, 0, 3), 3);
  EXPECT_DOUBLE_EQ(mathf::clamp(-5, 0, 3), 0);
  EXPECT_DOUBLE_EQ(mathf::clamp01(0.4), 0.4);
  EXPECT_DOUBLE_EQ(mathf::move_toward(0, 10, 3), 3);
  EXPECT_DOUBLE_EQ(mathf::move_toward(0, -10, 3), -3);
  EXPECT_DOUBLE_EQ(mathf::move_toward(9, 10, 3), 10);  // never past the target
}

TEST(Mathf, AnglesTakeTheShortWay) {
  // A half turn comes out as -pi, not +pi.
  EXPECT_NEAR(mathf::wrap_angle(3 * pi), -pi, 1e-12);
  EXPECT_NEAR(mathf::wrap_angle(-pi / 2 - 4 * pi), -pi / 2, 1e-12);
  EXPECT_NEAR(mathf::wrap_angle(0.5), 0.5, 1e-15);
  const double deg = pi / 180;
  // 350 deg to 10 deg crosses 0, not 180.
  EXPECT_NEAR(mathf::lerp_angle(350 * deg, 10 * deg, 0.5), 360 * deg, 1e-12);
  // The result is counted from the first angle and is not wrapped: 10 degrees minus half of 20
  // gives 0, while the case above gives 360.
  EXPECT_NEAR(mathf::lerp_angle(10 * deg, 350 * deg, 0.5), 0.0, 1e-12);
  EXPECT_NEAR(mathf::lerp_angle(0, 90 * deg, 1.0), 90 * deg, 1e-12);
}

TEST(Mathf, Distances) {
  // Perpendicular foot inside the segment, beyond either end, and a degenerate segment.
  EXPECT_DOUBLE_EQ(mathf::point_segment_distance(0, -19, 0, 8, 0, -18), 1.0);
  EXPECT_DOUBLE_EQ(mathf::point_segment_distance(5, 3, 0, 0, 10, 0), 3.0);
  // The foot of the perpendicular falls before the segment, so the end (0, 0) counts: sqrt(9 + 16)
  // = 5.
  EXPECT_DOUBLE_EQ(mathf::point_segment_distance(-3, 4, 0, 0, 10, 0), 5.0);
  EXPECT_DOUBLE_EQ(mathf::point_segment_distance(13, 4, 0, 0, 10, 0), 5.0);
  EXPECT_DOUBLE_EQ(mathf::point_segment_distance(3, 4, 0, 0, 0, 0), 5.0);
  EXPECT_DOUBLE_EQ(mathf::ground_distance(0, 0, 3, 4), 5.0);
  // Height is ignored: y differs by 9, yet only x and z enter the 3-4-5 triangle.
  EXPECT_FLOAT_EQ(mathf::ground_distance(engine::Vec3(0, 7, 0), engine::Vec3(3, -2, 4)), 5.0f);
}
