// The full map: opening and closing by key, minimap and touch, zoom and pan within
// their limits, the landmarks, pins and side bar, and the picture rebuilt once per
// frame however many pointer moves arrive.
#include "interface/full_map.h"

#include "interface/fantasy_ui.h"
#include "interface/navigation_hud.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::InputEvent;
using engine::Vec2;
using engine::Vec3;
namespace key = engine::key;
namespace ui = engine::ui;

namespace {

class FullMapScene : public SurvivalScene {
protected:
  game::FullMap* begin(Vec2 canvas = Vec2(1152, 648)) {
    start({"--test-mode"});
    ui::Gui::of(*tree_).set_canvas_size(canvas);
    ticks(1);
    ui::Gui::of(*tree_).ensure_layout();
    return game()->full_map;
  }
  game::FullMap* map() { return game()->full_map; }
  game::NavigationHud* nav() { return dynamic_cast<game::NavigationHud*>(game()->presentation->navigation); }
  void push(InputEvent e) { tree_->push_input(std::move(e)); }
  // One frame: the picture is rebuilt in the process step, the markers in the draw.
  void frame() {
    ticks(1);
    ui::Gui::of(*tree_).ensure_layout();
    ui::DrawList list;
    ui::Gui::of(*tree_).build(list);
  }
};

}  // namespace

TEST_F(FullMapScene, IsRowEighteenOnLayer150AndStartsHiddenWithItsFourButtonsFirst) {
  game::FullMap* m = begin();
  ASSERT_NE(m, nullptr);
  auto* layer = dynamic_cast<ui::CanvasLayer*>(m->parent());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->layer(), 150);
  EXPECT_FALSE(m->is_visible());
  std::vector<std::pair<std::string, std::string>> buttons;
  for (int i = 0; i < 4; ++i) {
    auto* b = dynamic_cast<ui::Button*>(m->child(i));
    ASSERT_NE(b, nullptr);
    buttons.emplace_back(b->name(), b->text());
  }
  EXPECT_EQ(buttons, (std::vector<std::pair<std::string, std::string>>{
                         {"CloseMap", "CLOSE  [M]"}, {"ZoomIn", "+"}, {"ZoomOut", "-"}, {"Recenter", "LOCATE ME"}}));
}

TEST_F(FullMapScene, OpensAndClosesByKeyMinimapAndButtonsAndLocksTheControls) {
  game::FullMap* m = begin();
  // M opens (centred on the player), the HUD hides, M closes.
  player()->set_position(Vec3(10, 2, -4));
  press(key::M);
  ASSERT_TRUE(m->is_visible());
  EXPECT_TRUE(player()->controls_locked);
  EXPECT_FLOAT_EQ(m->origin.x, 10.0f);
  EXPECT_FLOAT_EQ(m->origin.z, -4.0f);
  frame();
  EXPECT_FALSE(nav()->is_visible());
  press(key::M);
  EXPECT_FALSE(m->is_visible());
  EXPECT_FALSE(player()->controls_locked);
  frame();
  EXPECT_TRUE(nav()->is_visible());

  // The minimap's button, by mouse and by touch; Escape and the close button close.
  const Vec2 minimap = nav()->open_map_button->global_rect().center();
  press(key::ESCAPE);  // the pointer is free again
  push(InputEvent::mouse_button_event(engine::mouse_button::LEFT, true, minimap));
  push(InputEvent::mouse_button_event(engine::mouse_button::LEFT, false, minimap));
  ASSERT_TRUE(m->is_visible());
  press(key::ESCAPE);
  EXPECT_FALSE(m->is_visible());
  frame();
  push(InputEvent::touch(0, true, minimap));
  push(InputEvent::touch(0, false, minimap));
  ASSERT_TRUE(m->is_visible());
  m->close_button->press();
  EXPECT_FALSE(m->is_visible());

  // Refused while another panel locks the controls; M then is not taken.
  game()->presentation->inventory_panel->show();
  game()->_menu_state();
  m->open();
  EXPECT_FALSE(m->is_visible());
}

