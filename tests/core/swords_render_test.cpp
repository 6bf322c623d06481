// The five sword tiers side by side with a slash trail in front, as the renderer
// draws them; the picture is kept as build/<preset>/render-shots/swords.png.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "core/sword_combat.h"
#include "core/sword_design.h"
#include "engine/render/environment.h"
#include "engine/render/image_io.h"
#include "engine/render/lights.h"
#include "engine/render/primitive_meshes.h"
#include "tests/engine/render/render_test_util.h"

using namespace engine;
namespace sd = game::sword_design;
namespace sc = game::sword_combat;

namespace {

constexpr int kW = 640, kH = 360;

// Normalised chroma: which tier colour a lit pixel is nearest to.
Vec3 chroma(const Color& c) {
  const Vec3 v(c.r, c.g, c.b);
  const Vec3 centred = v - Vec3((v.x + v.y + v.z) / 3.0f);
  const float l = glm::length(centred);
  return l > 1e-4f ? centred / l : Vec3(0.0f);
}
int nearest_tier(const Color& c) {
  int best = 0;
  float best_dot = -2.0f;
  for (int t = 1; t <= 5; ++t) {
    const float d = glm::dot(chroma(c), chroma(color_hex(sd::COLORS[t - 1])));
    if (d > best_dot) best_dot = d, best = t;
  }
  return best;
}

class SwordsRender : public render_test::RenderFixture {
protected:
  void SetUp() override {
    // A larger picture than the shared fixture's: five swords and their detail.
    std::string err;
    ctx = gl::GlContext::create({kW, kH}, &err);
    ASSERT_NE(ctx, nullptr) << err;
    renderer = Renderer::create(&err);
    ASSERT_NE(renderer, nullptr) << err;
    tree.root_world()->get_or_create<ViewportInfo>().size = Vec2(kW, kH);
  }
  Image shot() {
    renderer->render_tree(tree, kW, kH, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return Renderer::read_framebuffer(kW, kH);
  }

  void build() {
    Node* root = tree.root();
    auto* we = root->add<WorldEnvironment>();
    auto env = std::make_shared<Environment>();
    env->background = Environment::Background::Color;
    env->background_color = Color(0.16f, 0.19f, 0.24f);
    env->ambient_light_color = Color(1, 1, 1);
    env->ambient_light_energy = 0.45f;
    we->environment = env;

    auto ground = std::make_shared<StandardMaterial>();
    ground->albedo = Color(0.3f, 0.32f, 0.28f);
    ground->roughness = 0.95f;
    root->add<MeshInstance3D>("Ground")->mesh = plane_mesh(Vec2(30.0f), 0, 0, ground);

    auto* sun = root->add<DirectionalLight3D>("Sun");
    sun->light_energy = 1.1f;
    sun->shadow_enabled = true;
    sun->shadow_max_distance = 20.0f;
    sun->set_position(Vec3(0.0f, 0.0f, 0.0f));
    sun->look_at(Vec3(-0.4f, -1.0f, -0.9f));

    world = root->add<Node3D>("world");
    for (int tier = 1; tier <= 5; ++tier) {
      Node3D* s = static_cast<Node3D*>(world->add_child(sd::create(tier)));
      s->set_position(Vec3(kSpacing * (tier - 3), kHiltHeight, 0.0f));
      swords[tier - 1] = s;
    }

    cam = root->add<Camera3D>("Camera");
    cam->fov = 50.0f;
    cam->set_position(Vec3(0.0f, 2.4f, 8.4f));
    cam->look_at(Vec3(0.0f, 1.55f, 0.0f));
    cam->make_current();
  }

  // A world point on a sword's blade, just below the highlight and above the guard.
  Vec3 blade_probe(int tier) const { return swords[tier - 1]->global_transform().xform(sd::point(32.0f, 40.2f, 0.04f)); }

  static constexpr float kSpacing = 1.55f;
  static constexpr float kHiltHeight = 0.15f;
  Node3D* world = nullptr;
  std::array<Node3D*, 5> swords{};
  Camera3D* cam = nullptr;
};

}  // namespace

TEST_F(SwordsRender, FiveTiersSideBySideAndASlashThatFades) {
  build();
  tree.step_tick();
  testing::internal::CaptureStderr();
  const Image plain = shot();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("[render]"), std::string::npos) << log;
  save(plain, "swords_plain");

