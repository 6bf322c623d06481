// Building pieces on the island: the placement rules in their order with their
// texts, the placement flow with its preview and controls, construction, farms,
// the island panel, and a camp's pieces and plots through a save and a load.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/world_stream.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/render/lights.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "interface/fantasy_ui.h"
#include "interface/mobile_controls.h"
#include "interface/navigation_hud.h"
#include "interface/player_settings.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"
#include "tests/core/survival_fixture.h"

namespace {

using engine::Vec3;
using game::BuildingRecord;
using game::IslandSurvival;

// The tail that follows the list of missing materials, as in "Need 2 blocks" + this.
constexpr const char* kShortage = ". Refine wood / gold at the forge in Build.";
// The second line of the placement hint in the desktop layout; the touch layout has its own
// wording.
constexpr const char* kDesktopHint = "Drag with left mouse; release to place. R: Rotate | Esc: Cancel";

// A flat, dry yard on the 4 m target grid, away from the camp, the cave, the river
// and the trail; and a steep bank north of it, where a higher plot blends back.
const Vec3 kYard(-32.0f, 2.0f, -40.0f);
const Vec3 kBankPlot(-32.0f, 8.0f, -66.0f);
// Lies 14 m north of the yard and 12 m south of the higher plot, on the slope between the two
// levels.
const Vec3 kBank(-32.0f, 0.0f, -54.0f);

// The members are public because the case lambdas below receive a plain Building&. A test body
// belongs to a derived class, which could not reach protected members through a reference to the
// base.
class Building : public survival_test::SurvivalScene {
public:
  IslandSurvival* island() { return game()->island; }
  game::ProgressionShop* shop() { return game()->progression; }

