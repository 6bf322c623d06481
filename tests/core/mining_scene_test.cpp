// The starter deposits and pickups through the controller: placement, the use key,
// mining's rule and refusals, running out, gathering by key and by walking, the
// automatic pickaxe with its manual override, and the save round trip.
#include "core/environment_art.h"
#include "core/resource_glow.h"
#include "core/starter_deposits.h"
#include "engine/render/lights.h"
#include "core/tree_chopping.h"
#include "core/verdant_valley.h"
#include "tests/core/island_fake.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Vec3;
using engine::key::E;

namespace {

const char* kEquipped = "Pickaxe equipped. Attack to mine.";
const char* kPickaxeHint = "Pickaxe: strike precious gem veins to collect gems and Mining XP.";
const char* kNothingNear = "Move near a precious gem vein, fallen wood, herbs, or the camp workbench.";

// Places the player by hand beside a deposit, then drives the controller directly or by key. The
// helpers ask for the current game on each call, so they follow the newest one after another
// begin().
class MiningScene : public SurvivalScene {
protected:
  // Passing an empty list leaves out --test-mode, and the game then saves by itself; the save
  // tests use that. Tests with a table of cases call this once per case, so stock, tool and
  // inventory do not carry over.
  game::Survival* begin(std::vector<std::string> args = {"--test-mode"}) {
    game::Survival* g = start(std::move(args));
    // Mechanics tests place the player exactly: no gravity, no sliding.
    player()->set_physics_process(false);
    // Pickups out of the way, unless a test lays one out.
    for (game::GatherSpot& s : g->gathers) s.node->set_position({300, 0, 300});
    return g;
  }
  // Reads the node's place at the time of the call, so it follows a deposit that a test has moved.
  Vec3 deposit_at(int i) const { return game()->deposits[i].node->global_position(); }
  // The player at a deposit, offset on the ground plane.
  void stand_by(int i, Vec3 offset) { player()->set_position(deposit_at(i) + offset); }
  // A strike ready: cooldown over, stamina full.
  void rested() {
    // A strike costs 8 stamina and sets a 0.6 s cooldown, so tests that strike repeatedly call
    // this before each one instead of waiting.
    game()->cooldown = 0;
    player()->stamina = 100;
  }
};

}  // namespace

TEST_F(MiningScene, DepositsAndPickupsStandOnTheGroundWithModelsAndMarkersAndTheCaveIsLit) {
  game::Survival* g = start({"--test-mode"});
  auto* art = dynamic_cast<game::EnvironmentArt*>(tree_->current_scene()->child(0));
  ASSERT_EQ(g->deposits.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    const auto& place = game::starter_deposits::DEPOSITS[i];
    const game::OreDeposit& d = g->deposits[i];
    EXPECT_EQ(d.kind, place.kind);
    EXPECT_EQ(d.remaining, 16);
    EXPECT_EQ(d.node->parent(), g);
    const Vec3 p = d.node->position();
    EXPECT_FLOAT_EQ(p.x, static_cast<float>(game::starter_deposits::placed_x(place.x, place.z)));
    EXPECT_FLOAT_EQ(p.z, static_cast<float>(place.z));
    // Deposits stand 0.04 m above mesh_ground_height, while the pickups below stand 0.025 m above
    // height_at: two different height queries.
    EXPECT_NEAR(p.y, art->mesh_ground_height(p.x, p.z) + 0.04, 1e-4) << i;
    EXPECT_NE(d.node->find_child("OreVisual", false), nullptr) << i;
    auto* glow = d.node->find_child_of<game::ResourceGlow>("ResourceGlow", false);
    ASSERT_NE(glow, nullptr) << i;
    EXPECT_EQ(glow->kind, place.kind);
  }
  for (std::size_t i = 0; i < 12; ++i) {
    const game::GatherSpot& s = g->gathers[i];
    const auto at = game::starter_deposits::gather_point(static_cast<int>(i));
    const Vec3 p = s.node->position();
    EXPECT_FLOAT_EQ(p.x, static_cast<float>(at.x));
    EXPECT_NEAR(p.y, art->height_at(at.x, at.z) + 0.025, 1e-4) << i;
    EXPECT_NE(s.node->find_child("PickupVisual", false), nullptr) << i;
    auto* glow = s.node->find_child_of<game::ResourceGlow>("ResourceGlow", false);
    ASSERT_NE(glow, nullptr) << i;
    EXPECT_EQ(glow->kind, s.kind);
  }
  auto* light = g->cave_light;
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->position(), Vec3(0, 2, -25));
  EXPECT_EQ(light->light_color, engine::Color::rgb8(0xa1, 0xc6, 0xdd));
  EXPECT_FLOAT_EQ(light->light_energy, 1.5f);
  EXPECT_FLOAT_EQ(light->omni_range, 9.0f);
}

