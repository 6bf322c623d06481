// The world pointer in a headless main scene: ground picks through a camera, the
// interface hit test and its touch widening, and the hidden panel with the cursor mode
// that Escape clears.
#include "island/world_interaction.h"

#include <cmath>
#include <numbers>

#include "core/environment_art.h"
#include "core/level_plot.h"
#include "engine/render/camera3d.h"
#include "engine/ui/ui.h"
#include "interface/mobile_controls.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::InputEvent;
using engine::Vec2;
using engine::Vec3;
using game::EnvironmentArt;
using game::WorldInteraction;
namespace ui = engine::ui;

namespace {

// A camera over a terrain in a tree of its own, for the picking arithmetic.
class GroundPick : public ::testing::Test {
protected:
  void SetUp() override {
    art_ = static_cast<EnvironmentArt*>(tree_.root()->add_child(std::make_unique<EnvironmentArt>()));
    camera_ = static_cast<engine::Camera3D*>(tree_.root()->add_child(std::make_unique<engine::Camera3D>()));
    camera_->make_current();
  }
  // The camera at `from` looking at `to`.
  void look(const Vec3& from, const Vec3& to) {
    camera_->set_global_position(from);
    camera_->look_at(to);
  }
  WorldInteraction::GroundHit pick(Vec2 at) const { return WorldInteraction::ground_pick(*camera_, *art_, at); }
  // Distance from the point to the camera ray through the screen point.
  double off_ray(const Vec3& p, Vec2 at) const {
    const glm::dvec3 o(camera_->project_ray_origin(at)), d(camera_->project_ray_normal(at));
    const glm::dvec3 v = glm::dvec3(p) - o;
    return glm::length(v - d * glm::dot(v, d));
  }
  engine::SceneTree tree_;
  EnvironmentArt* art_ = nullptr;
  engine::Camera3D* camera_ = nullptr;
};

TEST_F(GroundPick, FindsTheGroundOnFlatAndSlopedTerrain) {
  const Vec2 centre(576, 324);
  // A levelled plot at 2 m: the ray through the screen centre meets it where it meets
  // the plane y = 2.
  art_->set_terrain_patches({game::LevelPlot{-40, 2, -60}});
  look(Vec3(-40, 12, -50), Vec3(-40, 2, -60));
  WorldInteraction::GroundHit hit = pick(centre);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit.position->x, -40, 0.01);
  EXPECT_NEAR(hit.position->y, 2, 1e-4);
  EXPECT_NEAR(hit.position->z, -60, 0.01);

  // The beach slopes into the sea from z = 15: points across the screen lie on the
  // terrain and on their rays.
  art_->set_terrain_patches({});
  look(Vec3(-30, 14, 5), Vec3(-30, -2, 32));
  for (const Vec2 at : {centre, Vec2(200, 500), Vec2(1000, 400), Vec2(576, 620)}) {
    hit = pick(at);
    ASSERT_TRUE(hit) << at.x << ", " << at.y;
    const Vec3 p = *hit.position;
    EXPECT_NEAR(p.y, art_->height_at(p.x, p.z), 1e-4) << "on the ground";
    EXPECT_LT(off_ray(p, at), 0.01) << at.x << ", " << at.y;
  }
  EXPECT_GT(art_->height_at(-30, 20) - art_->height_at(-30, 35), 1.0) << "the fixture stands on a slope";
}

TEST_F(GroundPick, NoGroundAboveTheHorizonOrBeyondThreeHundredMetres) {
  look(Vec3(0, 20, 40), Vec3(0, 25, 0));
  EXPECT_FALSE(pick(Vec2(576, 324))) << "looking up";
  // From 400 m up, looking down at 45 degrees: the ground is more than 300 m away.
  look(Vec3(0, 400, 40), Vec3(0, 300, -60));
  EXPECT_FALSE(pick(Vec2(576, 324)));
  // From 100 m up the same ray finds it.
  look(Vec3(0, 100, 40), Vec3(0, 0, -60));
  EXPECT_TRUE(pick(Vec2(576, 324)));
}

