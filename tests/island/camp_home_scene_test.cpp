// The home camp in the main scene: stage prices and upgrades, the home rules,
// relocation and its plots, the visit, the sanctuary around a built camp, the
// builder form, the design cards and a save round trip of a finished camp.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/wildlife_behavior.h"
#include "engine/input/input_event.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "island/camp_catalog.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"
#include "tests/core/survival_fixture.h"

namespace {

using engine::Json;
using engine::Vec3;
using game::BuildingRecord;
using game::IslandSurvival;

constexpr double kQuarter = std::numbers::pi / 2.0;

// The defaults make the stages cost 10, 20 and 30 points. The colour matters too: the tests give
// it to a piece by hand to make it count as part of the home.
Json design(const char* id, int layout, int c0 = 10, int c1 = 20, int c2 = 30) {
  return {{"id", id}, {"name", std::string("Design ") + id}, {"costs", {c0, c1, c2}}, {"color", "#336699"},
          {"layout", layout}};
}

class CampHome : public survival_test::SurvivalScene {
protected:
  IslandSurvival* island() { return game()->island; }
  // Starts a game without a camp and only then chooses the design, so the test's prices and layout
  // apply to the first stage. Layout 0 leaves the stage offsets as they are.
  void start_camp(Json chosen = design("test", 0)) {
    start({"--test-mode"});
    island()->selected_design = std::move(chosen);
  }
  void set_points(int p) { game()->progression->points_value = p; }
  // A point on the ground; (-40, -140) and (-60, -180) lie on open, level land.
  Vec3 ground(float x, float z) { return Vec3(x, float(game()->terrain()->height_at(x, z)), z); }
  // The camp's first build goes to a chosen level site.
  void choose_site(const Vec3& site) {
    // Both fields are needed: without the flag the first build would use its default site by the
    // workbench.
    island()->auto_camp_site = site;
    island()->custom_camp_site = true;
  }
  int points() { return game()->progression_points(); }
  // The pieces' kinds and their offsets from the site, in order.
  std::vector<std::pair<std::string, Vec3>> pieces() {
    std::vector<std::pair<std::string, Vec3>> out;
    for (const BuildingRecord& r : island()->buildings) out.emplace_back(r.kind, r.position() - island()->auto_camp_site);
    return out;
  }
  // Counts plots whose centre lies within 10 cm of the site, ignoring height, so a plot laid twice
  // on one site shows as 2.
  int plots_near(const Vec3& site) {
    int n = 0;
    for (const game::LevelPlot& p : island()->plots) n += std::hypot(p.x - site.x, p.z - site.z) < 0.1;
    return n;
  }
  // A free spot far from the camp for pieces that fill the piece limit.
  // Rock bodies less than 9 m from the site: how many, and how many still collide.
  std::pair<int, int> rocks_at_site() {
    int near = 0, solid = 0;
    for (engine::Node* n : tree_->get_nodes_in_group("solid_rocks")) {
      auto* body = dynamic_cast<engine::CollisionObject3D*>(n);
      // A node that is not a collision body is given a position far outside the world, so the
      // distance check skips it before body is used.
      const Vec3 at = body ? body->global_position() : Vec3(1e9f);
      if (std::hypot(at.x - island()->auto_camp_site.x, at.z - island()->auto_camp_site.z) >= 9.0f) continue;
      ++near;
      // A rock still collides if any bit is left in its layer or its mask, so putting one away
      // means clearing both.
      solid += body->collision_layer() != 0 || body->collision_mask() != 0;
    }
    return {near, solid};
  }
  // The pieces stand in a row from (300, 300), 1 m apart and without a colour, far from the camp
  // sites, so they use up the piece limit without counting as home pieces.
  void fill_pieces(int count) {
    for (int i = 0; i < count; ++i) {
      BuildingRecord r;
      r.kind = "wall";
      r.x = 300.0 + i;
      r.z = 300.0;
      island()->add_building(r);
    }
  }
};

TEST_F(CampHome, StagesArePricedByTheDesignAndBuildTheirPiecesInOrder) {
  start_camp(design("test", 0, 40, 90, 160));
  // Five short of the first price of 40, which is the number the feedback must name. The refusal
  // must also leave no piece and no plot behind.
  set_points(35);
  EXPECT_FALSE(island()->auto_upgrade_camp());
  EXPECT_EQ(island()->build_feedback, "Need 5 more points. Mine gold or precious gems, then tap again.");
  EXPECT_EQ(island()->camp_level(), 0);
  EXPECT_TRUE(island()->buildings.empty());
  EXPECT_TRUE(island()->plots.empty());

  set_points(1000);
  // Offsets for layout 0 and no turn. Each list holds only what its stage adds, in building order.
  struct Stage {
    int price;
    std::vector<std::pair<std::string, Vec3>> added;
  } stages[] = {
      {40, {{"foundation", {-4, 0, 0}}, {"roof", {-4, 0, 0}}, {"wall", {-4, 0, 0}}, {"wall", {-4, 0, 0}},
            {"wall", {-4, 0, 0}}}},
      {90, {{"campfire", {2, 0, 4}}, {"well", {5, 0, 0}}}},
      {160, {{"farm", {4, 0, -5}}, {"foundation", {-4, 0, -5}}, {"roof", {-4, 0, -5}}, {"wall", {-4, 0, -5}},
             {"wall", {-4, 0, -5}}, {"wall", {-4, 0, -5}}}},
  };
  // Grows with each stage, so the comparison also proves that a later stage appends its pieces and
  // leaves the earlier ones in place.
  std::vector<std::pair<std::string, Vec3>> expected;
  for (int level = 0; level < 3; ++level) {
    const int before = points();
    EXPECT_EQ(island()->stage_price(), stages[level].price);
    ASSERT_TRUE(island()->auto_upgrade_camp()) << level;
    EXPECT_EQ(points(), before - stages[level].price);
    EXPECT_EQ(island()->camp_level(), level + 1);
    EXPECT_EQ(island()->build_feedback,
              "Camp level " + std::to_string(level + 1) + " established! Welcome to your camp.");
    EXPECT_EQ(game()->message,
              "Your camp - level " + std::to_string(level + 1) + ". Open Shop > Home & Design to upgrade.");
    expected.insert(expected.end(), stages[level].added.begin(), stages[level].added.end());
    EXPECT_EQ(pieces(), expected) << level;
  }
  // The first build put the site north of the workbench and one plot on it.
  EXPECT_EQ(island()->auto_camp_site, Vec3(-4.0f, 0.0f, 0.0f));
  ASSERT_EQ(island()->plots.size(), 1u);
  for (const BuildingRecord& r : island()->buildings) {
    EXPECT_EQ(r.color, "#336699");
    EXPECT_TRUE(island()->is_home_piece(r));
  }
  // The shelter's walls stand at 0, +pi/2 and -pi/2.
  EXPECT_DOUBLE_EQ(island()->buildings[2].angle, 0.0);
  EXPECT_DOUBLE_EQ(island()->buildings[3].angle, kQuarter);
  EXPECT_DOUBLE_EQ(island()->buildings[4].angle, -kQuarter);

  // 1000 - 40 - 90 - 160 leaves 710 points, so the refusal that follows comes from the finished
  // camp and not from its price. The 13 pieces are 5 + 2 + 6.
  const int left = points();
  EXPECT_FALSE(island()->auto_upgrade_camp());
  EXPECT_EQ(island()->build_feedback, "Your camp is complete!");
  EXPECT_EQ(points(), left);
  EXPECT_EQ(island()->buildings.size(), 13u);
}

TEST_F(CampHome, ThePieceAndPlotLimitsRefuseAStageAndKeepThePoints) {
  // 118 standing pieces let a stage through and 119 refuse the first one, although it adds only
  // five. A full list of 64 plots stops just the first stage, since that is the one that lays a
  // plot; at level 1 the stage goes through.
  struct Case {
    int pieces, plots, level;
    bool bought;
  } cases[] = {{118, 0, 0, true}, {119, 0, 0, false}, {120, 0, 0, false}, {118, 0, 1, true},
               {120, 0, 1, false}, {0, 64, 0, false}, {0, 64, 1, true}};
  for (const Case& c : cases) {
    start_camp();
    set_points(500);
    choose_site(ground(-40, -140));
    if (c.level > 0) {
      ASSERT_TRUE(island()->auto_upgrade_camp());
      island()->buildings.clear();  // the stage's pieces do not count here
    }
    fill_pieces(c.pieces);
    while (int(island()->plots.size()) < c.plots) island()->plots.push_back({500.0, 0.0, 500.0});
    // The home placement says the same before any money moves.
    if (c.level == 0 && c.plots == 0)
      EXPECT_EQ(island()->home_problem(ground(-40, -140)).empty(), c.pieces <= 118) << c.pieces;
    // Taken after the setup, because reaching level 1 has already cost points.
    const int before = points();
    const auto pieces_before = island()->buildings.size();
    EXPECT_EQ(island()->auto_upgrade_camp(), c.bought) << c.pieces << " " << c.plots << " " << c.level;
    if (!c.bought) {
      EXPECT_EQ(island()->build_feedback, "Camp building limit reached. Your points were kept.");
      EXPECT_EQ(points(), before);
      EXPECT_EQ(island()->buildings.size(), pieces_before);
    }
  }
}

TEST_F(CampHome, LayoutsPlaceTheShelterAndTheCampTurnsAboutItsSite) {
  // A turn is applied as well as the layout: the plain shelter offset (-4, 0, 0) becomes (4, 0, 0)
  // under layout 1, (0, 0, -4) under layout 4, and (0, 0, 4) after a quarter turn under layout 0.
  struct Case {
    int layout;
    double rotation;
    Vec3 shelter;
  } cases[] = {{1, 0.0, {4, 0, 0}}, {4, 0.0, {0, 0, -4}}, {0, kQuarter, {0, 0, 4}}};
  for (const Case& c : cases) {
    start_camp(design("test", c.layout));
    island()->auto_camp_site = Vec3(-30.0f, 1.0f, -60.0f);
    island()->custom_camp_site = true;
    island()->camp_rotation_ = c.rotation;
    // Calling the stage directly skips the purchase, so no points are needed, and the site and
    // rotation set above are used as they are.
    island()->build_camp_stage(0);
    ASSERT_EQ(island()->buildings.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      const Vec3 offset = island()->buildings[i].position() - island()->auto_camp_site;
      EXPECT_NEAR(offset.x, c.shelter.x, 1e-4) << c.layout;
      EXPECT_NEAR(offset.z, c.shelter.z, 1e-4) << c.layout;
      EXPECT_NEAR(offset.y, 0.0, 1e-6);
    }
    // Layouts move offsets only: the walls keep their stage angles (plus the turn).
    EXPECT_NEAR(island()->buildings[3].angle, kQuarter + c.rotation, 1e-9);
    // The drawn node sits where its record says.
    const Vec3 drawn = island()->building_node(0)->global_position();
    // The record and the node are separate, so a turn applied to only one of them would show up
    // here.
    EXPECT_NEAR(glm::distance(drawn, island()->buildings[0].position()), 0.0, 1e-4);
  }
}

TEST_F(CampHome, TheLastStageSkipsItsFarmWhenTheHomeHasOne) {
  start_camp();
  // The level is set by hand and the farm is put at the last stage's own farm offset, so the home
  // already owns one without the earlier stages being built.
  island()->camp_level_ = 2;
  island()->auto_piece("farm", Vec3(4.0f, 0.0f, -5.0f));
  island()->build_camp_stage(2);
  int farms = 0;
  for (const BuildingRecord& r : island()->buildings) farms += r.kind == "farm";
  EXPECT_EQ(farms, 1);
  EXPECT_EQ(island()->buildings.size(), 6u);  // the farm, then the second shelter only
  island()->build_camp_stage(7);                // above 2 builds stage 2
  EXPECT_EQ(island()->buildings.size(), 11u);
}

TEST_F(CampHome, HomeRulesAnswerInTheirOrder) {
  start_camp(design("test", 0, 40));
  const Vec3 site = ground(-40, -140);
  // Stands for a broken pick. It must be refused by the first ground rule, before a height or
  // distance is worked out from it.
  const double inf = INFINITY;
  // The rules answer one at a time, and the first that fails gives the text. Each row therefore
  // sets a level and a balance that pass the earlier rules; moving skips the price, so 0 points
  // are enough there.
  struct Case {
    const char* what;
    Vec3 point;
    bool moving;
    int level, points;
    const char* text;
  } cases[] = {
      {"fine", site, false, 0, 40, ""},
      {"built already", site, false, 1, 40, "Home already built. Use Move or Upgrade."},
      {"move before buying", site, true, 0, 40, "Buy a home first."},
      {"not finite", Vec3(float(inf), 0, 0), false, 0, 40, "Choose ground inside the island."},
      {"outside the island", Vec3(1900, 0, 0), false, 0, 40, "Choose ground inside the island."},
      {"short of points", site, false, 0, 39, "Need 40 points."},
      {"moving needs no points", site, true, 1, 0, ""},
      {"cave mouth", Vec3(-2, 0, -196), false, 0, 40, "Cave entrance blocked. Move the home aside."},
      {"rough ground first", Vec3(-4, 0, 0), false, 0, 40, "Choose flatter ground for your home."},
      {"in the lagoon", Vec3(-4, 0, 60), false, 0, 40, "Home overlaps water."},
  };
  for (const Case& c : cases) {
    island()->camp_level_ = c.level;
    set_points(c.points);
    Vec3 p = c.point;
    // The point is put on the real ground so that its height does not trip the flatness rule by
    // accident. The infinite point is left alone, since the terrain has no height to give for it.
    if (std::isfinite(p.x)) p.y = float(game()->terrain()->height_at(p.x, p.z));
    EXPECT_EQ(island()->home_problem(p, c.moving), c.text) << c.what;
  }
  // Ground that climbs more than 1.5 m under the camp: the same point asked at a
  // height 2 m off.
  island()->camp_level_ = 0;
  set_points(40);
  EXPECT_EQ(island()->home_problem(site + Vec3(0.0f, 2.0f, 0.0f)), "Choose flatter ground for your home.");
  // A piece less than 12 m away; while moving, home pieces do not count.
  BuildingRecord near;
  near.kind = "well";
  // One metre inside the 12 m limit.
  near.x = site.x + 11.0;
  near.z = site.z;
  // The design's colour, together with the camp site set just below, makes this well a home piece.
  // It still blocks a first build, but not a move of the home it belongs to.
  near.color = "#336699";
  island()->auto_camp_site = site;
  island()->add_building(near);
  EXPECT_EQ(island()->home_problem(site), "Home overlaps an existing building.");
  island()->camp_level_ = 1;
  EXPECT_EQ(island()->home_problem(site, true), "");
  // Without the colour the same well belongs to the player, so it blocks the move as well.
  island()->buildings.back().color.clear();
  EXPECT_EQ(island()->home_problem(site, true), "Home overlaps an existing building.");
}

TEST_F(CampHome, AHomePlacementConfirmsOnThePickedSiteAtThePreviewTurn) {
  start_camp();
  set_points(100);
  island()->start_placement("home", true);
  ASSERT_TRUE(island()->placing);
  // These two fields stand in for the player pointing at the ground; the placement reads its site
  // from them.
  island()->context_target = ground(-40, -140);
  island()->has_context_target = true;
  // The turn of the preview must end up as the camp's rotation. Confirming also buys the first
  // stage, which the 100 points cover at a price of 10.
  island()->angle = kQuarter;
  ASSERT_TRUE(island()->confirm_placement());
  EXPECT_FALSE(island()->placing);  // the visit ended it
  EXPECT_EQ(island()->camp_level(), 1);
  EXPECT_TRUE(island()->custom_camp_site);
  EXPECT_DOUBLE_EQ(island()->camp_rotation(), kQuarter);
  EXPECT_EQ(island()->auto_camp_site, island()->context_target);
  EXPECT_EQ(plots_near(island()->auto_camp_site), 1);
  // The player stands 1.5 m over the site facing the first shelter.
  const Vec3 at = player()->global_position();
  EXPECT_NEAR(at.x, -40.0f, 0.01f);
  EXPECT_NEAR(at.z, -140.0f, 0.01f);
  EXPECT_EQ(player()->camera_mode, 1);
  EXPECT_FLOAT_EQ(player()->pitch, -0.45f);
  EXPECT_FLOAT_EQ(player()->yaw, float(std::atan2(4.0, 0.0)));
}

TEST_F(CampHome, CampTurnsOnOneSiteKeepOnePlotAndMovesBetweenTwoSitesKeepOneEach) {
  start_camp();
  set_points(100);
  choose_site(ground(-40, -140));
  ASSERT_TRUE(island()->auto_upgrade_camp());
  const Vec3 home = island()->auto_camp_site;
  // The loop goes through 0, 90, 180 and 270 degrees on the same site. A new plot on each move
  // would pass the limit of 64 long before the hundredth.
  for (int i = 0; i < 100; ++i) {
    island()->angle = (i % 4) * kQuarter;
    ASSERT_TRUE(island()->relocate_home(home));
  }
  EXPECT_EQ(island()->plots.size(), 1u);
  EXPECT_EQ(game()->message, "Home moved.");
  EXPECT_EQ(island()->home_problem(home, true), "");  // later moves are not blocked

  const Vec3 a = ground(-60, -180);
  // Each round leaves and comes back, so both sites are used 50 times and the home ends where it
  // began. A plot stays behind when the home leaves and is used again on its return, which gives
  // two in all.
  for (int i = 0; i < 50; ++i) {
    island()->angle = 0.0;
    ASSERT_TRUE(island()->relocate_home(a));
    ASSERT_TRUE(island()->relocate_home(home));
  }
  EXPECT_EQ(island()->plots.size(), 2u);
  EXPECT_EQ(plots_near(home), 1);
  EXPECT_EQ(plots_near(a), 1);
  // A move carries the five pieces of the first stage along; it neither builds them again nor
  // leaves copies behind.
  EXPECT_EQ(island()->buildings.size(), 5u);
}

TEST_F(CampHome, MovingTheHomeByAQuarterTurnsEveryPieceAboutTheNewSite) {
  start_camp();
  set_points(500);
  ASSERT_TRUE(island()->auto_upgrade_camp());
  ASSERT_TRUE(island()->auto_upgrade_camp());
  const Vec3 old_site = island()->auto_camp_site;
  // Has no colour and stands away from the camp, so it is not a home piece. The two stages gave
  // the home indexes 0 to 6, and this wall comes after them at 7.
  BuildingRecord player_piece;
  player_piece.kind = "wall";
  player_piece.x = 40.0;
  player_piece.z = 40.0;
  island()->add_building(player_piece);
  // A copy, because the move changes the island's records in place.
  const auto before = island()->buildings;

  island()->start_placement("move_home", true);
  // The preview covers the home: the target rests on the site at the camp's turn,
  // and the real home is hidden until the move ends.
  EXPECT_EQ(island()->target(), old_site);
  EXPECT_DOUBLE_EQ(island()->angle, 0.0);
  EXPECT_FALSE(island()->building_node(0)->visible());
  EXPECT_TRUE(island()->building_node(7)->visible());
  const Vec3 to = ground(-60, -180);
  island()->context_target = to;
  island()->angle = kQuarter;
  ASSERT_TRUE(island()->confirm_placement());
  EXPECT_FALSE(island()->placing);
  EXPECT_TRUE(island()->building_node(0)->visible());

  // Every offset from the old site is turned and then added to the new one, so the campfire's (2,
  // 0, 4) must arrive at (4, 0, -2) from the new site.
  const engine::Mat3 quarter = engine::basis_from_euler(Vec3(0.0f, float(kQuarter), 0.0f));
  for (std::size_t i = 0; i < 7; ++i) {
    const BuildingRecord& r = island()->buildings[i];
    const Vec3 expected = to + quarter * (before[i].position() - old_site);
    EXPECT_NEAR(glm::distance(r.position(), expected), 0.0f, 1e-4f) << i;
    // The turn is added without wrapping, so the wall that stood at pi/2 ends at pi.
    EXPECT_NEAR(r.angle, before[i].angle + kQuarter, 1e-9) << i;
    EXPECT_NEAR(glm::distance(island()->building_node(i)->global_position(), expected), 0.0f, 1e-4f) << i;
  }
  // Compares the whole record, so a changed angle or colour would fail as well as a changed
  // position.
  EXPECT_EQ(island()->buildings[7], before[7]);  // not a home piece
  EXPECT_EQ(plots_near(old_site), 1);            // the old site's plot stays
  EXPECT_EQ(plots_near(to), 1);
  EXPECT_EQ(island()->auto_camp_site, to);
  EXPECT_DOUBLE_EQ(island()->camp_rotation(), kQuarter);
}

TEST_F(CampHome, VisitsTheHomeKeyAndTheWalkThatMarksTheHomeVisited) {
  start_camp();
  island()->visit_camp();
  EXPECT_EQ(game()->message, "Choose a design, then tap BUILD to establish your camp.");
  // The shortcut needs both a built camp and a visited home. Here neither holds; further down the
  // camp stands and only the visit is missing.
  press(engine::key::HOME);
  ticks(1);
  EXPECT_EQ(game()->message, "Build and visit your home before using the Home shortcut.");

  set_points(100);
  island()->camp_level_ = 0;
  choose_site(ground(-40, -140));
  ASSERT_TRUE(island()->auto_upgrade_camp());
  island()->home_visited_ = false;  // built from afar
  // About 117 m from the site, so the ticks that follow must not mark the home as visited.
  player()->teleport(Vec3(60.0f, 5.0f, -200.0f));
  ticks(2);
  press(engine::key::HOME);
  ticks(1);
  EXPECT_EQ(game()->message, "Build and visit your home before using the Home shortcut.");
  // Walking within 15 m marks it visited; then the Home key takes the player there.
  player()->teleport(island()->auto_camp_site + Vec3(10.0f, 1.0f, 10.0f));
  ticks(1);
  EXPECT_TRUE(island()->home_visited());
  player()->teleport(Vec3(60.0f, 5.0f, -200.0f));
  ticks(1);
  press(engine::key::HOME);
  ticks(1);
  EXPECT_EQ(game()->message, "Your camp - level 1. Open Shop > Home & Design to upgrade.");
  // The visit sets the player 1.5 m above the site, so 2 m leaves room for that height.
  EXPECT_LT(glm::distance(player()->global_position(), island()->auto_camp_site), 2.0f);
}

TEST_F(CampHome, TheBuiltCampIsASanctuaryAtRecommendedLevelOne) {
  start_camp();
  const Vec3 site(-300.0f, 0.0f, -500.0f);
  // The two points lie on either side of the sanctuary's edge, which must fall between 17 and 19 m
  // from the site.
  const Vec3 inside = site + Vec3(17.0f, 0.0f, 0.0f), outside = site + Vec3(19.0f, 0.0f, 0.0f);
  island()->auto_camp_site = site;
  EXPECT_FALSE(game::wildlife_behavior::in_sanctuary(*game(), inside));  // no camp yet
  // Only the level is set and no piece is built, so the sanctuary depends on the level and the
  // site, not on the buildings.
  island()->camp_level_ = 1;
  EXPECT_TRUE(game::wildlife_behavior::in_sanctuary(*game(), inside));
  EXPECT_FALSE(game::wildlife_behavior::in_sanctuary(*game(), outside));
  // Far from the origin the streamed world would ask more; beside the home it is 1.
  player()->teleport(inside);
  EXPECT_EQ(game()->recommended_level(), 1);
}

TEST_F(CampHome, TheBuilderFormBuildsOnlyWhenAskedAndSendsNothing) {
  start_camp();
  // Made on its own, outside the scene tree. Creating it must have no effect: no children, no
  // request and no pieces.
  IslandSurvival builder;
  EXPECT_EQ(builder.child_count(), 0u);
  EXPECT_EQ(builder.design_request, nullptr);
  EXPECT_TRUE(builder.buildings.empty());
  EXPECT_EQ(builder.unified_camp_site(), Vec3(-4.0f, 0.0f, 0.0f));
  // The builder needs a game and a design before a stage is built, and the caller sets both.
  // Layout 3 swaps x and z, so the shelter's (-4, 0, 0) becomes (0, 0, -4).
  builder.game = game();
  builder.selected_design = design("preview", 3);
  builder.build_camp_stage(0);
  ASSERT_EQ(builder.buildings.size(), 5u);
  EXPECT_EQ(builder.child_count(), 5u);
  EXPECT_EQ(builder.buildings[0].position(), Vec3(0.0f, 0.0f, -4.0f));
  EXPECT_TRUE(builder.is_home_piece(builder.buildings[0]));
  // Each piece gets a node as a child of the builder, but the builder itself is not in the tree,
  // so none of them may enter the running scene.
  for (std::size_t i = 0; i < builder.buildings.size(); ++i) EXPECT_FALSE(builder.building_node(i)->is_inside_tree());
  // The real camp is untouched.
  EXPECT_TRUE(island()->buildings.empty());
  EXPECT_TRUE(island()->plots.empty());
}

TEST_F(CampHome, DesignCardsOfferEveryDesignAndASavedOneMissingFromTheList) {
  start_camp();
  island()->camp_designs = {design("a", 0, 10), design("b", 1, 50)};
  // This design is not in the list set above. The refresh must add it at the end, at index 2, or
  // the player's own choice would have no card.
  island()->selected_design = design("saved", 2, 5);
  // Enough for the 10 and 5 point designs but not for the one at 50, so a single card is disabled.
  set_points(20);
  island()->refresh_design_picker();
  ASSERT_EQ(island()->camp_designs.size(), 3u);
  EXPECT_EQ(game::camp_catalog::id(island()->camp_designs[2]), "saved");
  island()->toggle();
  ticks(1);
  auto* grid = island()->design_grid->find_child_of<engine::ui::GridContainer>("DesignCards", false);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->columns(), 3);
  struct Card {
    const char* name;
    const char* text;
    bool disabled;
  } cards[] = {{"Design_a", "Design a\n10 points", false},
               {"Design_b", "Design b\n50 points", true},
               {"Design_saved", "Design saved\n5 points", false}};
  for (const Card& c : cards) {
    auto* b = grid->find_child_of<engine::ui::Button>(c.name, false);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->text(), c.text);
    EXPECT_EQ(b->is_disabled(), c.disabled) << c.name;
  }
  // Points follow every frame while the panel is open.
  set_points(60);
  ticks(1);
  EXPECT_FALSE(grid->find_child_of<engine::ui::Button>("Design_b", false)->is_disabled());
  // A press with no camp chooses the design and starts the home placement.
  grid->find_child_of<engine::ui::Button>("Design_b", false)->pressed.emit();
  EXPECT_EQ(game::camp_catalog::id(island()->selected_design), "b");
  EXPECT_TRUE(island()->placing);
  EXPECT_EQ(island()->selected, "home");
  EXPECT_FALSE(island()->panel_open());
}

