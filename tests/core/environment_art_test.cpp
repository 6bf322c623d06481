/*
 * Pins down the shape of the terrain, a height for any x and z, made of noise-based land, flat
 * areas, a cave passage, a river, a sea floor and level plots. Much of it is about precedence: the
 * passage floor beats the plots, the plots beat the sea floor, and among plots the later one wins.
 * Heights follow from the noise settings and the plot list, and an instance outside a scene tree
 * gives the same ones. Random probes come from a seeded generator, so a failing point comes back
 * on the next run.
 */
#include "core/environment_art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/math/random.h"
#include "engine/scene/scene_tree.h"

using game::EnvironmentArt;
using game::LevelPlot;

namespace {

class EnvironmentArtTest : public ::testing::Test {
protected:
  EnvironmentArt art;
  engine::Random rng{2024};
  double rand(double a, double b) { return rng.randf_range(a, b); }
};

}  // namespace

TEST_F(EnvironmentArtTest, CaveAndRiverProfiles) {
  struct Case {
    double z, expected;
  };
  // The floor drops 0.18 for each metre past z = -28, so 32 m give -5.76; at -100 that would be
  // -12.96, but it stops at -12. It is back at 0 by -180, with -142 halfway up from -104 and so at
  // -6.
  for (const Case& c : {Case{0, 0}, Case{-28, 0}, Case{-60, -5.76}, Case{-100, -12}, Case{-104, -12}, Case{-142, -6},
                        Case{-180, 0}, Case{-250, 0}, Case{20, 0}})
    EXPECT_NEAR(EnvironmentArt::cave_floor(c.z), c.expected, 1e-12) << c.z;
  // The half width is 3 in the narrow parts and 5.5 at z = -57 and -94. The fraction 208/343 is t
  // x t x (3 - 2t) for t = 4/7, a smooth fade that leaves about 0.98 of the extra 2.5 at z = -66.
  for (const Case& c : {Case{-57, 5.5}, Case{-94, 5.5}, Case{-40, 3}, Case{-75.5, 3}, Case{-110, 3},
                        Case{-66, 3 + 2.5 * (1 - 208.0 / 343.0)}})
    EXPECT_NEAR(EnvironmentArt::cave_half_width(c.z), c.expected, 1e-12) << c.z;
  EXPECT_NEAR(EnvironmentArt::cave_half_width(-66), 3.98, 0.01);
  EXPECT_EQ(EnvironmentArt::river_center(0), 60.0);
  // The wave checked below swings only 4 to either side of 60, so 23 shows that the river has left
  // it here.
  EXPECT_EQ(EnvironmentArt::river_center(-182), 23.0);
  EXPECT_NEAR(EnvironmentArt::river_center(-60), 60 + 4 * std::sin(-2.1), 1e-12);
  EXPECT_NEAR(EnvironmentArt::river_center(-60), 56.55, 0.01);
}

TEST_F(EnvironmentArtTest, TrailAndCampClearingAreExactlyFlat) {
  EXPECT_EQ(art.height_at(0, 8), 0.0);
  for (double z = -28; z <= 15; z += 0.25) EXPECT_EQ(art.height_at(0, z), 0.0) << z;
  // The trail strip (|x| <= 5) between the cave mouth and the shore, and the western
  // half of the camp clearing (the east meadow reaches in from x = 5).
  for (int k = 0; k < 2000; ++k) {
    const double x = rand(-5, 5), z = rand(-28, 15);
    ASSERT_EQ(art.height_at(x, z), 0.0) << x << ", " << z;
    const double cx = rand(-8, 5), cz = rand(0, 15);
    // The random rectangle reaches past the round clearing, so points more than 8 m from (0, 8)
    // are skipped.
    if (std::hypot(cx, cz - 8) <= 8) {
      ASSERT_EQ(art.height_at(cx, cz), 0.0) << cx << ", " << cz;
    }
  }
}

