// The main scene as a player first sees it: the third-person view from the start
// point, with the character model in front of the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/player.h"
#include "core/world.h"
#include "engine/os/os.h"
#include "engine/render/mesh_instance3d.h"
#include "tests/engine/render/render_test_util.h"

using render_test::RenderFixture;

namespace {

class MainSceneView : public RenderFixture {
protected:
  void SetUp() override {
    game::register_scenes();
    os_.set_debug_build(true);
    os_.set_user_arguments({"--test-mode"});
    RenderFixture::SetUp();
  }

  engine::OS os_;
  engine::ScopedOsOverride scoped_{os_};
};

}  // namespace

TEST_F(MainSceneView, ThirdPersonViewShowsTheCharacterAheadOfTheCamera) {
  ASSERT_TRUE(tree.set_current_scene("scenes/main"));
  auto* world = dynamic_cast<game::World*>(tree.current_scene());
  ASSERT_NE(world, nullptr);
  auto* player = dynamic_cast<game::Player*>(world->player);
  ASSERT_NE(player, nullptr);
  for (int i = 0; i < 600 && !player->is_on_floor(); ++i) tree.step_tick();
  ASSERT_TRUE(player->is_on_floor()) << "the player never landed";
  for (int i = 0; i < 10; ++i) tree.step_tick();  // settle the camera arm
  ASSERT_EQ(player->camera_mode, 1);
  ASSERT_NE(player->camera, nullptr);
  ASSERT_TRUE(player->camera->is_current());

  // The character model is loaded and has something to draw.
  std::vector<engine::MeshInstance3D*> parts;
  player->model->find_all(parts);
  ASSERT_FALSE(parts.empty()) << "no character meshes under Model";
  // Only the figure itself is compared: its shadow on the ground would widen it.
  for (auto* m : parts) m->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;

  frame();  // uploads
  const engine::Image with = frame();
  save(with, "player_third_person");
  const engine::RenderStats seen = renderer->stats();
  player->model->set_visible(false);
  const engine::Image without = frame();
  save(without, "player_third_person_no_model");
  player->model->set_visible(true);
  EXPECT_LT(renderer->stats().triangles, seen.triangles);

  // The character stands where the camera looks: the pixels it changes gather in
  // the frame's middle, a figure taller than wide; the far sides stay as they were.
  int changed = 0, edge_changed = 0, x0 = W, x1 = -1, y0 = H, y1 = -1;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const engine::Color a = with.get_pixel(x, y), b = without.get_pixel(x, y);
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 0.08f) continue;
      if (x < W / 8 || x > 7 * W / 8) {
        ++edge_changed;
        continue;
      }
      ++changed;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  EXPECT_GT(changed, 250);
  EXPECT_LT(edge_changed, W * H / 200);
  EXPECT_NEAR((x0 + x1) / 2.0, W / 2.0, W / 10.0);
  EXPECT_GT(y1 - y0, H / 6) << "the figure is too short";
  EXPECT_GT(y1 - y0, x1 - x0) << "the figure is wider than tall";

  // The model's own pixel: the screen point of the body's chest.
  const engine::Vec3 chest = player->global_position() + engine::Vec3(0, 0.9f, 0);
  const engine::Vec2 p = player->camera->unproject_position(chest);
  EXPECT_GT(p.x, W / 3.0f);
  EXPECT_LT(p.x, 2 * W / 3.0f);
  EXPECT_GT(p.y, 0.0f);
  EXPECT_LT(p.y, float(H));
}
