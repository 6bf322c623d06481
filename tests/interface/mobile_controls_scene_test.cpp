// The touch controls in a headless main scene started with --mobile-preview: the
// layout, the stick, the buttons, the look area, the routing of fingers that
// begin on an interface control, two fingers at once, and no controls on desktop.
#include "interface/mobile_controls.h"

#include <cmath>

#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "interface/fantasy_ui.h"
#include "interface/hud_icon_button.h"
#include "interface/navigation_hud.h"
#include "interface/mobile_item_selector.h"
#include "island/adventure_growth.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::InputEvent;
using engine::Vec2;
using game::MobileControls;
namespace ui = engine::ui;

namespace {

class Touch : public SurvivalScene {
protected:
  MobileControls* begin() {
    start({"--test-mode", "--mobile-preview"});
    ui::Gui::of(*tree_).set_canvas_size(Vec2(900, 648));
    player()->gravity = 0;
    player()->velocity = engine::Vec3(0);
    MobileControls* mc = game()->mobile_controls;
    if (mc) mc->layout_buttons();
    return mc;
  }
  void down(int finger, Vec2 at) { tree_->push_input(InputEvent::touch(finger, true, at)); }
  void up(int finger, Vec2 at) { tree_->push_input(InputEvent::touch(finger, false, at)); }
  void drag(int finger, Vec2 from, Vec2 to) { tree_->push_input(InputEvent::drag(finger, to, to - from)); }
  static Vec2 centre_of(const ui::Rect2& box) { return box.position + box.size * 0.5f; }
  bool jump_held() const { return tree_->input().is_action_pressed("jump"); }
};

TEST_F(Touch, LaysOutOnItsOwnLayerAtTheScreensScale) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  auto* layer = dynamic_cast<ui::CanvasLayer*>(mc->parent());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->layer(), 25);
  EXPECT_FALSE(player()->controls_locked);

  // 900 x 648 is scale 1.
  EXPECT_FLOAT_EQ(mc->center.x, 109.0f);
  EXPECT_FLOAT_EQ(mc->center.y, 539.0f);
  EXPECT_FLOAT_EQ(mc->radius, 85.0f);
  const ui::Rect2 attack = mc->buttons.at("ATTACK");
  EXPECT_EQ(centre_of(attack), Vec2(816, 564));
  EXPECT_FLOAT_EQ(attack.size.x, 120.0f);
  EXPECT_EQ(mc->buttons.size(), 7u);

  struct Case {
    Vec2 screen;
    float scale;
  };
  for (const Case& c : {Case{{675, 648}, 0.75f}, Case{{1152, 486}, 0.75f}, Case{{990, 712.8f}, 1.1f},
                        Case{{2000, 1400}, 1.1f}, Case{{900, 648}, 1.0f}})
    EXPECT_FLOAT_EQ(MobileControls::layout_scale(c.screen), c.scale) << c.screen.x << " x " << c.screen.y;
}

TEST_F(Touch, StickDeflectionIsClampedWithADeadZoneAndRunsAtTheEdge) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  const Vec2 c = mc->center;
  down(0, c);
  EXPECT_EQ(mc->move_finger, 0);
  EXPECT_EQ(player()->touch_move, Vec2(0));

  struct Case {
    Vec2 offset;  // in radii
    Vec2 stick, move;
    bool run;
  };
  const Case cases[] = {
      {{2.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}, true},       // twice the radius: clamped to 1
      {{0.0f, -0.56f}, {0.0f, -0.56f}, {0.0f, -0.5f}, false},  // half speed
      {{0.12f, 0.0f}, {0.12f, 0.0f}, {0.0f, 0.0f}, false},     // inside the dead zone
      {{-0.6f, 0.8f}, {-0.6f, 0.8f}, {-0.6f, 0.8f}, true},             // length 1 exactly
      {{0.97f, 0.0f}, {0.97f, 0.0f}, {0.9659f, 0.0f}, true},
  };
  Vec2 last = c;
  for (const Case& k : cases) {
    const Vec2 to = c + k.offset * mc->radius;
    drag(0, last, to);
    last = to;
    EXPECT_NEAR(mc->stick.x, k.stick.x, 1e-4) << k.offset.x << "," << k.offset.y;
    EXPECT_NEAR(mc->stick.y, k.stick.y, 1e-4);
    EXPECT_LE(std::hypot(mc->stick.x, mc->stick.y), 1.0f + 1e-5f);
    EXPECT_NEAR(player()->touch_move.x, k.move.x, 1e-3);
    EXPECT_NEAR(player()->touch_move.y, k.move.y, 1e-3);
    EXPECT_EQ(player()->touch_run, k.run);
  }

  // Never running by stick on the lookout trail's deck.
  player()->near_lookout_path = [](const engine::Vec3&) { return true; };
  drag(0, last, c + Vec2(mc->radius * 2, 0));
  EXPECT_FALSE(player()->touch_run);
  EXPECT_NEAR(player()->touch_move.x, 1.0f, 1e-4);

  up(0, c);
  EXPECT_EQ(mc->move_finger, -1);
  EXPECT_EQ(mc->stick, Vec2(0));
  EXPECT_EQ(player()->touch_move, Vec2(0));
}

