// The online game client against a server scripted by the test over loopback UDP:
// its status lines, which controls send what and when, the touch controls, and
// snapshots a hostile server may send.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/player.h"
#include "core/world.h"
#include "engine/io/files.h"
#include "engine/io/json.h"
#include "engine/net/remote_calls.h"
#include "engine/os/os.h"
#include "engine/render/label3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "services/network_world.h"
#include "tests/support/test_support.h"

using engine::InputEvent;
using engine::Json;
using engine::Vec2;
using engine::Vec3;
using game::NetworkWorld;
namespace net = engine::net;

namespace {

// The scripted server and the client's scene tree share the test's thread, and until() advances
// both in turn. SetUp registers handlers that record what the client sends, start() builds the
// tree with connection data on its root, and welcome() lets the client past authentication. Tests
// then feed input events or server calls and compare the recorded lists with the scene's own
// state.
class OnlineClient : public ::testing::Test {
protected:
  void SetUp() override {
    game::register_scenes();
    os_.set_debug_build(true);
    engine::set_user_dir_override(dir_.path());
    server = std::make_unique<net::RemoteServer>(NetworkWorld::protocol(), "ScriptedServer");
    // Port 0 lets the system pick a free one, which start() reads back through server->port().
    ASSERT_TRUE(server->listen(0, 4, "127.0.0.1"));
    // No answer goes out here, so the client stays unwelcomed until a test calls welcome(). A peer
    // other than 0 is how tests learn that the client has authenticated, and it is the id they
    // call back on.
    server->on_call("authenticate", [this](net::PeerId from, const net::Args& a) {
      peer = from;
      tickets.push_back(a[0].as_text());
    });
    server->on_call("request_action",
                    [this](net::PeerId, const net::Args& a) { actions.push_back(a[0].as_text()); });
    // Argument 1 holds the movement axes; the sequence number before it is not recorded.
    server->on_call("submit_input", [this](net::PeerId, const net::Args& a) { inputs.push_back(a[1].as_vec2()); });
  }
  // The tree goes first, while the server it talks to still exists. The directory override is
  // lifted last, once both are gone.
  void TearDown() override {
    tree_.reset();
    server.reset();
    engine::set_user_dir_override(std::nullopt);
  }

