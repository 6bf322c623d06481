// The navigation HUD in a headless main scene: its layer and buttons, the 0.5 s
// rebuild, the minimap's points and pins, the player's arrow, the labels and texts,
// and the placement on desktop and in the touch layout.
#include "interface/navigation_hud.h"

#include <cmath>

#include "core/environment_art.h"
#include "engine/ui/gui.h"
#include "interface/fantasy_ui.h"
#include "interface/hud_icon_button.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Vec2;
using engine::Vec3;
using game::NavigationHud;
namespace ui = engine::ui;

namespace {

class Nav : public SurvivalScene {
protected:
  NavigationHud* begin() {
    start({"--test-mode"});
    ui::Gui::of(*tree_).set_canvas_size(Vec2(1152, 648));
    player()->gravity = 0;
    player()->velocity = Vec3(0);
    return nav();
  }
  NavigationHud* nav() { return dynamic_cast<NavigationHud*>(game()->presentation->navigation); }
  void stand(Vec3 at, float yaw = 0.0f) {
    player()->set_position(at);
    player()->velocity = Vec3(0);
    player()->yaw = yaw;
  }
  // Stands in the cave corridor at depth z, on its floor.
  void stand_in_cave(float z) {
    stand(Vec3(0.0f, static_cast<float>(game::EnvironmentArt::cave_floor(z)) + 0.5f, z));
  }
  // Draws a frame and returns its texts.
  std::vector<std::string> draw() {
    ui::DrawList list;
    ui::Gui::of(*tree_).build(list);
    std::vector<std::string> out;
    for (const auto& c : list.commands())
      if (c.type == ui::CmdType::Text) out.emplace_back(list.text(c));
    return out;
  }
  static bool has(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  }
  // A deposit of our own at a world position (a child of the controller, so world = local).
  game::OreDeposit& add_deposit(const std::string& kind, Vec3 at, int remaining = 16) {
    auto* node = game()->add<engine::Node3D>("TestDeposit");
    node->set_position(at);
    game()->deposits.push_back({kind, node, remaining, 0.0, node->id()});
    return game()->deposits.back();
  }
};

}  // namespace

TEST_F(Nav, LivesOnLayerThirteenAsThePresentationsNavigation) {
  NavigationHud* n = begin();
  ASSERT_NE(n, nullptr);
  auto* layer = dynamic_cast<ui::CanvasLayer*>(n->parent());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->layer(), 13);
  EXPECT_EQ(layer->parent(), game());
  EXPECT_EQ(n->mouse_filter, ui::MouseFilter::Ignore);
  ticks(1);
  EXPECT_EQ(n->size(), Vec2(1152, 648)) << "covers the screen";
  ASSERT_NE(n->open_map_button, nullptr);
  ASSERT_NE(n->shop_button, nullptr);
  EXPECT_EQ(n->open_map_button->name(), "OpenFullMap");
  EXPECT_EQ(n->open_map_button->tooltip_text, "Open map (M)");
  EXPECT_EQ(n->shop_button->name(), "PointsShop");
  EXPECT_EQ(n->shop_button->tooltip_text, "Shop (P)");
  for (auto* b : {n->open_map_button, n->shop_button}) {
    EXPECT_TRUE(b->flat);
    EXPECT_EQ(b->text(), "");
    EXPECT_NE(dynamic_cast<ui::StyleBoxEmpty*>(b->style_hover.get()), nullptr);
  }
  EXPECT_EQ(n->open_map_button->rect(), NavigationHud::map_frame());
  ASSERT_NE(n->map_texture, nullptr);
  EXPECT_EQ(n->map_texture->width(), 48);
  EXPECT_EQ(n->map_texture->height(), 48);
  // The landmarks the full map reads.
  ASSERT_EQ(n->targets.size(), 3u);
  EXPECT_EQ(n->targets[0].name, "CAVE ENTRANCE");
  EXPECT_EQ(n->targets[2].at, Vec3(42, 5, -45));
  // Pressing with no full map or shop yet does nothing harmful.
  n->open_map_button->pressed.emit();
  n->shop_button->pressed.emit();
}

