// The HUD launchers as the interface's batch renderer draws them, kept at
// build/<preset>/render-shots/hud_launchers.png: the desktop layout over the touch
// layout, the shop launcher glowing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/image_io.h"
#include "engine/render/png_write.h"
#include "engine/ui/ui.h"
#include "interface/hud_icon_button.h"
#include "tests/interface/ui_shots.h"

using engine::Color;
using engine::Image;
using engine::Vec2;
namespace ui = engine::ui;

namespace {

using ui_shots::draw;
using ui_shots::near;

class GlowingShop : public ui::CanvasLayer, public game::AffordableItems {
  VM_NODE_CLASS(GlowingShop)
public:
  GlowingShop() : ui::CanvasLayer("Shop", 100) {}
  bool has_affordable_item() const override { return true; }

protected:
  GlowingShop(const GlowingShop&) = default;
};

// The launchers on a 1152 x 648 canvas; `glow_radius` gets the shop ring's radius.
Image launchers(ui::UiRenderer& renderer, bool touch, float* glow_radius = nullptr) {
  const int W = 1152, H = 648;
  engine::SceneTree tree;
  ui::Gui::of(tree).set_canvas_size(Vec2(W, H));
  auto* hud = static_cast<ui::CanvasLayer*>(tree.root()->add_child(std::make_unique<ui::CanvasLayer>("Hud", 30)));
  auto* shop = static_cast<GlowingShop*>(tree.root()->add_child(std::make_unique<GlowingShop>()));
  for (const char* kind : {"settings", "view", "objective", "daily", "minions"}) {
    if (touch && std::string(kind) == "view") continue;
    auto* b = hud->add<game::HudIconButton>(std::string("Launcher_") + kind);
    b->setup(kind, touch);
  }
  auto* s = shop->add<game::HudIconButton>("Launcher_shop");
  s->setup("shop", touch);
  // Half a second of pulse: the ring between its smallest and largest.
  for (int i = 0; i < 30; ++i) tree.step_tick();
  if (glow_radius) *glow_radius = s->glow_radius();
  Image img = draw(tree, renderer, W, H, Color(0.16f, 0.24f, 0.2f));
  while (tree.root()->child_count() > 0) tree.root()->child(0)->free_now();
  return img;
}

}  // namespace

TEST(HudIconButtonRender, LaunchersOnDesktopAndTouch) {
  std::string err;
  auto ctx = engine::gl::GlContext::create({1152, 648}, &err);
  ASSERT_NE(ctx, nullptr) << err;
  ui::UiRenderer renderer;
  float radius = 0;
  const Image desktop = launchers(renderer, false, &radius);
  const Image touch = launchers(renderer, true);
  Image both(1152, 648 * 2, Color(0, 0, 0, 1));
  engine::blend_image(both, desktop, 0, 0);
  engine::blend_image(both, touch, 0, 648);
  for (int x = 0; x < 1152; ++x) both.set_pixel(x, 648, Color(1, 1, 1, 1));
  ASSERT_TRUE(engine::write_png((ui_shots::dir() / "hud_launchers.png").string(), both));

  using L = game::HudIconButton;
  // Gold glow round the shop launcher (slot 0): just outside its box.
  const float s = L::DESKTOP_SIDE;
  const Vec2 shop_centre(L::SLOT_LEFT + s * 0.5f, L::SLOT_TOP + s * 0.5f);
  const Color ring = desktop.get_pixel(static_cast<int>(shop_centre.x), static_cast<int>(shop_centre.y - radius));
  EXPECT_GT(ring.r, ring.b + 0.3f) << "warm glow above the shop launcher";
  // No glow round the daily launcher (slot 3) at the same distance.
  const float daily_x = shop_centre.x + s + 18.0f, daily_y = shop_centre.y + s + 16.0f + L::GAP;
  const Color none = desktop.get_pixel(static_cast<int>(daily_x), static_cast<int>(daily_y - radius));
  EXPECT_TRUE(near(none, Color(0.16f, 0.24f, 0.2f), 0.05f));
  // The settings launcher's box stands in the top-right corner, the gear's pale ink inside.
  const Color box = desktop.get_pixel(1152 - 16 - 4, 16 + 27);
  EXPECT_TRUE(near(box, Color::rgb8(0x1b, 0x23, 0x1d), 0.05f));
  int pale = 0;
  for (int y = 16; y < 16 + 54; ++y)
    for (int x = 1152 - 16 - 54; x < 1152 - 16; ++x) pale += desktop.get_pixel(x, y).r > 0.8f;
  EXPECT_GT(pale, 60);
}
