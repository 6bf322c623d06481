// The navigation HUD over the island, drawn by the game window's interface pass as
// the game wires it: the minimap at the start point, then deep in the crystal cave
// with its gem labels. The pictures are kept under build/<preset>/render-shots.
#include "core/player.h"
#include "core/environment_art.h"
#include "interface/fantasy_ui.h"
#include "interface/navigation_hud.h"
#include "island/island_survival.h"
#include "tests/interface/game_window_shots.h"

namespace {

using engine::Color;
using window_shots::luma;
using NavRender = window_shots::GameWindowShots;

TEST_F(NavRender, TheMinimapOverTheIslandAndTheCaveLabels) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  auto* nav = dynamic_cast<game::NavigationHud*>(g->presentation->navigation);
  ASSERT_NE(nav, nullptr);
  // The starter raptor beside the player: its pin sits under the arrow, which is
  // drawn last, over every pin.
  g->animal->set_global_position(g->player->global_position() + engine::Vec3(0.3f, 0.0f, 0.0f));
  for (game::EnemyState& r : g->island->enemies) r.hp = 0.0;  // the raptor's pin alone
  const engine::Image start = shot("navigation_hud.png", 40);
  ASSERT_EQ(nav->drawn.enemy_pins.size(), 1u);
  ASSERT_FALSE(start.empty());
  // The picture fills the square round the centre: mostly terrain colours, not the sky.
  const engine::Vec2 c = game::NavigationHud::map_center();
  int terrain = 0, samples = 0;
  for (float y = c.y - 80; y <= c.y + 80; y += 8)
    for (float x = c.x - 80; x <= c.x + 80; x += 8) {
      const Color px = at(start, x, y);
      ++samples;
      // grass (green strongest) or water (blue strongest, darker than the sky)
      if ((px.g > px.r && px.g >= px.b) || (px.b > px.r && luma(px) < 0.5f)) ++terrain;
    }
  EXPECT_GT(terrain, samples * 7 / 10);
  // The pale arrow at the centre, a little toward its tip.
  ASSERT_EQ(nav->drawn.arrow.size(), 3u);
  const engine::Vec2 inside = (nav->drawn.arrow[0] * 2.0f + nav->drawn.arrow[1] + nav->drawn.arrow[2]) * 0.25f;
  EXPECT_GT(luma(at(start, inside.x, inside.y)), 0.8f);
  // The frame's dark box left of the picture.
  EXPECT_LT(luma(at(start, c.x - game::NavigationHud::MAP_RADIUS - 5, c.y)), 0.15f);

  // Deep in the cave among the gems, first person, looking down the corridor.
  const game::OreDeposit* deep = nullptr;
  for (const auto& d : g->deposits)
    if (d.node && game::NavigationHud::is_cave_deposit(d.node->global_position())) deep = &d;
  ASSERT_NE(deep, nullptr);
  const engine::Vec3 gem = deep->node->global_position();
  g->player->gravity = 0;
  g->player->velocity = engine::Vec3(0);
  g->player->camera_mode = 0;
  const float z = gem.z + 5.0f;
  g->player->set_position(engine::Vec3(0.0f, static_cast<float>(game::EnvironmentArt::cave_floor(z)) + 0.2f, z));
  g->player->yaw = 0.0f;
  g->player->_update_camera();
  const engine::Image cave = shot("navigation_hud_cave.png", 40);
  ASSERT_TRUE(nav->player_is_in_cave());
  EXPECT_FALSE(nav->drawn.mine_pins.empty()) << "gold pins for the nearby gems";
  EXPECT_FALSE(nav->drawn.captions.empty()) << "labels over the gems";
  if (!nav->drawn.captions.empty()) {
    const engine::ui::Rect2 box = nav->drawn.captions[0].box;
    EXPECT_LT(luma(at(cave, box.position.x + 3, box.center().y)), 0.2f) << "the label's dark box";
  }
}

}  // namespace
