// The camp editor over a real island: its prices and refusals, the extras and the farm
// they may add, home floors, quarter turns, design switches, the cards' texts, the
// announcements and the F4 panel with the menu lock.
#include "island/camp_customization.h"

#include <cmath>
#include <numbers>

#include "core/player.h"
#include "engine/ui/ui.h"
#include "island/camp_catalog.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Json;
using engine::Vec3;
using game::BuildingRecord;
using game::CampCustomization;
namespace ui = engine::ui;

namespace {

// A quarter turn in radians, about 1.5708. It is the step that each rotate_part call is expected
// to add to the camp, a decoration or the home.
constexpr double kQuarter = std::numbers::pi / 2;

class Editor : public SurvivalScene {
protected:
  game::IslandSurvival* island() const { return game()->island; }
  CampCustomization* editor() const { return game()->camp_editor; }
  // Returns a reference, so a test can set the balance by assignment, such as points() = 49, and
  // then read from the same place what a purchase left.
  int& points() { return game()->progression->points_value; }
  // Looks an id up in the island's own list. An unknown id records a failure and falls back to the
  // first design, so the returned reference still points at something. The reference is into
  // camp_designs and holds only while that list is left unchanged.
  const Json& design(const std::string& id) {
    for (const Json& d : island()->camp_designs)
      if (game::camp_catalog::id(d) == id) return d;
    ADD_FAILURE() << "no design " << id;
    return island()->camp_designs.front();
  }
  // A camp of `level` stages of the design, the player at its site.
  void camp(int level, const std::string& id = "lagoon") {
    // Each call starts a game first, so one test may call camp() twice and have the second camp
    // begin without the extras of the first.
    start({"--test-mode"});
    island()->selected_design = design(id);
    for (int i = 0; i < level; ++i) {
      // Refilled before each stage so that the price of an earlier stage cannot stop a later one.
      // A failed assertion leaves only camp(), not the test that called it.
      points() = 100000;
      ASSERT_TRUE(island()->auto_upgrade_camp()) << game()->message;
    }
    // The leftover points are cleared, so whatever a test sells afterwards is paid from a balance
    // it set itself. With gravity off the player stays at the offset (2, 1, 6), about 6.4 m from
    // the site and well inside the editor's 30 m range.
    points() = 0;
    player()->gravity = 0;
    player()->set_global_position(island()->auto_camp_site + Vec3(2, 1, 6));
  }
  // Home pieces' offsets from the site, by kind, in piece order.
  std::vector<std::pair<std::string, Vec3>> home_offsets() const {
    // Offsets are taken from the site rather than the world origin, so lists made before and after
    // a turn or a design switch can be compared index by index.
    std::vector<std::pair<std::string, Vec3>> out;
    for (const BuildingRecord& r : island()->buildings)
      if (island()->is_home_piece(r)) out.emplace_back(r.kind, r.position() - island()->auto_camp_site);
    return out;
  }
  // Gives null when the list has no button of that name. The test without a camp relies on this to
  // show that the floor card is left out.
  ui::Button* card(ui::Container& list, const std::string& name) { return list.find_child_of<ui::Button>(name, false); }
};

TEST_F(Editor, ExtraPricesAndRefusals) {
  camp(1);
  CampCustomization* e = editor();
  ASSERT_NE(e, nullptr);
  auto* layer = dynamic_cast<ui::CanvasLayer*>(e->parent());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->layer(), 146);
  struct Step {
    const char* extra;
    int points_before;
    bool bought;
    int points_after;
    int level_after;
  };
  // The rows run in order on one camp, so levels carry over from row to row. An extra's next level
  // costs its base price times that level: walls take 50, 100 and 150, which is why 149 at level 2
  // is refused and 150 is accepted.
  const Step steps[] = {
      {"walls", 49, false, 49, 0},  // short by one
      {"walls", 50, true, 0, 1},        {"walls", 100, true, 0, 2},      {"walls", 149, false, 149, 2},
      {"walls", 150, true, 0, 3},       {"walls", 1000, false, 1000, 3},  // at level 3
      {"lanterns", 20, true, 0, 1},     {"garden", 29, false, 29, 0},    {"garden", 30, true, 0, 1},
      {"towers", 1000, false, 1000, 0},  // not an extra
  };
  for (const Step& s : steps) {
    // The balance is set, not added to, so a row's money does not depend on the rows before it;
    // only the levels do.
    points() = s.points_before;
    EXPECT_EQ(e->buy(s.extra), s.bought) << s.extra << " with " << s.points_before;
    EXPECT_EQ(points(), s.points_after) << s.extra << " with " << s.points_before;
    EXPECT_EQ(island()->camp_custom(s.extra), s.level_after) << s.extra;
  }
  // The message is searched rather than compared with an empty text, because building the camp has
  // already left its own message there.
  EXPECT_EQ(game()->message.find("coins"), std::string::npos) << "refusals are silent";
  // The cards read as the levels stand.
  points() = 39;
  ui::VBoxContainer list;
  e->cards(list);
  EXPECT_EQ(card(list, "Camp_walls")->text(), "Walls - Max");
  EXPECT_TRUE(card(list, "Camp_walls")->is_disabled());
  // Lanterns stand at level 1, so the next level costs 2 x 20 = 40 and the 39 points set above
  // fall one short. The garden follows the same rule with 2 x 30 = 60.
  EXPECT_EQ(card(list, "Camp_lanterns")->text(), "Lanterns 1/3 | 40 coins");
  EXPECT_TRUE(card(list, "Camp_lanterns")->is_disabled()) << "short by one";
  EXPECT_EQ(card(list, "Camp_garden")->text(), "Garden 1/3 | 60 coins");
  EXPECT_EQ(card(list, "Camp_farm")->text(), "Farm 0/3 | 40 coins");
  bool titled = false;
  for (const auto& c : list.children())
    if (auto* l = dynamic_cast<ui::Label*>(c.get())) titled = titled || l->text() == "CAMP CUSTOMIZATION";
  EXPECT_TRUE(titled);
  points() = 40;
  // A second container is filled because the buttons in the first were made at 39 points. At 40
  // the balance equals the price, and that is enough.
  ui::VBoxContainer more;
  e->cards(more);
  EXPECT_FALSE(card(more, "Camp_lanterns")->is_disabled());
  // The announcements at 60 points.
  EXPECT_EQ(e->affordable_item_names(60),
            (std::vector<std::string>{"Camp lanterns level 2", "Camp garden level 2", "Camp farm level 1"}));
}