TEST_F(CampHome, AFinishedCampRoundTripsThroughASaveWithItsPiecesPlotsAndGround) {
  start_camp();
  set_points(1000);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(island()->auto_upgrade_camp());
  // 40 pieces in all: the camp's 13 and 27 placed ones; five plots.
  for (int i = 0; i < 27; ++i) {
    BuildingRecord r;
    r.kind = game::COSTS[std::size_t(i) % game::COSTS.size()].kind;
    r.x = -60.0 + 4.0 * (i % 9);
    r.z = -100.0 - 4.0 * (i / 9);
    r.y = game()->terrain()->height_at(r.x, r.z);
    // The angles run up to 0.25 x 26 = 6.5, more than a full turn, so a save that wrapped them
    // would fail the record comparison.
    r.angle = 0.25 * i;
    island()->add_building(r);
  }
  for (int i = 0; i < 4; ++i) island()->add_plot(Vec3(-60.0f + 20.0f * i, 2.0f, -140.0f));
  // The plots were added directly, so the ground mesh is rebuilt before heights are read from it;
  // otherwise the samples would describe the ground without them.
  game()->terrain()->rebuild_ground();
  ASSERT_EQ(island()->buildings.size(), 40u);
  ASSERT_EQ(island()->plots.size(), 5u);
  // Samples the mesh at each plot's centre and at 5, 10 and 14 m along x, so the shape around a
  // plot is compared and not just its middle.
  auto heights = [&] {
    std::vector<double> out;
    for (const game::LevelPlot& p : island()->plots)
      for (double d : {0.0, 5.0, 10.0, 14.0}) out.push_back(game()->terrain()->mesh_ground_height(p.x + d, p.z));
    return out;
  };
  const auto pieces = island()->buildings;
  const auto plots = island()->plots;
  const auto ground = heights();
  const Json chosen = island()->selected_design;
  const auto rocks = rocks_at_site();
  // Without at least one rock near the site, the next check would pass with nothing to test.
  EXPECT_GT(rocks.first, 0);
  EXPECT_EQ(rocks.second, 0);  // the site's rocks were put away
  // Test mode runs with saving off, so it is switched on by hand here, and again after the restart
  // before loading.
  game()->auto_save = true;
  ASSERT_TRUE(game()->save_game(true));

  // A new game, so whatever the checks below find must have come from the save.
  start({"--test-mode"});
  game()->auto_save = true;
  ASSERT_TRUE(game()->load_game());
  EXPECT_EQ(island()->camp_level(), 3);
  EXPECT_EQ(island()->buildings, pieces);
  ASSERT_EQ(island()->plots.size(), plots.size());
  for (std::size_t i = 0; i < plots.size(); ++i) {
    EXPECT_DOUBLE_EQ(island()->plots[i].x, plots[i].x);
    EXPECT_DOUBLE_EQ(island()->plots[i].y, plots[i].y);
    EXPECT_DOUBLE_EQ(island()->plots[i].z, plots[i].z);
  }
  // The heights must match exactly, not just closely: the loaded plots have to give the same
  // ground under the same pieces.
  EXPECT_EQ(heights(), ground);
  // One patch for each plot; a load that applied the plots twice would leave more.
  EXPECT_EQ(game()->terrain()->terrain_patches.size(), 5u);
  for (std::size_t i = 0; i < pieces.size(); ++i) ASSERT_NE(island()->building_node(i), nullptr) << i;
  EXPECT_EQ(island()->selected_design, chosen);
  EXPECT_EQ(rocks_at_site(), rocks);  // and stay away after the load
}

}  // namespace

