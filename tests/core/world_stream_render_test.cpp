// The streamed outer world as the player sees it: a view across loaded chunks toward
// the distant highlands, and the deep crystal cave beyond the island's ground square,
// whose floor is the chunk's ground.
#include <gtest/gtest.h>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/survival.h"
#include "core/world.h"
#include "core/world_stream.h"
#include "engine/assets/gltf_loader.h"
#include "engine/os/os.h"
#include "engine/render/image_io.h"
#include "tests/engine/render/render_test_util.h"

using engine::Color;
using engine::Vec3;

namespace {

class OuterWorldShot : public render_test::RenderFixture {
protected:
  void SetUp() override {
    engine::clear_texture_cache();
    engine::clear_model_cache();
    RenderFixture::SetUp();
    os_.set_debug_build(true);
    os_.set_user_arguments({"--test-mode"});
    game::register_scenes();
    ASSERT_TRUE(tree.set_current_scene("scenes/main"));
    game = tree.current_scene()->find_child_of<game::Survival>("Survival", false);
    ASSERT_TRUE(game && game->world_stream && game->player);
    cam = tree.root()->add<engine::Camera3D>("ShotCamera");
    cam->make_current();
  }
  void TearDown() override {
    RenderFixture::TearDown();
    engine::clear_texture_cache();
    engine::clear_model_cache();
  }
  void stand_at(double x, double y, double z) {
    game->player->teleport(Vec3(float(x), float(y), float(z)));
    game->player->velocity = Vec3(0.0f);
    game->respawn_protection = 1e9;
  }
  void settle() {
    for (int i = 0; i < 40 && !game->world_stream->pending.empty(); ++i) tree.step_ticks(1);
  }
  // Sky: the colour of the view's top row, far above every ground.
  static bool like(const Color& a, const Color& b, float tolerance) {
    return std::abs(a.r - b.r) < tolerance && std::abs(a.g - b.g) < tolerance && std::abs(a.b - b.b) < tolerance;
  }

  engine::OS os_;
  engine::ScopedOsOverride scoped_{os_};
  game::Survival* game = nullptr;
  engine::Camera3D* cam = nullptr;
};

}  // namespace

TEST_F(OuterWorldShot, AViewAcrossLoadedChunksTowardTheDistantHighlands) {
  const game::EnvironmentArt* art = game->terrain();
  ASSERT_TRUE(art);
  // In the Riverlands, 60 m short of the Ashen Highlands, looking east and a little north.
  const double x = 590.0, z = -560.0;
  stand_at(x, art->height_at(x, z) + 0.3, z);
  tree.step_ticks(1);
  settle();
  ASSERT_EQ(game->world_stream->chunks.size(), 25u);
  const Vec3 eye(float(x), float(art->height_at(x, z) + 14.0), float(z));
  cam->set_position(eye);
  cam->far = 400.0f;
  const Vec3 target(float(x + 160.0), float(art->height_at(x + 160.0, z - 40.0)), float(z - 40.0));
  cam->look_at(target);
  frame();
  const engine::Image img = frame();
  save(img, "outer_world_highlands");

  const Color sky = img.get_pixel(W / 2, 2);
  // Ground everywhere below the horizon: nothing of the lower half shows the sky.
  int skyish = 0;
  for (int y = H / 2 + 10; y < H; y += 4)
    for (int px = 0; px < W; px += 4)
      if (like(img.get_pixel(px, y), sky, 0.04f)) ++skyish;
  EXPECT_EQ(skyish, 0);
  // The highland ground across the border is drawn (not sky) and is the grey stone.
  const Color far_ground = probe(img, *cam, target);
  EXPECT_FALSE(like(far_ground, sky, 0.05f)) << far_ground.r << "," << far_ground.g << "," << far_ground.b;
}

TEST_F(OuterWorldShot, TheDeepCaveBeyondTheIslandSquareHasAFloor) {
  // Deep in the crystal cave, past the island's ground square (z below -50).
  const double z = -78.0;
  const double floor = game::EnvironmentArt::cave_floor(z);
  stand_at(0.0, floor + 0.3, z);
  tree.step_ticks(1);
  ASSERT_TRUE(game->world_stream->chunk_at({0, -1})) << "the cell under the player is built at once";
  const Vec3 eye(0.0f, float(floor + 1.7), float(z));
  const Vec3 spot(0.0f, float(game::EnvironmentArt::cave_floor(z - 6.0)), float(z - 6.0));
  cam->set_position(eye);
  cam->look_at(spot);
  game->player->hide();  // the shot's own eye stands where the player does
  frame();
  const engine::Image with_floor = frame();
  save(with_floor, "deep_cave_floor");
  const Color floor_colour = probe(with_floor, *cam, spot);

  // Without the chunk the same view falls through to the sky.
  game->world_stream->chunk_at({0, -1})->node_ptr()->hide();
  frame();
  const engine::Image without = frame();
  save(without, "deep_cave_no_chunk");
  const Color hole = probe(without, *cam, spot);
  EXPECT_FALSE(like(floor_colour, hole, 0.05f)) << "floor " << floor_colour.r << "," << floor_colour.g << ","
                                                  << floor_colour.b << " hole " << hole.r << "," << hole.g << ","
                                                  << hole.b;
  // The floor is dim stone in the cave's light, not the bright day sky.
  EXPECT_LT(luma(floor_colour), luma(hole));
}
