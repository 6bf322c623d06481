/*
 * Runs tweens inside a live SceneTree, where ticks of 1/60 s advance them and the node given to
 * Tween::create decides whether they run. Freeing that node ends its tweens, and pausing the tree
 * holds them unless the node or the tween is set to run always. Values partway through come from
 * the ticks run so far over the tween's length in ticks.
 */
#include <gtest/gtest.h>

#include "engine/anim/tween.h"
#include "engine/scene/scene_tree.h"

using namespace engine;

namespace {
constexpr double kTick = 1.0 / 60.0;
}

TEST(TweenInTree, RunsEachFrameAndStopsWhenItsNodeIsFreed) {
  SceneTree tree;
  auto* node = tree.root()->add<Node3D>("Mover");
  auto t = Tween::create(node);
  t->tween_position(node, Vec3(0, 0, -1), 60 * kTick);
  tree.step_ticks(30);
  EXPECT_NEAR(node->position().z, -0.5f, 1e-4);

  float other = 0;
  auto bound = Tween::create(node);
  // The setter never touches the node, so only the binding made by create(node) can stop this
  // tween.
  bound->tween_float([&](float v) { other = v; }, 0, 1, 60 * kTick);
  tree.step_ticks(6);
  node->queue_free();
  tree.step_tick();  // freed at the end of this frame
  const float at_free = other;
  tree.step_ticks(10);
  EXPECT_EQ(other, at_free);
  EXPECT_FALSE(bound->is_valid());
  EXPECT_FALSE(t->is_valid());
  EXPECT_EQ(TweenRunner::of(&tree)->tween_count(), 0u);
}

TEST(TweenInTree, PauseStopsTweensUnlessAskedOrTheNodeRunsAlways) {
  SceneTree tree;
  auto* plain = tree.root()->add<Node3D>("Plain");
  auto* menu = tree.root()->add<Node3D>("Menu");
  menu->set_process_mode(Node::ProcessMode::Always);
  float a = 0, b = 0, c = 0;
  Tween::create(plain)->tween_float([&](float v) { a = v; }, 0, 1, 1.0);
  Tween::create(menu)->tween_float([&](float v) { b = v; }, 0, 1, 1.0);
  Tween::create(plain)->set_process_always().tween_float([&](float v) { c = v; }, 0, 1, 1.0);
  tree.set_paused(true);
  tree.step_ticks(30);
  EXPECT_EQ(a, 0.0f);
  EXPECT_NEAR(b, 0.5f, 1e-4);
  EXPECT_NEAR(c, 0.5f, 1e-4);
  tree.set_paused(false);
  tree.step_ticks(30);
  // Paused time is not made up: a has run 30 of its 60 ticks, b all 60.
  EXPECT_NEAR(a, 0.5f, 1e-4);
  EXPECT_EQ(b, 1.0f);
}

TEST(TweenInTree, RecoilPatternNeverDrifts) {
  // Two knock-backs in quick succession, the second killing the first and starting
  // from the remembered rest: the node ends exactly at rest.
  SceneTree tree;
  auto* rock = tree.root()->add<Node3D>("Rock");
  rock->set_position(Vec3(3, 0, 1));
  auto recoil = [&] {
    if (auto* old = rock->meta_ptr("impact_tween"))
      if (auto* tw = std::any_cast<std::shared_ptr<Tween>>(old)) (*tw)->kill();
    // The first call stores (3, 0, 1). The second reads it back, since position() is then
    // mid-recoil and would shift the rest.
    Vec3 rest = rock->get_meta<Vec3>("rest_position", rock->position());
    rock->set_meta("rest_position", rest);
    auto t = Tween::create(rock);
    t->tween_position(rock, rest + Vec3(0.018f, 0, 0.012f), 0.045);
    t->tween_position(rock, rest, 0.14).set_trans(Tween::Trans::Sine);
    rock->set_meta("impact_tween", t);
  };
  recoil();
  // Two ticks are 0.033 s, still inside the 0.045 s push; the later 20 are 0.333 s, enough for the
  // full 0.185 s.
  tree.step_ticks(2);
  EXPECT_NE(rock->position(), Vec3(3, 0, 1));
  recoil();
  tree.step_ticks(20);
  EXPECT_EQ(rock->position(), Vec3(3, 0, 1));
}
