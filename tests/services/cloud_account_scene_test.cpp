// The account panel in the real game, against the real account service on
// loopback (a temporary SQLite store), and against a loopback test server for the
// replies the service never gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/survival.h"
#include "engine/io/files.h"
#include "engine/net/http_client.h"
#include "interface/player_settings.h"
#include "services/cloud_account.h"
#include "services/network_world.h"
#include "tests/core/survival_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"

using engine::Json;
using game::CloudAccount;

namespace {

// The service process receives this through its environment as GAME_SERVER_KEY. No test in this
// suite sends it: the requests made by direct() carry the player's token instead.
const std::string kKey = "cloud-suite-key-0123456789-abcdefghij";
// At 21 characters this is over the service's minimum of 12, which a later test meets with
// "short".
const std::string kPassword = "correct horse battery";

// One service process for the whole suite.
struct Service {
  // Members are destroyed in reverse order, so `process` goes before `data` and the service's
  // folder object outlives the process handle. Keep this order.
  testing_support::TempDir data{"vellmora-cloud-accounts"};
  std::unique_ptr<testing_support::ChildProcess> process;
  std::string url;
};
// Null outside the suite. SetUpTestSuite makes it and TearDownTestSuite deletes it, so the
// accounts of one test are still in the store for the next.
Service* service = nullptr;

// Fields not set here keep their defaults, so a caller can still change the result before
// scripting it, as the held reply in WhatTheServiceNeverSays does.
testing_support::ScriptedReply answer(int status, const std::string& body) {
  testing_support::ScriptedReply r;
  r.status = status;
  r.body = body;
  return r;
}

std::string unique_email() {
  static std::atomic<int> n{0};
  return "cloud" + std::to_string(::getpid()) + "-" + std::to_string(n++) + "@example.com";
}

// A request made by the test itself (another device of the same player).
Json direct(engine::net::HttpMethod method, const std::string& url, const Json& body, const std::string& token) {
  auto& client = engine::net::HttpClient::shared();
  engine::net::HttpRequestOptions o;
  o.method = method;
  o.url = url;
  o.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}};
  o.body = engine::write_json(body);
  // This limit is shorter than the 40 second wait below, so a stalled transfer should end by
  // itself while `reply` is still in scope.
  o.timeout_seconds = 30;
  Json reply;
  // The callback writes to a local by reference, so the wait must come before the return.
  const auto id = client.send(std::move(o), [&reply](const engine::net::HttpResponse& r) {
    auto parsed = engine::parse_json(r.body);
    // A body that does not parse leaves an empty value, and `_status` is then all the caller can
    // read from it.
    reply = parsed ? *parsed : Json();
    reply["_status"] = r.status;
  });
  client.wait(id, 40);
  return reply;
}