TEST_F(Editor, NothingIsSoldBeforeTheCampStands) {
  start({"--test-mode"});
  // Far more than walls (50) or a floor (400) cost, so these refusals come from the missing camp
  // and not from money. The unchanged total then shows that no refused purchase was charged.
  points() = 100000;
  EXPECT_FALSE(editor()->buy("walls"));
  EXPECT_FALSE(editor()->buy_floor("floor"));
  EXPECT_FALSE(editor()->buy_design(design("coral")));
  EXPECT_EQ(points(), 100000);
  EXPECT_TRUE(editor()->affordable_item_names(100000).empty());
  ui::VBoxContainer list;
  editor()->cards(list);
  EXPECT_TRUE(card(list, "Camp_walls")->is_disabled());
  // The two groups of cards differ here: an extra is still listed but disabled, while a floor card
  // needs a home foundation to exist at all.
  EXPECT_EQ(card(list, "Home_floor"), nullptr);
}

TEST_F(Editor, TheFarmExtraAddsOneHomeFarmAndIsRefusedWithoutRoom) {
  camp(1);
  // Each comparison adds 0 or 1, so this counts the farms that also pass as home pieces and leaves
  // out other farms.
  auto farms = [&] {
    int n = 0;
    for (const BuildingRecord& r : island()->buildings) n += r.kind == "farm" && island()->is_home_piece(r);
    return n;
  };
  points() = 40;
  ASSERT_TRUE(editor()->buy("farm"));
  EXPECT_EQ(farms(), 1) << "a farm at once, before camp level 3";
  // camp() picks the lagoon design, which has layout 1, so the fixed farm offset must pass through
  // that layout before it is added to the site. A new piece goes to the end of the list, hence
  // back() on the next line.
  const Vec3 expected = game::camp_catalog::apply_layout(1, CampCustomization::FARM_OFFSET);
  EXPECT_LT(glm::distance(island()->buildings.back().position(), island()->auto_camp_site + expected), 1e-4);
  // The second level costs 2 x 40 = 80. It is sold although a farm already stands; only the
  // building of another farm is skipped.
  points() = 80;
  ASSERT_TRUE(editor()->buy("farm"));
  EXPECT_EQ(farms(), 1) << "no second farm";
  // The camp's last stage builds no second farm either.
  for (int i = 0; i < 2; ++i) {
    points() = 100000;
    ASSERT_TRUE(island()->auto_upgrade_camp());
  }
  EXPECT_EQ(farms(), 1);

  // A camp without a farm and 128 pieces standing: refused, nothing paid, card
  // disabled.
  camp(1);
  // The fillers are wells, so the camp still lacks a farm when the list is full. The 40 points
  // below match the price exactly, which leaves the piece count as the only obstacle.
  BuildingRecord filler;
  filler.kind = "well";
  filler.set_position({-300, 5, -300});
  while (int(island()->buildings.size()) < game::IslandSurvival::MAX_BUILDINGS) island()->add_building(filler);
  points() = 40;
  EXPECT_FALSE(editor()->buy("farm"));
  EXPECT_EQ(points(), 40);
  EXPECT_EQ(island()->camp_custom("farm"), 0);
  EXPECT_EQ(int(island()->buildings.size()), game::IslandSurvival::MAX_BUILDINGS);
  ui::VBoxContainer list;
  editor()->cards(list);
  EXPECT_TRUE(card(list, "Camp_farm")->is_disabled());
  // Walls need no place in the piece list, so the same full camp sells them at their first price
  // of 50.
  points() = 50;
  EXPECT_TRUE(editor()->buy("walls")) << "other extras still sell";
}