TEST_F(MiningScene, EMinesOneUnitAtTheStartAndTheCooldownHoldsTheNextStrike) {
  game::Survival* g = begin();
  stand_by(0, {1, 0, 0});
  press(E);
  // Pickaxe rank 1 and Mining level 1 give 1 + 1/3, rounded down to 1 unit. The strike also brings
  // 4 XP and takes 8 of the 100 stamina.
  EXPECT_EQ(g->inventory["gold"], 1);
  EXPECT_EQ(g->deposits[0].remaining, 15);
  EXPECT_DOUBLE_EQ(g->xp["mining"], 4);
  EXPECT_FLOAT_EQ(player()->stamina, 92);
  EXPECT_DOUBLE_EQ(g->cooldown, 0.6);
  EXPECT_DOUBLE_EQ(g->swing_time, 0.35);
  EXPECT_TRUE(g->quest_mined["gold"]);
  EXPECT_EQ(g->message, "Mined 1 gold. Mining level 1");
  EXPECT_GT(player()->action_timer, 0.0f) << "the mining clip plays";
  auto* vein = g->deposits[0].node->find_child_of<engine::Node3D>("OreVisual", false);
  EXPECT_TRUE(vein->has_meta("rest_position")) << "the strike knocks the vein back";
  EXPECT_FALSE(g->deposits[1].node->find_child("OreVisual", false)->has_meta("rest_position"));
  press(E);
  EXPECT_EQ(g->inventory["gold"], 1) << "no strike while the cooldown runs";
  // 36 ticks at 60 a second are the 0.6 s of the cooldown.
  ticks(36);
  press(E);
  EXPECT_EQ(g->inventory["gold"], 2);
}

// Units are the rank, held to 5, plus the level divided by 3 and rounded down, but no more than
// the deposit still holds. Rank 5 with 240 XP is level 1 + 240 / 30 = 9, so 5 + 3 = 8 units; with
// 1 unit left the same strike takes 1.
TEST_F(MiningScene, AStrikeTakesThePickaxeRankPlusAThirdOfTheMiningLevel) {
  struct Case {
    int pickaxe;
    double mining_xp;  // level = 1 + xp / 30
    int remaining;
    int units;
  };
  const Case cases[] = {
      {1, 0, 16, 1},     // level 1
      {1, 59, 16, 1},    // level 2
      {1, 60, 16, 2},    // level 3
      {5, 240, 16, 8},   // level 9
      {5, 240, 1, 1},    // the last unit, even with the best pickaxe
      {9, 0, 16, 5},     // a rank above 5 counts as 5
  };
  for (const Case& c : cases) {
    game::Survival* g = begin();
    g->equipment["pickaxe"] = c.pickaxe;
    g->xp["mining"] = c.mining_xp;
    g->deposits[2].remaining = c.remaining;
    stand_by(2, {0, 0, 1});
    ASSERT_TRUE(g->mine(2));
    EXPECT_EQ(g->inventory["ruby"], c.units) << c.pickaxe << " " << c.mining_xp << " " << c.remaining;
    EXPECT_EQ(g->deposits[2].remaining, c.remaining - c.units);
    EXPECT_EQ(g->deposits[2].node->visible(), c.remaining > c.units);
  }
}

