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
#include "tests/support/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace {

using engine::Json;
using testing_support::ChildProcess;
using testing_support::EnvChanges;
using testing_support::TempDir;

const std::string kKey = "online-suite-key-0123456789-abcdefgh";
const std::string kPassword = "correct horse battery";

// A UDP port on 127.0.0.1 that was free a moment ago.
int free_udp_port() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

struct Reply {
  int status = 0;
  Json body;
};

Reply request(engine::net::HttpMethod method, const std::string& url, const Json& body,
              std::vector<engine::net::HttpHeader> headers = {}) {
  auto& client = engine::net::HttpClient::shared();
  engine::net::HttpRequestOptions o;
  o.method = method;
  o.url = url;
  o.headers = std::move(headers);
  o.headers.push_back({"Content-Type", "application/json"});
  o.body = body.is_null() ? "" : engine::write_json(body);
  o.timeout_seconds = 30;
  Reply reply;
  const auto id = client.send(std::move(o), [&reply](const engine::net::HttpResponse& r) {
    reply.status = r.status;
    auto parsed = engine::parse_json(r.body);
    if (parsed) reply.body = *parsed;
  });
  client.wait(id, 40);
  return reply;
}

class OnlineWorldE2E : public ::testing::Test {
protected:
  void SetUp() override {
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
    static int n = 0;
    const std::string email = name + std::to_string(::getpid()) + "-" + std::to_string(n++) + "@example.com";
    auto r = request(engine::net::HttpMethod::Post, api_ + "/v1/accounts",
                     Json{{"email", email}, {"password", kPassword}, {"display_name", name},
                          {"password_confirmation", kPassword}});
    EXPECT_EQ(r.status, 201) << r.body.dump();
    const std::string token = engine::read_string(r.body, "token", "");
    auto t = request(engine::net::HttpMethod::Post, api_ + "/v1/game_ticket", Json::object(),
                     {{"Authorization", "Bearer " + token}});
    EXPECT_EQ(t.status, 200) << t.body.dump();
    return engine::read_string(t.body, "ticket", "");
  }

  EnvChanges server_env(int port) const {
    return {{"VELLMORA_API_URL", api_ + "/"}, {"GAME_SERVER_KEY", kKey}, {"GAME_PORT", std::to_string(port)},
            {"VELLMORA_USER_DIR", server_dir_.str()}};
  }
  std::unique_ptr<ChildProcess> start_server(int port, const std::string& tag = "server") {
    return ChildProcess::start({VELLMORA_GAME_BIN, "--server"}, server_env(port), logs_.str() + "/" + tag + ".out",
                               logs_.str() + "/" + tag + ".err");
  }
  std::unique_ptr<ChildProcess> start_probe(int port, const std::string& ticket, const std::string& tag) {
    return ChildProcess::start({VELLMORA_GAME_BIN, "--network-probe", "--headless"},
                               {{"GAME_TEST_HOST", "127.0.0.1"}, {"GAME_TEST_PORT", std::to_string(port)},
                                {"GAME_TEST_TICKET", ticket}, {"VELLMORA_USER_DIR", probe_dir_.str()}},
                               logs_.str() + "/" + tag + ".out", logs_.str() + "/" + tag + ".err");
  }
  TempDir logs_{"vellmora-online-logs"};
  TempDir data_{"vellmora-online-accounts"};
  TempDir server_dir_{"vellmora-online-server"};
  TempDir probe_dir_{"vellmora-online-probe"};
  std::unique_ptr<ChildProcess> accounts_;
  std::string api_;
};

}  // namespace

TEST_F(OnlineWorldE2E, TwoProbesSeeEachOther) {
  const int port = free_udp_port();
  auto server = start_server(port);
  ASSERT_NE(server, nullptr);
  auto ready = server->wait_for_line("Dedicated server ready on UDP ", 60);
  ASSERT_TRUE(ready) << server->stderr_text();
  EXPECT_EQ(*ready, "Dedicated server ready on UDP " + std::to_string(port));

  auto a = start_probe(port, ticket("Ana"), "probe-a");
  auto b = start_probe(port, ticket("Bo"), "probe-b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->wait(90), 0) << a->stdout_text() << a->stderr_text();
  EXPECT_EQ(b->wait(90), 0) << b->stdout_text() << b->stderr_text();
  EXPECT_NE(a->stdout_text().find("PROBE snapshot players=2"), std::string::npos);
  EXPECT_NE(b->stdout_text().find("PROBE snapshot players=2"), std::string::npos);
  EXPECT_NE(server->stdout_text().find("Player joined: 2"), std::string::npos) << server->stdout_text();
  EXPECT_NE(server->stdout_text().find("Player joined: 3"), std::string::npos) << server->stdout_text();

  // SIGTERM: exit 0, the region file written, the journal delivered by the next start.
  EXPECT_EQ(server->stop(SIGTERM, 30), 0) << server->stderr_text();
  EXPECT_TRUE(std::filesystem::exists(server_dir_.path() / "online_region_state.json"));
}

TEST_F(OnlineWorldE2E, StartUpFailures) {
  testing_support::HttpTestServer service;
  ASSERT_TRUE(service.start());
  service.reply("PUT", "/internal/game/players/7", {500, "{}"});
  const std::string valid_entry =
      R"({"7":{"revision":0,"state":{"inventory":{}},"save_id":"0123456789abcdef0123456789abcdef"}})";
  struct Case {
    const char* name;
    EnvChanges env;
    std::function<void(const std::filesystem::path& dir)> prepare;
    const char* message;
    bool before_requests;
  };
  int busy_port = free_udp_port();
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
    TempDir dir{"vellmora-online-startup"};
    if (c.prepare) c.prepare(dir.path());
    const std::string journal_before = testing_support::read_text((dir.path() / "online_outbox.json").string());
    const std::size_t requests_before = service.received().size();
    EnvChanges env = c.env;
    env["VELLMORA_USER_DIR"] = dir.str();
    if (!env.count("GAME_PORT")) env["GAME_PORT"] = std::to_string(free_udp_port());
    auto r = testing_support::run_command({VELLMORA_GAME_BIN, "--server"}, env, 60);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Dedicated server ready"), std::string::npos);
    if (c.before_requests) EXPECT_EQ(service.received().size(), requests_before);
    if (std::string(c.name).rfind("journal", 0) == 0 && std::string(c.name) != "journal cannot be written")
      EXPECT_EQ(testing_support::read_text((dir.path() / "online_outbox.json").string()), journal_before);
  }
  ::close(busy);
}