TEST_F(EnvironmentArtTest, CaveFloorInsideThePassageWhateverThePlots) {
  // Plots squarely over the passage must not fill it.
  for (double z = -30; z >= -180; z -= 12) art.terrain_patches.push_back({rand(-4, 4), rand(-5, 30), z});
  for (int k = 0; k < 4000; ++k) {
    const double z = rand(-180, -28);
    const double w = EnvironmentArt::cave_half_width(z);
    const double x = rand(-w, w);
    ASSERT_EQ(art.height_at(x, z), EnvironmentArt::cave_floor(z)) << x << ", " << z;
  }
  // Both ends and both walls still belong to the passage, so its limits are inclusive.
  for (double z : {-180.0, -28.0}) {
    const double w = EnvironmentArt::cave_half_width(z);
    EXPECT_EQ(art.height_at(w, z), EnvironmentArt::cave_floor(z));
    EXPECT_EQ(art.height_at(-w, z), EnvironmentArt::cave_floor(z));
  }
}

TEST_F(EnvironmentArtTest, SeaFloorFromFortyTwo) {
  for (int k = 0; k < 4000; ++k) {
    const double x = rand(-2000, 2000), z = rand(42, 2000);
    ASSERT_EQ(art.height_at(x, z), -4.0) << x << ", " << z;
  }
  EXPECT_EQ(art.height_at(900, 42), -4.0);  // the highlands do not reach through
  EXPECT_GT(art.height_at(300, 41), -4.0);
}

TEST_F(EnvironmentArtTest, PlotsFlattenAndTheLaterPlotWins) {
  const std::vector<std::pair<double, double>> probes = {{300, -400}, {-500, -700}, {40, 60}, {110, -30}};
  std::vector<double> bare;
  // Each probe is taken 40 m from its plot, beyond the 15 m a plot can reach, so it must read the
  // same once the plots are in.
  for (auto [x, z] : probes) bare.push_back(art.height_at(x, z + 40));

  art.set_terrain_patches({{300, 7.5, -400}, {-500, 12.25, -700}, {40, -1.5, 60}, {110, 3.0, -30}, {118, 9.0, -30}});
  // Only the first three plots stand alone; the last two overlap and are checked below. The third
  // lies past z = 42, so a plot also replaces the sea floor.
  for (std::size_t i = 0; i < 3; ++i) {
    const LevelPlot& p = art.terrain_patches[i];
    for (int k = 0; k < 200; ++k) {
      const double a = rand(0, 6.283185307179586), r = rand(0, 9);
      ASSERT_EQ(art.height_at(p.x + r * std::cos(a), p.z + r * std::sin(a)), p.y);
    }
  }
  // Overlap of the last two: the later one's height.
  EXPECT_EQ(art.height_at(114, -30), 9.0);
  EXPECT_EQ(art.height_at(103, -30), 3.0);  // only within the first one's 9 m disc
  std::swap(art.terrain_patches[3], art.terrain_patches[4]);
  EXPECT_EQ(art.height_at(114, -30), 3.0);
  // Beyond 15 m a plot changes nothing; between 9 and 15 m it blends.
  for (std::size_t i = 0; i < probes.size(); ++i)
    EXPECT_EQ(art.height_at(probes[i].first, probes[i].second + 40), bare[i]);
  // 12 m is midway between 9 and 15, so the height is half plot and half bare ground. The bare
  // height can be read only once the plots are cleared.
  const double mid = art.height_at(300 + 12, -400);
  art.terrain_patches.clear();
  const double unplotted = art.height_at(300 + 12, -400);
  EXPECT_NEAR(mid, unplotted + (7.5 - unplotted) * 0.5, 1e-9);
}

