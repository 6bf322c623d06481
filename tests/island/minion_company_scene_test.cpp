// The minion company in the main scene: recruiting each role, following, mining,
// defending and building over simulated time, being downed and recovered, orders
// from the menus, picking a unit, and the save section with its checked restore.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/environment_art.h"
#include "core/player.h"
#include "engine/anim/animation_player.h"
#include "engine/physics/character_body_3d.h"
#include "engine/render/camera3d.h"
#include "engine/render/label3d.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "interface/fantasy_ui.h"
#include "interface/navigation_hud.h"
#include "island/adventure_growth.h"
#include "island/island_survival.h"
#include "island/minion_company.h"
#include "island/progression_shop.h"
#include "tests/core/survival_fixture.h"

namespace {

using engine::InputEvent;
using engine::Json;
using engine::Vec3;
using game::EnemyState;
using game::MinionCompany;
using game::MinionUnit;

// seconds() turns simulated seconds into steps with this number, and the walk to the building site
// uses it as a time limit. It has to match the length of one step of ticks(), or every interval
// and damage timing below shifts.
constexpr int kTicksPerSecond = 60;

// Test fixture for a running game with a minion company. The accessors ask game() again on each
// call instead of keeping pointers, because begin() replaces the whole game and several tests call
// it more than once. A reference taken from unit() or from the deposits before such a call must
// not be used after it.
class Minions : public survival_test::SurvivalScene {
protected:
  MinionCompany* company() { return game()->minions; }
  game::IslandSurvival* island() { return game()->island; }
  float ground(float x, float z) { return float(game()->terrain()->height_at(x, z)); }
  // The default lift of 0.15 is the height at which the tests expect recruited units and follow
  // spots to stand above the terrain. The player is placed with 0.1 instead.
  Vec3 on_ground(float x, float z, float lift = 0.15f) { return Vec3(x, ground(x, z) + lift, z); }

  // A new game with the player at the camp, at `level`, with `points`; the free
  // level-5 unit already handed out (none here), every creature far away and the
  // dragon gone.
  game::Survival* begin(int points = 2000, int level = 10) {
    // Each case starts a new game: no save from the case before.
    if (tree_) tree_.reset();
    // start() picks up the save file when there is one, which the save and load test relies on. A
    // file left here would bring the units of the previous case into the new game.
    std::filesystem::remove(save_path());
    start();
    // Set before the first tick of a test. Unclaimed, the reward would add a free Guard at this
    // level, which would shift every unit index by one and make the first paid recruit cost 250
    // instead of 150.
    game()->adventure->level_five_minion_claimed = true;
    // A level takes 100 combat XP and counting starts at 1, so level 10 is 900 XP and level 9 is
    // 800.
    game()->xp["combat"] = 100.0 * (level - 1);
    game()->progression->points_value = points;
    place_player(on_ground(-4.0f, 8.0f, 0.1f));
    for (EnemyState& r : island()->enemies) send_away(r);
    // The sky dragon comes for a level-10 player; these cases are about the units.
    game()->adventure->gear["dragon_defeated"] = true;
    return game();
  }
  // Open dry ground inside the island's collision, far from the camp and the raptor.
  Vec3 field() { return on_ground(-40.0f, -42.0f, 0.1f); }
  // The velocity is cleared as well, so that motion from before the move does not carry the player
  // off the spot it was just given.
  void place_player(const Vec3& at) {
    player()->set_global_position(at);
    player()->velocity = Vec3(0.0f);
  }
  // Home and body move together. A creature with its body far away but its home near the camp
  // would still belong to the place the test wants empty.
  void send_away(EnemyState& r) {
    r.home = on_ground(300.0f, 300.0f);
    r.body_node()->set_global_position(r.home);
  }
  // Takes the position as it is, without looking up the ground. Callers pass an offset from a
  // unit's own position, so the creature arrives at about the height of that unit.
  void bring(EnemyState& r, const Vec3& at) {
    r.home = at;
    r.body_node()->set_global_position(at);
  }
  // at() throws for a missing index, so a unit that was never spawned ends the test with an
  // exception instead of a read past the list.
  MinionUnit& unit(std::size_t i) { return company()->units.at(i); }
  Vec3 where(std::size_t i) { return unit(i).body_node()->global_position(); }
  // Rounds to the nearest step instead of cutting off, so a product such as 0.1 x 60 cannot lose a
  // step to floating point error. 2.9 s gives 174 steps and 0.15 s gives 9.
  void seconds(double s) { ticks(int(std::lround(s * kTicksPerSecond))); }

  // The buttons of the shown screen, in order.
  std::vector<engine::ui::Button*> buttons() {
    // The rows hold labels and buttons side by side; the cast drops whatever is not a button and
    // keeps the order on screen.
    std::vector<engine::ui::Button*> out;
    for (const auto& c : company()->rows->children())
      if (auto* b = dynamic_cast<engine::ui::Button*>(c.get())) out.push_back(b);
    return out;
  }
  // Finds a button by its whole "label" meta. The roster labels contain hit points, rank and
  // status, so one changed value gives nullptr. Callers that press the result at once rely on the
  // row being there.
  engine::ui::Button* button(const std::string& label) {
    for (engine::ui::Button* b : buttons())
      if (b->get_meta<std::string>("label", "") == label) return b;
    return nullptr;
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (engine::ui::Button* b : buttons()) out.push_back(b->get_meta<std::string>("label", ""));
    return out;
  }
  // The counterpart of buttons() for the plain text rows, so front() is the first explanation of a
  // screen and back() is its last note.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& c : company()->rows->children())
      if (auto* l = dynamic_cast<engine::ui::Label*>(c.get())) out.push_back(l->text());
    return out;
  }
};