// The service lives as long as the suite, while every test starts its own game through
// open_panel() or signed_in(). Tests then press buttons by name with act() and compare the
// feedback text.
class Cloud : public survival_test::SurvivalScene {
protected:
  static void SetUpTestSuite() {
    service = new Service;
    // Port 0 lets the system pick a free port, so the real one is known only from the line the
    // service prints once it is ready.
    service->process = testing_support::ChildProcess::start(
        {VELLMORA_ACCOUNTS_BIN, "--listen", "127.0.0.1:0", "--data", service->data.str()}, {{"GAME_SERVER_KEY", kKey}},
        service->data.str() + "/out.txt", service->data.str() + "/err.txt");
    auto line = service->process ? service->process->wait_for_line("Account service ready on ", 30) : std::nullopt;
    if (line) service->url = "http://127.0.0.1:" + line->substr(line->rfind(':') + 1);
  }
  static void TearDownTestSuite() {
    delete service;
    service = nullptr;
  }
  void SetUp() override {
    SurvivalScene::SetUp();
    ASSERT_FALSE(service->url.empty()) << service->process->stderr_text();
  }
  // The game, its panel pointing at `url`.
  CloudAccount* open_panel(const std::string& url = "") {
    // Set before start(), so the game comes up with the address in place. The suite's own address
    // gets a trailing slash, so the panel must cope with one when it adds its paths.
    os_.set_env_override("VELLMORA_API_URL", url.empty() ? service->url + "/" : url);
    start({"--test-mode"});
    CloudAccount* c = game()->settings_menu ? game()->settings_menu->cloud_account : nullptr;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // That is why the null test follows.
    EXPECT_NE(c, nullptr);
    if (c) c->open();
    return c;
  }
  // Presses an action and steps the game until its reply has been handled.
  std::string act(CloudAccount* c, const std::string& action) {
    c->account_action(action);
    // `pending` names the action in flight and is empty once its reply is handled. An action
    // refused on the spot leaves it empty, so the loop does not run at all. The sleep gives the
    // transfer real time, and 10000 rounds cap the wait at a little over ten seconds.
    for (int i = 0; i < 10000 && !c->pending.empty(); ++i) {
      tree_->step_ticks(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(c->pending.empty()) << action;
    return c->feedback_text();
  }
  // The default argument is evaluated at each call, so every call without an address registers a
  // new account.
  CloudAccount* signed_in(const std::string& email = unique_email()) {
    CloudAccount* c = open_panel();
    c->display_name_field->set_text("Ranger");
    c->email_field->set_text(email);
    c->password_field->set_text(kPassword);
    EXPECT_EQ(act(c, "Register"), "Signed in. Check cloud save before uploading.");
    return c;
  }
};

}  // namespace

TEST_F(Cloud, RegisterCheckUploadAndSignOut) {
  CloudAccount* c = signed_in();
  EXPECT_FALSE(c->token.empty());
  EXPECT_TRUE(c->password_field->text().empty());
  // Sign in, then Upload at once: a check comes first.
  EXPECT_EQ(act(c, "Upload save"), "Check cloud save before uploading.");
  EXPECT_EQ(act(c, "Check cloud save"), "Cloud save checked. You can upload or restore.");
  // Revision 0 is what a check finds for an account with no save yet. It differs from -1, which
  // stands for no valid check.
  EXPECT_EQ(c->revision, 0);
  game()->inventory["ruby"] = 6;
  EXPECT_EQ(act(c, "Upload save"), "Cloud backup saved.");
  EXPECT_EQ(c->revision, 1);
  EXPECT_TRUE(engine::file_exists(path("cloud_upload.json")));
  EXPECT_EQ(act(c, "Check cloud save"), "Cloud save checked. You can upload or restore.");
  // A check reads the revision without advancing it; the upload alone took it from 0 to 1.
  EXPECT_EQ(c->revision, 1);
  EXPECT_EQ(act(c, "Sign out"), "Signed out.");
  EXPECT_TRUE(c->token.empty());
  EXPECT_EQ(act(c, "Check cloud save"), "Sign in first.");
}

TEST_F(Cloud, TheServicesOwnTextsAreShownAsTheyCome) {
  const std::string email = unique_email();
  // Called just to register the address with kPassword. The open_panel() below starts the game
  // again, and the wrong password is tried from that panel.
  signed_in(email);
  CloudAccount* c = open_panel();
  c->display_name_field->set_text("Ranger");
  c->email_field->set_text(email);
  c->password_field->set_text("wrong password here");
  EXPECT_EQ(act(c, "Sign in"), "Email or password is incorrect.");
  c->password_field->set_text("short");
  // A fresh address leaves the five-character password as the one reason to refuse.
  c->email_field->set_text(unique_email());
  EXPECT_EQ(act(c, "Register"), "Password must be at least 12 characters.");
  EXPECT_TRUE(c->token.empty());
}

TEST_F(Cloud, AStaleUploadIs409AndAsksForACheckAgain) {
  const std::string email = unique_email();
  CloudAccount* c = signed_in(email);
  act(c, "Check cloud save");
  // Another device uploads at the same revision first.
  Json other = direct(engine::net::HttpMethod::Put, service->url + "/v1/progress",
                      Json{{"revision", 0}, {"progress", Json{{"version", 1}}}}, c->token);
  // The service has now moved on from revision 0 while the panel still holds 0, so the panel's
  // upload conflicts.
  ASSERT_EQ(other["_status"], 200) << other.dump();
  EXPECT_EQ(act(c, "Upload save"), "The cloud save changed. Check cloud save first.");
  // The conflict drops the revision, so the next upload asks for a check instead of repeating the
  // stale number.
  EXPECT_EQ(c->revision, -1);
  EXPECT_EQ(act(c, "Upload save"), "Check cloud save before uploading.");
}

TEST_F(Cloud, RestoreChecksTheDocumentAndKeepsABackup) {
  CloudAccount* c = signed_in();
  // The local value that every refused restore below must leave at 3.
  game()->inventory["gold"] = 3;
  // A direct upload must carry the current revision, so the panel checks first and lends its own.
  // ASSERT_EQ leaves only the lambda, so the test itself goes on after a failed upload.
  auto upload = [&](const Json& progress) {
    act(c, "Check cloud save");
    Json r = direct(engine::net::HttpMethod::Put, service->url + "/v1/progress",
                    Json{{"revision", c->revision}, {"progress", progress}}, c->token);
    ASSERT_EQ(r["_status"], 200) << r.dump();
  };
  struct Case {
    const char* name;
    Json progress;
    const char* feedback;
  };
  // An unknown version is reported as incompatible, while version 1 with a field of the wrong
  // shape is reported as invalid.
  const Case refused[] = {
      {"version 2", Json{{"version", 2}, {"inventory", Json{{"gold", 99}}}}, "No compatible cloud save found."},
      {"a deposit that is a number", Json{{"version", 1}, {"deposits", Json::array({3})}},
       "Invalid cloud save; local progress kept."},
      {"inventory as a list", Json{{"version", 1}, {"inventory", Json::array()}},
       "Invalid cloud save; local progress kept."},
  };
  for (const Case& k : refused) {
    SCOPED_TRACE(k.name);
    upload(k.progress);
    EXPECT_EQ(act(c, "Restore cloud save"), k.feedback);
    EXPECT_EQ(game()->inventory["gold"], 3);
    // A refused document leaves no backup either, so the file found after the good restore comes
    // from that restore.
    EXPECT_FALSE(engine::file_exists(path("before_cloud_restore.json")));
  }
  upload(Json{{"version", 1}, {"inventory", Json{{"gold", 42}}}});
  EXPECT_EQ(act(c, "Restore cloud save"), "Cloud progress restored. Previous save backed up.");
  EXPECT_EQ(game()->inventory["gold"], 42);
  auto backup = engine::load_json_file(path("before_cloud_restore.json"));
  ASSERT_TRUE(backup);
  // The backup holds the 3 from before the restore; the default of -1 would show a missing value.
  EXPECT_EQ(engine::read_int(engine::read_object(*backup, "inventory"), "gold", -1), 3);
  EXPECT_GT(c->revision, 0);
}

TEST_F(Cloud, JoinOnlineFromLevelTen) {
  CloudAccount* c = signed_in();
  game()->xp["combat"] = 799.0;  // level 8 + purchased none
  game()->xp["mining"] = 100.0;  // level 9
  // The two amounts add up to 899 here and to 900 after the change below, and that one point turns
  // level 9 into 10.
  EXPECT_EQ(game()->player_level(), 9);
  EXPECT_EQ(act(c, "Join online"),
            "Online expeditions unlock at player level 10. Current online mode is a separate test region.");
  EXPECT_FALSE(tree_->root()->has_meta("online_connection"));
  game()->xp["mining"] = 101.0;
  ASSERT_EQ(game()->player_level(), 10);
  // Not through act(), which reads `c` after every tick: a successful join replaces the current
  // scene, so the loop watches the tree instead.
  c->account_action("Join online");
  game::NetworkWorld* online = nullptr;
  for (int i = 0; i < 10000 && !online; ++i) {
    tree_->step_ticks(1);
    online = dynamic_cast<game::NetworkWorld*>(tree_->current_scene());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The online scene took the ticket reply from the root and holds its ticket
  // until the connection is made; the root no longer carries it.
  ASSERT_NE(online, nullptr);
  EXPECT_EQ(online->held_ticket.size(), 64u);
  EXPECT_FALSE(tree_->root()->has_meta("online_connection"));
}

TEST_F(Cloud, WhatTheServiceNeverSays) {
  testing_support::HttpTestServer fake;
  ASSERT_TRUE(fake.start());
  CloudAccount* c = open_panel(fake.url());
  // Set by hand, token and revision put the panel in the signed-in and checked state without
  // registering.
  c->token = "some-token";
  c->revision = 0;
  // A list of errors shows as text; 401 signs out, 409 forgets the revision.
  fake.reply("GET", "/v1/progress", answer(400, R"({"errors":["Email is missing.","Password is missing."]})"));
  EXPECT_EQ(act(c, "Check cloud save"), "Email is missing.\nPassword is missing.");
  fake.reply("GET", "/v1/progress", answer(500, "<html>"));
  EXPECT_EQ(act(c, "Check cloud save"), "Account service unavailable. Local play still works.");
  // A reply past the limit is a failed transfer.
  fake.reply("GET", "/v1/progress", answer(200, std::string(CloudAccount::reply_limit() + 10, ' ')));
  // The status was 200, so the length alone makes this a failure.
  EXPECT_EQ(act(c, "Check cloud save"), "Account service unavailable. Local play still works.");
  // Every action but Register and Sign in answers "Sign in first." after a 401.
  fake.reply("GET", "/v1/progress", answer(401, R"({"error":"Sign in again."})"));
  EXPECT_EQ(act(c, "Check cloud save"), "Sign in again.");
  EXPECT_TRUE(c->token.empty());
  EXPECT_EQ(c->revision, -1);
  for (const char* action : {"Sign out", "Check cloud save", "Upload save", "Restore cloud save", "Join online"})
    EXPECT_EQ(act(c, action), "Sign in first.") << action;
  // One request at a time: Sign out during a Check does nothing.
  c->token = "some-token";
  testing_support::ScriptedReply held = answer(200, R"({"revision":4})");
  // Keeps the check in flight until release(), so that Sign out is pressed while `pending` is set.
  held.hold = true;
  fake.reply("GET", "/v1/progress", held);
  // Earlier requests are counted too, so the loop below waits for the count to grow past this.
  const std::size_t before = fake.received().size();
  c->account_action("Check cloud save");
  c->account_action("Sign out");
  EXPECT_EQ(c->pending, "Check cloud save");
  for (int i = 0; i < 10000 && fake.received().size() == before; ++i) {
    tree_->step_ticks(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  fake.release("GET", "/v1/progress");
  for (int i = 0; i < 10000 && !c->pending.empty(); ++i) {
    tree_->step_ticks(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The revision was -1 after the 401, so 4 shows the check ran to its end, and the token kept
  // shows that Sign out did not.
  EXPECT_EQ(c->revision, 4);
  EXPECT_FALSE(c->token.empty());
  for (const auto& r : fake.received()) EXPECT_NE(r.method, "DELETE");
}

TEST_F(Cloud, EndpointsAndClosing) {
  // A closed port: the transfer fails.
  CloudAccount* c = open_panel("http://127.0.0.1:1");
  c->email_field->set_text("a@example.com");
  EXPECT_EQ(act(c, "Sign in"), "Account service unavailable. Local play still works.");
  // Plain http elsewhere, or any http in a release build: nothing is sent.
  c->endpoint = "http://example.com:80";
  EXPECT_EQ(act(c, "Sign in"), "Account service requires HTTPS.");
  // The refusal comes before any request is started, so there is nothing to wait for.
  EXPECT_TRUE(c->pending.empty());
  os_.set_debug_build(false);
  EXPECT_FALSE(CloudAccount::endpoint_allowed("http://127.0.0.1:8787"));
  EXPECT_TRUE(CloudAccount::endpoint_allowed("https://accounts.example"));
  // Puts the debug build back for the rest of the test.
  os_.set_debug_build(true);
  // Escape and F10 close the panel (the settings screen stays); so does the button.
  for (int key : {engine::key::ESCAPE, engine::key::F10}) {
    c->open();
    // Closing must also empty the password field, so each round types something first.
    c->password_field->set_text("secret value");
    press(key);
    ticks(1);
    EXPECT_FALSE(c->panel_shown()) << key;
    EXPECT_TRUE(c->password_field->text().empty());
  }
  c->open();
  c->buttons.at("BACK TO SETTINGS")->pressed.emit();
  EXPECT_FALSE(c->panel_shown());
}
