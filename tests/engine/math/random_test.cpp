/*
 * Checks Random at two levels: exact 32-bit outputs for fixed seeds and streams, then the range
 * and spread of the reals, integers and normal values drawn from it. Every generator has a fixed
 * seed, so the statistical limits give the same outcome on each run unless the algorithm changes.
 */
#include "engine/math/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using engine::Random;

// Seed 42 on stream 54 is the published reference sequence of PCG32.
TEST(Random, MatchesPcg32ReferenceSequence) {
  Random r(42, 54);
  const std::vector<std::uint32_t> expected = {0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                               0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (std::uint32_t e : expected) EXPECT_EQ(r.next_u32(), e);
}

// The default stream is what the game seeds with; these values are a contract.
TEST(Random, DefaultStreamGoldenValues) {
  Random r(981);
  const std::vector<std::uint32_t> expected = {0x47863642, 0xb7b87bcf, 0x477d80c1,
                                               0x2eee2b73, 0xa9a55d7c, 0x7039381a};
  for (std::uint32_t e : expected) EXPECT_EQ(r.next_u32(), e);
  // Seeding an existing object must leave the same state as constructing it with that seed.
  Random again;
  again.seed(981);
  Random first(981);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(again.next_u32(), first.next_u32());
}

TEST(Random, SeedsAndStreamsGiveDifferentSequences) {
  // c shares its seed with a and differs only in the stream.
  Random a(1), b(2), c(1, 7);
  int same_ab = 0, same_ac = 0;
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t va = a.next_u32();
    same_ab += va == b.next_u32();
    same_ac += va == c.next_u32();
  }
  // One equal pair among 64 is tolerated as chance.
  EXPECT_LT(same_ab, 2);
  EXPECT_LT(same_ac, 2);
}

TEST(Random, RealRanges) {
  Random r(5);
  double lo = 1.0, hi = 0.0;
  for (int i = 0; i < 20000; ++i) {
    const double f = r.randf();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
    lo = std::min(lo, f);
    hi = std::max(hi, f);
    // Drawn in the same loop, so both kinds of call advance one shared sequence.
    const double g = r.randf_range(-3.0, 7.0);
    ASSERT_GE(g, -3.0);
    ASSERT_LT(g, 7.0);
  }
  EXPECT_LT(lo, 0.001);
  EXPECT_GT(hi, 0.999);
}

TEST(Random, IntegerRangeIsInclusiveAndEven) {
  Random r(11);
  std::vector<int> counts(6, 0);
  const int draws = 60000;
  for (int i = 0; i < draws; ++i) {
    const std::int64_t v = r.randi_range(3, 8);
    ASSERT_GE(v, 3);
    ASSERT_LE(v, 8);
    ++counts[v - 3];
  }
  // The deviation of one count is sqrt(60000 * 1/6 * 5/6), about 91.
  for (int c : counts) EXPECT_NEAR(c, draws / 6, 500);  // about 5 standard deviations
  // Bounds in either order, a single value, and ranges as wide as the type.
  for (int i = 0; i < 100; ++i) {
    const std::int64_t v = r.randi_range(5, -5);
    ASSERT_GE(v, -5);
    ASSERT_LE(v, 5);
  }
  EXPECT_EQ(r.randi_range(9, 9), 9);
  // This range holds 2^64 values, a count that wraps to 0 in 64 bits and cannot serve as a
  // divisor.
  const auto big_lo = std::numeric_limits<std::int64_t>::min(), big_hi = std::numeric_limits<std::int64_t>::max();
  bool negative = false, positive = false;
  for (int i = 0; i < 64; ++i) {
    const std::int64_t v = r.randi_range(big_lo, big_hi);
    negative |= v < 0;
    positive |= v > 0;
  }
  EXPECT_TRUE(negative && positive);
  // Here the count is 2^32, one more than 32 bits can hold.
  const std::int64_t v32 = r.randi_range(0, 0xffffffffLL);
  EXPECT_GE(v32, 0);
  EXPECT_LE(v32, 0xffffffffLL);
}

TEST(Random, NormalHasUnitSpread) {
  Random r(3);
  double sum = 0.0, sum2 = 0.0;
  const int n = 40000;
  for (int i = 0; i < n; ++i) {
    const double v = r.randfn(2.0, 0.5);
    ASSERT_TRUE(std::isfinite(v));
    sum += v;
    sum2 += v * v;
  }
  const double mean = sum / n;
  // The mean of 40000 draws has a standard error of 0.5 / 200 = 0.0025, so 0.02 leaves ample room.
  EXPECT_NEAR(mean, 2.0, 0.02);
  EXPECT_NEAR(std::sqrt(sum2 / n - mean * mean), 0.5, 0.02);
}