// The price depends on how many units the company already has: 150 with none, then 100 more for
// each. The balance goes 2000, 1850, 1600, 1250.
TEST_F(Minions, RecruitsEachRoleAtTheCampForRisingPricesAndNeverAFourth) {
  begin(2000);
  ASSERT_NE(company(), nullptr);
  EXPECT_EQ(company()->layer(), 149);
  struct Case {
    const char* role;
    int price;
    int hp;
    const char* tint;
  } cases[] = {{"Guard", 150, 55, "#9fc8e8"}, {"Miner", 250, 45, "#e7b967"}, {"Scout", 350, 45, "#94db9e"}};
  int points = 2000;
  for (std::size_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(company()->recruit_price(), c.price) << c.role;
    // Read before recruiting, since the expected places are counted from where the player stood at
    // that moment: 2, 3 and 4 m along x, and 2 m along z.
    const Vec3 player_at = player()->global_position();
    ASSERT_TRUE(company()->recruit(c.role)) << c.role;
    points -= c.price;
    EXPECT_EQ(game()->progression_points(), points) << c.role;
    const MinionUnit& u = unit(i);
    EXPECT_EQ(u.role, c.role);
    EXPECT_EQ(u.hp, c.hp);
    EXPECT_EQ(u.task, "follow");
    EXPECT_EQ(u.status, "Following");
    EXPECT_STREQ(MinionCompany::tint(c.role), c.tint);
    // Beside the player, on the ground.
    const Vec3 at = where(i);
    EXPECT_NEAR(at.x, player_at.x + 2.0f + float(i), 1e-3);
    EXPECT_NEAR(at.z, player_at.z + 2.0f, 1e-3);
    EXPECT_NEAR(at.y, ground(at.x, at.z) + 0.15f, 1e-3);
    auto* body = u.body_node();
    EXPECT_EQ(body->name(), "Minion" + std::to_string(i + 1));
    // Layer and mask share no bit (4 & 1 is 0), so a unit's own movement is not stopped by the
    // bodies of other units, while it still meets what lies on layer 1.
    EXPECT_EQ(body->collision_layer(), 4u);
    EXPECT_EQ(body->collision_mask(), 1u);
    // The roster shows again with the new unit.
    EXPECT_TRUE(company()->panel_open());
    EXPECT_TRUE(player()->controls_locked);
  }
  // The player is still at the camp, at level 10 and holds 1250 points, so the full company of
  // three is what refuses the fourth. The balance must stay the same after the refusal.
  EXPECT_FALSE(company()->can_recruit());
  EXPECT_FALSE(company()->recruit("Guard"));
  EXPECT_EQ(company()->units.size(), 3u);
  EXPECT_EQ(game()->progression_points(), points);
}

// Each case breaks one condition and meets the others, so a refusal points at one rule. 149 is one
// point below the first price. Comparing the balance afterwards shows that a refused recruit costs
// nothing.
TEST_F(Minions, RecruitingIsRefusedBelowLevelTenAwayFromCampShortOfPointsOrForAnUnknownRole) {
  struct Case {
    const char* what;
    int points, level;
    bool away;
    const char* role;
  } cases[] = {{"level 9", 2000, 9, false, "Guard"},
               {"149 points", 149, 10, false, "Guard"},
               {"away from camp", 2000, 10, true, "Guard"},
               {"unknown role", 2000, 10, false, "Wizard"}};
  for (const Case& c : cases) {
    begin(c.points, c.level);
    // Has to come after begin(), which puts the player at the camp. The new place is about 36 m
    // from there.
    if (c.away) place_player(on_ground(30.0f, -5.0f, 0.1f));
    EXPECT_FALSE(company()->recruit(c.role)) << c.what;
    EXPECT_TRUE(company()->units.empty()) << c.what;
    EXPECT_EQ(game()->progression_points(), c.points) << c.what;
  }
}

TEST_F(Minions, TheFreeLevelFiveGuardMakesTheFirstPaidRecruitCost250) {
  // Uses start() and not begin(), because begin() marks the level 5 reward as claimed and the free
  // Guard would never arrive.
  start();
  game()->progression->points_value = 1000;
  place_player(on_ground(-4.0f, 8.0f, 0.1f));
  game()->xp["combat"] = 400.0;  // level 5
  // The reward is handed out while the game runs and not when the XP is set, so the unit can be
  // looked for only after some steps.
  ticks(2);
  ASSERT_EQ(company()->units.size(), 1u);
  EXPECT_TRUE(game()->adventure->level_five_minion_claimed);
  EXPECT_EQ(unit(0).role, "Guard");
  EXPECT_EQ(game()->message, "Level 5 reward: one minion joined your team!");
  // Paid recruiting needs level 10, which is 900 XP. The free Guard counts as a member, so the
  // price is already 150 + 100 = 250, and 1000 - 250 leaves 750.
  game()->xp["combat"] = 900.0;
  EXPECT_EQ(company()->recruit_price(), 250);
  ASSERT_TRUE(company()->recruit("Miner"));
  EXPECT_EQ(company()->recruit_price(), 350);
  EXPECT_EQ(game()->progression_points(), 750);
}

TEST_F(Minions, FollowersKeepBehindThePlayerAndArePlacedAtOnceWhenItGlidesAway) {
  begin();
  for (const char* role : {"Guard", "Miner", "Scout"}) ASSERT_TRUE(company()->recruit(role));
  // Every recruit opens the roster again and locks the player's controls, so the menu is closed
  // before the following is tested.
  company()->close_menu();
  // Walk the player 10 m; the units keep up.
  const Vec3 start_at = player()->global_position();
  // The player is moved in one jump of about 11.7 m (10 along x, 6 along z). The units then have
  // four seconds to come within 1.3 m of their spots.
  place_player(on_ground(start_at.x - 10.0f, start_at.z + 6.0f, 0.1f));
  seconds(4.0);
  for (std::size_t i = 0; i < 3; ++i) {
    const Vec3 spot = company()->follow_spot(int(i));
    EXPECT_LT(std::hypot(where(i).x - spot.x, where(i).z - spot.z), 1.3) << i;
    EXPECT_EQ(unit(i).task, "follow");
  }
  // 20 m at once: each unit stands on its spot the next tick.
  const Vec3 far = on_ground(player()->global_position().x + 20.0f, player()->global_position().z, 0.1f);
  place_player(far);
  // One step is 1/60 s. A unit that walked could not cover 20 m in that time, so standing within
  // 0.3 m of the spot proves that it was placed there.
  ticks(1);
  for (std::size_t i = 0; i < 3; ++i) {
    const Vec3 spot = company()->follow_spot(int(i));
    EXPECT_LT(std::hypot(where(i).x - spot.x, where(i).z - spot.z), 0.3) << i;
  }
  // The spots: 3 m behind the player (yaw 0 faces -z), 1.6 m apart, each on dry ground.
  player()->yaw = 0.0f;
  const Vec3 p = player()->global_position();
  // Index 1 is the middle spot of three and has no sideways offset of its own. The 2 m allowed in
  // x leave room for another candidate being chosen, so the test asks only that the spot lies
  // behind the player, at larger z.
  const Vec3 middle = company()->follow_spot(1);
  EXPECT_NEAR(middle.x, p.x, 2.0f);
  EXPECT_GT(middle.z, p.z);
  EXPECT_NEAR(middle.y, ground(middle.x, middle.z) + 0.15f, 1e-3);
}

