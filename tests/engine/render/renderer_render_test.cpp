#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/gtc/matrix_transform.hpp>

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
  // Pixels apart by more than a rounding step from what a fresh renderer draws.
  int differing_from_fresh(const Image& img) {
    std::unique_ptr<Renderer> fresh = Renderer::create();
    fresh->render_tree(tree, W, H, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const Image want = Renderer::read_framebuffer(W, H);
    int n = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const Color a = img.get_pixel(x, y), b = want.get_pixel(x, y);
        if (std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 8.0f / 255.0f) ++n;
      }
    return n;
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

// The sun's depth of casters that stand still is kept between frames. Whatever
// happened before, a frame must look as a fresh renderer draws it.
// Objects wholly beyond the shadow distance draw without the shadow lookups; one
// that only reaches past it must keep them where it is near.
TEST_F(LitScene, ShadowsStayOnObjectsThatReachPastTheShadowDistance) {
  build(true);
  static_cast<Node3D*>(tree.root()->find_child("Ground", false))->hide();
  // 240 m long, its centre about 100 m from the camera.
  add_mesh(tree.root(), plane_mesh(Vec2(40.0f, 240.0f), 0, 0, plain(Color(0.6f, 0.6f, 0.6f))), Vec3(0, 0, -100),
           "LongGround");
  Image img = frame();
  Color shadowed = probe(img, *cam, Vec3(-1.5f, 0, 0));
  Color lit_ground = probe(img, *cam, Vec3(-1.5f, 0, 3.0f));
  EXPECT_LT(luma(shadowed) + 0.15f, luma(lit_ground)) << "shadow " << luma(shadowed) << " lit " << luma(lit_ground);
}

// A large ground is drawn square by square: each with the lamps and shadows that
// reach it, the squares behind the camera not at all. The picture is the one the
// same flat ground draws in two triangles, also where more lamps reach it than
// one draw takes (the squares light as the whole would).
TEST_F(LitScene, ATiledGroundLooksAsItDoesWhole) {
  build(true);
  static_cast<Node3D*>(tree.root()->find_child("Ground", false))->hide();
  for (int i = 0; i < 10; ++i) {
    auto* lamp = tree.root()->add<OmniLight3D>("Lamp");
    lamp->light_color = Color(0.2f, 0.4f, 1.0f);
    lamp->light_energy = 3.0f;
    lamp->omni_range = 4.0f;
    lamp->set_position(Vec3(-14.0f + 3.0f * static_cast<float>(i), 0.5f, -4.0f - 2.0f * static_cast<float>(i % 3)));
  }
  const auto grey = plain(Color(0.6f, 0.6f, 0.6f));
  auto* whole = add_mesh(tree.root(), plane_mesh(Vec2(120.0f), 0, 0, grey), Vec3(0.0f), "WholeGround");
  auto* tiled = add_mesh(tree.root(), plane_mesh(Vec2(120.0f), 59, 59, grey), Vec3(0.0f), "TiledGround");
  tiled->hide();
  const Image one = frame();
  const int one_draws = renderer->stats().draw_calls;
  whole->hide();
  tiled->show();
  const Image squares = frame();
  save(squares, "tiled_ground");
  EXPECT_GT(renderer->stats().draw_calls, one_draws);
  EXPECT_LT(renderer->stats().triangles, 7200 * 3 / 4) << "the squares behind the camera are drawn";

  int differing = 0, worst = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Color a = one.get_pixel(x, y), b = squares.get_pixel(x, y);
      const int d = static_cast<int>(255.0f * std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) + 0.5f);
      worst = std::max(worst, d);
      differing += d > 2;
    }
  EXPECT_LE(worst, 8);
  EXPECT_LT(differing, W * H / 1000) << "worst " << worst;
  // The lamp still lights its corner, and the box still shades the ground.
  Color under = probe(squares, *cam, Vec3(5, 0, 5)), away = probe(squares, *cam, Vec3(-5, 0, 5));
  EXPECT_GT(under.r - under.g, away.r - away.g + 0.2f);
  EXPECT_LT(luma(probe(squares, *cam, Vec3(-1.5f, 0, 0))) + 0.15f, luma(probe(squares, *cam, Vec3(-1.5f, 0, 3.0f))));
}

