// The rewards hub as a player sees it in the game window: the launchers on the HUD,
// then the open panel with its expeditions block, objective section and daily rows,
// at 1152 x 648 and in the touch layout. Pictures under build/<preset>/render-shots.
#include "core/player.h"
#include "engine/ui/ui.h"
#include "island/daily_quests.h"
#include "island/expeditions.h"
#include "island/island_survival.h"
#include "island/objective_modal.h"
#include "island/progression_shop.h"
#include "island/rewards_hub.h"
#include "tests/interface/game_window_shots.h"

namespace {

using engine::Color;
using engine::Vec2;
using engine::ui::Rect2;
using window_shots::inside;
using window_shots::luma;
using window_shots::overlaps;


class HubRender : public window_shots::GameWindowShots {
protected:
  // A morning's play: a camp at level 1, some points, an expedition under way and
  // a few daily tasks done.
  void play_a_little(game::Survival* g) {
    g->island->camp_level_ = 1;
    g->progression->points_value = 34;
    g->island->add_material("food", 4);
    g->expeditions->active = true;
    g->expeditions->progress = 48.6;
    g->daily_quests->counts = {{"wood", 10}, {"herb", 3}, {"gold", 3}, {"ore", 5}, {"walk", 72}};
    g->daily_quests->claim_task(0);
  }
  // The panel, its header and the rows of each section, checked as a player would:
  // everything inside the panel, nothing over anything else.
  void check_open_hub(game::RewardsHub* hub, Vec2 screen, const engine::Image& img) {
    const Rect2 panel = hub->panel->global_rect();
    const float width = std::min(720.0f, screen.x - 32.0f);
    EXPECT_NEAR(panel.size.x, width, 0.5f);
    EXPECT_NEAR(panel.size.y, screen.y - 32.0f, 0.5f);
    EXPECT_NEAR(panel.position.x, (screen.x - width) * 0.5f, 1.0f);
    // The header: title, Claim All and X side by side inside the panel, above the list.
    auto* title = hub->panel->find_child_of<engine::ui::Label>("Title", true);
    ASSERT_NE(title, nullptr);
    for (const Rect2& r : {title->global_rect(), hub->claim_all_action->global_rect(), hub->close_action->global_rect()}) {
      EXPECT_TRUE(inside(r, panel));
      EXPECT_LE(r.end().y, hub->scroll->global_rect().position.y + 0.5f);
    }
    EXPECT_FALSE(overlaps(title->global_rect(), hub->claim_all_action->global_rect()));
    EXPECT_FALSE(overlaps(hub->claim_all_action->global_rect(), hub->close_action->global_rect()));
    EXPECT_FALSE(hub->claim_all_action->is_disabled()) << "the gold task waits";
    // The sections stack without overlapping.
    std::vector<Rect2> items;
    for (const auto& c : hub->list->children())
      if (auto* control = dynamic_cast<engine::ui::Control*>(c.get()); control && control->is_visible())
        items.push_back(control->global_rect());
    ASSERT_GE(items.size(), 4u);
    for (std::size_t i = 0; i + 1 < items.size(); ++i) EXPECT_FALSE(overlaps(items[i], items[i + 1])) << i;
    // The frame's own dark teal (#122329) just inside its border; the shade dims the world.
    const Color bg = at(img, panel.position.x + 6, panel.center().y);
    EXPECT_NEAR(bg.g, 0x23 / 255.0f, 0.06f);
    EXPECT_LT(luma(bg), 0.15f);
    if (panel.position.x > 12.0f) EXPECT_LT(luma(at(img, panel.position.x * 0.5f, screen.y * 0.5f)), 0.2f);
  }
  // Scrolls the list until `control` is in view.
  void reveal(game::RewardsHub* hub, const engine::ui::Control* control) {
    const float top = control->global_rect().position.y - hub->list->global_rect().position.y;
    hub->scroll->set_scroll_vertical(static_cast<int>(std::max(0.0f, top - 8.0f)));
  }
};

TEST_F(HubRender, TheLaunchersThenTheOpenHubWithEachSection) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  game::RewardsHub* hub = g->rewards_hub;
  ASSERT_NE(hub, nullptr);
  play_a_little(g);
  shot("rewards_hud.png", 4);
  // The launcher beside the shop's, clear of the shop, goal and daily launchers.
  const Rect2 rewards = hub->launcher->global_rect();
  EXPECT_EQ(hub->launcher->text(), "Rewards [J]");
  for (const game::HudIconButton* other : {g->progression->launcher, g->objectives->launcher, g->daily_quests->launcher}) {
    EXPECT_FALSE(overlaps(rewards, other->global_rect())) << other->name();
    if (auto* caption = other->caption()) EXPECT_FALSE(overlaps(rewards, caption->global_rect())) << other->name();
  }
  EXPECT_NEAR(rewards.position.y, g->progression->launcher->global_rect().position.y, 0.5f);