TEST_F(Touch, JumpHoldsTheJumpActionUntilTheFingerLifts) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  const Vec2 at = centre_of(mc->buttons.at("JUMP"));
  down(3, at);
  EXPECT_TRUE(jump_held());
  EXPECT_EQ(mc->held.at(3), "JUMP");
  drag(3, at, at + Vec2(5, 0));
  EXPECT_TRUE(jump_held());
  up(3, at);
  EXPECT_FALSE(jump_held());
  EXPECT_TRUE(mc->held.empty());

  // A menu opening under the finger drops it and the jump with it.
  down(4, at);
  ASSERT_TRUE(jump_held());
  player()->controls_locked = true;
  ticks(1);
  EXPECT_FALSE(jump_held());
  EXPECT_TRUE(mc->held.empty());
  player()->controls_locked = false;

  // Losing focus does too.
  down(5, at);
  ASSERT_TRUE(jump_held());
  tree_->notify_focus(false);
  EXPECT_FALSE(jump_held());
}

TEST_F(Touch, ViewCyclesTheCameraMode) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  const int first = player()->camera_mode;
  const Vec2 at = centre_of(mc->buttons.at("VIEW"));
  for (int i = 1; i <= 3; ++i) {
    down(0, at);
    up(0, at);
    EXPECT_EQ(player()->camera_mode, (first + i) % 3);
  }
}

TEST_F(Touch, HealUsesTheControllersMedicine) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  game()->inventory["medicine"] = 1;
  game()->health = 40.0;
  const Vec2 at = centre_of(mc->buttons.at("HEAL"));
  down(0, at);
  up(0, at);
  EXPECT_EQ(game()->inventory["medicine"], 0);
  EXPECT_GT(game()->health, 40.0);
}

TEST_F(Touch, IconsFollowTheToolInHand) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  struct Case {
    const char* tool;
    const char* tool_icon;
    const char* attack_icon;
  };
  for (const Case& c : {Case{"pickaxe", "mining", "mining"}, Case{"sword", "sword", "ATTACK"},
                        Case{"bow", "bow", "bow"}}) {
    game()->tool = c.tool;
    EXPECT_EQ(mc->button_icon("TOOL"), c.tool_icon) << c.tool;
    EXPECT_EQ(mc->button_icon("ATTACK"), c.attack_icon) << c.tool;
    EXPECT_EQ(mc->button_icon("JUMP"), "JUMP") << c.tool;
  }
  // In the air with the glider owned, JUMP shows the glider; without it, or on the ground, itself.
  player()->set_global_position(engine::Vec3(30, 60, -5));
  ticks(1);
  ASSERT_FALSE(player()->is_on_floor());
  EXPECT_EQ(mc->button_icon("JUMP"), "JUMP");
  game()->adventure->gear["glider"] = true;
  EXPECT_EQ(mc->button_icon("JUMP"), "glider");
}

TEST_F(Touch, BagShowsTheSatchelAndLocksTheControls) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  ASSERT_NE(game()->presentation, nullptr);
  auto* satchel = game()->presentation->inventory_panel;
  ASSERT_NE(satchel, nullptr);
  ASSERT_FALSE(satchel->panel_open());
  const Vec2 at = centre_of(mc->buttons.at("BAG"));
  down(0, at);
  EXPECT_TRUE(satchel->panel_open());
  EXPECT_TRUE(player()->controls_locked);
  up(0, at);
  ticks(1);
  EXPECT_TRUE(mc->held.empty());
}

TEST_F(Touch, ToolOpensTheWeaponPickerAndReleasesTheStick) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  ASSERT_NE(game()->weapon_selector, nullptr);
  EXPECT_EQ(mc->item_selector, game()->weapon_selector);
  // A finger on the stick, then TOOL with another: the picker opens and the stick lets go.
  down(0, mc->center + Vec2(40, 0));
  ASSERT_EQ(mc->move_finger, 0);
  const Vec2 at = centre_of(mc->buttons.at("TOOL"));
  down(1, at);
  EXPECT_TRUE(game()->weapon_selector->panel_open());
  EXPECT_TRUE(player()->controls_locked);
  EXPECT_EQ(mc->move_finger, -1);
  EXPECT_EQ(player()->touch_move, Vec2(0.0f));
}

