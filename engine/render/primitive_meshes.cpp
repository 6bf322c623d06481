/*
 * Builds the vertex and index data of simple shapes centred on the origin, and turns caller-made
 * triangle lists into surfaces. Flat shapes come from add_grid, whose winding is right from the
 * start. Round shapes fill a lattice of rows and columns, index it with lattice_indices, and then
 * let orient fix the winding from the vertex normals, so positions and normals must be complete
 * before that. The mesh functions at the end wrap one surface each in a new Mesh.
 */
#include "engine/render/primitive_meshes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace engine {
namespace {
constexpr float kPi = 3.14159265358979f;

// A (nu + 1) x (nv + 1) vertex grid spanning `u` and `v` from `origin`; cross(u, v)
// points along `normal`, so the triangles face it.
void add_grid(Surface& s, const Vec3& origin, const Vec3& u, const Vec3& v, const Vec3& normal, int nu, int nv) {
  // At least one cell each way, which also keeps the divisions by nu and nv defined.
  nu = std::max(1, nu);
  nv = std::max(1, nv);
  // Indices start after the vertices already present, so several grids can share one surface, as
  // the six box faces do.
  const auto base = static_cast<std::uint32_t>(s.positions.size());
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      float fu = float(i) / nu, fv = float(j) / nv;
      s.positions.push_back(origin + u * fu + v * fv);
      s.normals.push_back(normal);
      // V runs against `v`: the start of `v` gets 1 and its far end 0, which puts the image's top
      // row at the far end.
      s.uvs.emplace_back(fu, 1.0f - fv);
    }
  const auto row = static_cast<std::uint32_t>(nu + 1);
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      // With nu = 2 a row has 3 vertices, so the second cell of the first row has a = 1, b = 2, c
      // = 5, d = 4.
      std::uint32_t a = base + j * row + i, b = a + 1, c = a + row + 1, d = a + row;
      s.indices.insert(s.indices.end(), {a, b, c, a, c, d});
    }
}

// Flips triangles whose winding disagrees with their vertex normals, so every
// builder faces outward without hand-checking each winding.
void orient(Surface& s) {
  for (std::size_t k = 0; k + 2 < s.indices.size(); k += 3) {
    auto a = s.indices[k], b = s.indices[k + 1], c = s.indices[k + 2];
    Vec3 fn = glm::cross(s.positions[b] - s.positions[a], s.positions[c] - s.positions[a]);
    // A zero-area triangle has no facing to compare.
    if (glm::dot(fn, fn) < 1e-20f) continue;
    Vec3 vn = s.normals[a] + s.normals[b] + s.normals[c];
    // Swapping two corners reverses the winding and leaves the vertices, which neighbours share,
    // untouched.
    if (glm::dot(fn, vn) < 0.0f) std::swap(s.indices[k + 1], s.indices[k + 2]);
  }
}

// Collapsed rows (poles, cone tips) make zero-area triangles: drop them.
void drop_degenerate(Surface& s) {
  std::vector<std::uint32_t> kept;
  kept.reserve(s.indices.size());
  for (std::size_t k = 0; k + 2 < s.indices.size(); k += 3) {
    auto a = s.indices[k], b = s.indices[k + 1], c = s.indices[k + 2];
    Vec3 fn = glm::cross(s.positions[b] - s.positions[a], s.positions[c] - s.positions[a]);
    // The dot product is a squared length, so 1e-20 stands for a cross product of length 1e-10.
    // Very small but real triangles fall under it too.
    if (glm::dot(fn, fn) > 1e-20f) kept.insert(kept.end(), {a, b, c});
  }
  s.indices = std::move(kept);
}

// Quads between consecutive rows of a (cols + 1)-wide vertex lattice.
void lattice_indices(Surface& s, std::uint32_t base, int rows, int cols) {
  const auto w = static_cast<std::uint32_t>(cols + 1);
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      // With cols = 4 a row has 5 vertices, so row 1, column 2 gives a = 7, b = 12, c = 13, d = 8.
      // The winding depends on how the caller laid out its rows, hence the later call to orient.
      std::uint32_t a = base + j * w + i, b = a + w, c = b + 1, d = a + 1;
      s.indices.insert(s.indices.end(), {a, b, c, a, c, d});
    }
}
}  // namespace

