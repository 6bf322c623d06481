#include "core/reef_fish.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"

namespace game::reef_fish {

using engine::Color;
using engine::Vec3;

namespace {

constexpr std::array<int, PALETTE_SIZE> kPalette = {0xdf8a38, 0x398eb8, 0x7baf9c, 0xa7bac8, 0xdfbe48, 0x537bb0};
constexpr float kPi = std::numbers::pi_v<float>;
// The body runs from just behind the tail joint to the snout; the mouth closes it.
constexpr float kBodyBack = -0.36f, kBodyFront = 0.445f;

int wrap(int index) { return ((index % PALETTE_SIZE) + PALETTE_SIZE) % PALETTE_SIZE; }

Color shade(const Color& c, float k) { return Color(c.r * k, c.g * k, c.b * k, 1.0f); }
Color toward_white(const Color& c, float w) { return c.lerp(Color(1, 1, 1, 1), w); }

// A body of revolution about x, slightly flattened from side to side, with a grey
// shade in the vertex colours (dark back, pale belly) that multiplies the albedo.
engine::Surface body_surface() {
  constexpr int kStations = 16, kAround = 14;
  engine::Surface s;
  for (int i = 0; i <= kStations; ++i) {
    const float t = float(i) / kStations;
    const float x = kBodyBack + (kBodyFront - kBodyBack) * t;
    // Thin at the tail, fullest a third of the way back from the snout, round at the front.
    const float r = 0.115f * std::pow(std::sin(kPi * std::pow(t, 0.8f)), 0.75f) + 0.012f;
    for (int k = 0; k <= kAround; ++k) {
      const float a = 2.0f * kPi * k / kAround;
      const float y = std::cos(a), z = std::sin(a);
      s.positions.emplace_back(x, r * y, 0.62f * r * z);
      const float back = 0.5f + 0.5f * y;  // 1 on top, 0 underneath
      const float g = 1.15f - 0.6f * back;
      s.colors.emplace_back(g, g, g, 1.0f);
      s.uvs.emplace_back(t, float(k) / kAround);
    }
  }
  constexpr int kRow = kAround + 1;
  for (int i = 0; i < kStations; ++i)
    for (int k = 0; k < kAround; ++k) {
      const std::uint32_t a = i * kRow + k, b = a + 1, c = a + kRow, d = c + 1;
      for (std::uint32_t v : {a, c, b, b, c, d}) s.indices.push_back(v);
    }
  s.generate_normals();
  return s;
}

// Flat triangles (x, y, z) given corner by corner.
std::shared_ptr<engine::Mesh> flat(std::vector<Vec3> corners) {
  return engine::mesh_from_surface(engine::triangles_surface(std::move(corners)));
}

struct Kit {
  std::shared_ptr<engine::Mesh> body = engine::mesh_from_surface(body_surface());
  // Forked: two lobes from the joint back to x = -0.14 (the tail tip, 0.47 m behind
  // the body's centre), with a notch between them.
  std::shared_ptr<engine::Mesh> tail = flat({{0.0f, 0.035f, 0.0f}, {-0.14f, 0.115f, 0.0f}, {-0.085f, 0.0f, 0.0f},
                                             {0.0f, -0.035f, 0.0f}, {-0.085f, 0.0f, 0.0f}, {-0.14f, -0.115f, 0.0f},
                                             {0.0f, 0.035f, 0.0f}, {-0.085f, 0.0f, 0.0f}, {0.0f, -0.035f, 0.0f}});
  std::shared_ptr<engine::Mesh> dorsal =
      flat({{0.13f, 0.1f, 0.0f}, {-0.13f, 0.09f, 0.0f}, {-0.07f, 0.2f, 0.0f}});
  std::shared_ptr<engine::Mesh> belly =
      flat({{0.03f, -0.095f, 0.0f}, {-0.1f, -0.085f, 0.0f}, {-0.07f, -0.16f, 0.0f}});
  // One side fin; the far side's is the same mesh mirrored by its node.
  std::shared_ptr<engine::Mesh> side =
      flat({{0.2f, -0.03f, 0.0f}, {0.11f, -0.035f, 0.0f}, {0.09f, -0.07f, 0.09f}});
  std::shared_ptr<engine::Mesh> ball = engine::sphere_mesh(0.5f, 1.0f, 10, 6);
  std::array<std::vector<std::shared_ptr<engine::StandardMaterial>>, PALETTE_SIZE> materials;
};

Kit& kit() {
  static Kit k;
  return k;
}

std::shared_ptr<engine::StandardMaterial> material(const Color& c, bool vertex_shade) {
  auto m = std::make_shared<engine::StandardMaterial>();
  m->albedo = c;
  m->roughness = 0.55f;
  m->vertex_color_as_albedo = vertex_shade;
  m->cull = engine::Material::Cull::Disabled;
  return m;
}

enum Part { kBody, kFin, kEye, kPupil, kGill, kMouth, kParts };

const std::vector<std::shared_ptr<engine::StandardMaterial>>& materials(int index) {
  auto& slot = kit().materials[wrap(index)];
  if (slot.empty()) {
    const Color c = palette(index);
    slot.resize(kParts);
    slot[kBody] = material(c, true);
    slot[kFin] = material(toward_white(shade(c, 0.85f), 0.2f), false);
    slot[kEye] = material(toward_white(c, 0.88f), false);
    slot[kPupil] = material(shade(c, 0.1f), false);
    slot[kGill] = material(shade(c, 0.55f), false);
    slot[kMouth] = material(shade(c, 0.35f), false);
  }
  return slot;
}

engine::MeshInstance3D* part(engine::Node3D* parent, const char* name, const std::shared_ptr<engine::Mesh>& mesh,
                             const std::shared_ptr<engine::StandardMaterial>& m, const Vec3& at,
                             const Vec3& scale = Vec3(1.0f)) {
  auto* mi = parent->add<engine::MeshInstance3D>(name);
  mi->mesh = mesh;
  mi->material_override = m;
  mi->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
  mi->set_position(at);
  mi->set_scale(scale);
  return mi;
}

}  // namespace

Color palette(int index) {
  const int rgb = kPalette[wrap(index)];
  return Color::rgb8((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

std::unique_ptr<engine::Node3D> create(int index) {
  Kit& k = kit();
  const auto& m = materials(index);
  auto fish = std::make_unique<engine::Node3D>("ReefFish");
  engine::Node3D* root = fish.get();
  part(root, "Body", k.body, m[kBody], Vec3(0.0f));
  auto* tail = root->add<engine::Node3D>("Tail");
  tail->set_position(Vec3(TAIL_X, 0.0f, 0.0f));
  part(tail, "TailFin", k.tail, m[kFin], Vec3(0.0f));
  part(root, "DorsalFin", k.dorsal, m[kFin], Vec3(0.0f));
  part(root, "BellyFin", k.belly, m[kFin], Vec3(0.0f));
  for (float side : {-1.0f, 1.0f}) {
    part(root, "SideFin", k.side, m[kFin], Vec3(0.0f, 0.0f, side * 0.06f), Vec3(1.0f, 1.0f, side));
    part(root, "Eye", k.ball, m[kEye], Vec3(0.33f, 0.03f, side * 0.052f), Vec3(0.05f));
    part(root, "Pupil", k.ball, m[kPupil], Vec3(0.34f, 0.03f, side * 0.072f), Vec3(0.026f));
    part(root, "Gill", k.ball, m[kGill], Vec3(0.25f, -0.005f, side * 0.062f), Vec3(0.014f, 0.11f, 0.03f));
  }
  part(root, "Mouth", k.ball, m[kMouth], Vec3(kBodyFront + 0.005f, -0.012f, 0.0f), Vec3(0.04f, 0.025f, 0.045f));
  return fish;
}

}  // namespace game::reef_fish