TEST_F(Minions, TheFollowSpotSkipsWaterAndWithoutAnyUsesTheAnchor) {
  begin();
  // Far out at sea every candidate is water: the spot is the anchor on the sea floor.
  place_player(Vec3(0.0f, -3.0f, 300.0f));
  // With yaw 0 behind means +z, so the anchor of the middle spot is 3 m further out: z = 300 + 3 =
  // 303 with x unchanged.
  player()->yaw = 0.0f;
  const Vec3 spot = company()->follow_spot(1);
  EXPECT_FLOAT_EQ(spot.x, 0.0f);
  EXPECT_FLOAT_EQ(spot.z, 303.0f);
  EXPECT_NEAR(spot.y, ground(0.0f, 303.0f) + 0.15f, 1e-3);
  // On the beach the chosen candidate is never below the water line.
  for (float z = 10.0f; z < 40.0f; z += 3.0f) {
    place_player(on_ground(-10.0f, z, 0.1f));
    for (int i = 0; i < 3; ++i) {
      const Vec3 s = company()->follow_spot(i);
      // Skips spots on ground at or above -0.2, which are dry, and spots more than 3.5 m from the
      // anchor in z. What is left stands in water, and that is allowed for the anchor alone. Only
      // z is compared, because the outer spots are also shifted sideways.
      if (std::abs(s.z - (z + 3.0f)) > 3.5f || ground(s.x, s.z) >= -0.2f) continue;
      // Only the anchor itself may stand in water, when nothing else is left.
      EXPECT_FLOAT_EQ(s.z, z + 3.0f) << z << " " << i;
    }
  }
}

TEST_F(Minions, MinersMineAtTheirIntervalAndMoveOnWhenTheDepositIsEmpty) {
  struct Case {
    const char* role;
    int rank;
    double interval;
  } cases[] = {{"Miner", 3, 0.7}, {"Guard", 3, 1.25}, {"Scout", 0, 2.0}, {"Miner", 0, 1.45}};
  for (const Case& c : cases) {
    // A new game for each case, so that the deposit starts again with 16 and the unit ordered
    // below has index 0.
    begin();
    game::OreDeposit& d = game()->deposits[1];  // diamond, outdoors at (-16, -14)
    const Vec3 at = d.node->global_position();
    place_player(on_ground(at.x + 3.0f, at.z + 4.0f, 0.1f));
    MinionUnit& u = company()->spawn(Vec3(at.x + 1.0f, 0.0f, at.z), c.role);
    // The rank is written directly, without paying for upgrades. The four intervals fit 0.25 s
    // less per rank: a Miner goes from 1.45 to 0.7 at rank 3, the other roles from 2.0 to 1.25.
    u.upgrade = c.rank;
    EXPECT_DOUBLE_EQ(MinionCompany::mining_interval(u), c.interval) << c.role;
    const int held = game()->inventory["diamond"];
    const int points = game()->progression_points();
    ASSERT_TRUE(company()->order(0, "mine", 1));
    EXPECT_EQ(u.status, "Mining");
    // The first stroke comes at once; then one every interval.
    const double span = 5.0 * c.interval + 0.05;
    seconds(span);
    EXPECT_EQ(game()->inventory["diamond"] - held, 6) << c.role << " " << c.rank;
    EXPECT_EQ(d.remaining, 16 - 6) << c.role;
    EXPECT_GT(game()->progression_points(), points) << "earn pays the points";
  }
  // An emptied deposit: the unit moves on to the nearest one left within 30 m.
  begin();
  // Looked up again because begin() has just replaced the game, and the deposit of the loop above
  // went with the old one.
  game::OreDeposit& d = game()->deposits[1];
  const Vec3 at = d.node->global_position();
  place_player(on_ground(at.x + 3.0f, at.z + 4.0f, 0.1f));
  company()->spawn(Vec3(at.x + 1.0f, 0.0f, at.z), "Miner");
  // With one gem left the first stroke, which comes at once, empties the deposit. The 0.1 s below
  // is six steps, enough to see the node hidden and then the unit choosing again.
  d.remaining = 1;
  ASSERT_TRUE(company()->order(0, "mine", 1));
  seconds(0.1);
  EXPECT_EQ(d.remaining, 0);
  EXPECT_FALSE(d.node->visible());
  seconds(0.1);
  EXPECT_EQ(unit(0).task, "mine");
  EXPECT_EQ(unit(0).target, 3) << "the sapphire at (-1.8, -23), 17 m away";
  // With nothing left within 30 m it stops and says so.
  for (game::OreDeposit& other : game()->deposits) other.remaining = 0;
  // Every deposit is empty now, including the one the unit has just turned to, so its next search
  // finds nothing and it waits instead of going back to follow.
  seconds(0.1);
  EXPECT_EQ(unit(0).task, "wait");
  EXPECT_EQ(unit(0).status, "No gems nearby");
  EXPECT_EQ(game()->message, "Minion: No gems nearby");
}

TEST_F(Minions, DefendersFightCreaturesWithinSixMetresAndGoBackToFollowing) {
  begin();
  // Away from the camp's sanctuary so the creature fights back.
  place_player(field());
  company()->spawn(player()->global_position() + Vec3(2.0f, 0.0f, 2.0f), "Scout");
  seconds(0.5);
  EnemyState& r = island()->enemies[1];  // an Ember Raptor of level 1
  // Two blows of 16 make 32 and finish these 30 hit points. With 1.5 s between blows, the 3.2 s
  // below also cover the walk of up to 3 m to the creature.
  r.hp = 30.0;
  r.max_hp = 230.0;
  // A disabled pack member is never defended against.
  EnemyState& pack = island()->enemies[2];
  pack.pack = true;
  pack.pack_active = false;
  // One metre away is well within the six that trigger a defence, so the inactive pack flag is the
  // one thing that keeps the unit following.
  bring(pack, where(0) + Vec3(1.0f, 0.0f, 0.0f));
  ticks(2);
  EXPECT_EQ(unit(0).task, "follow");
  // The flags are put back and the creature is sent off before the raptor comes, so it cannot
  // become the target in its place.
  pack.pack = false;
  pack.pack_active = true;
  send_away(pack);
  bring(r, where(0) + Vec3(3.0f, 0.0f, 0.0f));
  ticks(1);
  EXPECT_EQ(unit(0).task, "attack");
  EXPECT_EQ(unit(0).target, 1);
  // Marks a fight the unit began by itself. It goes back to following when the creature is dead,
  // whereas a unit ordered to attack ends up waiting.
  EXPECT_TRUE(unit(0).return_follow);
  EXPECT_EQ(unit(0).status, "Defending");
  // Read before the fight. The kill must leave this number alone although the food reward is still
  // paid.
  const double xp = game()->xp["combat"];
  const int food = island()->material("food");
  // 12 + 4 for a Scout against a creature below the player: 16 a blow, every 1.5 s.
  seconds(3.2);
  EXPECT_LE(r.hp, 0.0);
  EXPECT_TRUE(r.reward_claimed);
  EXPECT_EQ(game()->xp["combat"], xp) << "a minion's kill grants no combat XP";
  EXPECT_EQ(island()->material("food"), food + 2);
  ticks(1);
  EXPECT_EQ(unit(0).task, "follow");
  EXPECT_EQ(unit(0).status, "Following");
  EXPECT_EQ(unit(0).target, -1);
}

