/*
 * Builds an outdoor scene in code, steps the tree ten ticks, draws it once at 640 by 360 and reads
 * the pixels back. The GL context comes first, then the renderer, then the tree whose nodes it
 * draws. The picture is written to disk for a person to judge. The checks themselves are loose: a
 * few draw counters and two pixels, with no stored image to compare against.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/cpu_particles3d.h"
#include "engine/render/environment.h"
#include "engine/render/gl/gl_context.h"
#include "engine/render/lights.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/renderer.h"
#include "tests/engine/render/render_test_util.h"

using namespace engine;

// Everything at once, the way the island uses it: the built-in sky, filmic tone
// mapping with bloom, fog, a low shadowed sun, glowing lanterns with point lights,
// emissive crystals, instanced rocks and a particle burst. Saved for a look.
TEST(Showcase, IslandLikeSceneRendersEverythingTogether) {
  constexpr int kW = 640, kH = 360;
  std::string err;
  // Locals are destroyed in reverse order, so declaring the context before the renderer keeps it
  // alive until the renderer is gone.
  auto ctx = gl::GlContext::create({kW, kH}, &err);
  ASSERT_NE(ctx, nullptr) << err;
  auto renderer = Renderer::create(&err);
  ASSERT_NE(renderer, nullptr) << err;
  SceneTree tree;
  // The viewport is sized by hand to match the kW and kH that the draw and the read-back use;
  // change them together.
  tree.root_world()->get_or_create<ViewportInfo>().size = Vec2(kW, kH);
  Node* root = tree.root();

  auto env = std::make_shared<Environment>();
  env->background = Environment::Background::Sky;
  env->ambient_light_color = Color::rgb8(0xa3, 0xb6, 0xc7);
  env->ambient_light_energy = 0.5f;
  env->tonemap_mode = Environment::Tonemap::Filmic;
  env->glow_enabled = true;
  env->glow_intensity = 0.72f;
  env->glow_bloom = 0.1f;
  env->glow_hdr_threshold = 1.0f;
  env->fog_enabled = true;
  env->fog_light_color = Color::rgb8(0xa6, 0xbc, 0xc8);
  env->fog_density = 0.01f;
  env->fog_sun_scatter = 0.3f;
  root->add<WorldEnvironment>()->environment = env;

  auto* sun = root->add<DirectionalLight3D>("MorningSun");
  sun->light_color = Color::rgb8(0xff, 0xf0, 0xd5);
  sun->light_energy = 0.85f;
  sun->shadow_enabled = true;
  sun->shadow_max_distance = 45.0f;
  sun->set_rotation(Vec3(glm::radians(-15.0f), glm::radians(90.0f), 0.0f));

  auto ground_mat = std::make_shared<StandardMaterial>();
  ground_mat->albedo = Color(0.35f, 0.55f, 0.3f);
  ground_mat->roughness = 0.95f;
  auto* ground = root->add<MeshInstance3D>("EditableGround");
  ground->mesh = plane_mesh(Vec2(100.0f), 4, 4, ground_mat);

  auto stone = std::make_shared<StandardMaterial>();
  stone->albedo = Color(0.55f, 0.53f, 0.5f);
  auto rocks = std::make_shared<MultiMesh>();
  rocks->mesh = sphere_mesh(0.6f, 0.8f, 10, 6, stone);
  rocks->set_instance_count(60);
  for (int i = 0; i < 60; ++i) {
    // Each step turns about 137 degrees, so neighbours in the index land far apart, and i % 13
    // gives radii from 4 to 16. For i = 1, a is 2.399 and r is 5, which puts the rock near x -3.7,
    // z -2.6.
    float a = float(i) * 2.399f, r = 4.0f + float(i % 13);
    rocks->set_instance_transform(i, Transform3D::from_trs(Vec3(std::cos(a) * r, 0.2f, std::sin(a) * r - 6.0f),
                                                           Vec3(0, a, 0), Vec3(0.6f + 0.05f * (i % 7))));
  }
  root->add<MultiMeshInstance3D>("Rocks")->multimesh = rocks;

  auto bark = std::make_shared<StandardMaterial>();
  bark->albedo = Color::rgb8(0x6b, 0x4a, 0x2f);
  auto* bench = root->add<MeshInstance3D>("Workbench");
  bench->mesh = box_mesh(Vec3(2.4f, 0.18f, 1.1f), bark);
  bench->set_position(Vec3(-1.5f, 0.7f, 0));
  for (float x : {-2.4f, -0.6f}) {
    auto* leg = root->add<MeshInstance3D>("Leg");
    leg->mesh = box_mesh(Vec3(0.18f, 0.6f, 0.9f), bark);
    leg->set_position(Vec3(x, 0.3f, 0));
  }

  // Every call makes its own material because the colour differs. The glowing body and the point
  // light are separate nodes that share only that colour.
  auto lantern = [&](Vec3 at, Color c) {
    auto glow = std::make_shared<StandardMaterial>();
    glow->albedo = c;
    glow->emission_enabled = true;
    glow->emission = c;
    // Both lantern colours have full red, so emission reaches 2.0 there, past the glow threshold
    // of 1.0.
    glow->emission_energy = 2.0f;
    auto* body = root->add<MeshInstance3D>("Lantern");
    body->mesh = cylinder_mesh(0.16f, 0.16f, 0.4f, 6, glow);
    body->set_position(at + Vec3(0, 0.2f, 0));
    auto* light = root->add<OmniLight3D>("LanternLight");
    light->light_color = c;
    light->light_energy = 1.8f;
    light->omni_range = 5.0f;
    light->set_position(at + Vec3(0, 0.3f, 0));
  };
  lantern(Vec3(2.5f, 0, 1.0f), Color::rgb8(0xff, 0x8b, 0x36));
  // The bench top is at 0.7 + 0.09 = 0.79, so a height of 0.8 stands this lantern just on it.
  lantern(Vec3(-1.5f, 0.8f, 0.3f), Color::rgb8(0xff, 0xc4, 0x79));

  auto crystal = std::make_shared<StandardMaterial>();
  crystal->albedo = Color::rgb8(0x39, 0x8f, 0xbb);
  crystal->emission_enabled = true;
  crystal->emission = Color::rgb8(0x1d, 0x89, 0xba);
  // The strongest channel is 0xba, about 0.73, so emission alone peaks near 0.88 and stays under
  // the glow threshold.
  crystal->emission_energy = 1.2f;
  for (int i = 0; i < 5; ++i) {
    auto* c = root->add<MeshInstance3D>("Crystal");
    c->mesh = cone_mesh(0.3f, 1.4f, 5, crystal);
    c->set_position(Vec3(4.5f, 0.7f, -2.0f - 1.2f * i));
    c->set_rotation(Vec3(0, 0, -0.3f));
  }

  auto* debris = root->add<CPUParticles3D>("HarvestDebris");
  debris->amount = 12;
  debris->one_shot = true;
  debris->explosiveness = 1.0f;
  // The burst shows only if the ten ticks before the draw add up to less than this lifetime. No
  // check looks at the debris.
  debris->lifetime = 0.55f;
  debris->direction = Vec3(0, 1, 0);
  debris->spread = 65.0f;
  debris->initial_velocity_min = 0.55f;
  debris->initial_velocity_max = 1.5f;
  debris->gravity = Vec3(0, -4, 0);
  auto chip = std::make_shared<StandardMaterial>();
  chip->albedo = Color::rgb8(0x8c, 0x8e, 0x88);
  debris->mesh = sphere_mesh(0.065f, 0.065f, 6, 4, chip);
  debris->set_position(Vec3(1.0f, 0.2f, 1.5f));

  auto* cam = root->add<Camera3D>();
  cam->set_position(Vec3(0, 2.2f, 7));
  cam->look_at(Vec3(0, 0.8f, -2));
  tree.step_ticks(10);

  renderer->render_tree(tree, kW, kH);
  Image img = Renderer::read_framebuffer(kW, kH);
  auto dir = std::filesystem::path(VELLMORA_BIN_DIR).parent_path() / "render-shots";
  std::filesystem::create_directories(dir);
  write_png((dir / "showcase.png").string(), img);

  const RenderStats& st = renderer->stats();
  EXPECT_GT(st.draw_calls, 0);
  // Thirteen nodes draw here with seven materials between them, so this limit fails if every node
  // becomes a batch of its own.
  EXPECT_LE(st.batches, 8);
  EXPECT_GT(st.shadow_draw_calls, 0);
  // Row 0 is the top of the image: y = 3 samples the sky and kH - 3 the ground nearest the camera.
  Color sky = img.get_pixel(kW / 2, 3);
  EXPECT_GT(sky.b, sky.r);  // a blue sky overhead
  EXPECT_GT(img.get_pixel(kW / 2, kH - 3).g, 0.2f);
}
