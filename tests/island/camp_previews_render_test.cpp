// The camp's previews and the camp itself in the real game window: the model preview of
// every design at camp level 3, the design thumbnails (on the island panel's cards and
// one enlarged), and the live camp at level 3 with a two-storey home and its wall
// gates. The pictures are kept under build/<preset>/render-shots.
#include <cmath>
#include <numbers>
#include <set>

#include "core/player.h"
#include "engine/ui/ui.h"
#include "island/camp_customization.h"
#include "island/camp_model_preview.h"
#include "island/home_thumbnail.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"
#include "tests/interface/game_window_shots.h"

namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;
namespace ui = engine::ui;

class CampPreviewRender : public window_shots::GameWindowShots {
protected:
  // How many distinct colours (to 1/16) a picture's sampled pixels hold: a blank view
  // has one or two.
  static int colours(const engine::Image& img) {
    std::set<int> seen;
    for (int y = 0; y < img.height(); y += 4)
      for (int x = 0; x < img.width(); x += 4) {
        const Color c = img.get_pixel(x, y);
        seen.insert(int(c.r * 15) * 256 + int(c.g * 15) * 16 + int(c.b * 15));
      }
    return int(seen.size());
  }
};

TEST_F(CampPreviewRender, EveryDesignsModelPreviewAndTheThumbnails) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  game::IslandSurvival* island = g->island;
  ASSERT_GE(island->camp_designs.size(), 5u);
  auto* layer = g->add<ui::CanvasLayer>("PreviewWall", 120);
  auto* shade = layer->add<ui::ColorRect>("Shade", Color(0.05f, 0.07f, 0.08f, 1.0f));
  shade->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  std::vector<game::CampModelPreview*> previews;
  for (std::size_t i = 0; i < 5; ++i) {
    auto* picture = layer->add<ui::TextureRect>("Preview" + std::to_string(i));
    picture->ignore_texture_size = true;
    picture->set_position({12.0f + 570.0f * float(i % 2), 12.0f + 205.0f * float(i / 2)});
    picture->set_size({552.0f, 192.0f});
    auto* p = picture->add<game::CampModelPreview>();
    p->setup(*g, island->camp_designs[i], 3);
    picture->texture = p->texture();
    previews.push_back(p);
  }
  // One thumbnail enlarged beside the last preview.
  auto* card = layer->add<ui::Button>("ThumbCard", "");
  card->set_position({600.0f, 430.0f});
  card->set_size({480.0f, 200.0f});
  card->icon_max_width = 460.0f;
  auto* thumb = card->add<game::HomeThumbnail>();
  thumb->setup(*g, island->camp_designs[1]);
  shot("camp_model_previews.png", 4);
  for (std::size_t i = 0; i < previews.size(); ++i) {
    EXPECT_EQ(previews[i]->render_count(), 1u) << "drawn once";
    EXPECT_GT(colours(previews[i]->read_back()), 12) << "design " << i << " shows a camp";
  }
  EXPECT_GT(colours(thumb->read_back()), 8);
  layer->hide();

  // The island panel's design cards carry their thumbnails.
  island->toggle();
  ASSERT_TRUE(island->panel_open());
  shot("island_panel_thumbnails.png", 4);
}

TEST_F(CampPreviewRender, TheCampWithATwoStoreyHomeAndItsGates) {
  game::Survival* g = game();
  game::IslandSurvival* island = g->island;
  island->selected_design = island->camp_designs.front();
  for (int i = 0; i < 3; ++i) {
    g->progression->points_value = 100000;
    ASSERT_TRUE(island->auto_upgrade_camp()) << g->message;
  }
  g->progression->points_value = 400;
  g->player->gravity = 0;
  g->player->velocity = Vec3(0);
  g->player->set_physics_process(false);
  const Vec3 site = island->auto_camp_site;
  g->player->set_global_position(site + Vec3(0, 1, 4));
  ASSERT_TRUE(g->camp_editor->buy_floor("floor"));
  g->weather_time = 200.0;  // a dry spring day
  // From the south-east, outside the walls, looking at the home over the player's
  // shoulder.
  g->player->camera_mode = 1;
  g->player->set_global_position(site + Vec3(9.0f, 0.5f, 21.0f));
  g->player->yaw = std::atan2(13.0f, 21.0f);  // toward the home at (-4, 0)
  g->player->pitch = -0.3f;
  g->player->_update_camera();
  const engine::Image img = shot("camp_two_storeys_and_gates.png", 20);
  EXPECT_GT(colours(img), 20);
  // The south gate up close, shut while the player stands off, then open.
  g->player->set_global_position(site + Vec3(1.0f, 0.5f, 20.0f));
  g->player->yaw = 0.0f;
  g->player->pitch = -0.15f;
  g->player->_update_camera();
  shot("camp_south_gate_shut.png", 20);
  g->player->set_physics_process(true);
  g->player->set_global_position(site + Vec3(0.0f, 0.5f, 15.5f));
  g->player->set_physics_process(false);
  g->player->_update_camera();
  shot("camp_south_gate_open.png", 30);
}

}  // namespace
