// HUD launchers in a headless tree: set-up from the kind table, captions on desktop
// only, placement that follows the screen, the press, and the shop's glow.
#include "interface/hud_icon_button.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/scene/scene_tree.h"
#include "interface/fantasy_ui.h"

using engine::Vec2;
using game::HudIconButton;
namespace ui = engine::ui;

namespace {

// An owner layer that may offer the shop's answer.
class ShopLayer : public ui::CanvasLayer, public game::AffordableItems {
  VM_NODE_CLASS(ShopLayer)
public:
  ShopLayer() : ui::CanvasLayer("Shop", 100) {}
  bool affordable = false;
  bool has_affordable_item() const override { return affordable; }

protected:
  ShopLayer(const ShopLayer&) = default;
};

struct Launchers : ::testing::Test {
  engine::SceneTree tree;
  ui::Gui& gui = ui::Gui::of(tree);
  ShopLayer* shop = static_cast<ShopLayer*>(tree.root()->add_child(std::make_unique<ShopLayer>()));
  ui::CanvasLayer* plain =
      static_cast<ui::CanvasLayer*>(tree.root()->add_child(std::make_unique<ui::CanvasLayer>("Plain", 30)));

  HudIconButton* make(engine::Node* owner, const std::string& kind, bool mobile) {
    auto* b = owner->add<HudIconButton>("Launcher_" + kind);
    b->setup(kind, mobile);
    return b;
  }
  void click(Vec2 at) {
    tree.push_input(engine::InputEvent::mouse_motion(at, {0, 0}));
    tree.push_input(engine::InputEvent::mouse_button_event(engine::mouse_button::LEFT, true, at));
    tree.push_input(engine::InputEvent::mouse_button_event(engine::mouse_button::LEFT, false, at));
  }
};

}  // namespace

TEST_F(Launchers, SetupTakesTheKindTableOnDesktopAndTouch) {
  struct Case {
    const char* kind;
    const char* tooltip;
    const char* caption;
  };
  const Case cases[] = {
      {"settings", "Settings / Profile (F10)", "Settings\n[F10]"},
      {"view", "Change camera view (V)", "View [V]"},
      {"shop", "Equipment and skills shop (P)", "Shop [P]"},
      {"objective", "Main objective (O)", "Goal [O]"},
      {"daily", "Daily quests (K)", "Daily [K]"},
      {"minions", "Minion camp (N)", "Minions [N]"},
  };
  for (const Case& c : cases) {
    for (bool mobile : {false, true}) {
      SCOPED_TRACE(std::string(c.kind) + (mobile ? " touch" : " desktop"));
      auto* b = plain->add<HudIconButton>("Launcher");
      b->set_text("leftover");
      b->setup(c.kind, mobile);
      EXPECT_EQ(b->kind, c.kind);
      EXPECT_EQ(b->touch, mobile);
      EXPECT_EQ(b->text(), "");
      EXPECT_EQ(b->tooltip_text, c.tooltip);
      EXPECT_EQ(b->cursor(), ui::CursorShape::PointingHand);
      const float side = mobile ? HudIconButton::TOUCH_SIDE : HudIconButton::DESKTOP_SIDE;
      EXPECT_EQ(b->custom_minimum_size(), Vec2(side));
      // Themed boxes: the HUD's button look with a gold border on hover and focus.
      auto* hover = dynamic_cast<ui::StyleBoxFlat*>(b->style_hover.get());
      auto* focus = dynamic_cast<ui::StyleBoxFlat*>(b->style_focus.get());
      ASSERT_NE(hover, nullptr);
      ASSERT_NE(focus, nullptr);
      EXPECT_EQ(hover->border_color, game::FantasyUi::GOLD);
      EXPECT_EQ(focus->border_color, game::FantasyUi::GOLD);
      EXPECT_GT(hover->corner_radius[ui::CORNER_TOP_RIGHT], 0.0f);
      ui::Label* caption = b->caption();
      if (mobile) {
        EXPECT_EQ(caption, nullptr);
      } else {
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), c.caption);
        EXPECT_EQ(caption->mouse_filter, ui::MouseFilter::Ignore);
        EXPECT_GE(caption->position().y, side);  // under the button
      }
      b->free_now();
    }
  }
  EXPECT_GT(HudIconButton::TOUCH_SIDE, HudIconButton::DESKTOP_SIDE);

  // Setting up again in the other layout drops the caption; an unknown kind stays put.
  auto* b = make(plain, "shop", false);
  b->setup("shop", true);
  EXPECT_EQ(b->caption(), nullptr);
  auto* odd = plain->add<HudIconButton>("Odd");
  odd->set_position(Vec2(300, 300));
  odd->setup("rewards", false);
  tree.step_tick();
  EXPECT_EQ(odd->position(), Vec2(300, 300));
  EXPECT_EQ(odd->tooltip_text, "");
  EXPECT_EQ(odd->caption(), nullptr);
}

