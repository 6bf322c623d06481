// The shop as a player sees it in the game window at 1152 x 648: the HUD's points
// chip and level panel after a few purchases, then the open shop panel. The
// pictures are kept under build/<preset>/render-shots.
#include <cmath>

#include "core/player.h"
#include "engine/ui/ui.h"
#include "interface/fantasy_ui.h"
#include "interface/navigation_hud.h"
#include "island/adventure_growth.h"
#include "island/lookout_trail.h"
#include "island/progression_shop.h"
#include "tests/interface/game_window_shots.h"

namespace {

using engine::Color;
using engine::Vec2;
using engine::ui::Rect2;
using window_shots::inside;
using window_shots::luma;
using window_shots::overlaps;
using ShopRender = window_shots::GameWindowShots;


TEST_F(ShopRender, ThePointsChipAndLevelAfterPurchasesThenTheOpenPanel) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(window_->canvas_size(), Vec2(1152, 648));
  auto* nav = dynamic_cast<game::NavigationHud*>(g->presentation->navigation);
  ASSERT_NE(nav, nullptr);
  game::ProgressionShop* shop = g->progression;
  shot("progression_start.png", 2);
  // 300 points, 35 XP toward the next level; then a sword, armour and a level.
  shop->points_value = 300;
  g->xp["mining"] = 35;
  ASSERT_TRUE(shop->buy_sword(2));
  ASSERT_TRUE(shop->buy("armor"));
  ASSERT_TRUE(shop->buy_character_level());
  EXPECT_EQ(shop->points_value, 140);
  // Armour and suit of higher tiers bought earlier: the outfit shows on the character.
  g->equipment["armor"] = 4;
  shop->suit = 3;
  g->tell("Ready.");

  const engine::Image hud = shot("progression_hud.png", 30);
  ASSERT_FALSE(hud.empty());
  ASSERT_TRUE(nav->drawn.level_panel);
  const Rect2 chip = nav->drawn.chip;
  const Rect2 level = *nav->drawn.level_panel;
  EXPECT_FALSE(overlaps(chip, level));
  // The chip's gold coin, and its dark box beside the text.
  EXPECT_GT(at(hud, chip.position.x + 24, chip.position.y + chip.size.y * 0.5f).r, 0.7f);
  EXPECT_LT(luma(at(hud, chip.end().x - 4, chip.position.y + 4)), 0.25f);
  // The level track: gold up to 35 of 100, dark after it.
  const float track_x = level.position.x + 14, track_w = level.size.x - 28, track_y = level.position.y + 35;
  EXPECT_GT(at(hud, track_x + track_w * 0.2f, track_y).r, 0.6f);
  EXPECT_LT(luma(at(hud, track_x + track_w * 0.6f, track_y)), 0.2f);
  EXPECT_EQ(g->adventure->level_notice, "LEVEL UP!  Level 2");

  // The panel, fitted to the screen by modal closing.
  shop->toggle();
  ASSERT_TRUE(shop->panel_open());
  const engine::Image open = shot("progression_shop.png", 10);
  ASSERT_FALSE(open.empty());
  const Rect2 panel = shop->panel->global_rect();
  EXPECT_TRUE(inside(panel, Rect2(Vec2(0), Vec2(1152, 648))));
  EXPECT_EQ(panel.position.y, 20.0f);
  // The frame's own dark blue-green (#091923) just inside its border.
  const Color bg = at(open, panel.position.x + 8, panel.center().y);
  EXPECT_NEAR(bg.b, 0x23 / 255.0f, 0.05f);
  EXPECT_LT(luma(bg), 0.12f);
  // The heading, the close "X" and the balance inside the panel, above the list.
  auto* close = shop->panel->find_child_of<engine::ui::Button>("CloseMenu", true);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), "X");
  EXPECT_TRUE(inside(close->global_rect(), panel));
  EXPECT_GE(close->global_rect().size.x, 60.0f);
  EXPECT_TRUE(inside(shop->balance_label->global_rect(), panel));
  EXPECT_EQ(shop->balance_label->text(), "YOUR BALANCE: 140 ADVENTURE POINTS");
  EXPECT_LE(shop->balance_label->global_rect().end().y, shop->scroll->global_rect().position.y + 0.5f);
  // Cards stack without overlapping; each card's action sits inside its card.
  std::vector<Rect2> cards;
  for (const auto& c : shop->rows->children())
    if (auto* control = dynamic_cast<engine::ui::Control*>(c.get())) cards.push_back(control->global_rect());
  ASSERT_GT(cards.size(), 10u);
  for (std::size_t i = 0; i + 1 < cards.size(); ++i) EXPECT_FALSE(overlaps(cards[i], cards[i + 1])) << i;
  auto* level_action = shop->panel->find_child_of<engine::ui::Button>("CharacterLevelAction", true);
  auto* level_card = shop->panel->find_child_of<engine::ui::Control>("CharacterLevelCard", true);
  ASSERT_TRUE(level_action && level_card);
  EXPECT_TRUE(inside(level_action->global_rect(), level_card->global_rect()));
  EXPECT_TRUE(inside(level_card->global_rect(), shop->scroll->global_rect()));
  // The HUD hides under the open shop.
  EXPECT_FALSE(nav->is_visible());

  // Halfway down: the sword cards.
  shop->scroll->set_scroll_vertical(shop->scroll->max_scroll_vertical() / 2);
  EXPECT_FALSE(shot("progression_shop_swords.png", 4).empty());
  // Scrolled to the end: the tiered cards.
  shop->scroll->set_scroll_vertical(shop->scroll->max_scroll_vertical());
  const engine::Image end = shot("progression_shop_end.png", 4);
  ASSERT_FALSE(end.empty());
  auto* construction = shop->panel->find_child_of<engine::ui::Control>("Card_construction", true);
  ASSERT_NE(construction, nullptr);
  EXPECT_TRUE(inside(construction->global_rect(), shop->scroll->global_rect())) << "the last card can be reached";
}

// The lookout trail from its rest stop, looking up the deck toward the summit.
TEST_F(ShopRender, TheLookoutTrailClimbsOnItsPostsUnderTheSky) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  const engine::Vec3 from = game::lookout_trail::at(3), to = game::lookout_trail::at(4);
  g->player->gravity = 0;
  g->player->velocity = engine::Vec3(0);
  g->player->set_global_position(from + engine::Vec3(0, 0.3f, 0));
  g->player->yaw = std::atan2(-(to.x - from.x), -(to.z - from.z));
  g->player->_update_camera();
  const engine::Image trail = shot("lookout_trail.png", 20);
  ASSERT_FALSE(trail.empty());
  // The deck below the character: the tinted ground, neither sky blue nor black.
  const Color deck = at(trail, 576, 560);
  EXPECT_FALSE(deck.b > deck.r && deck.b > 0.5f) << "no sky through the deck";
  EXPECT_GT(luma(deck), 0.08f);
}

}  // namespace
