// Adventure growth: the level from XP and its notice, points by source, seasonal
// goals across season changes, gear, the walled camp, the workshop and the farmer,
// and the section with hostile values.
#include <algorithm>
#include <functional>

#include "island/adventure_growth.h"
#include "island/progression_shop.h"
#include "tests/core/island_fake.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Vec3;
using game::AdventureGrowth;

namespace {

// Runs the adventure rules inside a whole game. A test sets XP, points, tools or island values
// directly, lets ticks() or a call into the controller act on them, then reads back the state, the
// message and the scene nodes. begin() has to come first, because the helpers read the game that
// start() sets up. They fetch the game anew at each call, so they stay right when a test starts it
// a second time. A second of play is 60 ticks, so ticks(120) is two seconds.
class Growth : public SurvivalScene {
protected:
  // The marker text is written after the first tick, so a message from that tick is overwritten. A
  // test that still reads "before" knows that the action under it said nothing.
  game::Survival* begin() {
    game::Survival* g = start();
    g->player->set_position(Vec3(30, 2, -5));
    ticks(1);
    g->tell("before");
    return g;
  }
  AdventureGrowth* growth() { return game()->adventure; }
  int points() { return game()->progression->points_value; }
  // The game takes ownership of the island through the unique_ptr; the returned pointer is only
  // for changing its values and must not be deleted or outlive the game.
  FakeIsland* add_island(int level) {
    FakeIsland* i = game()->attach(std::make_unique<FakeIsland>());
    i->level = level;
    return i;
  }
  // Counts the node itself and its whole subtree. rfind(prefix, 0) == 0 is a starts-with test, so
  // "BoxPiece" also finds names with something added at the end.
  int count_named(const engine::Node& n, const std::string& prefix) const {
    int c = n.name().rfind(prefix, 0) == 0 ? 1 : 0;
    for (const auto& child : n.children()) c += count_named(*child, prefix);
    return c;
  }
};

}  // namespace

