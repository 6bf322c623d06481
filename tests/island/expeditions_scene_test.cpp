// Expeditions: the five routes in order, started and delivered at camp, walking
// outside camp only, provisions, the camp storage and the section with hostile values.
#include "island/expeditions.h"
#include "island/progression_shop.h"
#include "tests/core/island_fake.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Json;
using engine::Vec3;
using game::Expeditions;

namespace {

// Far from the workbench (-4, 0, 8) and from the fake's camp site.
const Vec3 kOutside(60.0f, 3.0f, 40.0f);

class ExpeditionScene : public SurvivalScene {
protected:
  // Swaps the real island for a fake whose level, site and materials the tests set directly.
  // Gravity is off so that the player stays at the height it is put at, and the closing go() runs
  // a tick with the player at camp.
  game::Survival* begin(int camp_level = 0) {
    game::Survival* g = start();
    island_ = g->attach(std::make_unique<FakeIsland>());
    island_->level = camp_level;
    g->player->gravity = 0;
    go(game::Survival::camp);
    return g;
  }
  Expeditions* exp() { return game()->expeditions; }
  int points() { return game()->progression->points_value; }
  // Puts the player at `at` and runs one tick (a jump as the walking measure sees it).
  void go(const Vec3& at) {
    // A leftover velocity would move the player during the tick and add distance that the test did
    // not ask for.
    player()->velocity = Vec3(0);
    player()->set_global_position(at);
    ticks(1);
  }
  // Walks `metres` along x from `from` in steps of `step` metres, one per tick.
  void walk(Vec3 from, double metres, double step = 1.0) {
    // The first go() may itself be a long jump to the start; only the steps after it are meant as
    // walking.
    go(from);
    // The 1e-9 keeps rounding in the summed steps from adding one step too many. For example, 300
    // m in steps of 2.5 m takes exactly 120 ticks.
    for (double done = 0; done + 1e-9 < metres; done += step) {
      from.x += static_cast<float>(step);
      go(from);
    }
  }
  FakeIsland* island_ = nullptr;
};

}  // namespace