  // The online scene as the account screen starts it: the connection on the root.
  NetworkWorld* start(bool mobile, int port = -1) {
    // Set before the tree exists, so the scene finds the right platform from its first moment.
    os_.set_feature("mobile", mobile);
    tree_ = std::make_unique<engine::SceneTree>();
    tree_->root()->set_meta("online_connection",
                            Json{{"host", "127.0.0.1"}, {"port", port < 0 ? server->port() : port}, {"ticket", "T1"}});
    // EXPECT rather than ASSERT, because ASSERT macros need a function that returns void.
    EXPECT_TRUE(tree_->set_current_scene("scenes/online"));
    return world();
  }
  // Null once the current scene is of another type, so helpers that dereference it, such as
  // status() and tap(), need the online scene to be current.
  NetworkWorld* world() const { return dynamic_cast<NetworkWorld*>(tree_->current_scene()); }
  // Steps the tree and the server until `done` (true) or `seconds` pass.
  bool until(const std::function<bool()>& done, double seconds = 10) {
    // The condition is tested after a step, so one that already holds still costs a tick and a
    // poll. A time of zero or less returns false without testing it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      tree_->step_ticks(1);
      server->poll();
      if (done()) return true;
      // Each round is one tick however long it took, so ticks don't follow the clock: pump(0.4)
      // runs at most about 200 of them (0.4 s / 2 ms).
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // A condition that is never true makes until() use up its whole time.
  void pump(double seconds) {
    until([] { return false; }, seconds);
  }
  std::string status() const { return world()->status_label->text(); }
  // rfind from position 0 can match only at the start, which makes this a prefix test; text after
  // the line, such as health, doesn't matter.
  bool status_starts(const std::string& line) const { return status().rfind(line, 0) == 0; }
  // The peer id must be known before the call can be addressed. A failed ASSERT leaves this helper
  // only, and the calling test runs on.
  void welcome() {
    ASSERT_TRUE(until([&] { return peer != 0; }));
    server->call(peer, "welcome", {});
    ASSERT_TRUE(until([&] { return world()->ready; }));
  }
  void press(int key) {
    tree_->push_input(InputEvent::key_event(key, true));
    tree_->push_input(InputEvent::key_event(key, false));
  }
  void click() {
    tree_->push_input(InputEvent::mouse_button_event(engine::mouse_button::LEFT, true, {600, 300}));
    tree_->push_input(InputEvent::mouse_button_event(engine::mouse_button::LEFT, false, {600, 300}));
  }
  // A finger down and up on the touch button of that name.
  void tap(const char* name) {
    auto* b = world()->find_child_of<engine::ui::Button>(name, true);
    ASSERT_NE(b, nullptr) << name;
    // The centre is computed from the laid-out button, so the tap follows the layout: a button at
    // (100, 40) of size (80, 60) is hit at (140, 70).
    const Vec2 at = b->global_position() + b->size() * 0.5f;
    tree_->push_input(InputEvent::touch(0, true, at));
    tree_->push_input(InputEvent::touch(0, false, at));
  }
  // What the client does with every action control, after the cooldown-free
  // server has had time to hear it.
  std::vector<std::string> use_every_control(bool mobile) {
    // Cleared first, so the result holds only this round's actions, in the order the controls were
    // used.
    actions.clear();
    if (mobile) {
      for (const char* b : {"GATHER", "ATTACK", "SWORD+", "PICKAXE+", "HEAL"}) tap(b);
    } else {
      for (int k : {engine::key::E, engine::key::C, engine::key::P, engine::key::H}) press(k);
      click();
    }
    pump(0.4);
    return actions;
  }

  // Members are destroyed in reverse order: scoped_ refers to os_ and must go before it, and dir_
  // outlasts everything declared after it.
  testing_support::TempDir dir_{"vellmora-online-client"};
  engine::OS os_;
  engine::ScopedOsOverride scoped_{os_};
  std::unique_ptr<net::RemoteServer> server;
  std::unique_ptr<engine::SceneTree> tree_;
  // 0 until a client has authenticated.
  net::PeerId peer = 0;
  std::vector<std::string> tickets, actions;
  std::vector<Vec2> inputs;
};

}  // namespace

TEST_F(OnlineClient, StatusLinesFromConnectingToDisconnected) {
  NetworkWorld* w = start(false);
  // Only the client steps here. The server has not been polled yet, so the connecting line must
  // stand without any reply.
  tree_->step_ticks(1);
  EXPECT_TRUE(status_starts("Connecting...")) << status();
  // The ticket was read, sent once, and lingers nowhere.
  EXPECT_FALSE(tree_->root()->has_meta("online_connection"));
  ASSERT_TRUE(until([&] { return peer != 0; }));
  EXPECT_EQ(tickets, std::vector<std::string>{"T1"});
  EXPECT_TRUE(w->held_ticket.empty());
  // Being authenticated is not enough: until the welcome the line stays the same and no input is
  // sent.
  EXPECT_TRUE(status_starts("Connecting...")) << status();
  EXPECT_TRUE(inputs.empty());

  welcome();
  pump(0.1);
  // The two escaped bytes are the UTF-8 middle dot. The space after them also ends the hex escape,
  // which would otherwise take in following hex digits.
  EXPECT_TRUE(status_starts("Online \xC2\xB7 server-authoritative")) << status();
  EXPECT_FALSE(inputs.empty());

  server->close();
  ASSERT_TRUE(until([&] { return !w->ready; }));
  // A few more ticks give the label time to show the change after ready has dropped.
  pump(0.05);
  EXPECT_TRUE(status_starts("Server disconnected. Return to offline play.")) << status();
}

TEST_F(OnlineClient, NoServerAnswering) {
  // A port nobody listens on.
  net::RemoteServer other(NetworkWorld::protocol());
  // Listening and closing again yields a port number that was valid a moment ago and now has no
  // listener.
  ASSERT_TRUE(other.listen(0, 1, "127.0.0.1"));
  const int port = other.port();
  other.close();
  NetworkWorld* w = start(false, port);
  // Set before the first tick. Half a second keeps the failure well inside the 10 second wait
  // below.
  w->client->set_connect_timeout(0.5);
  ASSERT_TRUE(until([&] { return status_starts("Connection failed."); }, 10)) << status();
  EXPECT_EQ(status(), "Connection failed. Check server address and UDP firewall.");
}

TEST_F(OnlineClient, ActionsGoOutOnlyAfterWelcome) {
  for (bool mobile : {false, true}) {
    SCOPED_TRACE(mobile ? "touch buttons" : "keys and click");
    // The server outlives both rounds, so the first client's id must be forgotten or the wait
    // below would end at once.
    peer = 0;
    start(mobile);
    ASSERT_TRUE(until([&] { return peer != 0; }));
    EXPECT_TRUE(use_every_control(mobile).empty());
    welcome();
    // The lists differ only in order, which follows use_every_control(): E, C, P, H and the click
    // give mine, sword, pickaxe, heal and attack, while the touch buttons attack second.
    const std::vector<std::string> expected =
        mobile ? std::vector<std::string>{"mine", "attack", "sword", "pickaxe", "heal"}
               : std::vector<std::string>{"mine", "sword", "pickaxe", "heal", "attack"};
    EXPECT_EQ(use_every_control(mobile), expected);
    tree_.reset();
    // until() can't be used without a tree, so the server is polled alone for about 100 ms to
    // notice the departure before the next client comes.
    for (int i = 0; i < 20; ++i) {
      server->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

TEST_F(OnlineClient, ViewAndTheTurnAreaWorkBeforeWelcome) {
  NetworkWorld* w = start(true);
  game::Player* p = w->local_player;
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->mobile_mode);
  const int mode = p->camera_mode;
  tap("VIEW");
  pump(0.05);
  // The view cycles through three modes, so mode 2 wraps round to 0.
  EXPECT_EQ(p->camera_mode, (mode + 1) % 3);

  struct Case {
    const char* where;
    Vec2 at;
    bool turns;
  };
  // The points test each edge of the turn area separately: (300, 200) differs from the turning
  // point only in x, (700, 500) only in y, and (200, 500) in both.
  for (const Case& c : {Case{"upper right", {700, 200}, true}, Case{"lower left", {200, 500}, false},
                        Case{"left of the area", {300, 200}, false}, Case{"below the area", {700, 500}, false}}) {
    SCOPED_TRACE(c.where);
    const float yaw = p->yaw;
    tree_->push_input(InputEvent::drag(0, c.at, {40.0f, 0.0f}));
    pump(0.02);
    if (c.turns) {
      // A drag of 40 to the right lowers yaw by 0.2, which is 0.005 per unit.
      EXPECT_NEAR(p->yaw, yaw - 0.2f, 1e-4f);
    } else {
      EXPECT_FLOAT_EQ(p->yaw, yaw);
    }
  }
  EXPECT_TRUE(actions.empty());
}

TEST_F(OnlineClient, ReturnOfflineGoesBackToTheMainScene) {
  start(false);
  welcome();
  auto* back = world()->find_child_of<engine::ui::Button>("ReturnOffline", true);
  ASSERT_NE(back, nullptr);
  // Pressed directly, without a pointer event. The button belongs to the scene being left, so it
  // isn't used after the pump.
  back->press();
  pump(0.1);
  EXPECT_EQ(tree_->current_scene_name(), "scenes/main");
}

TEST_F(OnlineClient, SnapshotsPlaceOthersAndSurviveHostileShapes) {
  NetworkWorld* w = start(false);
  welcome();
  // Builds a complete, well-formed entry, the baseline for the broken ones further down.
  auto player = [](std::int64_t id, const char* name, Vec3 at) {
    net::Value e = net::Value::dict();
    e.set("id", id);
    e.set("name", name);
    e.set("position", at);
    e.set("velocity", Vec3(0.0f));
    e.set("yaw", 0.5);
    e.set("health", 80.0);
    e.set("stamina", 60.0);
    e.set("action", std::int64_t{0});
    return e;
  };
  net::Value good = net::Value::dict();
  net::Value players = net::Value::array();
  // The entry with the client's own id moves the local player; id 99 gets an avatar and a name
  // tag.
  players.push(player(w->client->id(), "Me", {1.0f, 2.0f, 3.0f}));
  players.push(player(99, "Other", {4.0f, 2.0f, 5.0f}));
  good.set("players", players);
  net::Value ores = net::Value::array();
  // The amounts match ore nodes by index, and 0 hides the node: ore 0 with 16 stays visible, ore 1
  // does not.
  for (std::int64_t n : {16, 0, 3}) ores.push(n);
  good.set("ores", ores);
  good.set("enemy_hp", std::int64_t{0});
  server->call(peer, "snapshot", {good});
  ASSERT_TRUE(until([&] { return w->has_snapshot; }));
  ASSERT_EQ(w->avatars.count(99), 1u);
  auto* tag = w->avatars[99]->find_child_of<engine::Label3D>("NameTag", false);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->text, "Other");
  EXPECT_EQ(w->avatars[99]->global_position(), Vec3(4.0f, 2.0f, 5.0f));
  EXPECT_EQ(w->local_player->global_position(), Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(w->ores[0].node->visible());
  EXPECT_FALSE(w->ores[1].node->visible());
  EXPECT_FALSE(w->enemy->visible());
  pump(0.05);
  EXPECT_NE(status().find("Health 80 \xC2\xB7 Stamina 60"), std::string::npos) << status();

  // Every field of the wrong type, at every depth.
  std::vector<net::Value> hostile;
  {
    // Here the containers are right and their contents wrong: entries that are no dictionary, an
    // id given as text, and entries for the client itself and for 99 with unusable fields.
    net::Value s = net::Value::dict();
    net::Value list = net::Value::array();
    list.push(std::int64_t{7});
    list.push("text");
    net::Value odd = net::Value::dict();
    odd.set("id", "99");
    odd.set("position", "here");
    list.push(odd);
    net::Value own = net::Value::dict();
    own.set("id", w->client->id());
    own.set("position", Vec2(1.0f));
    own.set("velocity", "fast");
    own.set("stamina", net::Value::array());
    own.set("health", net::Value::dict());
    own.set("action", 1.5);
    list.push(own);
    net::Value other = net::Value::dict();
    other.set("id", std::int64_t{99});
    other.set("name", std::int64_t{1});
    // The right type but not a finite place, so a type check alone would let it through.
    other.set("position", Vec3(std::numeric_limits<float>::infinity()));
    other.set("yaw", "north");
    list.push(other);
    s.set("players", list);
    net::Value bad_ores = net::Value::array();
    bad_ores.push("x");
    bad_ores.push(net::Value::dict());
    s.set("ores", bad_ores);
    net::Value inv = net::Value::dict();
    inv.set("gold", "a lot");
    s.set("inventory", inv);
    hostile.push_back(s);
  }
  {
    // Here the containers themselves have the wrong type, so no player entry can be read at all.
    net::Value s = net::Value::dict();
    s.set("players", std::int64_t{5});
    s.set("ores", "many");
    s.set("gathers", net::Value::dict());
    s.set("enemy", std::int64_t{3});
    s.set("enemy_hp", "dead");
    s.set("inventory", net::Value::array());
    s.set("rank", 2.5);
    s.set("xp", "lots");
    hostile.push_back(s);
  }
  // The order matters: the first snapshot still lists 99, so its avatar must stay, while the
  // second has no usable list and removes it.
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    server->call(peer, "snapshot", {hostile[i]});
    pump(0.1);
    if (i == 0) {
      // Positions that are no place keep the last ones.
      EXPECT_EQ(w->local_player->global_position(), Vec3(1.0f, 2.0f, 3.0f));
      ASSERT_EQ(w->avatars.count(99), 1u);
      EXPECT_EQ(w->avatars[99]->global_position(), Vec3(4.0f, 2.0f, 5.0f));
    }
  }
  // The client goes on.
  ASSERT_EQ(world(), w);
  // The same scene is still current and ready, so neither snapshot cost the client its connection.
  EXPECT_TRUE(w->ready);
  EXPECT_TRUE(std::isfinite(w->local_player->global_position().x));
  // A list that is not one shows nobody else.
  EXPECT_TRUE(w->avatars.empty());
}
