#include <gtest/gtest.h>

#include <cmath>

#include "core/sword_combat.h"

namespace sc = game::sword_combat;
using engine::Mat3;
using engine::Vec3;

namespace {

constexpr Vec3 kBlade{0, 1, 0};  // the model's blade axis

Mat3 yaw_turn(float yaw) { return glm::mat3_cast(glm::angleAxis(yaw, Vec3(0, 1, 0))); }

void expect_near(const Mat3& a, const Mat3& b, float eps = 1e-5f) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(a[c][r], b[c][r], eps) << "column " << c << " row " << r;
}

}  // namespace

TEST(SwordCombat, SweepEasesAcrossTheSwingAndEndsAt85Percent) {
  struct Row {
    int step;
    double progress;
    float sweep;
  };
  const Row rows[] = {
      {0, 0.0, -1.25f}, {0, 0.425, 0.0f}, {0, 0.85, 1.25f}, {0, 1.0, 1.25f}, {0, -0.5, -1.25f}, {0, 3.0, 1.25f},
      {1, 0.0, 1.25f},  {1, 0.425, 0.0f}, {1, 0.85, -1.25f},
      {2, 0.0, -1.25f}, {2, 1.0, 1.25f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "step " << r.step << " progress " << r.progress);
    EXPECT_NEAR(sc::sweep(r.step, r.progress), r.sweep, 1e-5f);
  }
  // Smooth step: slow at the ends, fast in the middle.
  const float start = sc::sweep(0, 0.05) - sc::sweep(0, 0.0);
  const float middle = sc::sweep(0, 0.45) - sc::sweep(0, 0.40);
  EXPECT_GT(middle, 4.0f * start);
}

TEST(SwordCombat, PoseHoldsOnceTheSweepIsComplete) {
  for (int step = 0; step < 3; ++step)
    for (double yaw : {0.0, 0.8, -2.6}) {
      SCOPED_TRACE(testing::Message() << "step " << step << " yaw " << yaw);
      expect_near(sc::pose(step, 0.85, yaw), sc::pose(step, 1.0, yaw));
      EXPECT_GT(glm::length(sc::pose(step, 0.5, yaw) * kBlade - sc::pose(step, 1.0, yaw) * kBlade), 0.1f)
          << "still moving before 85 %";
    }
}

TEST(SwordCombat, PoseLaysTheBladeForwardAndTurnsWithTheHeading) {
  // Step 0 starts on the right of the heading and ends on the left, tilted -0.35 rad.
  const Vec3 start = sc::pose(0, 0.0, 0.0) * kBlade;
  const Vec3 end = sc::pose(0, 1.0, 0.0) * kBlade;
  EXPECT_GT(start.x, 0.5f);
  EXPECT_LT(end.x, -0.5f);
  EXPECT_LT(start.z, 0.0f);  // ahead (-z)
  EXPECT_LT(end.z, 0.0f);
  // Half way the blade points straight ahead within the rolled plane: forward.
  const Vec3 mid = sc::pose(0, 0.425, 0.0) * kBlade;
  EXPECT_NEAR(mid.x, 0.0f, 1e-5f);
  EXPECT_NEAR(mid.y, 0.0f, 1e-5f);
  EXPECT_NEAR(mid.z, -1.0f, 1e-5f);
  // Step 1 runs the other way.
  EXPECT_LT((sc::pose(1, 0.0, 0.0) * kBlade).x, -0.5f);
  // The heading turns the whole swing.
  for (double yaw : {0.7, 3.0})
    expect_near(sc::pose(2, 0.3, yaw), yaw_turn(float(yaw)) * sc::pose(2, 0.3, 0.0));
  // A rotation, not a scale.
  EXPECT_NEAR(glm::determinant(sc::pose(2, 0.3, 1.0)), 1.0f, 1e-5f);
}

TEST(SwordCombat, SwingPlanesTiltByStep) {
  // The blade stays in its step's plane: perpendicular to the plane's tilted up axis.
  for (int step = 0; step < 3; ++step) {
    const Vec3 normal = sc::tilt_basis(step) * Vec3(0, 1, 0);
    EXPECT_NEAR(std::atan2(-normal.x, normal.y), -sc::TILTS[step], 1e-5f) << step;
    for (double p : {0.0, 0.3, 0.6, 1.0}) EXPECT_NEAR(glm::dot(sc::pose(step, p, 0.0) * kBlade, normal), 0.0f, 1e-5f);
  }
  // Out-of-range steps take the nearest.
  expect_near(sc::pose(7, 0.3, 0.2), sc::pose(2, 0.3, 0.2));
  expect_near(sc::pose(-3, 0.3, 0.2), sc::pose(0, 0.3, 0.2));
}

TEST(SwordCombat, ComboStepsAndSwingProgress) {
  EXPECT_EQ(sc::next_step(-1, 0.0), 0);
  EXPECT_EQ(sc::next_step(-1, 1.0), 0) << "the first swing starts the combo";
  EXPECT_EQ(sc::next_step(0, 0.2), 1);
  EXPECT_EQ(sc::next_step(1, 0.2), 2);
  EXPECT_EQ(sc::next_step(2, 0.2), 0);
  EXPECT_EQ(sc::next_step(1, 0.0), 0) << "window closed";
  EXPECT_EQ(sc::next_step(2, -0.1), 0);

  EXPECT_DOUBLE_EQ(sc::swing_progress(0.35), 0.0);
  EXPECT_DOUBLE_EQ(sc::swing_progress(0.175), 0.5);
  EXPECT_DOUBLE_EQ(sc::swing_progress(0.0), 1.0);
  EXPECT_DOUBLE_EQ(sc::swing_progress(-1.0), 1.0);
  EXPECT_DOUBLE_EQ(sc::swing_progress(9.0), 0.0);
}