TEST_F(Minions, BlowDamageFollowsRoleRankAndTheLevelGap) {
  // The player's level is one side of the gap. At level 10 the four cases are 2 above, 9 below, 20
  // above and 9 below. The 20 levels cut the Miner's blow down to 3.
  begin(0, 10);
  struct Case {
    const char* role;
    int rank, enemy_level;
    double damage;
  } cases[] = {{"Scout", 2, 12, 17.0}, {"Guard", 0, 1, 14.0}, {"Miner", 0, 30, 3.0}, {"Scout", 3, 1, 20.0}};
  for (const Case& c : cases) {
    // Unit and creature are plain local values that never join the game, so the result can depend
    // on nothing about them but the role, rank and level set here.
    MinionUnit u;
    u.role = c.role;
    u.upgrade = c.rank;
    EnemyState e;
    e.level = c.enemy_level;
    EXPECT_DOUBLE_EQ(company()->blow_damage(u, e), c.damage) << c.role << " " << c.rank;
  }
}

TEST_F(Minions, AnOrderedAttackOnACreatureThatDiesStopsWithEnemyDefeated) {
  begin();
  place_player(field());
  company()->spawn(player()->global_position() + Vec3(2.0f, 0.0f, 2.0f), "Guard");
  EnemyState& r = island()->enemies[3];
  // At 12 m the creature is outside the six metres of self-defence, so the attack can come from
  // the order alone.
  bring(r, where(0) + Vec3(12.0f, 0.0f, 0.0f));
  ASSERT_TRUE(company()->order(0, "attack", 3));
  EXPECT_EQ(unit(0).status, "Attacking");
  // The creature dies without a blow from the unit, so the unit has to notice on its own step that
  // its target is gone.
  r.hp = 0.0;
  ticks(1);
  EXPECT_EQ(unit(0).task, "wait");
  EXPECT_EQ(unit(0).status, "Enemy defeated");
  // Orders out of bounds, for a bad task or target, change nothing.
  const std::string status = unit(0).status;
  // An index past the list, a negative one, an unknown task and a unit that does not exist. The
  // last status must survive all four, which shows that an order is checked before anything of the
  // unit is changed.
  EXPECT_FALSE(company()->order(0, "attack", 99));
  EXPECT_FALSE(company()->order(0, "mine", -1));
  EXPECT_FALSE(company()->order(0, "dance", 0));
  EXPECT_FALSE(company()->order(5, "follow", -1));
  EXPECT_EQ(unit(0).status, status);
  // A target removed from the list (a pack leaving) is caught on the next tick.
  ASSERT_TRUE(company()->order(0, "attack", 3));
  // Written past order(), whose check would refuse it. The index was valid when the order was
  // given, so the step has to test it again before using it to reach into the list.
  unit(0).target = 40;
  ticks(1);
  EXPECT_EQ(unit(0).task, "wait");
}

TEST_F(Minions, DownedUnitsStayDownAndAreRecoveredFor40Points) {
  // One point short of the 40 that recovery costs.
  begin(39);
  place_player(field());
  company()->spawn(player()->global_position() + Vec3(2.0f, 0.0f, 2.0f), "Guard");
  seconds(0.5);
  company()->hurt(unit(0), -5.0);
  EXPECT_EQ(unit(0).hp, 55.0) << "a negative damage counts as 0";
  // 80 is more than the 55 the Guard has. The hit points stop at 0, the value that means downed,
  // and do not go negative.
  company()->hurt(unit(0), 80.0);
  EXPECT_EQ(unit(0).hp, 0.0);
  EXPECT_EQ(unit(0).task, "wait");
  EXPECT_EQ(unit(0).status, "Downed - recover for 40 points");
  // It stays where it fell, idle, and is no longer prey.
  const Vec3 fell = where(0);
  // Moves the player 78 m off, far beyond the 20 m at which followers are placed beside it at
  // once. If the downed unit still followed, it would jump away from where it fell.
  place_player(on_ground(-40.0f, -120.0f, 0.1f));
  seconds(1.0);
  EXPECT_LT(glm::distance(where(0), fell), 0.05f);
  // A unit without an animator passes this check, since the animation can be asked for only where
  // there is one.
  EXPECT_EQ(unit(0).animator_node() ? unit(0).animator_node()->assigned_animation() : "Idle", "Idle");
  // The unit keeps an object id for its label and not a pointer. The lookup and cast give nullptr
  // if the label is gone or of another type, which the assertion below catches.
  auto* label = dynamic_cast<engine::Label3D*>(engine::object_db::get(unit(0).label));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, "Minion 1 | Downed - recover for 40 points");
  EXPECT_FALSE(company()->order(0, "follow", -1));
  // 39 points: both roster buttons are disabled, and recovering is refused.
  company()->show_roster();
  EXPECT_TRUE(button("Guard 1 | Downed - recover for 40 points | HP 0 / 55 | Upgrade 0")->is_disabled());
  EXPECT_TRUE(button("Recover minion | 40 points")->is_disabled());
  EXPECT_FALSE(company()->recover(0));
  game()->progression->points_value = 45;
  // The roster is shown again after the balance changes, so that its recover button is made for 45
  // points and no longer disabled. 45 - 40 leaves the 5 checked below.
  company()->show_roster();
  button("Recover minion | 40 points")->press();
  EXPECT_EQ(game()->progression_points(), 5);
  EXPECT_EQ(unit(0).hp, 55.0);
  EXPECT_EQ(unit(0).task, "follow");
  EXPECT_EQ(unit(0).status, "Recovered - following");
  EXPECT_FALSE(company()->recover(0)) << "only a downed unit";
}

TEST_F(Minions, CreaturesHuntLivingUnitsAndTheirBlowsGoThroughHurt) {
  begin();
  // The player stays in the camp's sanctuary; the unit waits out in the field.
  company()->spawn(field(), "Guard");
  // Without this order the Guard would follow, and with the player about 62 m away it would be
  // placed beside it in the sanctuary before the raptor could strike.
  ASSERT_TRUE(company()->order(0, "wait", -1));
  EnemyState& r = island()->enemies[1];
  bring(r, where(0) + Vec3(0.8f, 0.0f, 0.0f));
  const double before = unit(0).hp;
  seconds(6.0);
  EXPECT_LT(unit(0).hp, before);
  EXPECT_EQ(game()->health, 100.0) << "the player stood far away";
}

