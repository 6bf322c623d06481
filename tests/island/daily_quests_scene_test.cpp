// Daily quests: counts for the local date and the reset when it changes, progress
// from each kind of event, claims and the three milestones, the rows, and the
// section with hostile values.
#include "core/player.h"
#include "island/adventure_growth.h"
#include "island/daily_quests.h"
#include "island/expeditions.h"
#include "island/lookout_trail.h"
#include "island/progression_shop.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Json;
using engine::Vec3;
using game::DailyQuests;

namespace {

// The pair crosses a month and a year end, so the day text changes in all its parts at once, from
// "2026-12-31" to "2027-01-01".
const engine::CalendarDate kDay{2026, 12, 31, 4, 10, 0, 0};
const engine::CalendarDate kNextDay{2027, 1, 1, 5, 0, 0, 1};

class DailyScene : public SurvivalScene {
protected:
  // The date is set before start(), so the game already starts under kDay. Gravity is off so that
  // a tick does not pull the player away from the spot a test chose.
  game::Survival* begin() {
    os_.set_local_date(kDay);
    game::Survival* g = start();
    g->player->gravity = 0;
    stand(kFar);
    return g;
  }
  DailyQuests* daily() { return game()->daily_quests; }
  int points() { return game()->progression->points_value; }
  // Moves the player and runs one tick, so each call gives the walk count one new position to
  // measure from the last. Velocity is cleared first so the tick adds no movement of its own.
  void stand(const Vec3& at) {
    player()->velocity = Vec3(0);
    player()->set_global_position(at);
    ticks(1);
  }
  // Fills every task to its goal.
  void complete_all() {
    // Writes the counts directly instead of through record(), so nothing is claimed and no event
    // is passed on to the expeditions.
    for (const DailyQuests::DailyTask& t : DailyQuests::TASKS) daily()->counts[t.id] = t.goal;
  }
  // The walking checks measure their steps as x offsets from this point.
  const Vec3 kFar{60.0f, 3.0f, 40.0f};
};

}  // namespace

TEST_F(DailyScene, CountsBelongToTheLocalDateAndClearWhenItChanges) {
  game::Survival* g = begin();
  ASSERT_NE(daily(), nullptr);
  EXPECT_EQ(daily()->day, "2026-12-31");
  daily()->record("wood", 4);
  daily()->counts["hunt"] = 3;
  // Task 10 is the hunt task; the 3 hunts set above meet its goal, which leaves a claim for the
  // date change to clear.
  ASSERT_TRUE(daily()->claim_task(10));
  ticks(5);
  EXPECT_EQ(daily()->count("wood"), 4) << "the same day keeps its counts";
  daily()->skin_owned = true;
  os_.set_local_date(kNextDay);
  // The new date is noticed during a tick, so one must run before the cleared state can be seen.
  ticks(1);
  EXPECT_EQ(daily()->day, "2027-01-01");
  EXPECT_TRUE(daily()->counts.empty());
  EXPECT_TRUE(daily()->claimed.empty());
  EXPECT_TRUE(daily()->skin_owned) << "the skin is owned for good";
  (void)g;
}