TEST_F(LitScene, KeptShadowDepthFollowsEveryChange) {
  build(true);
  auto* box = tree.root()->find_child_of<MeshInstance3D>("Box", false);
  auto* walker = add_mesh(tree.root(), box_mesh(Vec3(1.0f), plain(Color(0.8f, 0.5f, 0.2f))), Vec3(3, 0.5f, 2), "Walker");
  // A box that moves only with its parent: its own transform is never set again.
  auto* rig = tree.root()->add<Node3D>("Rig");
  add_mesh(rig, box_mesh(Vec3(0.8f), plain(Color(0.3f, 0.6f, 0.9f))), Vec3(-2, 0.4f, 3), "Carried");
  auto differing = [&](const Image& img) { return differing_from_fresh(img); };
  auto frames = [&](int n) {
    Image img;
    for (int i = 0; i < n; ++i) img = frame();
    return img;
  };
  EXPECT_EQ(differing(frames(12)), 0);
  frames(70);
  EXPECT_EQ(renderer->stats().shadow_draw_calls, 0) << "nothing moved for a while: the kept depth is used";

  struct Step {
    const char* what;
    std::function<void(int frame)> change;  // called before each of `frames`
    int frames;
  };
  const Step steps[] = {
      {"a still box moved once", [&](int f) { if (f == 0) box->set_position(Vec3(-3, 1, 1)); }, 1},
      {"it stands still again", [&](int) {}, 12},
      {"a still box moved by its parent", [&](int f) { if (f == 0) rig->set_position(Vec3(1.5f, 0, -1)); }, 1},
      {"it stands still with its parent", [&](int) {}, 12},
      {"a box moving every frame leaves no trail", [&](int f) { walker->set_position(Vec3(3.0f - 0.4f * f, 0.5f, 2)); }, 20},
      {"it stops", [&](int) {}, 12},
      {"a still box hidden", [&](int f) { if (f == 0) box->set_visible(false); }, 1},
      {"shown again", [&](int f) { if (f == 0) box->set_visible(true); }, 12},
      {"the camera walks past the kept fit", [&](int f) { cam->set_position(Vec3(2.0f * f, 6, 12)); }, 30},
      {"a still box freed", [&](int f) { if (f == 0) box->free_now(); }, 1},
  };
  for (const Step& step : steps) {
    Image img;
    for (int f = 0; f < step.frames; ++f) {
      step.change(f);
      img = frame();
    }
    EXPECT_EQ(differing(img), 0) << step.what;
  }
}

// A caster that stops and goes by turns is drawn with the moving ones: the kept
// depth is not drawn again (every caster) at each turn.
TEST_F(LitScene, StopAndGoCastersDoNotRedrawTheKeptDepth) {
  build(true);
  auto* walker = add_mesh(tree.root(), box_mesh(Vec3(1.0f), plain(Color(0.8f, 0.5f, 0.2f))), Vec3(3, 0.5f, 2), "Walker");
  for (int i = 0; i < 80; ++i) frame();
  ASSERT_EQ(renderer->stats().shadow_draw_calls, 0);
  int whole = 0;  // frames that drew more than the walker
  float x = 3.0f;
  for (int turn = 0; turn < 6; ++turn) {
    for (int f = 0; f < 14; ++f) {
      if (f < 4) walker->set_position(Vec3(x -= 0.3f, 0.5f, 2));
      frame();
      whole += renderer->stats().shadow_draw_calls > 1;
    }
  }
  EXPECT_LE(whole, 1) << "only when the walker first leaves the kept depth";
  EXPECT_EQ(differing_from_fresh(frame()), 0);
}

namespace {

std::shared_ptr<StandardMaterial> unshaded(Color c) {
  auto m = plain(c);
  m->unshaded = true;
  return m;
}

// A black background and a camera at (0, 1, 6) looking at (0, 1, 0).
Camera3D* black_stage(SceneTree& tree) {
  auto* we = tree.root()->add<WorldEnvironment>();
  we->environment = std::make_shared<Environment>();
  we->environment->background = Environment::Background::Color;
  we->environment->background_color = Color(0, 0, 0);
  auto* cam = tree.root()->add<Camera3D>();
  cam->set_position(Vec3(0, 1, 6));
  cam->look_at(Vec3(0, 1, 0));
  return cam;
}

bool reddish(Color c) { return c.r > 0.5f && c.g < 0.2f && c.b < 0.2f; }

}  // namespace

