/*
 * Builds primitive surfaces and checks their geometry without drawing them. A table drives the
 * common checks of counts, bounds and unit normals, and sends the closed convex shapes on to a
 * winding check. Flat shapes and raw triangle lists have tests of their own, since they have no
 * inside to face away from.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/render/primitive_meshes.h"

using namespace engine;

namespace {

void expect_near(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Every triangle of a closed convex shape centred on `centre` faces away from it,
// and its vertex normals agree with its winding.
void expect_outward(const Surface& s, Vec3 centre = Vec3(0.0f)) {
  for (std::size_t k = 0; k + 2 < s.indices.size(); k += 3) {
    const Vec3 &a = s.positions[s.indices[k]], &b = s.positions[s.indices[k + 1]], &c = s.positions[s.indices[k + 2]];
    // Not normalised, since the sign of the dot products is what counts. A triangle with no area
    // gives a zero vector and fails the strict comparisons below.
    Vec3 fn = glm::cross(b - a, c - a);
    // A failed ASSERT leaves this helper but not the calling test, so the remaining shapes are
    // still checked.
    ASSERT_GT(glm::dot(fn, (a + b + c) / 3.0f - centre), 0.0f) << "triangle " << k / 3 << " faces inward";
    ASSERT_GT(glm::dot(fn, s.normals[s.indices[k]]), 0.0f) << "triangle " << k / 3 << " disagrees with its normal";
  }
}

}  // namespace

TEST(PrimitiveMeshes, CountsBoundsAndWinding) {
  struct Case {
    const char* name;
    std::function<Surface()> make;
    std::size_t vertices, triangles;
    Vec3 size;
    // Chooses the outward check. The torus has it false because it is not convex: the triangles
    // round its hole face the centre.
    bool closed;
  };
  // Counts follow from the grids: a box subdivided once has 3 x 3 vertices on each of 6 faces, 54,
  // and 2 x 2 x 2 x 6 = 48 triangles. The 8 by 4 sphere has 9 x 5 = 45 vertices, its seam column
  // doubled, and 64 - 16 = 48 triangles, as the pole rows have one per segment.
  const Case cases[] = {
      {"box", [] { return box_surface(Vec3(2, 3, 4)); }, 24, 12, Vec3(2, 3, 4), true},
      {"box subdivided", [] { return box_surface(Vec3(1), 1); }, 54, 48, Vec3(1), true},
      {"sphere", [] { return sphere_surface(0.5f, 1.0f, 8, 4); }, 45, 48, Vec3(1), true},
      {"squashed sphere", [] { return sphere_surface(0.065f, 0.025f, 8, 4); }, 45, 48, Vec3(0.13f, 0.025f, 0.13f), true},
      {"cylinder", [] { return cylinder_surface(0.5f, 0.5f, 2.0f, 8, 1); }, 38, 32, Vec3(1, 2, 1), true},
      {"cone", [] { return cone_surface(0.18f, 1.0f, 6); }, 22, 12, Vec3(0.36f, 1.0f, 0.36f * 0.866025f), true},
      {"torus", [] { return torus_surface(0.5f, 1.0f, 8, 8); }, 81, 128, Vec3(2, 0.5f, 2), false},
      {"plane", [] { return plane_surface(Vec2(2, 4), 1, 1); }, 9, 8, Vec3(2, 0, 4), false},
      {"quad", [] { return quad_surface(Vec2(3, 1)); }, 4, 2, Vec3(3, 1, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s = c.make();
    EXPECT_EQ(s.positions.size(), c.vertices);
    EXPECT_EQ(s.normals.size(), s.positions.size());
    EXPECT_EQ(s.uvs.size(), s.positions.size());
    EXPECT_EQ(s.triangle_count(), c.triangles);
    expect_near(s.aabb().size, c.size);
    expect_near(s.aabb().center(), Vec3(0.0f), 1e-3f);
    for (auto& n : s.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
    if (c.closed) expect_outward(s);
  }
}

TEST(PrimitiveMeshes, FlatShapesFaceTheirNormal) {
  for (auto [s, n] : {std::pair{plane_surface(Vec2(2.0f), 2, 3), Vec3(0, 1, 0)}, std::pair{quad_surface(), Vec3(0, 0, 1)}}) {
    for (std::size_t k = 0; k + 2 < s.indices.size(); k += 3) {
      Vec3 fn = glm::cross(s.positions[s.indices[k + 1]] - s.positions[s.indices[k]],
                           s.positions[s.indices[k + 2]] - s.positions[s.indices[k]]);
      EXPECT_GT(glm::dot(fn, n), 0.0f);
    }
    for (auto& v : s.normals) expect_near(v, n);
  }
}

TEST(PrimitiveMeshes, TriangleListsGetSmoothNormalsUnlessGiven) {
  // Two triangles folded along the shared edge x = 0: that edge's normal is the average.
  std::vector<Vec3> pos = {{0, 0, 0}, {0, 0, -1}, {-1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 0, -1}};
  // The faces' cross products are (1, 1, 0) and (-1, 1, 0), which sum to straight up. Corners 0
  // and 3 are separate vertices at one position, so smoothing has to match them by position.
  Surface s = triangles_surface(pos);
  ASSERT_EQ(s.normals.size(), 6u);
  expect_near(s.normals[0], Vec3(0, 1, 0));
  expect_near(s.normals[3], Vec3(0, 1, 0));
  expect_near(s.normals[2], glm::normalize(Vec3(1, 1, 0)));
  expect_near(s.normals[4], glm::normalize(Vec3(-1, 1, 0)));
  EXPECT_TRUE(s.uvs.empty());

  std::vector<Vec3> given(6, Vec3(0, 0, 1));
  Surface g = triangles_surface(pos, given, std::vector<Vec2>(6), std::vector<Vec4>(6, Vec4(1)));
  expect_near(g.normals[2], Vec3(0, 0, 1));
  EXPECT_EQ(g.uvs.size(), 6u);
  EXPECT_EQ(g.colors.size(), 6u);
  // A list that is not a whole number of triangles loses its tail.
  pos.push_back({5, 5, 5});
  EXPECT_EQ(triangles_surface(pos).positions.size(), 6u);
}