// Two distances matter: a deposit is found within 2.6 m but struck within about 2.4 m. At 2.5 m it
// is found, so the message about nothing being near stays away, yet the strike is refused in
// silence. An emptied deposit is passed over by the search and gives the same message as an empty
// place.
TEST_F(MiningScene, RefusalsAndTheirMessages) {
  struct Case {
    const char* what;
    std::function<void(game::Survival&)> arrange;
    float distance;
    const char* message;  // nullptr: the message line is untouched
  };
  const Case cases[] = {
      {"found at 2.5 m but out of strike reach", {}, 2.5f, nullptr},
      {"just inside strike reach", {}, 2.39f, "Mined 1 jade. Mining level 1"},
      {"the sword in hand", [](game::Survival& g) { g.tool = "sword"; }, 1.0f, "Press 1 to equip your pickaxe."},
      {"tired", [](game::Survival& g) { g.player->stamina = 7.9f; }, 1.0f, "Recover stamina before mining."},
      {"cooling down", [](game::Survival& g) { g.cooldown = 0.1; }, 1.0f, nullptr},
      {"mined out", [](game::Survival& g) { g.deposits[4].remaining = 0; }, 1.0f, kNothingNear},
      {"nothing within 2.6 m", {}, 2.7f, kNothingNear},
  };
  for (const Case& c : cases) {
    game::Survival* g = begin();
    stand_by(4, {c.distance, 0, 0});
    // An empty arrange tests false and is skipped. The marker text goes in afterwards, so a
    // message left from starting up cannot pass for an answer to the key.
    if (c.arrange) c.arrange(*g);
    g->tell("before");
    press(E);
    const bool mined = g->inventory["jade"] > 0;
    // A case expects ore exactly when its message begins with "Mined"; a null message gives false
    // before a string is built from it.
    EXPECT_EQ(mined, c.message && std::string(c.message).starts_with("Mined")) << c.what;
    EXPECT_EQ(g->message, c.message ? c.message : "before") << c.what;
  }
  game::Survival* g = begin();
  stand_by(4, {1, 0, 0});
  // -1 is what the search returns when nothing is near, and 12 is one past the last index; both
  // are refused although the player stands beside a vein.
  EXPECT_FALSE(g->mine(-1));
  EXPECT_FALSE(g->mine(12));
}

TEST_F(MiningScene, ADepositRunsOutAfterSixteenStrikesAndNeverRefills) {
  game::Survival* g = begin();
  stand_by(0, {0.5f, 0, 0.5f});
  // Each strike takes 1 unit, even the last: 15 strikes bring 15 x 4 = 60 XP and so level 3, which
  // would give 2 units, but 1 is left.
  for (int i = 0; i < 16; ++i) {
    rested();
    ASSERT_TRUE(g->mine(0)) << i;
  }
  EXPECT_EQ(g->inventory["gold"], 16);
  EXPECT_EQ(g->deposits[0].remaining, 0);
  EXPECT_FALSE(g->deposits[0].node->visible());
  EXPECT_EQ(g->_nearest_resource(), -1);
  rested();
  EXPECT_FALSE(g->mine(0));
  // A minute of game time passes, and the timer is still zero after it, so no refill is under way.
  ticks(60 * 60);
  EXPECT_EQ(g->deposits[0].remaining, 0);
  EXPECT_FALSE(g->deposits[0].node->visible());
  EXPECT_DOUBLE_EQ(g->deposits[0].timer, 0);
}

TEST_F(MiningScene, OnlyGoldDiamondAndRubyMarkTheChapterGoals) {
  game::Survival* g = begin();
  for (int i : {3, 4}) {  // sapphire, jade
    rested();
    stand_by(i, {0.5f, 0, 0});
    ASSERT_TRUE(g->mine(i));
  }
  // Comparing the whole map also proves that sapphire and jade add no keys of their own.
  EXPECT_EQ(g->quest_mined, (std::map<std::string, bool>{{"diamond", false}, {"gold", false}, {"ruby", false}}));
  for (int i : {1, 2}) {  // diamond, ruby
    rested();
    stand_by(i, {0.5f, 0, 0});
    ASSERT_TRUE(g->mine(i));
  }
  EXPECT_EQ(g->quest_mined, (std::map<std::string, bool>{{"diamond", true}, {"gold", false}, {"ruby", true}}));
}

TEST_F(MiningScene, NearestDepositPrefersTheEarlierOnATie) {
  game::Survival* g = begin();
  // Two deposits 2 m either side of the player.
  const Vec3 mid = (deposit_at(3) + deposit_at(4)) * 0.5f;
  g->deposits[3].node->set_position(mid + Vec3(-2, 0, 0));
  g->deposits[4].node->set_position(mid + Vec3(2, 0, 0));
  player()->set_position(mid);
  EXPECT_EQ(g->_nearest_resource(), 3);
  // A step of 0.1 m toward the second leaves 1.9 m against 2.1 m, so distance decides before list
  // order.
  player()->set_position(mid + Vec3(0.1f, 0, 0));
  EXPECT_EQ(g->_nearest_resource(), 4);
  g->deposits[4].remaining = 0;
  EXPECT_EQ(g->_nearest_resource(), 3);
}

