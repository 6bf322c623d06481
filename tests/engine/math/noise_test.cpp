/*
 * Checks SimplexNoise in three ways: against a slow sum over many lattice vertices, against
 * numeric bounds and smoothness, and against stored values. Sample points come from Random with
 * fixed seeds, so a failure repeats on the next run. Single octaves are tested through single_2d
 * and the layered result through get_noise_2d, mostly with the seed and frequency that
 * terrain_like sets.
 */
#include "engine/math/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/math/random.h"

using engine::Random;
using engine::SimplexNoise;

namespace {

// The textbook definition, summed over every vertex of a wide neighbourhood: what
// the fast path (which picks four vertices) must reproduce.
double exhaustive_octave(const SimplexNoise& n, double x, double y, int octave) {
  // Skewing turns the triangular lattice into unit squares, where floor finds the cell; unskew is
  // negative and maps vertices back to real positions.
  const double skew = (std::sqrt(3.0) - 1.0) / 2.0, unskew = (1.0 / std::sqrt(3.0) - 1.0) / 2.0;
  const double s = (x + y) * skew;
  const double bi = std::floor(x + s), bj = std::floor(y + s);
  double sum = 0.0;
  for (int a = -2; a <= 3; ++a)
    for (int b = -2; b <= 3; ++b) {
      // The vertex (vi, vj) lies at (vi + t, vj + t) in unskewed space, so dx and dy below are
      // true distances.
      const double vi = bi + a, vj = bj + b, t = (vi + vj) * unskew;
      const double dx = x - (vi + t), dy = y - (vj + t);
      const double w = 2.0 / 3.0 - dx * dx - dy * dy;
      // This skip is essential: the fourth power below would turn a negative weight positive and
      // let distant vertices contribute.
      if (w <= 0.0) continue;
      const auto g = n.lattice_gradient(static_cast<std::int64_t>(vi), static_cast<std::int64_t>(vj), octave);
      // No factor is applied after the sum, so the gradients have to carry whatever scaling
      // single_2d has.
      sum += w * w * w * w * (g.x * dx + g.y * dy);
    }
  return sum;
}

// Octaves, lacunarity and gain stay at their defaults, which the tests on the five-octave result
// rely on.
SimplexNoise terrain_like(std::int64_t seed = 981) {
  SimplexNoise n(seed);
  n.set_frequency(0.065);
  return n;
}

}  // namespace

TEST(SimplexNoise, FastPathMatchesExhaustiveSum) {
  SimplexNoise n(981);
  Random r(7);
  for (int k = 0; k < 20000; ++k) {
    const double x = r.randf_range(-300, 300), y = r.randf_range(-300, 300);
    // Cycles through octaves 0 to 4, the five that a default instance uses.
    const int octave = k % 5;
    ASSERT_NEAR(n.single_2d(x, y, octave), exhaustive_octave(n, x, y, octave), 1e-12) << x << ", " << y;
  }
  // Points on cell edges, diagonals and vertices, where the vertex choice ties.
  for (double x = -3; x <= 3; x += 0.25)
    for (double y = -3; y <= 3; y += 0.25) ASSERT_NEAR(n.single_2d(x, y), exhaustive_octave(n, x, y, 0), 1e-12);
}