  // The yard levelled, the player 6 m south of it facing north, the construction
  // skill owned and materials to spare.
  void yard() {
    island()->add_plot(kYard);
    island()->add_plot(kBankPlot);
    // Both plots are added first, so that one ground rebuild serves them both.
    game()->terrain()->rebuild_ground();
    // The player stays where a case puts it.
    player()->set_physics_process(false);
    // From here, with yaw 0, the default target 6 m ahead is kYard itself: z = -34 - 6 = -40.
    // Tests that set no context target rely on this.
    stand(kYard + Vec3(0.0f, 0.0f, 6.0f));
    shop()->skills["construction"] = 1;
    island()->materials = {{"planks", 100}, {"blocks", 100}, {"food", 2}};
  }
  void stand(const Vec3& at) {
    player()->set_global_position(at);
    player()->yaw = 0.0f;
  }
  // Adds a piece directly, past the placement rules and without paying. The reference points into
  // the island's list of buildings, so use it before adding the next piece, which may move the
  // list's storage.
  BuildingRecord& piece(const std::string& kind, const Vec3& at, double angle = 0.0) {
    BuildingRecord r;
    r.kind = kind;
    r.set_position(at);
    r.angle = angle;
    return island()->add_building(std::move(r));
  }
  double height(double x, double z) { return game()->terrain()->height_at(x, z); }
  template <class T = engine::ui::Button>
  T* control(const std::string& name) {
    // Searches the whole interface layer by name and gives null when there is no such control of
    // type T.
    return island()->interface_layer->find_child_of<T>(name, true);
  }
  // Looks the node up by its id on each call, so after a cancel or a confirm the result is null
  // instead of a dangling pointer.
  engine::Node3D* preview() { return engine::node_by_id<engine::Node3D>(island()->preview); }
};

// The near misses pin the limits. 16 m is already too far while 15.5 m is fine. Two walls 2 m
// apart clash when parallel but may form a corner when turned by 0.1 rad. An angle of 6.25 rad is
// only about 0.03 short of a full turn, so it must count as parallel to 0, which a plain
// difference of the angles would miss.
TEST_F(Building, PlacementRulesAnswerInTheirOrderWithTheirTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::string kind;
    Vec3 at;
    // Runs after yard(), so it can override the player's place, the skill or the materials that
    // yard() has set.
    std::function<void(Building&)> prepare;
    std::string expected;
  };
  auto none = [](Building&) {};
  auto no_skill = [](Building& t) { t.shop()->skills["construction"] = 0; };
  // Below the water and also about 114 m from the player, so a "tower" here breaks three rules at
  // once.
  const Vec3 sea(-32.0f, -4.0f, 80.0f);
  // Rows with several faults fix the order of the rules, because only the first problem is
  // reported. Together they show: path or cave, water, kind, skill, a valid position, and then the
  // reach. Moving a check in placement_problem() changes which text such a row gets. An empty text
  // means that the piece may stand there.
  const std::vector<Case> cases = {
      {"a clear spot", "wall", kYard, none, ""},
      {"the sea, before the kind and the reach", "tower", sea, none, "Choose dry ground."},
      {"the cave corridor, before the water", "tower", Vec3(0.0f, -5.0f, -100.0f), none,
       "Blocked: path, bridge or cave exit."},
      {"a camp path lane", "wall", Vec3(0.0f, 0.0f, 0.5f), none, "Blocked: path, bridge or cave exit."},
      {"the river crossing at z = 0", "wall", Vec3(60.0f, 0.0f, 4.9f), none, "Blocked: path, bridge or cave exit."},
      {"not a palette kind", "tower", kYard, none, "Choose a building first."},
      {"no kind, before the skill", "tower", kYard, no_skill, "Choose a building first."},
      {"without the construction skill", "wall", kYard, no_skill, "Building locked: Unlock costs 30 points."},
      {"no place at all", "wall", Vec3(float(nan), 2.0f, -40.0f), none, "Point at nearby ground."},
      {"no place, no skill: the skill first", "wall", Vec3(float(nan), 2.0f, -40.0f), no_skill,
       "Building locked: Unlock costs 30 points."},
      {"no place, no kind", "tower", Vec3(2.0f, float(nan), -40.0f), none, "Choose a building first."},
      {"exactly 16 m away", "wall", kYard, [](Building& t) { t.stand(kYard + Vec3(0.0f, 0.0f, 16.0f)); },
       "Too far: move closer (within 16m)."},
      {"15.5 m away", "wall", kYard, [](Building& t) { t.stand(kYard + Vec3(0.0f, 0.0f, 15.5f)); }, ""},
      {"128 pieces", "wall", kYard,
       [](Building& t) {
         // The wells stand in a row from (300, 300), far from the yard, so they fill the list
         // without occupying the tested spot.
         for (int i = 0; i < IslandSurvival::MAX_BUILDINGS; ++i) t.piece("well", Vec3(300.0f + 5.0f * i, 0.0f, 300.0f));
       },
       "Building limit reached. Dismantle a piece first."},
      {"a steep bank", "wall", kBank, [](Building& t) { t.stand(kBank + Vec3(0.0f, 0.0f, 6.0f)); },
       "Uneven ground. Choose Flatten plot first."},
      {"a parallel wall 2 m away", "wall", kYard, [](Building& t) { t.piece("wall", kYard + Vec3(2, 0, 0)); },
       "Occupied. Move the preview to an empty space."},
      {"a wall turned by 0.1 rad: a corner", "wall", kYard,
       [](Building& t) { t.piece("wall", kYard + Vec3(2, 0, 0), 0.1); }, ""},
      {"a wall at 6.25 rad is parallel to 0", "wall", kYard,
       [](Building& t) { t.piece("wall", kYard + Vec3(2, 0, 0), 6.25); },
       "Occupied. Move the preview to an empty space."},
      {"a farm beside a foundation", "farm", kYard, [](Building& t) { t.piece("foundation", kYard + Vec3(3, 0, 0)); },
       "Occupied. Move the preview to an empty space."},
      {"a foundation beside a farm", "foundation", kYard, [](Building& t) { t.piece("farm", kYard + Vec3(0, 0, 3)); },
       "Occupied. Move the preview to an empty space."},
      {"a roof on a foundation", "roof", kYard, [](Building& t) { t.piece("foundation", kYard); }, ""},
      {"another foundation 4 m away", "foundation", kYard,
       [](Building& t) { t.piece("foundation", kYard + Vec3(4, 0, 0)); }, ""},
      {"5 planks, no blocks", "foundation", kYard,
       [](Building& t) { t.island()->materials = {{"planks", 5}, {"blocks", 0}, {"food", 2}}; },
       std::string("Need 2 blocks") + kShortage},
      {"nothing at all", "foundation", kYard,
       [](Building& t) { t.island()->materials = {{"planks", 0}, {"blocks", 0}, {"food", 2}}; },
       std::string("Need 4 planks, 2 blocks") + kShortage},
      {"a wall names no blocks", "wall", kYard,
       [](Building& t) { t.island()->materials = {{"planks", 1}, {"blocks", 0}, {"food", 2}}; },
       std::string("Need 2 planks") + kShortage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new game, since the pieces, skills and materials of one row would change
    // the answer of the next.
    start();
    yard();
    c.prepare(*this);
    EXPECT_EQ(island()->placement_problem(c.kind, c.at, 0.0), c.expected);
  }
  // The bank really is steep and the yard flat: the fixture shows the rule.
  EXPECT_GT(std::abs(height(kBank.x, kBank.z + 2.0) - height(kBank.x, kBank.z)), 0.4);
  // 2 m off the centre in both directions the plot still has its exact height, so its flat part
  // covers the ground under a piece.
  EXPECT_DOUBLE_EQ(height(kYard.x + 2.0, kYard.z - 2.0), kYard.y);
}

TEST_F(Building, TheOuterEdgeOfTheBuildingAreaIsOutside) {
  start();
  yard();
  // Dry ground at x = 1900: found on the field itself.
  double z = -1800.0;
  while (z < 1800.0 && height(1900.0, z) < 0.0) z += 25.0;
  // Reaching 1800 would mean that the scan found no dry ground at this x, and the checks below
  // would then report water instead of the edge.
  ASSERT_LT(z, 1800.0);
  const Vec3 edge(1900.0f, float(height(1900.0, z)), float(z));
  EXPECT_EQ(island()->placement_problem("wall", edge, 0.0), "Outside the building area.");
  // Half a metre further in, the area check passes and the reach is the next to refuse, as the
  // player is still in the yard. At x = 1900 both are broken, so the area must be tested before
  // the reach.
  const Vec3 inside(1899.5f, float(height(1899.5, z)), float(z));
  // The ground may slope down within that half metre; this makes sure the spot has not dropped
  // into the water.
  ASSERT_GE(inside.y, -0.2f);
  EXPECT_EQ(island()->placement_problem("wall", inside, 0.0), "Too far: move closer (within 16m).");
}

TEST_F(Building, WithoutTheSkillThePrimaryButtonUnlocksFirstThenPlaces) {
  start();
  yard();
  shop()->skills["construction"] = 0;
  // One point short of the price of 30.
  shop()->points_value = 29;
  island()->start_placement("wall");
  ticks(1);
  auto* place = control("Place");
  EXPECT_TRUE(island()->placing);
  EXPECT_EQ(place->text(), "Unlock 30");
  EXPECT_TRUE(place->is_disabled());
  shop()->points_value = 30;
  // The button's text and disabled state are brought up to date by the tick, not by the change of
  // points.
  ticks(1);
  EXPECT_FALSE(place->is_disabled());

  place->press();  // buys the skill, places nothing
  EXPECT_EQ(shop()->skills["construction"], 1);
  EXPECT_EQ(shop()->points_value, 0);
  EXPECT_TRUE(island()->buildings.empty());
  EXPECT_TRUE(island()->placing);
  ticks(1);
  EXPECT_EQ(place->text(), "Place");
  EXPECT_EQ(island()->hint_label->text(), std::string("Ready: Wall\n") + kDesktopHint);

  place->press();  // the second press builds 6 m ahead, on the 4 m grid
  ASSERT_EQ(island()->buildings.size(), 1u);
  const BuildingRecord& wall = island()->buildings[0];
  EXPECT_EQ(wall.kind, "wall");
  // The target 6 m ahead is (-32, -40), already on the 4 m grid, so snapping leaves it at the
  // centre of the yard.
  EXPECT_EQ(wall.position(), kYard);
  // A wall costs 3 planks and no blocks: 100 - 3 = 97.
  EXPECT_EQ(island()->materials["planks"], 97);
  EXPECT_EQ(island()->materials["blocks"], 100);
  EXPECT_FALSE(island()->placing);
  EXPECT_EQ(preview(), nullptr);
  EXPECT_NE(island()->building_node(0), nullptr);
  EXPECT_TRUE(game()->save_pending());
  // The placement is over at once, but the controls are hidden only by the next tick.
  ticks(1);
  EXPECT_FALSE(control<engine::ui::Control>("PlacementControls")->is_visible());
}

TEST_F(Building, ThePreviewIsHarmlessSeeThroughAndTintedByTheRules) {
  start();
  yard();
  island()->start_placement("campfire");
  // Sets the target by hand in place of a drag; the preview moves there on the next tick.
  island()->context_target = kYard;
  island()->has_context_target = true;
  ticks(1);
  engine::Node3D* ghost = preview();
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->global_position(), kYard);
  EXPECT_TRUE(island()->buildings.empty());  // the preview is no piece
  int meshes = 0, lights = 0;
  // A std::function, because the lambda has to call itself for the children. A failed ASSERT
  // inside leaves only the current call, not the test.
  std::function<void(engine::Node&)> walk = [&](engine::Node& n) {
    for (const auto& c : n.children()) {
      if (auto* m = dynamic_cast<engine::MeshInstance3D*>(c.get())) {
        ++meshes;
        auto* mat = dynamic_cast<engine::StandardMaterial*>(m->material_override.get());
        ASSERT_NE(mat, nullptr);
        EXPECT_TRUE(mat->unshaded);
        EXPECT_EQ(mat->blend, engine::Material::Blend::Alpha);
        EXPECT_FLOAT_EQ(mat->albedo.g, IslandSurvival::PREVIEW_ALLOWED.g);
        // A preview that cast a shadow or lit its surroundings would look like a piece already
        // standing there.
        EXPECT_EQ(m->cast_shadow, engine::VisualInstance3D::ShadowCasting::Off);
      }
      if (auto* l = dynamic_cast<engine::Light3D*>(c.get())) {
        ++lights;
        EXPECT_FALSE(l->visible());
      }
      walk(*c);
    }
  };
  walk(*ghost);
  EXPECT_EQ(meshes, 7);  // six stones and the flame
  EXPECT_EQ(lights, 1);
  EXPECT_EQ(control("Materials")->is_visible(), true);

