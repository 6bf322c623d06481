#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/sword_design.h"

namespace sd = game::sword_design;

// The table is usable at compile time (the icons draw from it too).
static_assert(sd::profile(3).tip == 13);
static_assert(sd::outline(5).blade[2].y == 5.0f);

TEST(SwordDesign, TierTable) {
  struct Row {
    int tier;
    float reach, size_scale;
    int half_width, tip, guard_left, guard_right;
    const char* color;
  };
  const Row rows[] = {
      {1, 1.0f, 1.0f, 3, 21, 24, 40, "#aebdc8"},  {2, 1.5f, 1.15f, 4, 17, 23, 41, "#bd7546"},
      {3, 2.0f, 1.3f, 5, 13, 22, 42, "#7285a5"},  {4, 2.5f, 1.5f, 6, 9, 21, 43, "#29cce3"},
      {5, 3.0f, 2.0f, 7, 5, 20, 44, "#b378e4"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tier);
    const sd::Profile& p = sd::profile(r.tier);
    EXPECT_EQ(p.tier, r.tier);
    EXPECT_FLOAT_EQ(p.reach, r.reach);
    EXPECT_FLOAT_EQ(p.size_scale, r.size_scale);
    EXPECT_EQ(p.half_width, r.half_width);
    EXPECT_EQ(p.tip, r.tip);
    EXPECT_EQ(p.guard_left, r.guard_left);
    EXPECT_EQ(p.guard_right, r.guard_right);
    EXPECT_EQ(p.color, r.color);
    EXPECT_EQ(sd::COLORS[r.tier - 1], r.color);
    // The formulas the drawing numbers come from.
    EXPECT_EQ(p.half_width, 2 + r.tier);
    EXPECT_EQ(p.tip, 25 - 4 * r.tier);
    EXPECT_EQ(p.guard_left, 25 - r.tier);
    EXPECT_EQ(p.guard_right, 39 + r.tier);
  }
}

TEST(SwordDesign, TiersOutsideTheRangeTakeTheNearestProfile) {
  struct Row {
    int asked, used;
  };
  for (const Row r : {Row{0, 1}, Row{-7, 1}, Row{9, 5}, Row{6, 5}, Row{1000000, 5}, Row{INT_MIN, 1}}) {
    SCOPED_TRACE(r.asked);
    EXPECT_EQ(&sd::profile(r.asked), &sd::profile(r.used));
    EXPECT_EQ(sd::model_scale(r.asked), sd::model_scale(r.used));
  }
}

TEST(SwordDesign, TierThreeOutlineInTheGrid) {
  const sd::Outline o = sd::outline(3);
  // Pentagon: bottom left, top of the left side, point, top of the right side, bottom right.
  const sd::GridPoint want[] = {{27, 45}, {27, 23}, {32, 13}, {37, 23}, {37, 45}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(o.blade[i].x, want[i].x);
    EXPECT_FLOAT_EQ(o.blade[i].y, want[i].y);
  }
  EXPECT_FLOAT_EQ(o.highlight.top, 18.0f);
  EXPECT_FLOAT_EQ(o.highlight.bottom, 39.0f);
  EXPECT_FLOAT_EQ(o.highlight.width(), 2.0f);
  // Guard: 5 units tall about y 44 between the profile's ends; grip y 47 to 58.
  EXPECT_FLOAT_EQ(o.guard.left, 22.0f);
  EXPECT_FLOAT_EQ(o.guard.right, 42.0f);
  EXPECT_FLOAT_EQ(o.guard.center().y, 44.0f);
  EXPECT_FLOAT_EQ(o.guard.height(), 5.0f);
  EXPECT_FLOAT_EQ(o.grip.top, 47.0f);
  EXPECT_FLOAT_EQ(o.grip.bottom, 58.0f);
  EXPECT_FLOAT_EQ(o.grip.center().x, 32.0f);
  EXPECT_FLOAT_EQ(o.grip.width(), 5.0f);
}

TEST(SwordDesign, GridPointsBecomeModelSpace) {
  // The hilt's lower end is the origin; 2.5 cm a unit; the grid's y runs downward.
  EXPECT_EQ(sd::point(32, 52, 0), engine::Vec3(0, 0, 0));
  const engine::Vec3 tip = sd::point(32, 13, 0.5f);
  EXPECT_FLOAT_EQ(tip.x, 0.0f);
  EXPECT_FLOAT_EQ(tip.y, 0.975f);
  EXPECT_FLOAT_EQ(tip.z, 0.5f);
  const engine::Vec3 corner = sd::point(27, 45, -0.035f);
  EXPECT_FLOAT_EQ(corner.x, -0.125f);
  EXPECT_FLOAT_EQ(corner.y, 0.175f);
}

TEST(SwordDesign, TopTierIsTwiceTheSizeAndStretchedInHeight) {
  const engine::Vec3 one = sd::model_scale(1), five = sd::model_scale(5);
  EXPECT_EQ(one, engine::Vec3(1.0f));
  EXPECT_FLOAT_EQ(five.x / one.x, 2.0f);
  EXPECT_FLOAT_EQ(five.z / one.z, 2.0f);
  EXPECT_FLOAT_EQ(five.y / one.y, 2.7f);
  // The stretch is the top tier's alone.
  const engine::Vec3 four = sd::model_scale(4);
  EXPECT_FLOAT_EQ(four.y, four.x);
}