  // Every blade shows its own tier's colour.
  for (int tier = 1; tier <= 5; ++tier) {
    const Color c = probe(plain, *cam, blade_probe(tier));
    SCOPED_TRACE(testing::Message() << "tier " << tier << " rgb " << c.r << " " << c.g << " " << c.b);
    EXPECT_EQ(nearest_tier(c), tier);
    EXPECT_GT(luma(c), 0.12f) << "lit, not black";
  }
  // The top tier's point stands far above the first tier's.
  const Vec2 tip1 = cam->unproject_position(swords[0]->global_transform().xform(sd::point(32, 21, 0)));
  const Vec2 tip5 = cam->unproject_position(swords[4]->global_transform().xform(sd::point(32, 5, 0)));
  EXPECT_LT(tip5.y, tip1.y - 100.0f);
  EXPECT_GT(tip5.y, 0.0f) << "the tallest sword fits the picture";

  // The overhead cut's trail in front of the swords, as a player standing at
  // (1.2, 0.2, 3.4) and facing -x would draw it: seen from the side, not edge-on.
  MeshInstance3D* trail =
      sc::slash(world, Vec3(1.2f, 0.2f + sc::SLASH_HEIGHT, 3.4f), static_cast<float>(std::numbers::pi / 2.0), 2);
  ASSERT_TRUE(trail);
  tree.step_tick();
  const Image slashed = shot();
  save(slashed, "swords");
  // A point on the band's middle radius, ahead of the player.
  const Vec3 on_band = trail->global_transform().xform(Vec3(0.0f, 0.0f, -1.5f));
  const Color before = probe(plain, *cam, on_band), during = probe(slashed, *cam, on_band);
  SCOPED_TRACE(testing::Message() << "before " << before.r << " " << before.g << " " << before.b << " during "
                                  << during.r << " " << during.g << " " << during.b);
  EXPECT_GT(during.r, before.r + 0.2f) << "gold trail over the scene";
  EXPECT_GT(during.r, during.b + 0.15f);
  // Translucent: the sword behind still tints it.
  EXPECT_LT(during.r, 0.99f);

  // Faded and gone after 0.28 s: the picture is the plain one again.
  tree.step_ticks(20);
  const Image after = shot();
  const Color gone = probe(after, *cam, on_band);
  EXPECT_NEAR(gone.r, before.r, 0.02f);
  EXPECT_NEAR(gone.g, before.g, 0.02f);
  EXPECT_NEAR(gone.b, before.b, 0.02f);

  // Close up on the first three: the pale highlight runs down the middle of each blade.
  cam->set_position(Vec3(-1.55f, 0.75f, 2.2f));
  cam->look_at(Vec3(-1.55f, 0.6f, 0.0f));
  tree.step_tick();
  const Image close = shot();
  save(close, "swords_close");
  for (int tier = 1; tier <= 3; ++tier) {
    SCOPED_TRACE(tier);
    const Transform3D& at = swords[tier - 1]->global_transform();
    const sd::Profile& p = sd::profile(tier);
    const float mid_y = (p.tip + 5.0f + 39.0f) / 2.0f;
    const Color line = probe(close, *cam, at.xform(sd::point(32.0f, mid_y, 0.04f)));
    const Color side = probe(close, *cam, at.xform(sd::point(32.0f - p.half_width + 1.0f, mid_y, 0.04f)));
    EXPECT_GT(luma(line), luma(side) + 0.05f) << "highlight brighter than the blade beside it";
  }
}
