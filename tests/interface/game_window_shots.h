#pragma once
// Shared by the interface render tests that need the whole game: the main scene in
// a hidden game window, with the interface pass as the game wires it, and pictures
// kept under build/<preset>/render-shots.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/survival.h"
#include "core/world.h"
#include "engine/io/files.h"
#include "engine/os/os.h"
#include "engine/render/png_write.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/geometry.h"
#include "engine/ui/gl/ui_renderer.h"
#include "tests/support/test_support.h"

namespace window_shots {

using engine::Color;

inline float luma(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Screen rectangles of controls, with half a pixel of slack for rounding.
inline bool inside(const engine::ui::Rect2& inner, const engine::ui::Rect2& outer) {
  return inner.position.x >= outer.position.x - 0.5f && inner.position.y >= outer.position.y - 0.5f &&
         inner.end().x <= outer.end().x + 0.5f && inner.end().y <= outer.end().y + 0.5f;
}
inline bool overlaps(const engine::ui::Rect2& a, const engine::ui::Rect2& b) {
  return a.position.x < b.end().x - 0.5f && b.position.x < a.end().x - 0.5f && a.position.y < b.end().y - 0.5f &&
         b.position.y < a.end().y - 0.5f;
}

class GameWindowShots : public ::testing::Test {
protected:
  void SetUp() override {
    game::register_scenes();
    os_.set_debug_build(true);
    os_.set_user_arguments(arguments());
    engine::set_user_dir_override(dir_.path());
    tree_ = std::make_unique<engine::SceneTree>();
    ASSERT_TRUE(tree_->set_current_scene("scenes/main"));
    engine::GameWindow::Options o;
    o.visible = false;
    o.mobile_layout = engine::os().has_argument("--mobile-preview");
    window_options(o);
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
  // The game's command line (a fixture may start it in the touch layout) and its
  // window, which a test may size before the game starts.
  virtual std::vector<std::string> arguments() const { return {"--test-mode"}; }
  virtual void window_options(engine::GameWindow::Options&) const {}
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

  testing_support::TempDir dir_{"vellmora-window-shots"};
  engine::OS os_;
  engine::ScopedOsOverride scoped_{os_};
  std::unique_ptr<engine::SceneTree> tree_;
  std::unique_ptr<engine::GameWindow> window_;
  std::unique_ptr<engine::ui::UiRenderer> ui_;
};

}  // namespace window_shots