  // Into the sea: red, the problem in the hint, "Place" disabled.
  island()->context_target = Vec3(-32.0f, -4.0f, 80.0f);
  // The same preview node is kept and recoloured in this tick, so ghost is still valid below.
  ticks(1);
  EXPECT_EQ(island()->hint_label->text(), std::string("Choose dry ground.\n") + kDesktopHint);
  EXPECT_TRUE(control("Place")->is_disabled());
  auto* stone = dynamic_cast<engine::MeshInstance3D*>(ghost->children().front().get());
  const auto* mat = dynamic_cast<engine::StandardMaterial*>(stone->material_override.get());
  EXPECT_FLOAT_EQ(mat->albedo.r, IslandSurvival::PREVIEW_REFUSED.r);
  EXPECT_FLOAT_EQ(mat->albedo.a, 0.55f);
  EXPECT_FALSE(island()->confirm_placement());
  EXPECT_EQ(island()->build_feedback, "Choose dry ground.");
  EXPECT_TRUE(island()->placing);  // a failed confirm stays

  // Q and R turn by a quarter; four turns come back; Esc cancels. Each key is used up.
  island()->angle = 0.3;
  // Both keys turn the same way: 3 turns with R and 1 with Q make 4 quarters, a full circle. The
  // angle is compared exactly, so the whole turn has to be taken off without leaving a rounding
  // error.
  for (int i = 0; i < 3; ++i) press(engine::key::R);
  press(engine::key::Q);
  ticks(1);
  EXPECT_DOUBLE_EQ(island()->angle, 0.3);
  press(engine::key::R);
  ticks(1);
  // The key changes the island's angle, and the tick passes it on to the node. The node stores a
  // float, hence the tolerance.
  EXPECT_NEAR(ghost->rotation().y, 0.3 + std::numbers::pi / 2, 1e-6);
  press(engine::key::ESCAPE);
  ticks(1);
  EXPECT_FALSE(island()->placing);
  // The target is cleared with the placement, so the next one starts ahead of the player again and
  // not at the old spot.
  EXPECT_FALSE(island()->has_context_target);
  EXPECT_EQ(preview(), nullptr);
  EXPECT_FALSE(control<engine::ui::Control>("PlacementHint")->is_visible());
  EXPECT_TRUE(island()->buildings.empty());
}

