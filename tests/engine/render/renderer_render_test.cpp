#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/skeleton3d.h"
#include "engine/render/environment.h"
#include "engine/render/lights.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "tests/engine/render/render_test_util.h"

using namespace engine;
using render_test::RenderFixture;

namespace {

std::shared_ptr<StandardMaterial> plain(Color c, float roughness = 0.9f) {
  auto m = std::make_shared<StandardMaterial>();
  m->albedo = c;
  m->roughness = roughness;
  return m;
}

MeshInstance3D* add_mesh(Node* parent, std::shared_ptr<Mesh> mesh, Vec3 pos, const std::string& name = "Mesh") {
  auto* mi = parent->add<MeshInstance3D>(name);
  mi->mesh = std::move(mesh);
  mi->set_position(pos);
  return mi;
}

}  // namespace

class LitScene : public RenderFixture {
protected:
  void build(bool shadows) {
    Node* root = tree.root();
    auto* we = root->add<WorldEnvironment>();
    env = std::make_shared<Environment>();
    env->background = Environment::Background::Sky;
    env->sky_material = std::make_shared<ShaderMaterial>();
    env->sky_material->shader_path = std::string(VELLMORA_TEST_FIXTURES) + "/shaders/test_sky.glsl";
    env->sky_material->set_uniform("sky_top", Vec3(0.1f, 0.3f, 0.9f));
    env->ambient_light_color = Color(1, 1, 1);
    env->ambient_light_energy = 0.15f;
    env->fog_enabled = true;
    env->fog_light_color = Color(0.8f, 0.8f, 0.9f);
    env->fog_density = 0.02f;
    we->environment = env;

    add_mesh(root, plane_mesh(Vec2(40.0f), 0, 0, plain(Color(0.6f, 0.6f, 0.6f))), Vec3(0.0f), "Ground");
    add_mesh(root, box_mesh(Vec3(2.0f), plain(Color(0.2f, 0.7f, 0.3f))), Vec3(0, 1, 0), "Box");
    add_mesh(root, box_mesh(Vec3(12.0f), plain(Color(1.0f, 0.0f, 0.0f))), Vec3(0, 4, -150), "FarBox");

    sun = root->add<DirectionalLight3D>("Sun");
    sun->light_color = Color(1, 1, 1);
    sun->light_energy = 1.0f;
    sun->shadow_enabled = shadows;
    sun->shadow_max_distance = 50.0f;
    // Travels toward -x and down: the box's shadow falls on its -x side.
    sun->look_at(Vec3(-1.0f, -2.0f, 0.0f));

    auto* omni = root->add<OmniLight3D>("RedLamp");
    omni->light_color = Color(1, 0, 0);
    omni->light_energy = 4.0f;
    omni->omni_range = 3.0f;
    omni->set_position(Vec3(5, 0.5f, 5));

    cam = root->add<Camera3D>("Camera");
    cam->set_position(Vec3(0, 6, 12));
    cam->look_at(Vec3(0, 0, 0));
  }
  std::shared_ptr<Environment> env;
  DirectionalLight3D* sun = nullptr;
  Camera3D* cam = nullptr;
};

TEST_F(LitScene, SkyLightShadowFogAndPointLight) {
  build(true);
  Image img = frame();
  save(img, "lit_scene");

  // Sky: the top row looks above the horizon.
  Color sky = img.get_pixel(W / 2, 2);
  EXPECT_GT(sky.b, 0.8f);
  EXPECT_LT(sky.r, 0.5f);

  // The box's top faces the sun; the ground in its shadow is darker than beside it.
  Color top = probe(img, *cam, Vec3(0, 2, 0));
  Color shadowed = probe(img, *cam, Vec3(-1.5f, 0, 0));
  Color lit_ground = probe(img, *cam, Vec3(-1.5f, 0, 3.0f));
  EXPECT_GT(top.g, top.r + 0.2f);
  EXPECT_LT(luma(shadowed) + 0.15f, luma(lit_ground)) << "shadow " << luma(shadowed) << " lit " << luma(lit_ground);

  // Far away everything tends to the fog colour (the far box is pure red).
  Color far = probe(img, *cam, Vec3(0, 4, -144));
  EXPECT_GT(far.g, 0.7f);
  EXPECT_GT(far.b, 0.75f);

  // The red lamp tints the ground under it.
  Color under = probe(img, *cam, Vec3(5, 0, 5));
  Color away = probe(img, *cam, Vec3(-5, 0, 5));
  EXPECT_GT(under.r - under.g, away.r - away.g + 0.2f);
}

TEST_F(LitScene, ShadowsFollowTheSunSwitch) {
  build(true);
  Image on = frame();
  EXPECT_GT(renderer->stats().shadow_draw_calls, 0);
  sun->shadow_enabled = false;
  Image off = frame();
  EXPECT_EQ(renderer->stats().shadow_draw_calls, 0);
  Color a = probe(on, *cam, Vec3(-1.5f, 0, 0)), b = probe(off, *cam, Vec3(-1.5f, 0, 0));
  EXPECT_LT(luma(a) + 0.15f, luma(b));
}