TEST_F(DailyScene, EachKindOfEventCounts) {
  game::Survival* g = begin();
  // Mining passes through the shop's earn and the island's task record.
  g->progression->earn("gold", 2);
  EXPECT_EQ(daily()->count("gold"), 2);
  // One earn of gold feeds two counters, its own and the general ore count.
  EXPECT_EQ(daily()->count("ore"), 2);
  // Gathering: 2 per pickup, through the island's task record.
  g->island->record_task("wood", 2);
  g->island->record_task("herb", 2);
  EXPECT_EQ(daily()->count("wood"), 2);
  EXPECT_EQ(daily()->count("herb"), 2);
  // Hunts and fish through the seasonal goal.
  g->adventure->season_event("hunt", 1);
  g->adventure->season_event("fish", 1);
  EXPECT_EQ(daily()->count("hunt"), 1);
  EXPECT_EQ(daily()->count("fish"), 1);
  // The starter raptor's defeat.
  g->animal_health = 1;
  g->animal->set_global_position({20.0f, 1.0f, 5.0f});
  // No tick runs between placing the two and the attack, so they are still 1 m apart when it
  // lands. Health 1 lets a single hit defeat the animal, and the zeroed cooldown keeps the attack
  // from being refused.
  g->player->set_global_position(g->animal->global_position() + Vec3(1, 0, 0));
  g->player->velocity = Vec3(0);
  g->cooldown = 0;
  ASSERT_TRUE(g->attack());
  ASSERT_LE(g->animal_health, 0.0);
  // One hunt came from the seasonal event above and one from this defeat.
  EXPECT_EQ(daily()->count("hunt"), 2);
  // Walking: steps below 3 m add up, a 3 m jump counts nothing, fractions wait.
  const double before = daily()->count("walk");
  // The positions used for the attack had no tick, so this step is still measured from kFar: 2.9 m
  // gives 2 whole metres and leaves 0.9 waiting.
  stand(kFar + Vec3(2.9f, 0, 0));
  EXPECT_EQ(daily()->count("walk"), before + 2);
  EXPECT_NEAR(daily()->walk_remainder, 0.9, 1e-3);
  stand(kFar + Vec3(5.9f, 0, 0));
  EXPECT_EQ(daily()->count("walk"), before + 2) << "a 3 m jump counts nothing";
  daily()->walk_remainder = 0;
  // The refused jump still moved the reference point, so this step is 0.6 m, from 5.9 to 6.5. With
  // the next 0.6 m it makes 1.2: one metre counted, 0.2 left over.
  stand(kFar + Vec3(6.5f, 0, 0));
  stand(kFar + Vec3(7.1f, 0, 0));
  EXPECT_EQ(daily()->count("walk"), before + 3);
  EXPECT_NEAR(daily()->walk_remainder, 0.2, 1e-3);
  // Locked controls count no walk.
  player()->controls_locked = true;
  // Two steps of 1 m, each short enough to count if the controls were free.
  stand(kFar + Vec3(8.1f, 0, 0));
  stand(kFar + Vec3(9.1f, 0, 0));
  EXPECT_EQ(daily()->count("walk"), before + 3);
  player()->controls_locked = false;
  // The summit: within 4 m of the trail's last point.
  stand(game::lookout_trail::TRAIL.back() + Vec3(0, 0.5f, 3.0f));
  // The offset of 0.5 up and 3 across puts the player about 3.04 m from the last point, inside the
  // 4 m limit.
  EXPECT_GE(daily()->count("summit"), 1);
  EXPECT_TRUE(daily()->task_claimable(9));
}

TEST_F(DailyScene, WalkingIsNotHandedToTheExpeditionsButOtherKindsAre) {
  game::Survival* g = begin();
  g->expeditions->stage = 1;
  g->expeditions->active = true;
  daily()->record("ruby", 2);
  EXPECT_DOUBLE_EQ(g->expeditions->progress, 2.0);
  // Progress is cleared while the expedition stays active, so the 2 left by the rubies cannot be
  // mistaken for walking progress.
  g->expeditions->stage = 0;
  g->expeditions->progress = 0;
  daily()->record("walk", 5);
  EXPECT_DOUBLE_EQ(g->expeditions->progress, 0.0);
}

