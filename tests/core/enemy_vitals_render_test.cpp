/*
 * Renders the overhead vitals of one creature and reads the outcome back from pixels and from the
 * renderer's label count. The fixture builds a dark blue scene with a body, a creature state and a
 * camera. A change to the state shows only after ev::display has passed it to the body's nodes and
 * frame() has drawn them, so the test keeps that order throughout.
 */
#include <gtest/gtest.h>

#include "core/enemy_levels.h"
#include "core/enemy_vitals.h"
#include "engine/render/environment.h"
#include "tests/engine/render/render_test_util.h"

using render_test::RenderFixture;
namespace ev = game::enemy_vitals;

namespace {

// Width in pixels of the longest run of white pixels on row `y`.
int white_run(const engine::Image& img, int y) {
  int best = 0, run = 0;
  for (int x = 0; x < img.width(); ++x) {
    const engine::Color c = img.get_pixel(x, y);
    // Any other pixel resets the run, so separate white patches, such as letters, do not add up to
    // a bar.
    run = (c.r > 0.95f && c.g > 0.95f && c.b > 0.95f) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

}  // namespace

class VitalsView : public RenderFixture {
protected:
  void SetUp() override {
    RenderFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before tree is used.
    if (HasFatalFailure()) return;
    auto* we = tree.root()->add<engine::WorldEnvironment>();
    we->environment = std::make_shared<engine::Environment>();
    we->environment->background = engine::Environment::Background::Color;
    we->environment->background_color = engine::Color(0.1f, 0.2f, 0.4f);
    body = tree.root()->add<engine::Node3D>("Raptor");
    state.hp = 1;
    game::enemy_levels::apply(state, 1, "wolf");  // size 1
    cam = tree.root()->add<engine::Camera3D>("Camera");
  }
  void look_from(float distance) {
    const engine::Vec3 top(0.0f, static_cast<float>(ev::DEFAULT_VITALS_HEIGHT), 0.0f);
    // The camera looks straight at the vitals' origin, which puts the health bar on the image's
    // middle row.
    cam->set_position(top + engine::Vec3(0, 0, distance));
    cam->look_at(top);
  }
  engine::Node3D* body = nullptr;
  engine::Camera3D* cam = nullptr;
  game::EnemyState state;
};

TEST_F(VitalsView, BarsShowTheHealthShareAndTheTitleOnlyNearby) {
  ev::display(body, state, "");
  look_from(4.0f);
  engine::Image full = frame();
  save(full, "enemy_vitals_full");
  EXPECT_EQ(renderer->stats().labels, 1);
  const int row = H / 2;  // the health bar sits on the vitals' origin
  const int full_w = white_run(full, row);
  EXPECT_GT(full_w, 20);  // 1 m wide seen from 4 m

  state.hp = *state.max_hp * 0.5;
  ev::display(body, state, "");
  engine::Image half = frame();
  save(half, "enemy_vitals_half");
  EXPECT_NEAR(white_run(half, row), full_w / 2.0, 2.0);
  // The title stands above the bar: text pixels over the centre, none below it.
  bool text_above = false;
  for (int y = 0; y < row - 3; ++y)
    if (!(half.get_pixel(W / 2, y) == full.get_pixel(0, 0))) text_above = true;
  EXPECT_TRUE(text_above);

  // The label count belongs to the last drawn frame, so the scene is drawn again after each move
  // of the camera.
  look_from(70.0f);
  frame();
  EXPECT_EQ(renderer->stats().labels, 0);  // beyond 60 m
  look_from(50.0f);
  engine::Image mid = frame();
  save(mid, "enemy_vitals_50m");
  EXPECT_EQ(renderer->stats().labels, 1);

  // A defeated creature shows nothing.
  state.hp = 0;
  ev::display(body, state, "");
  look_from(4.0f);
  engine::Image gone = frame();
  EXPECT_EQ(white_run(gone, row), 0);
  EXPECT_EQ(renderer->stats().labels, 0);
}
