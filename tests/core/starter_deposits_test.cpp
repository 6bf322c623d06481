#include "core/starter_deposits.h"

#include <gtest/gtest.h>

#include "core/ore_catalog.h"

namespace sdp = game::starter_deposits;

TEST(StarterDeposits, CaveEntriesKeepAMetreOffTheWalls) {
  struct Case {
    double x, z, want;
  };
  // The passage is 3 m wide either side at these points, 5.5 m in the chambers.
  const Case cases[] = {
      {3.5, -180.0, 2.0},  {-3.5, -29.0, -2.0}, {3.5, -28.9, 3.5},  {-9.0, -180.1, -9.0},
      {1.8, -46.0, 1.8},   {6.0, -57.0, 4.5},   {-6.0, -94.0, -4.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(sdp::placed_x(c.x, c.z), c.want) << c.x << ", " << c.z;
  // Of the table's own deposits only the ruby at z = -30 lies in the cave's span
  // outside its walls: it moves in to x = 2.
  for (std::size_t i = 0; i < sdp::DEPOSITS.size(); ++i) {
    const auto& d = sdp::DEPOSITS[i];
    EXPECT_DOUBLE_EQ(sdp::placed_x(d.x, d.z), i == 2 ? 2.0 : d.x) << i;
    EXPECT_TRUE(game::ore_catalog::is_mineral(d.kind)) << d.kind;
  }
}

TEST(StarterDeposits, StrikeQuantity) {
  struct Case {
    int remaining, rank, level, want;
  };
  const Case cases[] = {{16, 1, 1, 1}, {16, 1, 3, 2}, {16, 5, 9, 8}, {1, 5, 9, 1}, {0, 3, 3, 0}, {7, 2, 20, 7}};
  for (const Case& c : cases)
    EXPECT_EQ(sdp::strike_quantity(c.remaining, c.rank, c.level), c.want) << c.remaining << " " << c.rank << " " << c.level;
}

TEST(StarterDeposits, PickupsAlternateAlongTheTrailAndEveryThirdIsAHerb) {
  const sdp::Point want[12] = {{-2.7, 1},     {3.05, -0.55}, {-3.4, -2.1},  {2.7, -3.65},
                               {-3.05, -5.2}, {3.4, -6.75},  {-2.7, -8.3},  {3.05, -9.85},
                               {-3.4, -11.4}, {2.7, -12.95}, {-3.05, -14.5}, {3.4, -16.05}};
  std::string kinds;
  for (int i = 0; i < sdp::GATHER_COUNT; ++i) {
    kinds += sdp::gather_kind(i)[0];
    EXPECT_NEAR(sdp::gather_point(i).x, want[i].x, 1e-12) << i;
    EXPECT_NEAR(sdp::gather_point(i).z, want[i].z, 1e-12) << i;
  }
  EXPECT_EQ(kinds, "hwwhwwhwwhww");
}
