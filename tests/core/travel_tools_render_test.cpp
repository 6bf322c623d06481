// The travel tools and the hunter packs in the real game window: a Dread Wolf pack
// in the wilderness, the glider in flight seen from behind, and the sky dragon with
// its health bar overhead. The pictures are kept under build/<preset>/render-shots.
#include <cmath>
#include <numbers>

#include "core/environment_art.h"
#include "core/hunter_packs.h"
#include "core/player.h"
#include "core/survival_tools.h"
#include "core/world_stream.h"
#include "engine/render/camera3d.h"
#include "engine/ui/label.h"
#include "island/adventure_growth.h"
#include "island/island_survival.h"
#include "tests/interface/game_window_shots.h"

namespace {

using engine::Color;
using engine::Vec3;

class TravelRender : public window_shots::GameWindowShots {
protected:
  void hold(const Vec3& at, float yaw, float pitch) {
    game::Player& p = *game()->player;
    p.set_physics_process(false);
    p.velocity = Vec3(0.0f);
    p.teleport(at);
    p.yaw = yaw;
    p.pitch = pitch;
    if (p.model) p.model->set_rotation_y(yaw);
    p._update_camera();
    game()->respawn_protection = 1e9;
  }
  double ground(double x, double z) { return game()->terrain()->height_at(x, z); }
  static float facing(const Vec3& from, const Vec3& to) { return std::atan2(-(to.x - from.x), -(to.z - from.z)); }
  // Whether the picture's block around a canvas point differs from `sky` (something stands there).
  int differing(const engine::Image& img, float cx, float cy, float half, Color sky) {
    int n = 0;
    for (float y = cy - half; y <= cy + half; y += 4)
      for (float x = cx - half; x <= cx + half; x += 4) {
        const Color c = at(img, x, y);
        if (std::abs(c.r - sky.r) + std::abs(c.g - sky.g) + std::abs(c.b - sky.b) > 0.15f) ++n;
      }
    return n;
  }
};

TEST_F(TravelRender, APackOfDreadWolvesInTheWilderness) {
  game::Survival* g = game();
  ASSERT_TRUE(g && g->hunter_packs && g->world_stream);
  g->weather_time = 200.0;
  g->adventure->purchased_levels = 9;
  const Vec3 site = game::HunterPacks::SITES[1];
  const Vec3 spot(site.x - 70.0f, float(ground(site.x - 70.0, site.z)) + 0.05f, site.z);
  hold(spot, 0.0f, -0.1f);
  for (int i = 0; i < 40; ++i) window_->frame(1.0 / 60.0);
  for (int i = 0; i < 150 && g->hunter_packs->packs.empty(); ++i) window_->frame(1.0 / 60.0);
  ASSERT_TRUE(g->hunter_packs->packs.contains(1));
  // Keep them where they stand and walk the camera up to them.
  g->island->set_physics_process(false);
  const std::vector<game::EnemyState*> pack = g->hunter_packs->members(1);
  Vec3 centre(0.0f);
  for (const game::EnemyState* r : pack) centre += r->body_node()->global_position();
  centre /= float(pack.size());
  // From the downhill side, so the camera behind the player stays above the slope.
  Vec3 from(0.0f);
  double lowest = 1e9;
  for (int k = 0; k < 12; ++k) {
    const double a = k * std::numbers::pi / 6.0;
    const double x = centre.x + 11.0 * std::cos(a), z = centre.z + 11.0 * std::sin(a);
    const double bx = centre.x + 16.0 * std::cos(a), bz = centre.z + 16.0 * std::sin(a);
    const double rise = ground(x, z) + ground(bx, bz);
    if (rise < lowest) {
      lowest = rise;
      from = Vec3(float(x), float(ground(x, z)) + 0.05f, float(z));
    }
  }
  // Through the player's eyes, looking at the pack's middle.
  g->player->camera_mode = 0;
  const float eye = from.y + 1.6f;
  hold(from, facing(from, centre), std::atan2(centre.y + 0.4f - eye, glm::distance(Vec3(from.x, 0, from.z), Vec3(centre.x, 0, centre.z))));
  const engine::Image img = shot("hunter_pack.png", 20);
  // The wolves stand in the middle of the picture, darker than the ground around.
  const float w = window_->canvas_size().x, h = window_->canvas_size().y;
  EXPECT_GT(differing(img, w * 0.5f, h * 0.55f, 60.0f, at(img, w * 0.5f, 8.0f)), 10);
}

TEST_F(TravelRender, TheGliderInFlight) {
  game::Survival* g = game();
  ASSERT_TRUE(g && g->travel_tools);
  g->weather_time = 200.0;
  g->adventure->gear["glider"] = true;
  // High over the valley east of camp, gliding north.
  const Vec3 spot(20.0f, float(ground(20.0, -20.0)) + 18.0f, -20.0f);
  hold(spot, 0.35f, -0.18f);
  g->player->set_physics_process(true);
  g->player->gravity = 9.8f;
  for (int i = 0; i < 30; ++i) window_->frame(1.0 / 60.0);
  ASSERT_TRUE(g->travel_tools->gliding);
  const engine::Image img = shot("glider_in_flight.png", 2);
  EXPECT_TRUE(g->player->find_child_of<engine::Node3D>("GliderWing", false)->visible());
  // The orange canopy shows above the player in the upper middle of the view.
  const float w = window_->canvas_size().x, h = window_->canvas_size().y;
  int orange = 0;
  for (float y = h * 0.2f; y < h * 0.6f; y += 3)
    for (float x = w * 0.3f; x < w * 0.7f; x += 3) {
      const Color c = at(img, x, y);
      if (c.r > 0.45f && c.r > c.g * 1.5f && c.r > c.b * 1.8f) ++orange;
    }
  EXPECT_GT(orange, 20);
}

TEST_F(TravelRender, TheSkyDragonCirclingWithItsHealthBar) {
  game::Survival* g = game();
  ASSERT_TRUE(g && g->travel_tools);
  g->weather_time = 200.0;
  g->adventure->purchased_levels = 9;
  g->adventure->gear["bow"] = true;
  g->travel_tools->equip_bow();
  g->island->set_physics_process(false);
  const Vec3 spot(40.0f, float(ground(40.0, -10.0)) + 0.05f, -10.0f);
  hold(spot, 0.0f, 0.0f);
  for (int i = 0; i < 3; ++i) window_->frame(1.0 / 60.0);
  ASSERT_NE(g->travel_tools->dragon_node(), nullptr);
  // Freeze the circle and look up at it.
  g->travel_tools->set_physics_process(false);
  const Vec3 d = g->travel_tools->dragon_node()->global_position();
  // Through the player's eyes, the dragon just above the aim point.
  g->player->camera_mode = 0;
  hold(spot, facing(spot, d), 0.45f);
  const engine::Image img = shot("sky_dragon.png", 12);
  EXPECT_TRUE(g->travel_tools->dragon_status->is_visible());
  EXPECT_EQ(g->travel_tools->dragon_status->text(), "SKY DRAGON  360 / 360");
  EXPECT_EQ(g->travel_tools->reticle->text().rfind("[+] ", 0), 0u) << g->travel_tools->reticle->text();
  // The dragon's dark red body stands out against the sky near the aim point.
  const engine::Vec2 s = g->player->camera->unproject_position(d);
  EXPECT_GT(differing(img, s.x, s.y, 30.0f, at(img, 20.0f, 8.0f)), 8);
}

}  // namespace
