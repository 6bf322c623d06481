// The navigation HUD over the island, drawn by the game window's interface pass as
// the game wires it: the minimap at the start point, then deep in the crystal cave
// with its gem labels. The pictures are kept under build/<preset>/render-shots.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/player.h"
#include "core/survival.h"
#include "core/world.h"
#include "core/environment_art.h"
#include "engine/io/files.h"
#include "engine/os/os.h"
#include "engine/render/png_write.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gl/ui_renderer.h"
#include "interface/fantasy_ui.h"
#include "interface/navigation_hud.h"
#include "tests/support/test_support.h"

namespace {

using engine::Color;

float luma(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

class NavRender : public ::testing::Test {
protected:
  void SetUp() override {
    game::register_scenes();
    os_.set_debug_build(true);
    os_.set_user_arguments({"--test-mode"});
    engine::set_user_dir_override(dir_.path());
    tree_ = std::make_unique<engine::SceneTree>();
    ASSERT_TRUE(tree_->set_current_scene("scenes/main"));
    engine::GameWindow::Options o;
    o.visible = false;
    std::string err;
    window_ = engine::GameWindow::create(*tree_, o, &err);
    ASSERT_NE(window_, nullptr) << err;
    ui_ = std::make_unique<engine::ui::UiRenderer>();
    engine::GameWindow* w = window_.get();
    window_->add_overlay_pass([this, w](int fw, int fh) { ui_->draw(*tree_, w->canvas_size(), fw, fh); });
  }
  void TearDown() override {
    ui_.reset();
    if (tree_) tree_->current_scene()->free_now();
    window_.reset();
    tree_.reset();
    engine::set_user_dir_override(std::nullopt);
  }
  game::Survival* game() { return tree_->current_scene()->find_child_of<game::Survival>("Survival", false); }
  engine::Image shot(const std::string& name, int frames) {
    for (int i = 0; i < frames; ++i) window_->frame(1.0 / 60.0);
    engine::Image img = window_->render_to_image();
    const auto dir = std::filesystem::path(VELLMORA_BIN_DIR).parent_path() / "render-shots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(engine::write_png((dir / name).string(), img));
    return img;
  }
  // Canvas point to image pixel.
  Color at(const engine::Image& img, float x, float y) {
    const float k = static_cast<float>(img.width()) / window_->canvas_size().x;
    return img.get_pixel(static_cast<int>(x * k), static_cast<int>(y * k));
  }

  testing_support::TempDir dir_{"vellmora-nav-render"};
  engine::OS os_;
  engine::ScopedOsOverride scoped_{os_};
  std::unique_ptr<engine::SceneTree> tree_;
  std::unique_ptr<engine::GameWindow> window_;
  std::unique_ptr<engine::ui::UiRenderer> ui_;
};

TEST_F(NavRender, TheMinimapOverTheIslandAndTheCaveLabels) {
  game::Survival* g = game();
  ASSERT_NE(g, nullptr);
  auto* nav = dynamic_cast<game::NavigationHud*>(g->presentation->navigation);
  ASSERT_NE(nav, nullptr);
  // The starter raptor's pin would cover the arrow: send it off the map for the picture.
  g->animal->set_global_position(engine::Vec3(150, 0, 150));
  const engine::Image start = shot("navigation_hud.png", 40);
  ASSERT_TRUE(nav->drawn.enemy_pins.empty());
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