// The level is 1, plus one for each full 100 of combat and mining XP together, plus the purchased
// levels; progress is the whole part of what is left. With 150 + 70.5 XP and 2 purchased levels,
// 220.5 gives 1 + 2 + 2 = 5 and progress 20. 99.9 XP stays at level 1 with 99, as nothing is
// rounded up.
TEST_F(Growth, TheLevelComesFromCombatAndMiningXpAndPurchasedLevels) {
  game::Survival* g = begin();
  struct Case {
    double combat, mining;
    int purchased, level, progress;
  } cases[] = {{0, 0, 0, 1, 0}, {99.9, 0, 0, 1, 99}, {60, 40, 0, 2, 0}, {150, 70.5, 2, 5, 20}, {1e12, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    g->xp["combat"] = c.combat;
    g->xp["mining"] = c.mining;
    growth()->purchased_levels = c.purchased;
    // Level 0 marks the row without an exact expectation. 1e12 XP would make 1e10 levels, more
    // than a 32-bit int holds, so the row asks only for a level above 1 and skips the progress
    // check.
    if (c.level == 0) {
      // Broken XP is clamped by the controller's cap, never overflowing.
      EXPECT_GT(g->player_level(), 1);
      continue;
    }
    EXPECT_EQ(g->player_level(), c.level) << c.combat << " + " << c.mining;
    EXPECT_EQ(growth()->level_progress(), c.progress) << c.combat << " + " << c.mining;
  }
}

TEST_F(Growth, PassingALevelInPlayShowsTheNoticeForFourSecondsButALoadNever) {
  game::Survival* g = begin();
  g->xp["mining"] = 399;
  ticks(1);
  EXPECT_EQ(growth()->level_notice, "LEVEL UP!  Level 4");
  // Four seconds are 240 ticks. The ten extra let the first notice run out, so the next one is
  // seen to start at a full 4.0.
  ticks(250);
  EXPECT_EQ(growth()->level_notice_time, 0.0);
  g->xp["mining"] = 400;
  ticks(1);
  EXPECT_EQ(growth()->level_notice, "LEVEL UP!  Level 5");
  EXPECT_NEAR(growth()->level_notice_time, 4.0, 0.05);
  ticks(120);
  EXPECT_NEAR(growth()->level_notice_time, 2.0, 0.05);
  ticks(130);
  EXPECT_EQ(growth()->level_notice_time, 0.0);
  // A loaded game already at level 7 announces nothing.
  ASSERT_TRUE(g->save_game());
  Json doc = saved();
  // 400 XP gives level 5 and the two levels written into the file make it 7. The loaded level is
  // thus higher than the one last seen in play, a rise that must not be taken for a level-up.
  doc["adventure"]["purchased_levels"] = 2;
  write_save(doc);
  ASSERT_TRUE(g->load_game());
  ticks(2);
  EXPECT_EQ(g->player_level(), 7);
  EXPECT_EQ(growth()->level_notice_time, 0.0);
  // The level-5 minion was handed out once, in play; the load keeps the claim.
  EXPECT_TRUE(growth()->level_five_minion_claimed);
}

TEST_F(Growth, PointsComeFromEachSource) {
  struct Case {
    const char* source;
    // The lambdas return void, so a failed ASSERT_TRUE inside one leaves only that lambda; the
    // checks after act() still run.
    std::function<void(game::Survival&, Growth&)> act;
    int points;
    std::string message;
  };
  const Case cases[] = {
      {"mining gold", [](game::Survival& g, Growth& t) {
         g.player->set_position(g.deposits[0].node->global_position() + Vec3(1.0f, 0.5f, 0.0f));
         g.player->stamina = 100;
         g.tool = "pickaxe";
         ASSERT_TRUE(g.mine(0));
         (void)t;
       },
       0, ""},
      {"the seasonal goal", [](game::Survival& g, Growth&) {
         // Cycle 3 is a winter, whose goal is three hunts. The calls add one each, so the third
         // completes it.
         g.weather_time = 3 * 1200.0 + 5;
         for (int i = 0; i < 3; ++i) g.adventure->season_event("hunt", 1);
       },
       25, "Seasonal adventure complete! +25 adventure points."},
      {"the trail clue", [](game::Survival& g, Growth&) {
         g.player->set_global_position(g.adventure->lookout_activities[2].at);
         ASSERT_TRUE(g.adventure->interact_lookout());
       },
       20, "Trail clue found: +1 key and +20 points."},
      {"the summit", [](game::Survival& g, Growth&) {
         g.player->set_global_position(g.adventure->lookout_activities[3].at);
         ASSERT_TRUE(g.adventure->interact_lookout());
       },
       35, "Lookout reached! Summit return shortcut unlocked. +1 key and +35 points."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The expected points are totals, not gains, so each row needs a game that starts with none.
    game::Survival* g = begin();
    c.act(*g, *this);
    // The amount mined is read from the inventory instead of the table, so this row's 0 and empty
    // message are not used.
    if (std::string(c.source) == "mining gold") {
      // The strike's quantity times the kind's points (gold 8).
      const int mined = g->inventory["gold"];
      EXPECT_GT(mined, 0);
      EXPECT_EQ(points(), 8 * mined);
      continue;
    }
    EXPECT_EQ(points(), c.points);
    EXPECT_EQ(g->message, c.message);
    EXPECT_TRUE(g->save_pending());
  }
}

// seasonal.season holds the running cycle number, not a value from 0 to 3. That keeps the winters
// of cycles 3 and 7 apart, so each can pay its 25 points once.
TEST_F(Growth, SeasonalGoalsCountTheirSeasonsKindOncePerCycle) {
  game::Survival* g = begin();
  auto at_cycle = [&](int cycle) { g->weather_time = cycle * 1200.0 + 10.0; };
  // Winter (cycle 3): three hunts complete it; more add nothing.
  at_cycle(3);
  g->adventure->season_event("hunt", 1);
  g->adventure->season_event("fish", 4);
  // 1 + 2 hunts reach the goal of 3; the four fish in between add nothing in winter.
  g->adventure->season_event("hunt", 2);
  EXPECT_EQ(points(), 25);
  EXPECT_EQ(g->message, "Seasonal adventure complete! +25 adventure points.");
  EXPECT_EQ(growth()->seasonal.season, 3);
  EXPECT_TRUE(growth()->seasonal.claimed);
  g->adventure->season_event("hunt", 5);
  EXPECT_EQ(points(), 25);
  // Spring (cycle 4): fish counts nothing, herbs do; the goal belongs to the new cycle.
  at_cycle(4);
  g->adventure->season_event("fish", 9);
  EXPECT_EQ(growth()->seasonal.season, 4);
  EXPECT_EQ(growth()->seasonal.count, 0);
  EXPECT_FALSE(growth()->seasonal.claimed);
  // Nine herbs do not complete the spring goal, so the total stays at 25 and an unfinished goal
  // goes into the change to summer.
  g->adventure->season_event("herb", 9);
  EXPECT_EQ(points(), 25);
  // Summer: a half-done spring goal is dropped at the change.
  at_cycle(5);
  // A herb is the wrong kind for summer, but the event still moves the goal to the new cycle,
  // which drops the spring count to 0.
  g->adventure->season_event("herb", 1);
  EXPECT_EQ(growth()->seasonal.count, 0);
  g->adventure->season_event("fish", 5);
  EXPECT_EQ(points(), 50);
  // Autumn's harvest goal is 6.
  at_cycle(6);
  g->adventure->season_event("harvest", 3);
  g->adventure->season_event("harvest", 3);
  EXPECT_EQ(points(), 75);
  // The next winter, four cycles later, pays again.
  at_cycle(7);
  g->adventure->season_event("hunt", 3);
  EXPECT_EQ(points(), 100);
  // The goal travels in the save and comes back as it was.
  g->adventure->season_event("hunt", 1);
  ASSERT_TRUE(g->save_game());
  EXPECT_EQ(saved()["adventure"]["seasonal"], Json({{"season", 7}, {"count", 3}, {"claimed", true}}));
}

TEST_F(Growth, GearIsBoughtOnceWithItsTextsAndTheBootsSpeedThePlayer) {
  game::Survival* g = begin();
  struct Step {
    const char* kind;
    int points_before;
    bool ok;
    const char* message;
    int points_after;
  } steps[] = {
      {"boots", 50, false, "Need 10 more adventure points.", 50},
      {"boots", 60, true, "Equipped boots.", 0},
      {"boots", 200, false, "Already owned and equipped.", 200},
      {"charm", 80, true, "Equipped charm.", 0},
      {"glider", 100, true, "Equipped glider.", 0},
      {"bow", 90, true, "Bow: strongest at 6-30 metres; weaker up close. Aim and Attack. 8 stamina per arrow.", 0},
      {"life_vest", 500, false, "before", 500},
  };
  // Message, tool and points are set anew for each row, while ownership carries over: the third
  // row is refused because the second bought the boots. A purchase takes exactly the price, such
  // as 60 for the boots, and a refusal takes nothing.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.kind);
    g->tell("before");
    g->tool = "pickaxe";
    g->progression->points_value = s.points_before;
    EXPECT_EQ(growth()->buy_gear(s.kind), s.ok);
    EXPECT_EQ(g->message, s.message);
    EXPECT_EQ(points(), s.points_after);
  }
  // The tool is set in each row, so this speaks for the last one: the refused life vest changes
  // neither the tool nor the message.
  EXPECT_EQ(g->tool, "pickaxe");
  // The owned bow is only taken into hand again.
  g->tool = "sword";
  // An owned bow returns true and changes the tool, whereas owned boots return false.
  EXPECT_TRUE(growth()->buy_gear("bow"));
  EXPECT_EQ(g->tool, "bow");
  ticks(1);
  EXPECT_FLOAT_EQ(g->player->exploration_speed, 1.15f);
  // The speed follows the gear flag at the next tick, so clearing the flag is enough to take away
  // the 15 %.
  growth()->gear["boots"] = false;
  ticks(1);
  EXPECT_FLOAT_EQ(g->player->exploration_speed, 1.0f);
  // The remembered bow comes back after the automatic pickaxe only while it is owned.
  g->auto_mining_tool = true;
  g->mining_previous_tool = "bow";
  ticks(1);
  EXPECT_EQ(g->tool, "bow");
}

TEST_F(Growth, TheWalledCampProtectsItsInsideAndStandsAtTheSameSite) {
  game::Survival* g = begin();
  FakeIsland* island = add_island(1);
  island->site = Vec3(10, 0, 20);
  island->rotation = 0.5;
  island->custom["walls"] = 1;
  island->angles["walls"] = 0.25;
  ticks(1);
  // Turns a point in the camp's own frame into a world position: both angles add up, 0.5 + 0.25 =
  // 0.75 radians about the vertical axis, and the site is added last. Checking in camp coordinates
  // shows that the protected area turns with the walls.
  auto world = [&](float x, float z) {
    const double a = island->rotation + island->angles["walls"];
    const double c = std::cos(a), s = std::sin(a);
    return island->site + Vec3(float(c * x + s * z), 0.0f, float(-s * x + c * z));
  };
  // A point 0.1 inside the corner at x = 13, z = 12 is covered, while points on the lines x = 13
  // and z = -10 already count as outside.
  EXPECT_TRUE(growth()->protected_at(world(12.9f, 11.9f)));
  EXPECT_TRUE(growth()->protected_at(world(0, 0)));
  EXPECT_FALSE(growth()->protected_at(world(13.0f, 0)));
  EXPECT_FALSE(growth()->protected_at(world(0, -10.0f)));
  // The walls stand there: 22 segments on each long side, 21 on each short one,
  // and a gate in the middle of each long side.
  engine::Node3D* walls = growth()->camp_visuals->find_child_of<engine::Node3D>("Walls", true);
  ASSERT_NE(walls, nullptr);
  // 2 * 22 + 2 * 21 segments are 86, and the two gates make 88.
  EXPECT_EQ(walls->child_count(), 88u);
  for (const auto& [name, z] : {std::pair{"GateNorth", -10.0f}, std::pair{"GateSouth", 12.0f}}) {
    auto* gate = walls->find_child_of<engine::Node3D>(name, false);
    ASSERT_NE(gate, nullptr) << name;
    EXPECT_EQ(gate->position(), Vec3(0, 0, z)) << name;
  }
  EXPECT_EQ(growth()->camp_visuals->global_position(), island->site);
  // Armour-using damage is ignored inside; a hard landing is not.
  g->player->set_global_position(world(1, 1) + Vec3(0, 1, 0));
  g->health = 80;
  g->damage(30);
  EXPECT_DOUBLE_EQ(g->health, 80);
  g->damage(30, false);
  EXPECT_DOUBLE_EQ(g->health, 50);
  // Camp level 0 without editor walls: no protection, no decorations.
  island->custom.clear();
  island->level = 0;
  EXPECT_FALSE(growth()->protected_at(world(0, 0)));
  // Called directly instead of waiting for a tick. It also has to remove the walls built earlier,
  // or the child count would not fall to 0.
  growth()->rebuild_camp();
  EXPECT_EQ(growth()->camp_visuals->child_count(), 0u);
}

TEST_F(Growth, TheCampDecorationsFollowTheCampLevel) {
  game::Survival* g = begin();
  FakeIsland* island = add_island(1);
  ticks(1);
  // Both lambdas search again at each call, because a rebuild can remove the nodes under
  // camp_visuals and a kept pointer would go stale. The groups must exist even while they are
  // empty.
  auto lanterns = [&] { return growth()->camp_visuals->find_child_of<engine::Node3D>("Lanterns", true)->child_count(); };
  auto garden = [&] { return growth()->camp_visuals->find_child_of<engine::Node3D>("Garden", true)->child_count(); };
  EXPECT_EQ(lanterns(), 0u);
  island->level = 2;
  ticks(1);
  EXPECT_EQ(lanterns(), 12u) << "four posts, lights and lamps";
  EXPECT_EQ(garden(), 0u);
  island->level = 3;
  island->custom["garden"] = 2;
  ticks(1);
  EXPECT_EQ(garden(), 12u);
  EXPECT_EQ(count_named(*growth()->camp_visuals, "CampFarmer"), 0) << "the farmer needs player level 10";
  // 1 + 9 purchased levels is exactly the level 10 the farmer needs.
  growth()->purchased_levels = 9;
  ticks(1);
  EXPECT_EQ(count_named(*growth()->camp_visuals, "FarmerSign"), 1);
  (void)g;
}

// Camp level is 3 throughout, so the two refusals come from mining XP (59, one short) and from
// distance (5 from the camp instead of 1).
TEST_F(Growth, TheWorkshopNeedsAllThreeConditionsAndTheFarmerMakesFood) {
  game::Survival* g = begin();
  FakeIsland* island = add_island(3);
  g->player->set_global_position(g->camp + Vec3(1, 0.5f, 0));
  g->xp["mining"] = 59;  // mining level 2
  ticks(2);
  EXPECT_FALSE(growth()->workshop_built);
  g->xp["mining"] = 60;
  g->player->set_global_position(g->camp + Vec3(5, 0.5f, 0));
  ticks(2);
  EXPECT_FALSE(growth()->workshop_built) << "too far from the workbench";
  // A pickaxe better than the reward must survive it: the workshop may raise the level but not
  // lower 5.
  g->equipment["pickaxe"] = 5;
  g->player->set_global_position(g->camp + Vec3(1, 0.5f, 0));
  ticks(1);
  EXPECT_TRUE(growth()->workshop_built);
  EXPECT_EQ(growth()->story_step, 4);
  EXPECT_EQ(g->equipment["pickaxe"], 5);
  EXPECT_EQ(island->materials["planks"], 8);
  EXPECT_EQ(points(), 30);
  EXPECT_EQ(g->message, "Workshop built! Improved pickaxe, +8 planks and +30 points.");
  ticks(1);
  EXPECT_EQ(count_named(*growth()->camp_visuals, "BoxPiece") > 0, true);

  // The farmer: level 10 at camp level 3 makes 1 food per minute of free play.
  growth()->purchased_levels = 20;
  // 3600 ticks are one minute, and with the purchased levels the player is at level 21, well past
  // the farmer's 10.
  ticks(60 * 60);
  EXPECT_EQ(island->materials["food"], 1);
}

TEST_F(Growth, TheSectionTravelsAndHostileValuesLoadWithoutACrash) {
  game::Survival* g = begin();
  growth()->gear["glider"] = true;
  growth()->purchased_levels = 3;
  growth()->workshop_built = true;
  growth()->story_step = 4;
  growth()->farmer_time = 30.5;
  growth()->seasonal = {2, 4, false};
  growth()->collected = {{"shell", true}};
  ASSERT_TRUE(g->save_game());
  const Json written = saved()["adventure"];
  EXPECT_EQ(written["gear"],
            Json({{"boots", false}, {"charm", false}, {"glider", true}, {"bow", false}, {"dragon_defeated", false},
                  {"life_vest", false}}));
  g = start();
  // The second start() reads the save just written, so equal exports mean that the section
  // survives a full round trip.
  EXPECT_EQ(g->adventure->export_state(), written);

  // Wrong types everywhere: each counts as missing; a missing seasonal goal or
  // trail mark keeps the value held.
  growth()->seasonal = {6, 2, true};
  growth()->lookout_repairs["clue"] = true;
  growth()->restore({{"story_step", "4"},
                     {"workshop_built", 1},
                     {"farmer_time", "soon"},
                     {"collected", {1, 2, 3}},
                     {"gear", {true, false}},
                     {"seasonal", {{"season", "winter"}, {"count", -4}, {"claimed", "yes"}}},
                     {"level_five_minion_claimed", "no"},
                     {"purchased_levels", 1e300},
                     {"lookout_repairs", {{"rest_stop", "yes"}, {"cache", 1}, {"clue", nullptr}}}});
  EXPECT_EQ(growth()->story_step, 0);
  EXPECT_FALSE(growth()->workshop_built);
  EXPECT_EQ(growth()->farmer_time, 0.0);
  EXPECT_EQ(growth()->collected, Json::object());
  EXPECT_FALSE(growth()->owns("glider"));
  EXPECT_EQ(growth()->seasonal.season, 6);
  EXPECT_EQ(growth()->seasonal.count, 0) << "a whole number clamped at 0";
  EXPECT_TRUE(growth()->seasonal.claimed);
  EXPECT_FALSE(growth()->level_five_minion_claimed);
  EXPECT_EQ(growth()->purchased_levels, AdventureGrowth::MAX_PURCHASED_LEVELS);
  EXPECT_FALSE(growth()->lookout_repairs["rest_stop"]);
  EXPECT_FALSE(growth()->lookout_repairs["cache"]);
  EXPECT_TRUE(growth()->lookout_repairs["clue"]);
  // Not even objects.
  for (const Json& broken : {Json("adventure"), Json::array({1}), Json(nullptr)}) {
    Json doc = g->build_document();
    doc["adventure"] = broken;
    doc["progression"] = broken;
    write_save(doc);
    ASSERT_TRUE(g->load_game());
    EXPECT_EQ(growth()->purchased_levels, 0);
    EXPECT_EQ(g->player_level(), 1);
  }
  // Running on shows that the reset state also works in play, not just while loading.
  ticks(2);
}

TEST_F(Growth, TheLevelGapSlowsRecoveryAndScalesTheSwordsHit) {
  game::Survival* g = begin();
  // Near a level-6 raptor a level-1 player recovers at 1 / (1 + 0.18 * 5).
  g->animal_state.level = 6;
  g->player->set_global_position(g->animal->global_position() + Vec3(10, 0, 0));
  EXPECT_EQ(g->recommended_level(), 6);
  EXPECT_NEAR(g->recovery_factor(), 1.0 / 1.9, 1e-12);
  growth()->purchased_levels = 5;
  EXPECT_DOUBLE_EQ(g->recovery_factor(), 1.0);
  // A gap of 20 levels stops at 35 %.
  growth()->purchased_levels = 0;
  // The gap is now 21 - 1 = 20, and the formula alone would give 1 / 4.6, about 0.22, so the lower
  // limit of 0.35 takes over.
  g->animal_state.level = 21;
  EXPECT_DOUBLE_EQ(g->recovery_factor(), 0.35);
  // The shop's list calls the charm "Lucky charm".
  g->progression->points_value = 80;
  const auto names = g->progression->affordable_item_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "Lucky charm"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Trail boots"), names.end());
}
