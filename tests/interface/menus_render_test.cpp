// The full map over the island, the intro's clip and character choice, and the
// settings screen at 1152 x 648 and in the touch layout, drawn by the game window.
// The pictures are kept under build/<preset>/render-shots.
#include "core/player.h"
#include "engine/render/sub_viewport.h"
#include "interface/fantasy_ui.h"
#include "interface/full_map.h"
#include "interface/game_intro.h"
#include "interface/player_settings.h"
#include "tests/interface/game_window_shots.h"

namespace {

using engine::Color;
using window_shots::luma;
namespace ui = engine::ui;

class MenusRender : public window_shots::GameWindowShots {
protected:
  // The brightest luma along a control's middle line: its text shows.
  float brightest_in(const engine::Image& img, const ui::Control& c) {
    const ui::Rect2 r = c.global_rect();
    float best = 0;
    for (float x = r.position.x; x < r.end().x; x += 1) best = std::max(best, luma(at(img, x, r.center().y)));
    return best;
  }
  game::GameIntro* make_intro(bool saved) {
    auto* layer = game()->make_overlay(game::GameIntro::LAYER);
    auto* intro = layer->add<game::GameIntro>();
    intro->setup(*game(), saved);
    return intro;
  }
};

class TouchMenusRender : public MenusRender {
protected:
  std::vector<std::string> arguments() const override { return {"--test-mode", "--mobile-preview"}; }
};

TEST_F(MenusRender, TheFullMapOverTheIsland) {
  game::Survival* g = game();
  g->player->set_position(g->camp + engine::Vec3(2, 1, 2));
  g->player->gravity = 0;
  shot("map_before.png", 2);
  g->full_map->open();
  ASSERT_TRUE(g->full_map->is_visible());
  const engine::Image img = shot("full_map.png", 6);
  game::FullMap* m = g->full_map;
  const ui::Rect2 sq = m->drawn.square;
  ASSERT_GT(sq.size.x, 300.0f);
  // The page is ink; the terrain square holds greens (land) and blues (sea, south).
  const Color page = at(img, 6, 300);
  EXPECT_NEAR(page.r, 0x11 / 255.0f, 0.03f);
  EXPECT_NEAR(page.b, 0x26 / 255.0f, 0.03f);
  const Color land = at(img, sq.center().x - 60, sq.center().y - 60);
  EXPECT_GT(land.g, land.b) << "land north of the camp";
  const Color sea = at(img, sq.center().x, sq.end().y - 8);
  EXPECT_GT(sea.b, sea.r) << "the sea in the south";
  // The player's pale arrow in the middle, the heading in gold.
  EXPECT_GT(luma(at(img, m->drawn.player->x, m->drawn.player->y - 2)), 0.6f);
  EXPECT_GE(m->drawn.labels.size(), 2u);
  EXPECT_GT(brightest_in(img, *m->close_button), 0.6f);
}

TEST_F(MenusRender, TheIntroClipThenTheCharacterChoice) {
  game::GameIntro* intro = make_intro(true);
  ASSERT_NE(intro->clip, nullptr);
  intro->elapsed = 20.0;  // step 2: the raptor and the sword
  const engine::Image clip = shot("intro_clip.png", 10);
  const ui::Rect2 frame = intro->clip_frame->global_rect();
  ASSERT_GT(frame.size.x, 400.0f);
  EXPECT_NEAR(frame.size.x, 2.0f * frame.size.y, 1.0f);
  // The stage is lit: the middle of the clip is not the empty dark teal background.
  float varied = 0;
  const Color bg = at(clip, frame.position.x + 4, frame.position.y + 4);
  for (float x = frame.position.x; x < frame.end().x; x += 4)
    varied = std::max(varied, std::abs(luma(at(clip, x, frame.center().y + frame.size.y * 0.2f)) - luma(bg)));
  EXPECT_GT(varied, 0.08f);
  EXPECT_GT(brightest_in(clip, *intro->caption), 0.6f);

  intro->elapsed = 36.0;
  intro->_select_gender("Female");
  const engine::Image choice = shot("intro_choice.png", 6);
  ASSERT_TRUE(intro->choice_shown());
  ASSERT_EQ(intro->design_cards.size(), 3u);
  // Cards side by side, none over another, all on the screen.
  for (std::size_t i = 1; i < intro->design_cards.size(); ++i)
    EXPECT_LE(intro->design_cards[i - 1]->global_rect().end().x, intro->design_cards[i]->global_rect().position.x);
  const ui::Rect2 last = intro->start_button->global_rect();
  EXPECT_LE(last.end().y, window_->canvas_size().y);
  EXPECT_GT(brightest_in(choice, *intro->start_button), 0.6f);
  EXPECT_GT(brightest_in(choice, *intro->heading), 0.5f);
}

TEST_F(MenusRender, TheSettingsScreenAtDesignSize) {
  game::Survival* g = game();
  g->settings_menu->toggle();
  ASSERT_TRUE(g->settings_menu->panel_open());
  const engine::Image img = shot("settings.png", 6);
  game::PlayerSettings* s = g->settings_menu;
  const ui::Rect2 panel = s->panel->global_rect();
  EXPECT_FLOAT_EQ(panel.size.x, 740.0f);
  EXPECT_FLOAT_EQ(panel.position.y, 20.0f);
  // The heading shows inside the panel, over the panel's own dark green.
  EXPECT_GT(s->heading->global_rect().position.y, panel.position.y);
  EXPECT_GT(brightest_in(img, *s->heading), 0.45f);
  EXPECT_LT(luma(at(img, 8, 300)), 0.06f) << "the shade";
  // Scrolled to the end: the tools, two to a row, and the action row, all inside.
  s->scroll->set_scroll_vertical(s->scroll->max_scroll_vertical());
  const engine::Image end = shot("settings_end.png", 4);
  for (const char* b : {"Save progress", "Exit game"}) EXPECT_GT(brightest_in(end, *s->tools.at(b)), 0.6f) << b;
  const ui::Rect2 ret = s->return_button->global_rect();
  EXPECT_LE(ret.end().y, panel.end().y);
  EXPECT_LE(ret.end().x, panel.end().x);
  EXPECT_GT(brightest_in(end, *s->return_button), 0.6f);
  EXPECT_LE(s->tools.at("Save progress")->global_rect().end().x, s->tools.at("Load progress")->global_rect().position.x);
}

TEST_F(TouchMenusRender, TheSettingsScreenInTheTouchLayout) {
  game::Survival* g = game();
  ASSERT_TRUE(g->player->mobile_mode);
  EXPECT_EQ(g->settings_menu->quality, "Low") << "the touch controls lower the quality";
  EXPECT_EQ(g->settings_menu->view_launcher, nullptr);
  g->settings_menu->toggle();
  const engine::Image img = shot("settings_touch.png", 6);
  game::PlayerSettings* s = g->settings_menu;
  EXPECT_GT(brightest_in(img, *s->heading), 0.45f);
  EXPECT_EQ(s->graphics_selector->item_text(s->graphics_selector->selected()), "Graphics: Low (shadows off)");
  s->scroll->set_scroll_vertical(s->scroll->max_scroll_vertical());
  const engine::Image end = shot("settings_touch_end.png", 4);
  EXPECT_GT(brightest_in(end, *s->return_button), 0.6f);
}

}  // namespace