TEST_F(Building, PlacingKeepsTheMouseFreeAndHidesTheHudLines) {
  start();
  yard();
  player()->capture_needs_click = false;
  game()->_menu_state();
  EXPECT_EQ(game()->tree()->input().mouse_mode(), engine::MouseMode::Captured);
  island()->start_placement("wall");
  game()->_menu_state();
  EXPECT_EQ(game()->tree()->input().mouse_mode(), engine::MouseMode::Visible);
  ticks(1);
  EXPECT_FALSE(game()->presentation->notice->is_visible());
  EXPECT_FALSE(game()->presentation->prompt->is_visible());
  // Here _menu_state() is not called by the test: the cancel itself has to capture the mouse
  // again. The HUD lines come back only with the tick.
  island()->cancel_placement();
  EXPECT_EQ(game()->tree()->input().mouse_mode(), engine::MouseMode::Captured);
  ticks(1);
  EXPECT_TRUE(game()->presentation->notice->is_visible());
}

TEST_F(Building, TheSettingsMenuAndThePointsButtonEndAPlacement) {
  start();
  yard();
  island()->start_placement("wall");
  game()->settings_menu->toggle();
  EXPECT_FALSE(island()->placing);
  // Ending the placement must not release the controls, as the settings panel has just locked
  // them.
  EXPECT_TRUE(player()->controls_locked);  // the settings panel holds the lock
  game()->settings_menu->toggle();
  island()->start_placement("wall");
  static_cast<game::NavigationHud*>(game()->presentation->navigation)->shop_button->press();
  EXPECT_FALSE(island()->placing);
  EXPECT_TRUE(shop()->panel_open());
  // Closes the shop again, since the island panel does not open over another panel.
  shop()->toggle();
  // The island panel closes when the settings open.
  island()->toggle();
  ASSERT_TRUE(island()->panel_open());
  game()->settings_menu->toggle();
  EXPECT_FALSE(island()->panel_open());
}

