#pragma once
// Low-poly modelling kit: a pen that appends flat-shaded primitives to a mesh.
#include "model.h"

#include <cstdint>
#include <vector>

namespace assetgen {

// Fixed-seed generator so that every run builds the same shapes.
class Rng {
public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    uint32_t x = static_cast<uint32_t>(((state_ >> 18u) ^ state_) >> 27u);
    uint32_t rot = static_cast<uint32_t>(state_ >> 59u);
    return (x >> rot) | (x << ((32u - rot) & 31u));
  }
  float uniform(float a = 0.0f, float b = 1.0f) {
    return a + (b - a) * static_cast<float>(next() >> 8) / 16777216.0f;
  }

private:
  uint64_t state_;
};

glm::vec4 hex(uint32_t rgb, float alpha = 1.0f);
glm::quat euler(float x, float y, float z);  // applied x first, then y, then z
glm::mat4 trs(glm::vec3 t, glm::quat r = glm::quat(1, 0, 0, 0), glm::vec3 s = glm::vec3(1));

class Pen {
public:
  explicit Pen(Mesh& mesh) : mesh_(&mesh) {}

  Pen& material(int m);
  Pen& color(glm::vec4 c) { color_ = c; return *this; }
  Pen& joint(int j) { joint_ = j; return *this; }
  Pen& jitter(float amount, uint64_t seed) { jitter_ = amount; rng_ = Rng(seed); return *this; }
  Pen& transform(const glm::mat4& m) { xf_ = m; return *this; }
  const glm::mat4& transform() const { return xf_; }

  void tri(glm::vec3 a, glm::vec3 b, glm::vec3 c);
  void tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 ca, glm::vec4 cb, glm::vec4 cc);
  void quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d);  // counter-clockwise

  // Axis-aligned box centred at c (before the pen's transform).
  void box(glm::vec3 c, glm::vec3 size);
  // A box whose bottom face (at y0) and top face (at y1) may differ in size.
  void tapered_box(glm::vec3 base, float y_height, glm::vec2 bottom, glm::vec2 top,
                   glm::vec2 top_offset = glm::vec2(0));
  // A cylinder or cone from a to b with radii ra and rb and n sides; caps where radius > 0.
  void frustum(glm::vec3 a, glm::vec3 b, float ra, float rb, int sides, bool caps = true,
               float twist = 0.0f);
  // Ellipsoid with few segments.
  void sphere(glm::vec3 c, glm::vec3 radii, int segments, int rings);
  // Icosahedron (optionally subdivided once), each vertex pushed by up to `bumps` of its radius.
  void ico(glm::vec3 c, glm::vec3 radii, int subdivisions, float bumps, uint64_t seed,
           glm::vec4 bottom_color = glm::vec4(-1), glm::vec4 top_color = glm::vec4(-1));
  // Body of revolution about y: profile points (radius, height), n sides.
  void lathe(const std::vector<glm::vec2>& profile, int sides, bool cap_bottom, bool cap_top);
  // Prism from a convex-or-star polygon in the xy plane, between z = -depth/2 and +depth/2.
  void extrude(const std::vector<glm::vec2>& outline, float depth);
  // A thin flat leaf or blade from base to tip, of width w, lying in the plane with normal n.
  void leaf(glm::vec3 base, glm::vec3 tip, glm::vec3 side_dir, float width, glm::vec4 base_color,
            glm::vec4 tip_color);

private:
  Surface& surface();
  glm::vec4 shade(glm::vec4 c);

  Mesh* mesh_;
  int material_ = 0;
  int surface_index_ = -1;
  glm::vec4 color_{1.0f};
  int joint_ = 0;
  float jitter_ = 0.0f;
  Rng rng_{1};
  glm::mat4 xf_{1.0f};
};

}  // namespace assetgen
