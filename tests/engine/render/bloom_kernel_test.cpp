#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/bloom_kernel.h"

using namespace engine;

namespace {

constexpr double kGauss[5] = {0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216};

// A texture row read bilinearly at a position in texels (texel i centred on i).
double bilinear(const std::vector<double>& row, double x) {
  const double lo = std::floor(x);
  const double t = x - lo;
  auto at = [&](double i) { return row[static_cast<std::size_t>(i)]; };
  return at(lo) * (1.0 - t) + (t > 0.0 ? at(lo + 1.0) * t : 0.0);
}

// A bumpy row with a few bright spots, as a glow source.
std::vector<double> source_row() {
  std::vector<double> row(200);
  for (std::size_t i = 0; i < row.size(); ++i)
    row[i] = 0.3 + 0.2 * std::sin(0.7 * double(i)) + ((i % 37) == 5 ? 4.0 : 0.0);
  return row;
}

}  // namespace

// The one-pass blur gives what the chain of three 9-tap passes gave, away from the
// edges, for the game's spacing and for odd ones.
TEST(BloomKernel, OnePassMatchesTheChainOfThree) {
  const std::vector<double> src = source_row();
  for (float step : {0.5f, 1.0f, 0.37f, 1.3f}) {
    std::vector<double> chain = src;
    for (int pass = 1; pass <= 3; ++pass) {
      std::vector<double> next(chain.size(), 0.0);
      for (std::size_t x = 40; x + 40 < chain.size(); ++x)
        for (int i = -4; i <= 4; ++i) next[x] += kGauss[std::abs(i)] * bilinear(chain, double(x) + i * step * pass);
      chain = next;
    }
    const BlurKernel k = blur_chain_fetches(step, 16);
    for (std::size_t x = 80; x + 80 < src.size(); ++x) {
      double one = k.centre * src[x];
      for (const auto& t : k.taps) one += t.weight * (bilinear(src, double(x) + t.offset) + bilinear(src, double(x) - t.offset));
      ASSERT_NEAR(one, chain[x], 1e-5) << "step " << step << " at " << x;
    }
  }
}

// Two texels per fetch: the game's spacing needs 13 reads instead of 54 (11 without
// the faintest tail), and a cap on the fetches keeps the glow as bright as before.
TEST(BloomKernel, FetchCountAndCap) {
  EXPECT_EQ(blur_chain_fetches(0.5f, 16).taps.size(), 6u);
  const BlurKernel trimmed = blur_chain_fetches(0.5f, 16, 5e-4f);
  ASSERT_EQ(trimmed.taps.size(), 5u);
  double trimmed_sum = trimmed.centre;
  for (const auto& t : trimmed.taps) trimmed_sum += 2.0 * t.weight;
  EXPECT_NEAR(trimmed_sum, 1.0, 1e-4);
  const std::vector<double> full = blur_chain_kernel(3.0f);
  double total = 0.0;
  for (double v : full) total += v;
  EXPECT_NEAR(total, 1.0, 1e-4);
  const BlurKernel capped = blur_chain_fetches(3.0f, 4);
  ASSERT_EQ(capped.taps.size(), 4u);
  double sum = capped.centre;
  for (const auto& t : capped.taps) sum += 2.0 * t.weight;
  EXPECT_NEAR(sum, total, 1e-6);
}