TEST_F(Touch, LookAreaTurnsTheView) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  player()->sensitivity = 2.0f;
  player()->camera_mode = 1;
  const float yaw = player()->yaw, pitch = player()->pitch;
  const Vec2 at(600, 400);
  down(1, at);
  EXPECT_EQ(mc->look_finger, 1);
  drag(1, at, at + Vec2(100, 40));
  EXPECT_NEAR(player()->yaw, yaw - 100 * 0.0025f * 2.0f, 1e-5);
  EXPECT_NEAR(player()->pitch, pitch - 40 * 0.0025f * 2.0f, 1e-5);

  // Inverted, the vertical turn flips; pitch stays within its limits.
  player()->invert_y = true;
  drag(1, at, at + Vec2(0, 4000));
  EXPECT_FLOAT_EQ(player()->pitch, 1.0f);

  // Overhead, only the horizontal drag turns.
  player()->camera_mode = 2;
  const float p2 = player()->pitch, y2 = player()->yaw;
  drag(1, at, at + Vec2(10, -50));
  EXPECT_FLOAT_EQ(player()->pitch, p2);
  EXPECT_LT(player()->yaw, y2);
  up(1, at);
  EXPECT_EQ(mc->look_finger, -1);
}

TEST_F(Touch, PressesOutsideEveryRoleAreSwallowed) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  for (Vec2 at : {Vec2(320, 500), Vec2(280, 300), Vec2(500, 200)}) {
    InputEvent e = InputEvent::touch(7, true, at);
    mc->handle_touch(e);
    EXPECT_TRUE(e.handled);
    EXPECT_EQ(mc->move_finger, -1) << at.x << "," << at.y;
    EXPECT_EQ(mc->look_finger, -1) << at.x << "," << at.y;
    up(7, at);
  }
}

TEST_F(Touch, AFingerOnAnInterfaceControlStaysWithTheInterface) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  // A panel button lying over the stick area.
  auto* layer = game()->make_overlay(30);
  auto* button = layer->add<ui::Button>("PanelButton");
  button->set_rect(ui::Rect2(Vec2(60, 480), Vec2(120, 60)));
  int presses = 0;
  button->pressed.connect(button->id(), [&] { ++presses; });

  const Vec2 on(100, 500);
  InputEvent e = InputEvent::touch(2, true, on);
  mc->handle_touch(e);
  EXPECT_FALSE(e.handled) << "left to the interface";
  EXPECT_TRUE(mc->gui_fingers.count(2));
  mc->handle_touch(e = InputEvent::touch(2, false, on));
  EXPECT_FALSE(mc->gui_fingers.count(2));

  // Through the whole pipeline: the press reaches the button and a slide into the
  // stick area never moves the stick.
  down(2, on);
  drag(2, on, mc->center + Vec2(60, 0));
  EXPECT_EQ(mc->move_finger, -1);
  EXPECT_EQ(mc->stick, Vec2(0));
  EXPECT_EQ(player()->touch_move, Vec2(0));
  up(2, on);
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(mc->gui_fingers.empty());

  // A menu opening and closing while the finger is down drops our record of it;
  // its lift still reaches the button.
  down(2, on);
  player()->controls_locked = true;
  ticks(1);
  player()->controls_locked = false;
  drag(2, on, on + Vec2(2, 0));
  EXPECT_EQ(mc->move_finger, -1);
  up(2, on);
  EXPECT_EQ(presses, 2);

  // Once hidden, the same spot takes the stick.
  button->hide();
  down(2, mc->center);
  EXPECT_EQ(mc->move_finger, 2);
}

TEST_F(Touch, TwoFingersKeepTheirRolesByIndex) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  player()->camera_mode = 1;
  const Vec2 stick_at = mc->center, look_at(600, 400);
  down(0, stick_at);
  down(1, look_at);
  EXPECT_EQ(mc->move_finger, 0);
  EXPECT_EQ(mc->look_finger, 1);

  // Second fingers on a held role are swallowed.
  down(2, stick_at + Vec2(10, 0));
  down(3, look_at + Vec2(10, 0));
  EXPECT_EQ(mc->move_finger, 0);
  EXPECT_EQ(mc->look_finger, 1);

  const float yaw = player()->yaw;
  drag(1, look_at, look_at + Vec2(-80, 0));  // the look finger turns...
  EXPECT_EQ(mc->stick, Vec2(0)) << "...and leaves the stick alone";
  EXPECT_NEAR(player()->yaw, yaw + 80 * 0.0025f * player()->sensitivity, 1e-5);
  const float turned = player()->yaw;
  drag(0, stick_at, stick_at + Vec2(0, -mc->radius));  // the stick finger moves...
  EXPECT_NEAR(mc->stick.y, -1.0f, 1e-5);
  EXPECT_FLOAT_EQ(player()->yaw, turned) << "...and never turns";
  drag(2, stick_at, stick_at + Vec2(mc->radius, 0));  // a swallowed finger does neither
  EXPECT_NEAR(mc->stick.y, -1.0f, 1e-5);
  EXPECT_FLOAT_EQ(player()->yaw, turned);

  up(1, look_at);  // lifting the look finger keeps the stick
  EXPECT_EQ(mc->look_finger, -1);
  EXPECT_EQ(mc->move_finger, 0);
  EXPECT_NEAR(player()->touch_move.y, -1.0f, 1e-5);
  up(0, stick_at);
  EXPECT_EQ(player()->touch_move, Vec2(0));
}

