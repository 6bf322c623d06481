// The lagoon in the real game window: the sea seen from the beach, see-through over
// the corals, and from under its surface with the reef fish. The pictures are kept
// under build/<preset>/render-shots.
#include <cmath>
#include <numbers>

#include "core/player.h"
#include "island/island_survival.h"
#include "tests/interface/game_window_shots.h"

namespace {

using engine::Color;
using engine::Vec3;

void hold(game::Player& p, const Vec3& at, float yaw, float pitch) {
  p.gravity = 0;
  p.velocity = Vec3(0);
  p.set_physics_process(false);
  p.set_global_position(at);
  p.yaw = yaw;
  p.pitch = pitch;
  p._update_camera();
}

class SeaRender : public window_shots::GameWindowShots {
protected:
  // The share of sampled pixels of the lower two thirds where blue and green beat
  // red: water, not sand or sky-white.
  float water_share(const engine::Image& img) {
      const float w = window_->canvas_size().x, h = window_->canvas_size().y;
    int water = 0, samples = 0;
    for (float y = h / 3; y < h; y += 12)
      for (float x = 0; x < w; x += 12) {
        const Color c = at(img, x, y);
        ++samples;
        if (c.b > c.r && c.g > c.r) ++water;
      }
    return float(water) / float(samples);
  }
};

TEST_F(SeaRender, TheLagoonFromTheBeachAndFromUnderTheSurface) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->island, nullptr);
  g->weather_time = 200.0;  // a dry spring day
  // From the shore, looking out over the lagoon toward the sign's side of the reef.
  g->player->camera_mode = 0;
  hold(*g->player, Vec3(0.0f, 1.2f, 22.0f), std::numbers::pi_v<float>, -0.45f);
  const engine::Image above = shot("sea_from_the_beach.png", 30);
  EXPECT_GT(water_share(above), 0.6f) << "the sea fills the view, not dry sand";
  // Under the surface among the fish, looking along the reef.
  hold(*g->player, Vec3(0.0f, -2.6f, 43.0f), std::numbers::pi_v<float>, 0.0f);
  ASSERT_TRUE(g->player->is_swimming());
  const engine::Image below = shot("sea_under_the_surface.png", 10);
  EXPECT_GT(water_share(below), 0.5f);
}

}  // namespace
