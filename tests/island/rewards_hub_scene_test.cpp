// The objective card's stages through the camp's levels, the rooftop reward, the
// rewards hub's keys, Claim All and its one save write, the greeting, and the
// objective section with hostile values.
#include "core/player.h"
#include "island/adventure_growth.h"
#include "island/daily_quests.h"
#include "island/expeditions.h"
#include "island/objective_modal.h"
#include "island/progression_shop.h"
#include "island/rewards_hub.h"
#include "interface/modal_accessibility.h"
#include "tests/core/island_fake.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Json;
using engine::Vec3;
using game::ObjectiveModal;
using game::RewardsHub;

namespace {

// The island's answers with a home: a design, building records and the camp
// editor's foundation, and the redraws asked for.
class HomeIsland : public FakeIsland {
public:
  // Stays -1, the answer for a camp with no home, until add_home sets it. Stage 2 cannot be
  // claimed before then.
  int home_foundation() const override { return foundation; }
  const Json* camp_design() const override { return &design; }
  // The negative check comes first so the cast cannot turn -1 into a huge index. nullopt means
  // there is no such record, while a record without the key reads as false.
  std::optional<bool> home_rooftop(int i) const override {
    if (i < 0 || static_cast<std::size_t>(i) >= buildings.size()) return std::nullopt;
    return engine::read_bool(buildings[static_cast<std::size_t>(i)], "rooftop", false);
  }
  // The index must name an existing record, since nothing is checked here. Logging it lets a test
  // tell a rooftop just added from one that was already there.
  void add_rooftop(int i) override {
    buildings[static_cast<std::size_t>(i)]["rooftop"] = true;
    redraws.push_back(i);
  }
  int foundation = -1;
  // The 20.5 is deliberate input: stage 0 must show a goal of 20, so fractions are dropped, not
  // rounded up.
  Json design = Json{{"id", "c"}, {"name", "Cabin"}, {"costs", {20.5, 40, 60}}, {"color", "#aa8844"}};
  Json buildings = Json::array();
  std::vector<int> redraws;
};

// Runs the hub against a HomeIsland whose level, materials and records a test sets directly. Tests
// that need the real island call start() instead of begin(), which leaves island_ null.
class HubScene : public SurvivalScene {
protected:
  // The date is set before the game starts, so the daily tasks begin on a fixed day. The fake is
  // attached after that, and one tick runs with it in place before the test looks at anything.
  game::Survival* begin(std::vector<std::string> args = {}) {
    os_.set_local_date({2026, 12, 31, 4, 12, 0, 0});
    game::Survival* g = start(std::move(args));
    island_ = g->attach(std::make_unique<HomeIsland>());
    g->player->gravity = 0;
    ticks(1);
    return g;
  }
  // These helpers go through game() on each call instead of keeping a pointer, so they still reach
  // the right objects after a test calls begin() a second time.
  ObjectiveModal* card() { return game()->objectives; }
  RewardsHub* hub() { return game()->rewards_hub; }
  int points() { return game()->progression->points_value; }
  // A foundation at index 1 of the records, after a wall.
  void add_home(bool rooftop = false) {
    // The wall takes index 0, so code that wrongly assumes the home is the first record fails the
    // checks on index 1.
    island_->buildings.push_back(Json{{"kind", "wall"}, {"x", 0}, {"y", 0}, {"z", 0}});
    Json f{{"kind", "foundation"}, {"x", -4}, {"y", 0}, {"z", 0}, {"color", "#aa8844"}};
    // The key is written only when true; otherwise it is missing, and home_rooftop must fall back
    // to false.
    if (rooftop) f["rooftop"] = true;
    island_->buildings.push_back(f);
    island_->foundation = 1;
  }
  // Not owned: attach() takes the unique_ptr and hands back this plain pointer, which begin()
  // replaces each time.
  HomeIsland* island_ = nullptr;
};

}  // namespace