// Each face has its own vertices, so edges stay hard and each face shows the whole texture. With
// subdivide = 0 that is 4 per face, 24 in all; with 1 it is 9 per face, 54 in all.
Surface box_surface(const Vec3& size, int subdivide) {
  Surface s;
  const int n = std::max(0, subdivide) + 1;
  const Vec3 h = size * 0.5f;
  struct Face {
    Vec3 n, u, v;
  };
  const Face faces[6] = {
      {{1, 0, 0}, {0, 0, -size.z}, {0, size.y, 0}},  {{-1, 0, 0}, {0, 0, size.z}, {0, size.y, 0}},
      {{0, 1, 0}, {size.x, 0, 0}, {0, 0, -size.z}},  {{0, -1, 0}, {size.x, 0, 0}, {0, 0, size.z}},
      {{0, 0, 1}, {size.x, 0, 0}, {0, size.y, 0}},   {{0, 0, -1}, {-size.x, 0, 0}, {0, size.y, 0}},
  };
  // Starts at the face's centre and steps back half of both edges. For size 2 the +x face starts
  // at (1, 0, 0) - (0, 0, -1) - (0, 1, 0) = (1, -1, 1).
  for (auto& f : faces) add_grid(s, f.n * h - f.u * 0.5f - f.v * 0.5f, f.u, f.v, f.n, n, n);
  return s;
}

// Rows run from the top pole to the bottom one. `height` is the full extent along y, so it is a
// true sphere only when height is twice the radius, and an ellipsoid otherwise.
Surface sphere_surface(float radius, float height, int segments, int rings) {
  Surface s;
  segments = std::max(3, segments);
  rings = std::max(2, rings);
  const float hh = height * 0.5f;
  for (int j = 0; j <= rings; ++j) {
    float theta = kPi * j / rings;
    // Exact poles, so their rows collapse to one point.
    float st = (j == 0 || j == rings) ? 0.0f : std::sin(theta), ct = j == 0 ? 1.0f : j == rings ? -1.0f : std::cos(theta);
    // The last column repeats the first position with u = 1. Without it the last strip would run
    // from nearly 1 back to 0 and squeeze the whole texture in backwards.
    for (int i = 0; i <= segments; ++i) {
      float phi = 2.0f * kPi * i / segments;
      Vec3 unit(st * std::cos(phi), ct, -st * std::sin(phi));
      s.positions.emplace_back(unit.x * radius, unit.y * hh, unit.z * radius);
      // The normal of an ellipsoid scales the unit normal by the inverse axes.
      Vec3 nn(unit.x / std::max(radius, 1e-6f), unit.y / std::max(hh, 1e-6f), unit.z / std::max(radius, 1e-6f));
      // For radius 1 and height 4, hh is 2, so a unit direction (0.71, 0.71, 0) becomes (0.71,
      // 0.35, 0) before normalising: the long sides face more outward.
      s.normals.push_back(glm::length(nn) > 1e-12f ? glm::normalize(nn) : Vec3(0, 1, 0));
      s.uvs.emplace_back(float(i) / segments, float(j) / rings);
    }
  }
  lattice_indices(s, 0, rings, segments);
  // Each quad touching a pole has one zero-area half. With 8 segments and 4 rings, 64 triangles
  // become 48.
  drop_degenerate(s);
  orient(s);
  return s;
}

