/*
 * Checks that a list of possibly overlapping rectangles is turned into a few disjoint ones with
 * the same texels in them. Both lists are painted into per-texel counters, which are then compared
 * texel by texel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/cover_rects.h"

using engine::cover_rects;
using glm::ivec4;

namespace {

// How often each texel of a size x size map is covered by `rects`.
std::vector<int> coverage(const std::vector<ivec4>& rects, int size) {
  // Rectangles are half-open, x to z and y to w, and clipped to the map: (-20, -5, 300, 8) counts
  // columns 0 to 255 of rows 0 to 7.
  std::vector<int> n(static_cast<std::size_t>(size * size), 0);
  for (const ivec4& r : rects)
    for (int y = std::max(0, r.y); y < std::min(size, r.w); ++y)
      for (int x = std::max(0, r.x); x < std::min(size, r.z); ++x) ++n[static_cast<std::size_t>(y * size + x)];
  return n;
}

}  // namespace

// The cover holds every texel of the rectangles exactly once, and no texel twice,
// in few rectangles.
TEST(CoverRects, CoversTheUnionOnceWithFewRectangles) {
  constexpr int kSize = 256, kCell = 16;
  struct Case {
    const char* what;
    std::vector<ivec4> rects;
    std::size_t at_most;
  };
  std::vector<ivec4> crowd;
  // Each rectangle is shifted one texel from the last, so the fortieth is (99, 89, 139, 129) and
  // neighbours overlap almost wholly.
  for (int i = 0; i < 40; ++i) crowd.push_back(ivec4(60 + i, 70 + i / 2, 100 + i, 110 + i / 2));  // a creature's parts
  const Case cases[] = {
      {"none", {}, 0},
      {"one", {ivec4(10, 20, 30, 40)}, 1},
      {"forty overlapping", crowd, 12},
      {"two apart", {ivec4(0, 0, 16, 16), ivec4(200, 200, 256, 256)}, 2},
      {"past the edges", {ivec4(-20, -5, 300, 8)}, 1},
  };
  for (const Case& c : cases) {
    const std::vector<ivec4> cover = cover_rects(c.rects, kSize, kCell);
    EXPECT_LE(cover.size(), c.at_most) << c.what;
    const std::vector<int> want = coverage(c.rects, kSize), got = coverage(cover, kSize);
    for (const ivec4& r : cover) {
      EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.z <= kSize && r.w <= kSize && r.x < r.z && r.y < r.w) << c.what;
    }
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const std::size_t i = static_cast<std::size_t>(y * kSize + x);
        // A wanted texel needs exactly one cover. Others may be covered too, since the cover may
        // be larger than the union, but still not twice.
        if (want[i]) ASSERT_EQ(got[i], 1) << c.what << " at " << x << ", " << y;
        else ASSERT_LE(got[i], 1) << c.what << " at " << x << ", " << y;
      }
  }
}