// The normalisation maps the largest possible kernel sum (every gradient aligned with
// its offset) to 1; the sum peaks at a triangle's centre.
TEST(SimplexNoise, NormalisationBoundsTheKernelSum) {
  const double unskew = (1.0 / std::sqrt(3.0) - 1.0) / 2.0;
  double peak = 0.0;
  // The lattice repeats, so one skewed cell stands for the whole plane. Steps of 1/240 land on the
  // triangle centres, such as (1/3, 2/3) at ix = 80 and iy = 160, so the peak itself is sampled.
  for (int ix = 0; ix <= 240; ++ix)
    for (int iy = 0; iy <= 240; ++iy) {
      const double xi = ix / 240.0, yi = iy / 240.0, t = (xi + yi) * unskew;
      double bound = 0.0;
      for (int a = -2; a <= 3; ++a)
        for (int b = -2; b <= 3; ++b) {
          const double dx = xi + t - (a + unskew * (a + b)), dy = yi + t - (b + unskew * (a + b));
          const double w = 2.0 / 3.0 - dx * dx - dy * dy;
          // A unit gradient contributes most when it points along the offset, and its dot product
          // is then the offset's length; using that length gives the upper bound without trying
          // any gradients.
          if (w > 0.0) bound += w * w * w * w * std::sqrt(dx * dx + dy * dy);
        }
      peak = std::max(peak, bound);
    }
  EXPECT_LE(peak * SimplexNoise::normalisation(), 1.0 + 1e-12);
  EXPECT_GT(peak * SimplexNoise::normalisation(), 0.999);  // not squeezed needlessly
}

TEST(SimplexNoise, StaysWithinRangeAndUsesIt) {
  const SimplexNoise n = terrain_like();
  Random r(21);
  // lo and hi start at 0, so the limits below are met only if the noise really reaches both signs.
  double lo = 0.0, hi = 0.0, single_peak = 0.0;
  for (int k = 0; k < 200000; ++k) {
    const double x = r.randf_range(-3000, 3000), y = r.randf_range(-3000, 3000);
    const double v = n.get_noise_2d(x, y);
    ASSERT_LE(std::abs(v), 1.0);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    const double s = n.single_2d(x, y);
    ASSERT_LE(std::abs(s), 1.0);
    single_peak = std::max(single_peak, std::abs(s));
  }
  EXPECT_LT(lo, -0.5);
  EXPECT_GT(hi, 0.5);
  EXPECT_GT(single_peak, 0.8);
}

TEST(SimplexNoise, IsContinuous) {
  const SimplexNoise n = terrain_like();
  Random r(4);
  // The steepest octave has frequency 0.065 * 16; one lattice unit of it changes the
  // value by a bounded amount, so a 1 mm step must move it by far less than 0.01.
  for (int k = 0; k < 20000; ++k) {
    const double x = r.randf_range(-2000, 2000), y = r.randf_range(-2000, 2000);
    const double v = n.get_noise_2d(x, y);
    // With lacunarity 2 the fifth octave runs at 0.065 * 2^4 = 1.04, so this step is about 0.001
    // of its lattice units. A vertex dropped too early at a cell border would show as a jump.
    ASSERT_LT(std::abs(n.get_noise_2d(x + 0.001, y) - v), 0.005);
    ASSERT_LT(std::abs(n.get_noise_2d(x, y - 0.001) - v), 0.005);
  }
}

TEST(SimplexNoise, SeedsAndSettingsMatter) {
  const SimplexNoise a = terrain_like(981), b = terrain_like(982);
  Random r(9);
  int differ = 0;
  for (int k = 0; k < 1000; ++k) {
    const double x = r.randf_range(-500, 500), y = r.randf_range(-500, 500);
    differ += std::abs(a.get_noise_2d(x, y) - b.get_noise_2d(x, y)) > 1e-3;
  }
  // Two unrelated fields may still come close at a few points, so up to 49 of the 1000 are allowed
  // to agree.
  EXPECT_GT(differ, 950);

  // Defaults, and setters applied to a bare instance at any time: the dedicated
  // server sets the seed and frequency on an instance made with the defaults.
  SimplexNoise bare;
  EXPECT_EQ(bare.octaves(), 5);
  EXPECT_EQ(bare.lacunarity(), 2.0);
  EXPECT_EQ(bare.gain(), 0.5);
  // Sampling before the setters run would expose anything computed from the defaults and kept.
  bare.get_noise_2d(1, 2);
  bare.set_seed(981);
  bare.set_frequency(0.065);
  EXPECT_EQ(bare.seed(), 981);
  // Exact equality is intended: an instance set up late must go through the same arithmetic as one
  // built with its seed.
  for (double x = -40; x < 40; x += 3.7) EXPECT_EQ(bare.get_noise_2d(x, x * 0.3 - 5), a.get_noise_2d(x, x * 0.3 - 5));

  SimplexNoise three = terrain_like();
  three.set_octaves(3);
  EXPECT_NE(three.get_noise_2d(13.3, -7.1), a.get_noise_2d(13.3, -7.1));
  // Going back to five octaves must restore the old output exactly, so changing the count leaves
  // nothing behind.
  three.set_octaves(5);
  EXPECT_EQ(three.get_noise_2d(13.3, -7.1), a.get_noise_2d(13.3, -7.1));
  // A count below one is raised to one.
  three.set_octaves(0);
  EXPECT_EQ(three.octaves(), 1);
}