TEST_F(Touch, NothingIsDrawnOrTakenWhileLocked) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  struct Frame {
    int icons = 0;
    bool held_fill = false;
  };
  auto draw = [&] {
    ui::DrawList list;
    ui::Painter painter(list, Vec2(0), engine::Color());
    mc->_draw(painter);
    Frame f;
    for (const auto& c : list.commands()) {
      f.icons += c.type == ui::CmdType::Texture;
      f.held_fill |= c.type == ui::CmdType::Box && c.color == MobileControls::HELD_FILL;
    }
    return f;
  };
  Frame free = draw();
  EXPECT_EQ(free.icons, 7);
  EXPECT_FALSE(free.held_fill);
  const Vec2 jump = centre_of(mc->buttons.at("JUMP"));
  down(0, jump);
  EXPECT_TRUE(draw().held_fill) << "a held button is filled lighter";
  up(0, jump);

  player()->controls_locked = true;
  InputEvent e = InputEvent::touch(0, true, mc->center);
  mc->handle_touch(e);
  EXPECT_FALSE(e.handled);
  EXPECT_EQ(mc->move_finger, -1);
  EXPECT_EQ(draw().icons, 0);
}

TEST_F(Touch, NoControlsOnDesktop) {
  game::Survival* g = start({"--test-mode"});
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(player()->mobile_mode);
  EXPECT_EQ(g->mobile_controls, nullptr);
  EXPECT_EQ(g->find_child_of<MobileControls>("MobileControls", true), nullptr);
}

}  // namespace

// No HUD control covers a touch button, at every canvas size the touch layout makes
// (the 1152 x 648 base widened or heightened to the screen): the points chip with its
// shop button keeps clear of VIEW, the launcher slots of the stick. Stand-in
// launchers of every touch kind are placed, since their owners land later.
TEST_F(Touch, NoHudControlCoversATouchButtonAtAnyCanvasSize) {
  MobileControls* mc = begin();
  ASSERT_NE(mc, nullptr);
  engine::Node* layer = game()->make_overlay(30);
  for (const char* kind : {"settings", "shop", "objective", "daily", "minions"})
    layer->add<game::HudIconButton>(std::string("StandIn_") + kind)->setup(kind, true);
  auto* nav = dynamic_cast<game::NavigationHud*>(game()->presentation->navigation);
  ASSERT_NE(nav, nullptr);

  auto meets = [](const ui::Rect2& box, Vec2 centre, float radius) {
    const Vec2 nearest = glm::clamp(centre, box.position, box.position + box.size);
    return glm::distance(nearest, centre) < radius;
  };
  for (const Vec2 canvas : {Vec2(1152, 648), Vec2(1440, 648), Vec2(1296, 648), Vec2(1152, 720), Vec2(1152, 864)}) {
    SCOPED_TRACE(testing::Message() << canvas.x << " x " << canvas.y);
    ui::Gui::of(*tree_).set_canvas_size(canvas);
    ticks(1);
    ui::Gui::of(*tree_).layout();
    mc->layout_buttons();
    // Every touch button's circle, and the stick.
    std::vector<std::pair<std::string, std::pair<Vec2, float>>> touch;
    for (const auto& [name, box] : mc->buttons) touch.push_back({name, {centre_of(box), box.size.x * 0.5f}});
    touch.push_back({"stick", {mc->center, mc->radius}});
    // Every shown interface button, and the chip as drawn.
    std::vector<std::pair<std::string, ui::Rect2>> hud;
    std::vector<ui::Button*> found;
    tree_->root()->find_all(found);
    for (ui::Button* b : found)
      if (b->is_visible_in_tree()) hud.push_back({b->name(), b->global_rect()});
    hud.push_back({"points chip", nav->drawn.chip});
    EXPECT_GT(hud.size(), 6u);
    for (const auto& [what, box] : hud)
      for (const auto& [name, circle] : touch)
        EXPECT_FALSE(meets(box, circle.first, circle.second))
            << what << " at " << box.position.x << "," << box.position.y << " covers " << name;
  }
}