TEST_F(Minions, UpgradesRaiseRankAndHitPointsAndStopAtRankThree) {
  begin(1000);
  company()->spawn(player()->global_position() + Vec3(2.0f, 0.0f, 2.0f), "Guard");
  // Starts below the maximum of 55 to show that an upgrade adds 10 to both values and does not
  // heal fully: 50 becomes 60 while the maximum becomes 65.
  unit(0).hp = 50.0;
  ASSERT_TRUE(company()->upgrade(0));
  EXPECT_EQ(unit(0).upgrade, 1);
  EXPECT_EQ(unit(0).hp, 60.0);
  EXPECT_EQ(MinionCompany::max_hp(unit(0)), 65);
  EXPECT_EQ(unit(0).status, "Upgraded to rank 1");
  EXPECT_EQ(game()->progression_points(), 940);
  ASSERT_TRUE(company()->upgrade(0));
  ASSERT_TRUE(company()->upgrade(0));
  // Each rank costs 60 times the next rank number, 360 in all, which leaves 640. The fourth
  // upgrade is therefore refused for the rank and not for the price of 240.
  EXPECT_EQ(game()->progression_points(), 1000 - 60 - 120 - 180);
  EXPECT_FALSE(company()->upgrade(0));
  // The unit's screen at rank 3 shows the price 240, disabled.
  company()->show_unit(0);
  ASSERT_NE(button("Upgrade | 240 points"), nullptr);
  EXPECT_TRUE(button("Upgrade | 240 points")->is_disabled());
}

TEST_F(Minions, TheMenusListTheirRowsAndGiveOrders) {
  // Two recruits cost 150 + 250, which leaves the 100 points in the title. That is less than the
  // 350 of the third, so its button is listed but disabled.
  begin(500);
  for (const char* role : {"Guard", "Miner"}) ASSERT_TRUE(company()->recruit(role));
  company()->close_menu();
  EXPECT_FALSE(player()->controls_locked);
  // The N key opens the roster.
  press(engine::key::N);
  ASSERT_TRUE(company()->panel_open());
  EXPECT_EQ(company()->screen_title,
            "MINION CAMP | Level 5 reward | Paid recruits from Level 10 | 2 / 3\nBalance: 100 points");
  EXPECT_EQ(labels(), (std::vector<std::string>{"Close", "Guard 1 | Following | HP 55 / 55 | Upgrade 0",
                                                "Miner 2 | Following | HP 45 / 45 | Upgrade 0",
                                                "Choose a minion role to recruit - 350 points"}));
  EXPECT_TRUE(button("Choose a minion role to recruit - 350 points")->is_disabled());
  // A unit's screen and its orders.
  button("Miner 2 | Following | HP 45 / 45 | Upgrade 0")->press();
  // selected counts from 0 while the screens number units from 1, so index 1 is "MINION 2".
  EXPECT_EQ(company()->selected, 1);
  EXPECT_EQ(company()->screen_title, "Miner MINION 2 | HP 45 / 45 | Upgrade 0\nFollowing");
  EXPECT_EQ(labels(), (std::vector<std::string>{"Close", "Upgrade | 60 points", "Follow and defend me", "Wait here",
                                                "Auto-mine deposits...", "Attack an enemy...",
                                                "Build at a chosen site...", "All minions"}));
  button("Wait here")->press();
  EXPECT_FALSE(company()->panel_open()) << "orders close the menu";
  EXPECT_FALSE(player()->controls_locked);
  EXPECT_EQ(unit(1).task, "wait");
  EXPECT_EQ(unit(1).status, "Waiting");
  // The deposit list: only deposits with units left within 30 m of the unit.
  unit(1).body_node()->teleport(on_ground(-45.0f, 10.0f));
  company()->show_unit(1);
  button("Auto-mine deposits...")->press();
  EXPECT_EQ(texts().front(),
            "Choose a deposit within 30m. The minion will keep mining and choose another nearby deposit when this "
            "one is empty.");
  const std::vector<std::string> none{"No available deposits nearby. Lead your minion closer to the cave first."};
  const std::vector<std::string> shown = texts();
  EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.end()), none) << "37 m from the nearest vein";
  company()->close_menu();
  const Vec3 vein = game()->deposits[1].node->global_position();
  // 4 m beside the vein brings it inside the 30 m limit. The row shows the gems left and the whole
  // metres to the unit, so both this offset and the untouched 16 are part of the label looked for
  // below.
  unit(1).body_node()->teleport(on_ground(vein.x + 4.0f, vein.z));
  company()->show_unit(1);
  button("Auto-mine deposits...")->press();
  ASSERT_NE(button("Diamond gems | 16 | 4m away"), nullptr);
  button("Diamond gems | 16 | 4m away")->press();
  EXPECT_EQ(unit(1).task, "mine");
  EXPECT_EQ(unit(1).target, 1);
  // The enemy list: alive, shown, active and within 30 m.
  EnemyState& r = island()->enemies[0];
  bring(r, where(1) + Vec3(10.0f, 0.0f, 0.0f));
  // At 8 m this creature is close enough for the list, so its absence from the labels comes from
  // the inactive pack flag.
  island()->enemies[2].pack = true;
  island()->enemies[2].pack_active = false;
  bring(island()->enemies[2], where(1) + Vec3(8.0f, 0.0f, 0.0f));
  company()->show_unit(1);
  button("Attack an enemy...")->press();
  // The label is built from the creature's present values because the test never sets them. max_hp
  // may be unset, and then the current hit points stand for it.
  const std::string row = "Thornback Hatchling Lv.1 | HP " + std::to_string(int(std::lround(r.hp))) + "/" +
                          std::to_string(int(std::lround(r.max_hp.value_or(r.hp)))) + " | Player kill: +20 XP";
  EXPECT_EQ(labels(), (std::vector<std::string>{"Close", row}));
  button(row)->press();
  EXPECT_EQ(unit(1).task, "attack");
  EXPECT_EQ(unit(1).target, 0);
  // Escape closes the panel and is taken.
  company()->show_roster();
  press(engine::key::ESCAPE);
  EXPECT_FALSE(company()->panel_open());
  // The role screen recruits; away from camp the roster says so.
  game()->progression->points_value = 400;
  company()->show_roster();
  button("Choose a minion role to recruit - 350 points")->press();
  EXPECT_EQ(company()->screen_title, "CHOOSE A MINION ROLE | Each recruit costs 350 points");
  button("Scout | Deals more damage")->press();
  // Works because the player has not left the camp since begin(), and 400 points cover the price
  // of 350.
  EXPECT_EQ(company()->units.size(), 3u);
  EXPECT_EQ(unit(2).role, "Scout");
  place_player(on_ground(40.0f, -5.0f, 0.1f));
  game()->progression->points_value = 5000;
  company()->show_roster();
  // Shown even though the company is now full and 5000 points are at hand.
  EXPECT_EQ(texts().back(), "Return to camp to recruit.");
}

