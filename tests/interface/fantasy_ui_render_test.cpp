// The HUD over the island, drawn by the game window's interface pass as the game
// wires it: the start point, then the forge open at the workbench. The pictures are
// kept under build/<preset>/render-shots.
#include "core/player.h"
#include "interface/fantasy_ui.h"
#include "tests/interface/game_window_shots.h"

namespace {

using engine::Color;
using window_shots::luma;
using HudRender = window_shots::GameWindowShots;

TEST_F(HudRender, TheHudOverTheIslandAndTheOpenForge) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  game::FantasyUi* hud = g->presentation;
  g->tell("Follow the trail to the crystal cave. Mine gold and gems with your pickaxe.");
  const engine::Image start = shot("hud_start.png", 8);
  ASSERT_FALSE(start.empty());
  // The message line's ivory text stands out in the lower middle.
  const engine::ui::Rect2 line = hud->notice->global_rect();
  ASSERT_GT(line.size.y, 0);
  float brightest = 0;
  for (float x = line.position.x; x < line.end().x; x += 1)
    brightest = std::max(brightest, luma(at(start, x, line.center().y)));
  EXPECT_GT(brightest, 0.7f) << "message line text";
  // The vitals panel's dark green box.
  const engine::ui::Rect2 vitals = hud->status_panel->global_rect();
  ASSERT_TRUE(hud->status_panel->is_visible());
  const Color box = at(start, vitals.position.x + 4, vitals.end().y - 4);
  EXPECT_LT(luma(box), 0.15f);
  EXPECT_GE(box.g, box.r);

  // The forge at the workbench.
  g->player->set_position(g->camp + engine::Vec3(0.5f, 1.0f, 0.5f));
  g->player->gravity = 0;
  g->inventory["gold"] = 4;
  tree_->push_input(engine::InputEvent::key_event(engine::key::C, true));
  tree_->push_input(engine::InputEvent::key_event(engine::key::C, false));
  ASSERT_TRUE(hud->craft_panel->is_visible());
  const engine::Image forge = shot("hud_forge.png", 30);
  const engine::ui::Rect2 list = hud->craft_panel->global_rect();
  const Color inside = at(forge, list.position.x + 6, list.end().y - 6);
  EXPECT_NEAR(inside.r, 0.065f, 0.05f);
  EXPECT_NEAR(inside.g, 0.08f, 0.05f);
  // The title in the top middle and the dark cave around the panels.
  float title_bright = 0;
  const engine::ui::Rect2 t = hud->title->global_rect();
  for (float x = t.position.x; x < t.end().x; x += 1) title_bright = std::max(title_bright, luma(at(forge, x, t.center().y)));
  EXPECT_GT(title_bright, 0.7f);
  EXPECT_LT(luma(at(forge, 6, window_->canvas_size().y * 0.5f)), 0.2f);

  // The satchel, then the chapter card.
  auto tap = [&](int k) {
    tree_->push_input(engine::InputEvent::key_event(k, true));
    tree_->push_input(engine::InputEvent::key_event(k, false));
  };
  tap(engine::key::ESCAPE);
  tap(engine::key::I);
  ASSERT_TRUE(hud->inventory_panel->is_visible());
  const engine::Image satchel = shot("hud_satchel.png", 20);
  EXPECT_NEAR(at(satchel, hud->inventory_panel->global_rect().position.x + 6,
                 hud->inventory_panel->global_rect().end().y - 6).g,
              0.08f, 0.05f);
  hud->close_button->press();
  g->chapter_complete = true;
  const engine::Image card = shot("hud_card.png", 50);
  ASSERT_TRUE(hud->card_shown());
  const engine::ui::Rect2 button = hud->continue_button->global_rect();
  EXPECT_GT(button.size.x, 0);
  EXPECT_NEAR(at(card, button.position.x + 4, button.center().y).r, 0x1b / 255.0f, 0.05f);
}

}  // namespace
