// A building piece's placement preview in the real game window: a see-through wall
// tinted green where it may stand, then red at the same spot once the planks run
// out, with the hint box and the placement controls at the bottom; then the
// island panel. The pictures
// are kept under build/<preset>/render-shots.
#include <cmath>

#include "core/environment_art.h"
#include "core/player.h"
#include "engine/render/camera3d.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"
#include "tests/interface/game_window_shots.h"

namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

class BuildingRender : public window_shots::GameWindowShots {
protected:
  // The share of sampled pixels in a band around a canvas point where `channel` beats the
  // other two by a margin: the preview's tint showing through.
  float tint_share(const engine::Image& img, Vec2 centre, int channel) {
    int hits = 0, samples = 0;
    for (float dy = -8.0f; dy <= 8.0f; dy += 4.0f)
      for (float dx = -50.0f; dx <= 50.0f; dx += 5.0f) {
        const Color c = at(img, centre.x + dx, centre.y + dy);
        const float v[3] = {c.r, c.g, c.b};
        ++samples;
        if (v[channel] > v[(channel + 1) % 3] + 0.12f && v[channel] > v[(channel + 2) % 3] + 0.12f) ++hits;
      }
    return float(hits) / float(samples);
  }
};

TEST_F(BuildingRender, AnAllowedPreviewIsGreenAndARefusedOneRed) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  game::IslandSurvival* island = g->island;
  ASSERT_NE(island, nullptr);
  g->weather_time = 200.0;  // a dry spring day
  game::EnvironmentArt* art = g->terrain();
  const float x = -32.0f, z = -40.0f;
  const Vec3 spot(x, float(art->height_at(x, z)), z);
  island->add_plot(spot);
  island->rebuild_ground(spot);  // the rocks beside it are cleared away
  g->progression->skills["construction"] = 1;
  island->materials = {{"planks", 20}, {"blocks", 20}, {"food", 2}};

  game::Player& p = *g->player;
  p.gravity = 0;
  p.velocity = Vec3(0);
  p.set_physics_process(false);
  p.camera_mode = 1;
  p.set_global_position(spot + Vec3(0.0f, 0.0f, 7.0f));
  p.yaw = 0.0f;
  p.pitch = -0.25f;
  p._update_camera();

  island->angle = 0.0;
  island->start_placement("wall");
  island->context_target = spot;
  island->has_context_target = true;
  const engine::Image allowed = shot("building_preview_allowed.png", 20);
  ASSERT_NE(p.camera, nullptr);
  const Vec2 view = p.camera->viewport_size();
  Vec2 lintel = p.camera->unproject_position(spot + Vec3(0.0f, 2.5f, -1.8f));
  if (view.x > 0 && view.y > 0) lintel *= window_->canvas_size() / view;
  EXPECT_EQ(island->hint_label->text().substr(0, 12), "Ready: Wall\n");
  EXPECT_GT(tint_share(allowed, lintel, 1), 0.3f) << "the wall shows green";
  EXPECT_LT(tint_share(allowed, lintel, 0), 0.05f);

  island->materials["planks"] = 0;
  const engine::Image refused = shot("building_preview_refused.png", 4);
  EXPECT_EQ(island->hint_label->text().substr(0, 14), "Need 3 planks.");
  EXPECT_TRUE(island->place_button->is_disabled());
  EXPECT_GT(tint_share(refused, lintel, 0), 0.3f) << "the wall shows red";
  EXPECT_LT(tint_share(refused, lintel, 1), 0.05f);

  // The island panel over the same view, its header buttons side by side.
  island->cancel_placement();
  island->build_feedback = "Need 3 planks. Refine wood / gold at the forge in Build.";
  island->toggle();
  ASSERT_TRUE(island->panel_open());
  shot("island_panel.png", 4);
  auto* shop = island->panel->find_child_of<engine::ui::Button>("BackToShop", true);
  auto* close = island->panel->find_child_of<engine::ui::Button>("CloseMenu", true);
  ASSERT_NE(shop, nullptr);
  ASSERT_NE(close, nullptr);
  EXPECT_FALSE(shop->global_rect().intersects(close->global_rect()));
  const engine::ui::Rect2 frame = island->panel->global_rect(), button = close->global_rect();
  EXPECT_EQ(frame.intersection(button), button) << "the close button lies inside the panel";
}

}  // namespace