TEST_F(RenderFixture, TenThousandInstancesInOneDrawCall) {
  auto* cam = black_stage(tree);
  cam->set_position(Vec3(0, 35, 45));
  cam->look_at(Vec3(0, 0, 0));
  tree.root()->add<DirectionalLight3D>()->look_at(Vec3(-1, -3, -2));
  auto mm = std::make_shared<MultiMesh>();
  mm->mesh = box_mesh(Vec3(0.7f), plain(Color(0.9f, 0.8f, 0.3f)));
  mm->use_colors = true;
  mm->set_instance_count(10000);
  for (int i = 0; i < 10000; ++i) {
    mm->set_instance_transform(i, Transform3D::from_position(Vec3(float(i % 100) - 50, 0, float(i / 100) - 50)));
    mm->set_instance_color(i, Color((i % 7) / 7.0f, 0.6f, 1.0f - (i % 5) / 5.0f));
  }
  auto* node = tree.root()->add<MultiMeshInstance3D>("Crowd");
  node->multimesh = mm;
  Image img = frame();
  save(img, "instances_10000");
  EXPECT_EQ(renderer->stats().draw_calls, 1);
  EXPECT_EQ(renderer->stats().instances, 10000);
  EXPECT_EQ(renderer->stats().triangles, 120000);
  int lit = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) lit += luma(img.get_pixel(x, y)) > 0.1f;
  EXPECT_GT(lit, W * H / 4);

  // Editing one instance re-uploads without another draw call.
  mm->set_instance_transform(0, Transform3D::from_position(Vec3(0, 5, 0)));
  frame();
  EXPECT_EQ(renderer->stats().draw_calls, 1);
}

TEST_F(RenderFixture, DistinctMeshesSortIntoFewBatchesAndRepeatsMerge) {
  auto* cam = black_stage(tree);
  cam->set_position(Vec3(0, 40, 40));
  cam->look_at(Vec3(0, 0, 0));
  tree.root()->add<DirectionalLight3D>()->look_at(Vec3(-1, -3, -2));  // so the screenshot shows the boxes
  std::vector<std::shared_ptr<StandardMaterial>> mats;
  for (int k = 0; k < 5; ++k) mats.push_back(plain(Color(0.2f * k, 0.5f, 1.0f - 0.2f * k)));
  for (int i = 0; i < 500; ++i) {
    auto mesh = box_mesh(Vec3(0.5f + 0.001f * i), mats[static_cast<std::size_t>(i % 5)]);
    add_mesh(tree.root(), mesh, Vec3(float(i % 25) - 12, 0, float(i / 25) - 10));
  }
  frame();
  EXPECT_EQ(renderer->stats().draw_calls, 500);
  EXPECT_EQ(renderer->stats().batches, 5);

  // The same mesh and material on many nodes becomes one instanced draw.
  auto shared = box_mesh(Vec3(0.8f), mats[0]);  // a few pixels across: smaller ones are not drawn
  for (int i = 0; i < 200; ++i) add_mesh(tree.root(), shared, Vec3(float(i % 20) - 10, 2, float(i / 20) - 5));
  Image img = frame();
  save(img, "batches_500");
  EXPECT_EQ(renderer->stats().draw_calls, 501);
  EXPECT_EQ(renderer->stats().batches, 5);
  EXPECT_EQ(renderer->stats().instances, 700);
}