class Pointer : public SurvivalScene {
protected:
  WorldInteraction* wi() const { return game()->world_interaction; }
  // A button on a layer of its own at `order`.
  ui::Button* button_on(int order, const ui::Rect2& box, const std::string& name = "Probe") {
    auto* layer = game()->add<ui::CanvasLayer>("ProbeLayer" + name, order);
    auto* b = layer->add<ui::Button>(name, name);
    b->set_position(box.position);
    b->set_size(box.size);
    return b;
  }
};

// A player standing on open ground with the construction skill and materials, placing a
// campfire; `ground` is a screen point whose level ground lies 4 to 8 m ahead.
class Placing : public Pointer {
protected:
  void begin(std::vector<std::string> args) {
    start(std::move(args));
    ui::Gui::of(*tree_).set_canvas_size(Vec2(1152, 648));
    game()->progression->skills["construction"] = 1;
    island()->materials["planks"] = 40;
    island()->materials["blocks"] = 40;
    player()->gravity = 0;
    const EnvironmentArt* art = game()->terrain();
    // Levelled ground around an open spot, and a heading from which the camera sees it
    // 4 to 8 m away.
    const Vec3 spot(-25.0f, float(art->height_at(-25, 2)), 2.0f);
    ASSERT_FALSE(WorldInteraction::protected_route(art, spot));
    island()->add_plot(spot);
    for (const float yaw : {0.0f, 1.57f, 3.14f, -1.57f}) {
      if (found_) break;
      player()->set_global_position(spot);
      player()->yaw = yaw;
      player()->_update_camera();
      for (float y = 640; y > 200 && !found_; y -= 8) {
        const WorldInteraction::GroundHit hit = wi()->ground_pick(Vec2(700, y));
        if (!hit) continue;
        const double d = glm::distance(*hit.position, spot);
        if (d > 4 && d < 8 && !WorldInteraction::protected_route(art, *hit.position)) {
          ground = Vec2(700, y);
          found_ = true;
        }
      }
    }
    ASSERT_TRUE(found_) << "no open ground ahead of the camera";
    island()->start_placement("campfire");
    ASSERT_TRUE(island()->placing);
  }
  game::IslandSurvival* island() const { return game()->island; }
  void mouse(bool down, Vec2 at) {
    tree_->push_input(InputEvent::mouse_button_event(engine::mouse_button::LEFT, down, at));
  }
  Vec2 ground{0.0f};

private:
  bool found_ = false;
};

TEST_F(Placing, AClickOnTheGroundMovesTheGhostAndPlacesIt) {
  begin({"--test-mode"});
  const std::size_t before = island()->buildings.size();
  mouse(true, ground);
  EXPECT_TRUE(wi()->desktop_drag);
  ASSERT_TRUE(island()->has_context_target);
  const Vec3 first = island()->context_target;
  // Dragging moves the ghost along; the release places it there.
  const Vec2 moved = ground + Vec2(-40, 0);
  tree_->push_input(InputEvent::mouse_motion(moved, Vec2(-40, 0)));
  EXPECT_NE(island()->context_target, first);
  const Vec3 dropped = island()->context_target;
  mouse(false, moved);
  EXPECT_FALSE(wi()->desktop_drag);
  ASSERT_EQ(island()->buildings.size(), before + 1) << game()->message;
  EXPECT_NEAR(glm::distance(island()->buildings.back().position(), dropped), 0.0, 1e-3);
  EXPECT_FALSE(island()->placing);
}