TEST_F(Launchers, PlacesFollowTheTableAndTheScreen) {
  gui.set_canvas_size(Vec2(1152, 648));
  auto* settings = make(plain, "settings", false);
  auto* view = make(plain, "view", false);
  auto* shop_button = make(shop, "shop", false);
  auto* goal = make(plain, "objective", false);
  auto* daily = make(plain, "daily", false);
  auto* minions = make(plain, "minions", false);
  tree.step_tick();
  const float s = HudIconButton::DESKTOP_SIDE;
  // Settings in the top-right corner, view under it.
  EXPECT_FLOAT_EQ(settings->position().x + s, 1152 - HudIconButton::MARGIN);
  EXPECT_FLOAT_EQ(settings->position().y, HudIconButton::MARGIN);
  EXPECT_FLOAT_EQ(view->position().x, settings->position().x);
  EXPECT_GT(view->position().y, settings->position().y + s + 20);  // clear of the two-line caption
  // Slots under the minimap: n in column n mod 2, row n div 2; slot 1 stays empty.
  EXPECT_FLOAT_EQ(shop_button->position().x, HudIconButton::SLOT_LEFT);
  EXPECT_FLOAT_EQ(shop_button->position().y, HudIconButton::SLOT_TOP);
  EXPECT_FLOAT_EQ(goal->position().x, shop_button->position().x);
  EXPECT_GT(goal->position().y, shop_button->position().y + s);
  EXPECT_GT(daily->position().x, goal->position().x + s);
  EXPECT_FLOAT_EQ(daily->position().y, goal->position().y);
  EXPECT_FLOAT_EQ(minions->position().x, goal->position().x);
  EXPECT_FLOAT_EQ(minions->position().y - goal->position().y, goal->position().y - shop_button->position().y);
  // Captions of neighbours do not run into each other.
  const ui::Rect2 goal_caption = goal->caption()->global_rect(), daily_caption = daily->caption()->global_rect();
  EXPECT_LE(goal_caption.end().x, daily_caption.position.x + 1.0f);
  const Vec2 slots[] = {shop_button->position(), goal->position(), daily->position(), minions->position()};

  // A wider window: the corner launchers follow on the next frame, the slots stay.
  gui.set_canvas_size(Vec2(1600, 900));
  tree.step_tick();
  EXPECT_FLOAT_EQ(settings->position().x + s, 1600 - HudIconButton::MARGIN);
  EXPECT_FLOAT_EQ(view->position().x, settings->position().x);
  const Vec2 now[] = {shop_button->position(), goal->position(), daily->position(), minions->position()};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(now[i], slots[i]) << i;

  // The touch layout uses bigger squares on the same plan.
  auto* touch_settings = make(plain, "settings", true);
  auto* touch_daily = make(plain, "daily", true);
  tree.step_tick();
  EXPECT_FLOAT_EQ(touch_settings->position().x + HudIconButton::TOUCH_SIDE, 1600 - HudIconButton::MARGIN);
  EXPECT_GT(touch_daily->position().x, HudIconButton::SLOT_LEFT + HudIconButton::TOUCH_SIDE);
  EXPECT_EQ(touch_daily->size(), Vec2(HudIconButton::TOUCH_SIDE));
}

