/*
 * Renders a small river scene and checks its colours at probed world points. build() comes first,
 * since it sets the water, fish and camera pointers; then one tick runs, a frame is drawn and
 * probe() reads the picture through the same camera. The checks compare differences between colour
 * channels within that one picture, with bare sand as the reference, so they need no stored image.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/reef_fish.h"
#include "core/verdant_valley.h"
#include "engine/render/environment.h"
#include "engine/render/lights.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "tests/engine/render/render_test_util.h"

using namespace engine;
using render_test::RenderFixture;

namespace {

class RiverScene : public RenderFixture {
protected:
  void build() {
    Node* root = tree.root();
    // The island's daylight: its ambient sky light and filmic tone mapping.
    auto env = std::make_shared<Environment>();
    env->background_color = Color(0.55f, 0.68f, 0.82f);
    env->ambient_light_color = Color(0.64f, 0.71f, 0.78f);
    env->ambient_light_energy = 0.5f;
    env->tonemap_mode = Environment::Tonemap::Filmic;
    root->add<WorldEnvironment>()->environment = env;

    auto sand = std::make_shared<StandardMaterial>();
    sand->albedo = Color(0.8f, 0.74f, 0.6f);
    sand->roughness = 0.95f;
    auto* bed = root->add<MeshInstance3D>("Bed");
    bed->mesh = plane_mesh(Vec2(24.0f, 12.0f), 0, 0, sand);
    bed->set_position(Vec3(0, -2.2f, 0));

    auto* sun = root->add<DirectionalLight3D>("Sun");
    sun->light_energy = 1.1f;
    sun->look_at(Vec3(-0.4f, -1.5f, -0.6f));

    // The valley's water surface over the bed, a fish under it and one beside it.
    auto water_material = std::make_shared<ShaderMaterial>();
    // The path comes from the valley class, so a change of shader there is tested here too.
    water_material->shader_path = game::VerdantValley::WATER_SHADER;
    water_material->blend = Material::Blend::Alpha;
    water_material->cull = Material::Cull::Disabled;
    water = root->add<MeshInstance3D>("RiverWater");
    water->mesh = plane_mesh(Vec2(9.0f, 12.0f), 18, 24);
    water->material_override = water_material;
    water->set_position(Vec3(0, -0.15f, 0));

    under = static_cast<Node3D*>(root->add_child(game::reef_fish::create(0)));
    under->set_position(Vec3(-1.0f, -0.9f, 0.5f));
    under->set_scale(Vec3(1.4f));

    cam = root->add<Camera3D>("Camera");
    cam->set_position(Vec3(0.0f, 2.6f, 4.2f));
    cam->look_at(Vec3(0.0f, -0.6f, 0.0f));
    cam->make_current();
  }
  MeshInstance3D* water = nullptr;
  Node3D* under = nullptr;
  Camera3D* cam = nullptr;
};

}  // namespace

TEST_F(RiverScene, WaterTintsTheBedAndShowsTheFishBelow) {
  build();
  tree.step_tick();
  // Capture starts after the tick and ends before the picture is saved, so the log holds what
  // frame() writes to stderr.
  testing::internal::CaptureStderr();
  Image img = frame();
  const std::string log = testing::internal::GetCapturedStderr();
  save(img, "river_water_fish");
  EXPECT_EQ(log.find("[render]"), std::string::npos) << "the water shader should build:\n" << log;

  // Seen through the water the sandy bed turns teal; beside the river it stays sand.
  const Color bare = probe(img, *cam, Vec3(9.0f, -2.2f, -5.0f));
  // The sight line has to cross the water, which reaches 4.5 in x and 6 in z from its centre. From
  // the camera at height 2.6 it meets height -0.15 after 2.75 / 4.8 = 0.57 of the way, here near x
  // 1.0, z 1.2. For the bare point that is near x 5.2, just past the edge.
  const Color through = probe(img, *cam, Vec3(1.8f, -2.2f, -1.0f));
  EXPECT_GT(bare.r, bare.b + 0.05f) << "fixture: plain sand " << bare.r << " " << bare.g << " " << bare.b;
  EXPECT_GT(through.g - through.r, bare.g - bare.r + 0.05f) << through.r << " " << through.g << " " << through.b;
  EXPECT_GT(through.b - through.r, bare.b - bare.r + 0.05f);
  // The orange fish shows warmer than the water around it.
  const Color fish = probe(img, *cam, Vec3(-1.0f, -0.9f, 0.5f));
  EXPECT_GT(fish.r - fish.b, through.r - through.b + 0.05f) << fish.r << " " << fish.g << " " << fish.b;
}
