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

engine::Surface coarser(const engine::Surface& grid, int cells, int step, float tolerance) {
  const int row = cells + 1;
  if (step <= 1 || cells % step != 0 || cells / step < 2 || grid.positions.size() != std::size_t(row) * row)
    return grid;
  const auto height = [&](int i, int j) { return grid.positions[corner(row, i, j)].y; };
  struct Square {
    int i, j, size;  // lowest corner and width, in full-grid squares
  };
  // How far the full-grid corners in a square stray above or below its two triangles.
  auto stray = [&](const Square& q) {
    const float ha = height(q.i, q.j), hb = height(q.i + q.size, q.j), hc = height(q.i, q.j + q.size),
                hd = height(q.i + q.size, q.j + q.size);
    float worst = 0.0f;
    for (int j = 0; j <= q.size; ++j)
      for (int i = 0; i <= q.size; ++i) {
        const float u = float(i) / float(q.size), v = float(j) / float(q.size);
        const float flat = u + v <= 1.0f ? ha + (hb - ha) * u + (hc - ha) * v
                                         : hd + (hc - hd) * (1.0f - u) + (hb - hd) * (1.0f - v);
        worst = std::max(worst, std::abs(height(q.i + i, q.j + j) - flat));
      }
    return worst;
  };
  // Cut into halves (an odd width into full-grid squares) while it strays too far.
  std::vector<Square> squares, todo;
  auto cut = [&](const Square& q) {
    const int part = q.size % 2 == 0 ? q.size / 2 : 1;
    for (int j = 0; j < q.size; j += part)
      for (int i = 0; i < q.size; i += part) todo.push_back({q.i + i, q.j + j, part});
  };
  for (int j = 0; j < cells; j += step)
    for (int i = 0; i < cells; i += step) todo.push_back({i, j, step});
  while (!todo.empty()) {
    const Square q = todo.back();
    todo.pop_back();
    if (q.size > 1 && stray(q) > tolerance)
      cut(q);
    else
      squares.push_back(q);
  }
  // Every corner that a square or the rim uses stays on any side it lies on, so
  // squares of any widths, and neighbouring chunks of any level, meet edge for edge.
  std::vector<char> used;
  std::vector<std::uint32_t> ring;
  // The square's outline through those corners, and which of its corners a, b, d, c
  // touch no side with one in between.
  auto outline = [&](const Square& q) {
    ring.clear();
    std::array<bool, 4> between{};  // bottom, right, top, left
    auto side = [&](int fi, int fj, int di, int dj, bool& inserted) {  // from a corner, up to the next
      for (int k = 0; k < q.size; ++k) {
        const std::uint32_t v = corner(row, fi + di * k, fj + dj * k);
        if (k == 0 || used[v]) ring.push_back(v);
        inserted = inserted || (k > 0 && used[v]);
      }
    };
    const int i1 = q.i + q.size, j1 = q.j + q.size;
    side(q.i, q.j, 1, 0, between[0]);  // a to b
    side(i1, q.j, 0, 1, between[1]);   // b to d
    side(i1, j1, -1, 0, between[2]);   // d to c
    side(q.i, j1, 0, -1, between[3]);  // c to a
    return std::array<bool, 4>{!(between[0] || between[3]), !(between[0] || between[1]), !(between[2] || between[1]),
                               !(between[2] || between[3])};
  };
  auto none = [](const std::array<bool, 4>& free) { return std::find(free.begin(), free.end(), true) == free.end(); };
  for (bool changed = true; changed;) {
    used.assign(grid.positions.size(), 0);
    for (int k = 0; k <= cells; ++k)
      for (std::uint32_t v : {corner(row, k, 0), corner(row, k, cells), corner(row, 0, k), corner(row, cells, k)})
        used[v] = 1;
    for (const Square& q : squares)
      for (std::uint32_t v : {corner(row, q.i, q.j), corner(row, q.i + q.size, q.j), corner(row, q.i, q.j + q.size),
                              corner(row, q.i + q.size, q.j + q.size)})
        used[v] = 1;
    // A square with no corner to fan from fans from its middle; an odd one has none
    // there and is cut, which can leave a neighbour in the same place.
    changed = false;
    for (std::size_t k = 0; k < squares.size(); ++k)
      if (squares[k].size % 2 != 0 && squares[k].size > 1 && none(outline(squares[k]))) {
        cut(squares[k]);
        squares.erase(squares.begin() + std::ptrdiff_t(k--));
        changed = true;
      }
    squares.insert(squares.end(), todo.begin(), todo.end());
    todo.clear();
  }
  // Full-grid corner indices first; compacted to the corners used at the end.
  std::vector<std::uint32_t> tris;
  auto emit = [&](std::uint32_t o, std::uint32_t p, std::uint32_t q) {
    if (!faces_up(grid.positions[o], grid.positions[p], grid.positions[q])) std::swap(p, q);
    for (std::uint32_t v : {o, p, q}) tris.push_back(v);
  };
  for (const Square& q : squares) {
    const std::array<bool, 4> free = outline(q);
    if (ring.size() == 4) {
      // (x0, z0), (x0, z1), (x1, z0) and (x1, z0), (x0, z1), (x1, z1), as the full grid.
      const std::uint32_t a = ring[0], b = ring[1], d = ring[2], c = ring[3];
      for (std::uint32_t v : {a, c, b, b, c, d}) tris.push_back(v);
      continue;
    }
    const std::array<std::uint32_t, 4> corners = {corner(row, q.i, q.j), corner(row, q.i + q.size, q.j),
                                                  corner(row, q.i + q.size, q.j + q.size),
                                                  corner(row, q.i, q.j + q.size)};
    std::size_t apex = ring.size();
    for (std::size_t k = 0; k < 4; ++k)
      if (free[k]) apex = std::size_t(std::find(ring.begin(), ring.end(), corners[k]) - ring.begin());
    if (apex < ring.size()) {
      std::rotate(ring.begin(), ring.begin() + std::ptrdiff_t(apex), ring.end());
      for (std::size_t k = 1; k + 1 < ring.size(); ++k) emit(ring[0], ring[k], ring[k + 1]);
    } else {
      const std::uint32_t middle = corner(row, q.i + q.size / 2, q.j + q.size / 2);
      for (std::size_t k = 0; k < ring.size(); ++k) emit(middle, ring[k], ring[(k + 1) % ring.size()]);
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
  // it lies on their shared edge: the nearer counts); the coarse copy's own corners
  // lie on it.
  std::vector<float> gap(grid.positions.size(), std::numeric_limits<float>::infinity());
  for (const Vec3& p : coarse.positions) {
    const long i = std::lround((p.x - origin.x) / cell), j = std::lround((p.z - origin.z) / cell);
    if (i >= 0 && j >= 0 && i <= cells && j <= cells && grid.positions[corner(row, int(i), int(j))] == p)
      gap[corner(row, int(i), int(j))] = 0.0f;
  }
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
        float& best = gap[corner(row, i, j)];
        if (best == 0.0f) continue;
        const Vec3 g = grid.positions[corner(row, i, j)];
        const float w1 = ((g.x - p0.x) * (p2.z - p0.z) - (p2.x - p0.x) * (g.z - p0.z)) / det;
        const float w2 = ((p1.x - p0.x) * (g.z - p0.z) - (g.x - p0.x) * (p1.z - p0.z)) / det;
        constexpr float kEdge = -1e-4f;
        if (1.0f - w1 - w2 < kEdge || w1 < kEdge || w2 < kEdge) continue;
        best = std::min(best, glm::distance(g, closest_on_triangle(g, p0, p1, p2)));
      }
  }
  float worst = 0.0f;
  for (float d : gap)
    if (std::isfinite(d)) worst = std::max(worst, d);
  return worst;
}

float level_begin(float error, float reach, float shadow_distance) {
  const double seen = double(error) * PIXELS_PER_METRE / MAX_ERROR_PIXELS;  // allowed_error's inverse
  return reach + float(std::max(seen, double(shadow_distance)));
}

float reach(const engine::Surface& grid) {
  float r = 0.0f;
  for (const Vec3& p : grid.positions) r = std::max(r, glm::length(p));
  return r;
}

}  // namespace game::ground_detail
