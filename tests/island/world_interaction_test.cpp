#include <gtest/gtest.h>

#include "core/environment_art.h"
#include "island/lookout_trail.h"
#include "island/world_interaction.h"

using game::EnvironmentArt;
using game::WorldInteraction;

namespace {

double lane(double z) { return EnvironmentArt::river_center(z) - 16.0; }

}  // namespace

TEST(ProtectedRoute, EdgeCases) {
  struct Case {
    const char* why;
    double x, z;
    bool protected_;
  };
  const Case cases[] = {
      {"corridor middle", 0, -100, true},
      {"corridor's far corner", 8.9, -199.9, true},
      {"corridor's side is strict", 9, -100, false},
      {"corridor ends at z = -200", 5, -200, false},
      {"camp lane, not the corridor (z > 0)", 0, 0.5, true},
      {"camp lane's far end at z = 8", 0, 9.5, true},
      {"beyond the camp lane's end", 0, 9.7, false},
      {"lane toward the river, 1.5 m off", 27.64, -2.545, true},
      {"lane toward the river, 1.7 m off", 27.59, -2.35, false},
      {"south crossing", 60, 4.9, true},
      {"south crossing's edge is strict", 60, 5, false},
      {"north crossing, east end", 40.8, -190, true},
      {"beyond the north crossing", 40.95, -190, false},
      {"river-side lane, 3.9 m off its middle", lane(-100) + 3.9, -100, true},
      {"river-side lane, 4.1 m off its middle", lane(-100) + 4.1, -100, false},
      {"river-side lane's south end is strict", lane(8), 8, false},
      {"river-side lane just inside its south end", lane(7.9), 7.9, true},
      {"trail's last point", 40, -36, true},
      {"4.9 m past the trail's last point", 44.9, -36, true},
      {"5.1 m past the trail's last point", 45.1, -36, false},
      {"trail's last point, 4.9 m toward -z", 40, -40.9, true},
      {"open meadow west of the camp", -20, 10, false},
      {"open beach", 20, 30, false},
  };
  const EnvironmentArt art;
  for (const Case& c : cases) {
    const engine::Vec3 p(float(c.x), 0.0f, float(c.z));
    EXPECT_EQ(WorldInteraction::protected_route(&art, p), c.protected_) << c.why << " (" << c.x << ", " << c.z << ")";
    // Only x and z count, and no terrain instance is needed.
    EXPECT_EQ(WorldInteraction::protected_route(nullptr, p + engine::Vec3(0, 37, 0)), c.protected_) << c.why;
  }
}

TEST(ProtectedRoute, CoversEveryTerrainPathLaneAndTrailPoint) {
  for (double x = -30; x <= 60; x += 0.7)
    for (double z = -30; z <= 12; z += 0.7) {
      if (!EnvironmentArt::path_lane(x, z)) continue;
      EXPECT_TRUE(WorldInteraction::protected_route(nullptr, engine::Vec3(float(x), 0, float(z)))) << x << ", " << z;
    }
  for (const engine::Vec3& p : game::lookout_trail::TRAIL) EXPECT_TRUE(WorldInteraction::protected_route(nullptr, p));
}