// The 2.6 m search distance is the switch: 2.55 m brings the pickaxe, 2.65 m brings the earlier
// tool back. A pickaxe already in hand enters the same mode but without the message.
TEST_F(MiningScene, ThePickaxeComesToHandBesideOreAndTheOldToolReturns) {
  struct Case {
    const char* held;
    const char* back;
  };
  for (const Case c : {Case{"sword", "sword"}, Case{"bow", "sword"}, Case{"pickaxe", "pickaxe"}}) {
    game::Survival* g = begin();
    g->animal->hide();  // no threat in this test
    // Written straight to the field, since select_tool would refuse the bow without its gear and
    // would set the manual override.
    g->tool = c.held;
    stand_by(5, {2.55f, 0, 0});
    g->tell("before");
    ticks(1);
    EXPECT_EQ(g->tool, "pickaxe") << c.held;
    EXPECT_TRUE(g->auto_mining_tool);
    EXPECT_EQ(g->mining_previous_tool, c.held);
    EXPECT_EQ(g->message, std::string(c.held) == "pickaxe" ? "before" : kEquipped) << c.held;
    // The tool in hand is now the pickaxe; storing it again on later ticks would lose the one to
    // return to.
    ticks(10);
    EXPECT_EQ(g->mining_previous_tool, c.held) << "remembered once, when the mode starts";
    stand_by(5, {2.65f, 0, 0});
    ticks(1);
    EXPECT_EQ(g->tool, c.back) << c.held << ": the bow needs its gear";
    EXPECT_FALSE(g->auto_mining_tool);
  }
}

// A live enemy within 10 m brings the sword, unless the player chose a tool by hand. That choice
// lasts until no enemy is within 10 m and is then dropped without changing the tool, so the next
// approach brings the sword again.
TEST_F(MiningScene, ThePickaxeChosenByHandStaysUntilNoEnemyIsNear) {
  game::Survival* g = begin();
  const Vec3 away(-30, 0, 10);  // far from every deposit
  player()->set_position(away);
  g->animal->set_position(away + Vec3(8, 0, 0));
  ticks(1);
  EXPECT_EQ(g->tool, "sword") << "a raptor within 10 m takes the pickaxe away";
  press(engine::key::NUM_1);
  EXPECT_EQ(g->tool, "pickaxe");
  EXPECT_EQ(g->message, kPickaxeHint);
  EXPECT_TRUE(g->manual_tool_override);
  ticks(30);
  EXPECT_EQ(g->tool, "pickaxe") << "chosen by hand, kept while the raptor is near";
  g->animal->set_position(away + Vec3(10.5f, 0, 0));
  ticks(1);
  EXPECT_FALSE(g->manual_tool_override);
  EXPECT_EQ(g->tool, "pickaxe");
  g->animal->set_position(away + Vec3(9.5f, 0, 0));
  ticks(1);
  EXPECT_EQ(g->tool, "sword") << "the next enemy within 10 m puts the sword in hand";
  // A defeated raptor is no threat.
  g->tool = "pickaxe";
  g->animal_health = 0;
  ticks(1);
  EXPECT_EQ(g->tool, "pickaxe");
}

TEST_F(MiningScene, SelectToolRefusesTheBowWithoutItsGearAndUnknownTools) {
  game::Survival* g = begin();
  g->tell("before");
  EXPECT_FALSE(g->select_tool("bow"));
  EXPECT_FALSE(g->select_tool("axe"));
  EXPECT_EQ(g->tool, "pickaxe");
  EXPECT_EQ(g->message, "before");
  // Turned on by hand to show that a chosen tool ends the automatic mode; otherwise leaving the
  // ore could put the old tool back over the choice.
  g->auto_mining_tool = true;
  EXPECT_TRUE(g->select_tool("sword"));
  EXPECT_EQ(g->tool, "sword");
  EXPECT_FALSE(g->auto_mining_tool);
  EXPECT_TRUE(g->manual_tool_override);
  EXPECT_EQ(g->message, "Sword: strike just after an enemy attacks for a +50% counter.");
}

