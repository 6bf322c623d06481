// The online world end to end: the real account service on a temporary SQLite
// store, the real dedicated server and real probing clients, over loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/io/json.h"
#include "engine/net/http_client.h"
#include "engine/net/remote_calls.h"
#include "services/network_world.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace {

using engine::Json;
using testing_support::ChildProcess;
using testing_support::EnvChanges;
using testing_support::TempDir;

// 36 characters, above the minimum of 32 that the server asks for. The account service, the game
// server and the test's own consume request must all use the same key.
const std::string kKey = "online-suite-key-0123456789-abcdefgh";
const std::string kPassword = "correct horse battery";

// A UDP port on 127.0.0.1 that was free a moment ago.
int free_udp_port() {
  // The address starts zeroed, so bind is asked for port 0 and the system chooses one. getsockname
  // then writes the choice back into the same structure, in network byte order.
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // Passed in as the size of the buffer and overwritten with the size of the address.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// The defaults stay when no response is handed over; body also stays null when the response isn't
// JSON.
struct Reply {
  int status = 0;
  Json body;
};

// Turns the asynchronous client into a blocking call. The callback writes into a local by
// reference, so wait() has to come before the return.
Reply request(engine::net::HttpMethod method, const std::string& url, const Json& body,
              std::vector<engine::net::HttpHeader> headers = {}) {
  auto& client = engine::net::HttpClient::shared();
  engine::net::HttpRequestOptions o;
  o.method = method;
  o.url = url;
  o.headers = std::move(headers);
  o.headers.push_back({"Content-Type", "application/json"});
  // Null sends an empty body, whereas Json::object() sends {}.
  o.body = body.is_null() ? "" : engine::write_json(body);
  o.timeout_seconds = 30;
  Reply reply;
  const auto id = client.send(std::move(o), [&reply](const engine::net::HttpResponse& r) {
    reply.status = r.status;
    auto parsed = engine::parse_json(r.body);
    if (parsed) reply.body = *parsed;
  });
  // Longer than the request's own 30 seconds, so that the request's timeout comes first.
  client.wait(id, 40);
  return reply;
}


// A player driven by the test over the engine's UDP layer: it sends input at
// 20 Hz and action requests, and reads the server's snapshots.
struct Bot {
  // The handlers are in place before connect() is called, so none of these events can be missed.
  // The ticket moves into the connection handler and is sent as soon as the link is up.
  explicit Bot(int port, std::string ticket) : client(game::NetworkWorld::protocol(), "Bot") {
    client.on_connected([this, t = std::move(ticket)](engine::net::PeerId) { client.call("authenticate", {t}); });
    client.on_call("welcome", [this](engine::net::PeerId, const engine::net::Args&) { welcomed = true; });
    // Each snapshot replaces the one before it, and the readers below look only at the latest.
    client.on_call("snapshot", [this](engine::net::PeerId, const engine::net::Args& a) { snapshot = a[0]; });
    client.connect("127.0.0.1", static_cast<std::uint16_t>(port));
  }
  // One 50 ms step: `goal` is walked towards (yaw 0: +x right, +z back).
  void step(engine::Vec3 goal, const char* action = nullptr) {
    engine::Vec2 axes(0.0f);
    // Before the first snapshot position() is the origin, so the direction is then measured from
    // there.
    const engine::Vec3 to = goal - position();
    // Height is ignored and the bot stops within 1 unit of the goal. An offset of (3, 4) has
    // length 5 and becomes axes (0.6, 0.8); a zero offset must not reach normalize, which would
    // divide by zero.
    if (engine::Vec2(to.x, to.z) != engine::Vec2(0.0f) && glm::length(engine::Vec2(to.x, to.z)) > 1.0f)
      axes = glm::normalize(engine::Vec2(to.x, to.z));
    if (welcomed && client.is_connected()) {
      // The sequence number rises by one for each input sent, starting at 1, and stands still
      // while the bot isn't welcomed or connected.
      client.call("submit_input", {++sequence, axes, 0.0, false, true});
      if (action) client.call("request_action", {std::string(action)});
    }
    // Handles incoming calls for 50 ms, which gives the 20 inputs a second.
    pump(0.05);
  }
  void pump(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polls at least once, even for a time of zero.
    do {
      client.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
  }
  // Finds this client's entry by its id, or null until a snapshot lists it. The pointer reaches
  // into the snapshot, so it holds only until the next poll may replace that.
  const engine::net::Value* own() const {
    const engine::net::Value* players = snapshot.get("players");
    if (!players || !players->is(engine::net::ValueType::Array)) return nullptr;
    for (const auto& e : players->as_array())
      if (const auto* id = e.get("id"); id && id->as_int() == client.id()) return &e;
    return nullptr;
  }
  engine::Vec3 position() const {
    const auto* e = own();
    const auto* p = e ? e->get("position") : nullptr;
    return p ? p->as_vec3() : engine::Vec3(0.0f);
  }
  // A missing field gives -1, which keeps it apart from a real 0: a loop waiting for enemy_hp to
  // reach 0 doesn't end just because no snapshot has come.
  std::int64_t field(const char* key) const {
    const auto* v = snapshot.get(key);
    return v ? v->as_int() : -1;
  }
  // Also -1 when the list is missing or shorter than the index.
  std::int64_t ore(std::size_t i) const {
    const auto* v = snapshot.get("ores");
    return v && v->is(engine::net::ValueType::Array) && v->as_array().size() > i ? v->as_array()[i].as_int() : -1;
  }
  std::int64_t held(const char* kind) const {
    const auto* inv = snapshot.get("inventory");
    const auto* v = inv ? inv->get(kind) : nullptr;
    return v ? v->as_int() : -1;
  }
  bool wait_welcome(double seconds) {
    // Waits for the welcome and for the bot's own entry, since position() has nothing real to
    // return before that. Time is counted in pumps, so 20 seconds are about 400 of them.
    for (double t = 0; t < seconds && !(welcomed && own()); t += 0.05) pump(0.05);
    return welcomed && own();
  }

  engine::net::RemoteClient client;
  bool welcomed = false;
  std::int64_t sequence = 0;
  engine::net::Value snapshot;
};

// Each test gets its own account service process on an empty store. Tests obtain tickets from it
// over HTTP, start the game server as a second process pointed at it, and then join with probe
// processes or a Bot. What must last from one server run to the next lives in server_dir_, which
// every start in a test shares.
class OnlineWorldE2E : public ::testing::Test {
protected:
  void SetUp() override {
    // Port 0 again: the service picks a port and prints it in its ready line.
    accounts_ = ChildProcess::start({VELLMORA_ACCOUNTS_BIN, "--listen", "127.0.0.1:0", "--data", data_.str()},
                                    {{"GAME_SERVER_KEY", kKey}}, logs_.str() + "/accounts.out",
                                    logs_.str() + "/accounts.err");
    ASSERT_NE(accounts_, nullptr);
    auto line = accounts_->wait_for_line("Account service ready on ", 30);
    ASSERT_TRUE(line) << accounts_->stderr_text();
    api_ = "http://127.0.0.1:" + line->substr(line->rfind(':') + 1);
  }

  // A new account's ticket for the online world.
  std::string ticket(const std::string& name) {
    // The counter keeps addresses apart within a process and the process id between processes, so
    // the same name can be used again.
    static int n = 0;
    const std::string email = name + std::to_string(::getpid()) + "-" + std::to_string(n++) + "@example.com";
    auto r = request(engine::net::HttpMethod::Post, api_ + "/v1/accounts",
                     Json{{"email", email}, {"password", kPassword}, {"display_name", name},
                          {"password_confirmation", kPassword}});
    EXPECT_EQ(r.status, 201) << r.body.dump();
    const std::string token = engine::read_string(r.body, "token", "");
    // Kept so that a test can later get another ticket for the same account through ticket_of().
    tokens_[name] = token;
    return ticket_of(token);
  }
  // Another ticket for an account made by ticket().
  std::string ticket_of(const std::string& token) {
    // The session token identifies the account, so the request body is an empty object.
    auto t = request(engine::net::HttpMethod::Post, api_ + "/v1/game_ticket", Json::object(),
                     {{"Authorization", "Bearer " + token}});
    EXPECT_EQ(t.status, 200) << t.body.dump();
    return engine::read_string(t.body, "ticket", "");
  }

  EnvChanges server_env(int port) const {
    // Read when a server starts, so service_url_ must be set before start_server() is called.
    return {{"VELLMORA_API_URL", (service_url_.empty() ? api_ : service_url_) + "/"}, {"GAME_SERVER_KEY", kKey}, {"GAME_PORT", std::to_string(port)},
            {"VELLMORA_USER_DIR", server_dir_.str()}};
  }
  // The tag only names the log files, so two starts in one test keep separate logs. The user
  // directory is the same for both, which lets the second find the first one's region file and
  // journal.
  std::unique_ptr<ChildProcess> start_server(int port, const std::string& tag = "server") {
    return ChildProcess::start({VELLMORA_GAME_BIN, "--server"}, server_env(port), logs_.str() + "/" + tag + ".out",
                               logs_.str() + "/" + tag + ".err");
  }
  // The probe gets its target and ticket through the environment, and its exit code is its
  // verdict.
  std::unique_ptr<ChildProcess> start_probe(int port, const std::string& ticket, const std::string& tag) {
    return ChildProcess::start({VELLMORA_GAME_BIN, "--network-probe", "--headless"},
                               {{"GAME_TEST_HOST", "127.0.0.1"}, {"GAME_TEST_PORT", std::to_string(port)},
                                {"GAME_TEST_TICKET", ticket}, {"VELLMORA_USER_DIR", probe_dir_.str()}},
                               logs_.str() + "/" + tag + ".out", logs_.str() + "/" + tag + ".err");
  }
  // The directories are declared before the process handle and so are destroyed after it.
  TempDir logs_{"vellmora-online-logs"};
  TempDir data_{"vellmora-online-accounts"};
  TempDir server_dir_{"vellmora-online-server"};
  TempDir probe_dir_{"vellmora-online-probe"};
  std::unique_ptr<ChildProcess> accounts_;
  std::string api_;
  // When set, the server reaches the service through the test's loopback server.
  std::string service_url_;
  std::map<std::string, std::string> tokens_;  // name -> session token
};

}  // namespace

TEST_F(OnlineWorldE2E, TwoProbesSeeEachOther) {
  const int port = free_udp_port();
  auto server = start_server(port);
  ASSERT_NE(server, nullptr);
  // The probes start only after this line, when the port is bound and the server accepts players.
  auto ready = server->wait_for_line("Dedicated server ready on UDP ", 60);
  ASSERT_TRUE(ready) << server->stderr_text();
  EXPECT_EQ(*ready, "Dedicated server ready on UDP " + std::to_string(port));

  auto a = start_probe(port, ticket("Ana"), "probe-a");
  auto b = start_probe(port, ticket("Bo"), "probe-b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both are already running at this point, so waiting for one after the other doesn't keep them
  // from meeting.
  EXPECT_EQ(a->wait(90), 0) << a->stdout_text() << a->stderr_text();
  EXPECT_EQ(b->wait(90), 0) << b->stdout_text() << b->stderr_text();
  EXPECT_NE(a->stdout_text().find("PROBE snapshot players=2"), std::string::npos);
  EXPECT_NE(b->stdout_text().find("PROBE snapshot players=2"), std::string::npos);
  // Players are numbered from 2. Which probe gets which number depends on who connects first, so
  // both lines are looked for without tying them to a name.
  EXPECT_NE(server->stdout_text().find("Player joined: 2"), std::string::npos) << server->stdout_text();
  EXPECT_NE(server->stdout_text().find("Player joined: 3"), std::string::npos) << server->stdout_text();

  // SIGTERM: exit 0, the region file written, the journal delivered by the next start.
  EXPECT_EQ(server->stop(SIGTERM, 30), 0) << server->stderr_text();
  // Checked after the process has ended, when the file must be complete.
  EXPECT_TRUE(std::filesystem::exists(server_dir_.path() / "online_region_state.json"));
}

// Runs the server once per broken setup and expects exit code 1, the matching message and no ready
// line.
TEST_F(OnlineWorldE2E, StartUpFailures) {
  testing_support::HttpTestServer service;
  ASSERT_TRUE(service.start());
  testing_support::ScriptedReply refused;
  refused.status = 500;
  refused.body = "{}";
  // Player 7 is the one in valid_entry, so delivering that journal entry meets this refusal.
  service.reply("PUT", "/internal/game/players/7", refused);
  const std::string valid_entry =
      R"({"7":{"revision":0,"state":{"inventory":{}},"save_id":"0123456789abcdef0123456789abcdef"}})";
  // prepare puts files in the user directory before the start and may be null. before_requests
  // says that the server has to give up without having contacted the service.
  struct Case {
    const char* name;
    EnvChanges env;
    std::function<void(const std::filesystem::path& dir)> prepare;
    const char* message;
    bool before_requests;
  };
  int busy_port = free_udp_port();
  // Bound to all interfaces and kept open until every case has run, so the row that uses this port
  // can't bind it.
  int busy = ::socket(AF_INET, SOCK_DGRAM, 0);
  {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<std::uint16_t>(busy_port));
    ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  const std::string url = service.url();
  auto write = [](const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; };
  // Each row breaks one thing and leaves the rest valid. The limits are tested just past the edge:
  // a key of 31 characters where 32 are needed, and port 65536 where 65535 is the highest. The
  // unwritable journal is a directory standing where the file belongs. Only the undelivered
  // journal reaches the service, since its entry is well formed and fails on the refused PUT.
  const std::vector<Case> cases = {
      {"refused region file", {{"VELLMORA_API_URL", url}, {"GAME_SERVER_KEY", kKey}},
       [&](const auto& d) { write(d / "online_region_state.json", R"({"version":2})"); },
       "Shared-region save is invalid; refusing to reset depleted resources or defeated enemies.", true},
      {"empty service URL", {{"VELLMORA_API_URL", ""}, {"GAME_SERVER_KEY", kKey}}, nullptr,
       "Set VELLMORA_API_URL and GAME_SERVER_KEY (32+ characters).", true},
      {"short key", {{"VELLMORA_API_URL", url}, {"GAME_SERVER_KEY", kKey.substr(0, 31)}}, nullptr,
       "Set VELLMORA_API_URL and GAME_SERVER_KEY (32+ characters).", true},
      {"plain http elsewhere", {{"VELLMORA_API_URL", "http://example.com:80"}, {"GAME_SERVER_KEY", kKey}}, nullptr,
       "VELLMORA_API_URL must use https (http only to 127.0.0.1 or localhost).", true},
      {"journal not delivered", {{"VELLMORA_API_URL", url}, {"GAME_SERVER_KEY", kKey}},
       [&](const auto& d) { write(d / "online_outbox.json", valid_entry); },
       "Pending save recovery failed; server will not accept players.", false},
      {"journal entry of the wrong shape", {{"VELLMORA_API_URL", url}, {"GAME_SERVER_KEY", kKey}},
       [&](const auto& d) { write(d / "online_outbox.json", R"({"../x":{"revision":0,"state":{},"save_id":"a"}})"); },
       "Pending save recovery failed; server will not accept players.", true},
      {"journal cannot be written", {{"VELLMORA_API_URL", url}, {"GAME_SERVER_KEY", kKey}},
       [&](const auto& d) { std::filesystem::create_directories(d / "online_outbox.json" / "x"); },
       "Cannot write online save journal.", true},
      {"port in use",
       {{"VELLMORA_API_URL", url}, {"GAME_SERVER_KEY", kKey}, {"GAME_PORT", std::to_string(busy_port)}}, nullptr,
       "Cannot bind game UDP port.", true},
      {"bad GAME_PORT", {{"VELLMORA_API_URL", url}, {"GAME_SERVER_KEY", kKey}, {"GAME_PORT", "77x"}}, nullptr,
       "Cannot bind game UDP port.", true},
      {"GAME_PORT 0", {{"VELLMORA_API_URL", url}, {"GAME_SERVER_KEY", kKey}, {"GAME_PORT", "0"}}, nullptr,
       "Cannot bind game UDP port.", true},
      {"GAME_PORT too large", {{"VELLMORA_API_URL", url}, {"GAME_SERVER_KEY", kKey}, {"GAME_PORT", "65536"}}, nullptr,
       "Cannot bind game UDP port.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so no file from an earlier row decides the outcome.
    TempDir dir{"vellmora-online-startup"};
    if (c.prepare) c.prepare(dir.path());
    const std::string journal_before = testing_support::read_text((dir.path() / "online_outbox.json").string());
    // The service is shared by all cases and its list keeps growing, so only the difference
    // counts.
    const std::size_t requests_before = service.received().size();
    EnvChanges env = c.env;
    env["VELLMORA_USER_DIR"] = dir.str();
    // Filled in only where the row has no port of its own, because several rows test exactly that
    // value.
    if (!env.count("GAME_PORT")) env["GAME_PORT"] = std::to_string(free_udp_port());
    auto r = testing_support::run_command({VELLMORA_GAME_BIN, "--server"}, env, 60);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Dedicated server ready"), std::string::npos);
    if (c.before_requests) {
      EXPECT_EQ(service.received().size(), requests_before);
    }
    // Picks the two rows that put a journal file in place. A failed start must leave it unchanged,
    // or the pending saves in it would be lost.
    if (std::string(c.name).rfind("journal", 0) == 0 && std::string(c.name) != "journal cannot be written") {
      EXPECT_EQ(testing_support::read_text((dir.path() / "online_outbox.json").string()), journal_before);
    }
  }
  ::close(busy);
}

// Kills the server between the service applying a save and the server hearing of it. The next
// start has to send the save again, and the account must still count it once.
TEST_F(OnlineWorldE2E, SaveInFlightSurvivesKillAndIsAppliedOnce) {
  testing_support::HttpTestServer relay;
  ASSERT_TRUE(relay.start());
  // Everything passes through to the real service until a reply is scripted for a path, and the
  // relay records each request on the way.
  relay.forward("/", api_);
  service_url_ = relay.url();
  const int port = free_udp_port();
  auto server = start_server(port, "server-1");
  ASSERT_TRUE(server->wait_for_line("Dedicated server ready on UDP ", 60)) << server->stderr_text();

  // The player beats the raptor, then mines an ore in the cave.
  Bot bot(port, ticket("Miner"));
  ASSERT_TRUE(bot.wait_welcome(20));
  // Up to 1200 steps of 50 ms, so at most about a minute. The enemy moves, so its place is read
  // again before each step.
  for (int i = 0; i < 1200 && bot.field("enemy_hp") != 0; ++i) {
    const auto* e = bot.snapshot.get("enemy");
    // A starting goal for as long as no snapshot has told where the enemy is.
    const engine::Vec3 at = e ? e->as_vec3() : engine::Vec3(8.0f, 1.0f, -10.0f);
    // Walking stops at 1 unit, inside the attack distance of 2.5, so the bot keeps attacking once
    // it has arrived.
    bot.step(at, glm::length(at - bot.position()) < 2.5f ? "attack" : nullptr);
  }
  ASSERT_EQ(bot.field("enemy_hp"), 0) << "at " << bot.position().x << "," << bot.position().y << "," << bot.position().z;
  // Lines up on x = 0 in front of the cave first, so that the next loop can walk straight in along
  // z.
  for (int i = 0; i < 400 && bot.position().z > -15.0f; ++i) bot.step({0.0f, 0.0f, -16.0f});
  // The goal is z = -26 and walking stops within 1 unit, at about -25, which is past the -24.5
  // where mining starts. The loop ends when ore 1 no longer holds its full 16.
  for (int i = 0; i < 800 && bot.ore(1) == 16; ++i)
    bot.step({0.0f, 0.0f, -26.0f}, bot.position().z < -24.5f ? "mine" : nullptr);
  // Compared at the end with what the restarted server reports.
  const std::int64_t left = bot.ore(1);
  ASSERT_LT(left, 16) << "at " << bot.position().x << "," << bot.position().y << "," << bot.position().z;
  const std::int64_t hide = bot.held("hide");
  EXPECT_EQ(hide, 2);

  // Leaving saves: the service applies it, its reply is held back, and the
  // server is killed meanwhile. A fresh store's first account is 1.
  const std::string save_path = "/internal/game/players/1";
  // Scripted before the disconnect, since leaving is what triggers the save.
  relay.reply("PUT", save_path, testing_support::ScriptedReply::held());
  bot.client.disconnect();
  // Once the reply is held the save has been sent but not confirmed, which is the moment the kill
  // has to hit.
  ASSERT_TRUE(relay.wait_for_held(1, 30)) << server->stderr_text();
  ::kill(server->pid(), SIGKILL);
  // Waits until the process is really gone, so that the next start can have its port and
  // directory.
  server->wait(30);
  // Reads the relay's list afresh on each call. A body that doesn't parse is kept as null, so the
  // count still equals the number of PUTs.
  auto saves = [&] {
    std::vector<Json> out;
    for (const auto& r : relay.received())
      if (r.method == "PUT" && r.path == save_path) {
        auto parsed = engine::parse_json(r.body);
        out.push_back(parsed ? *parsed : Json());
      }
    return out;
  };
  const Json sent = saves().back();
  ASSERT_TRUE(sent.is_object());
  EXPECT_EQ(sent["state"]["inventory"]["hide"], 2);
  // Released only after the server's death, so the confirmation can't reach it. The next PUT then
  // gets an immediate reply.
  relay.release("PUT", save_path);
  relay.reply("PUT", save_path, testing_support::ScriptedReply::ok("{}"));

  // The next start resends the journal's entry as it was.
  const std::size_t before = saves().size();
  auto again = start_server(port, "server-2");
  // The ready line appears only after the journal has been delivered, as an undelivered one stops
  // the start, so the PUT count can be checked straight away.
  ASSERT_TRUE(again->wait_for_line("Dedicated server ready on UDP ", 60)) << again->stderr_text();
  ASSERT_EQ(saves().size(), before + 1);
  const Json resent = saves().back();
  // The same id and revision mark this as the earlier save sent again and not as a new one.
  EXPECT_EQ(resent["save_id"], sent["save_id"]);
  EXPECT_EQ(resent["revision"], sent["revision"]);
  EXPECT_EQ(resent["state"], sent["state"]);

  // Applied once: the account's revision moved by one and holds the state.
  auto consumed = request(engine::net::HttpMethod::Post, api_ + "/internal/game/consume",
                          Json{{"ticket", ticket_of(tokens_["Miner"])}}, {{"X-Game-Server-Key", kKey}});
  // The test takes the game server's part here: redeeming a new ticket with the server key returns
  // the account's stored state and revision.
  ASSERT_EQ(consumed.status, 200) << consumed.body.dump();
  // The save carries the revision it was based on, so one application leads to the next number:
  // sent with 0, the account now stands at 1.
  EXPECT_EQ(consumed.body["revision"], sent["revision"].get<std::int64_t>() + 1);
  EXPECT_EQ(consumed.body["state"]["inventory"]["hide"], 2);

  // The region stays as the player left it.
  Bot other(port, ticket("Watcher"));
  ASSERT_TRUE(other.wait_welcome(20));
  // The first server had no chance to write anything at its end, so these values must have been on
  // disk before the kill.
  EXPECT_EQ(other.field("enemy_hp"), 0);
  EXPECT_EQ(other.ore(1), left);
  EXPECT_EQ(again->stop(SIGTERM, 30), 0);
}

// On SIGTERM the server writes a connected player's state to the journal and exits without
// contacting the service; the next start delivers it.
TEST_F(OnlineWorldE2E, StopWithAPlayerConnectedSavesOnTheNextStart) {
  testing_support::HttpTestServer relay;
  ASSERT_TRUE(relay.start());
  relay.forward("/", api_);
  service_url_ = relay.url();
  const int port = free_udp_port();
  auto server = start_server(port, "server-1");
  ASSERT_TRUE(server->wait_for_line("Dedicated server ready on UDP ", 60)) << server->stderr_text();
  Bot bot(port, ticket("Stayer"));
  ASSERT_TRUE(bot.wait_welcome(20));
  // One second of steps towards the origin, so that snapshots with the player's place have
  // arrived.
  for (int i = 0; i < 20; ++i) bot.step({0.0f, 0.0f, 0.0f});
  const engine::Vec3 at = bot.position();

  EXPECT_EQ(server->stop(SIGTERM, 30), 0) << server->stderr_text();
  // Nothing may be sent during the shutdown, which leaves the journal as the only carrier of the
  // save.
  for (const auto& r : relay.received()) EXPECT_NE(r.method, "PUT") << "sent before the exit: " << r.path;

  auto again = start_server(port, "server-2");
  ASSERT_TRUE(again->wait_for_line("Dedicated server ready on UDP ", 60)) << again->stderr_text();
  std::vector<Json> saves;
  for (const auto& r : relay.received())
    if (r.method == "PUT" && r.path == "/internal/game/players/1") saves.push_back(*engine::parse_json(r.body));
  // Exactly one PUT over both runs: the second server's delivery.
  ASSERT_EQ(saves.size(), 1u);
  // Within 1 unit, since the last snapshot the bot read may be slightly older than the state saved
  // at the stop.
  EXPECT_NEAR(saves[0]["state"]["z"].get<double>(), at.z, 1.0);
  const std::string journal = testing_support::read_text((server_dir_.path() / "online_outbox.json").string());
  // A delivered entry leaves the journal, so a further start would have nothing to send.
  EXPECT_EQ(journal, "{}");
  EXPECT_EQ(again->stop(SIGTERM, 30), 0);
}