TEST_F(EnvironmentArtTest, MeshGroundFollowsTheTriangleGrid) {
  art.terrain_patches = {{20, 4, -60}};
  for (int k = 0; k < 300; ++k) {
    // Rounding down to a multiple of 2.5 picks a corner of the grid: 7.1 becomes 5.
    const double bx = 2.5 * std::floor(rand(-800, 800) / 2.5), bz = 2.5 * std::floor(rand(-800, 100) / 2.5);
    EXPECT_EQ(art.mesh_ground_height(bx, bz), art.height_at(bx, bz));
    const double h00 = art.height_at(bx, bz), h10 = art.height_at(bx + 2.5, bz);
    const double h01 = art.height_at(bx, bz + 2.5), h11 = art.height_at(bx + 2.5, bz + 2.5);
    const double t = rand(0, 1);
    // Edges of the cell, then the diagonal from (bx + 2.5, bz) to (bx, bz + 2.5).
    EXPECT_NEAR(art.mesh_ground_height(bx + 2.5 * t, bz), h00 + (h10 - h00) * t, 1e-9);
    EXPECT_NEAR(art.mesh_ground_height(bx, bz + 2.5 * t), h00 + (h01 - h00) * t, 1e-9);
    EXPECT_NEAR(art.mesh_ground_height(bx + 2.5, bz + 2.5 * t), h10 + (h11 - h10) * t, 1e-9);
    EXPECT_NEAR(art.mesh_ground_height(bx + 2.5 * t, bz + 2.5), h01 + (h11 - h01) * t, 1e-9);
    EXPECT_NEAR(art.mesh_ground_height(bx + 2.5 * (1 - t), bz + 2.5 * t), h10 + (h01 - h10) * t, 1e-9);
    // Inside each triangle the surface is the plane through its corners.
    const double u = rand(0, 1), v = rand(0, 1);
    // The diagonal splits the cell where u + v = 1. One triangle is built up from h00, the other
    // from h11: with u = v = 0.75 the height is h11 plus a quarter of the way to h01 and a quarter
    // of the way to h10.
    const double expected = u + v <= 1 ? h00 + (h10 - h00) * u + (h01 - h00) * v
                                       : h11 + (h01 - h11) * (1 - u) + (h10 - h11) * (1 - v);
    EXPECT_NEAR(art.mesh_ground_height(bx + 2.5 * u, bz + 2.5 * v), expected, 1e-9);
  }
}

TEST_F(EnvironmentArtTest, PathLanes) {
  struct Case {
    double x, z;
    bool on;
  };
  // Close pairs bracket an edge: at z = -10 the lane ends between x = 1.5 and 1.7, and at x = 0
  // between z = 9.5 and 9.7.
  const Case cases[] = {
      {0, -19, true},   {0, -19.7, false}, {44, 0, true},   {0, 9.5, true},   {0, 9.7, false},
      {6, -4, true},    {28, -4, true},    {45.7, 0, false}, {1.5, -10, true}, {1.7, -10, false},
      {-12, -8, false}, {30, 10, false},
  };
  for (const Case& c : cases) EXPECT_EQ(EnvironmentArt::path_lane(c.x, c.z), c.on) << c.x << ", " << c.z;
}

TEST_F(EnvironmentArtTest, HighlandStepAtTheGate) {
  // At x = 650 the far land steps up by 0.15625 * (12 + 70 * |broad|).
  for (double z : {-300.0, -450.0, -100.0}) {
    const double broad = art.terrain_noise.get_noise_2d(0.18 * 650, 0.18 * z);
    // The two points are 2e-9 apart, so the ordinary slope adds next to nothing and the difference
    // is the step itself. With broad at 0.5 it would be 0.15625 x 47, about 7.34.
    const double step = art.height_at(650 + 1e-9, z) - art.height_at(650 - 1e-9, z);
    EXPECT_NEAR(step, 0.15625 * (12 + 70 * std::abs(broad)), 1e-6) << z;
  }
  // The same at z = -650 (points where the far land stays above its -2 floor).
  for (double x : {-600.0, -200.0, 500.0}) {
    const double broad = art.terrain_noise.get_noise_2d(0.18 * x, 0.18 * -650);
    const double step = art.height_at(x, -650 - 1e-9) - art.height_at(x, -650 + 1e-9);
    EXPECT_NEAR(step, 0.15625 * (12 + 70 * std::abs(broad)), 1e-6) << x;
  }
}

TEST_F(EnvironmentArtTest, BareInstanceAnswersLikeALiveOne) {
  engine::SceneTree tree;
  auto* live = tree.root()->add<EnvironmentArt>();
  ASSERT_TRUE(live->is_ready());
  EnvironmentArt server_copy;  // what the dedicated server does with a bare instance
  // Seed and frequency are set by hand here while art keeps its own, so equal heights also show
  // that an instance starts with these settings.
  server_copy.terrain_noise.set_seed(981);
  server_copy.terrain_noise.set_frequency(0.065);
  for (int k = 0; k < 2000; ++k) {
    const double x = rand(-2000, 2000), z = rand(-2000, 2000);
    ASSERT_EQ(art.height_at(x, z), live->height_at(x, z));
    ASSERT_EQ(server_copy.height_at(x, z), live->height_at(x, z));
  }
  const auto copy = live->duplicate();
  EXPECT_STREQ(copy->class_name(), "EnvironmentArt");
  EXPECT_EQ(static_cast<EnvironmentArt*>(copy.get())->height_at(123, -456), live->height_at(123, -456));
}

