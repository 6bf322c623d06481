/*
 * Checks the server's rules for play, joining, snapshots and saving by calling NetworkWorld's
 * handlers directly. The fixture replaces the world's outgoing paths with recorders: requests to
 * the account service wait in a queue, while kicks, welcomes and snapshots leave just the peer's
 * number. A typical test joins a peer, sets fields of its actor, calls a handler or runs ticks,
 * and reads the state back. Since a reply comes when the test gives it, the time between request
 * and reply can be tested too. Files go to a temporary directory that outlasts a restart of the
 * world within one test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/io/files.h"
#include "engine/os/os.h"
#include "engine/physics/character_body_3d.h"
#include "engine/scene/scene_tree.h"
#include "services/network_world.h"
#include "tests/support/test_support.h"

using engine::Json;
using engine::Vec2;
using engine::Vec3;
using game::NetworkWorld;
using game::OnlineActor;

namespace {

// The server's region in a headless tree with a fake clock and a scripted
// account service; the handlers are driven directly.
class OnlineServer : public ::testing::Test {
protected:
  // The arguments, the clock and the user directory come before start(), so the world is created
  // with them in place.
  void SetUp() override {
    os_.set_user_arguments({"--server"});
    os_.set_ticks_msec(100000);
    engine::set_user_dir_override(dir_.path());
    start();
  }
  // The tree goes first, while the user directory still points to the temporary one.
  void TearDown() override {
    tree_.reset();
    engine::set_user_dir_override(std::nullopt);
  }
  // Also serves as a server restart in the middle of a test. The old tree is destroyed, so
  // references to its actors die with it, but the files, the clock and the recorded calls stay.
  void start() {
    tree_ = std::make_unique<engine::SceneTree>();
    auto w = std::make_unique<NetworkWorld>();
    // Cleared before add_child, so it is already off when the node enters the tree; the hooks
    // below can then be set before the world is used.
    w->autostart = false;
    world = static_cast<NetworkWorld*>(tree_->root()->add_child(std::move(w)));
    world->api_hook = [this](const std::string& path, const Json& data, engine::net::HttpMethod method,
                             std::function<void(const Json&)> done) {
      calls.push_back({path, data, method, std::move(done)});
    };
    world->disconnect_peer = [this](int p) { kicked.push_back(p); };
    world->send_welcome = [this](int p) { welcomed.push_back(p); };
    world->send_snapshot = [this](int p, const engine::net::Value&) { snapshots_to.push_back(p); };
  }
  // Answers the oldest request to the service.
  void answer(const Json& reply) {
    ASSERT_FALSE(calls.empty());
    // Taken off the queue before the reply is given, because a reply can queue another request at
    // once, as the follow-up save of a leaving player does.
    auto c = std::move(calls.front());
    calls.pop_front();
    c.done(reply);
  }
  // Takes a peer through the whole admission: connection, ticket, reply. The queue must be empty
  // beforehand, since answer() serves the oldest request. The reference holds as long as the world
  // keeps the actor.
  OnlineActor& join(int peer, std::int64_t account, const Json& state = Json::object()) {
    world->peer_connected(peer);
    world->authenticate(peer, "ticket" + std::to_string(peer));
    answer(Json{{"player_id", account}, {"name", "P" + std::to_string(account)}, {"revision", 0}, {"state", state}});
    return *world->actor(peer);
  }
  void place(OnlineActor& a, const Vec3& at) { a.body->teleport(at); }
  // Moves the clock before each step, so the step sees the new time. Tests that call step_ticks
  // themselves leave the clock standing.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      os_.advance_ticks_msec(16);
      tree_->step_ticks(1);
    }
  }

  // Keeps the reply callback, so a test can answer late, out of order or after the peer has gone.
  struct Call {
    std::string path;
    Json data;
    engine::net::HttpMethod method;
    std::function<void(const Json&)> done;
  };
  testing_support::TempDir dir_{"vellmora-online"};
  engine::OS os_;
  // Members are destroyed in reverse order, so the override ends after the tree is gone and before
  // os_ is.
  engine::ScopedOsOverride scoped_{os_};
  std::unique_ptr<engine::SceneTree> tree_;
  NetworkWorld* world = nullptr;
  std::deque<Call> calls;
  std::vector<int> kicked, welcomed, snapshots_to;
};

}  // namespace

// The positions in the lists matter as well as the values: the region file stores ores and gathers
// by index, without kind or place.
TEST_F(OnlineServer, TheRegionStartsFull) {
  EXPECT_EQ(world->ores[0].kind, "gold");
  EXPECT_EQ(world->ores[2].point, Vec3(2.0f, 0.0f, -27.0f));
  EXPECT_EQ(world->gathers[3].kind, "herb");
  EXPECT_EQ(world->gathers[5].point, Vec3(6.0f, 0.3f, -10.0f));
  EXPECT_EQ(world->enemy_hp, 90);
  EXPECT_EQ(world->enemy->global_position(), Vec3(8.0f, 1.0f, -10.0f));
}

TEST_F(OnlineServer, MiningTakesThePickaxeTierOrTheRestThenFallsToAGather) {
  OnlineActor& a = join(2, 11);
  a.pickaxe = 5;
  world->ores[0].remaining = 3;
  world->gathers[6].point = Vec3(-3.0f, 0.0f, -25.5f);  // a gather beside the gold
  // Beside the gold only: the diamond lies 2 m further on.
  const Vec3 spot(-3.0f, 0.0f, -27.0f);
  place(a, spot);
  world->apply_action(2, "mine");
  // Tier 5 would take 5, but 3 are left, so min(5, 3) = 3 go to the inventory. The request costs 8
  // stamina, 100 to 92.
  EXPECT_EQ(world->ores[0].remaining, 0);
  EXPECT_EQ(a.inventory["gold"], 3);
  EXPECT_EQ(a.xp, 4);
  EXPECT_DOUBLE_EQ(a.stamina, 92.0);
  EXPECT_EQ(a.action, 1);
  EXPECT_TRUE(engine::file_exists(NetworkWorld::WORLD_SAVE_PATH));  // the first ore mined makes the file
  // Cooldown: a second request 0.3 s later does nothing.
  ticks(18);
  // The ticks also simulate the body, so it is put back on the spot before each request.
  place(a, spot);
  world->apply_action(2, "mine");
  EXPECT_TRUE(world->gathers[6].available);
  // 18 + 30 = 48 ticks are 0.8 s, past the cooldown of 0.65 s; the 18 before were 0.3 s and fell
  // short.
  ticks(30);
  place(a, spot);
  world->apply_action(2, "mine");
  // The gold is used up, so the same action now reaches the gather, which gives 2 herbs and no
  // experience.
  EXPECT_FALSE(world->gathers[6].available);
  EXPECT_EQ(a.inventory["herb"], 2);
  EXPECT_EQ(a.action, 1);
  EXPECT_EQ(a.xp, 4);
}

TEST_F(OnlineServer, LowStaminaMinesTheGatherForFree) {
  OnlineActor& a = join(2, 11);
  world->gathers[6].point = Vec3(-2.0f, 0.0f, -25.5f);
  place(a, world->ores[0].point);
  // One below the 8 that mining an ore costs. No tick follows, so the stamina can be compared
  // exactly.
  a.stamina = 7.0;
  world->apply_action(2, "mine");
  EXPECT_EQ(world->ores[0].remaining, 16);
  EXPECT_EQ(a.inventory["herb"], 2);
  EXPECT_DOUBLE_EQ(a.stamina, 7.0);
}

TEST_F(OnlineServer, ForgeRulesAtTheCamp) {
  struct Row {
    const char* name;
    const char* action;
    float distance;
    int tier;
    int gold, diamond;
    int tier_after, gold_after, diamond_after;
  };
  // The rows that pay fit a price of 3 gold and 2 diamonds per current tier: 6 and 4 from tier 2,
  // 3 and 2 from tier 1. A refused request must leave tier and inventory as they were.
  const Row rows[] = {
      {"pays at 3.9 m", "sword", 3.9f, 2, 6, 4, 3, 0, 0},
      {"too far at 4 m", "sword", 4.0f, 2, 6, 4, 2, 6, 4},
      {"pickaxe 1 to 2", "pickaxe", 1.0f, 1, 3, 2, 2, 0, 0},
      {"short of diamond", "pickaxe", 1.0f, 1, 3, 1, 1, 3, 1},
      {"tier 5 is the top", "sword", 1.0f, 5, 99, 99, 5, 99, 99},
  };
  // Each row joins as a new peer with its own account, so no tier, inventory or cooldown carries
  // over.
  int peer = 2;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OnlineActor& a = join(peer, 100 + peer);
    (std::string(r.action) == "sword" ? a.rank : a.pickaxe) = r.tier;
    a.inventory["gold"] = r.gold;
    a.inventory["diamond"] = r.diamond;
    place(a, NetworkWorld::CAMP + Vec3(r.distance, 0.0f, 0.0f));
    world->apply_action(peer, r.action);
    EXPECT_EQ(std::string(r.action) == "sword" ? a.rank : a.pickaxe, r.tier_after);
    EXPECT_EQ(a.inventory["gold"], r.gold_after);
    EXPECT_EQ(a.inventory["diamond"], r.diamond_after);
    EXPECT_GT(a.cooldown, 0.0);  // every request starts the cooldown
    ++peer;
  }
}

TEST_F(OnlineServer, HealAndUnknownActions) {
  OnlineActor& a = join(2, 11);
  a.health = 80.0;
  a.inventory["herb"] = 1;
  world->apply_action(2, "heal");
  EXPECT_DOUBLE_EQ(a.health, 100.0);
  EXPECT_EQ(a.inventory["herb"], 0);
  // Cleared by hand, or the running cooldown would swallow the next request. The unknown action
  // then still costs the full 0.65 s.
  a.cooldown = 0.0;
  world->apply_action(2, "dance");
  EXPECT_DOUBLE_EQ(a.cooldown, 0.65);
  world->apply_action(99, "heal");  // no actor: nothing
}

TEST_F(OnlineServer, TheEnemyFallsToZeroAndStaysDefeatedAcrossARestart) {
  OnlineActor& a = join(2, 11);
  // Few enough that one blow must stop at 0 and not go below it. The kill brings 2 hides and 20
  // experience, and the blow costs 10 stamina.
  world->enemy_hp = 8;
  place(a, world->enemy->global_position() + Vec3(1.0f, 0.0f, 0.0f));
  world->apply_action(2, "attack");
  EXPECT_EQ(world->enemy_hp, 0);
  EXPECT_EQ(a.inventory["hide"], 2);
  EXPECT_EQ(a.xp, 20);
  EXPECT_DOUBLE_EQ(a.stamina, 90.0);
  ticks(1);
  EXPECT_FALSE(world->enemy->visible());
  EXPECT_EQ(world->enemy->collision_layer(), 0u);
  // A new server loads the region file: the enemy stays defeated.
  start();
  // Autostart is off, so the test asks for the load itself. `a` belonged to the old world and may
  // not be used from here on.
  ASSERT_TRUE(world->load_world_state());
  EXPECT_EQ(world->enemy_hp, 0);
}

TEST_F(OnlineServer, TheEnemyHuntsOutsideTheCampOnly) {
  OnlineActor& a = join(2, 11);
  // Beside the camp (5 m or less from it) nobody is chosen, even at 1 m.
  world->enemy->teleport(NetworkWorld::CAMP + Vec3(1.0f, 0.0f, 0.0f));
  place(a, NetworkWorld::CAMP + Vec3(1.5f, 0.0f, 0.0f));
  // With the timer run out and the player half a metre away, the camp is what holds the bite back.
  world->enemy_attack_timer = 0.0;
  world->step_enemy(1.0 / 60.0);
  EXPECT_DOUBLE_EQ(a.health, 100.0);
  // Outside it, within 2 m: a bite of 8 and 1.4 s until the next.
  world->enemy->teleport(Vec3(20.0f, 5.0f, 20.0f));
  place(a, Vec3(20.0f, 5.0f, 21.0f));
  world->step_enemy(1.0 / 60.0);
  EXPECT_DOUBLE_EQ(a.health, 92.0);
  EXPECT_NEAR(world->enemy_attack_timer, 1.4, 1e-9);
  // At distance 0 the direction is zero, not NaN.
  world->enemy->teleport(Vec3(25.0f, 5.0f, 25.0f));
  place(a, Vec3(25.0f, 5.0f, 25.0f));
  world->step_enemy(1.0 / 60.0);
  // Normalizing a zero vector by dividing by its length would give NaN, which would spread from
  // the velocity into the position.
  const Vec3 v = world->enemy->velocity();
  EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.z));
  EXPECT_FLOAT_EQ(v.x, 0.0f);
}

TEST_F(OnlineServer, MovementStopsWhenInputsStopAndAFallReturnsToCamp) {
  OnlineActor& a = join(2, 11);
  place(a, Vec3(10.0f, 8.0f, 10.0f));
  ticks(60);  // land
  // Number 0 is accepted as a first input, so a new actor's counter has to start below 0.
  world->submit_input(2, 0, Vec2(1.0f, 0.0f), 0.0, false, false);
  ticks(5);
  EXPECT_GT(std::abs(a.body->velocity().x), 4.0f);
  // Together with the 5 ticks before, the clock is now 27 x 16 = 432 ms past the input, and the
  // held direction no longer counts.
  ticks(22);  // 350 ms after the last input
  EXPECT_FLOAT_EQ(a.body->velocity().x, 0.0f);
  // A fall below -10 m: back at the camp with full health, inventory kept.
  a.inventory["ruby"] = 7;
  a.body->teleport(Vec3(0.0f, -11.0f, 0.0f));
  ticks(1);
  EXPECT_NEAR(a.body->global_position().x, -4.0f, 0.01f);
  EXPECT_NEAR(a.body->global_position().z, 10.0f, 0.01f);
  EXPECT_EQ(a.inventory["ruby"], 7);
}

TEST_F(OnlineServer, InputChecks) {
  OnlineActor& a = join(2, 11);
  world->submit_input(2, 5, Vec2(3.0f, 4.0f), 4.0, false, true);
  EXPECT_EQ(a.sequence, 5);
  // The axes (3, 4) have length 5 and are scaled to length 1: 3/5 = 0.6 and 4/5 = 0.8. Otherwise a
  // client could ask for more than full speed.
  EXPECT_NEAR(a.axes.x, 0.6f, 1e-6);
  EXPECT_NEAR(a.axes.y, 0.8f, 1e-6);
  // The yaw is wrapped by a full turn: 4.0 - 6.283 is about -2.283, back between -pi and pi.
  EXPECT_NEAR(a.yaw, 4.0 - 2.0 * std::numbers::pi, 1e-9);
  EXPECT_TRUE(a.run);
  // An older number and a repeated one are both dropped, so late or doubled packets cannot undo a
  // newer input.
  world->submit_input(2, 4, Vec2(0.0f), 0.0, false, false);
  world->submit_input(2, 5, Vec2(0.0f), 0.0, false, false);
  EXPECT_NEAR(a.axes.x, 0.6f, 1e-6);
  // A number may run ahead of the last one by 10000 at most: 10006 is refused after 5, 10005 is
  // taken.
  world->submit_input(2, 5 + 10001, Vec2(0.0f), 0.0, false, false);
  EXPECT_EQ(a.sequence, 5);
  world->submit_input(2, 5 + 10000, Vec2(0.0f), 0.0, true, false);
  EXPECT_EQ(a.sequence, 10005);
  // A jump request waits for the next step, also when a later input has none.
  world->submit_input(2, 10006, Vec2(0.0f), 0.0, false, false);
  EXPECT_TRUE(a.jump);
  // The window is computed in 64 bits: no overflow near the top.
  a.sequence = std::numeric_limits<std::int64_t>::max() - 5;
  world->submit_input(2, std::numeric_limits<std::int64_t>::min(), Vec2(0.0f), 0.0, false, false);
  EXPECT_EQ(a.sequence, std::numeric_limits<std::int64_t>::max() - 5);
  // Non-finite values are ignored.
  a.sequence = 0;
  // Number 1 would be next after 0, so it is the values that get these inputs refused. The counter
  // stays, and a proper input numbered 1 could still follow.
  world->submit_input(2, 1, Vec2(NAN, 0.0f), 0.0, false, false);
  world->submit_input(2, 1, Vec2(0.0f), INFINITY, false, false);
  EXPECT_EQ(a.sequence, 0);
  // No actor: nothing.
  world->submit_input(3, 1, Vec2(0.0f), 0.0, false, false);
}

TEST_F(OnlineServer, JoiningRules) {
  // A ticket over 100 characters is ignored; the time limit drops the peer.
  world->peer_connected(2);
  world->authenticate(2, std::string(101, 'a'));
  EXPECT_TRUE(calls.empty());
  // One millisecond past the 10 s limit; the peer is dropped by the next tick, not by the clock
  // itself.
  os_.advance_ticks_msec(10001);
  tree_->step_ticks(1);
  EXPECT_EQ(kicked, std::vector<int>{2});

  // A second authenticate during the exchange is ignored.
  world->peer_connected(3);
  world->authenticate(3, "t");
  world->authenticate(3, "t");
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls.front().path, "/internal/game/consume");
  EXPECT_EQ(calls.front().data, (Json{{"ticket", "t"}}));
  answer(Json{{"player_id", 7}, {"name", "Ana"}, {"revision", 3}, {"state", Json::object()}});
  ASSERT_NE(world->actor(3), nullptr);
  EXPECT_EQ(welcomed, std::vector<int>{3});
  EXPECT_EQ(world->actor(3)->revision, 3);
  // A peer that already has an actor cannot start another exchange, so no request goes out.
  world->authenticate(3, "t");
  EXPECT_TRUE(calls.empty());

  // The same account from another peer is turned away, also while its last save is in flight.
  world->peer_connected(4);
  world->authenticate(4, "t");
  answer(Json{{"player_id", 7}, {"name", "Ana"}});
  EXPECT_EQ(world->actor(4), nullptr);
  EXPECT_EQ(kicked.back(), 4);
  world->peer_disconnected(3);
  ASSERT_EQ(calls.size(), 1u);  // the final save
  world->peer_connected(5);
  world->authenticate(5, "t");
  // Answers the newest request out of turn. The oldest is the final save of account 7, which has
  // to stay open for the account to count as taken.
  calls.back().done(Json{{"player_id", 7}, {"name", "Ana"}});
  calls.pop_back();
  EXPECT_EQ(kicked.back(), 5);

  // A peer that leaves during its exchange gets nothing.
  world->peer_connected(6);
  world->authenticate(6, "t");
  world->peer_disconnected(6);
  // The reply comes after the peer has left, so the world has to check that the peer is still
  // there before it makes an actor.
  calls.back().done(Json{{"player_id", 8}, {"name", "Bo"}});
  calls.pop_back();
  EXPECT_EQ(world->actor(6), nullptr);
  EXPECT_EQ(welcomed.size(), 1u);
}

TEST_F(OnlineServer, AConsumeReplyOfTheWrongShapeTurnsThePlayerAway) {
  // The empty object is also what a failed request looks like in these tests. Each other row
  // spoils one field: an id that is zero, fractional or text, a name that is no text, a revision
  // that is negative or fractional, a state that is no object.
  const Json replies[] = {
      Json::object(),
      Json{{"player_id", 0}, {"name", "A"}},
      Json{{"player_id", 1.5}, {"name", "A"}},
      Json{{"player_id", "1"}, {"name", "A"}},
      Json{{"player_id", 1}, {"name", 5}},
      Json{{"player_id", 1}, {"name", "A"}, {"revision", -1}},
      Json{{"player_id", 1}, {"name", "A"}, {"revision", 0.5}},
      Json{{"player_id", 1}, {"name", "A"}, {"state", Json::array()}},
  };
  int peer = 2;
  for (const Json& r : replies) {
    SCOPED_TRACE(r.dump());
    world->peer_connected(peer);
    world->authenticate(peer, "t");
    answer(r);
    EXPECT_EQ(world->actor(peer), nullptr);
    EXPECT_EQ(kicked.back(), peer);
    ++peer;
  }
}

TEST_F(OnlineServer, AJoinReadsTheStateWithItsClampsAndLegacyKinds) {
  const Json state{{"inventory", Json{{"gold", 5}, {"copper", 2}, {"iron", 1}, {"wood", 1e9}, {"herb", -3}}},
                   {"rank", 9},
                   {"pickaxe", 0},
                   {"xp", 12},
                   {"x", 300.0},
                   {"z", -2.0}};
  OnlineActor& a = join(2, 11, state);
  // Old kinds are added to the new ones: copper to gold, 5 + 2 = 7, and iron to diamond. Amounts
  // are held between 0 and 99999.
  EXPECT_EQ(a.inventory["gold"], 7);
  EXPECT_EQ(a.inventory["diamond"], 1);
  EXPECT_EQ(a.inventory["wood"], 99999);
  EXPECT_EQ(a.inventory["herb"], 0);
  // Tiers are held between 1 and 5, so 9 becomes 5 and the pickaxe's 0 becomes 1.
  EXPECT_EQ(a.rank, 5);
  EXPECT_EQ(a.pickaxe, 1);
  // x is cut from 300 to 45 to stay inside the region, while z is in range and kept.
  EXPECT_EQ(a.body->global_position(), Vec3(45.0f, 2.0f, -2.0f));
  EXPECT_EQ(a.name, "P11");
}

TEST_F(OnlineServer, TheClocksCountTicks) {
  join(2, 11);
  // Ten snapshots a second: every 6th tick.
  world->actors[0]->dirty = false;
  tree_->step_ticks(60);
  EXPECT_EQ(snapshots_to.size(), 10u);
  // The save clock offers every actor each 600 ticks.
  world->actors[0]->dirty = true;
  // 60 + 539 = 599 ticks, one short of the save; the single tick after it is the 600th.
  tree_->step_ticks(600 - 60 - 1);
  EXPECT_TRUE(calls.empty());
  tree_->step_ticks(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls.front().method, engine::net::HttpMethod::Put);
  EXPECT_EQ(calls.front().path, "/internal/game/players/11");
}

TEST_F(OnlineServer, SnapshotsListConnectedPlayersAndTheReceiversOwnFields) {
  OnlineActor& a = join(2, 11);
  OnlineActor& b = join(3, 12);
  a.inventory["gold"] = 4;
  b.rank = 3;
  // The player list is built once and shared by the receivers; snapshot_for adds what belongs to
  // one receiver, such as the inventory and the rank.
  auto players = world->snapshot_players();
  ASSERT_EQ(players.as_array().size(), 2u);
  EXPECT_EQ(players.as_array()[0].get("id")->as_int(), 2);
  EXPECT_EQ(players.as_array()[1].get("name")->as_text(), "P12");
  auto sa = world->snapshot_for(a, players);
  auto sb = world->snapshot_for(b, players);
  EXPECT_EQ(sa.get("inventory")->get("gold")->as_int(), 4);
  EXPECT_EQ(sb.get("inventory")->get("gold")->as_int(), 0);
  EXPECT_EQ(sb.get("rank")->as_int(), 3);
  EXPECT_EQ(sa.get("ores")->as_array().size(), 3u);
  EXPECT_EQ(sa.get("gathers")->as_array().size(), 8u);
  EXPECT_EQ(sa.get("enemy_hp")->as_int(), 90);
  // A player who left is no longer listed and leaves collision at once.
  world->peer_disconnected(3);
  EXPECT_EQ(world->snapshot_players().as_array().size(), 1u);
  // `b` can still be read, because the actor is kept until its final save is confirmed, and no
  // reply has been given.
  EXPECT_EQ(b.body->collision_layer(), 0u);
}

TEST_F(OnlineServer, RegionFileChecks) {
  struct Row {
    const char* name;
    const char* text;
    bool loads;
  };
  // Each refused row breaks one rule. A real such as 3.0 passes as the integer 3, while 3.5
  // refuses the whole file.
  const Row rows[] = {
      {"whole reals", R"({"version":1,"ores":[16,3.0,0],"gathers":[true,true,false,true,true,true,true,true],"enemy_hp":40})", true},
      {"a fraction", R"({"version":1,"ores":[16,3.5,0],"gathers":[true,true,true,true,true,true,true,true],"enemy_hp":40})", false},
      {"version 2", R"({"version":2,"ores":[16,3,0],"gathers":[true,true,true,true,true,true,true,true],"enemy_hp":40})", false},
      {"seven gathers", R"({"version":1,"ores":[16,3,0],"gathers":[true,true,true,true,true,true,true],"enemy_hp":40})", false},
      {"no enemy_hp", R"({"version":1,"ores":[16,3,0],"gathers":[true,true,true,true,true,true,true,true]})", false},
      {"ore above 16", R"({"version":1,"ores":[17,3,0],"gathers":[true,true,true,true,true,true,true,true],"enemy_hp":40})", false},
      {"hp above 90", R"({"version":1,"ores":[16,3,0],"gathers":[true,true,true,true,true,true,true,true],"enemy_hp":91})", false},
      {"a gather as 1", R"({"version":1,"ores":[16,3,0],"gathers":[1,true,true,true,true,true,true,true],"enemy_hp":40})", false},
      {"not JSON", "{", false},
      {"an array", "[]", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh world for each row, so values loaded by an earlier one cannot show up in the checks.
    start();
    ASSERT_TRUE(engine::write_file_atomic(NetworkWorld::WORLD_SAVE_PATH, r.text).ok());
    EXPECT_EQ(world->load_world_state(), r.loads);
    if (r.loads) {
      EXPECT_EQ(world->ores[1].remaining, 3);
      EXPECT_FALSE(world->gathers[2].available);
      EXPECT_EQ(world->enemy_hp, 40);
    } else {
      // A refused file changes nothing, not even through its valid parts: with enemy_hp 91 the
      // good ore count of 3 is not taken over. Everything has to be checked before anything is
      // assigned.
      EXPECT_EQ(world->ores[1].remaining, 16);
      EXPECT_EQ(world->enemy_hp, 90);
    }
  }
}

TEST_F(OnlineServer, TheJournalHoldsOneEntryPerAccountUntilItIsConfirmed) {
  OnlineActor& a = join(2, 11);
  a.inventory["gold"] = 1;
  world->_save_actor(2);
  ASSERT_EQ(calls.size(), 1u);
  const Json first = calls.front().data;
  EXPECT_EQ(first["revision"], 0);
  EXPECT_EQ(first["state"]["inventory"]["gold"], 1);
  EXPECT_EQ(first["save_id"].get<std::string>().size(), 32u);
  // Journalled before it was sent.
  auto journal = engine::parse_json(*engine::read_file(NetworkWorld::OUTBOX_PATH));
  // The key is the account, 11, and not the peer, 2, since a peer number means nothing after a
  // restart.
  EXPECT_EQ((*journal)["11"], first);
  // The save fails while the player goes on: the same entry goes again.
  answer(Json::object());
  EXPECT_TRUE(a.dirty);
  a.inventory["gold"] = 5;
  world->_save_actor(2);
  ASSERT_EQ(calls.size(), 1u);
  // The entry goes again unchanged, with the same save_id and gold still 1. The first attempt may
  // have been stored with just its reply lost, and the id lets the service recognize the repeat.
  EXPECT_EQ(calls.front().data, first);
  answer(Json{{"revision", 1}});
  EXPECT_EQ(a.revision, 1);
  EXPECT_TRUE(a.dirty);  // the newer state still waits
  journal = engine::parse_json(*engine::read_file(NetworkWorld::OUTBOX_PATH));
  EXPECT_TRUE(journal->empty());
  // The next save carries the newest state and the new revision.
  world->_save_actor(2);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls.front().data["revision"], 1);
  EXPECT_EQ(calls.front().data["state"]["inventory"]["gold"], 5);
  // A different state is a new save and needs its own id, or it could pass for a repeat of the
  // first.
  EXPECT_NE(calls.front().data["save_id"], first["save_id"]);
}

TEST_F(OnlineServer, ALeavingPlayerStaysUntilASaveIsConfirmed) {
  join(2, 11);
  world->actors[0]->dirty = false;  // nothing done since the last save
  world->peer_disconnected(2);
  ASSERT_EQ(calls.size(), 1u);  // leaving still saves once
  answer(Json::object());       // the service is down
  ASSERT_NE(world->actor(2), nullptr);
  // Sends the journalled entry again, not the current state, so its confirmation alone does not
  // release the actor.
  world->_save_actor(2);
  // The journalled entry is confirmed; the newest state follows at once as its own entry.
  answer(Json{{"revision", 1}});
  ASSERT_NE(world->actor(2), nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls.front().data["revision"], 1);
  // Confirms the newest state. With nothing left to save, the actor is removed and the account is
  // free to join again.
  answer(Json{{"revision", 2}});
  EXPECT_EQ(world->actor(2), nullptr);
  EXPECT_TRUE(world->actors.empty());
}

TEST_F(OnlineServer, DrainingJournalsEveryDirtyActorAndAdmitsNobody) {
  OnlineActor& a = join(2, 11);
  a.inventory["jade"] = 3;
  // Connected but without a ticket, so it has no state to keep and is simply dropped by the drain.
  world->peer_connected(9);
  world->drain();
  EXPECT_EQ(kicked.back(), 9);
  // The journal is read without any reply from the service: draining puts the state on disk first,
  // so an unreachable service loses nothing.
  auto journal = engine::parse_json(*engine::read_file(NetworkWorld::OUTBOX_PATH));
  ASSERT_TRUE(journal->contains("11"));
  EXPECT_EQ((*journal)["11"]["state"]["inventory"]["jade"], 3);
  EXPECT_TRUE(engine::file_exists(NetworkWorld::WORLD_SAVE_PATH));
  world->peer_connected(10);
  EXPECT_EQ(kicked.back(), 10);
}