Surface cylinder_surface(float top, float bottom, float height, int segments, int rings, bool cap_top,
                         bool cap_bottom) {
  Surface s;
  segments = std::max(3, segments);
  rings = std::max(1, rings);
  const float hh = height * 0.5f;
  // The y part of the side normal: top 0, bottom 1 and height 1 give slope 1, a normal tilted 45
  // degrees upward. A flat cylinder gets 0 instead of a division by zero.
  const float slope = height > 1e-6f ? (bottom - top) / height : 0.0f;
  for (int j = 0; j <= rings; ++j) {
    float t = float(j) / rings;
    float r = top + (bottom - top) * t, y = hh - height * t;
    for (int i = 0; i <= segments; ++i) {
      float phi = 2.0f * kPi * i / segments;
      float c = std::cos(phi), sn = -std::sin(phi);
      s.positions.emplace_back(c * r, y, sn * r);
      // The slope is constant along the height, so a column has the same normal in each row.
      s.normals.push_back(glm::normalize(Vec3(c, slope, sn)));
      s.uvs.emplace_back(float(i) / segments, t);
    }
  }
  lattice_indices(s, 0, rings, segments);
  // A cap has its own centre and rim vertices, because its normals differ from the side's; sharing
  // them would round off the edge.
  auto cap = [&](float r, float y, float ny) {
    // A closed end, such as a cone's tip, needs no cap.
    if (r <= 1e-6f) return;
    const auto centre = static_cast<std::uint32_t>(s.positions.size());
    s.positions.emplace_back(0.0f, y, 0.0f);
    s.normals.emplace_back(0.0f, ny, 0.0f);
    s.uvs.emplace_back(0.5f, 0.5f);
    for (int i = 0; i <= segments; ++i) {
      float phi = 2.0f * kPi * i / segments;
      float c = std::cos(phi), sn = -std::sin(phi);
      s.positions.emplace_back(c * r, y, sn * r);
      s.normals.emplace_back(0.0f, ny, 0.0f);
      s.uvs.emplace_back(0.5f + 0.5f * c, 0.5f + 0.5f * sn);
    }
    // Both caps use the same corner order, and orient below flips the triangles of the one that
    // would face inward.
    for (int i = 0; i < segments; ++i)
      s.indices.insert(s.indices.end(), {centre, centre + 1 + i, centre + 2 + i});
  };
  if (cap_top) cap(top, hh, 1.0f);
  if (cap_bottom) cap(bottom, -hh, -1.0f);
  drop_degenerate(s);
  orient(s);
  return s;
}

Surface cone_surface(float bottom_radius, float height, int segments, bool cap) {
  // The top radius of 0 collapses the side's upper row into the tip, whose zero-area triangles are
  // dropped.
  return cylinder_surface(0.0f, bottom_radius, height, segments, 1, false, cap);
}

Surface torus_surface(float inner_radius, float outer_radius, int rings, int ring_segments) {
  Surface s;
  rings = std::max(3, rings);
  ring_segments = std::max(3, ring_segments);
  // The radii are measured from the axis to the near and far side of the tube: inner 1 and outer 2
  // give R = 1.5 and r = 0.5. Swapped radii give the same shape.
  const float R = (inner_radius + outer_radius) * 0.5f, r = std::abs(outer_radius - inner_radius) * 0.5f;
  // Both loops run one step past the full turn, so the seams around the ring and around the tube
  // have their own UVs.
  for (int i = 0; i <= rings; ++i) {
    float a = 2.0f * kPi * i / rings;
    for (int j = 0; j <= ring_segments; ++j) {
      float b = 2.0f * kPi * j / ring_segments;
      Vec3 n(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b));
      s.positions.emplace_back(std::cos(a) * (R + r * std::cos(b)), r * std::sin(b), std::sin(a) * (R + r * std::cos(b)));
      s.normals.push_back(n);
      s.uvs.emplace_back(float(i) / rings, float(j) / ring_segments);
    }
  }
  lattice_indices(s, 0, rings, ring_segments);
  orient(s);
  return s;
}

Surface plane_surface(const Vec2& size, int sw, int sd) {
  Surface s;
  // Starts at the -x, +z corner and runs toward +x and -z, whose cross product is +y. The
  // subdivision counts are extra cuts: 3 gives 4 cells.
  add_grid(s, Vec3(-size.x * 0.5f, 0.0f, size.y * 0.5f), Vec3(size.x, 0, 0), Vec3(0, 0, -size.y), Vec3(0, 1, 0),
           std::max(0, sw) + 1, std::max(0, sd) + 1);
  return s;
}

Surface quad_surface(const Vec2& size, int sw, int sh) {
  Surface s;
  // Starts at the lower left as seen from +z, so the image stands upright to a viewer there.
  add_grid(s, Vec3(-size.x * 0.5f, -size.y * 0.5f, 0.0f), Vec3(size.x, 0, 0), Vec3(0, size.y, 0), Vec3(0, 0, 1),
           std::max(0, sw) + 1, std::max(0, sh) + 1);
  return s;
}