namespace {

TEST_F(CampHome, ASavedDesignIsTakenOnlyWhenItPassesAsACatalogueOfOne) {
  start_camp(design("current", 0));
  island()->camp_designs = {design("current", 0)};
  const Json current = island()->selected_design;
  Json big = design("big", 0);
  // The design is valid apart from this extra text, whose 16 KiB take it past the size allowed for
  // a saved design.
  big["notes"] = std::string(16 * 1024, 'x');
  Json four = design("four", 0);
  four["costs"] = {1, 2, 3, 4};
  // Too large, four prices instead of three, and two values that are not design objects. Each must
  // leave the current design selected and the list at one entry.
  for (const Json& bad : {big, four, Json("driftwood"), Json::array()}) {
    island()->restore(Json{{"camp_design", bad}, {"camp_level", 1}});
    EXPECT_EQ(island()->selected_design, current);
  }
  EXPECT_EQ(island()->camp_designs.size(), 1u);
  // A valid design that the catalogue lost is offered again on the cards, and its
  // short HTML colour survives on the camp's pieces through the next load.
  Json lost = design("lost", 2);
  lost["color"] = "#f80";
  BuildingRecord shelter;
  shelter.kind = "foundation";
  // 4 m from the saved site at x = -4, where the first shelter stands, so colour and distance both
  // fit a home piece. If the short colour were rewritten on the piece or on the design alone, the
  // two would no longer match.
  shelter.x = -8.0;
  shelter.color = "#f80";
  const Json section = {{"camp_design", lost},
                        {"camp_level", 1},
                        {"custom_camp_site", true},
                        {"auto_camp_site", {-4.0, 0.0, 0.0}},
                        {"buildings", Json::array({game::building_json(shelter)})}};
  island()->restore(section);
  EXPECT_EQ(island()->selected_design, lost);
  ASSERT_EQ(island()->camp_designs.size(), 2u);
  EXPECT_EQ(island()->camp_designs[1], lost);
  ASSERT_EQ(island()->buildings.size(), 1u);
  EXPECT_TRUE(island()->is_home_piece(island()->buildings[0]));
  // The design goes back out unchanged, so saving again does not lose it either.
  EXPECT_EQ(island()->export_state()["camp_design"], lost);
}

}  // namespace