TEST_F(Building, ACancelShowsAgainOnlyTheHiddenNodesThatStillExist) {
  start();
  yard();
  piece("wall", kYard);
  piece("roof", kYard + Vec3(8, 0, 0));
  island()->start_placement("wall");
  for (std::size_t i = 0; i < 2; ++i) {
    island()->building_node(i)->hide();
    // The list holds node ids, not pointers. That lets the cancel notice which nodes are gone.
    island()->hidden_for_move.push_back(island()->buildings[i].node);
  }
  ASSERT_TRUE(game()->save_now());
  // After this load the two ids stored above belong to nodes that have been replaced.
  ASSERT_TRUE(game()->load_game());  // the pieces are drawn anew; the old nodes go
  ticks(1);
  engine::Node3D* kept = island()->building_node(0);
  kept->hide();
  // Now the list mixes two stale ids with one live one. The cancel has to skip the first two, show
  // the third and empty the list.
  island()->hidden_for_move.push_back(island()->buildings[0].node);
  island()->cancel_placement();
  EXPECT_TRUE(kept->visible());
  EXPECT_TRUE(island()->hidden_for_move.empty());
  // This piece was drawn anew by the load and never hidden after it.
  EXPECT_TRUE(island()->building_node(1)->visible());
}

TEST_F(Building, ALoadDuringAPlacementKeepsItAndTheConfirmStillBuilds) {
  start();
  yard();
  island()->start_placement("foundation");
  ASSERT_TRUE(game()->save_now());
  // The save holds no buildings, so the single piece found at the end can only come from the
  // confirm.
  ASSERT_TRUE(game()->load_game());
  ticks(1);
  EXPECT_TRUE(island()->placing);
  EXPECT_NE(preview(), nullptr);
  EXPECT_TRUE(island()->confirm_placement());
  ASSERT_EQ(island()->buildings.size(), 1u);
  EXPECT_EQ(island()->buildings[0].kind, "foundation");
}

TEST_F(Building, ConstructTestsAndBuildsWithTheAngleItIsGiven) {
  start();
  yard();
  piece("wall", kYard + Vec3(2, 0, 0), 0.0);
  // The island's own angle differs from the 1.5 passed to construct(). If the call used the wrong
  // one, the wall would be parallel to its neighbour and be refused.
  island()->angle = 0.0;
  // Turned a quarter, the wall makes a corner with the one beside it.
  EXPECT_TRUE(island()->construct("wall", kYard, 1.5));
  ASSERT_EQ(island()->buildings.size(), 2u);
  EXPECT_DOUBLE_EQ(island()->buildings[1].angle, 1.5);
  EXPECT_DOUBLE_EQ(island()->angle, 0.0);
  EXPECT_DOUBLE_EQ(island()->building_node(1)->rotation().y, 1.5f);
  // Parallel to the first, it is refused and nothing is paid.
  EXPECT_FALSE(island()->construct("wall", kYard + Vec3(0, 0, 1), 0.0));
  // A refusal from construct() is reported twice, in the placement feedback and as the game's
  // message.
  EXPECT_EQ(island()->build_feedback, "Occupied. Move the preview to an empty space.");
  EXPECT_EQ(game()->message, "Occupied. Move the preview to an empty space.");
  // Just the one accepted wall was paid for: piece() is free, and the refused wall cost nothing.
  EXPECT_EQ(island()->materials["planks"], 97);
  // The home kinds are never built here.
  EXPECT_FALSE(island()->construct("home", kYard + Vec3(0, 0, -8)));
}