Surface triangles_surface(std::vector<Vec3> positions, std::vector<Vec3> normals, std::vector<Vec2> uvs,
                          std::vector<Vec4> colors) {
  Surface s;
  // Leftover corners go first, 7 becoming 6, and the other arrays are used only if their length
  // equals this trimmed count. UVs and colours of another length are left out, and normals of
  // another length are computed below.
  positions.resize(positions.size() - positions.size() % 3);
  s.positions = std::move(positions);
  if (uvs.size() == s.positions.size()) s.uvs = std::move(uvs);
  if (colors.size() == s.positions.size()) s.colors = std::move(colors);
  if (normals.size() == s.positions.size()) {
    s.normals = std::move(normals);
    return s;
  }
  // Smooth: corners at the same position share the sum of their faces' normals.
  std::map<std::tuple<float, float, float>, Vec3> sum;
  // Positions are matched exactly, so corners that differ by a rounding error stay apart and show
  // a crease.
  auto key = [](const Vec3& p) { return std::make_tuple(p.x, p.y, p.z); };
  for (std::size_t k = 0; k + 2 < s.positions.size(); k += 3) {
    const Vec3 &a = s.positions[k], &b = s.positions[k + 1], &c = s.positions[k + 2];
    Vec3 fn = glm::cross(b - a, c - a);
    // The face normal is not normalised before adding, so larger faces weigh more.
    for (int j = 0; j < 3; ++j) sum[key(s.positions[k + j])] += fn;
  }
  s.normals.resize(s.positions.size());
  for (std::size_t k = 0; k < s.positions.size(); ++k) {
    Vec3 n = sum[key(s.positions[k])];
    float l = glm::length(n);
    // Faces lying back to back cancel each other out, and such corners point up.
    s.normals[k] = l > 1e-12f ? n / l : Vec3(0, 1, 0);
  }
  return s;
}

// A null material leaves the one already set on the surface in place.
std::shared_ptr<Mesh> mesh_from_surface(Surface s, std::shared_ptr<Material> material) {
  auto m = std::make_shared<Mesh>();
  if (material) s.material = std::move(material);
  m->add_surface(std::move(s));
  return m;
}

// These wrappers build a new Mesh on each call, so changing one leaves the others alone, but the
// material passed in is shared.
std::shared_ptr<Mesh> box_mesh(const Vec3& size, std::shared_ptr<Material> material) {
  return mesh_from_surface(box_surface(size), std::move(material));
}
std::shared_ptr<Mesh> sphere_mesh(float radius, float height, int radial_segments, int rings,
                                  std::shared_ptr<Material> material) {
  return mesh_from_surface(sphere_surface(radius, height, radial_segments, rings), std::move(material));
}
std::shared_ptr<Mesh> cylinder_mesh(float top_radius, float bottom_radius, float height, int radial_segments,
                                    std::shared_ptr<Material> material) {
  return mesh_from_surface(cylinder_surface(top_radius, bottom_radius, height, radial_segments), std::move(material));
}
std::shared_ptr<Mesh> cone_mesh(float bottom_radius, float height, int radial_segments,
                                std::shared_ptr<Material> material) {
  return mesh_from_surface(cone_surface(bottom_radius, height, radial_segments), std::move(material));
}
std::shared_ptr<Mesh> torus_mesh(float inner_radius, float outer_radius, int rings, int ring_segments,
                                 std::shared_ptr<Material> material) {
  return mesh_from_surface(torus_surface(inner_radius, outer_radius, rings, ring_segments), std::move(material));
}
std::shared_ptr<Mesh> plane_mesh(const Vec2& size, int sw, int sd, std::shared_ptr<Material> material) {
  return mesh_from_surface(plane_surface(size, sw, sd), std::move(material));
}
// Unlike plane_mesh, this takes no subdivision counts and uses the defaults of quad_surface.
std::shared_ptr<Mesh> quad_mesh(const Vec2& size, std::shared_ptr<Material> material) {
  return mesh_from_surface(quad_surface(size), std::move(material));
}

}  // namespace engine