TEST_F(ExpeditionScene, EachRouteIsStartedAtCampCompletedByItsActivityAndDeliveredAtCamp) {
  game::Survival* g = begin(0);
  ASSERT_NE(exp(), nullptr);
  EXPECT_TRUE(exp()->at_camp());

  // 0: walking. Inside the camp circle nothing counts; a 15 m jump counts nothing.
  ASSERT_TRUE(exp()->start());
  EXPECT_EQ(g->message, "Expedition started: Scout the trail. Return to camp for your reward.");
  EXPECT_FALSE(exp()->start()) << "one route at a time";
  // Six steps from 3 m on one side of the camp point to 3 m on the other, so the whole walk stays
  // inside the circle.
  walk(game::Survival::camp + Vec3(-3, 0, 0), 6.0);
  EXPECT_DOUBLE_EQ(exp()->progress, 0.0);
  go(kOutside);
  go(kOutside + Vec3(15, 0, 0));
  EXPECT_DOUBLE_EQ(exp()->progress, 0.0) << "a teleport is no walk";
  // The walk begins with a 15 m jump back to kOutside, which again counts nothing, and then takes
  // 119 steps of 1 m. The sum comes from float positions, hence the tolerance below.
  walk(kOutside, 119.0);
  EXPECT_NEAR(exp()->progress, 119.0, 1e-3);
  EXPECT_FALSE(exp()->claim()) << "not reached, and away from camp";
  // Starts where the last walk ended, so there is no jump in between. 119 + 3 would be 122, but
  // progress stops at the target of 120.
  walk(kOutside + Vec3(119, 0, 0), 3.0);
  EXPECT_DOUBLE_EQ(exp()->progress, 120.0);
  EXPECT_EQ(g->message, "Expedition complete! Return to camp, then open Rewards to collect supplies.");
  EXPECT_FALSE(exp()->claim()) << "delivered only at camp";
  go(game::Survival::camp);
  const int before = points();
  ASSERT_TRUE(exp()->claim());
  EXPECT_EQ(g->message, "Expedition delivered: +15 points, +2 planks, +0 blocks.");
  EXPECT_EQ(points(), before + 15);
  EXPECT_EQ(island_->materials["planks"], 2);
  EXPECT_EQ(exp()->stage, 1);
  EXPECT_FALSE(exp()->active);

  // 1: gems. Every mineral counts, other kinds do not, and nothing before the start.
  exp()->record("gold", 4);
  EXPECT_DOUBLE_EQ(exp()->progress, 0.0);
  ASSERT_TRUE(exp()->start());
  exp()->record("wood", 5);
  exp()->record("gold", 4);
  exp()->record("ruby", 2);
  // 4 gold + 2 rubies = 6, which is the whole target; the 5 wood are ignored. The player still
  // stands at camp, so the claim can follow at once.
  EXPECT_DOUBLE_EQ(exp()->progress, 6.0);
  ASSERT_TRUE(exp()->claim());
  EXPECT_EQ(island_->materials["blocks"], 3);

  // 2: a hunt; it needs camp level 1 to start.
  EXPECT_FALSE(exp()->start());
  EXPECT_NE(exp()->route_text().find("Upgrade your camp to level 1 to unlock this expedition."), std::string::npos);
  // The fake's level is read when start() is called; no tick is needed between raising it and
  // starting.
  island_->level = 1;
  ASSERT_TRUE(exp()->start());
  exp()->record("hunt", 1);
  ASSERT_TRUE(exp()->claim());

  // 3: two fish.
  ASSERT_TRUE(exp()->start());
  exp()->record("fish", 1);
  EXPECT_FALSE(exp()->claim());
  exp()->record("fish", 3);
  // 1 + 3 would be 4, but the surplus fish are dropped.
  EXPECT_DOUBLE_EQ(exp()->progress, 2.0) << "capped at the target";
  ASSERT_TRUE(exp()->claim());

  // 4: 300 m at camp level 2.
  island_->level = 2;
  ASSERT_TRUE(exp()->start());
  // 2.5 m in one tick still counts as walking, unlike the 15 m jump above.
  walk(kOutside, 300.0, 2.5);
  go(game::Survival::camp);
  const int points_before = points();
  ASSERT_TRUE(exp()->claim());
  EXPECT_EQ(g->message, "Expedition delivered: +40 points, +5 planks, +5 blocks.");
  EXPECT_EQ(points(), points_before + 40);
  // Totals over all five routes: the first gave 2 planks and the last 5, which leaves 3 planks for
  // the three between. Of the 11 blocks, 3 came from the gems and 5 from the last route.
  EXPECT_EQ(island_->materials["planks"], 2 + 3 + 5);
  EXPECT_EQ(island_->materials["blocks"], 3 + 3 + 5);
  EXPECT_EQ(exp()->stage, 5);
  // Stage 5 is one past the last route, so there is nothing left to start.
  EXPECT_FALSE(exp()->start());
  EXPECT_EQ(exp()->route_text(), "All five expeditions delivered. Keep improving your camp and explore freely.");
}

TEST_F(ExpeditionScene, AtCampIsTheWorkbenchOrOnceACampStandsItsSite) {
  begin(0);
  island_->site = Vec3(40, 0, 40);
  // 7.9 m from the starting camp point is still inside its circle, and this holds without any camp
  // level.
  go(game::Survival::camp + Vec3(7.9f, 0, 0));
  EXPECT_TRUE(exp()->at_camp());
  // 11 m from the site. The same spot is refused at level 0 and accepted at level 1, and since no
  // tick runs in between, at_camp() must work out its answer on each call.
  go(Vec3(40, 0, 51));
  EXPECT_FALSE(exp()->at_camp()) << "no camp yet";
  island_->level = 1;
  EXPECT_TRUE(exp()->at_camp());
  // 12.5 m from the site is too far, so the site's limit lies somewhere between 11 and 12.5 m.
  go(Vec3(40, 0, 52.5f));
  EXPECT_FALSE(exp()->at_camp());
}