TEST_F(Building, PiecesAnswerTheCoverAndNearbyQueriesAndFarmsRipen) {
  start();
  yard();
  piece("roof", kYard);
  piece("campfire", kYard + Vec3(8, 0, 0));
  // The farm is added last, so this reference stays good for setting the age below.
  BuildingRecord& farm = piece("farm", kYard + Vec3(0, 0, -8));
  // A roof covers less than 2 m to the side and less than 3 m above its base. A point at 1.9 and
  // 2.9 is inside, while exactly 2.0 or exactly 3.0 is outside.
  EXPECT_TRUE(island()->has_roof(kYard + Vec3(1.9f, 2.9f, 0.0f)));
  EXPECT_FALSE(island()->has_roof(kYard + Vec3(2.0f, 0.0f, 0.0f)));
  EXPECT_FALSE(island()->has_roof(kYard + Vec3(0.0f, 3.0f, 0.0f)));
  // The point is 3.9 m from the campfire, inside a radius of 4 but outside one of 3. The roof is
  // refused below because it stands 8 m away.
  EXPECT_TRUE(island()->near_building("campfire", kYard + Vec3(8, 0, 3.9f), 4.0));
  EXPECT_FALSE(island()->near_building("campfire", kYard + Vec3(8, 0, 3.9f), 3.0));
  EXPECT_FALSE(island()->near_building("roof", kYard + Vec3(8, 0, 0), 4.0));
  // Three ticks add 0.05 s, which would give 90.04; the age stops at RIPE_AGE instead. The roof's
  // age stays at 0, so pieces that are not farms do not age.
  farm.age = 89.99;
  ticks(3);
  EXPECT_DOUBLE_EQ(island()->buildings[2].age, BuildingRecord::RIPE_AGE);
  EXPECT_DOUBLE_EQ(island()->buildings[0].age, 0.0);
  // Frozen while a panel locks the controls.
  island()->buildings[2].age = 10.0;
  island()->toggle();
  ticks(3);
  EXPECT_DOUBLE_EQ(island()->buildings[2].age, 10.0);
}

TEST_F(Building, RedrawReplacesOnePieceInPlace) {
  start();
  yard();
  piece("wall", kYard);
  piece("roof", kYard + Vec3(8, 0, 0));
  engine::Node3D* before = island()->building_node(0);
  // The new node has to take over the old one's place among the children, not go to the end.
  const int slot = before->index_in_parent();
  island()->buildings[0].style_color = "#3366cc";
  island()->redraw(0);
  engine::Node3D* after = island()->building_node(0);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  EXPECT_EQ(after->index_in_parent(), slot);
  EXPECT_EQ(after->global_position(), kYard);
  // The old node is only queued for deletion and no tick has run, so before can still be read
  // here.
  EXPECT_TRUE(before->is_queued_for_deletion());
  auto* post = dynamic_cast<engine::MeshInstance3D*>(after->children().front().get());
  const auto* mat = dynamic_cast<engine::StandardMaterial*>(post->material_override.get());
  // The style colour's blue part is cc, which is 204 / 255 = 0.8.
  EXPECT_NEAR(mat->albedo.b, 0.8f, 1e-3);
  EXPECT_NE(island()->building_node(1), nullptr);
}

TEST_F(Building, ACampOfFortyPiecesAndFivePlotsComesBackFromTheSaveAsItWas) {
  start();
  const char* kinds[] = {"foundation", "wall", "roof", "farm", "well", "campfire"};
  for (int i = 0; i < 40; ++i) {
    BuildingRecord r;
    r.kind = kinds[i % 6];
    // Four rows of ten, 4.5 m apart, each row 0.5 m higher than the last. Piece 23, for example,
    // is in column 3 of row 2, at (-26.5, 2.25, -39).
    r.set_position(Vec3(-40.0f + 4.5f * float(i % 10), 1.25f + 0.5f * float(i / 10), -30.0f - 4.5f * float(i / 10)));
    // Runs up to 9.75 rad, more than a full turn, and must come back from the save unchanged
    // rather than wrapped.
    r.angle = 0.25 * i;
    if (i % 4 == 0) r.color = "#a0522d";
    if (i % 8 == 0) r.style_color = "#6b8e23";  // an editor colour over the design's
    if (r.kind == "farm") r.age = 12.5 + i;     // growth under way
    // One piece carries storeys and a rooftop; the others leave these unset, and the comparison
    // after the load covers both forms.
    if (i == 0) {
      r.storeys = 3;
      r.rooftop = true;
    }
    island()->add_building(std::move(r));
  }
  // Far enough apart that each keeps its own height at its centre.
  const Vec3 plots[] = {{-40, 2, -30}, {-80, 1.5f, -40}, {-40, 3, -100}, {30, -1, 60}, {-100, 4, -120}};
  for (const Vec3& p : plots) island()->add_plot(p);
  // Copies, not references, because the second start() puts a new game in place of this one.
  const std::vector<BuildingRecord> pieces = island()->buildings;
  const std::vector<game::LevelPlot> saved_plots = island()->plots;
  const engine::Json section = island()->export_state();
  ASSERT_TRUE(game()->save_now());

  start();  // a new process loads the save at start-up
  EXPECT_EQ(island()->buildings, pieces);
  EXPECT_EQ(island()->plots, saved_plots);
  // The terrain keeps its own list of patches, which the load has to fill from the same plots, or
  // the ground would not match the camp.
  EXPECT_EQ(game()->terrain()->terrain_patches, saved_plots);
  EXPECT_EQ(island()->export_state()["buildings"], section["buildings"]);
  EXPECT_EQ(island()->export_state()["patches"], section["patches"]);
  for (const Vec3& p : plots) EXPECT_DOUBLE_EQ(height(p.x, p.z), p.y);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    engine::Node3D* node = island()->building_node(i);
    ASSERT_NE(node, nullptr) << i;
    EXPECT_EQ(node->global_position(), pieces[i].position()) << i;
  }
  // A load rebuilds the ground mesh once, not once per plot.
  game()->terrain()->ground_rebuilds = 0;
  ASSERT_TRUE(game()->load_game());
  EXPECT_EQ(game()->terrain()->ground_rebuilds, 1);
  // The load leaves the old nodes queued for deletion, and the count below skips any that are
  // still there. Without this, pieces from before and after the load could both be counted.
  ticks(1);
  int drawn = 0;
  for (const auto& c : island()->children())
    if (c->name() == "Building" && !c->is_queued_for_deletion()) ++drawn;
  EXPECT_EQ(drawn, 40);
}

