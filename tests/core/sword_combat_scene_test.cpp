/*
 * Draws sword slash trails and checks their shape, colour, fade and removal, first in a bare scene
 * tree and then in a started game. A trail is a mesh with its own material whose alpha fades as
 * the tree is stepped, after which the node is deleted. The tests therefore follow a trail by
 * object id once ticks have run, as the pointer may be dead. The combo test copies the
 * controller's timing rule, so it can run without a game.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/sword_combat.h"
#include "engine/anim/tween.h"
#include "engine/render/image_io.h"
#include "engine/scene/scene_tree.h"
#include "tests/core/survival_fixture.h"

namespace sc = game::sword_combat;
using engine::Mat3;
using engine::MeshInstance3D;
using engine::Node3D;
using engine::ObjectId;
using engine::StandardMaterial;
using engine::Vec3;

namespace {

Mat3 heading(float yaw) { return glm::mat3_cast(glm::angleAxis(yaw, Vec3(0, 1, 0))); }

// glm matrices are indexed by column first, so a[c][r] is row r of column c.
void expect_near(const Mat3& a, const Mat3& b, float eps = 1e-5f) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(a[c][r], b[c][r], eps) << "column " << c << " row " << r;
}

// Gives null for another material type. The trail's material_override owns the result, so it must
// not be used after the trail is gone unless the material is held elsewhere.
StandardMaterial* look(MeshInstance3D* trail) { return dynamic_cast<StandardMaterial*>(trail->material_override.get()); }

class Slash : public ::testing::Test {
protected:
  void SetUp() override { world = tree.root()->add<Node3D>("world"); }
  bool alive(ObjectId id) const { return engine::object_db::is_alive(id); }

  engine::SceneTree tree;
  Node3D* world = nullptr;
};

}  // namespace

TEST_F(Slash, BandAroundThePlayerInTheStepsPlaneAndColour) {
  const Vec3 at(3.0f, 2.15f, -4.0f);
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    // A different heading for each step, none of them zero, so a trail that ignored the yaw would
    // fail.
    const float yaw = 0.4f + step;
    MeshInstance3D* trail = sc::slash(world, at, yaw, step);
    ASSERT_TRUE(trail);
    EXPECT_EQ(trail->name(), "SwordSlash");
    EXPECT_EQ(trail->parent(), world);
    EXPECT_EQ(trail->position(), at);
    // The tilt is applied first, in the player's own frame, and the heading then turns the tilted
    // plane. The other order would tilt about a fixed world axis.
    expect_near(trail->transform().basis, heading(yaw) * sc::tilt_basis(step));
    EXPECT_EQ(trail->cast_shadow, engine::VisualInstance3D::ShadowCasting::Off);

    const StandardMaterial* m = look(trail);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->albedo, engine::color_hex(sc::SLASH_COLORS[step]).with_alpha(sc::SLASH_OPACITY));
    EXPECT_TRUE(m->unshaded);
    EXPECT_EQ(m->blend, engine::Material::Blend::Alpha);
    EXPECT_EQ(m->cull, engine::Material::Cull::Disabled);

    // 24 segments of two triangles; corners on the two radii across -1.25..1.25 rad,
    // angle 0 straight ahead (-z), flat in the band's own plane.
    const auto& s = trail->mesh->surfaces.at(0);
    EXPECT_EQ(s.triangle_count(), 48u);
    // Both start outside the range of atan2, so the first corner replaces them.
    float lowest = 10.0f, highest = -10.0f;
    for (const Vec3& v : s.positions) {
      EXPECT_FLOAT_EQ(v.y, 0.0f);
      const float r = std::hypot(v.x, v.z);
      EXPECT_TRUE(std::abs(r - 1.2f) < 1e-5f || std::abs(r - 1.8f) < 1e-5f) << r;
      // Measured from -z and growing towards +x. A corner at x = 1.139, z = -0.378 is on the 1.2
      // radius and gives 1.25.
      const float a = std::atan2(v.x, -v.z);
      lowest = std::min(lowest, a);
      highest = std::max(highest, a);
    }
    EXPECT_NEAR(lowest, -1.25f, 1e-5f);
    EXPECT_NEAR(highest, 1.25f, 1e-5f);
  }
  // Out-of-range steps draw the nearest step's colour.
  EXPECT_EQ(look(sc::slash(world, at, 0.0f, 5))->albedo, look(sc::slash(world, at, 0.0f, 2))->albedo);
  EXPECT_EQ(look(sc::slash(world, at, 0.0f, -1))->albedo, look(sc::slash(world, at, 0.0f, 0))->albedo);
  EXPECT_EQ(sc::slash(nullptr, at, 0.0f, 0), nullptr);
}

TEST_F(Slash, FadesOutOverTheFadeTimeThenIsRemoved) {
  MeshInstance3D* trail = sc::slash(world, Vec3(0, 1.15f, 0), 0.0f, 0);
  const ObjectId id = trail->id();
  // Holds the material beyond the trail's own life, so its final alpha can still be read after the
  // node has been deleted.
  const std::shared_ptr<engine::Material> keep = trail->material_override;
  auto* m = static_cast<StandardMaterial*>(keep.get());

  float last = m->albedo.a;
  // 0.28 s at 60 ticks a second: still there (and fading) through tick 16...
  for (int tick = 1; tick <= 16; ++tick) {
    // 0.28 s is 16.8 ticks, so the trail must outlive tick 16 and be gone by tick 18.
    tree.step_tick();
    ASSERT_TRUE(alive(id)) << "tick " << tick;
    EXPECT_LT(m->albedo.a, last) << "tick " << tick;
    last = m->albedo.a;
  }
  EXPECT_GT(last, 0.0f);
  EXPECT_LT(last, 0.1f);
  // ... and gone once the fade is over, faded right out.
  tree.step_ticks(2);
  EXPECT_FALSE(alive(id));
  EXPECT_FLOAT_EQ(m->albedo.a, 0.0f);
  EXPECT_EQ(world->child_count(), 0u);
  // Nothing lingers in the tree's tween runner.
  tree.step_tick();
  // The tree may have no runner, and then there are no tweens to count.
  if (auto* runner = engine::TweenRunner::of(&tree)) {
    EXPECT_EQ(runner->tween_count(), 0u);
  }
}

TEST_F(Slash, TrailsFreedEarlyStopTheirFade) {
  MeshInstance3D* trail = sc::slash(world, Vec3(0.0f), 0.0f, 1);
  const ObjectId id = trail->id();
  tree.step_ticks(3);
  world->free_now();  // a scene change takes the trail with it
  // Half a second, well past the 0.28 s fade, so a tween that was still running would have had
  // time to act on the deleted trail.
  tree.step_ticks(30);
  EXPECT_FALSE(alive(id));
}

TEST_F(Slash, CombosWithinTheWindowCycleTheColoursAndAPauseStartsAgain) {
  // The controller's rule: each swing advances the step while the 1.15 s window is
  // open, else starts at 0; every swing draws the step's trail.
  int step = -1;
  // A closed window makes the first swing step 0.
  double window = 0.0;
  std::vector<engine::Color> drawn;
  auto swing = [&] {
    // The step must be worked out before the window is reopened, or every swing would count as
    // part of a combo.
    step = sc::next_step(step, window);
    window = sc::COMBO_WINDOW;
    drawn.push_back(look(sc::slash(world, Vec3(0.0f), 0.0f, step))->albedo);
  };
  auto wait = [&](double seconds) {
    const int ticks = static_cast<int>(std::lround(seconds * 60.0));
    for (int i = 0; i < ticks; ++i) {
      // The window runs down in the same ticks that fade the trails, and stops at zero.
      window = std::max(0.0, window - tree.physics_delta());
      tree.step_tick();
    }
  };
  for (int i = 0; i < 5; ++i) {
    // After 1.0 s the 1.15 s window still has 0.15 s left, so five swings give steps 0, 1, 2, 0,
    // 1. The 1.2 s wait that follows closes it and the sixth swing is step 0 again.
    if (i) wait(1.0);
    swing();
  }
  wait(1.2);
  swing();
  const int want[] = {0, 1, 2, 0, 1, 0};
  ASSERT_EQ(drawn.size(), 6u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(drawn[i], engine::color_hex(sc::SLASH_COLORS[want[i]]).with_alpha(sc::SLASH_OPACITY)) << i;
  // Each earlier trail has faded and gone; the last is still drawing.
  EXPECT_EQ(world->child_count(), 1u);
}

class SlashInGame : public survival_test::SurvivalScene {};

TEST_F(SlashInGame, DrawnUnderTheMainSceneRootAtTheRaisedPlayer) {
  game::Survival* g = start({"--test-mode"});
  ASSERT_TRUE(g && g->player);
  g->player->set_global_position(Vec3(2.0f, 3.0f, -6.0f));
  g->player->yaw = 1.1f;
  MeshInstance3D* trail = sc::slash(*g, 2);
  ASSERT_TRUE(trail);
  // The trail hangs beside the controller and not under the player, so it stays where it was drawn
  // while the player moves on.
  EXPECT_EQ(trail->parent(), g->parent());
  EXPECT_EQ(trail->parent(), tree_->current_scene());
  const Vec3 p = trail->global_position();
  EXPECT_NEAR(p.x, 2.0f, 1e-5f);
  // The trail is centred 1.15 m above the player's position: 3.0 + 1.15.
  EXPECT_NEAR(p.y, 4.15f, 1e-5f);
  EXPECT_NEAR(p.z, -6.0f, 1e-5f);
  expect_near(trail->global_transform().basis, heading(1.1f) * sc::tilt_basis(2));
  EXPECT_EQ(look(trail)->albedo, engine::color_hex("#ffd477").with_alpha(sc::SLASH_OPACITY));
  const ObjectId id = trail->id();
  // 20 ticks are 0.33 s, longer than the fade.
  ticks(20);
  EXPECT_FALSE(engine::object_db::is_alive(id));

  // A controller without a player or outside a scene draws nothing.
  game::Survival lone;
  EXPECT_EQ(sc::slash(lone, 0), nullptr);
}
