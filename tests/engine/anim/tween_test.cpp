/*
 * Checks the easing curves, then drives tweens by hand with step(seconds) and no scene tree, so
 * each expected value follows from plain arithmetic. Queued tweeners run one after another unless
 * joined in parallel, and time left over from one step flows into the next. step() returns true
 * while work remains and false once the tween has finished, was killed or lost its target.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/tween.h"

using namespace engine;
using Trans = Tween::Trans;
using Ease = Tween::Ease;

TEST(TweenEasing, CurvesHaveTheirKnownValues) {
  // InOut runs the In curve at double speed and half height, then mirrors it: Quad at 0.25 is 0.5
  // squared over 2, or 0.125, and at 0.75 it is 1 - 0.125 = 0.875. Back In at 0.5 comes to about
  // -0.088.
  struct Case {
    Trans trans;
    Ease ease;
    double t, expected;
  } cases[] = {
      {Trans::Linear, Ease::In, 0.3, 0.3},
      {Trans::Linear, Ease::InOut, 0.7, 0.7},
      {Trans::Sine, Ease::In, 0.5, 1.0 - std::cos(M_PI / 4)},
      {Trans::Sine, Ease::Out, 0.5, std::sin(M_PI / 4)},
      {Trans::Sine, Ease::InOut, 0.25, (1.0 - std::cos(M_PI / 4)) / 2},
      {Trans::Quad, Ease::In, 0.5, 0.25},
      {Trans::Quad, Ease::Out, 0.5, 0.75},
      {Trans::Quad, Ease::InOut, 0.25, 0.125},
      {Trans::Quad, Ease::InOut, 0.75, 0.875},
      {Trans::Cubic, Ease::In, 0.5, 0.125},
      {Trans::Cubic, Ease::Out, 0.5, 0.875},
      {Trans::Cubic, Ease::InOut, 0.25, 0.0625},
      // Back pulls back below 0 going in and overshoots past 1 going out.
      {Trans::Back, Ease::In, 0.5, 2.70158 * 0.125 - 1.70158 * 0.25},
      {Trans::Back, Ease::Out, 0.5, 1.0 + 2.70158 * -0.125 + 1.70158 * 0.25},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ease_value(c.trans, c.ease, c.t), c.expected, 1e-9)
        << static_cast<int>(c.trans) << "/" << static_cast<int>(c.ease) << " at " << c.t;
    // Every curve must meet 0 and 1 at its ends, or a tween would start with a jump or stop short
    // of its target.
    EXPECT_NEAR(ease_value(c.trans, c.ease, 0.0), 0.0, 1e-12);
    EXPECT_NEAR(ease_value(c.trans, c.ease, 1.0), 1.0, 1e-12);
  }
  EXPECT_LT(ease_value(Trans::Back, Ease::In, 0.2), 0.0);
  EXPECT_GT(ease_value(Trans::Back, Ease::Out, 0.8), 1.0);
  EXPECT_EQ(ease_value(Trans::Quad, Ease::In, 2.0), 1.0);  // clamped
}

TEST(Tween, SequenceCarriesLeftoverTimeIntoTheNextStep) {
  auto t = Tween::create();
  float a = -1, b = -1;
  std::vector<std::string> log;
  t->tween_float([&](float v) { a = v; }, 0, 10, 1.0);
  t->tween_interval(0.5);
  t->tween_float([&](float v) { b = v; }, 0, 4, 2.0).set_trans(Trans::Quad).set_ease(Ease::In);
  t->tween_callback([&] { log.push_back("end"); });
  t->finished.connect([&] { log.push_back("finished"); });

  EXPECT_TRUE(t->step(0.25));
  EXPECT_FLOAT_EQ(a, 2.5f);
  EXPECT_EQ(b, -1);
  EXPECT_TRUE(t->step(1.0));  // 1.25 s: first done, interval half gone
  EXPECT_FLOAT_EQ(a, 10.0f);
  EXPECT_EQ(b, -1);
  // 0.25 s finishes the interval and 1 s goes into the 2 s tween: 0.5 squared is 0.25, times 4
  // gives 1.
  EXPECT_TRUE(t->step(1.25));  // 2.5 s: 1 s into the quad tween
  EXPECT_FLOAT_EQ(b, 4.0f * 0.25f);
  EXPECT_TRUE(log.empty());
  // The last second uses up the 3.5 s total exactly, and the callback, which takes no time, still
  // runs within the same call.
  EXPECT_FALSE(t->step(1.0));  // past the end: the callback and finished, in order
  EXPECT_FLOAT_EQ(b, 4.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"end", "finished"}));
  EXPECT_FALSE(t->is_valid());
  EXPECT_FALSE(t->step(1.0));
  EXPECT_EQ(log.size(), 2u);
}

TEST(Tween, ParallelTracksRunTogetherAndTheStepLastsAsLongAsTheLongest) {
  Node3D node;
  auto t = Tween::create();
  Color col;
  t->tween_position(&node, Vec3(2, 0, 0), 1.0);
  t->parallel().tween_color([&](const Color& c) { col = c; }, Color(0, 0, 0, 0), Color(1, 1, 1, 1), 0.5);
  // Without its own parallel() this opens a new step, which waits for the 1 s position tween and
  // not just the 0.5 s colour.
  t->tween_rotation(&node, Vec3(0, 1, 0), 1.0);
  t->step(0.25);
  EXPECT_FLOAT_EQ(node.position().x, 0.5f);
  EXPECT_FLOAT_EQ(col.a, 0.5f);
  t->step(0.5);  // colour done, position still moving, rotation not started
  EXPECT_FLOAT_EQ(col.a, 1.0f);
  EXPECT_FLOAT_EQ(node.position().x, 1.5f);
  EXPECT_FLOAT_EQ(node.rotation().y, 0.0f);
  // 0.25 s completes the position and the other 0.25 s carries over into the rotation.
  t->step(0.5);
  EXPECT_FLOAT_EQ(node.position().x, 2.0f);
  EXPECT_FLOAT_EQ(node.rotation().y, 0.25f);

  // set_parallel joins everything until chain().
  auto p = Tween::create();
  float x = 0, y = 0, z = 0;
  p->set_parallel();
  p->tween_float([&](float v) { x = v; }, 0, 1, 1.0);
  p->tween_float([&](float v) { y = v; }, 0, 1, 2.0);
  p->chain().tween_float([&](float v) { z = v; }, 0, 1, 1.0);
  p->step(1.5);
  EXPECT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(y, 0.75f);
  EXPECT_EQ(z, 0.0f);
  // y needs 0.5 s more to reach its 2 s, which leaves 0.5 s for z.
  p->step(1.0);
  EXPECT_FLOAT_EQ(z, 0.5f);
}

TEST(Tween, PropertyTweenersStartFromTheValueAtTheirStart) {
  Node3D node;
  node.set_position(Vec3(1, 0, 0));
  auto t = Tween::create();
  t->tween_position(&node, Vec3(1, 0, 2), 1.0);
  t->tween_position(&node, Vec3(1, 0, 0), 1.0).set_trans(Trans::Sine);
  node.set_position(Vec3(1, 4, 0));  // moved before the tween ran: it starts from here
  // Halfway from y 4 to y 0 is 2; a start captured when the tween was queued would have given 0.
  t->step(0.5);
  EXPECT_FLOAT_EQ(node.position().y, 2.0f);
  EXPECT_FLOAT_EQ(node.position().z, 1.0f);
  t->step(1.0);  // second step begins from where the first ended
  // No ease was set, so InOut is the default.
  EXPECT_NEAR(node.position().z, 2.0f * (1.0f - static_cast<float>(ease_value(Trans::Sine, Ease::InOut, 0.5))), 1e-5);
  t->step(1.0);
  EXPECT_EQ(node.position(), Vec3(1, 0, 0));

  auto f = Tween::create();
  f->tween_scale(&node, Vec3(3), 1.0).from(Vec3(1));
  f->step(0.5);
  EXPECT_EQ(node.scale(), Vec3(2));
}

TEST(Tween, KillStopsAndAFreedTargetEndsTheTween) {
  auto t = Tween::create();
  float v = 0;
  bool done = false;
  t->tween_float([&](float x) { v = x; }, 0, 1, 1.0);
  t->finished.connect([&] { done = true; });
  t->step(0.5);
  t->kill();
  EXPECT_FALSE(t->step(0.5));
  // kill() leaves the value where it was, neither jumping to the end nor emitting finished.
  EXPECT_FLOAT_EQ(v, 0.5f);
  EXPECT_FALSE(done);

  auto node = std::make_unique<Node3D>();
  auto m = Tween::create();
  m->tween_position(node.get(), Vec3(1), 1.0);
  m->step(0.25);
  // The tween was given a raw pointer and no bound node, so it must notice by itself that the
  // target is gone before it writes a position.
  node.reset();
  EXPECT_FALSE(m->step(0.25));
  EXPECT_FALSE(m->is_valid());
}