TEST_F(Editor, HomeFloorsAndTheRooftop) {
  struct Price {
    int floors, floor, rooftop;
  };
  // A floor costs 100 x (floors + 1) squared and a rooftop 200 x floors: with 2 floors that is 900
  // and 400. The count is held between 1 and 8 first, so 0 is priced like 1 and a billion like 8,
  // and the square cannot overflow.
  for (const Price& p : {Price{1, 400, 200}, Price{2, 900, 400}, Price{3, 1600, 600}, Price{8, 8100, 1600},
                         Price{0, 400, 200}, Price{1'000'000'000, 8100, 1600}}) {
    EXPECT_EQ(CampCustomization::expansion_price("floor", p.floors), p.floor) << p.floors;
    EXPECT_EQ(CampCustomization::expansion_price("rooftop", p.floors), p.rooftop) << p.floors;
  }
  camp(1);
  // An index into the buildings list, negative when there is no home. It stays valid through the
  // purchases below because floors change the record in place and do not add or remove pieces.
  const int home = editor()->home_foundation();
  ASSERT_GE(home, 0);
  EXPECT_EQ(island()->buildings[std::size_t(home)].kind, "foundation");
  points() = 399;
  EXPECT_FALSE(editor()->buy_floor("floor"));
  // Exactly the sum of the second and third floor. Ending at 0 shows that the second purchase was
  // priced anew, after the first had raised the count.
  points() = 400 + 900;
  ASSERT_TRUE(editor()->buy_floor("floor"));
  ASSERT_TRUE(editor()->buy_floor("floor"));
  EXPECT_EQ(points(), 0);
  EXPECT_EQ(island()->buildings[std::size_t(home)].storeys, 3);
  // Redrawn in place, with its storeys.
  engine::Node3D* node = island()->building_node(std::size_t(home));
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node->find_child_of<engine::Node3D>("TopSlab", false), nullptr);
  // With 3 floors: rooftop first, the floor's price stays.
  points() = 600;
  ASSERT_TRUE(editor()->buy_floor("rooftop"));
  EXPECT_FALSE(editor()->buy_floor("rooftop")) << "owned";
  points() = 100000;
  ui::VBoxContainer list;
  editor()->floor_cards(list);
  EXPECT_EQ(card(list, "Home_floor")->text(), "Floor 4 | 1600 coins");
  EXPECT_EQ(card(list, "Home_rooftop")->text(), "Rooftop - Owned");
  EXPECT_TRUE(card(list, "Home_rooftop")->is_disabled());
  EXPECT_FALSE(editor()->buy_floor("cellar"));
  // Up to eight floors.
  while (editor()->buy_floor("floor")) {
  }
  // The loop ends on the limit, not on money: floors 4 to 8 cost 1600 + 2500 + 3600 + 4900 + 6400
  // = 19000 of the 100000 points.
  EXPECT_EQ(island()->buildings[std::size_t(home)].storeys, 8);
  ui::VBoxContainer full;
  editor()->floor_cards(full);
  EXPECT_EQ(card(full, "Home_floor")->text(), "8 floors - Max");
  EXPECT_TRUE(card(full, "Home_floor")->is_disabled());
  // Walls, lanterns, garden and farm are all at level 0 and affordable. A full house with its
  // rooftop must add no fifth name.
  EXPECT_EQ(editor()->affordable_item_names(100000).size(), 4u) << "the extras only";
}

TEST_F(Editor, TurningTheCampAboutItsSite) {
  camp(2);
  const auto before = home_offsets();
  const std::size_t plots = island()->plots.size();
  const double rotation = island()->camp_rotation();
  editor()->rotate_part("camp");
  EXPECT_NEAR(island()->camp_rotation(), rotation + kQuarter, 1e-9);
  EXPECT_EQ(game()->message, "Home moved.");
  const auto turned = home_offsets();
  ASSERT_EQ(turned.size(), before.size());
  // The same quarter turn as a matrix about the vertical axis. It turns the x and z of an offset
  // and leaves its height alone, so the expected offsets are worked out apart from the editor.
  const engine::Mat3 r = engine::basis_from_euler(Vec3(0, float(kQuarter), 0));
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_LT(glm::distance(turned[i].second, r * before[i].second), 1e-3) << before[i].first;
  // Three more turns complete a full circle. Positions are compared here, so the check does not
  // depend on how the camp stores an angle of a whole turn.
  for (int i = 0; i < 3; ++i) editor()->rotate_part("camp");
  const auto back = home_offsets();
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_LT(glm::distance(back[i].second, before[i].second), 1e-3) << "back after four turns: " << before[i].first;
  EXPECT_EQ(island()->plots.size(), plots) << "turning on its own site adds no plot";

  // Decorations and the home's own pieces turn in place.
  editor()->rotate_part("walls");
  EXPECT_NEAR(island()->camp_angle("walls"), kQuarter, 1e-9);
  // Four quarters add up to 2 pi, which must read back as 0 and not as about 6.283.
  for (int i = 0; i < 3; ++i) editor()->rotate_part("walls");
  EXPECT_NEAR(island()->camp_angle("walls"), 0.0, 1e-9) << "kept within a turn";
  const int home = editor()->home_foundation();
  const Vec3 at = island()->buildings[std::size_t(home)].position();
  const double angle = island()->buildings[std::size_t(home)].angle;
  editor()->rotate_part("home");
  // The expected angle wraps at a full turn with fmod, and the position must be exactly the old
  // one: the home turns about itself and not about the site.
  EXPECT_NEAR(island()->buildings[std::size_t(home)].angle, std::fmod(angle + kQuarter, 2 * std::numbers::pi), 1e-9);
  EXPECT_EQ(island()->buildings[std::size_t(home)].position(), at);
  EXPECT_NEAR(island()->building_node(std::size_t(home))->rotation().y,
              float(island()->buildings[std::size_t(home)].angle), 1e-5);

  // Away from the camp a turn only closes the panel.
  editor()->open();
  ASSERT_TRUE(editor()->panel_open());
  // 40 m is past the editor's range, whereas open() above was called near the site. The refused
  // turn must leave the walls at angle 0.
  player()->set_global_position(island()->auto_camp_site + Vec3(40, 1, 0));
  editor()->rotate_part("walls");
  EXPECT_FALSE(editor()->panel_open());
  EXPECT_NEAR(island()->camp_angle("walls"), 0.0, 1e-9);
}

TEST_F(Editor, SwitchingDesignReLaysAndRecoloursTheHome) {
  camp(2, "lagoon");  // layout 1
  // Returns the first home piece of the kind. The fallback (99, 99, 99) is far from the expected
  // offsets, so a missing piece fails the comparison instead of passing unnoticed.
  auto offset_of = [&](const std::string& kind) {
    for (const auto& [k, v] : home_offsets())
      if (k == kind) return v;
    return Vec3(99);
  };
  // The piece's own height is put into the expected value, so only x and z are compared. Layout 1
  // mirrors x: the shelter's plain offset (-4, 0) becomes (4, 0) and the campfire's (2, 4) becomes
  // (-2, 4).
  EXPECT_LT(glm::distance(offset_of("foundation"), Vec3(4, offset_of("foundation").y, 0)), 1e-4);
  EXPECT_LT(glm::distance(offset_of("campfire"), Vec3(-2, offset_of("campfire").y, 4)), 1e-4);
  std::vector<double> angles;
  for (const BuildingRecord& r : island()->buildings) angles.push_back(r.angle);

  points() = 79;
  EXPECT_FALSE(editor()->buy_design(design("palm_grove"))) << "short by one";
  points() = 1000;
  EXPECT_FALSE(editor()->buy_design(design("lagoon"))) << "the selected design";
  EXPECT_EQ(points(), 1000);
  ASSERT_TRUE(editor()->buy_design(design("palm_grove")));  // layout 2
  EXPECT_EQ(points(), 1000 - 80);
  // Layout 2 mirrors z instead, counted from the plain offsets and not from the previous layout:
  // the shelter returns to (-4, 0) and the campfire goes from (2, 4) to (2, -4).
  EXPECT_LT(glm::distance(offset_of("foundation"), Vec3(-4, offset_of("foundation").y, 0)), 1e-4);
  EXPECT_LT(glm::distance(offset_of("campfire"), Vec3(2, offset_of("campfire").y, -4)), 1e-4);
  // Comparing by index also relies on the switch keeping the pieces in their order. A layout moves
  // offsets and does not turn the pieces themselves.
  for (std::size_t i = 0; i < angles.size(); ++i) EXPECT_EQ(island()->buildings[i].angle, angles[i]) << i;
  // The colour is part of what makes a piece a home piece, so pieces left in the old colour would
  // drop out of the camp after the switch.
  for (const BuildingRecord& r : island()->buildings) EXPECT_EQ(r.color, "#6d8f3f");
  EXPECT_EQ(game::camp_catalog::id(island()->selected_design), "palm_grove");
  EXPECT_EQ(game()->message.find("palm"), std::string::npos) << "no message";

  // The layout maps, and the identity for anything else.
  const Vec3 p(1, 2, 3);
  // Layouts 1 and 2 mirror x and z, 3 swaps them, and 4 swaps them and negates the new x, so (1,
  // 2, 3) becomes (-3, 2, 1). Layouts 0 and 5 leave the point as it is.
  const Vec3 mapped[] = {{1, 2, 3}, {-1, 2, 3}, {1, 2, -3}, {3, 2, 1}, {-3, 2, 1}, {1, 2, 3}};
  for (int layout = 0; layout <= 5; ++layout)
    EXPECT_EQ(CampCustomization::layout_basis(layout) * p, mapped[layout]) << layout;
}

TEST_F(Editor, F4OpensThePanelNearTheCampAndJoinsTheMenuLock) {
  camp(1);
  player()->set_global_position(island()->auto_camp_site + Vec3(31, 1, 0));
  press(engine::key::F4);
  EXPECT_FALSE(editor()->panel_open()) << "more than 30 m away";
  // The button's visibility is worked out during a tick, so one must run after the player moves
  // before the check means anything.
  ticks(1);
  EXPECT_FALSE(editor()->edit_button->is_visible());
  player()->set_global_position(island()->auto_camp_site + Vec3(20, 1, 0));
  ticks(1);
  EXPECT_TRUE(editor()->edit_button->is_visible());
  press(engine::key::F4);
  EXPECT_TRUE(editor()->panel_open());
  // An open panel holds the player's controls and must release them on closing; otherwise the
  // player could not move afterwards.
  EXPECT_TRUE(player()->controls_locked);
  press(engine::key::F4);
  EXPECT_FALSE(editor()->panel_open());
  EXPECT_FALSE(player()->controls_locked);
  press(engine::key::F4);
  press(engine::key::ESCAPE);
  EXPECT_FALSE(editor()->panel_open());
  // Another menu holds the controls.
  game()->progression->toggle();
  ASSERT_TRUE(player()->controls_locked);
  // The shop already holds the lock, so F4 must not put a second menu over it.
  press(engine::key::F4);
  EXPECT_FALSE(editor()->panel_open());
  // The shop lists the editor's cards.
  EXPECT_NE(game()->progression->rows->find_child_of<ui::Button>("Camp_walls", false), nullptr);
  EXPECT_NE(game()->progression->rows->find_child_of<ui::Button>("Home_floor", false), nullptr);
}

}  // namespace
