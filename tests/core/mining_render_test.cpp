// A stocked gold vein in the crystal cave, as the player walking in sees it.
#include <gtest/gtest.h>

#include "core/survival.h"
#include "core/world.h"
#include "engine/assets/gltf_loader.h"
#include "engine/os/os.h"
#include "engine/render/image_io.h"
#include "tests/engine/render/render_test_util.h"

using engine::Color;
using engine::Vec3;

namespace {

class CaveVein : public render_test::RenderFixture {
protected:
  void SetUp() override {
    engine::clear_texture_cache();
    engine::clear_model_cache();
    RenderFixture::SetUp();
    os_.set_debug_build(true);
    os_.set_user_arguments({"--test-mode"});
    game::register_scenes();
    ASSERT_TRUE(tree.set_current_scene("scenes/main"));
    cam = tree.root()->add<engine::Camera3D>("ShotCamera");
    cam->make_current();
  }
  void TearDown() override {
    RenderFixture::TearDown();
    engine::clear_texture_cache();
    engine::clear_model_cache();
  }
  engine::OS os_;
  engine::ScopedOsOverride scoped_{os_};
  engine::Camera3D* cam = nullptr;
};

}  // namespace

TEST_F(CaveVein, GoldVeinGlowsInTheCave) {
  auto* world = dynamic_cast<game::World*>(tree.current_scene());
  ASSERT_NE(world, nullptr);
  auto* game = world->find_child_of<game::Survival>("Survival", false);
  ASSERT_NE(game, nullptr);
  // The first gold vein inside the passage.
  const game::OreDeposit* vein = nullptr;
  for (const auto& d : game->deposits)
    if (d.kind == "gold" && d.node && d.node->global_position().z < -40.0f) {
      vein = &d;
      break;
    }
  ASSERT_NE(vein, nullptr);
  const Vec3 at = vein->node->global_position();
  cam->set_position(at + Vec3(0.0f, 1.6f, 3.2f));
  cam->look_at(at + Vec3(0.0f, 0.3f, 0.0f));
  tree.step_ticks(2);  // markers fit their rings
  frame();             // uploads
  const engine::Image img = frame();
  save(img, "cave_gold_vein");

  // The ring on the floor beside the vein glows gold: warm and bright against the
  // cave's stone.
  const Color ring = probe(img, *cam, at + Vec3(0.95f, 0.1f, 0.0f));
  EXPECT_GT(ring.r, ring.b + 0.1f) << "ring colour " << ring.r << "," << ring.g << "," << ring.b;
  EXPECT_GT(luma(ring), 0.35f);
  // Somewhere on the vein itself there is gold: more red and green than blue.
  int golden = 0;
  for (int y = H / 4; y < H * 3 / 4; ++y)
    for (int x = W / 4; x < W * 3 / 4; ++x) {
      const Color c = img.get_pixel(x, y);
      if (c.r > 0.45f && c.g > 0.35f && c.b < c.g - 0.12f) ++golden;
    }
  EXPECT_GT(golden, 30) << "no gold in the middle of the view";
}
