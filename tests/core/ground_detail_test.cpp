// The streamed ground's coarser drawn levels: closed against any neighbour, facing
// up, and measured against the full grid they stand for.
#include "core/ground_detail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "core/environment_art.h"

using engine::Surface;
using engine::Vec3;
namespace ground_detail = game::ground_detail;

namespace {

constexpr int kCells = 40;
constexpr double kHalf = 50.0;
constexpr float kAny = std::numeric_limits<float>::infinity();

using Point = std::tuple<float, float, float>;
using Edge = std::pair<Point, Point>;

Point at(const Vec3& p, const Vec3& offset = Vec3(0.0f)) {
  const Vec3 w = p + offset;
  return {w.x, w.y, w.z};
}
Edge edge(Point a, Point b) { return a < b ? Edge{a, b} : Edge{b, a}; }

// How many triangles use each edge, by its corners' positions.
std::map<Edge, int> edge_uses(const Surface& s, const Vec3& offset = Vec3(0.0f)) {
  std::map<Edge, int> uses;
  for (std::size_t t = 0; t + 2 < s.indices.size(); t += 3)
    for (int k = 0; k < 3; ++k)
      ++uses[edge(at(s.positions[s.indices[t + k]], offset), at(s.positions[s.indices[t + (k + 1) % 3]], offset))];
  return uses;
}
// The edges only one triangle uses: the surface's open rim.
std::set<Edge> rim(const Surface& s, const Vec3& offset = Vec3(0.0f)) {
  std::set<Edge> out;
  for (const auto& [e, n] : edge_uses(s, offset))
    if (n == 1) out.insert(e);
  return out;
}
// The rim edges on the line x = `x` (world).
std::set<Edge> rim_on_x(const Surface& s, const Vec3& offset, float x) {
  std::set<Edge> out;
  for (const Edge& e : rim(s, offset))
    if (std::get<0>(e.first) == x && std::get<0>(e.second) == x) out.insert(e);
  return out;
}

class GroundDetail : public ::testing::Test {
protected:
  game::EnvironmentArt art;  // a bare terrain answers heights without a scene
  Surface grid(double x, double z) const { return art.ground_surface(x, z, kHalf, kCells); }
};

}  // namespace

TEST_F(GroundDetail, EveryLevelIsClosedFacesUpAndKeepsTheFullRim) {
  // Hills inland, the shore, the flat sea side.
  for (const Vec3 centre : {Vec3(-300, 0, -400), Vec3(100, 0, -100), Vec3(200, 0, 200)}) {
    const Surface full = grid(centre.x, centre.z);
    const std::set<Edge> full_rim = rim(full);
    ASSERT_EQ(full_rim.size(), 4u * kCells);
    for (auto [step, tolerance] : {std::pair{2, kAny}, {4, kAny}, {5, kAny}, {8, kAny}, {10, kAny}, {20, kAny},
                                   {2, 0.2f}, {4, 0.6f}, {4, 0.05f}, {5, 0.3f}, {8, 0.5f}}) {
      SCOPED_TRACE(testing::Message() << "centre " << centre.x << "," << centre.z << " step " << step << " within "
                                      << tolerance);
      const Surface coarse = ground_detail::coarser(full, kCells, step, tolerance);
      const int n = kCells / step;
      // The interior's squares and the rim's fans, and not a triangle more.
      if (tolerance == kAny)
        EXPECT_EQ(coarse.triangle_count(),
                  std::size_t(2 * (n - 2) * (n - 2) + 4 * (n - 2) * (step + 1) + 4 * (2 * step)));
      EXPECT_LE(coarse.triangle_count(), full.triangle_count());
      ASSERT_EQ(coarse.normals.size(), coarse.positions.size());
      ASSERT_EQ(coarse.uvs.size(), coarse.positions.size());
      // Closed: every inner edge shared by two triangles, the open rim exactly the
      // full grid's, so it meets a neighbour of any level corner to corner.
      for (const auto& [e, uses] : edge_uses(coarse)) EXPECT_LE(uses, 2);
      EXPECT_EQ(rim(coarse), full_rim);
      for (std::size_t t = 0; t + 2 < coarse.indices.size(); t += 3) {
        const Vec3 a = coarse.positions[coarse.indices[t]], b = coarse.positions[coarse.indices[t + 1]],
                   c = coarse.positions[coarse.indices[t + 2]];
        EXPECT_GT(glm::cross(b - a, c - a).y, 1e-3f) << "triangle " << t / 3 << " faces down or is a sliver";
      }
      // Corners are the full grid's own, with its normals and texture coordinates.
      std::map<Point, std::size_t> full_at;
      for (std::size_t v = 0; v < full.positions.size(); ++v) full_at[at(full.positions[v])] = v;
      for (std::size_t v = 0; v < coarse.positions.size(); ++v) {
        const auto it = full_at.find(at(coarse.positions[v]));
        ASSERT_NE(it, full_at.end());
        EXPECT_EQ(coarse.normals[v], full.normals[it->second]);
        EXPECT_EQ(coarse.uvs[v], full.uvs[it->second]);
      }
    }
  }
  // A step that does not divide the grid into two squares or more copies it whole.
  const Surface full = grid(100, -100);
  for (int step : {0, 1, 3, 40}) EXPECT_EQ(ground_detail::coarser(full, kCells, step).indices, full.indices) << step;
}