TEST_F(Building, ThePlotGroundRebuildHidesSceneryNearThePlotOnly) {
  start();
  game::EnvironmentArt* art = game()->terrain();
  // A plain scenery mesh beside the plot and one far from it.
  auto* near_rock = art->add<engine::MeshInstance3D>("TestScenery");
  // In line with the plot at z = -58, so the distance is simply the difference in z: 8 m here and
  // 12 m for the other rock. The hiding radius lies between the two.
  near_rock->set_position(Vec3(-30.0f, 2.0f, -50.0f));
  auto* far_rock = art->add<engine::MeshInstance3D>("TestScenery");
  far_rock->set_position(Vec3(-30.0f, 2.0f, -70.0f));
  const int before = art->ground_rebuilds;
  island()->add_plot(Vec3(-30.0f, 2.0f, -58.0f));
  island()->rebuild_ground(Vec3(-30.0f, 2.0f, -58.0f));
  EXPECT_EQ(art->ground_rebuilds, before + 1);
  EXPECT_FALSE(near_rock->visible());  // 8 m away
  EXPECT_TRUE(far_rock->visible());    // 12 m away
  // The ground is part of the same art node as the rocks, but must not be hidden along with them.
  ASSERT_NE(art->find_child("EditableGround", false), nullptr);
  EXPECT_TRUE(dynamic_cast<engine::Node3D*>(art->find_child("EditableGround", false))->visible());
}

TEST_F(Building, AGroundRebuildBuildsTheStreamedChunksWithin160mAgain) {
  start();
  game::WorldStream* stream = game()->world_stream;
  ASSERT_NE(stream, nullptr);
  // Builds only the chunks that streaming has not made yet, so that all three exist before the
  // plot is added.
  for (game::ChunkCell c : {game::ChunkCell{-1, -1}, game::ChunkCell{-2, -1}, game::ChunkCell{2, -1}})
    if (!stream->chunk_at(c)) stream->build_chunk(c);
  auto node_of = [&](game::ChunkCell c) { return stream->chunk_at(c)->node; };
  // The ids are kept to tell a rebuilt chunk, which has a new node, from one left alone. The
  // distances run from the plot to the chunk centres: offsets of (40, 50) give 64 m, (140, 50)
  // give 149 m and (260, 50) give 265 m.
  const engine::ObjectId near = node_of({-1, -1}), edge = node_of({-2, -1}), far = node_of({2, -1});
  // Centres (-100, -100), (-200, -100) and (200, -100); the plot at (-60, -50).
  const Vec3 plot(-60.0f, 2.0f, -50.0f);
  island()->add_plot(plot);
  island()->rebuild_ground(plot);
  EXPECT_NE(node_of({-1, -1}), near);  // 64 m away
  EXPECT_NE(node_of({-2, -1}), edge);  // 149 m away
  EXPECT_EQ(node_of({2, -1}), far);    // 265 m away
}

