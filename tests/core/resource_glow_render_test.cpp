#include <gtest/gtest.h>

#include <string>

#include "core/resource_art.h"
#include "core/resource_glow.h"
#include "engine/render/environment.h"
#include "engine/render/lights.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "tests/engine/render/render_test_util.h"

using namespace engine;
using render_test::RenderFixture;
namespace art = game::resource_art;

namespace {

class ResourceScene : public RenderFixture {
protected:
  void build(bool glowing) {
    Node* root = tree.root();
    auto* we = root->add<WorldEnvironment>();
    auto env = std::make_shared<Environment>();
    env->background = Environment::Background::Color;
    env->background_color = Color(0.55f, 0.68f, 0.82f);
    env->ambient_light_color = Color(1, 1, 1);
    env->ambient_light_energy = 0.35f;
    env->tonemap_mode = Environment::Tonemap::Filmic;
    env->glow_enabled = true;
    we->environment = env;

    auto ground = std::make_shared<StandardMaterial>();
    ground->albedo = Color(0.36f, 0.42f, 0.3f);
    ground->roughness = 0.95f;
    auto* plane = root->add<MeshInstance3D>("Ground");
    plane->mesh = plane_mesh(Vec2(30.0f), 0, 0, ground);

    auto* sun = root->add<DirectionalLight3D>("Sun");
    sun->light_energy = 1.2f;
    sun->shadow_enabled = true;
    sun->shadow_max_distance = 20.0f;
    sun->look_at(Vec3(-0.6f, -1.5f, -0.8f));

    vein = root->add<Node3D>("GoldDeposit");
    auto visual = art::create("GoldVein");
    visual->set_name("OreVisual");
    vein->add_child(std::move(visual));
    if (glowing) art::mark_resource(vein, "gold", 0.0);

    cam = root->add<Camera3D>("Camera");
    cam->set_position(Vec3(0.0f, 2.3f, 3.6f));
    cam->look_at(Vec3(0.0f, 0.25f, 0.0f));
    cam->make_current();
  }
  Node3D* vein = nullptr;
  Camera3D* cam = nullptr;
};

}  // namespace

// One test, one GL context: the resource models are cached for the whole run, and
// their GPU copies belong to the context that first drew them.
TEST_F(ResourceScene, GoldVeinGlowsOnPlainGroundAndCanopiesKeepTheirColours) {
  build(true);
  tree.step_tick();
  testing::internal::CaptureStderr();
  Image img = frame();
  std::string log = testing::internal::GetCapturedStderr();
  save(img, "gold_vein_glow");
  EXPECT_EQ(log.find("[render]"), std::string::npos) << "the marker shaders should build:\n" << log;

  // The ring's circle (diameter 0.76 x 3 m) in front of the vein, against plain ground
  // well outside it.
  const float r = 0.76f * 3.0f / 2.0f;
  const Color on_ring = probe(img, *cam, Vec3(0.0f, 0.11f, r));
  const Color off_ring = probe(img, *cam, Vec3(0.0f, 0.0f, r + 0.55f));
  EXPECT_GT(luma(on_ring), luma(off_ring) + 0.15f) << "the ring shows bright on the ground";
  EXPECT_GT(on_ring.r, on_ring.b + 0.15f) << "gold tint";

  // A berry bush in the vein's place: its canopy sways through the foliage shader
  // and shows its leafy vertex colours, not the fallback material's grey.
  vein->hide();
  auto* bush = tree.root()->add<Node3D>("Bush");
  bush->add_child(art::create("BerryBush"));
  tree.step_tick();
  testing::internal::CaptureStderr();
  img = frame();
  log = testing::internal::GetCapturedStderr();
  save(img, "berry_bush_foliage");
  EXPECT_EQ(log.find("[render]"), std::string::npos) << "the foliage shader should build:\n" << log;
  const Color top = probe(img, *cam, Vec3(-0.6f, 0.85f, 0.3f));
  EXPECT_GT(top.g, top.r) << top.r << " " << top.g << " " << top.b;
  EXPECT_GT(top.g, top.b);
}