TEST_F(ExpeditionScene, TheBlockFollowsTheRouteAndItsActions) {
  begin(0);
  // The list is a plain container outside the scene tree, so the test calls refresh() itself
  // whenever the state was changed from outside.
  engine::ui::VBoxContainer list;
  exp()->mount(list);
  exp()->refresh();
  EXPECT_EQ(exp()->route_label->text(),
            "Scout the trail\nProgress: 0 / 120 metres outside camp\nReward: 15 points, 2 planks\n"
            "Select Start expedition, then leave camp to complete the task.");
  EXPECT_EQ(exp()->route_action->text(), "Start expedition");
  EXPECT_FALSE(exp()->route_action->is_disabled());
  // No refresh() follows the press: the button's own handler has to start the route and update the
  // text and the disabled state.
  exp()->route_action->pressed.emit();
  EXPECT_TRUE(exp()->active);
  EXPECT_EQ(exp()->route_action->text(), "Exploring - close menu to continue");
  EXPECT_TRUE(exp()->route_action->is_disabled());
  go(kOutside);
  exp()->refresh();
  EXPECT_EQ(exp()->route_label->text(),
            "Scout the trail\nProgress: 0 / 120 metres outside camp\nReward: 15 points, 2 planks\n"
            "Close this menu and walk outside camp. Distance adds up automatically; teleporting does not count.");
  // Sets the target directly to reach the finished state without walking. The player is still
  // outside camp, so the button already offers the supplies but stays disabled.
  exp()->progress = 120;
  exp()->refresh();
  EXPECT_EQ(exp()->route_action->text(), "Collect expedition supplies");
  EXPECT_TRUE(exp()->route_action->is_disabled()) << "away from camp";
  EXPECT_NE(exp()->route_label->text().find("Task complete. Return to camp to collect your reward."), std::string::npos);
  EXPECT_EQ(exp()->storage_label->text(),
            "Camp storage: 0 / 0 (100 per camp level)\nEmpty\nReturn to your camp or the starting workbench for services.");
}

TEST_F(ExpeditionScene, ProvisionsReplaceWhatIsLeftAndRunDownOnlyInFreePlay) {
  game::Survival* g = begin(0);
  EXPECT_FALSE(exp()->pack_provisions()) << "no food, no herb";
  // Each packing costs one food and one herb, so two of each allow exactly the two packings below.
  island_->materials["food"] = 2;
  g->inventory["herb"] = 2;
  ASSERT_TRUE(exp()->pack_provisions());
  EXPECT_EQ(g->message, "Packed for 5 minutes: faster stamina recovery and protection from the rain penalty.");
  EXPECT_EQ(island_->materials["food"], 1);
  EXPECT_EQ(g->inventory["herb"], 1);
  EXPECT_DOUBLE_EQ(exp()->stamina_bonus(), 4.0);
  // Packing again with 120 s left gives 300, not 420: the new pack replaces the rest instead of
  // adding to it.
  exp()->provisions = 120;
  ASSERT_TRUE(exp()->pack_provisions());
  EXPECT_DOUBLE_EQ(exp()->provisions, 300.0);
  // 60 ticks are one second of play, which takes the clock from 300 to 299.
  ticks(60);
  EXPECT_NEAR(exp()->provisions, 299.0, 1e-6);
  player()->controls_locked = true;
  ticks(60);
  EXPECT_NEAR(exp()->provisions, 299.0, 1e-6) << "locked controls hold the clock";
  player()->controls_locked = false;
  go(kOutside);
  EXPECT_FALSE(exp()->pack_provisions()) << "only at camp";
  // The bonus of 4 holds only while some provisions are left.
  exp()->provisions = 0;
  EXPECT_DOUBLE_EQ(exp()->stamina_bonus(), 0.0);
}

TEST_F(ExpeditionScene, StorageHoldsAHundredPerCampLevel) {
  game::Survival* g = begin(0);
  g->inventory["wood"] = 10;
  EXPECT_EQ(exp()->storage_capacity(), 0);
  EXPECT_FALSE(exp()->store_resources()) << "no camp, no storage";
  island_->level = 2;
  EXPECT_EQ(exp()->storage_capacity(), 200);
  // 150 of the 200 places are taken, so 50 remain for the 100 resources in the bag. Wood is stored
  // first and uses up all 50, which leaves 30 wood and all 20 herbs with the player.
  exp()->stash = {{"gold", 150}};
  g->inventory["wood"] = 80;
  g->inventory["herb"] = 20;
  ASSERT_TRUE(exp()->store_resources());
  EXPECT_EQ(g->message, "Stored 50 resources at camp.");
  EXPECT_EQ(exp()->stash["wood"], 50);
  EXPECT_EQ(g->inventory["wood"], 30);
  EXPECT_EQ(g->inventory["herb"], 20);
  EXPECT_EQ(exp()->stored_total(), 200);
  // A marker text, so that any message sent by the refused call would show.
  g->tell("before");
  EXPECT_FALSE(exp()->store_resources()) << "full";
  EXPECT_EQ(g->message, "before") << "a refused action says nothing";
  ASSERT_TRUE(exp()->withdraw_resources());
  EXPECT_EQ(g->message, "Camp resources returned to your bag.");
  // 30 wood in the bag + 50 from the stash. The gold comes out as well, although the player never
  // carried any.
  EXPECT_EQ(g->inventory["wood"], 80);
  EXPECT_EQ(g->inventory["gold"], 150);
  EXPECT_EQ(exp()->stored_total(), 0);
  EXPECT_FALSE(exp()->withdraw_resources());
}