TEST_F(Minions, AwayFromCampTheRecruitButtonIsDisabledEvenWithPoints) {
  // An empty company pays 150 and the balance is 5000, so distance from the camp is the one reason
  // left for the disabled button.
  begin(5000);
  place_player(on_ground(40.0f, -5.0f, 0.1f));
  company()->show_roster();
  ASSERT_NE(button("Choose a minion role to recruit - 150 points"), nullptr);
  EXPECT_TRUE(button("Choose a minion role to recruit - 150 points")->is_disabled());
  EXPECT_EQ(texts().back(), "Return to camp to recruit.");
}

TEST_F(Minions, AClickOrATapOnAUnitOpensItsScreenUnlessLockedOrDragged) {
  begin();
  place_player(field());
  company()->spawn(player()->global_position() + Vec3(0.0f, 0.0f, -4.0f), "Guard");
  // Waiting holds the unit 4 m in front of the player, where the camera sees it. A follower would
  // walk round to its spot behind.
  ASSERT_TRUE(company()->order(0, "wait", -1));
  ticks(2);
  engine::Camera3D* camera = player()->camera;
  ASSERT_NE(camera, nullptr);
  // The camera answers in viewport pixels while input events use canvas coordinates, so the point
  // is scaled by canvas / view on each axis. With a canvas 1152 wide and a view of 2304, x = 1000
  // becomes 500. It is worked out again for each use, since unit or camera may have moved.
  auto screen_of_unit = [&] {
    const Vec3 chest = where(0) + Vec3(0.0f, 0.7f, 0.0f);
    const engine::Vec2 vp = camera->unproject_position(chest);
    const engine::Vec2 canvas = engine::ui::Gui::of(*tree_).canvas_size();
    const engine::Vec2 view = camera->viewport_size();
    return engine::Vec2(vp.x * canvas.x / view.x, vp.y * canvas.y / view.y);
  };
  auto click = [&](engine::Vec2 at) {
    tree_->input().set_mouse_mode(engine::MouseMode::Visible);
    // Press and release at the same point, so the pair counts as a click and not as a drag.
    tree_->push_input(InputEvent::mouse_button_event(engine::mouse_button::LEFT, true, at));
    tree_->push_input(InputEvent::mouse_button_event(engine::mouse_button::LEFT, false, at));
  };
  // Another menu holds the controls: nothing opens.
  game()->inventory_panel->close_panel();
  player()->controls_locked = true;
  click(screen_of_unit());
  EXPECT_FALSE(company()->panel_open());
  // Unlocked before the click at the sky, so that one opens nothing because it hits no unit and
  // not because of the lock.
  player()->controls_locked = false;
  // A click on an empty spot of sky opens nothing either.
  click(engine::Vec2(576.0f, 20.0f));
  EXPECT_FALSE(company()->panel_open());
  click(screen_of_unit());
  ASSERT_TRUE(company()->panel_open());
  EXPECT_EQ(company()->selected, 0);
  EXPECT_EQ(company()->screen_title, "Guard MINION 1 | HP 55 / 55 | Upgrade 0\nWaiting");
  company()->close_menu();
  // Touch: a tap opens, a tap that drags 13 px first does not.
  player()->mobile_mode = true;
  const engine::Vec2 at = screen_of_unit();
  tree_->push_input(InputEvent::touch(0, true, at));
  InputEvent drag = InputEvent::touch(0, true, at + engine::Vec2(13.0f, 0.0f));
  // The event is made as a touch and then turned into a drag, which keeps the finger index and the
  // position. Finger 0 thus presses, moves 13 px and lifts as one gesture.
  drag.type = InputEvent::Type::Drag;
  tree_->push_input(drag);
  tree_->push_input(InputEvent::touch(0, false, at + engine::Vec2(13.0f, 0.0f)));
  EXPECT_FALSE(company()->panel_open());
  // The same finger taps again without moving. The drag before must not count against this tap.
  tree_->push_input(InputEvent::touch(0, true, at));
  tree_->push_input(InputEvent::touch(0, false, at));
  EXPECT_TRUE(company()->panel_open());
}

TEST_F(Minions, AQueuedBuildNeedsAPendingLivingUnitWithin30m) {
  begin();
  company()->spawn(player()->global_position() + Vec3(2.0f, 0.0f, 2.0f), "Guard");
  const Vec3 site = player()->global_position() + Vec3(4.0f, 0.0f, 0.0f);
  EXPECT_FALSE(company()->queue_build("foundation", site, 0.0)) << "no pending builder";
  company()->pending_builder = 0;
  // The site is now about 42 m from the unit, beyond the limit of 30, while the unit is living and
  // pending.
  EXPECT_FALSE(company()->queue_build("foundation", site + Vec3(40.0f, 0.0f, 0.0f), 0.0));
  EXPECT_EQ(game()->message, "Bring an available minion within 30m of the building site.");
  // A downed unit is refused although it is the pending builder and near the site.
  unit(0).hp = 0.0;
  EXPECT_FALSE(company()->queue_build("foundation", site, 0.0));
  unit(0).hp = 55.0;
  // pending_builder has not been set again since the two refusals, so this success also shows that
  // a refused site leaves the builder pending.
  ASSERT_TRUE(company()->queue_build("foundation", site, 1.5));
  EXPECT_EQ(unit(0).task, "build");
  EXPECT_EQ(unit(0).status, "Building foundation");
  // The work still to do in seconds; it runs down once the unit is at the site.
  EXPECT_DOUBLE_EQ(unit(0).work, 3.0);
}

