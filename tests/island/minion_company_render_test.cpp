// The minion company as a player sees it at 1152 x 648: three units at work by the
// diamond vein (one mining, two fighting a creature), then the roster menu over the
// shade. The pictures are kept under build/<preset>/render-shots.
#include <cmath>
#include <numbers>

#include "core/environment_art.h"
#include "core/player.h"
#include "engine/physics/character_body_3d.h"
#include "engine/render/camera3d.h"
#include "engine/ui/ui.h"
#include "island/adventure_growth.h"
#include "island/island_survival.h"
#include "island/minion_company.h"
#include "island/progression_shop.h"
#include "tests/interface/game_window_shots.h"

namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;
using engine::ui::Rect2;
using window_shots::luma;
using MinionRender = window_shots::GameWindowShots;

TEST_F(MinionRender, ThreeUnitsAtWorkThenTheRoster) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(window_->canvas_size(), Vec2(1152, 648));
  game::MinionCompany* company = g->minions;
  ASSERT_NE(company, nullptr);
  g->adventure->level_five_minion_claimed = true;
  g->xp["combat"] = 900.0;
  g->progression->points_value = 420;
  const game::EnvironmentArt* art = g->terrain();
  auto ground = [&](float x, float z, float lift) { return Vec3(x, float(art->height_at(x, z)) + lift, z); };
  for (game::EnemyState& r : g->island->enemies) {
    r.home = ground(300.0f, 300.0f, 0.1f);
    r.body_node()->set_global_position(r.home);
  }
  // The player stands back from the diamond vein, the camera overhead.
  const Vec3 vein = g->deposits[1].node->global_position();
  g->player->set_global_position(ground(vein.x + 8.0f, vein.z + 6.0f, 0.1f));
  g->player->yaw = float(std::atan2(8.0, 6.0));
  g->player->camera_mode = 2;
  g->player->velocity = Vec3(0.0f);
  g->player->_update_camera();
  company->spawn(vein + Vec3(1.2f, 0.0f, 0.4f), "Miner");
  company->spawn(vein + Vec3(3.5f, 0.0f, 1.0f), "Scout");
  company->spawn(vein + Vec3(-1.0f, 0.0f, 2.5f), "Guard");
  ASSERT_TRUE(company->order(0, "mine", 1));
  game::EnemyState& foe = g->island->enemies[0];
  foe.home = ground(vein.x + 2.5f, vein.z + 2.8f, 0.1f);
  foe.body_node()->set_global_position(foe.home);
  foe.hp = 5000.0;
  foe.max_hp = 5000.0;
  ASSERT_TRUE(company->order(1, "attack", 0));
  ASSERT_TRUE(company->order(2, "attack", 0));

  const engine::Image work = shot("minions_at_work.png", 90);
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(company->units[0].status, "Mining");
  EXPECT_LT(g->deposits[1].remaining, 16);
  // Each unit stands in view, below the top of the screen, with its label over it.
  const engine::Camera3D* camera = g->player->camera;
  ASSERT_NE(camera, nullptr);
  const Vec2 view = camera->viewport_size();
  for (const game::MinionUnit& u : company->units) {
    const Vec3 at = u.body_node()->global_position();
    ASSERT_FALSE(camera->is_position_behind(at));
    const Vec2 p = camera->unproject_position(at + Vec3(0.0f, 0.6f, 0.0f));
    EXPECT_GT(p.x, 0.0f);
    EXPECT_LT(p.x, view.x);
    EXPECT_GT(p.y, 0.0f);
    EXPECT_LT(p.y, view.y);
  }

  // The roster over the shade.
  company->show_roster();
  ASSERT_TRUE(company->panel_open());
  const engine::Image roster = shot("minions_roster.png", 6);
  ASSERT_FALSE(roster.empty());
  const Rect2 panel = company->panel->global_rect();
  EXPECT_LE(panel.size.x, 560.0f);
  EXPECT_FLOAT_EQ(panel.size.y, 648.0f - 48.0f);
  EXPECT_NEAR(panel.center().x, 576.0f, 1.0f);
  // The panel's own dark green just inside its border; the shade darkens the world
  // beside it.
  const Color bg = at(roster, panel.position.x + 10, panel.end().y - 12);
  EXPECT_LT(luma(bg), 0.15f);
  EXPECT_GT(bg.g, bg.r);
  EXPECT_LT(luma(at(roster, 40, 600)), luma(at(work, 40, 600)) + 0.01f);
  // Every row lies inside the panel, one under the other.
  float last_bottom = panel.position.y;
  for (const auto& c : company->rows->children()) {
    auto* row = dynamic_cast<engine::ui::Control*>(c.get());
    if (!row) continue;
    const Rect2 r = row->global_rect();
    EXPECT_GE(r.position.x, panel.position.x);
    EXPECT_LE(r.end().x, panel.end().x);
    EXPECT_GE(r.position.y, last_bottom - 0.5f);
    last_bottom = r.end().y;
  }
  EXPECT_LT(last_bottom, panel.end().y);
}

}  // namespace