TEST_F(Building, TheIslandPanelOpensClosesAndLeadsBackToTheShop) {
  start();
  shop()->points_value = 42;
  island()->toggle();
  ASSERT_TRUE(island()->panel_open());
  EXPECT_TRUE(player()->controls_locked);
  // The panel's labels are filled in by the tick, so each change below needs one before it shows.
  ticks(1);
  EXPECT_EQ(island()->info_label->text(), "CAMP LEVEL 0 / 3     |     42 ADVENTURE POINTS");
  EXPECT_FALSE(island()->feedback_label->is_visible());
  EXPECT_FALSE(island()->home_label->is_visible());
  island()->build_feedback = "Need 12 points.";
  // Sets the level directly, without building a camp. Feedback and home line are never shown
  // together: while there is feedback, the home line stays hidden even though the home exists.
  island()->camp_level_ = 1;
  ticks(1);
  EXPECT_EQ(island()->feedback_label->text(), "Need 12 points.");
  EXPECT_FALSE(island()->home_label->is_visible());
  island()->build_feedback.clear();
  ticks(1);
  EXPECT_EQ(island()->home_label->text(), "Your home is built. Visit or upgrade it here.");
  EXPECT_TRUE(island()->home_label->is_visible());

  // Modal closing made the header's close button a 60 x 60 "X"; it toggles.
  auto* close = island()->panel->find_child_of<engine::ui::Button>("CloseMenu", true);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), "X");
  EXPECT_GE(close->custom_minimum_size().x, 60.0f);
  close->press();
  EXPECT_FALSE(island()->panel_open());
  EXPECT_FALSE(player()->controls_locked);

  // Esc closes it and is used up.
  island()->toggle();
  press(engine::key::ESCAPE);
  ticks(1);
  EXPECT_FALSE(island()->panel_open());
  EXPECT_FALSE(player()->controls_locked);

  // "Shop" hides it and opens the shop; the shop's "Home & Design" comes back.
  island()->toggle();
  auto* back = island()->panel->find_child_of<engine::ui::Button>("BackToShop", true);
  EXPECT_EQ(back->tooltip_text, "Back to Shop");
  back->press();
  EXPECT_FALSE(island()->panel_open());
  EXPECT_TRUE(shop()->panel_open());
  // The way back goes through the shop's own button, which must close the shop before the island
  // panel can open.
  shop()->panel->find_child_of<engine::ui::Button>("HomeDesign", true)->press();
  EXPECT_FALSE(shop()->panel_open());
  EXPECT_TRUE(island()->panel_open());

  // A placement hides it; it will not open over another panel.
  island()->start_placement("wall");
  EXPECT_FALSE(island()->panel_open());
  EXPECT_TRUE(island()->placing);
  island()->toggle();  // opening cancels the placement
  EXPECT_FALSE(island()->placing);
  // Closes the panel again, so that the next toggle is an attempt to open it over the shop, which
  // is refused.
  island()->toggle();
  shop()->toggle();
  island()->toggle();
  EXPECT_FALSE(island()->panel_open());
}

TEST_F(Building, TheTouchButtonsPlaceRotateAndCancelWhilePlacing) {
  start({"--test-mode", "--mobile-preview"});
  game::MobileControls* touch = game()->mobile_controls;
  ASSERT_NE(touch, nullptr);
  yard();
  EXPECT_EQ(touch->button_icon("HEAL"), "HEAL");
  island()->start_placement("well");
  island()->context_target = kYard;
  island()->has_context_target = true;
  // The buttons keep their action names while placing; only the icon and the effect change. ATTACK
  // places, USE rotates and HEAL cancels.
  EXPECT_EQ(touch->button_icon("ATTACK"), "PLACE");
  EXPECT_EQ(touch->button_icon("USE"), "ROTATE");
  EXPECT_EQ(touch->button_icon("HEAL"), "CANCEL");
  ticks(1);
  EXPECT_EQ(island()->hint_label->text(), "Ready: Well\nDrag: Position | Place | Rotate | Cancel");
  // The set of buttons is rebuilt by the tick above, while the icons already answer for the
  // placement before it.
  EXPECT_EQ(touch->buttons.count("TOOL"), 0u);  // left out while placing
  EXPECT_EQ(touch->buttons.count("JUMP"), 0u);
  island()->angle = 0.0;
  // Four quarter turns have to give exactly 0, not a value near a full circle.
  for (int i = 0; i < 4; ++i) touch->action("USE");
  EXPECT_DOUBLE_EQ(island()->angle, 0.0);
  // One more turn, and the piece is placed without a tick in between, so the confirm must use the
  // current angle and not the one last drawn.
  touch->action("USE");
  touch->action("ATTACK");
  ASSERT_EQ(island()->buildings.size(), 1u);
  EXPECT_DOUBLE_EQ(island()->buildings[0].angle, std::numbers::pi / 2);
  EXPECT_FALSE(island()->placing);
  island()->start_placement("well");
  touch->action("HEAL");
  EXPECT_FALSE(island()->placing);
  // Still the one well from before: the cancelled placement built nothing.
  EXPECT_EQ(island()->buildings.size(), 1u);
  ticks(1);
  EXPECT_EQ(touch->buttons.count("TOOL"), 1u);
}

}  // namespace