TEST_F(Minions, ABuildOrderFromTheMenuWalksToTheSiteWorksThreeSecondsAndBuildsAtItsAngle) {
  begin();
  // A levelled yard with the construction skill and materials to spare.
  const Vec3 yard(-32.0f, 2.0f, -40.0f);
  island()->add_plot(yard);
  // Follows add_plot() so that the ground is rebuilt with the levelled yard before anyone is
  // placed on it.
  game()->terrain()->rebuild_ground();
  // Keeps the player where it is put for the rest of the test. The yard lies 6 m ahead of it along
  // -z, which is where yaw 0 looks.
  player()->set_physics_process(false);
  place_player(yard + Vec3(0.0f, 0.0f, 6.0f));
  player()->yaw = 0.0f;
  game()->progression->skills["construction"] = 1;
  island()->materials = {{"planks", 100}, {"blocks", 100}, {"food", 2}};
  // Spawned behind the player, away from the yard, so that the unit has a real walk before its
  // work can begin.
  company()->spawn(player()->global_position() + Vec3(3.0f, 0.0f, 4.0f), "Guard");
  company()->show_unit(0);
  button("Build at a chosen site...")->press();
  EXPECT_EQ(labels(), (std::vector<std::string>{"Close", "Build foundation | 4 planks, 2 blocks", "Build wall | 3 planks",
                                                "Build roof | 5 planks", "Build farm | 2 planks, 1 blocks",
                                                "Build well | 2 planks, 6 blocks",
                                                "Build campfire | 4 planks, 2 blocks"}));
  button("Build foundation | 4 planks, 2 blocks")->press();
  EXPECT_FALSE(company()->panel_open());
  ASSERT_TRUE(island()->placing);
  EXPECT_EQ(company()->pending_builder, 0);
  // While a piece is being placed no click picks a unit.
  EXPECT_FALSE(company()->pick(engine::Vec2(576.0f, 324.0f)) && company()->panel_open());
  // A quarter turn, unlike the 0 set on the island afterwards, so the finished building shows
  // which of the two angles was used.
  const double order_angle = 1.5707963267948966;
  island()->angle = order_angle;
  // Read before confirming, because the walk and the second site below are measured from it after
  // the placement mode has ended.
  const Vec3 site = island()->target();
  ASSERT_TRUE(island()->confirm_placement());
  EXPECT_FALSE(island()->placing);
  EXPECT_EQ(company()->pending_builder, -1);
  EXPECT_EQ(unit(0).task, "build");
  EXPECT_EQ(unit(0).status, "Building foundation");
  EXPECT_EQ(island()->material("planks"), 100) << "nothing is paid on the order";
  // The player turns the next preview meanwhile: the build keeps the order's angle.
  island()->angle = 0.0;
  // Steps one at a time until the unit is within REACH, so the three seconds of work are timed
  // from the arrival. The limit of 600 steps ends the loop if the unit never gets there.
  int walked = 0;
  while (std::hypot(where(0).x - site.x, where(0).z - site.z) > MinionCompany::REACH && walked < 10 * kTicksPerSecond) {
    ticks(1);
    ++walked;
  }
  ASSERT_LT(walked, 10 * kTicksPerSecond) << "the unit reaches the site";
  // 174 steps are still short of the 180 that make three seconds. The 9 that follow bring it to
  // 183, just past the end.
  seconds(2.9);
  EXPECT_EQ(unit(0).status, "Building foundation");
  EXPECT_EQ(island()->buildings.size(), 0u);
  seconds(0.15);
  EXPECT_EQ(unit(0).task, "wait");
  EXPECT_EQ(unit(0).status, "Build completed");
  ASSERT_EQ(island()->buildings.size(), 1u);
  EXPECT_EQ(island()->buildings[0].kind, "foundation");
  EXPECT_DOUBLE_EQ(island()->buildings[0].angle, order_angle);
  EXPECT_EQ(island()->angle, 0.0) << "the island's angle comes back after the build";
  // 4 planks and 2 blocks are taken when the building stands, not when the order was given: 100
  // becomes 96 and 98.
  EXPECT_EQ(island()->material("planks"), 96);
  EXPECT_EQ(island()->material("blocks"), 98);
  // Materials spent meanwhile: the finished work pauses with the island's problem.
  company()->pending_builder = 0;
  const Vec3 open_ground(site.x - 4.0f, float(game()->terrain()->height_at(site.x - 4.0f, site.z + 6.0f)), site.z + 6.0f);
  ASSERT_TRUE(company()->queue_build("wall", open_ground, 0.0));
  // Emptied after the order was accepted, so the shortage can be met only when the work is
  // finished and the placement is checked once more.
  island()->materials = {{"planks", 0}, {"blocks", 0}, {"food", 2}};
  // The expected text is asked from the island for the same kind, site and angle, so the test does
  // not depend on its wording.
  const std::string problem = island()->placement_problem("wall", open_ground, 0.0);
  ASSERT_FALSE(problem.empty());
  // Covers both the walk to the wall and the three seconds of work there.
  seconds(8.0);
  EXPECT_EQ(unit(0).task, "wait");
  EXPECT_EQ(unit(0).status, "Build paused: " + problem);
  EXPECT_EQ(game()->message, "Minion: Build paused: " + problem);
  EXPECT_EQ(island()->buildings.size(), 1u);
  // Cancelling a placement clears a pending builder.
  company()->selected = 0;
  // Takes its builder from selected, which is why that is set just before.
  company()->choose_build("roof");
  EXPECT_EQ(company()->pending_builder, 0);
  island()->cancel_placement();
  EXPECT_EQ(company()->pending_builder, -1);
}

TEST_F(Minions, ASaveAndLoadGivesBackRolesRanksHitPointsAndPlacesAndOnlyFollowersFollow) {
  begin(5000);
  place_player(field());
  company()->spawn(player()->global_position() + Vec3(2.0f, 0.0f, 2.0f), "Guard");
  company()->spawn(player()->global_position() + Vec3(-6.0f, 0.0f, 4.0f), "Miner");
  company()->spawn(player()->global_position() + Vec3(6.0f, 0.0f, -5.0f), "Scout");
  unit(1).upgrade = 2;
  unit(1).hp = 30.0;
  ASSERT_TRUE(company()->order(1, "mine", 1));
  ASSERT_TRUE(company()->order(2, "wait", -1));
  unit(2).upgrade = 3;
  // 100 is more than a Scout can have even at rank 3 (45 + 30 = 75), so the unit is downed
  // whatever its hit points were.
  company()->hurt(unit(2), 100.0);
  ticks(2);
  std::vector<Vec3> places;
  // Taken after the last steps and right before saving, so these are the places that go into the
  // file.
  for (std::size_t i = 0; i < 3; ++i) places.push_back(where(i));
  ASSERT_TRUE(game()->save_game());
  const Json section = saved()["minions"];
  ASSERT_TRUE(section.is_array());
  ASSERT_EQ(section.size(), 3u);
  for (const char* key : {"task", "target", "kind", "angle", "hp", "cooldown", "status", "rest", "role", "upgrade",
                          "position", "at"})
    EXPECT_TRUE(section[0].contains(key)) << key;

  // Plain start() and not begin(), which would delete the save this part is about to load.
  start();
  ASSERT_EQ(company()->units.size(), 3u);
  const char* roles[] = {"Guard", "Miner", "Scout"};
  const int ranks[] = {0, 2, 3};
  const double hps[] = {55.0, 30.0, 0.0};
  // The miner does not take up its old order: its task comes back as "wait" with its own status.
  // The Scout's text shows that being downed is kept along with its 0 hit points.
  const char* statuses[] = {"Following", "Awaiting orders after load", "Downed - recover for 40 points"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(unit(i).role, roles[i]);
    EXPECT_EQ(unit(i).upgrade, ranks[i]);
    EXPECT_EQ(unit(i).hp, hps[i]);
    EXPECT_EQ(unit(i).status, statuses[i]) << i;
    EXPECT_NEAR(where(i).x, places[i].x, 1e-3);
    EXPECT_NEAR(where(i).z, places[i].z, 1e-3);
  }
  EXPECT_EQ(unit(0).task, "follow");
  EXPECT_EQ(unit(1).task, "wait");
  EXPECT_EQ(unit(2).task, "wait");
  EXPECT_EQ(company()->pending_builder, -1);
  // The follower follows, the others wait where they stood.
  for (EnemyState& r : island()->enemies) send_away(r);
  place_player(field() + Vec3(10.0f, 0.0f, 0.0f));
  seconds(3.0);
  const Vec3 spot = company()->follow_spot(0);
  EXPECT_LT(std::hypot(where(0).x - spot.x, where(0).z - spot.z), 1.3);
  // The player has moved 10 m, so the miner standing still shows that its follow-free state after
  // the load lasts while the game runs.
  EXPECT_LT(std::hypot(where(1).x - places[1].x, where(1).z - places[1].z), 0.1);
  EXPECT_EQ(unit(2).status, "Downed - recover for 40 points");
}