// Stages 0 to 2 wait for camp levels 1 to 3, stage 3 for 10 food, stage 4 for the workshop and
// stage 5 for player level 10. They are claimed strictly in that order.
TEST_F(HubScene, TheObjectiveStagesFollowTheCampsLevels) {
  game::Survival* g = begin();
  ASSERT_NE(card(), nullptr);
  // Before the camp: the balance capped at the design's cost, which is made whole.
  g->progression->points_value = 7;
  ObjectiveModal::StageStatus s = card()->status(0);
  EXPECT_EQ(s.goal, 20);
  EXPECT_EQ(s.value, 7);
  EXPECT_FALSE(s.ready);
  EXPECT_FALSE(s.built);
  g->progression->points_value = 500;
  EXPECT_EQ(card()->status(1).value, 40);
  // A balance of 500 covers every price, yet nothing can be claimed: the points only feed the
  // progress figure, and the camp level decides.
  EXPECT_FALSE(card()->claim_reward());

  island_->level = 2;
  EXPECT_EQ(card()->status(0).value, 20);
  EXPECT_TRUE(card()->status(0).built);
  ASSERT_TRUE(card()->claim_reward());
  EXPECT_EQ(g->message, "Objective complete! +10 adventure points. +1 home key.");
  // 500 + 10 = 510, so a claim adds its reward and does not take the stage's cost from the
  // balance.
  EXPECT_EQ(points(), 510);
  EXPECT_EQ(g->inventory["keys"], 1);
  ASSERT_TRUE(card()->claim_reward());
  EXPECT_EQ(g->message, "Objective complete! +15 adventure points. +1 home key.");
  EXPECT_EQ(g->inventory["keys"], 2);
  EXPECT_EQ(card()->next_stage(), 2);
  EXPECT_FALSE(card()->claim_reward()) << "stage 2 waits for camp level 3";

  // Camp level 3 without a home foundation: ready, yet refused, and the later stages wait.
  island_->level = 3;
  island_->materials["food"] = 12;
  EXPECT_TRUE(card()->status(2).ready);
  EXPECT_TRUE(card()->status(3).ready);
  // Ready only says the goal is reached. Claiming stage 2 also needs a foundation to carry the
  // rooftop, and a refusal must not skip ahead to stage 3, though that one is ready too.
  EXPECT_FALSE(card()->claim_reward());
  hub()->claim_all();
  EXPECT_EQ(card()->next_stage(), 2);
  // 510 + 15 from stage 1; neither the refused claim nor Claim All added anything.
  EXPECT_EQ(points(), 525);

  // With the foundation: the rooftop, drawn again at the same index.
  add_home();
  ASSERT_TRUE(card()->claim_reward());
  EXPECT_EQ(g->message, "Objective complete! +20 adventure points. Rooftop added to your home!");
  EXPECT_EQ(island_->buildings[1]["rooftop"], true);
  EXPECT_EQ(island_->redraws, std::vector<int>{1});
  // Still the two keys from stages 0 and 1, because this stage gives a rooftop instead of a key.
  EXPECT_EQ(g->inventory["keys"], 2);

  // Food, the workshop and the player's level.
  island_->materials["food"] = 9;
  EXPECT_EQ(card()->status(3).value, 9);
  // Stage 3 was ready earlier with 12 food. The claim looks at the current stock, so 9 is refused
  // and exactly 10 is enough.
  EXPECT_FALSE(card()->claim_reward()) << "food spent after readiness";
  island_->materials["food"] = 10;
  ASSERT_TRUE(card()->claim_reward());
  EXPECT_EQ(card()->status(4).value, 0);
  g->adventure->workshop_built = true;
  // The workshop is a single yes or no, shown as 0 or the full 4 with no steps between.
  EXPECT_EQ(card()->status(4).value, 4);
  ASSERT_TRUE(card()->claim_reward());
  g->adventure->purchased_levels = 20;
  // Twenty purchased levels pass the goal, and the value is capped at 10.
  EXPECT_EQ(card()->status(5).value, 10);
  ASSERT_TRUE(card()->claim_reward());
  EXPECT_EQ(g->message, "Objective complete! +30 adventure points.");
  // 6 is one past the last stage, 5, and means everything is claimed; further claims return false.
  EXPECT_EQ(card()->next_stage(), 6);
  EXPECT_FALSE(card()->claim_reward());
}