TEST_F(RenderFixture, SkinnedMeshBendsWithItsBone) {
  auto* cam = black_stage(tree);
  cam->set_position(Vec3(0, 1, 5));
  cam->look_at(Vec3(0, 1, 0));
  auto* skel = tree.root()->add<Skeleton3D>();
  int root_bone = skel->add_bone("Root", -1, Transform3D());
  int tip = skel->add_bone("Tip", root_bone, Transform3D::from_position(Vec3(0, 1, 0)));

  // A 0.2 m thick bar from y = 0 to 2: the lower half follows the root, the upper the tip.
  Surface s = box_surface(Vec3(0.2f, 2.0f, 0.2f), 8);
  for (auto& p : s.positions) {
    p.y += 1.0f;
    float w = std::clamp((p.y - 0.9f) / 0.2f, 0.0f, 1.0f);
    s.joints.emplace_back(0, 1, 0, 0);
    s.weights.emplace_back(1.0f - w, w, 0.0f, 0.0f);
  }
  auto* mi = skel->add<MeshInstance3D>("Bar");
  mi->mesh = mesh_from_surface(std::move(s), unshaded(Color(1, 0, 0)));
  mi->skeleton_path = "..";
  mi->skin = std::make_shared<Skin>();
  mi->skin->joint_bones = {root_bone, tip};
  mi->skin->inverse_binds = {Mat4(1.0f), glm::translate(Mat4(1.0f), Vec3(0, -1, 0))};

  Image straight = frame();
  save(straight, "skinned_straight");
  EXPECT_TRUE(reddish(probe(straight, *cam, Vec3(0, 1.8f, 0))));
  EXPECT_FALSE(reddish(probe(straight, *cam, Vec3(-0.8f, 1.0f, 0))));

  // A quarter turn about z swings the upper half over to -x.
  skel->set_bone_pose_rotation(tip, glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1)));
  Image bent = frame();
  save(bent, "skinned_bent");
  EXPECT_FALSE(reddish(probe(bent, *cam, Vec3(0, 1.8f, 0))));
  EXPECT_TRUE(reddish(probe(bent, *cam, Vec3(-0.8f, 1.0f, 0))));
  EXPECT_TRUE(reddish(probe(bent, *cam, Vec3(0, 0.5f, 0))));
}

TEST_F(RenderFixture, ShaderMaterialsAndFallbacks) {
  auto* cam = black_stage(tree);
  auto wave = std::make_shared<ShaderMaterial>();
  wave->shader_path = std::string(VELLMORA_TEST_FIXTURES) + "/shaders/test_wave.glsl";
  wave->set_uniform("tint", Color(0.0f, 0.0f, 1.0f, 1.0f));
  wave->set_uniform("lift", 1.0f);
  tree.root()->add<DirectionalLight3D>()->look_at(Vec3(0, -1, -1));
  // Drawn 1 m above its node by the vertex hook.
  add_mesh(tree.root(), box_mesh(Vec3(0.8f), wave), Vec3(-1.5f, 0, 0));
  auto broken = std::make_shared<ShaderMaterial>();
  broken->shader_path = std::string(VELLMORA_TEST_FIXTURES) + "/shaders/test_broken.glsl";
  add_mesh(tree.root(), box_mesh(Vec3(0.8f), broken), Vec3(0, 1, 0));
  auto missing = std::make_shared<ShaderMaterial>();
  missing->shader_path = "shaders/not_there.glsl";
  add_mesh(tree.root(), box_mesh(Vec3(0.8f), missing), Vec3(1.5f, 1, 0));

  Image img = frame();
  save(img, "shader_materials");
  Color lifted = probe(img, *cam, Vec3(-1.5f, 1, 0.4f));
  EXPECT_GT(lifted.b, 0.3f);
  EXPECT_LT(lifted.r, 0.1f);
  EXPECT_LT(luma(probe(img, *cam, Vec3(-1.5f, 0, 0.4f))), 0.02f);  // nothing left where the node is
  // Both fall back to the default (white, lit) material.
  Color a = probe(img, *cam, Vec3(0, 1, 0.4f)), b = probe(img, *cam, Vec3(1.5f, 1, 0.4f));
  EXPECT_GT(luma(a), 0.2f);
  EXPECT_NEAR(a.r, a.b, 0.05f);
  EXPECT_GT(luma(b), 0.2f);
  EXPECT_EQ(renderer->stats().draw_calls, 3);
}

