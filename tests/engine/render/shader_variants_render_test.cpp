// The renderer compiles one program per set of features a draw uses. A material or
// view that changes after its first frame must draw as a fresh one with the same
// settings would: no stale program, no feature left on or off.
#include <cmath>
#include <functional>
#include <string>

#include "engine/render/environment.h"
#include "engine/render/lights.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/texture.h"
#include "tests/engine/render/render_test_util.h"

using engine::Color;
using engine::Vec3;

namespace {

class ShaderVariants : public render_test::RenderFixture {
protected:
  void SetUp() override {
    RenderFixture::SetUp();
    auto* sun = tree.root()->add<engine::DirectionalLight3D>();
    sun->shadow_enabled = true;
    sun->look_at(Vec3(-0.4f, -1.0f, -0.6f));
    auto* we = tree.root()->add<engine::WorldEnvironment>();
    we->environment = env = std::make_shared<engine::Environment>();
    cam = tree.root()->add<engine::Camera3D>();
    cam->set_position(Vec3(0, 1.2f, 3.0f));
    cam->look_at(Vec3(0, 0.3f, 0));
    cam->make_current();
    // A floor for the box's shadow, and the box.
    auto* floor = tree.root()->add<engine::MeshInstance3D>();
    floor->mesh = engine::box_mesh(Vec3(6, 0.1f, 6), nullptr);
    floor->set_position(Vec3(0, -0.05f, 0));
    box = tree.root()->add<engine::MeshInstance3D>();
    box->set_position(Vec3(0, 0.5f, 0));
  }

  // The box's centre with `material`, drawn twice (the second frame is the probe).
  Color draw(std::shared_ptr<engine::StandardMaterial> material) {
    box->mesh = engine::box_mesh(Vec3(1.0f), material);
    frame();
    return probe(frame(), *cam, Vec3(0, 0.5f, 0.5f));
  }

  std::shared_ptr<engine::Environment> env;
  engine::Camera3D* cam = nullptr;
  engine::MeshInstance3D* box = nullptr;
};

std::shared_ptr<engine::Texture> solid(Color c) { return engine::Texture::from_image(engine::Image(8, 8, c)); }

void expect_same(const Color& a, const Color& b, const std::string& what) {
  EXPECT_NEAR(a.r, b.r, 0.02f) << what;
  EXPECT_NEAR(a.g, b.g, 0.02f) << what;
  EXPECT_NEAR(a.b, b.b, 0.02f) << what;
}

}  // namespace

TEST_F(ShaderVariants, AChangedMaterialDrawsAsAFreshOne) {
  struct Case {
    std::string name;
    std::function<void(engine::StandardMaterial&)> change;
  };
  const Case cases[] = {
      {"texture added", [](engine::StandardMaterial& m) { m.albedo_texture = solid(Color(0.9f, 0.1f, 0.1f)); }},
      {"triplanar on", [](engine::StandardMaterial& m) {
         m.albedo_texture = solid(Color(0.1f, 0.2f, 0.9f));
         m.triplanar = true;
       }},
      {"unshaded on", [](engine::StandardMaterial& m) { m.unshaded = true; }},
      {"texture removed", [](engine::StandardMaterial& m) { m.albedo_texture = nullptr; }},
  };
  for (const Case& c : cases) {
    auto changed = std::make_shared<engine::StandardMaterial>();
    changed->albedo = Color(0.8f, 0.7f, 0.3f);
    if (c.name == "texture removed") changed->albedo_texture = solid(Color(0.1f, 0.9f, 0.1f));
    const Color first = draw(changed);
    c.change(*changed);
    const Color after_change = draw(changed);
    auto fresh = std::make_shared<engine::StandardMaterial>(*changed);
    const Color expected = draw(fresh);
    expect_same(after_change, expected, c.name);
    EXPECT_GT(std::abs(first.r - after_change.r) + std::abs(first.g - after_change.g) +
                  std::abs(first.b - after_change.b),
              0.05f)
        << c.name << ": the change shows";
  }
}

// A texture with no pixels yet is not sampled: the box keeps its colour, not black.
TEST_F(ShaderVariants, ATextureWithoutPixelsLeavesTheAlbedo) {
  auto plain = std::make_shared<engine::StandardMaterial>();
  plain->albedo = Color(0.8f, 0.7f, 0.3f);
  const Color expected = draw(plain);
  auto empty_tex = std::make_shared<engine::StandardMaterial>(*plain);
  empty_tex->albedo_texture = std::make_shared<engine::Texture>();
  expect_same(draw(empty_tex), expected, "empty texture");
}

// Fog switched on after the first frame reaches materials drawn before, and goes.
TEST_F(ShaderVariants, TheViewsFogFollowsItsSetting) {
  auto m = std::make_shared<engine::StandardMaterial>();
  m->albedo = Color(0.8f, 0.7f, 0.3f);
  const Color clear = draw(m);
  env->fog_enabled = true;
  env->fog_density = 0.6f;
  env->fog_light_color = Color(0.2f, 0.3f, 0.9f);
  const Color fogged = draw(m);
  EXPECT_GT(fogged.b - fogged.r, clear.b - clear.r + 0.1f) << "fog tints the box";
  env->fog_enabled = false;
  expect_same(draw(m), clear, "fog off again");
}
