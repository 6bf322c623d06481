// What the first hour looks like, in the real game window: the start view with the
// raptor's "Lv." title at its small screen size, the cliff boulders on the ground
// beside the trail, and the touch layout on a 16:9 and a 20:9 phone with no HUD
// control over a touch button. The pictures are kept under build/<preset>/render-shots.
#include <algorithm>
#include <cmath>

#include "core/environment_art.h"
#include "core/player.h"
#include "engine/render/camera3d.h"
#include "engine/render/label3d.h"
#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "interface/hud_icon_button.h"
#include "interface/mobile_controls.h"
#include "tests/interface/game_window_shots.h"

namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;
using window_shots::luma;
using FirstHour = window_shots::GameWindowShots;

void look(game::Player& p, const Vec3& at, float yaw) {
  p.gravity = 0;
  p.velocity = Vec3(0);
  p.set_physics_process(false);
  p.set_global_position(at);
  p.yaw = yaw;
  p._update_camera();
}

TEST_F(FirstHour, TheRaptorsLevelTitleIsSmallAtTheStart) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  // The start point in first person, looking at the raptor's home 16 m to the
  // north-east.
  const Vec3 home = game::Survival::animal_home;
  const Vec3 start(0.0f, 0.2f, 5.0f);
  g->player->camera_mode = 0;
  g->weather_time = 200.0;  // past the first spring shower, whose dimming greys the white title
  look(*g->player, start, std::atan2(-(home.x - start.x), -(home.z - start.z)));
  const engine::Image view = shot("start_view_raptor_label.png", 30);
  auto* title = dynamic_cast<engine::Label3D*>(g->animal->find_child("EnemyVitals", false)->find_child("Title", false));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text, "Lv. 1");
  // Where the title stands on screen: the block of rows with white text just above
  // its anchor is no more than 3 % of the canvas high.
  engine::Camera3D* cam = g->player->camera;
  ASSERT_TRUE(cam && !cam->is_position_behind(title->global_position()));
  const Vec2 anchor = cam->unproject_position(title->global_position());
  const float canvas_h = window_->canvas_size().y;
  // A row of the title's glyphs holds pure white (the pale sky stays below 0.95).
  auto white_row = [&](float y) {
    for (float x = anchor.x - 25.0f; x <= anchor.x + 25.0f; x += 1.0f) {
      const Color c = at(view, x, y);
      if (std::min({c.r, c.g, c.b}) > 0.97f) return true;
    }
    return false;
  };
  float y = anchor.y + 2.0f;
  while (y > anchor.y - 0.1f * canvas_h && !white_row(y)) y -= 1.0f;
  int text_rows = 0;
  for (; white_row(y); y -= 1.0f) ++text_rows;
  EXPECT_GT(text_rows, 6) << "the title is drawn at " << anchor.x << ", " << anchor.y;
  EXPECT_LE(text_rows, static_cast<int>(0.03f * canvas_h) + 1) << "and small: " << text_rows << " rows from y " << y << ", anchor " << anchor.y;
}

TEST_F(FirstHour, TheCliffBouldersRestOnTheGround) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  // East of the trail, in first person, looking east along the cliff row; the
  // raptor out of the way.
  g->animal_health = 0.0;
  g->animal_state.hp = 0.0;
  g->animal->hide();
  g->player->camera_mode = 0;
  look(*g->player, Vec3(16.0f, 1.6f, 2.0f), -0.84f);
  g->player->pitch = -0.05f;
  g->player->_update_camera();
  const engine::Image view = shot("cliff_boulders.png", 30);
  // No sky under the horizon: the lower half of the picture is ground and rock.
  int sky = 0, samples = 0;
  const Vec2 canvas = window_->canvas_size();
  for (float y = canvas.y * 0.55f; y < canvas.y; y += 12.0f)
    for (float x = 0.0f; x < canvas.x; x += 12.0f) {
      const Color c = at(view, x, y);
      ++samples;
      if (c.b > c.r + 0.08f && c.b > c.g && luma(c) > 0.55f) ++sky;
    }
  EXPECT_LT(sky, samples / 50) << "sky shows under the boulders";
}

// The touch layout as a phone shows it: the 1152 x 648 base widened to the screen.
class TouchShots : public window_shots::GameWindowShots, public ::testing::WithParamInterface<Vec2> {
protected:
  std::vector<std::string> arguments() const override { return {"--test-mode", "--mobile-preview"}; }
  void window_options(engine::GameWindow::Options& o) const override {
    o.width = static_cast<int>(GetParam().x);
    o.height = static_cast<int>(GetParam().y);
    o.mobile_layout = true;
  }
};

TEST_P(TouchShots, NoHudControlCoversATouchButton) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->mobile_controls, nullptr);
  // Stand-ins for the launchers whose owners land later.
  engine::Node* layer = g->make_overlay(30);
  for (const char* kind : {"settings", "shop", "objective", "daily", "minions"})
    layer->add<game::HudIconButton>(std::string("StandIn_") + kind)->setup(kind, true);
  look(*g->player, Vec3(0.0f, 0.2f, 5.0f), 0.0f);
  const Vec2 size = GetParam();
  const std::string name = "touch_layout_" + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)) + ".png";
  shot(name, 10);
  const Vec2 canvas = window_->canvas_size();
  EXPECT_NEAR(canvas.y, 648.0f, 0.5f);
  EXPECT_NEAR(canvas.x / canvas.y, size.x / size.y, 0.01f);
  game::MobileControls* mc = g->mobile_controls;
  std::vector<engine::ui::Button*> buttons;
  tree_->root()->find_all(buttons);
  for (engine::ui::Button* b : buttons) {
    if (!b->is_visible_in_tree()) continue;
    const engine::ui::Rect2 box = b->global_rect();
    auto meets = [&](Vec2 c, float r) { return glm::distance(glm::clamp(c, box.position, box.end()), c) < r; };
    for (const auto& [touch, square] : mc->buttons)
      EXPECT_FALSE(meets(square.position + square.size * 0.5f, square.size.x * 0.5f)) << b->name() << " over " << touch;
    EXPECT_FALSE(meets(mc->center, mc->radius)) << b->name() << " over the stick";
  }
}

INSTANTIATE_TEST_SUITE_P(Phones, TouchShots, ::testing::Values(Vec2(1152, 648), Vec2(1440, 648)),
                         [](const auto& info) { return std::to_string(int(info.param.x)) + "x" + std::to_string(int(info.param.y)); });

}  // namespace