TEST_F(Placing, ReleasingOverAPanelOrTheSkyPlacesNothing) {
  begin({"--test-mode"});
  const std::size_t before = island()->buildings.size();
  ui::Button* over = button_on(120, {{20, 20}, {200, 60}});
  mouse(true, ground);
  const Vec3 target = island()->context_target;
  mouse(false, Vec2(100, 40));
  EXPECT_FALSE(wi()->desktop_drag) << "the drag ends";
  EXPECT_EQ(island()->buildings.size(), before);
  EXPECT_TRUE(island()->placing);
  // A press on the panel is the panel's; the sky neither moves the ghost nor places.
  mouse(true, Vec2(100, 40));
  EXPECT_FALSE(wi()->desktop_drag);
  mouse(false, Vec2(100, 40));
  over->hide();
  ASSERT_FALSE(wi()->ground_pick(Vec2(700, 5)));
  mouse(true, Vec2(700, 5));
  EXPECT_EQ(island()->context_target, target) << "the ghost stays";
  mouse(false, Vec2(700, 5));
  EXPECT_EQ(island()->buildings.size(), before);
  // R turns the piece; Escape ends the placement.
  press(engine::key::R);
  EXPECT_NEAR(island()->angle, std::numbers::pi / 2, 1e-9);
  press(engine::key::ESCAPE);
  EXPECT_FALSE(island()->placing);
}

TEST_F(Placing, AFingerMovesTheGhostButNeverFromAControlTheStickOrAButton) {
  begin({"--test-mode", "--mobile-preview"});
  game::MobileControls* mc = game()->mobile_controls;
  ASSERT_NE(mc, nullptr);
  mc->layout_buttons();
  ui::Button* control = button_on(120, {{500, 20}, {200, 60}});
  const std::size_t before = island()->buildings.size();
  const Vec2 attack = mc->buttons.at("ATTACK").position + Vec2(3);
  // A touch on a control, in the stick's strip or on a button's square never moves the
  // ghost.
  for (const Vec2 at : {Vec2(600, 50), Vec2(200, 500), attack}) {
    island()->has_context_target = false;
    tree_->push_input(InputEvent::touch(1, true, at));
    EXPECT_EQ(wi()->finger, -1) << at.x << ", " << at.y;
    EXPECT_FALSE(island()->has_context_target) << at.x << ", " << at.y;
    tree_->push_input(InputEvent::touch(1, false, at));
  }
  EXPECT_EQ(island()->buildings.size(), before) << "a touch never places";
  (void)control;
  // A finger on the world moves the ghost, and its drag moves it along.
  tree_->push_input(InputEvent::touch(2, true, ground));
  EXPECT_EQ(wi()->finger, 2);
  ASSERT_TRUE(island()->has_context_target);
  const Vec3 first = island()->context_target;
  EXPECT_EQ(mc->look_finger, -1) << "the look area did not take it";
  tree_->push_input(InputEvent::drag(2, ground + Vec2(-40, 0), Vec2(-40, 0)));
  EXPECT_NE(island()->context_target, first);
  tree_->push_input(InputEvent::touch(2, false, ground + Vec2(-40, 0)));
  EXPECT_EQ(wi()->finger, -1);
  EXPECT_EQ(island()->buildings.size(), before);
  EXPECT_TRUE(island()->placing) << "PLACE confirms on a touch screen";
}

TEST_F(Pointer, SitsOnItsLayerWithAHiddenPanelThatCountsForTheLock) {
  start({"--test-mode"});
  ASSERT_NE(wi(), nullptr);
  auto* layer = dynamic_cast<ui::CanvasLayer*>(wi()->parent());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->layer(), 145);
  ASSERT_NE(wi()->panel, nullptr);
  EXPECT_FALSE(wi()->panel_open());
  EXPECT_EQ(wi()->panel->size(), Vec2(450));

  wi()->panel->show();
  game()->_menu_state();
  EXPECT_TRUE(player()->controls_locked);
  ticks(1);
  ui::Gui::of(*tree_).layout();
  EXPECT_EQ(wi()->panel->position(), (ui::Gui::of(*tree_).canvas_size() - Vec2(450)) * 0.5f) << "centred";
  // Escape closes it and clears the cursor mode, and nothing else sees the key.
  wi()->cursor_mode = true;
  press(engine::key::ESCAPE);
  EXPECT_FALSE(wi()->panel_open());
  EXPECT_FALSE(wi()->cursor_mode);
  EXPECT_FALSE(player()->controls_locked);
}