  hub->open();
  ASSERT_TRUE(hub->is_open());
  const Vec2 screen = window_->canvas_size();
  const engine::Image top = shot("rewards_hub.png", 4);
  ASSERT_FALSE(top.empty());
  check_open_hub(hub, screen, top);
  EXPECT_FALSE(hub->launcher->is_visible_in_tree()) << "launchers hide under the open hub";
  EXPECT_TRUE(inside(g->expeditions->route_label->global_rect(), hub->scroll->global_rect()));
  EXPECT_EQ(g->expeditions->route_label->text(),
            "Scout the trail\nProgress: 48 / 120 metres outside camp\nReward: 15 points, 2 planks\n"
            "Close this menu and walk outside camp. Distance adds up automatically; teleporting does not count.");

  reveal(hub, hub->objective_section);
  shot("rewards_hub_objectives.png", 3);
  auto* stage0 = hub->objective_section->find_child_of<engine::ui::Control>("Stage0", false);
  ASSERT_NE(stage0, nullptr);
  EXPECT_TRUE(inside(stage0->global_rect(), hub->scroll->global_rect()));
  EXPECT_EQ(stage0->find_child_of<engine::ui::Button>("Action", true)->text(), "Claim");

  reveal(hub, g->daily_quests->rows);
  shot("rewards_hub_daily.png", 3);
  auto* gold = g->daily_quests->rows->find_child_of<engine::ui::Control>("Quest_gold", false);
  ASSERT_NE(gold, nullptr);
  EXPECT_TRUE(inside(gold->global_rect(), hub->scroll->global_rect()));
  auto* action = gold->find_child_of<engine::ui::Button>("Action", true);
  EXPECT_TRUE(inside(action->global_rect(), gold->global_rect()));
  EXPECT_FALSE(overlaps(action->global_rect(), gold->find_child_of<engine::ui::Label>("Text", true)->global_rect()));
  // Scrolled to the end: the last bonus row can be reached.
  hub->scroll->set_scroll_vertical(hub->scroll->max_scroll_vertical());
  shot("rewards_hub_end.png", 3);
  auto* last = g->daily_quests->rows->find_child_of<engine::ui::Control>("Bonus_10", false);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(inside(last->global_rect(), hub->scroll->global_rect()));
}

class HubTouchRender : public HubRender {
protected:
  std::vector<std::string> arguments() const override { return {"--test-mode", "--mobile-preview"}; }
  void window_options(engine::GameWindow::Options& o) const override {
    o.width = 1152;
    o.height = 648;
    o.mobile_layout = true;
  }
};

TEST_F(HubTouchRender, TheHubInTheTouchLayout) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->player->mobile_mode);
  game::RewardsHub* hub = g->rewards_hub;
  play_a_little(g);
  shot("rewards_touch_hud.png", 4);
  EXPECT_NEAR(hub->launcher->global_rect().size.x, game::HudIconButton::TOUCH_SIDE, 0.5f);
  hub->open();
  const engine::Image img = shot("rewards_touch_hub.png", 4);
  ASSERT_FALSE(img.empty());
  check_open_hub(hub, window_->canvas_size(), img);
  reveal(hub, g->daily_quests->rows);
  shot("rewards_touch_daily.png", 3);
}

}  // namespace