TEST_F(GroundDetail, NeighboursOfAnyTwoLevelsShareTheirSeamEdgeForEdge) {
  // Two chunks side by side in the hills, the seam at x = -250: each level's open
  // edges along it are the same edges in world space, so no view can see through.
  const Vec3 west(-300, 0, -400), east(-200, 0, -400);
  const Surface west_full = grid(west.x, west.z), east_full = grid(east.x, east.z);
  for (int ws : {1, 2, 4})
    for (int es : {1, 2, 4}) {
      const Surface w = ground_detail::coarser(west_full, kCells, ws), e = ground_detail::coarser(east_full, kCells, es);
      const std::set<Edge> west_side = rim_on_x(w, west, -250.0f), east_side = rim_on_x(e, east, -250.0f);
      EXPECT_EQ(west_side.size(), std::size_t(kCells)) << ws << "/" << es;
      EXPECT_EQ(west_side, east_side) << ws << "/" << es;
    }
}

TEST_F(GroundDetail, SurfaceErrorIsTheLargestGapToTheCoarseSurface) {
  // A tilted plane: every level lies on it.
  Surface plane;
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) {
      const float x = float(-kHalf + 2.5 * i), z = float(-kHalf + 2.5 * j);
      plane.positions.emplace_back(x, 0.3f * x - 0.2f * z + 4.0f, z);
    }
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      const std::uint32_t a = std::uint32_t(j * (kCells + 1) + i), b = a + 1, c = a + kCells + 1, d = c + 1;
      for (std::uint32_t v : {a, c, b, b, c, d}) plane.indices.push_back(v);
    }
  plane.generate_normals();
  for (int step : {2, 4}) EXPECT_NEAR(ground_detail::surface_error(plane, kCells, ground_detail::coarser(plane, kCells, step)), 0.0f, 1e-4f);
  // One corner the coarse levels drop, raised by 1.5 m: it stands 1.5 m over the
  // plane, 1.5 / |(-0.3, 1, 0.2)| from it.
  Surface bump = plane;
  bump.positions[std::size_t(12 * (kCells + 1) + 21)].y += 1.5f;
  for (int step : {2, 4}) {
    EXPECT_NEAR(ground_detail::surface_error(bump, kCells, ground_detail::coarser(bump, kCells, step)),
                1.5f / std::sqrt(1.13f), 1e-4f);
    // Allowed 2 m, the square stays coarse; allowed 1 m, it keeps the full grid,
    // stitched to its neighbours.
    const Surface loose = ground_detail::coarser(bump, kCells, step, 2.0f);
    const Surface tight = ground_detail::coarser(bump, kCells, step, 1.0f);
    EXPECT_EQ(loose.indices, ground_detail::coarser(bump, kCells, step).indices);
    EXPECT_NEAR(ground_detail::surface_error(bump, kCells, tight), 0.0f, 1e-4f);
    EXPECT_GT(tight.triangle_count(), loose.triangle_count());
  }
  EXPECT_NEAR(ground_detail::surface_error(bump, kCells, bump), 0.0f, 1e-6f);
}
