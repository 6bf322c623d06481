#include "core/ground_detail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace game::ground_detail {

namespace {

using engine::Vec3;

// Corner (i, j) of a grid with `row` corners a row.
std::uint32_t corner(int row, int i, int j) { return std::uint32_t(j * row + i); }

// Up-facing as the full grid's squares: (x0, z0), (x0, z1), (x1, z0) turns this way.
bool faces_up(const Vec3& a, const Vec3& b, const Vec3& c) { return glm::cross(b - a, c - a).y > 0.0f; }

// The point of triangle (a, b, c) nearest to p, by the region of the triangle's
// plane p falls in (corner, edge or face).
Vec3 closest_on_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return a;
  const Vec3 bp = p - b;
  const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
  const Vec3 cp = p - c;
  const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = 1.0f / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

}  // namespace

engine::Surface coarser(const engine::Surface& grid, int cells, int step) {
  const int row = cells + 1;
  if (step <= 1 || cells % step != 0 || cells / step < 2 || grid.positions.size() != std::size_t(row) * row)
    return grid;
  // Full-grid corner indices first; compacted to the corners used at the end.
  std::vector<std::uint32_t> tris;
  const int n = cells / step;
  std::vector<std::uint32_t> ring;
  for (int cj = 0; cj < n; ++cj)
    for (int ci = 0; ci < n; ++ci) {
      const int i0 = ci * step, i1 = i0 + step, j0 = cj * step, j1 = j0 + step;
      const std::uint32_t a = corner(row, i0, j0), b = corner(row, i1, j0), c = corner(row, i0, j1),
                          d = corner(row, i1, j1);
      const bool bottom = j0 == 0, top = j1 == cells, left = i0 == 0, right = i1 == cells;
      if (!bottom && !top && !left && !right) {
        for (std::uint32_t v : {a, c, b, b, c, d}) tris.push_back(v);
        continue;
      }
      // A rim square: its outline with every full-grid corner on its rim sides, fanned
      // from the one corner that touches no rim side.
      ring.clear();
      auto side = [&](int fi, int fj, int di, int dj, bool full) {  // from a corner, up to the next
        for (int k = 0; k < step; ++k)
          if (k == 0 || full) ring.push_back(corner(row, fi + di * k, fj + dj * k));
      };
      side(i0, j0, 1, 0, bottom);   // a to b
      side(i1, j0, 0, 1, right);    // b to d
      side(i1, j1, -1, 0, top);     // d to c
      side(i0, j1, 0, -1, left);    // c to a
      const std::array<bool, 4> touches = {bottom || left, bottom || right, top || right, top || left};
      const std::array<std::uint32_t, 4> corners = {a, b, d, c};
      std::size_t apex = 0;
      for (std::size_t k = 0; k < 4; ++k)
        if (!touches[k]) apex = std::size_t(std::find(ring.begin(), ring.end(), corners[k]) - ring.begin());
      std::rotate(ring.begin(), ring.begin() + std::ptrdiff_t(apex), ring.end());
      for (std::size_t k = 1; k + 1 < ring.size(); ++k) {
        std::uint32_t p = ring[k], q = ring[k + 1];
        if (!faces_up(grid.positions[ring[0]], grid.positions[p], grid.positions[q])) std::swap(p, q);
        for (std::uint32_t v : {ring[0], p, q}) tris.push_back(v);
      }
    }
  engine::Surface s;
  s.primitive = grid.primitive;
  s.material = grid.material;
  std::vector<std::uint32_t> remap(grid.positions.size(), UINT32_MAX);
  s.indices.reserve(tris.size());
  for (std::uint32_t v : tris) {
    if (remap[v] == UINT32_MAX) {
      remap[v] = std::uint32_t(s.positions.size());
      s.positions.push_back(grid.positions[v]);
      // The full grid's normals, so the light on a level matches the ground it stands for.
      if (v < grid.normals.size()) s.normals.push_back(grid.normals[v]);
      if (v < grid.uvs.size()) s.uvs.push_back(grid.uvs[v]);
    }
    s.indices.push_back(remap[v]);
  }
  if (s.normals.size() != s.positions.size()) s.normals.clear();
  if (s.uvs.size() != s.positions.size()) s.uvs.clear();
  return s;
}

float surface_error(const engine::Surface& grid, int cells, const engine::Surface& coarse) {
  const int row = cells + 1;
  if (grid.positions.size() != std::size_t(row) * row || cells <= 0) return 0.0f;
  const Vec3 origin = grid.positions.front();
  const float cell = (grid.positions.back().x - origin.x) / float(cells);
  if (!(cell > 0.0f)) return 0.0f;
  // Every full-grid corner against the coarse triangles above or below it (two where
  // it lies on their shared edge: the nearer counts).
  std::vector<float> gap(grid.positions.size(), std::numeric_limits<float>::infinity());
  for (std::size_t t = 0; t + 2 < coarse.indices.size(); t += 3) {
    const Vec3 p0 = coarse.positions[coarse.indices[t]], p1 = coarse.positions[coarse.indices[t + 1]],
               p2 = coarse.positions[coarse.indices[t + 2]];
    const float det = (p1.x - p0.x) * (p2.z - p0.z) - (p2.x - p0.x) * (p1.z - p0.z);
    if (std::abs(det) < 1e-9f) continue;
    auto index = [&](float v, float o) { return int(std::lround((v - o) / cell)); };
    const int ia = std::max(0, index(std::min({p0.x, p1.x, p2.x}), origin.x));
    const int ib = std::min(cells, index(std::max({p0.x, p1.x, p2.x}), origin.x));
    const int ja = std::max(0, index(std::min({p0.z, p1.z, p2.z}), origin.z));
    const int jb = std::min(cells, index(std::max({p0.z, p1.z, p2.z}), origin.z));
    for (int j = ja; j <= jb; ++j)
      for (int i = ia; i <= ib; ++i) {
        const Vec3 g = grid.positions[corner(row, i, j)];
        const float w1 = ((g.x - p0.x) * (p2.z - p0.z) - (p2.x - p0.x) * (g.z - p0.z)) / det;
        const float w2 = ((p1.x - p0.x) * (g.z - p0.z) - (g.x - p0.x) * (p1.z - p0.z)) / det;
        constexpr float kEdge = -1e-4f;
        if (1.0f - w1 - w2 < kEdge || w1 < kEdge || w2 < kEdge) continue;
        float& best = gap[corner(row, i, j)];
        best = std::min(best, glm::distance(g, closest_on_triangle(g, p0, p1, p2)));
      }
  }
  float worst = 0.0f;
  for (float d : gap)
    if (std::isfinite(d)) worst = std::max(worst, d);
  return worst;
}

float level_begin(float error, float reach, float shadow_distance) {
  const double seen = double(error) * PIXELS_PER_METRE / MAX_ERROR_PIXELS;
  return reach + float(std::max(seen, double(shadow_distance)));
}

float reach(const engine::Surface& grid) {
  float r = 0.0f;
  for (const Vec3& p : grid.positions) r = std::max(r, glm::length(p));
  return r;
}

}  // namespace game::ground_detail
