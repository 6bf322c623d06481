#include <gtest/gtest.h>

#include "core/environment_art.h"
#include "core/world_routes.h"

using game::EnvironmentArt;
using game::WalkingRoute;

TEST(WorldRoutes, SevenPolylinesInTheirOrder) {
  const EnvironmentArt art;
  const std::vector<WalkingRoute> r = game::world_routes::routes(art);
  ASSERT_EQ(r.size(), 7u);
  const auto c = [](double z) { return EnvironmentArt::river_center(z); };
  EXPECT_EQ(r[0], (WalkingRoute{{0, 8}, {0, -18}}));
  EXPECT_EQ(r[1], (WalkingRoute{{0, 0}, {12, -8}}));
  EXPECT_EQ(r[2], (WalkingRoute{{0, -182}, {0, -264}}));
  EXPECT_EQ(r[4], (WalkingRoute{{0, -190}, {c(-192) - 16, -192}}));
  EXPECT_NEAR(r[4][1].x, 4.39, 0.01);
  EXPECT_EQ(r[5], (WalkingRoute{{12, -8}, {44, 0}}));
  EXPECT_EQ(r[6], (WalkingRoute{{0, -220}, {-18, -220}, {-30, -238}, {-18, -254}, {0, -254}}));

  // The river path: 16 m west of the river in 2 m steps, from its north end to (44, 0).
  const WalkingRoute& river = r[3];
  ASSERT_EQ(river.size(), 97u);
  for (std::size_t k = 0; k < river.size(); ++k) {
    const double z = -192.0 + 2.0 * double(k);
    EXPECT_EQ(river[k], glm::dvec2(c(z) - 16, z)) << k;
  }
  EXPECT_EQ(river.back(), glm::dvec2(44, 0));
  // Route 5 ends where the river path starts, route 6 where it ends.
  EXPECT_EQ(r[4].back(), river.front());
  EXPECT_EQ(r[5].back(), river.back());
}
