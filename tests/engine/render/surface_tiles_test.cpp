#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "engine/render/gl/gl_resources.h"
#include "engine/render/primitive_meshes.h"

using namespace engine;

namespace {

using Triangle = std::array<std::uint32_t, 3>;

std::vector<Triangle> triangles(const std::vector<std::uint32_t>& idx) {
  std::vector<Triangle> out;
  for (std::size_t t = 0; t + 2 < idx.size(); t += 3) out.push_back({idx[t], idx[t + 1], idx[t + 2]});
  return out;
}

bool inside(const AABB& box, const Vec3& p) {
  const Vec3 e = box.end();
  return p.x >= box.position.x && p.y >= box.position.y && p.z >= box.position.z && p.x <= e.x && p.y <= e.y &&
         p.z <= e.z;
}

}  // namespace

// A large surface's triangles are sorted into squares: each square a contiguous run
// whose bounds hold its triangles, every triangle kept exactly once, and the
// triangles of one square in their old order (ties at equal depth draw as before).
TEST(SurfaceTiles, LargeSurfacesSortIntoSquaresKeepingEveryTriangle) {
  const Surface s = plane_mesh(Vec2(64.0f, 48.0f), 31, 23)->surfaces[0];  // 32 x 24 cells, 1536 triangles
  std::vector<std::uint32_t> idx = s.indices;
  const std::vector<gl::GpuTile> tiles = gl::sort_into_tiles(s, idx);
  ASSERT_EQ(tiles.size(), 4u * 3u);  // 16 m squares

  std::vector<Triangle> before = triangles(s.indices), after = triangles(idx);
  std::map<Triangle, std::size_t> order;
  for (std::size_t i = 0; i < before.size(); ++i) order[before[i]] = i;
  std::sort(before.begin(), before.end());
  std::vector<Triangle> sorted_after = after;
  std::sort(sorted_after.begin(), sorted_after.end());
  EXPECT_EQ(before, sorted_after);

  GLsizei next = 0;
  for (const gl::GpuTile& tile : tiles) {
    EXPECT_EQ(tile.first, next);
    EXPECT_GT(tile.count, 0);
    EXPECT_EQ(tile.count % 3, 0);
    next = tile.first + tile.count;
    EXPECT_LE(tile.bounds.size.x, 16.0f + 2.0f + 1e-3f);  // a square and the cells that straddle its edge
    EXPECT_LE(tile.bounds.size.z, 16.0f + 2.0f + 1e-3f);
    std::size_t last = 0;
    for (GLsizei i = tile.first; i < tile.first + tile.count; i += 3) {
      const Triangle t{idx[static_cast<std::size_t>(i)], idx[static_cast<std::size_t>(i) + 1],
                       idx[static_cast<std::size_t>(i) + 2]};
      for (std::uint32_t v : t) EXPECT_TRUE(inside(tile.bounds, s.positions[v]));
      const std::size_t was = order.at(t);
      if (i > tile.first) {
        EXPECT_GT(was, last);
      }
      last = was;
    }
  }
  EXPECT_EQ(static_cast<std::size_t>(next), idx.size());
}

// Small surfaces, and anything that is not whole triangles, stay as they are.
TEST(SurfaceTiles, SmallAndBrokenSurfacesAreNotTiled) {
  struct Case {
    const char* what;
    Surface surface;
  };
  Surface broken = plane_mesh(Vec2(64.0f), 31, 31)->surfaces[0];
  broken.indices.pop_back();
  const Case cases[] = {
      {"under 1024 triangles", plane_mesh(Vec2(64.0f), 15, 15)->surfaces[0]},
      {"within one square", plane_mesh(Vec2(20.0f), 39, 39)->surfaces[0]},
      {"indices not in threes", broken},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> idx = c.surface.indices;
    EXPECT_TRUE(gl::sort_into_tiles(c.surface, idx).empty()) << c.what;
    EXPECT_EQ(idx, c.surface.indices) << c.what;
  }
}