TEST_F(FullMapScene, ZoomAndPanStayWithinTheirLimits) {
  game::FullMap* m = begin();
  m->open();
  // "+" from 180: 117, 76.05, 49.43, 32.13, then held at 30.
  const std::vector<double> expected = {117.0, 76.05, 49.4325, 32.131125, 30.0, 30.0};
  for (double r : expected) {
    m->zoom_in_button->press();
    EXPECT_NEAR(m->radius, r, 1e-6);
  }
  for (int i = 0; i < 20; ++i) m->zoom_out_button->press();
  EXPECT_DOUBLE_EQ(m->radius, 2000.0);
  // Keys and the wheel: 0.8 in, 1.25 out; a pinch of factor 0 zooms out ten times.
  m->radius = 100.0;
  press(key::EQUALS);
  EXPECT_NEAR(m->radius, 80.0, 1e-9);
  press(key::KP_MINUS);
  EXPECT_NEAR(m->radius, 100.0, 1e-9);
  const Vec2 mid = m->map_rect.center();
  push(InputEvent::mouse_button_event(engine::mouse_button::WHEEL_UP, true, mid));
  EXPECT_NEAR(m->radius, 80.0, 1e-9);
  InputEvent pinch;
  pinch.type = InputEvent::Type::Magnify;
  pinch.factor = 0.0f;
  pinch.position = mid;
  push(pinch);
  EXPECT_NEAR(m->radius, 800.0, 1e-6);
  push(pinch);
  EXPECT_DOUBLE_EQ(m->radius, 2000.0);

  // Dragging far to the west stops at x = -2000 (the land follows the pointer).
  m->radius = 180.0;
  const float side = std::min(m->map_rect.size.x, m->map_rect.size.y);
  m->pan(Vec2(10.0f, 0.0f));
  EXPECT_NEAR(m->origin.x, player()->global_position().x - 10.0f * 360.0f / side, 1e-3);
  for (int i = 0; i < 200; ++i) m->pan(Vec2(side, 0.0f));
  EXPECT_FLOAT_EQ(m->origin.x, -2000.0f);
  m->pan(Vec2(side, 0.0f));
  EXPECT_FLOAT_EQ(m->origin.x, -2000.0f);
  // Opening again shows the player in the middle at the earlier zoom.
  m->zoom_by(0.5);
  m->close_map();
  m->open();
  EXPECT_FLOAT_EQ(m->origin.x, player()->global_position().x);
  EXPECT_DOUBLE_EQ(m->radius, 90.0);
}

TEST_F(FullMapScene, AFingerPansOnceEvenWithItsMouseCopy) {
  game::FullMap* m = begin();
  m->open();
  frame();
  const float x0 = m->origin.x;
  const Vec2 at = m->map_rect.center();
  push(InputEvent::touch(0, true, at));
  InputEvent copy = InputEvent::mouse_button_event(engine::mouse_button::LEFT, true, at);
  copy.emulated = true;
  push(copy);
  push(InputEvent::drag(0, at + Vec2(40, 0), Vec2(40, 0)));
  InputEvent motion = InputEvent::mouse_motion(at + Vec2(40, 0), Vec2(40, 0));
  motion.emulated = true;
  push(motion);
  push(InputEvent::touch(0, false, at + Vec2(40, 0)));
  const float side = std::min(m->map_rect.size.x, m->map_rect.size.y);
  EXPECT_NEAR(m->origin.x, x0 - 40.0f * 360.0f / side, 1e-3);
  // A mouse drag pans too; a press outside the map area starts none.
  const float x1 = m->origin.x;
  push(InputEvent::mouse_button_event(engine::mouse_button::LEFT, true, at));
  push(InputEvent::mouse_motion(at + Vec2(-20, 0), Vec2(-20, 0)));
  push(InputEvent::mouse_button_event(engine::mouse_button::LEFT, false, at));
  EXPECT_NEAR(m->origin.x, x1 + 20.0f * 360.0f / side, 1e-3);
  push(InputEvent::mouse_button_event(engine::mouse_button::LEFT, true, Vec2(4, 4)));
  EXPECT_FALSE(m->dragging);
}

TEST_F(FullMapScene, HundredPointerMovesInOneFrameCostOneRebuildAndAnUnchangedViewNone) {
  game::FullMap* m = begin();
  m->open();
  frame();
  const int after_open = m->rebuild_count;
  EXPECT_EQ(after_open, 1);
  const Vec2 at = m->map_rect.center();
  push(InputEvent::mouse_button_event(engine::mouse_button::LEFT, true, at));
  for (int i = 0; i < 100; ++i) push(InputEvent::mouse_motion(at, Vec2(1, 0)));
  frame();
  EXPECT_EQ(m->rebuild_count, after_open + 1);
  frame();
  frame();
  EXPECT_EQ(m->rebuild_count, after_open + 1) << "nothing changed";
  // Recentring on the spot the picture already shows builds nothing either.
  m->origin = player()->global_position();
  frame();
  const int now = m->rebuild_count;
  m->recenter();
  frame();
  EXPECT_EQ(m->rebuild_count, now);
}