TEST_F(DailyScene, ClaimsPayOnceAndTheMilestonesFollowTheClaims) {
  game::Survival* g = begin();
  EXPECT_FALSE(daily()->claim_task(0)) << "below the goal";
  // Valid task indices run from 0 to 11, so -1 and 12 are the nearest values outside.
  EXPECT_FALSE(daily()->claim_task(-1));
  EXPECT_FALSE(daily()->claim_task(12));
  complete_all();
  const int start = points();
  ASSERT_TRUE(daily()->claim_task(2));
  EXPECT_EQ(g->message, "Quest reward: +15 adventure points!");
  EXPECT_EQ(points(), start + 15);
  EXPECT_FALSE(daily()->claim_task(2)) << "once a day";
  // Milestones go by claimed tasks, not by met goals: all twelve goals are met here, yet one claim
  // is not enough.
  EXPECT_FALSE(daily()->claim_bonus(3)) << "one claim only";
  EXPECT_FALSE(daily()->claim_bonus(4));
  daily()->claim_task(0);
  daily()->claim_task(1);
  const int medicine = g->inventory["medicine"];
  ASSERT_TRUE(daily()->claim_bonus(3));
  EXPECT_EQ(g->message, "Daily milestone reward claimed!");
  EXPECT_EQ(g->inventory["medicine"], medicine + 2);
  EXPECT_FALSE(daily()->claim_bonus(3));
  // 6 claims: the boots, or 30 points when they are owned.
  for (int i = 3; i < 6; ++i) daily()->claim_task(i);
  // Read after the task claims, so the comparison below sees just what the milestone pays: the
  // boots and no points.
  const int at_six = points();
  ASSERT_TRUE(daily()->claim_bonus(6));
  EXPECT_TRUE(g->adventure->owns("boots"));
  EXPECT_EQ(points(), at_six);
  // 10 claims: the skin, owned and worn; the outfit is rebuilt.
  for (int i = 6; i < 10; ++i) daily()->claim_task(i);
  // A marker value; the claim must empty it, which is what makes the outfit be built again with
  // the skin.
  g->progression->signature = "built";
  const int at_ten = points();
  ASSERT_TRUE(daily()->claim_bonus(10));
  EXPECT_TRUE(daily()->skin_owned);
  EXPECT_TRUE(daily()->skin_equipped);
  EXPECT_TRUE(g->progression->signature.empty());
  EXPECT_EQ(points(), at_ten);
  ASSERT_TRUE(daily()->claim_task(10));
  ASSERT_TRUE(daily()->claim_task(11));
  EXPECT_EQ(daily()->claimed_count(), 12);

  // A second day: the boots and the skin are owned, so both pay points, and the
  // choice to take the skin off stays.
  daily()->toggle_skin();
  // Taken off before the second day, so the last check can show that claiming the milestone again
  // does not put it back on.
  EXPECT_FALSE(daily()->skin_equipped);
  os_.set_local_date(kNextDay);
  ticks(1);
  EXPECT_TRUE(daily()->claimed.empty()) << "the day check ran";
  // The date change emptied the counts, so the goals must be filled again before anything can be
  // claimed.
  complete_all();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(daily()->claim_task(i));
  const int p = points();
  ASSERT_TRUE(daily()->claim_bonus(6));
  EXPECT_EQ(points(), p + 30);
  ASSERT_TRUE(daily()->claim_bonus(10));
  // An owned skin turns into 50 points on top of the 30 for the boots, 80 in all.
  EXPECT_EQ(points(), p + 30 + 50);
  EXPECT_FALSE(daily()->skin_equipped);
}

TEST_F(DailyScene, TheRowsShowEachTaskAndBonusWithItsState) {
  begin();
  daily()->counts["gold"] = 7;
  daily()->counts["wood"] = 4;
  // The counts were written directly, so the rows are redrawn by hand. Gold stands at 7 but its
  // row shows 3 / 3, as the display stops at the goal.
  daily()->refresh();
  auto text = [&](const std::string& row) {
    // A missing row or label yields a readable text, so the comparison fails with a message
    // instead of following a null pointer.
    auto* r = daily()->rows->find_child_of<engine::ui::Control>(row, false);
    auto* l = r ? r->find_child_of<engine::ui::Label>("Text", true) : nullptr;
    return l ? l->text() : std::string("(missing)");
  };
  auto action = [&](const std::string& row) {
    auto* r = daily()->rows->find_child_of<engine::ui::Control>(row, false);
    return r ? r->find_child_of<engine::ui::Button>("Action", true) : nullptr;
  };
  EXPECT_EQ(text("Quest_gold"), "Mine 3 gold\n3 / 3 | Reward: 15 adventure points");
  EXPECT_EQ(action("Quest_gold")->text(), "CLAIM");
  EXPECT_FALSE(action("Quest_gold")->is_disabled());
  EXPECT_EQ(text("Quest_wood"), "Gather 10 wood\n4 / 10 | Reward: 8 adventure points");
  EXPECT_EQ(action("Quest_wood")->text(), "IN PROGRESS");
  EXPECT_TRUE(action("Quest_wood")->is_disabled());
  EXPECT_EQ(text("Bonus_3"), "3 QUESTS: 2 medicine\nComplete and claim more quests");
  EXPECT_TRUE(action("Bonus_3")->is_disabled());
  // Claims through the button's own signal, which also checks that the row is wired to its task.
  action("Quest_gold")->pressed.emit();
  daily()->refresh();
  EXPECT_EQ(action("Quest_gold")->text(), "CLAIMED");
  EXPECT_TRUE(action("Quest_gold")->is_disabled());
  EXPECT_EQ(daily()->rows->find_child_of<engine::ui::Button>("SunriseSkin", false), nullptr);
  daily()->skin_owned = daily()->skin_equipped = true;
  daily()->refresh();
  auto* skin = daily()->rows->find_child_of<engine::ui::Button>("SunriseSkin", false);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->text(), "SUNRISE SKIN: ON - tap to remove");
}