// The reward must not depend on the rooftop being new, or a player who already has one would be
// stuck at stage 2.
TEST_F(HubScene, AHomeWithItsRooftopStillPaysForStageTwo) {
  game::Survival* g = begin();
  island_->level = 3;
  add_home(true);
  // Marks the first two stages as claimed without paying for them, so the next claim is stage 2.
  card()->restore(Json{{"0", true}, {"1", true}});
  const int before = points();
  ASSERT_TRUE(card()->claim_reward());
  EXPECT_EQ(g->message, "Objective complete! +20 adventure points. Your home already has its rooftop.");
  EXPECT_EQ(points(), before + 20);
  // An empty list shows that add_rooftop was never called, so the home was not redrawn for
  // nothing.
  EXPECT_TRUE(island_->redraws.empty());
}

// A price becomes a whole number from 0 to 999999: 12.9 gives 12 and 1e300 gives 999999, while -5,
// NaN, null and the text "12" all give 0. A costs value that is not a list makes every price 0.
TEST_F(HubScene, DesignCostsAreMadeWhole) {
  begin();
  struct Case {
    Json costs;
    int first, second, third;
  } cases[] = {
      {Json{12.9, 0, 999999}, 12, 0, 999999},
      {Json{"12", nullptr, -5}, 0, 0, 0},
      {Json{1e300, std::nan(""), 3.0}, 999999, 0, 3},
      {Json{1, 2}, 0, 0, 0},
      {Json("free"), 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Changed while the game runs, so this also requires the price to be read from the design at
    // each call and not kept from the start.
    island_->design["costs"] = c.costs;
    const int got[] = {card()->camp_stage_cost(0), card()->camp_stage_cost(1), card()->camp_stage_cost(2)};
    // This case is checked by its own numbers and leaves the loop early; the zeros in its table
    // row are not compared.
    if (c.costs.is_array() && c.costs.size() == 2) {
      // A short list still gives its first two prices.
      EXPECT_EQ(got[0], 1);
      EXPECT_EQ(got[1], 2);
      EXPECT_EQ(got[2], 0);
      continue;
    }
    EXPECT_EQ(got[0], c.first) << c.costs.dump();
    EXPECT_EQ(got[1], c.second) << c.costs.dump();
    EXPECT_EQ(got[2], c.third) << c.costs.dump();
  }
}

// Only the JSON value true counts as a claim. A 1 or the text "true" leaves its stage open, so a
// damaged save can be claimed again but never skips a stage.
TEST_F(HubScene, SavedClaimsCountOnlyWhenExactlyTrue) {
  begin();
  island_->level = 3;
  island_->materials["food"] = 10;
  card()->restore(*engine::parse_json(R"({"0": true, "1": 1, "2": true, "3": "true", "5": false, "6": true})"));
  EXPECT_TRUE(card()->is_claimed(0));
  EXPECT_FALSE(card()->is_claimed(1));
  EXPECT_TRUE(card()->is_claimed(2));
  // The next stage is the first unclaimed one, so the gap at 1 comes before the claimed 2. Once 1
  // is claimed, the search passes over 2 and stops at 3.
  EXPECT_EQ(card()->next_stage(), 1);
  ASSERT_TRUE(card()->claim_reward());
  EXPECT_EQ(card()->next_stage(), 3);
  // Only true claims of real stages are written back: "3", "5" and the unknown "6" are gone.
  EXPECT_EQ(card()->export_state(), (Json{{"0", true}, {"1", true}, {"2", true}}));
  // Each of these must also clear the claims left by the restore before it, not just be ignored,
  // or next_stage would not return to 0.
  for (const char* hostile : {R"([1])", R"("x")", R"({"0": {"a": 1}})"}) {
    card()->restore(*engine::parse_json(hostile));
    EXPECT_EQ(card()->next_stage(), 0) << hostile;
  }
}

TEST_F(HubScene, KeysOpenAndCloseTheHubAndOtherMenusHoldThem) {
  game::Survival* g = begin();
  ASSERT_NE(hub(), nullptr);
  EXPECT_FALSE(hub()->is_open());
  press(engine::key::K);
  ticks(1);
  EXPECT_TRUE(hub()->is_open());
  EXPECT_TRUE(player()->controls_locked);
  // K and O lead to the shared hub; the card's and the daily tasks' own panels must stay closed,
  // or two menus would be open together.
  EXPECT_FALSE(card()->is_open());
  EXPECT_FALSE(g->daily_quests->is_open());
  // K and O only ever open the hub, so pressing them again changes nothing. J switches it both
  // ways, and Escape closes it.
  press(engine::key::O);
  ticks(1);
  EXPECT_TRUE(hub()->is_open()) << "O leaves it shown";
  press(engine::key::K);
  ticks(1);
  EXPECT_TRUE(hub()->is_open());
  press(engine::key::J);
  ticks(1);
  EXPECT_FALSE(hub()->is_open());
  EXPECT_FALSE(player()->controls_locked);
  press(engine::key::O);
  ticks(1);
  EXPECT_TRUE(hub()->is_open());
  press(engine::key::ESCAPE);
  ticks(1);
  EXPECT_FALSE(hub()->is_open());
  press(engine::key::J);
  ticks(1);
  EXPECT_TRUE(hub()->is_open());
  hub()->close_action->pressed.emit();
  EXPECT_FALSE(hub()->is_open());
  // While the shop is open, J, K and O do nothing.
  g->progression->toggle();
  ASSERT_TRUE(g->progression->panel_open());
  for (int k : {engine::key::J, engine::key::K, engine::key::O}) {
    press(k);
    ticks(1);
    EXPECT_FALSE(hub()->is_open()) << k;
  }
  // The keys must neither open the hub over the shop nor close the shop to make room.
  EXPECT_TRUE(g->progression->panel_open());
}

TEST_F(HubScene, ClaimAllClaimsEverythingInOrderWithOneSaveWrite) {
  game::Survival* g = begin();
  island_->level = 3;
  island_->materials["food"] = 10;
  add_home();
  g->adventure->workshop_built = true;
  g->adventure->purchased_levels = 20;
  for (const auto& t : game::DailyQuests::TASKS) g->daily_quests->counts[t.id] = t.goal;
  // The write count is read after these ticks, so a save caused by the setup up to here is not
  // counted against Claim All.
  ticks(2);
  ASSERT_TRUE(hub()->available());
  const int writes = g->save_writes();
  const int before = points();
  hub()->claim_all();
  EXPECT_EQ(card()->next_stage(), 6);
  EXPECT_EQ(g->daily_quests->claimed_count(), 12);
  EXPECT_EQ(g->daily_quests->bonuses.size(), 3u);
  // 6 stages + 12 tasks + 3 bonuses = 21 claims.
  int daily = 0;
  for (const auto& t : game::DailyQuests::TASKS) daily += t.reward;
  // The stages add 10 + 15 + 20 + 15 + 25 + 30 = 115 and the tasks their own rewards. The three
  // bonuses are left out of the sum because they pay no points.
  EXPECT_EQ(points(), before + 10 + 15 + 20 + 15 + 25 + 30 + daily);
  EXPECT_EQ(g->message, "Daily milestone reward claimed!") << "the last claim's message stays";
  EXPECT_EQ(g->save_writes(), writes) << "nothing written inside the press";
  ticks(1);
  // All 21 claims share one write on the next frame, and the later ticks show that no second one
  // follows.
  EXPECT_EQ(g->save_writes(), writes + 1);
  ticks(3);
  EXPECT_EQ(g->save_writes(), writes + 1);
  EXPECT_FALSE(hub()->available());
  EXPECT_EQ(saved()["objectives"], (Json{{"0", true}, {"1", true}, {"2", true}, {"3", true}, {"4", true}, {"5", true}}));
}

TEST_F(HubScene, ThreeDoneTasksAndTheirBonusInOnePressAndTheButtonFollowsAvailability) {
  game::Survival* g = begin();
  hub()->open();
  // The hub is open but nothing can be claimed yet. The button follows availability once per tick,
  // hence a tick after each change below.
  EXPECT_TRUE(hub()->claim_all_action->is_disabled());
  // A reached expedition is delivered only with its own action.
  g->expeditions->active = true;
  g->expeditions->progress = 120;
  ticks(1);
  EXPECT_TRUE(hub()->claim_all_action->is_disabled());
  g->daily_quests->counts = {{"wood", 10}, {"herb", 6}, {"fish", 3}};
  ticks(1);
  EXPECT_FALSE(hub()->claim_all_action->is_disabled());
  // Read before the press, so the check measures the gain and not the starting stock.
  const int medicine = g->inventory["medicine"];
  hub()->claim_all_action->pressed.emit();
  // claimed_count covers tasks only; the bonus is not part of the 3.
  EXPECT_EQ(g->daily_quests->claimed_count(), 3);
  EXPECT_EQ(g->inventory["medicine"], medicine + 2);
  EXPECT_TRUE(g->expeditions->active) << "the expedition waits for its own action";
  ticks(1);
  EXPECT_TRUE(hub()->claim_all_action->is_disabled());
}

TEST_F(HubScene, TheObjectiveSectionShowsEachStage) {
  game::Survival* g = begin();
  island_->level = 1;
  g->progression->points_value = 30;
  // Set to zero so that the single key shown at the end can only come from the claim in this test.
  g->inventory["keys"] = 0;
  hub()->open();
  auto* section = hub()->objective_section;
  // The row is looked up by name on every call, so the helper keeps working if the section
  // rebuilds its rows after a claim.
  auto text = [&](int i) {
    auto* row = section->find_child_of<engine::ui::Control>("Stage" + std::to_string(i), false);
    return row ? row->find_child_of<engine::ui::Label>("Text", true)->text() : std::string("(missing)");
  };
  auto action = [&](int i) {
    return section->find_child_of<engine::ui::Control>("Stage" + std::to_string(i), false)
        ->find_child_of<engine::ui::Button>("Action", true);
  };
  // At camp level 1 stage 0 is built and shows its full 20, while stage 1 still shows the balance,
  // 30 of 40.
  EXPECT_EQ(text(0), "ESTABLISH YOUR HOME\n20 / 20 | +10 coins");
  EXPECT_EQ(text(1), "LIGHT UP YOUR CAMP\n30 / 40 | +15 coins");
  EXPECT_EQ(text(5), "GROW YOUR COMMUNITY\n1 / 10 | +30 coins");
  EXPECT_EQ(action(0)->text(), "Claim");
  EXPECT_FALSE(action(0)->is_disabled());
  EXPECT_EQ(action(1)->text(), "In progress");
  EXPECT_TRUE(action(1)->is_disabled());
  action(0)->pressed.emit();
  // No tick in between: the row must change within the press itself, so a second press finds it
  // disabled.
  EXPECT_EQ(action(0)->text(), "Claimed");
  EXPECT_TRUE(action(0)->is_disabled());
  EXPECT_EQ(section->find_child_of<engine::ui::Label>("HomeKeys", false)->text(), "Home keys: 1");
  // The panel on a small screen.
  hub()->fit(engine::Vec2(600, 400));
  // The panel leaves a 16 pixel margin on each side: 600 - 32 = 568 and 400 - 32 = 368.
  EXPECT_EQ(hub()->panel->size(), engine::Vec2(568, 368));
  EXPECT_EQ(hub()->panel->position(), engine::Vec2(16, 16));
}

TEST_F(HubScene, TheHiddenPanelsAreInstalledButNeverShown) {
  game::Survival* g = begin();
  auto* closing = g->find_child_of<game::ModalAccessibility>("ModalAccessibility", true);
  ASSERT_NE(closing, nullptr);
  // Panels are registered by object id, so the search compares ids and not pointers.
  auto installed = [&](engine::ui::Control* panel) {
    for (const auto& p : closing->panels)
      if (p.panel == panel->id()) return true;
    return false;
  };
  EXPECT_TRUE(installed(card()->panel));
  EXPECT_TRUE(installed(g->daily_quests->panel));
  // The card gained the header's "X" and hid its own; the daily panel kept its own as "X".
  auto* header_close = card()->panel->find_child_of<engine::ui::Button>("ModalClose", true);
  ASSERT_NE(header_close, nullptr);
  EXPECT_FALSE(card()->panel->find_child_of<engine::ui::Button>("CloseObjective", true)->is_visible());
  EXPECT_EQ(g->daily_quests->panel->find_child_of<engine::ui::Button>("CloseMenu", true)->text(), "X");
  // A ModalClose here would mean a second close button next to the panel's own.
  EXPECT_EQ(g->daily_quests->panel->find_child_of<engine::ui::Button>("ModalClose", true), nullptr);
  // Their close actions work and keep the lock clear.
  header_close->pressed.emit();
  g->daily_quests->close_menu();
  EXPECT_FALSE(card()->shade->is_visible());
  EXPECT_FALSE(g->daily_quests->shade->is_visible());
  EXPECT_FALSE(player()->controls_locked);
  // The rows live in the hub.
  EXPECT_EQ(g->daily_quests->rows->parent(), hub()->list);
}

TEST_F(HubScene, TheGreetingOpensTheHubOnceAndNeverUnderTestMode) {
  game::Survival* g = begin();
  // Cleared by hand to bring the greeting back; the next frame opens the hub and sets the flag
  // again, which is why closing the hub does not reopen it.
  card()->greeted = false;
  ticks(1);
  EXPECT_TRUE(hub()->is_open());
  EXPECT_TRUE(card()->greeted);
  hub()->close_menu();
  ticks(3);
  EXPECT_FALSE(hub()->is_open());

  g = begin({"--test-mode"});
  card()->greeted = false;
  ticks(3);
  EXPECT_FALSE(hub()->is_open());
}

// Runs on the real island, where each building record holds the id of its scene node. Replacing
// one visual must update that record's id and leave the order of both lists as it was.
TEST_F(HubScene, TheIslandAddsTheRooftopInPlaceKeepingPiecesAndNodesAligned) {
  game::Survival* g = start();
  game::IslandSurvival* isle = g->island;
  ASSERT_NE(isle, nullptr);
  // The foundation sits in the middle, so a list that shifts either way shows up in a neighbour.
  for (const char* kind : {"wall", "foundation", "roof"}) {
    game::BuildingRecord r;
    r.kind = kind;
    r.x = 30.0 + 5.0 * static_cast<double>(isle->buildings.size());
    r.z = 30.0;
    isle->add_building(r);
  }
  std::vector<engine::ObjectId> before;
  for (const auto& r : isle->buildings) before.push_back(r.node);
  EXPECT_EQ(isle->home_rooftop(1), std::optional<bool>(false));
  // Three records use indices 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(isle->home_rooftop(3), std::nullopt);
  isle->add_rooftop(1);
  EXPECT_EQ(isle->home_rooftop(1), std::optional<bool>(true));
  ASSERT_EQ(isle->buildings.size(), 3u);
  EXPECT_EQ(isle->buildings[0].node, before[0]);
  EXPECT_NE(isle->buildings[1].node, before[1]) << "a fresh visual";
  EXPECT_EQ(isle->buildings[2].node, before[2]);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_NE(isle->building_node(i), nullptr) << i;
    EXPECT_EQ(isle->building_node(i)->id(), isle->buildings[i].node) << i;
  }
  isle->add_rooftop(7);  // outside the list: nothing
  EXPECT_EQ(isle->buildings.size(), 3u);
}

// Covers the real search for the foundation, which the other stage tests replace with a fixed
// index.
TEST_F(HubScene, TheCampEditorFindsTheHomesFoundationForStageTwo) {
  game::Survival* g = start();
  game::IslandSurvival* isle = g->island;
  ASSERT_NE(g->camp_editor, nullptr);
  card()->restore(Json{{"0", true}, {"1", true}});
  isle->camp_level_ = 3;
  EXPECT_EQ(isle->home_foundation(), -1);
  EXPECT_FALSE(card()->claim_reward()) << "no home yet";
  isle->build_camp_stage(0);
  // The index depends on the order in which the camp's pieces are built, so it is kept for the
  // last check and not assumed.
  const int found = isle->home_foundation();
  ASSERT_GE(found, 0);
  // The same claim that was refused above now succeeds, so the refusal did not use up the stage.
  ASSERT_TRUE(card()->claim_reward());
  EXPECT_EQ(g->message, "Objective complete! +20 adventure points. Rooftop added to your home!");
  EXPECT_EQ(isle->home_rooftop(found), std::optional<bool>(true));
}
