#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "engine/render/mesh_lod.h"
#include "engine/render/primitive_meshes.h"

using namespace engine;

namespace {

// Every index in range and no triangle with a repeated corner.
void expect_sound(const Mesh& m) {
  for (const Surface& s : m.surfaces) {
    ASSERT_EQ(s.indices.size() % 3, 0u);
    for (std::size_t t = 0; t < s.indices.size(); t += 3) {
      const auto a = s.indices[t], b = s.indices[t + 1], c = s.indices[t + 2];
      ASSERT_LT(std::max({a, b, c}), s.positions.size());
      EXPECT_TRUE(a != b && b != c && a != c);
    }
    EXPECT_EQ(s.normals.size(), s.positions.size());
  }
}

// Closed: each edge between two positions is walked as often one way as the other.
bool closed(const Surface& s) {
  using Point = std::array<float, 3>;
  std::map<std::pair<Point, Point>, int> walks;
  auto at = [&](std::uint32_t v) { return Point{s.positions[v].x, s.positions[v].y, s.positions[v].z}; };
  for (std::size_t t = 0; t + 2 < s.indices.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      const Point a = at(s.indices[t + k]), b = at(s.indices[t + (k + 1) % 3]);
      if (a < b) ++walks[{a, b}];
      else --walks[{b, a}];
    }
  for (const auto& [edge, balance] : walks)
    if (balance != 0) return false;
  return true;
}

}  // namespace

TEST(ClusteredMesh, ASmoothMeshLosesTrianglesButNotItsShape) {
  const auto sphere = sphere_mesh(0.5f, 1.0f, 64, 32);
  const AABB whole = sphere->aabb();
  float last = static_cast<float>(sphere->triangle_count());
  for (float cell : {1.0f / 24.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 3.0f}) {
    const auto coarse = clustered_mesh(*sphere, cell);
    ASSERT_NE(coarse, nullptr);
    expect_sound(*coarse);
    const float tris = static_cast<float>(coarse->triangle_count());
    EXPECT_LT(tris, last * 0.75f) << cell;
    last = tris;
    // Vertices stay where they were, so the bounds shrink by less than a cell.
    const AABB box = coarse->aabb();
    for (int a = 0; a < 3; ++a) {
      EXPECT_LE(std::abs(box.position[a] - whole.position[a]), cell) << cell;
      EXPECT_LE(std::abs(box.end()[a] - whole.end()[a]), cell) << cell;
    }
    EXPECT_EQ(coarse->surfaces[0].material, sphere->surfaces[0].material);
  }
}

TEST(ClusteredMesh, HardEdgesAndColourBordersStayApart) {
  // A box's corners hold three vertices each, one per face: they must not merge
  // into one (a face would take another's normal).
  const auto box = box_mesh(Vec3(1.0f));
  const auto same = clustered_mesh(*box, 0.25f);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->triangle_count(), box->triangle_count());
  EXPECT_EQ(same->surfaces[0].positions.size(), box->surfaces[0].positions.size());

  // Two quads side by side, red and green, sharing an edge's positions.
  Surface s = plane_surface(Vec2(2.0f, 1.0f), 1, 0);
  s.colors.assign(s.positions.size(), Vec4(1, 0, 0, 1));
  for (std::size_t i = 0; i < s.positions.size(); ++i)
    if (s.positions[i].x > 0.01f) s.colors[i] = Vec4(0, 1, 0, 1);
  Mesh m;
  m.add_surface(s);
  const auto merged = clustered_mesh(m, 0.1f);
  ASSERT_NE(merged, nullptr);
  for (std::size_t i = 0; i < merged->surfaces[0].positions.size(); ++i) {
    const Vec4 c = merged->surfaces[0].colors[i];
    EXPECT_TRUE(c == Vec4(1, 0, 0, 1) || c == Vec4(0, 1, 0, 1));
  }
}

TEST(ClusteredMesh, AFlatShadedMeshLosesTrianglesWithoutOpeningHoles) {
  // Every face holds its own three vertices, so no two vertices of a corner share a
  // normal: they must still move to one position, or the faces part and the
  // background shows through. (Positions rounded, so the seam's meet exactly.)
  const Surface smooth = sphere_surface(0.5f, 1.0f, 32, 16);
  Surface flat;
  for (std::uint32_t i : smooth.indices) {
    flat.positions.push_back(glm::round(smooth.positions[i] * 1e4f) / 1e4f);
    flat.indices.push_back(static_cast<std::uint32_t>(flat.indices.size()));
  }
  flat.generate_normals();
  ASSERT_TRUE(closed(flat));
  Mesh m;
  m.add_surface(flat);
  std::size_t last = flat.triangle_count();
  for (float cell : {1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 3.0f}) {
    const auto coarse = clustered_mesh(m, cell);
    ASSERT_NE(coarse, nullptr);
    expect_sound(*coarse);
    EXPECT_LT(coarse->triangle_count() * 4, last * 3) << cell;
    last = coarse->triangle_count();
    EXPECT_TRUE(closed(coarse->surfaces[0])) << cell;
  }
}

TEST(ClusteredMesh, WhatItCannotMergeIsCopiedAsItIs) {
  Mesh m;
  Surface skinned = box_surface(Vec3(1.0f), 3);
  skinned.joints.assign(skinned.positions.size(), glm::u16vec4(0));
  skinned.weights.assign(skinned.positions.size(), Vec4(1, 0, 0, 0));
  m.add_surface(skinned);
  Surface broken = box_surface(Vec3(1.0f), 3);
  broken.indices.back() = 100000;
  m.add_surface(broken);
  const auto out = clustered_mesh(m, 0.5f);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->surfaces[0].triangle_count(), skinned.triangle_count());
  EXPECT_EQ(out->surfaces[1].indices, broken.indices);
  EXPECT_EQ(clustered_mesh(m, 0.0f), nullptr);
  EXPECT_EQ(clustered_mesh(m, std::nanf("")), nullptr);
}