TEST_F(DailyScene, HostileSectionsLoadSafely) {
  begin();
  // Each case pairs a section with what must survive it. Fractions are cut (2.7 gives 2), huge
  // counts stop at 99999, and text or null counts as 0. A claim or bonus needs a real true, so 1
  // and "true" are dropped, as are unknown names. A skin that is not owned cannot be worn.
  // Yesterday's section loses its counts, claims and bonuses but keeps the owned skin.
  struct Case {
    const char* text;
    int gold, wood;
    int claims;
    bool bonus3, owned, equipped;
  } cases[] = {
      {R"({})", 0, 0, 0, false, false, false},
      {R"({"day": "2026-12-31", "counts": {"gold": 2.7, "wood": "9", "herb": -4, "x": 5}, "claimed": {"gold": true,
           "wood": 1, "herb": "true", "nope": true}, "bonuses": {"3": true, "6": 1}, "skin_owned": true,
           "skin_equipped": true})",
       2, 0, 1, true, true, true},
      {R"({"day": "2026-12-31", "counts": {"gold": 1e300, "wood": null}, "skin_equipped": true})", 99999, 0, 0, false,
       false, false},
      {R"({"day": "2026-12-30", "counts": {"gold": 3}, "claimed": {"gold": true}, "bonuses": {"3": true},
           "skin_owned": true})",
       0, 0, 0, false, true, false},
      {R"({"day": 20261231, "counts": [1, 2], "claimed": "all", "bonuses": [true], "skin_owned": "yes"})", 0, 0, 0,
       false, false, false},
      {R"([true])", 0, 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    auto parsed = engine::parse_json(c.text);
    ASSERT_TRUE(parsed) << c.text;
    // The cases share one object, so restore() must also replace what the case before left, such
    // as the second case's claim and worn skin.
    daily()->restore(*parsed);
    // Whatever day the section holds, older, missing or a number, the current local date takes its
    // place.
    EXPECT_EQ(daily()->day, "2026-12-31") << c.text;
    EXPECT_EQ(daily()->count("gold"), c.gold) << c.text;
    EXPECT_EQ(daily()->count("wood"), c.wood) << c.text;
    EXPECT_EQ(daily()->count("x"), 0) << c.text;
    EXPECT_EQ(daily()->claimed_count(), c.claims) << c.text;
    EXPECT_EQ(daily()->bonuses.count("3") > 0, c.bonus3) << c.text;
    EXPECT_EQ(daily()->bonuses.count("6"), 0u) << c.text;
    EXPECT_EQ(daily()->skin_owned, c.owned) << c.text;
    EXPECT_EQ(daily()->skin_equipped, c.equipped) << c.text;
  }
  // The section travels through the save document.
  daily()->restore(Json::object());
  daily()->record("fish", 2);
  daily()->counts["hunt"] = 3;
  ASSERT_TRUE(daily()->claim_task(10));
  ASSERT_TRUE(game()->save_now());
  const Json section = saved()["daily_quests"];
  EXPECT_EQ(section["day"], "2026-12-31");
  EXPECT_EQ(section["counts"]["fish"], 2);
  EXPECT_EQ(section["claimed"]["hunt"], true);
  // Emptied first, so the values checked after loading can only have come from the save.
  daily()->restore(Json::object());
  ASSERT_TRUE(game()->load_game());
  EXPECT_EQ(daily()->count("fish"), 2);
  EXPECT_EQ(daily()->claimed_count(), 1);
}