TEST_F(Nav, PictureAndResourceListRebuildEveryHalfSecond) {
  NavigationHud* n = begin();
  stand(game()->camp + Vec3(0, 1, 0));
  ticks(40);  // past one rebuild
  // Count frames until the next rebuild: a new deposit joins the list only then.
  add_deposit("ruby", game()->camp + Vec3(2, 0, 0));
  const auto has_ruby = [&] {
    for (const auto& r : n->resources)
      if (r.kind == "ruby") return true;
    return false;
  };
  int frames = 0;
  while (!has_ruby() && frames < 100) {
    ticks(1);
    ++frames;
  }
  ASSERT_TRUE(has_ruby());
  const auto* before = n->map_texture->image().get();
  for (int i = 0; i < 29; ++i) ticks(1);
  EXPECT_EQ(n->map_texture->image().get(), before) << "no rebuild within 0.5 s";
  ticks(2);
  EXPECT_NE(n->map_texture->image().get(), before) << "rebuilt after 0.5 s";
  EXPECT_LE(n->resources.size(), NavigationHud::MAX_RESOURCES);
  // Nearest first.
  const Vec3 at = player()->global_position();
  float last = -1;
  for (const auto& r : n->resources) {
    auto* node = static_cast<engine::Node3D*>(engine::object_db::get(r.node));
    const float d = glm::distance(node->global_position(), at);
    EXPECT_GE(d, last);
    last = d;
  }
}

TEST_F(Nav, PictureColoursFollowTheTerrainUnderThePlayer) {
  NavigationHud* n = begin();
  // Far out in the sea to the south: all water; the picture spans 360 m.
  stand(Vec3(0, 0, 400));
  n->refresh_map();
  const auto& img = *n->map_texture->image();
  const engine::Color sea = img.get_pixel(24, 40);
  EXPECT_GT(sea.b, sea.g);
  EXPECT_GT(sea.b, sea.r);
  // The camp: green grass at the centre.
  stand(game()->camp);
  n->refresh_map();
  const engine::Color grass = n->map_texture->image()->get_pixel(24, 24);
  EXPECT_GT(grass.g, grass.r);
  EXPECT_GT(grass.g, grass.b);
}

TEST_F(Nav, MapPointsScaleAndStopAtTheRim) {
  NavigationHud* n = begin();
  stand(Vec3(10, 1, 20));
  const Vec2 c(120, 125);
  const Vec2 east = n->map_point(Vec3(10 + 90, 0, 20));
  EXPECT_NEAR(east.x, c.x + 44.0f, 1e-3f);
  EXPECT_NEAR(east.y, c.y, 1e-3f);
  const Vec2 north = n->map_point(Vec3(10, 50, 20 - 36));
  EXPECT_NEAR(north.y, c.y - 36.0f * 88.0f / 180.0f, 1e-3f) << "north is up, height ignored";
  // A landmark 500 m away sits on the rim, 83 px out, in its direction.
  const Vec2 far = n->map_point(Vec3(10 + 300, 0, 20 + 400));
  EXPECT_NEAR(glm::length(far - c), 83.0f, 1e-3f);
  EXPECT_NEAR((far - c).x / 83.0f, 0.6f, 1e-4f);
  EXPECT_NEAR((far - c).y / 83.0f, 0.8f, 1e-4f);
}

TEST_F(Nav, PlayerArrowPointsAlongTheView) {
  NavigationHud* n = begin();
  struct Case {
    float yaw;
    Vec2 dir;
  };
  for (const Case& k : {Case{0.0f, {0, -1}}, Case{1.5707963f, {-1, 0}}, Case{3.1415927f, {0, 1}},
                        Case{-1.5707963f, {1, 0}}}) {
    stand(game()->camp + Vec3(0, 1, 0), k.yaw);
    ticks(1);
    draw();
    ASSERT_EQ(n->drawn.arrow.size(), 3u);
    const Vec2 tip = n->drawn.arrow[0] - NavigationHud::map_center();
    EXPECT_NEAR(glm::normalize(tip).x, k.dir.x, 1e-4f) << k.yaw;
    EXPECT_NEAR(glm::normalize(tip).y, k.dir.y, 1e-4f) << k.yaw;
    // The tail's midpoint lies behind the centre.
    const Vec2 tail = (n->drawn.arrow[1] + n->drawn.arrow[2]) * 0.5f - NavigationHud::map_center();
    EXPECT_LT(glm::dot(tail, tip), 0.0f);
  }
}