TEST_F(RenderFixture, VisibilityRangeAndFrustumCulling) {
  Camera3D* cam = black_stage(tree);
  auto* far = add_mesh(tree.root(), box_mesh(Vec3(1.0f), unshaded(Color(1, 0, 0))), Vec3(0, 1, -10));
  far->visibility_range_end = 12.0f;  // 16 m from the camera
  add_mesh(tree.root(), box_mesh(Vec3(1.0f), unshaded(Color(0, 1, 0))), Vec3(0, 1, 20));  // behind it
  frame();
  EXPECT_EQ(renderer->stats().draw_calls, 0);
  EXPECT_EQ(renderer->stats().culled, 2);
  far->visibility_range_end = 30.0f;
  frame();
  EXPECT_EQ(renderer->stats().draw_calls, 1);
  // A second level of the same box, from where the first one ends: exactly one of
  // them is drawn on either side of the switch.
  auto* coarse = add_mesh(tree.root(), box_mesh(Vec3(1.0f), unshaded(Color(0, 0, 1))), Vec3(0, 1, -10));
  for (float at : {16.5f, 15.5f}) {
    far->visibility_range_end = at;
    coarse->visibility_range_begin = at;
    const engine::Image img = frame();
    EXPECT_EQ(renderer->stats().draw_calls, 1) << at;
    const Color seen = probe(img, *cam, Vec3(0, 1, -9.5f));
    EXPECT_GT(at > 16.0f ? seen.r : seen.b, 0.5f) << at;
    EXPECT_LT(at > 16.0f ? seen.b : seen.r, 0.1f) << at;
  }
}

TEST_F(RenderFixture, ObjectsTooSmallToSeeAndInstancesOutOfViewAreNotDrawn) {
  Camera3D* cam = black_stage(tree);
  // About 1 pixel across at 20 m (not drawn), 4 at 5 m (drawn).
  add_mesh(tree.root(), box_mesh(Vec3(0.1f), unshaded(Color(1, 0, 0))), Vec3(0, 1, -14));
  add_mesh(tree.root(), box_mesh(Vec3(0.1f), unshaded(Color(1, 0, 0))), Vec3(0.5f, 1, 1));
  frame();
  EXPECT_EQ(renderer->stats().draw_calls, 1);
  EXPECT_EQ(renderer->stats().culled, 1);

  while (tree.root()->child_count() > 0) tree.root()->child(0)->free_now();
  cam = black_stage(tree);
  auto mm = std::make_shared<MultiMesh>();
  mm->mesh = box_mesh(Vec3(1.0f), unshaded(Color(0, 1, 0)));
  const std::vector<Transform3D> placed = {
      Transform3D::from_position(Vec3(-30, 1, 0)), Transform3D::from_position(Vec3(-2, 1, 0)),
      Transform3D::from_position(Vec3(0, 1, 0)),   Transform3D::from_position(Vec3(2, 1, 0)),
      Transform3D::from_position(Vec3(30, 1, 0)),  Transform3D::from_position(Vec3(0, 1, 20)),  // behind
      Transform3D::from_trs(Vec3(0, 1, -40), Vec3(0.0f), Vec3(0.01f)),                        // too small
  };
  mm->set_instance_count(static_cast<int>(placed.size()));
  for (std::size_t i = 0; i < placed.size(); ++i) mm->set_instance_transform(static_cast<int>(i), placed[i]);
  tree.root()->add<MultiMeshInstance3D>("Row")->multimesh = mm;
  Image img = frame();
  EXPECT_EQ(renderer->stats().draw_calls, 1);
  EXPECT_EQ(renderer->stats().instances, 3);
  for (float x : {-2.0f, 0.0f, 2.0f}) EXPECT_GT(probe(img, *cam, Vec3(x, 1, 0.5f)).g, 0.9f) << x;
  // Every instance in view: drawn from the multimesh's own buffer, all of them.
  mm->set_instance_count(3);
  for (int i = 0; i < 3; ++i) mm->set_instance_transform(i, placed[static_cast<std::size_t>(i + 1)]);
  img = frame();
  EXPECT_EQ(renderer->stats().instances, 3);
  for (float x : {-2.0f, 0.0f, 2.0f}) EXPECT_GT(probe(img, *cam, Vec3(x, 1, 0.5f)).g, 0.9f) << x;
}

