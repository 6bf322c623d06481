/*
 * Derives bounds, smooth normals and flat triangle lists from CPU mesh data. Nothing is cached, so
 * each call walks the vertices again. A mesh's box is merged from the boxes of its surfaces, each
 * a minimum corner plus a size. Without indices, positions are read three by three as triangles.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <limits>

namespace engine {

// A box without extent on all three axes counts as empty, so a single point adds nothing, while a
// flat box does.
AABB AABB::merged(const AABB& o) const {
  if (empty()) return o;
  if (o.empty()) return *this;
  Vec3 lo = glm::min(position, o.position), hi = glm::max(end(), o.end());
  return {lo, hi - lo};
}

// There is no empty test: growing a default box keeps the origin inside, so start from a box at
// the first point.
AABB AABB::expanded_to(const Vec3& p) const {
  Vec3 lo = glm::min(position, p), hi = glm::max(end(), p);
  return {lo, hi - lo};
}

AABB AABB::transformed(const Transform3D& t) const {
  Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the corner: 5 is binary 101, so size.x and size.z are added but not
    // size.y.
    Vec3 c(i & 1 ? size.x : 0.0f, i & 2 ? size.y : 0.0f, i & 4 ? size.z : 0.0f);
    Vec3 p = t.xform(position + c);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo, hi - lo};
}

AABB Surface::aabb() const {
  if (positions.empty()) return {};
  Vec3 lo = positions[0], hi = positions[0];
  for (auto& p : positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo, hi - lo};
}

void Surface::generate_normals() {
  normals.assign(positions.size(), Vec3(0.0f));
  auto corner = [&](std::size_t k) -> std::uint32_t {
    return indices.empty() ? static_cast<std::uint32_t>(k) : indices[k];
  };
  const std::size_t n = indices.empty() ? positions.size() : indices.size();
  for (std::size_t k = 0; k + 2 < n; k += 3) {
    std::uint32_t a = corner(k), b = corner(k + 1), c = corner(k + 2);
    // A triangle with a bad index adds to no normal.
    if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
    // Counter-clockwise faces are front faces; the cross product is area-weighted.
    Vec3 fn = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
    normals[a] += fn;
    normals[b] += fn;
    normals[c] += fn;
  }
  for (auto& v : normals) {
    // Unused vertices and sums that cancel out have no direction; they point up instead of
    // dividing by zero.
    float l = glm::length(v);
    v = l > 1e-12f ? v / l : Vec3(0, 1, 0);
  }
}

AABB Mesh::aabb() const {
  AABB box;
  bool first = true;
  for (auto& s : surfaces) {
    if (s.positions.empty()) continue;
    box = first ? s.aabb() : box.merged(s.aabb());
    first = false;
  }
  return box;
}

std::size_t Mesh::triangle_count() const {
  std::size_t n = 0;
  for (auto& s : surfaces)
    if (s.primitive == Surface::Primitive::Triangles) n += s.triangle_count();
  return n;
}

std::vector<Vec3> Mesh::triangle_faces() const {
  std::vector<Vec3> out;
  for (auto& s : surfaces) {
    if (s.primitive != Surface::Primitive::Triangles) continue;
    if (s.indices.empty()) {
      // An incomplete last triangle is left out: 8 positions give 6 corners.
      out.insert(out.end(), s.positions.begin(), s.positions.end() - static_cast<long>(s.positions.size() % 3));
    } else {
      for (std::size_t k = 0; k + 2 < s.indices.size(); k += 3)
        for (int j = 0; j < 3; ++j) {
          auto idx = s.indices[k + j];
          // A bad index becomes the origin, so the output still holds three corners per triangle.
          out.push_back(idx < s.positions.size() ? s.positions[idx] : Vec3(0.0f));
        }
    }
  }
  return out;
}

}  // namespace engine