// Reach is measured on the ground plane, with height checked apart. Pickup 5 is 1 m to the side
// and 2.4 m down, about 2.6 m in a straight line, and is taken, while pickup 2 at 1.7 m on the
// level is not. Pickup 4 is right overhead, where 2.6 m of height rules it out.
TEST_F(MiningScene, WalkingOverPickupsCollectsEveryOneInReachOnTheSameTick) {
  game::Survival* g = begin({});  // auto-save on: each pickup asks for a save
  ASSERT_TRUE(g->auto_save);
  const Vec3 at(-30, 1, 10);
  player()->set_position(at);
  g->animal->hide();
  g->gathers[0].node->set_position(at + Vec3(1, 0, 0));        // herb
  g->gathers[1].node->set_position(at + Vec3(1.5f, 0, 0.5f));  // wood, 1.58 m
  g->gathers[2].node->set_position(at + Vec3(1.7f, 0, 0));     // beyond walking reach
  g->gathers[4].node->set_position(at + Vec3(0, 2.6f, 0));     // too high
  g->gathers[5].node->set_position(at + Vec3(0, -2.4f, 1));    // low, in reach
  ticks(1);
  EXPECT_TRUE(g->gathers[0].collected);
  EXPECT_TRUE(g->gathers[1].collected);
  EXPECT_TRUE(g->gathers[5].collected);
  EXPECT_FALSE(g->gathers[2].collected);
  EXPECT_FALSE(g->gathers[4].collected);
  EXPECT_FALSE(g->gathers[0].node->visible());
  EXPECT_EQ(g->inventory["herb"], 2);
  EXPECT_EQ(g->inventory["wood"], 4);
  EXPECT_EQ(g->message, "Collected 2 wood");
  ASSERT_TRUE(has_save()) << "the frame's saves are written at its end";
  const Json gathers = saved()["gathers"];
  EXPECT_EQ(gathers[1], (Json{{"visible", false}, {"timer", 0.0}, {"collected", true}}));
  EXPECT_EQ(gathers[2]["collected"], false);

  // E reaches 2.2 m: the first pickup in list order is taken, and the cooldown set.
  press(E);
  EXPECT_TRUE(g->gathers[2].collected);
  EXPECT_DOUBLE_EQ(g->cooldown, 0.35);
  EXPECT_EQ(g->inventory["wood"], 6);
  EXPECT_FALSE(g->collect_gather(g->gathers[2])) << "a pickup never comes back";
  EXPECT_EQ(g->inventory["wood"], 6);
}

TEST_F(MiningScene, NoGatheringOrToolSwitchWhileAMenuIsOpen) {
  game::Survival* g = begin();
  FakeModule* panel = add_module("panel");
  panel->open = true;
  // Brings the menu state up to date with the opened panel before the ticks and interact() depend
  // on it.
  g->_menu_state();
  g->tool = "sword";
  stand_by(0, {1, 0, 0});
  g->gathers[1].node->set_position(player()->position());
  ticks(5);
  EXPECT_FALSE(g->gathers[1].collected);
  EXPECT_EQ(g->tool, "sword");
  EXPECT_FALSE(g->interact());
  EXPECT_EQ(g->inventory["gold"], 0);
}

TEST_F(MiningScene, MiningAsksForASaveAndDepositsAndPickupsSurviveSaveAndLoad) {
  game::Survival* g = begin({});
  stand_by(0, {1, 0, 0});
  for (int i = 0; i < 3; ++i) {
    rested();
    ASSERT_TRUE(g->mine(0));
  }
  // The strike asks and the next tick writes, so the request is still pending here.
  EXPECT_TRUE(g->save_pending()) << "auto-save: each strike asks for a save";
  ticks(1);
  EXPECT_EQ(saved()["deposits"][0]["remaining"], 13);
  g->deposits[1].remaining = 1;
  stand_by(1, {1, 0, 0});
  rested();
  ASSERT_TRUE(g->mine(1));
  g->gathers[7].node->set_position(player()->position());
  ticks(1);
  ASSERT_TRUE(g->gathers[7].collected);
  press(engine::key::F6);

  // A new process: the start-up loads the document.
  g = start();
  EXPECT_EQ(g->deposits[0].remaining, 13);
  EXPECT_TRUE(g->deposits[0].node->visible());
  EXPECT_EQ(g->deposits[1].remaining, 0);
  EXPECT_FALSE(g->deposits[1].node->visible());
  EXPECT_EQ(g->deposits[2].remaining, 16);
  EXPECT_TRUE(g->gathers[7].collected);
  EXPECT_FALSE(g->gathers[7].node->visible());
  EXPECT_FALSE(g->gathers[6].collected);
  EXPECT_EQ(g->inventory["gold"], 3);
  EXPECT_EQ(g->inventory["diamond"], 1);
  EXPECT_DOUBLE_EQ(g->xp["mining"], 16);
  EXPECT_TRUE(g->quest_mined["gold"]);
}