TEST_F(RenderFixture, ObjectsSeenSmallDrawCopiesCoarserAsTheyShrink) {
  Camera3D* cam = black_stage(tree);
  auto ball = sphere_mesh(0.5f, 1.0f, 64, 32, unshaded(Color(0, 1, 0)));
  auto bead = sphere_mesh(0.5f, 1.0f, 8, 4, unshaded(Color(0, 1, 0)));
  const auto whole = static_cast<std::int64_t>(ball->triangle_count());
  const auto bead_whole = static_cast<std::int64_t>(bead->triangle_count());
  ASSERT_LT(bead_whole, 64);
  // About 200 px, 8, 5, 3.5 and 2.3 px across.
  const float away[] = {3.0f, 26.0f, 40.0f, 60.0f, 90.0f};
  std::int64_t drawn[5] = {};
  auto* node = add_mesh(tree.root(), ball, Vec3(0, 1, 3));
  auto* small = add_mesh(tree.root(), bead, Vec3(0, 1, 3));
  small->hide();
  for (int i = 0; i < 5; ++i) {
    const Vec3 at(0, 1, 6.0f - away[i]);
    node->set_position(at);
    Image img = frame();
    drawn[i] = renderer->stats().triangles;
    EXPECT_GT(drawn[i], 0) << away[i];
    if (away[i] <= 60.0f) EXPECT_GT(probe(img, *cam, at).g, 0.9f) << away[i];
    // The bead, too few triangles for the finer copies, draws whole until very small.
    node->hide();
    small->show();
    small->set_position(at);
    frame();
    if (away[i] <= 40.0f) EXPECT_EQ(renderer->stats().triangles, bead_whole) << away[i];
    else EXPECT_LT(renderer->stats().triangles * 4, bead_whole * 3) << away[i];
    small->hide();
    node->show();
  }
  EXPECT_EQ(drawn[0], whole) << "near: drawn whole";
  EXPECT_LT(drawn[1] * 4, whole * 3);
  for (int i = 2; i < 5; ++i) EXPECT_LT(drawn[i] * 4, drawn[i - 1] * 3) << away[i];

  // A multimesh draws each instance at its own level: one near, two far, one out of view.
  node->free_now();
  auto mm = std::make_shared<MultiMesh>();
  mm->mesh = ball;
  mm->set_instance_count(4);
  mm->set_instance_transform(0, Transform3D::from_position(Vec3(0, 1, 3)));
  mm->set_instance_transform(1, Transform3D::from_position(Vec3(0, 1, 6.0f - away[1])));
  mm->set_instance_transform(2, Transform3D::from_position(Vec3(0.5f, 1, 6.0f - away[4])));
  mm->set_instance_transform(3, Transform3D::from_position(Vec3(40, 1, 0)));
  tree.root()->add<MultiMeshInstance3D>("Balls")->multimesh = mm;
  Image img = frame();
  EXPECT_EQ(renderer->stats().instances, 3);
  EXPECT_EQ(renderer->stats().triangles, whole + drawn[1] + drawn[4]);
  EXPECT_GT(probe(img, *cam, Vec3(0, 1, 3.4f)).g, 0.9f);
  EXPECT_GT(probe(img, *cam, Vec3(0, 1, 6.0f - away[1])).g, 0.9f);

  // Shadow casters step down by their size in shadow map texels: a coarse map, where
  // each ball is a texel or two across, draws all four instances coarse.
  auto* sun = tree.root()->add<DirectionalLight3D>();
  sun->look_at(Vec3(-1, -3, -2));
  sun->shadow_enabled = true;
  sun->shadow_max_distance = 400.0f;
  renderer->set_shadow_map_size(256);
  frame();
  EXPECT_GT(renderer->stats().shadow_triangles, 0);
  EXPECT_LT(renderer->stats().shadow_triangles, whole);
}

TEST_F(RenderFixture, VisibilityRangeFadesOverItsMargin) {
  black_stage(tree);
  auto* card = add_mesh(tree.root(), quad_mesh(Vec2(2.0f), unshaded(Color(1, 0, 0))), Vec3(0, 1, 0));
  card->visibility_range_end = 8.0f;  // the card is 6 m away
  auto coverage = [&] {
    Image img = frame();
    int red = 0, total = 0;
    for (int y = H / 2 - 10; y < H / 2 + 10; ++y)
      for (int x = W / 2 - 10; x < W / 2 + 10; ++x, ++total) red += img.get_pixel(x, y).r > 0.5f;
    return float(red) / float(total);
  };
  EXPECT_FLOAT_EQ(coverage(), 1.0f);
  card->visibility_range_end_margin = 4.0f;  // 6 m is half way through the fade
  EXPECT_NEAR(coverage(), 0.5f, 0.1f);
  card->visibility_range_end_margin = 1.0f;
  EXPECT_FLOAT_EQ(coverage(), 1.0f);
}

