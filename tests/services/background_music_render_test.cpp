// The music dialog over the game, drawn by the game window's interface pass: every
// control and text in its column, with one imported track selected. The picture is
// kept under build/<preset>/render-shots/music_dialog.png.
#include "services/background_music.h"
#include "tests/interface/game_window_shots.h"
#include "tests/services/music_fixtures.h"

namespace {

using engine::Color;
using window_shots::luma;
using MusicRender = window_shots::GameWindowShots;

TEST_F(MusicRender, TheIslandMusicDialog) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  game::BackgroundMusic* m = g->music;
  ASSERT_NE(m, nullptr);
  const auto song = dir_.path() / "Harbour%20Lights.wav";
  ASSERT_TRUE(engine::write_file_atomic(song.string(), music_fixtures::wav(1.0)));
  m->on_file_chosen(song.string());
  ASSERT_EQ(m->selected, 10);
  m->show_panel();
  const engine::Image img = shot("music_dialog.png", 6);
  ASSERT_FALSE(img.empty());

  // The dialog stands centred over a shaded game: its panel is dark, the shade around
  // it darker than the open sky would be, and its title is drawn in gold.
  const engine::ui::Rect2 r = m->dialog->global_rect();
  EXPECT_EQ(r.size, engine::Vec2(520, 612));
  EXPECT_LT(luma(at(img, r.position.x + 8, r.position.y + r.size.y * 0.5f)), 0.15f);
  EXPECT_LT(luma(at(img, r.position.x - 40, 60)), 0.5f);
  const engine::ui::Rect2 title = m->dialog->title_label()->global_rect();
  int gold = 0;
  for (float x = title.position.x; x < title.position.x + title.size.x; x += 1)
    for (float y = title.position.y; y < title.position.y + title.size.y; y += 1) {
      const Color c = at(img, x, y);
      if (c.r > 0.6f && c.g > 0.5f && c.b < 0.65f && c.r > c.b + 0.1f) ++gold;
    }
  EXPECT_GT(gold, 20) << "the gold title";

  // Every control lies inside the dialog, one below the other, none over another.
  std::vector<engine::ui::Control*> rows;
  for (engine::ui::Control* c : m->dialog->column->child_controls()) rows.push_back(c);
  ASSERT_GE(rows.size(), 9u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const engine::ui::Rect2 a = rows[i]->global_rect();
    EXPECT_GE(a.position.x, r.position.x) << rows[i]->name();
    EXPECT_LE(a.position.x + a.size.x, r.position.x + r.size.x) << rows[i]->name();
    EXPECT_GT(a.size.y, 10.0f) << rows[i]->name();
    if (i > 0) {
      const engine::ui::Rect2 b = rows[i - 1]->global_rect();
      EXPECT_GE(a.position.y, b.position.y + b.size.y) << rows[i]->name() << " under " << rows[i - 1]->name();
    }
  }
  // The texts as the player reads them.
  EXPECT_EQ(m->selector->item_text(m->selector->selected()), "My music \xc2\xb7 Harbour Lights");
  EXPECT_EQ(m->feedback->text(), "Saved on this device: Harbour Lights");
  EXPECT_FALSE(m->remove_button->is_disabled());
}

}  // namespace