// The whole way in one process: from the start point, by held movement actions,
// over the island's ground to the gold vein, then E until gold is in the satchel.
TEST_F(MiningScene, WalkFromTheStartToTheGoldVeinAndMineIt) {
  // start() leaves the player's physics on, which begin() turns off; the walk needs gravity and
  // ground.
  game::Survival* g = start({"--test-mode"});
  for (int i = 0; i < 120 && !player()->is_on_floor(); ++i) ticks(1);
  ASSERT_TRUE(player()->is_on_floor());
  engine::Input& in = tree_->input();
  in.action_press("move_forward");
  in.action_press("move_right");
  // The walk is timed by ticks: 180 diagonally, 30 straight ahead, then 30 with no action held to
  // come to rest. The --script walk uses the same counts, so a change of walking speed or start
  // point affects both.
  ticks(180);
  in.action_release("move_right");
  ticks(30);
  in.action_release("move_forward");
  ticks(30);
  const Vec3 p = player()->global_position();
  // 2.4 m is the strike reach; farther off, the presses below would mine nothing.
  EXPECT_LT(glm::distance(p, deposit_at(0)), 2.4f) << p.x << " " << p.y << " " << p.z;
  EXPECT_EQ(g->tool, "pickaxe");
  // 40 ticks outlast the 36 of the cooldown, and the bound of 10 ends the loop if strikes bring
  // nothing.
  for (int i = 0; i < 10 && g->inventory["gold"] < 3; ++i) {
    press(E);
    ticks(40);
  }
  EXPECT_EQ(g->inventory["gold"], 3);
  EXPECT_EQ(g->deposits[0].remaining, 13);
}

// E at the river catches a fish: fishing comes first in the use action.
TEST_F(MiningScene, EAtTheRiverCatchesAFish) {
  game::Survival* g = begin();
  ASSERT_TRUE(g->valley);
  engine::Node3D* fish = g->valley->fish[0];
  player()->set_global_position(fish->global_position());
  press(E);
  EXPECT_EQ(g->message, "Freshwater fish caught: +1 food");
  EXPECT_FALSE(fish->visible());
}

// Mining, gathering and chopping ask the island layer for their world effect.
TEST_F(MiningScene, StrikesAndPickupsAskTheIslandLayerForTheirEffect) {
  struct Case {
    const char* what;
    std::function<Vec3(game::Survival&)> act;  // gives where the effect belongs
    const char* text;
    const char* kind;
  };
  // The table is built before a game starts in this test. Its functions look up the current game
  // when called, so act must run after begin().
  const Case cases[] = {
      {"mining",
       [&](game::Survival& g) {
         stand_by(0, {1, 0, 0});
         EXPECT_TRUE(g.interact());
         return deposit_at(0) + Vec3(0, 0.6f, 0);
       },
       "GEMS + POINTS", "mine"},
      {"gathering",
       [&](game::Survival& g) {
         // Taken by a direct call, since begin() has moved the pickup to (300, 0, 300), far from
         // the player.
         game::GatherSpot& wood = g.gathers[1];
         EXPECT_TRUE(g.collect_gather(wood));
         return wood.node->global_position();
       },
       "+2 wood", "gather"},
      {"chopping",
       [&](game::Survival& g) {
         auto trees = tree_->get_nodes_in_group(game::tree_chopping::GROUP);
         auto* palm = trees.empty() ? nullptr : dynamic_cast<engine::Node3D*>(trees[0]);
         // A fatal assertion returns no value and so cannot stand in a function that returns a
         // Vec3; the failure is recorded and a dummy place returned.
         if (!palm) {
           ADD_FAILURE() << "no tree";
           return Vec3(0);
         }
         const Vec3 at = palm->global_position();
         player()->set_global_position({at.x, at.y, at.z + 1.5f});
         player()->yaw = 0.0f;  // facing -z, the tree
         EXPECT_TRUE(game::tree_chopping::strike(g, 2.0));
         return at;
       },
       "", "mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game::Survival* g = begin();
    // The scene takes over the fake, and the plain pointer is kept for reading. It is attached
    // after begin(), so its list holds nothing from starting up.
    auto* island = g->attach(std::make_unique<FakeIsland>());
    const Vec3 at = c.act(*g);
    ASSERT_EQ(island->effects.size(), 1u);
    EXPECT_EQ(island->effects[0].text, c.text);
    EXPECT_EQ(island->effects[0].kind, c.kind);
    EXPECT_LT(glm::distance(island->effects[0].point, at), 1e-4f);
  }
}