TEST_F(Pointer, GuiHitFindsOnlyVisibleInteractiveControls) {
  start({"--test-mode"});
  ui::Button* shown = button_on(120, {{400, 300}, {100, 40}}, "Shown");
  ui::Button* ignored = button_on(121, {{600, 300}, {100, 40}}, "Ignored");
  ignored->mouse_filter = ui::MouseFilter::Ignore;
  ui::Button* hidden = button_on(122, {{800, 300}, {100, 40}}, "OnHiddenLayer");
  static_cast<ui::CanvasLayer*>(hidden->parent())->hide();
  // A child outside its clipping parent cannot be touched there.
  auto* clip_layer = game()->add<ui::CanvasLayer>("ClipLayer", 123);
  auto* clip = clip_layer->add<ui::Control>("Clip");
  clip->set_position({400, 450});
  clip->set_size({50, 50});
  clip->clip_contents = true;
  auto* inner = clip->add<ui::Button>("Inner", "Inner");
  inner->set_position({0, 0});
  inner->set_size({200, 50});
  auto* text_layer = game()->add<ui::CanvasLayer>("TextLayer", 124);
  auto* text = text_layer->add<ui::Label>("Text", "Not a control to press");
  text->set_position({800, 450});
  text->set_size({200, 40});

  struct Case {
    const char* what;
    Vec2 at;
    bool hit;
  };
  const Case cases[] = {
      {"a shown button", {450, 320}, true},
      {"beside it", {390, 320}, false},
      {"ignoring the mouse", {650, 320}, false},
      {"on a hidden layer", {850, 320}, false},
      {"inside the clip", {420, 470}, true},
      {"clipped away", {520, 470}, false},
      {"a label", {850, 470}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wi()->gui_hit(c.at), c.hit) << c.what;
    EXPECT_EQ(WorldInteraction::gui_hit(*tree_, c.at), c.hit) << c.what;
  }
  shown->hide();
  EXPECT_FALSE(wi()->gui_hit({450, 320})) << "hidden by itself";
}

TEST_F(Pointer, OverUiWidensByTheTouchLayout) {
  start({"--test-mode", "--mobile-preview"});
  ui::Gui::of(*tree_).set_canvas_size(Vec2(900, 648));
  ASSERT_NE(game()->mobile_controls, nullptr);
  game()->mobile_controls->layout_buttons();
  const ui::Rect2 attack = game()->mobile_controls->buttons.at("ATTACK");
  struct Case {
    const char* what;
    Vec2 at;
    bool over;
  };
  const Case cases[] = {
      {"the stick strip", {319, 200}, true},
      {"just right of it", {321, 200}, false},
      {"a touch button's corner (its square, not its circle)", attack.position + Vec2(2), true},
      {"open look area", {600, 200}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(wi()->over_ui(c.at), c.over) << c.what;
  EXPECT_FALSE(wi()->gui_hit({319, 200})) << "only over_ui is widened";
}

}  // namespace

namespace {

TEST_F(Placing, PiecesAreRefusedOnAProtectedRoute) {
  begin({"--test-mode"});
  const EnvironmentArt* art = game()->terrain();
  for (const Vec3 on : {Vec3(0, 0, 5), Vec3(4, 0, -60), Vec3(60, 0, 3), Vec3(30, 0, -7)}) {
    const Vec3 p(on.x, float(art->height_at(on.x, on.z)), on.z);
    EXPECT_EQ(island()->placement_problem("campfire", p), "Blocked: path, bridge or cave exit.") << p.x << ", " << p.z;
    EXPECT_FALSE(island()->construct("campfire", p));
  }
  EXPECT_TRUE(island()->buildings.empty());
}

}  // namespace