TEST_F(Nav, GemPinsForDepositsWithStockNearbyAndInTheCaveOnlyFromInside) {
  NavigationHud* n = begin();
  // Our own deposits in the open, 10 m from the player.
  stand(game()->camp + Vec3(0, 1, 0));
  const Vec3 p = player()->global_position();
  game::OreDeposit& stocked = add_deposit("gold", p + Vec3(10, 0, 0));
  add_deposit("diamond", p + Vec3(-10, 0, 0), 0);
  add_deposit("ruby", p + Vec3(0, 0, 25));  // too far
  (void)stocked;
  ticks(1);
  draw();
  ASSERT_EQ(n->drawn.mine_pins.size(), 1u) << "only the stocked one within 20 m";
  EXPECT_NEAR(n->drawn.mine_pins[0].x, 120.0f + 10.0f * 88.0f / 180.0f, 1e-3f);
  // The pulse: 7 + 2.5 sin(5 t).
  EXPECT_NEAR(n->drawn.mine_pin_radius, 7.0f + 2.5f * std::sin(5.0f * static_cast<float>(n->pin_time)), 1e-4f);
  game()->deposits.back().remaining = 0;
  stocked.node->hide();
  draw();
  EXPECT_TRUE(n->drawn.mine_pins.empty()) << "a hidden deposit gets no pin";

  // A cave deposit 15 m away: nothing from outside the cave, a pin from inside.
  const float z = -60.0f;
  const Vec3 deep(0.0f, static_cast<float>(game::EnvironmentArt::cave_floor(z - 15.0f)), z - 15.0f);
  ASSERT_TRUE(NavigationHud::is_cave_deposit(deep));
  game()->deposits.clear();
  add_deposit("diamond", deep);
  stand_in_cave(z);
  ASSERT_TRUE(n->player_is_in_cave());
  draw();
  EXPECT_EQ(n->drawn.mine_pins.size(), 1u);
  // Beside the corridor, outside the rock walls, at the same distance.
  const Vec3 outside(15.0f, deep.y + 6.0f, deep.z);
  stand(outside);
  ASSERT_FALSE(n->player_is_in_cave());
  draw();
  EXPECT_TRUE(n->drawn.mine_pins.empty());
  ticks(31);
  // (The streamed chunk beside the cave has deposits of its own: only the cave's counts.)
  const engine::ObjectId cave_deposit = game()->deposits.back().node->id();
  for (const auto& r : n->resources) EXPECT_NE(r.node, cave_deposit) << "not listed from outside";
}

TEST_F(Nav, EnemyPinsOnlyWithinTwentyMetres) {
  NavigationHud* n = begin();
  remove_island();  // the starter raptor alone
  stand(game()->camp + Vec3(0, 1, 0));
  const Vec3 p = player()->global_position();
  ASSERT_NE(game()->animal, nullptr);
  game()->animal->show();
  game()->animal_health = 40;
  game()->animal->set_global_position(p + Vec3(0, 0, 21));
  draw();
  EXPECT_TRUE(n->drawn.enemy_pins.empty());
  EXPECT_EQ(n->live_enemies().size(), 1u) << "no distance test in the list itself";
  game()->animal->set_global_position(p + Vec3(0, 0, 19));
  draw();
  ASSERT_EQ(n->drawn.enemy_pins.size(), 1u);
  EXPECT_GT(n->drawn.enemy_pins[0].y, 125.0f) << "south is down";
  EXPECT_NEAR(n->drawn.enemy_pin_radius, 11.0f + 4.0f * std::sin(6.0f * static_cast<float>(n->pin_time)), 1e-4f);
  game()->animal_health = 0;
  EXPECT_TRUE(n->live_enemies().empty());
}

TEST_F(Nav, TextsAndPlacementOnDesktopAndTouch) {
  NavigationHud* n = begin();
  ticks(1);
  auto texts = draw();
  EXPECT_TRUE(has(texts, "N"));
  EXPECT_TRUE(has(texts, "YOU  /  180m radius"));
  EXPECT_TRUE(has(texts, "Full map: M"));
  EXPECT_TRUE(has(texts, "0 points"));
  EXPECT_FALSE(has(texts, "Tap to open map"));
  const ui::Rect2 desktop_chip = n->drawn.chip;
  EXPECT_TRUE(has(texts, "Level 1   |   XP 0 / 100"));
  EXPECT_EQ(n->drawn.level_panel, NavigationHud::level_panel_rect(Vec2(1152, 648)));

  player()->mobile_mode = true;
  ticks(1);
  texts = draw();
  EXPECT_TRUE(has(texts, "Tap to open map"));
  EXPECT_FALSE(has(texts, "Full map: M"));
  // The chip stays left of the larger touch launcher; the shop button follows it.
  EXPECT_LT(n->drawn.chip.end().x, desktop_chip.end().x);
  EXPECT_LE(n->drawn.chip.end().x, 1152.0f - game::HudIconButton::MARGIN - game::HudIconButton::TOUCH_SIDE);
  EXPECT_EQ(n->shop_button->rect(), n->drawn.chip);

  // The launcher slots start under the minimap's frame.
  EXPECT_GT(game::HudIconButton::SLOT_TOP, NavigationHud::map_frame().end().y);
  // The level panel: right of the minimap, one row lower below 1100 px.
  const ui::Rect2 wide = NavigationHud::level_panel_rect(Vec2(1100, 648));
  const ui::Rect2 narrow = NavigationHud::level_panel_rect(Vec2(1099, 648));
  EXPECT_GT(wide.position.x, NavigationHud::map_frame().end().x);
  EXPECT_GT(narrow.position.y, wide.position.y);
  EXPECT_EQ(narrow.position.x, wide.position.x);
}