TEST_F(EnvironmentArtTest, RevisionFollowsThePlotList) {
  const auto empty = art.marker_terrain_revision();
  art.set_terrain_patches({{1, 2, 3}});
  const auto one = art.marker_terrain_revision();
  EXPECT_NE(one, empty);
  art.set_terrain_patches({{1, 2, 3}});
  EXPECT_EQ(art.marker_terrain_revision(), one);  // same contents, same number
  // The list is edited without the setter, so the revision has to follow the contents and not the
  // calls to the setter.
  art.terrain_patches[0].y = 2.5;
  EXPECT_NE(art.marker_terrain_revision(), one);
  art.set_terrain_patches({{1, 2, 3}, {4, 5, 6}});
  const auto two = art.marker_terrain_revision();
  art.set_terrain_patches({{4, 5, 6}, {1, 2, 3}});
  EXPECT_NE(art.marker_terrain_revision(), two);  // order matters: later plots win
  art.set_terrain_patches({});
  EXPECT_EQ(art.marker_terrain_revision(), empty);
}

// The field needs five distinct noise samples at most: the four peaks share one
// roughness sample and the two meadows one meadow sample.
TEST_F(EnvironmentArtTest, SamplesTheNoiseAtMostFiveTimes) {
  int calls = 0;
  const auto counting = [&](double a, double b) {
    ++calls;
    return art.terrain_noise.get_noise_2d(a, b);
  };
  int most = 0;
  auto probe = [&](double x, double z) {
    calls = 0;
    // height_field takes its noise source as a parameter, which lets the test count the calls.
    // Comparing with height_at ties the counted run to the real height.
    const double h = EnvironmentArt::height_field(counting, art.terrain_patches, x, z);
    ASSERT_EQ(h, art.height_at(x, z));
    most = std::max(most, calls);
    // A failed ASSERT leaves only this lambda, so the loops go on to the next point.
    ASSERT_LE(calls, 5) << x << ", " << z;
  };
  for (double x = -2000; x <= 2000; x += 37.3)
    for (double z = -2000; z <= 2000; z += 37.3) probe(x, z);
  // Where the near field, far land, ridges and meadows overlap.
  for (double x = -260; x <= 260; x += 2.9)
    for (double z = -400; z <= 60; z += 2.9) probe(x, z);
  // Without this the limit of five could pass on simple ground alone; at least one probe must need
  // four samples.
  EXPECT_GE(most, 4);
}

TEST_F(EnvironmentArtTest, GoldenHeights) {
  struct Case {
    double x, z, height;
  };
  // These heights depend on the noise seed and on the field's constants, so a change to either can
  // move them. Some can be worked out by hand: (4, -57) lies in the passage, 29 m past its mouth,
  // and 29 x 0.18 = 5.22 below 0.
  const Case cases[] = {
      {0, 8, 0},
      {-4, 8, 0},
      {9, 3, 0.24396348520006325},
      {20, -10, 0.38184400314542521},
      {-30, -40, 1.2066869967513225},
      {60, -120, 0.34048671188364943},
      {23, -182, -2.2000000000000002},
      {-150, -190, 65.872239709738778},
      {145, -220, 77.352379850964681},
      {-230, -290, 98.142113744800525},
      {240, -340, 112.62941461026537},
      {80, -60, 0.34037051201774804},
      {0, -182, 0.010989892843671856},
      {-90, 20, 7.1981919104835859},
      {300, 30, 2.0537744369839377},
      {700, -200, 9.5516769474446157},
      {-400, -800, 20.139136538442767},
      {1500, -1500, 57.729199675863086},
      {-1999, -1999, 44.633172080765952},
      {210, -500, 11.846050718329479},
      {12.5, -3, 0.34581903094819805},
      {-60, -100, 0.32265489522874402},
      {4, -57, -5.2199999999999998},
      {30, -260, -2.2000000000000002},
  };
  for (const Case& c : cases) EXPECT_NEAR(art.height_at(c.x, c.z), c.height, 1e-9) << c.x << ", " << c.z;
}