TEST_F(Launchers, APressRunsTheOwnersHandler) {
  gui.set_canvas_size(Vec2(1152, 648));
  auto* b = plain->add<HudIconButton>("Launcher_daily");
  int pressed = 0;
  b->pressed.connect([&] { ++pressed; });
  b->setup("daily", false);
  tree.step_tick();
  click(b->global_rect().center());
  EXPECT_EQ(pressed, 1);
  // The caption lets the click through to the game.
  click(b->caption()->global_rect().center());
  EXPECT_EQ(pressed, 1);
}

TEST_F(Launchers, OnlyTheShopGlowsAndOnlyWhileItsOwnerReportsSomethingAffordable) {
  auto* shop_button = make(shop, "shop", false);
  auto* daily_on_shop = make(shop, "daily", false);  // another kind under the same owner
  auto* orphan_shop = make(plain, "shop", false);    // an owner that cannot answer
  tree.step_tick();
  EXPECT_FALSE(shop_button->affordable);
  EXPECT_FLOAT_EQ(shop_button->glow_alpha(), 0.0f);

  shop->affordable = true;
  tree.step_tick();
  EXPECT_TRUE(shop_button->affordable);
  EXPECT_FALSE(daily_on_shop->affordable);
  EXPECT_FALSE(orphan_shop->affordable);
  EXPECT_DOUBLE_EQ(orphan_shop->glow_time, 0.0);

  // One pulse every 2π / 3 s: radius half the side + 5 .. + 9, alpha 0.35 .. 0.85.
  const double period = 2.0 * std::numbers::pi / 3.0;
  float rmin = 1e9f, rmax = 0, amin = 1, amax = 0;
  const double start = shop_button->glow_time;
  for (int i = 0; i < 130; ++i) {
    tree.step_tick();
    rmin = std::min(rmin, shop_button->glow_radius());
    rmax = std::max(rmax, shop_button->glow_radius());
    amin = std::min(amin, shop_button->glow_alpha());
    amax = std::max(amax, shop_button->glow_alpha());
  }
  const float half = HudIconButton::DESKTOP_SIDE * 0.5f;
  EXPECT_NEAR(rmin, half + 5.0f, 0.05f);
  EXPECT_NEAR(rmax, half + 9.0f, 0.05f);
  EXPECT_NEAR(amin, 0.35f, 0.01f);
  EXPECT_NEAR(amax, 0.85f, 0.01f);
  EXPECT_NEAR(shop_button->glow_time - start, 130.0 / 60.0, 1e-9);
  const double t = shop_button->glow_time;
  const float r = shop_button->glow_radius();
  shop_button->glow_time = t + period;
  EXPECT_NEAR(shop_button->glow_radius(), r, 1e-3f);

  // The ring is drawn round the button only while affordable.
  auto glow_drawn = [&] {
    ui::DrawList list;
    gui.build(list);
    const ui::Rect2 box = shop_button->global_rect();
    for (const auto& c : list.commands())
      if (c.type == ui::CmdType::Box && c.border_color.a > 0.3f && c.rect.position.y < box.position.y - 4.0f &&
          std::abs(c.rect.center().x - box.center().x) < 1.0f)
        return true;
    return false;
  };
  EXPECT_TRUE(glow_drawn());
  shop->affordable = false;
  tree.step_tick();
  EXPECT_FALSE(shop_button->affordable);
  EXPECT_FALSE(glow_drawn());
}

TEST_F(Launchers, EveryKindDrawsAGlyphOnItsBox) {
  gui.set_canvas_size(Vec2(1152, 648));
  auto commands_of = [&](const std::string& kind) {
    auto* b = make(plain, kind, true);  // no caption, so only the box and the glyph draw
    tree.step_tick();
    ui::DrawList list;
    gui.build(list);
    b->free_now();
    return list.commands().size();
  };
  const std::size_t box_only = commands_of("unknown");
  for (const char* kind : {"settings", "view", "shop", "objective", "daily", "minions"})
    EXPECT_GE(commands_of(kind), box_only + 2) << kind;
}