TEST_F(Nav, LevelPanelShowsProgressAndAFadingNotice) {
  NavigationHud* n = begin();
  ui::DrawList list;
  ui::Painter p(list, Vec2(0.0f), engine::Color(1, 1, 1, 1));
  n->draw_level_progress(p, Vec2(1152, 648), {4, 37, "LEVEL UP!", 0.5});
  std::vector<std::string> texts;
  float notice_alpha = -1;
  for (const auto& c : list.commands())
    if (c.type == ui::CmdType::Text) {
      texts.emplace_back(list.text(c));
      if (list.text(c) == "LEVEL UP!") notice_alpha = c.color.a;
    }
  EXPECT_TRUE(has(texts, "Level 4   |   XP 37 / 100"));
  EXPECT_NEAR(notice_alpha, 0.5f, 1e-4f);
}

TEST_F(Nav, HiddenWhileControlsAreLocked) {
  NavigationHud* n = begin();
  ticks(1);
  EXPECT_TRUE(n->is_visible());
  player()->controls_locked = true;
  const double refresh = n->refresh_time, pins = n->pin_time;
  ticks(60);
  EXPECT_FALSE(n->is_visible());
  EXPECT_DOUBLE_EQ(n->refresh_time, refresh) << "no work while hidden";
  EXPECT_GT(n->pin_time, pins);
  player()->controls_locked = false;
  ticks(1);
  EXPECT_TRUE(n->is_visible());
  // Opening the satchel hides the whole HUD in the same frame; closing brings it back.
  press(engine::key::I);
  ticks(1);
  ASSERT_TRUE(game()->presentation->inventory_panel->is_visible());
  EXPECT_FALSE(n->is_visible_in_tree());
  game()->presentation->close_button->press();
  ticks(1);
  ASSERT_FALSE(game()->presentation->inventory_panel->is_visible());
  EXPECT_TRUE(n->is_visible_in_tree());
}

TEST_F(Nav, LabelsNearestFirstClearOfEachOtherAndNeverForWoodOrHerbs) {
  NavigationHud* n = begin();
  // Facing north over open ground near the camp.
  stand(game()->camp + Vec3(0, 1, 0), 0.0f);
  const Vec3 p = player()->global_position();
  player()->camera_mode = 0;
  player()->_update_camera();
  game()->deposits.clear();
  game()->gathers.clear();
  add_deposit("ruby", p + Vec3(0, -1, -8));
  add_deposit("jade", p + Vec3(0.3f, -1, -8.6f));  // right behind: its box would overlap
  add_deposit("sapphire", p + Vec3(0, -1, 22));  // too far and behind
  auto* wood = game()->add<engine::Node3D>("TestWood");
  wood->set_position(p + Vec3(-3, -1, -6));
  game()->gathers.push_back({"wood", wood, 0.0, false});
  n->refresh_resources();
  ticks(1);
  draw();
  ASSERT_EQ(n->drawn.captions.size(), 1u);
  EXPECT_EQ(n->drawn.captions[0].text, "RUBY 8m");
  EXPECT_EQ(n->drawn.label_pins.size(), 2u) << "the farther one keeps its pin";
  // Over the vitals panel no box is drawn either.
  ui::Control* vitals = game()->presentation->status_panel;
  ASSERT_TRUE(vitals->is_visible_in_tree());
  const ui::Rect2 box = n->drawn.captions[0].box;
  vitals->set_global_position(box.position);
  vitals->set_size(box.size);
  draw();
  for (const auto& c : n->drawn.captions) EXPECT_NE(c.text, "RUBY 8m");
}