TEST_F(Minions, AHostileSectionLoadsOnlyTheValidUnits) {
  begin();
  // Valid in every field but the position, so each case fails or passes by its place and by how
  // many entries there are.
  auto entry = [](Json position) {
    return Json{{"role", "Miner"}, {"task", "follow"}, {"hp", 20}, {"upgrade", 1}, {"position", position}};
  };
  struct Case {
    const char* what;
    Json section;
    std::vector<std::string> roles;
  };
  // The position is good here and everything else is extreme. Rank 99 becomes 3, hit points 1e9
  // become the maximum 45 + 3 x 10 = 75, and a negative rest becomes 0.
  Json wild = entry({1.0, 2.0, 3.0});
  wild["role"] = "Wizard";
  wild["upgrade"] = 99;
  wild["hp"] = 1e9;
  wild["rest"] = -4;
  const Case cases[] = {
      {"not an array", Json{{"role", "Guard"}}, {}},
      {"five entries: the first three", Json::array({entry({0, 0, 0}), entry({1, 0, 1}), entry({2, 0, 2}),
                                                     entry({3, 0, 3}), entry({4, 0, 4})}),
       {"Miner", "Miner", "Miner"}},
      {"bad places skipped",
       Json::array({entry({2500.0, 0.0, 0.0}), entry({0.0, 600.0, 0.0}), entry({1.0, 2.0}), entry("x"), 7,
                    entry({0.0, 0.0, -1999.0})}),
       {}},
      {"a role outside the list stays, clamped numbers", Json::array({wild}), {"Wizard"}},
  };
  for (const Case& c : cases) {
    // Each call replaces the company of the case before and does not add to it. The checks after
    // the loop look at the unit that the last case left.
    company()->restore(c.section);
    std::vector<std::string> roles;
    for (const MinionUnit& u : company()->units) roles.push_back(u.role);
    EXPECT_EQ(roles, c.roles) << c.what;
  }
  // Of the bad places the first three entries are taken and all three skipped:
  // the fourth, valid one is never reached.
  ASSERT_EQ(company()->units.size(), 1u);
  EXPECT_EQ(unit(0).upgrade, 3);
  EXPECT_EQ(unit(0).hp, 75.0);
  EXPECT_EQ(unit(0).rest, 0.0);
  // An unknown role is kept but has no colour, so whoever asks for the tint has to expect nullptr.
  EXPECT_EQ(MinionCompany::tint(unit(0).role), nullptr);
  // The bodies of a replaced company leave every layer at once.
  ticks(1);
  // The cases created several bodies in turn. After one step the game must hold just the body of
  // the last company; the cast leaves out children whose name starts the same but which are not
  // bodies.
  int bodies = 0;
  for (const auto& c : game()->children())
    if (c->name().starts_with("Minion") && dynamic_cast<engine::CharacterBody3D*>(c.get())) ++bodies;
  EXPECT_EQ(bodies, 1);
}

TEST_F(Minions, AFrameOfManyMinionEventsCostsOneWrite) {
  begin(5000);
  survival_test::FakeModule* probe = add_module("write_probe");
  // Lets any save that the setup asked for be written first, so that the count taken next starts
  // from rest.
  ticks(2);
  const int before = probe->exports;
  for (int i = 0; i < 3; ++i) company()->spawn(player()->global_position() + Vec3(2.0f + i, 0.0f, 2.0f), "Guard");
  // Twenty small hits take 20 of 55 hit points. The unit stays alive, and each call is a further
  // event within the same frame.
  for (int i = 0; i < 20; ++i) company()->hurt(unit(0), 1.0);
  ASSERT_TRUE(company()->order(1, "wait", -1));
  ASSERT_TRUE(company()->upgrade(2));
  EXPECT_EQ(probe->exports, before) << "nothing is written during the frame";
  EXPECT_TRUE(game()->save_pending());
  ticks(1);
  EXPECT_EQ(probe->exports, before + 1);
  // Further steps without events must not write again, so the one request was used up by the one
  // write.
  ticks(3);
  EXPECT_EQ(probe->exports, before + 1);
}

}  // namespace

namespace {

TEST_F(Minions, TheMinimapMarksEachLivingUnitByItsPlaceInTheList) {
  begin();
  company()->close_menu();
  for (int i = 0; i < 3; ++i)
    company()->spawn(player()->global_position() + Vec3(2.0f + 3.0f * float(i), 0.0f, 2.0f), "Guard");
  // Far more than the Guard's 55, so the second unit is downed and drops out of the marks.
  company()->hurt(unit(1), 500.0);
  ticks(1);
  auto* nav = dynamic_cast<game::NavigationHud*>(game()->presentation->navigation);
  ASSERT_NE(nav, nullptr);
  engine::ui::DrawList list;
  // Building the draw list makes the interface draw itself, and that fills nav->drawn; without it
  // there would be no marks to read.
  engine::ui::Gui::of(*tree_).build(list);
  std::vector<std::string> marks;
  for (const auto& m : nav->drawn.minion_marks) marks.push_back(m.text);
  EXPECT_EQ(marks, (std::vector<std::string>{"M1", "M3"})) << "the downed second unit is skipped, not renumbered";
  // The third stands 6 m east of the first: 6 x 88 / 180 px further right on the map.
  ASSERT_EQ(nav->drawn.minion_marks.size(), 2u);
  // Mark 1 is "M3", because the downed unit leaves no gap in the list. The units were spawned 2, 5
  // and 8 m from the player, so the first and third are 6 m apart, which comes to about 2.93 px.
  EXPECT_NEAR(nav->drawn.minion_marks[1].box.position.x - nav->drawn.minion_marks[0].box.position.x,
              6.0f * 88.0f / 180.0f, 0.05f);
}

}  // namespace
