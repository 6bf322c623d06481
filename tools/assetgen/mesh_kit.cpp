/*
 * Computes node matrices and implements the pen that turns shapes into flat-shaded triangles. The
 * solid shapes work out corners in local space, use orient to face each triangle outward, and hand
 * it to the six-argument tri, which alone applies the transform and appends vertices. quad and
 * leaf skip orient and rely on corner order. Pen settings persist between calls, and jittered
 * shades come from one running generator, so inserting a shape changes the shades of those drawn
 * after it until jitter is set again.
 */
#include "mesh_kit.h"

#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <cmath>
#include <map>

namespace assetgen {

namespace {

constexpr float kPi = 3.14159265358979f;

// Two unit vectors perpendicular to d and to each other.
void basis(glm::vec3 d, glm::vec3& u, glm::vec3& v) {
  // The cross product vanishes when d is parallel to ref, so a nearly vertical d switches to the x
  // axis. d must have unit length, since v is not normalised.
  glm::vec3 ref = std::fabs(d.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  u = glm::normalize(glm::cross(ref, d));
  v = glm::cross(d, u);
}

}  // namespace

// The rightmost factor acts first: scale, then rotation, then translation.
glm::mat4 local_matrix(const Node& n) {
  return glm::translate(glm::mat4(1.0f), n.t) * glm::mat4_cast(n.r) *
         glm::scale(glm::mat4(1.0f), n.s);
}

// Climbs to the root, putting each parent's matrix on the left so that the child's acts first. A
// negative node gives the identity; the parent chain must end in a negative index.
glm::mat4 world_matrix(const Model& model, int node) {
  glm::mat4 m(1.0f);
  for (int i = node; i >= 0; i = model.nodes[i].parent) m = local_matrix(model.nodes[i]) * m;
  return m;
}

// 0xFF8000 gives (1.0, 0.502, 0.0); bits above the lowest 24 are ignored.
glm::vec4 hex(uint32_t rgb, float alpha) {
  return glm::vec4(((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f,
                   (rgb & 0xff) / 255.0f, alpha);
}

// Angles are in radians.
glm::quat euler(float x, float y, float z) {
  return glm::angleAxis(z, glm::vec3(0, 0, 1)) * glm::angleAxis(y, glm::vec3(0, 1, 0)) *
         glm::angleAxis(x, glm::vec3(1, 0, 0));
}

glm::mat4 trs(glm::vec3 t, glm::quat r, glm::vec3 s) {
  return glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
}

// Dropping the cached index makes the next triangle look up its surface again; triangles already
// drawn keep their material.
Pen& Pen::material(int m) {
  material_ = m;
  surface_index_ = -1;
  return *this;
}

// Reuses the mesh's surface for the current material or appends one, so separate shapes of one
// material share a surface. The cache is an index, not a pointer, because push_back may move the
// surfaces; the returned reference is likewise good only until the next append.
Surface& Pen::surface() {
  if (surface_index_ < 0 || mesh_->surfaces[surface_index_].material != material_) {
    surface_index_ = -1;
    for (size_t i = 0; i < mesh_->surfaces.size(); ++i)
      if (mesh_->surfaces[i].material == material_) surface_index_ = static_cast<int>(i);
    if (surface_index_ < 0) {
      mesh_->surfaces.push_back(Surface{material_, {}});
      surface_index_ = static_cast<int>(mesh_->surfaces.size()) - 1;
    }
  }
  return mesh_->surfaces[surface_index_];
}

// One factor scales all three channels, so brightness varies while alpha stays. With jitter 0.1 a
// draw of 0.75 gives 1 + 0.1 * 0.5 = 1.05. Zero jitter draws nothing and leaves the generator
// where it was.
glm::vec4 Pen::shade(glm::vec4 c) {
  if (jitter_ <= 0.0f) return c;
  const float k = 1.0f + jitter_ * (rng_.uniform() * 2.0f - 1.0f);
  return glm::vec4(glm::clamp(glm::vec3(c) * k, 0.0f, 1.0f), c.a);
}

void Pen::tri(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
  const glm::vec4 col = shade(color_);
  tri(a, b, c, col, col, col);
}

void Pen::tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 ca, glm::vec4 cb, glm::vec4 cc) {
  ca = glm::clamp(ca, 0.0f, 1.0f);
  cb = glm::clamp(cb, 0.0f, 1.0f);
  cc = glm::clamp(cc, 0.0f, 1.0f);
  glm::vec3 pa = glm::vec3(xf_ * glm::vec4(a, 1.0f));
  glm::vec3 pb = glm::vec3(xf_ * glm::vec4(b, 1.0f));
  glm::vec3 pc = glm::vec3(xf_ * glm::vec4(c, 1.0f));
  // A mirroring transform, such as a scale of (-1, 1, 1), reverses the winding. Swapping two
  // corners restores it, and their colours must move with them.
  if (glm::determinant(glm::mat3(xf_)) < 0.0f) {
    std::swap(pb, pc);
    std::swap(cb, cc);
  }
  // Taken from the transformed corners, so uneven scaling needs no separate normal matrix. Its
  // length is twice the triangle's area.
  const glm::vec3 n = glm::cross(pb - pa, pc - pa);
  const float len = glm::length(n);
  if (len < 1e-9f) return;  // degenerate (a cone's tip cap)
  const glm::vec3 nn = n / len;
  // Fetched after the degenerate test, so a dropped triangle never creates an empty surface.
  Surface& s = surface();
  s.verts.push_back(Vertex{pa, nn, ca, joint_});
  s.verts.push_back(Vertex{pb, nn, cb, joint_});
  s.verts.push_back(Vertex{pc, nn, cc, joint_});
}

// Splits along a-c, with one shade for both halves so that the diagonal doesn't show.
void Pen::quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
  const glm::vec4 col = shade(color_);
  tri(a, b, c, col, col, col);
  tri(a, c, d, col, col, col);
}

namespace {

// Orders a triangle so its normal points along `hint`.
struct Oriented {
  glm::vec3 a, b, c;
};
// May swap b and c, so per-corner colours have to be worked out from the result, as ico does.
Oriented orient(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 hint) {
  if (glm::dot(glm::cross(b - a, c - a), hint) < 0.0f) return {a, c, b};
  return {a, b, c};
}

}  // namespace

// tapered_box measures from the bottom: a box of height 1 centred at y = 2 starts at 1.5.
void Pen::box(glm::vec3 c, glm::vec3 size) {
  tapered_box(glm::vec3(c.x, c.y - size.y * 0.5f, c.z), size.y, glm::vec2(size.x, size.z),
              glm::vec2(size.x, size.z));
}

void Pen::tapered_box(glm::vec3 base, float h, glm::vec2 bottom, glm::vec2 top,
                      glm::vec2 top_offset) {
  std::array<glm::vec3, 8> p;
  for (int i = 0; i < 4; ++i) {
    // Corners 0 to 3 run round the bottom and i + 4 is the top corner matching i; the face table
    // depends on this numbering. The vec2 sizes are full widths in x and z.
    const float sx = (i == 1 || i == 2) ? 0.5f : -0.5f;
    const float sz = (i >= 2) ? 0.5f : -0.5f;
    p[i] = base + glm::vec3(sx * bottom.x, 0.0f, sz * bottom.y);
    p[i + 4] = base + glm::vec3(sx * top.x + top_offset.x, h, sz * top.y + top_offset.y);
  }
  // Shifted by half the top offset, so that face centre minus centre still points outward when the
  // box leans.
  const glm::vec3 centre = base + glm::vec3(top_offset.x * 0.5f, h * 0.5f, top_offset.y * 0.5f);
  const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                           {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (const auto& f : faces) {
    const glm::vec4 col = shade(color_);
    const glm::vec3 fc = (p[f[0]] + p[f[1]] + p[f[2]] + p[f[3]]) * 0.25f;
    Oriented t1 = orient(p[f[0]], p[f[1]], p[f[2]], fc - centre);
    Oriented t2 = orient(p[f[0]], p[f[2]], p[f[3]], fc - centre);
    tri(t1.a, t1.b, t1.c, col, col, col);
    tri(t2.a, t2.b, t2.c, col, col, col);
  }
}

void Pen::frustum(glm::vec3 a, glm::vec3 b, float ra, float rb, int sides, bool caps,
                  float twist) {
  const glm::vec3 axis = b - a;
  const float len = glm::length(axis);
  // Coincident ends give no axis direction, so nothing is drawn.
  if (len < 1e-6f) return;
  const glm::vec3 d = axis / len;
  glm::vec3 u, v;
  basis(d, u, v);
  std::vector<glm::vec3> ring_a(sides), ring_b(sides);
  for (int i = 0; i < sides; ++i) {
    const float ang = 2.0f * kPi * i / sides + twist;
    const glm::vec3 dir = u * std::cos(ang) + v * std::sin(ang);
    ring_a[i] = a + dir * ra;
    ring_b[i] = b + dir * rb;
  }
  const glm::vec3 mid = (a + b) * 0.5f;
  for (int i = 0; i < sides; ++i) {
    const int j = (i + 1) % sides;
    const glm::vec4 col = shade(color_);
    const glm::vec3 fc = (ring_a[i] + ring_a[j] + ring_b[i] + ring_b[j]) * 0.25f;
    // Points straight away from the axis, which tells both side triangles which way is out.
    const glm::vec3 out = fc - (mid + d * glm::dot(fc - mid, d));
    // A zero radius collapses its ring to a point, where this triangle would have no area; a cone
    // thus gets one triangle per side, a cylinder two.
    if (ra > 0.0f) {
      Oriented t = orient(ring_a[i], ring_a[j], ring_b[j], out);
      tri(t.a, t.b, t.c, col, col, col);
    }
    if (rb > 0.0f) {
      Oriented t = orient(ring_a[i], ring_b[j], ring_b[i], out);
      tri(t.a, t.b, t.c, col, col, col);
    }
  }
  if (!caps) return;
  // Each cap is a fan from corner 0, so six sides give four triangles. Each one draws its own
  // shade.
  for (int i = 1; i + 1 < sides; ++i) {
    if (ra > 0.0f) {
      Oriented t = orient(ring_a[0], ring_a[i], ring_a[i + 1], -d);
      tri(t.a, t.b, t.c);
    }
    if (rb > 0.0f) {
      Oriented t = orient(ring_b[0], ring_b[i], ring_b[i + 1], d);
      tri(t.a, t.b, t.c);
    }
  }
}

void Pen::sphere(glm::vec3 c, glm::vec3 radii, int segments, int rings) {
  // Ring 0 is the top pole and the last ring the bottom one.
  auto at = [&](int ring, int seg) {
    const float phi = kPi * ring / rings;
    const float th = 2.0f * kPi * seg / segments;
    return c + radii * glm::vec3(std::sin(phi) * std::cos(th), std::cos(phi),
                                 std::sin(phi) * std::sin(th));
  };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const glm::vec3 p00 = at(r, s), p01 = at(r, s + 1), p10 = at(r + 1, s),
                      p11 = at(r + 1, s + 1);
      const glm::vec4 col = shade(color_);
      const glm::vec3 fc = (p00 + p01 + p10 + p11) * 0.25f - c;
      // At the poles two corners of the quad coincide, so one of its triangles is skipped. Six
      // segments and four rings give 6 * 3 * 2 = 36 triangles.
      if (r > 0) {
        Oriented t = orient(p00, p01, p11, fc);
        tri(t.a, t.b, t.c, col, col, col);
      }
      if (r < rings - 1) {
        Oriented t = orient(p00, p11, p10, fc);
        tri(t.a, t.b, t.c, col, col, col);
      }
    }
  }
}

void Pen::ico(glm::vec3 c, glm::vec3 radii, int subdivisions, float bumps, uint64_t seed,
              glm::vec4 bottom_color, glm::vec4 top_color) {
  const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
  std::vector<glm::vec3> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                              {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                              {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  // On the unit sphere, so that radii alone sets the size.
  for (auto& p : v) p = glm::normalize(p);
  std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                       {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                       {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                       {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  // Each pass cuts a triangle into four: 20 faces become 80, then 320.
  for (int s = 0; s < subdivisions; ++s) {
    std::map<std::pair<int, int>, int> mids;
    auto mid = [&](int a, int b) {
      // The sorted pair gives both faces along an edge the same midpoint. Separate midpoints would
      // be bumped by different amounts and open cracks.
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto it = mids.find(key);
      if (it != mids.end()) return it->second;
      v.push_back(glm::normalize(v[a] + v[b]));
      mids[key] = static_cast<int>(v.size()) - 1;
      return static_cast<int>(v.size()) - 1;
    };
    std::vector<std::array<int, 3>> nf;
    for (const auto& tr : f) {
      const int ab = mid(tr[0], tr[1]), bc = mid(tr[1], tr[2]), ca = mid(tr[2], tr[0]);
      nf.push_back({tr[0], ab, ca});
      nf.push_back({tr[1], bc, ab});
      nf.push_back({tr[2], ca, bc});
      nf.push_back({ab, bc, ca});
    }
    f = std::move(nf);
  }
  // A generator of its own keeps the shape independent of the pen's jitter. With bumps 0.2 a draw
  // of 0.25 scales the radius by 0.9.
  Rng rng(seed);
  std::vector<glm::vec3> p(v.size());
  for (size_t i = 0; i < v.size(); ++i)
    p[i] = c + radii * v[i] * (1.0f + bumps * (rng.uniform() * 2.0f - 1.0f));
  // A negative red, as in the default argument, means no gradient: the pen's colour is used.
  const bool gradient = bottom_color.x >= 0.0f;
  for (const auto& tr : f) {
    Oriented o = orient(p[tr[0]], p[tr[1]], p[tr[2]], (p[tr[0]] + p[tr[1]] + p[tr[2]]) / 3.0f - c);
    if (!gradient) {
      tri(o.a, o.b, o.c);
      continue;
    }
    auto col = [&](glm::vec3 q) {
      // For centre height 2 and radius 1, a corner at 2.5 gives (2.5 - 1) / 2 = 0.75 of the way to
      // the top colour. The clamp catches corners bumped past the radius.
      const float k = glm::clamp((q.y - (c.y - radii.y)) / (2.0f * radii.y), 0.0f, 1.0f);
      return glm::mix(bottom_color, top_color, k);
    };
    // Shading white yields a bare brightness factor. As shade clamps at 1, jitter can only darken
    // a gradient.
    const glm::vec4 face = shade(glm::vec4(1.0f));
    tri(o.a, o.b, o.c, col(o.a) * face, col(o.b) * face, col(o.c) * face);
  }
}

void Pen::lathe(const std::vector<glm::vec2>& profile, int sides, bool cap_bottom, bool cap_top) {
  auto at = [&](size_t k, int s) {
    const float th = 2.0f * kPi * s / sides;
    return glm::vec3(profile[k].x * std::cos(th), profile[k].y, profile[k].x * std::sin(th));
  };
  for (size_t k = 0; k + 1 < profile.size(); ++k) {
    const glm::vec2 seg = profile[k + 1] - profile[k];
    // From (1, 0) to (1, 2) this is (2, 0), away from the axis. A segment running downward faces
    // the axis instead, which suits an inner wall.
    const glm::vec2 n2(seg.y, -seg.x);  // outward for a profile running upward
    for (int s = 0; s < sides; ++s) {
      const glm::vec3 p00 = at(k, s), p01 = at(k, s + 1), p10 = at(k + 1, s), p11 = at(k + 1, s + 1);
      // Half a step on, so the hint points through the middle of the face.
      const float th = 2.0f * kPi * (s + 0.5f) / sides;
      const glm::vec3 hint = glm::vec3(std::cos(th) * n2.x, n2.y, std::sin(th) * n2.x);
      const glm::vec4 col = shade(color_);
      Oriented t1 = orient(p00, p01, p11, hint);
      Oriented t2 = orient(p00, p11, p10, hint);
      tri(t1.a, t1.b, t1.c, col, col, col);
      tri(t2.a, t2.b, t2.c, col, col, col);
    }
  }
  auto cap = [&](size_t k, glm::vec3 hint) {
    // A profile that ends on the axis is already closed.
    if (profile[k].x <= 0.0f) return;
    const glm::vec3 centre(0.0f, profile[k].y, 0.0f);
    const glm::vec4 col = shade(color_);
    for (int s = 0; s < sides; ++s) {
      Oriented t = orient(centre, at(k, s), at(k, s + 1), hint);
      tri(t.a, t.b, t.c, col, col, col);
    }
  };
  if (cap_bottom) cap(0, glm::vec3(0, -1, 0));
  if (cap_top) cap(profile.size() - 1, glm::vec3(0, 1, 0));
}

void Pen::extrude(const std::vector<glm::vec2>& outline, float depth) {
  // Both end faces are fans from the mean of the corners, so every edge must be visible from that
  // point. The outline must not be empty.
  glm::vec2 centroid(0.0f);
  for (const auto& q : outline) centroid += q;
  centroid /= static_cast<float>(outline.size());
  const float hz = depth * 0.5f;
  const size_t n = outline.size();
  const glm::vec4 front = shade(color_);
  for (size_t i = 0; i < n; ++i) {
    const glm::vec2 a = outline[i], b = outline[(i + 1) % n];
    for (float z : {hz, -hz}) {
      Oriented t = orient(glm::vec3(centroid, z), glm::vec3(a, z), glm::vec3(b, z),
                          glm::vec3(0, 0, z));
      tri(t.a, t.b, t.c, front, front, front);
    }
    // The side's outward direction is found from the polygon's winding.
    glm::vec2 e = b - a;
    glm::vec2 out(e.y, -e.x);
    // Twice the signed area: positive for a counter-clockwise outline, for which (e.y, -e.x)
    // points out. The unit square gives 2, and its bottom edge (1, 0) gives (0, -1). A clockwise
    // outline flips the sign, so either winding works.
    float area2 = 0.0f;
    for (size_t k = 0; k < n; ++k) {
      const glm::vec2 p = outline[k], q = outline[(k + 1) % n];
      area2 += p.x * q.y - q.x * p.y;
    }
    if (area2 < 0.0f) out = -out;
    const glm::vec4 col = shade(color_);
    Oriented t1 = orient(glm::vec3(a, hz), glm::vec3(b, hz), glm::vec3(b, -hz), glm::vec3(out, 0));
    Oriented t2 = orient(glm::vec3(a, hz), glm::vec3(b, -hz), glm::vec3(a, -hz), glm::vec3(out, 0));
    tri(t1.a, t1.b, t1.c, col, col, col);
    tri(t2.a, t2.b, t2.c, col, col, col);
  }
}

void Pen::leaf(glm::vec3 base, glm::vec3 tip, glm::vec3 side_dir, float width,
               glm::vec4 base_color, glm::vec4 tip_color) {
  // side_dir needs a length above zero but no particular one.
  const glm::vec3 side = glm::normalize(side_dir) * (width * 0.5f);
  // The widest point lies 40% of the way to the tip, and its colour is mixed by the same share.
  // These colours bypass shade, so jitter has no effect on leaves.
  const glm::vec3 mid = glm::mix(base, tip, 0.4f);
  const glm::vec4 mc = glm::mix(base_color, tip_color, 0.4f);
  const glm::vec3 l = mid - side, r = mid + side;
  // Both faces, so the leaf shows from either side whatever the renderer culls.
  tri(base, r, tip, base_color, mc, tip_color);
  // Reversing the corner order also reorders the colours, so each corner looks the same from both
  // sides.
  tri(base, tip, l, base_color, tip_color, mc);
  tri(base, tip, r, base_color, tip_color, mc);
  tri(base, l, tip, base_color, mc, tip_color);
}

}  // namespace assetgen