TEST(SimplexNoise, OddInputsGiveFiniteValues) {
  const SimplexNoise n = terrain_like();
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(n.get_noise_2d(nan, 1.0), 0.0);
  EXPECT_EQ(n.get_noise_2d(1.0, inf), 0.0);
  // Lattice coordinates for 1e300 do not fit in a 64-bit integer, and converting such a double is
  // undefined behaviour. The largest double can even overflow to infinity when multiplied by the
  // 1.04 of the fifth octave.
  for (double big : {1e15, -1e15, 1e300, -1e300, std::numeric_limits<double>::max()}) {
    const double v = n.get_noise_2d(big, -big * 0.5);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(std::abs(v), 1.0);
  }
}

// Saves, the terrain and the dedicated server depend on these exact values.
TEST(SimplexNoise, GoldenValues) {
  struct Case {
    std::int64_t seed;
    double frequency, x, y, value;
  };
  // The first row is 0 because the origin is a lattice vertex in every octave: its own offset is
  // zero, and its nearest neighbours lie at squared distance 2/3, where the kernel has just
  // dropped to nothing. Inputs and results have up to 17 significant digits, enough to restore a
  // double exactly.
  const Case cases[] = {
      {981, 0.065000000000000002, 0, 0, 0},
      {981, 0.065000000000000002, 0, 8, 0.19708717545368759},
      {981, 0.065000000000000002, 12.5, -3.25, 0.044162228583927134},
      {981, 0.065000000000000002, -150, -190, -0.052096691471809342},
      {981, 0.065000000000000002, 240, -340, -0.13682466106567664},
      {981, 0.065000000000000002, 650, 10, -0.25966228899206317},
      {981, 0.065000000000000002, -1999.5, 1999.5, 0.047707637999450089},
      {981, 0.0117, 100, 200, 0.056300323211868848},
      {981, 0.0117, -700, -900, 0.27243107908233838},
      {981, 0.065000000000000002, 199.97999999999999, -26.639999999999997, -0.43890540920879778},
      {981, 0.065000000000000002, -300.5, -381.5, -0.099634098928289228},
      {981, 0.065000000000000002, 6, -54.600000000000001, -0.38535667822077918},
      {0, 0.01, 10, 20, -0.23920801635506822},
      {0, 0.01, -1234.5, 678.89999999999998, 0.046410820618316265},
      {1, 1, 0.5, 0.5, -0.036293392643683232},
      {1, 1, -0.29999999999999999, 0.69999999999999996, 0.16976876116268597},
      {-5, 0.10000000000000001, 42, 42, 0.1638143692548473},
      {123456789, 0.02, -77.700000000000003, 3.2999999999999998, 0.3500949283673358},
  };
  for (const Case& c : cases) {
    SimplexNoise n(c.seed);
    n.set_frequency(c.frequency);
    EXPECT_NEAR(n.get_noise_2d(c.x, c.y), c.value, 1e-12) << c.seed << " " << c.frequency << " " << c.x << " " << c.y;
  }
}