TEST_F(ExpeditionScene, HostileSectionsLoadSafely) {
  begin(0);
  // Expected values after restore(). A stage of 1e300 is limited to 5, where no route is left, so
  // active and progress are dropped too. Stage 1.9 becomes 1, and its progress of 99 is cut to
  // that route's target of 6. Old names are merged: 5 copper + 3 gold = 8 gold, and 2 iron become
  // 2 diamonds. Negative amounts count as 0, and 2e9 is cut to 999999, which is kept although a
  // camp of level 0 has no capacity.
  struct Case {
    const char* text;
    int stage;
    bool active;
    double progress, provisions;
    int gold, diamond, total;
  } cases[] = {
      {R"({})", 0, false, 0, 0, 0, 0, 0},
      {R"({"stage": 5, "active": true, "progress": 50})", 5, false, 0, 0, 0, 0, 0},
      {R"({"stage": 1e300, "active": 1, "progress": 9, "provisions": 1e9})", 5, false, 0, 300, 0, 0, 0},
      {R"({"stage": 1.9, "active": true, "progress": 99, "provisions": -4})", 1, true, 6, 0, 0, 0, 0},
      {R"({"stage": -3, "active": true, "progress": "far", "provisions": "NaN"})", 0, true, 0, 0, 0, 0, 0},
      {R"({"stash": {"copper": 5, "gold": 3, "iron": 2, "wood": -9, "hide": 2e9, "bogus": 4}})", 0, false, 0, 0, 8,
       2, 8 + 2 + 999999},
      {R"({"stash": [1, 2, 3]})", 0, false, 0, 0, 0, 0, 0},
      {R"([1, 2])", 0, false, 0, 0, 0, 0, 0},
  };
  // All cases run on the same object, so each restore() must also clear what the case before left
  // behind. The stash given as a list, for example, has to remove the gold of the row above it.
  for (const Case& c : cases) {
    auto parsed = engine::parse_json(c.text);
    ASSERT_TRUE(parsed) << c.text;
    exp()->restore(*parsed);
    EXPECT_EQ(exp()->stage, c.stage) << c.text;
    EXPECT_EQ(exp()->active, c.active) << c.text;
    EXPECT_DOUBLE_EQ(exp()->progress, c.progress) << c.text;
    EXPECT_DOUBLE_EQ(exp()->provisions, c.provisions) << c.text;
    EXPECT_EQ(exp()->stash["gold"], c.gold) << c.text;
    EXPECT_EQ(exp()->stash["diamond"], c.diamond) << c.text;
    EXPECT_EQ(exp()->stored_total(), c.total) << c.text;
    // Uses count() because indexing with [] would itself create the missing entry.
    EXPECT_EQ(exp()->stash.count("bogus"), 0u) << c.text;
  }
  // The section round-trips through the save document.
  exp()->restore(*engine::parse_json(R"({"stage": 3, "active": true, "progress": 1, "provisions": 42.5,
                                         "stash": {"ruby": 7}})"));
  const Json out = exp()->export_state();
  // Clears the state first, so that the values checked below can only have come from the exported
  // document.
  exp()->restore(Json::object());
  exp()->restore(out);
  EXPECT_EQ(exp()->stage, 3);
  EXPECT_TRUE(exp()->active);
  EXPECT_DOUBLE_EQ(exp()->progress, 1.0);
  EXPECT_DOUBLE_EQ(exp()->provisions, 42.5);
  EXPECT_EQ(exp()->stash["ruby"], 7);
}
