// The home camp in the real game window at each of its three stages, seen from the
// same spot above the site north of the workbench. The pictures are kept under build/<preset>/render-shots.
#include <cmath>

#include "core/environment_art.h"
#include "core/player.h"
#include "island/camp_catalog.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "tests/interface/game_window_shots.h"

namespace {

using engine::Color;
using engine::Vec3;

class CampRender : public window_shots::GameWindowShots {
protected:
  // The share of sampled pixels of the middle of the picture that changed.
  float changed_share(const engine::Image& a, const engine::Image& b) {
    const float w = window_->canvas_size().x, h = window_->canvas_size().y;
    int changed = 0, samples = 0;
    for (float y = h * 0.2f; y < h * 0.8f; y += 8)
      for (float x = w * 0.2f; x < w * 0.8f; x += 8) {
        const Color p = at(a, x, y), q = at(b, x, y);
        ++samples;
        if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 0.1f) ++changed;
      }
    return float(changed) / float(samples);
  }
};

TEST_F(CampRender, TheCampAtEachOfItsThreeStages) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  game::IslandSurvival* isle = g->island;
  ASSERT_NE(isle, nullptr);
  g->weather_time = 200.0;  // a dry spring day
  isle->selected_design = isle->camp_designs.front();
  // The camp goes where a first build puts it: 8 m north of the workbench.
  const Vec3 site = isle->unified_camp_site();
  g->progression->points_value = 10000;
  // The player looks down at the site from the south-east, above the camp's walls.
  auto look = [&] {
    game::Player& p = *g->player;
    p.gravity = 0;
    p.velocity = Vec3(0);
    p.set_physics_process(false);
    p.set_global_position(site + Vec3(7.0f, 7.0f, 13.0f));
    p.camera_mode = 0;  // first person: the body does not stand in the view
    const Vec3 d = site - p.global_position();
    p.yaw = std::atan2(-d.x, -d.z);
    p.pitch = -0.5f;
    p._update_camera();
  };
  look();
  const engine::Image empty = shot("camp_stage_0_site.png", 20);
  engine::Image last = empty;
  for (int stage = 1; stage <= 3; ++stage) {
    ASSERT_TRUE(isle->auto_upgrade_camp()) << stage;
    look();  // the visit moved the player
    const engine::Image now = shot("camp_stage_" + std::to_string(stage) + ".png", 20);
    EXPECT_GT(changed_share(last, now), 0.01f) << "stage " << stage << " adds pieces to the view";
    last = now;
  }
  EXPECT_GT(changed_share(empty, last), 0.1f) << "the finished camp fills much of the view";
}

TEST_F(CampRender, TheDesignCardsInTheHomePanel) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  game::IslandSurvival* isle = g->island;
  g->progression->points_value = 100;  // some designs affordable, some not
  isle->toggle();
  shot("camp_design_cards.png", 10);
  auto* grid = isle->design_grid->find_child_of<engine::ui::GridContainer>("DesignCards", false);
  ASSERT_NE(grid, nullptr);
  // Every card lies inside the panel and beside, not over, its neighbours.
  const engine::ui::Rect2 panel = isle->panel->global_rect();
  std::vector<engine::ui::Rect2> cards;
  for (const auto& c : grid->children())
    if (auto* b = dynamic_cast<engine::ui::Button*>(c.get())) cards.push_back(b->global_rect());
  ASSERT_EQ(cards.size(), isle->camp_designs.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    EXPECT_GE(cards[i].position.x, panel.position.x) << i;
    EXPECT_LE(cards[i].position.x + cards[i].size.x, panel.position.x + panel.size.x) << i;
    for (std::size_t j = i + 1; j < cards.size(); ++j) EXPECT_FALSE(cards[i].intersects(cards[j])) << i << " " << j;
  }
}

}  // namespace