TEST_F(FullMapScene, ThePictureFollowsTheTerrainRules) {
  game::FullMap* m = begin();
  m->open();
  // Centred on the cave (x 0, z -100): its pixels use the cave colour.
  m->origin = Vec3(0, 0, -100);
  m->radius = 30.0;
  EXPECT_EQ(m->pixel_colour(191, 191), engine::Color::rgb8(0x66, 0x61, 0x7a));
  // Far out at sea (z 600), deep water.
  m->origin = Vec3(0, 0, 600);
  const engine::Color deep = m->pixel_colour(191, 191);
  EXPECT_LT(deep.r, engine::Color::rgb8(0x32, 0x5e, 0x71).r);
  EXPECT_GT(deep.b, deep.g);
  EXPECT_GT(deep.g, deep.r);
}

TEST_F(FullMapScene, ShowsThePlayerNearbyGemsAndEnemiesLandmarksAndTheScale) {
  game::FullMap* m = begin();
  remove_island();  // the starter raptor is the only enemy
  // Beside the raptor, with a starter deposit moved next to the player.
  const Vec3 me = game()->animal->global_position() + Vec3(4, 0, 4);
  player()->set_position(me);
  game()->deposits[0].node->set_global_position(me + Vec3(-3, 0, 0));
  ticks(2);
  m->open();
  frame();
  ASSERT_TRUE(m->drawn.player.has_value());
  EXPECT_NEAR(m->drawn.player->x, m->map_rect.center().x, 0.5f);
  EXPECT_EQ(m->drawn.enemies.size(), 1u);
  EXPECT_GE(m->drawn.gems.size(), 1u);
  EXPECT_EQ(m->drawn.scale, "72 m");
  EXPECT_EQ(m->drawn.region, "Diderezo");
  ASSERT_EQ(m->targets.size(), 8u);
  EXPECT_EQ(m->targets[3].name, "MEADOW SANCTUARY");
  EXPECT_EQ(m->targets[4].name, "SUMMIT");
  EXPECT_FLOAT_EQ(m->targets[4].at.y, 18.0f);
  EXPECT_EQ(m->targets[7].name, "CAVE NORTH EXIT");
  ASSERT_GE(m->drawn.side_lines.size(), 2u);
  EXPECT_EQ(m->drawn.side_lines[1].substr(m->drawn.side_lines[1].size() - 7), " m away");
  EXPECT_EQ(m->drawn.side_lines[2], "2  CAMP");
  // An enemy 21 m away is not shown.
  player()->set_position(game()->animal->global_position() + Vec3(21, 0, 0));
  m->recenter();
  frame();
  EXPECT_TRUE(m->drawn.enemies.empty());
}

TEST_F(FullMapScene, LabelsMoveLeftAtTheRightEdgeAndNeverOverlap) {
  game::FullMap* m = begin();
  m->open();
  frame();
  const ui::Rect2 sq = m->drawn.square;
  // Two landmarks almost on one spot near the right edge, the rest far away.
  const float units = sq.size.x / static_cast<float>(2.0 * m->radius);
  const float near_edge = m->origin.x + (sq.end().x - 40.0f - sq.center().x) / units;
  m->targets = {{"EAST POINT", Vec3(near_edge, 0, m->origin.z), game::FullMap::GOLD},
                {"TWIN POINT", Vec3(near_edge, 0, m->origin.z + 2.0f / units), game::FullMap::GOLD}};
  // Draw without refresh_map, which would rebuild the landmark list.
  ui::DrawList list;
  ui::Painter p(list, Vec2(0.0f), engine::Color(1, 1, 1, 1));
  m->_draw(p);
  m->targets.resize(2);
  EXPECT_EQ(m->drawn.discs.size(), 2u);
  ASSERT_EQ(m->drawn.labels.size(), 1u);
  EXPECT_EQ(m->drawn.labels[0].text, "EAST POINT");
  EXPECT_LT(m->drawn.labels[0].box.end().x, m->drawn.discs[0].second.x) << "label on the left";
}

TEST_F(FullMapScene, TheSideBarNeedsNineHundredPixels) {
  struct Case {
    float width;
    bool side_bar;
  };
  for (Case c : {Case{899.0f, false}, Case{900.0f, true}, Case{1152.0f, true}}) {
    game::FullMap* m = begin(Vec2(c.width, 600));
    m->open();
    frame();
    EXPECT_EQ(m->side_bar, c.side_bar) << c.width;
    if (!c.side_bar) EXPECT_FLOAT_EQ(m->map_rect.size.x, c.width - 36.0f);
    EXPECT_EQ(m->drawn.side_lines.empty(), !c.side_bar);
  }
}