TEST_F(RenderFixture, TransparentEmissiveBloomAndShadowsOnly) {
  auto* cam = black_stage(tree);
  auto& env = *WorldEnvironment::current_in(tree.root_world());
  env.tonemap_mode = Environment::Tonemap::Filmic;
  env.glow_enabled = false;
  auto glowing = plain(Color(0.2f, 0.5f, 1.0f));
  glowing->emission_enabled = true;
  glowing->emission = Color(0.2f, 0.6f, 1.0f);
  glowing->emission_energy = 4.0f;
  add_mesh(tree.root(), sphere_mesh(0.4f, 0.8f, 24, 12, glowing), Vec3(0, 1, 0));
  auto glass = unshaded(Color(1, 0, 0, 0.5f));
  glass->blend = Material::Blend::Alpha;
  add_mesh(tree.root(), quad_mesh(Vec2(1.0f), glass), Vec3(1.5f, 1, 1));
  auto* ghost = add_mesh(tree.root(), box_mesh(Vec3(1.0f), unshaded(Color(0, 1, 0))), Vec3(-1.5f, 1, 0));
  ghost->cast_shadow = VisualInstance3D::ShadowCasting::ShadowsOnly;

  Image plain_img = frame();
  const Vec2 beside = cam->unproject_position(Vec3(0.62f, 1, 0));
  float before = luma(plain_img.get_pixel(int(beside.x), int(beside.y)));
  env.glow_enabled = true;
  env.glow_intensity = 1.0f;
  env.glow_hdr_threshold = 1.0f;
  Image glow_img = frame();
  save(glow_img, "glow");
  float after = luma(glow_img.get_pixel(int(beside.x), int(beside.y)));
  EXPECT_GT(after, before + 0.05f) << "bloom should spill past the sphere's edge";
  // Half-transparent red over black, and the shadows-only box is not drawn.
  Color g = probe(glow_img, *cam, Vec3(1.5f, 1, 1));
  EXPECT_GT(g.r, 0.3f);
  EXPECT_LT(g.r, 0.95f);
  EXPECT_LT(luma(probe(glow_img, *cam, Vec3(-1.5f, 1, 0.5f))), 0.05f);
}

// Game caches may keep meshes after the window closed: freeing them then is safe.
TEST(RendererLifetime, ResourcesMayOutliveTheContext) {
  std::shared_ptr<Mesh> mesh = box_mesh(Vec3(1.0f), plain(Color(1, 0, 0)));
  auto tex = Texture::from_image(Image(4, 4, Color(1, 1, 1)));
  std::static_pointer_cast<StandardMaterial>(mesh->surfaces[0].material)->albedo_texture = tex;
  {
    std::string err;
    auto ctx = gl::GlContext::create({64, 64}, &err);
    ASSERT_NE(ctx, nullptr) << err;
    auto r = Renderer::create(&err);
    ASSERT_NE(r, nullptr) << err;
    SceneTree tree;
    tree.root()->add<Camera3D>()->set_position(Vec3(0, 0, 3));
    add_mesh(tree.root(), mesh, Vec3(0.0f));
    r->render_tree(tree, 64, 64);
    EXPECT_NE(mesh->gpu_data, nullptr);
    EXPECT_NE(tex->gpu_data, nullptr);
  }
  mesh.reset();
  tex.reset();
  SUCCEED();
}

TEST_F(RenderFixture, RepeatsMergeOnlyWhenLitByTheSameLights) {
  auto* cam = black_stage(tree);
  cam->set_position(Vec3(0, 3, 14));
  auto shared = box_mesh(Vec3(0.5f), plain(Color(1, 1, 1)));
  for (float x : {-5.0f, -4.4f, 5.0f, 2.0f}) add_mesh(tree.root(), shared, Vec3(x, 0, 0));
  for (float x : {-4.7f, 5.0f}) {
    auto* l = tree.root()->add<OmniLight3D>();
    l->omni_range = 1.5f;
    l->set_position(Vec3(x, 0.5f, 0.5f));
  }
  frame();
  // {-5, -4.4} share the left light, 5 has the right one, 2 has none.
  EXPECT_EQ(renderer->stats().draw_calls, 3);
  EXPECT_EQ(renderer->stats().instances, 4);
}