namespace {

TEST_F(CampHome, TheUpgradeRowNamesTheNextStageItsPriceAndTheShortfall) {
  start_camp(design("test", 0, 10, 90, 160));
  island()->toggle();
  ticks(1);
  // Looks the button up by name on every call, so no pointer is kept across a purchase or a
  // reopened panel that may have rebuilt the rows.
  auto row = [&](const char* name) { return island()->rows->find_child_of<engine::ui::Button>(name, false); };
  ASSERT_NE(row("UpgradeCamp"), nullptr);
  // Before there is a camp the buttons exist but stay hidden; the same three must be visible once
  // the first stage stands.
  for (const char* name : {"UpgradeCamp", "MoveHome", "VisitCamp"}) EXPECT_FALSE(row(name)->is_visible()) << name;
  set_points(60);
  ASSERT_TRUE(island()->auto_upgrade_camp());
  island()->toggle();
  ticks(1);
  struct Case {
    int points;
    const char* text;
    bool disabled;
  } cases[] = {{50, "UPGRADE: Upgrade: campfire + well\nSpend 90 adventure points - Need 40 more", true},
               {90, "UPGRADE: Upgrade: campfire + well\nSpend 90 adventure points", false}};
  for (const Case& c : cases) {
    set_points(c.points);
    ticks(1);
    EXPECT_EQ(row("UpgradeCamp")->text(), c.text);
    EXPECT_EQ(row("UpgradeCamp")->is_disabled(), c.disabled);
  }
  for (const char* name : {"UpgradeCamp", "MoveHome", "VisitCamp"}) EXPECT_TRUE(row(name)->is_visible()) << name;
  // The balance is still 90 from the last case, just enough for the second stage, so the button's
  // own handler can buy it.
  row("UpgradeCamp")->pressed.emit();
  EXPECT_EQ(island()->camp_level(), 2);
  set_points(1000);
  island()->toggle();
  ticks(1);
  EXPECT_EQ(row("UpgradeCamp")->text(),
            "UPGRADE: Upgrade: farm + second shelter\nSpend 160 adventure points");
  ASSERT_TRUE(island()->auto_upgrade_camp());
  island()->toggle();
  ticks(1);
  EXPECT_EQ(row("UpgradeCamp")->text(), "CAMP COMPLETE");
  EXPECT_TRUE(row("UpgradeCamp")->is_disabled());
  EXPECT_EQ(row("VisitCamp")->text(), "GO TO CAMP / FORGE - FREE");
}

}  // namespace
