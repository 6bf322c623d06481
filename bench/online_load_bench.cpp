// The online world under load: the dedicated server's world (in this process, so
// each of its ticks can be timed) against the real account service, and 16 bots
// of this benchmark that speak the protocol through the engine's UDP layer and a
// loopback relay at 5 % loss, walking, mining, attacking and healing at random
// for 60 s. Reports the server's tick cost, its bytes sent per player and second,
// and the process's resident memory (server, bots and relay together: an upper
// bound for the server alone).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/world.h"
#include "engine/io/files.h"
#include "engine/io/json.h"
#include "engine/net/remote_calls.h"
#include "engine/net/udp_relay.h"
#include "engine/os/os.h"
#include "engine/scene/scene_tree.h"
#include "services/network_world.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace net = engine::net;
using engine::Json;
using game::NetworkWorld;

namespace {

// The same key goes to the account service's environment, to the server's environment override and
// into the header of the consume calls after the run, so all of them read it from here.
const std::string kKey = "online-load-key-0123456789-abcdefghij";
constexpr int kBots = 16;

// A UDP port on 127.0.0.1 that was free a moment ago.
int free_udp_port() {
  // Port 0 lets the system choose the port. The probe is destroyed on return, which leaves the
  // number for the server to bind. A result of 0 means the probe could not listen.
  net::RemoteServer probe(NetworkWorld::protocol());
  if (!probe.listen(0, 1, "127.0.0.1")) return 0;
  return probe.port();
}

// Reads the VmRSS line that Linux keeps for the running process. std::stol skips the padding and
// stops at the unit, so "VmRSS:   51200 kB" gives 51200. Without such a line the result is 0.
long resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// The handlers capture this, so a Bot must stay at one address for as long as its client lives.
// That is why the bots are held through unique_ptr and not by value in the vector.
struct Bot {
  explicit Bot(std::string t) : client(NetworkWorld::protocol(), "Bot"), ticket(std::move(t)) {
    client.on_connected([this](net::PeerId) { client.call("authenticate", {ticket}); });
    client.on_call("welcome", [this](net::PeerId, const net::Args&) { welcomed = true; });
    client.on_call("snapshot", [this](net::PeerId, const net::Args& a) {
      // Each snapshot overwrites the count, so it holds what the latest one listed. A missing or
      // non-array "players" counts as 0.
      const net::Value* p = a[0].get("players");
      last_players = p && p->is(net::ValueType::Array) ? static_cast<int>(p->as_array().size()) : 0;
    });
    client.set_connect_timeout(20.0);
  }
  net::RemoteClient client;
  std::string ticket;
  bool welcomed = false;
  int last_players = 0;
  std::int64_t sequence = 0;
  engine::Vec2 axes{0.0f};
};

}  // namespace

static void BM_OnlineLoad16Bots(benchmark::State& state) {
  // Locals are destroyed in reverse order, so these two folders go after the service, the world
  // and the bots that are declared below them.
  testing_support::TempDir data{"vellmora-online-load-accounts"};
  testing_support::TempDir user{"vellmora-online-load-server"};
  auto service = testing_support::ChildProcess::start({VELLMORA_ACCOUNTS_BIN, "--listen", "127.0.0.1:0", "--data",
                                                       data.str()},
                                                      {{"GAME_SERVER_KEY", kKey}}, data.str() + "/out",
                                                      data.str() + "/err");
  auto line = service ? service->wait_for_line("Account service ready on ", 30) : std::nullopt;
  if (!line) {
    state.SkipWithError("account service did not start");
    return;
  }
  // The service was asked for port 0, so the real port is taken from its ready line: the digits
  // after the last colon.
  const int api_port = std::stoi(line->substr(line->rfind(':') + 1));
  httplib::Client api("127.0.0.1", api_port);
  std::vector<std::string> tickets, tokens;
  for (int i = 0; i < kBots; ++i) {
    const std::string pw = "correct horse battery";
    Json body{{"email", "bot" + std::to_string(i) + "@example.com"}, {"password", pw},
              {"password_confirmation", pw}, {"display_name", "Bot" + std::to_string(i)}};
    auto r = api.Post("/v1/accounts", body.dump(), "application/json");
    // A request without a response becomes a failed Result, so the one check below covers both a
    // lost request and a body that is not JSON.
    auto token = r ? engine::parse_json(r->body) : engine::Result<Json>::failure(engine::IoError::ReadFailed, "");
    if (!token) {
      state.SkipWithError("cannot make the bots' accounts");
      return;
    }
    // Kept past the login, because the check after the run needs each account's token to ask for a
    // new ticket.
    tokens.push_back(engine::read_string(*token, "token", ""));
    auto t = api.Post("/v1/game_ticket", {{"Authorization", "Bearer " + tokens.back()}}, "{}", "application/json");
    auto ticket = t ? engine::parse_json(t->body) : engine::Result<Json>::failure(engine::IoError::ReadFailed, "");
    tickets.push_back(ticket ? engine::read_string(*ticket, "ticket", "") : "");
  }

  engine::OS os;
  engine::ScopedOsOverride scoped{os};
  // The arguments, the environment overrides and the user folder are all set before the online
  // scene is built, so that its server starts with them.
  os.set_user_arguments({"--server"});
  os.set_env_override("VELLMORA_API_URL", "http://127.0.0.1:" + std::to_string(api_port));
  os.set_env_override("GAME_SERVER_KEY", kKey);
  os.set_env_override("GAME_PORT", std::to_string(free_udp_port()));
  engine::set_user_dir_override(user.path());
  game::register_scenes();
  auto tree = std::make_unique<engine::SceneTree>();
  tree->root()->add_child(game::make_online_scene());
  auto* world = dynamic_cast<NetworkWorld*>(tree->root()->child(0));
  if (!world || !world->server) {
    state.SkipWithError("the server did not start");
    return;
  }
  net::UdpRelay relay;
  relay.start(world->server->port(), {.loss = 0.05, .min_delay_ms = 5, .max_delay_ms = 20, .reorder = 0.01, .seed = 7});
  std::vector<std::unique_ptr<Bot>> bots;
  for (int i = 0; i < kBots; ++i) {
    bots.push_back(std::make_unique<Bot>(tickets[i]));
    // The bots connect to the relay's port, not the server's, so their traffic meets the loss,
    // delay and reordering set above.
    bots.back()->client.connect("127.0.0.1", relay.port());
  }

  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<double> ticks_us;
  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(16667);
  // One round of the loop. Only the server's tick lies inside the measured span. The relay is
  // polled before the bots to bring them the server's packets, and again after them to pass on
  // what they just sent.
  auto step = [&](bool timed) {
    const auto t0 = clock::now();
    tree->step_tick();
    if (timed) ticks_us.push_back(std::chrono::duration<double, std::micro>(clock::now() - t0).count());
    relay.poll();
    for (auto& b : bots) b->client.poll();
    relay.poll();
  };
  for (auto _ : state) {
    // Everyone in.
    auto next = clock::now();
    // Joining ends early once all bots are welcomed. After 30 s the run starts anyway, and the
    // input loop skips bots that are not in.
    const auto join_until = clock::now() + std::chrono::seconds(30);
    while (clock::now() < join_until &&
           !std::all_of(bots.begin(), bots.end(), [](const auto& b) { return b->welcomed; })) {
      step(false);
      next += period;
      std::this_thread::sleep_until(next);
    }
    // Adds 28 bytes of IPv4 and UDP headers (20 + 8) per datagram: 10 datagrams with 1,000 bytes
    // in total count as 1,280. Taking the baseline here keeps the joining traffic out of the
    // result.
    const std::uint64_t bytes_before = world->server->traffic().bytes + 28 * world->server->traffic().datagrams;
    const auto run_start = clock::now();
    const auto run_until = run_start + std::chrono::seconds(60);
    std::uint64_t n = 0;
    static const char* kActions[] = {"mine", "attack", "heal", "sword", "pickaxe"};
    while (clock::now() < run_until) {
      // Input goes out on every third tick, about 20 times a second. At that rate a bot turns
      // about every 2 s and asks for about 2 actions a second.
      if (n % 3 == 0)
        for (auto& b : bots) {
          if (!b->welcomed || !b->client.is_connected()) continue;
          if (rng() % 40 == 0) b->axes = engine::Vec2(unit(rng), unit(rng));
          b->client.call("submit_input", {++b->sequence, b->axes, 0.0, rng() % 50 == 0, rng() % 4 == 0});
          if (rng() % 10 == 0) b->client.call("request_action", {std::string(kActions[rng() % 5])});
        }
      step(true);
      ++n;
      // The deadline advances by a fixed period, not from the current time, so after a slow tick
      // the next sleeps shrink until the loop is back on schedule.
      next += period;
      std::this_thread::sleep_until(next);
    }
    // The last round can end past the 60 s mark, so the rate is divided by the time that really
    // passed.
    const double seconds = std::chrono::duration<double>(clock::now() - run_start).count();
    const std::uint64_t bytes = world->server->traffic().bytes + 28 * world->server->traffic().datagrams - bytes_before;
    int full = 0;
    // Counted before the bots disconnect, while their latest snapshots still describe the full
    // world.
    for (auto& b : bots) full += b->last_players == kBots;
    const long rss = resident_kb();

    // Everyone out: the journal empties once the service confirms each last save.
    for (auto& b : bots) b->client.disconnect();
    // The world must keep ticking while it drains. The loop ends when no actors and no outbox
    // entries remain, or after 30 s.
    const auto drain_until = clock::now() + std::chrono::seconds(30);
    while (clock::now() < drain_until && !(world->actors.empty() && world->outbox.empty())) {
      step(false);
      next = clock::now() + period;
      std::this_thread::sleep_until(next);
    }
    // Saves are checked through the service and not the world's own state: each account gets a new
    // ticket, the server key consumes it, and a revision of at least 1 counts as saved.
    int saved = 0;
    for (int i = 0; i < kBots; ++i) {
      auto t = api.Post("/v1/game_ticket", {{"Authorization", "Bearer " + tokens[i]}}, "{}", "application/json");
      auto ticket = t ? engine::parse_json(t->body) : engine::Result<Json>::failure(engine::IoError::ReadFailed, "");
      if (!ticket) continue;
      auto c = api.Post("/internal/game/consume", {{"X-Game-Server-Key", kKey}},
                        Json{{"ticket", engine::read_string(*ticket, "ticket", "")}}.dump(), "application/json");
      auto consumed = c ? engine::parse_json(c->body) : engine::Result<Json>::failure(engine::IoError::ReadFailed, "");
      saved += consumed && engine::read_int64(*consumed, "revision", 0) >= 1;
    }
    const auto journal = engine::read_file("user://online_outbox.json", 1 << 20);

    std::sort(ticks_us.begin(), ticks_us.end());
    // Needs the sorted list. With 3,600 ticks, p = 0.50 picks index 1,800; the clamp keeps p = 1
    // inside the list.
    auto pct = [&](double p) {
      return ticks_us.empty() ? 0.0 : ticks_us[std::min(ticks_us.size() - 1, static_cast<std::size_t>(p * ticks_us.size()))];
    };
    state.counters["tick_p50_us"] = pct(0.50);
    state.counters["tick_p99_us"] = pct(0.99);
    state.counters["server_B_per_s_per_player"] = static_cast<double>(bytes) / seconds / kBots;
    state.counters["rss_MB"] = static_cast<double>(rss) / 1024.0;
    state.counters["bots_seeing_16"] = full;
    state.counters["bots_saved"] = saved;
    state.counters["relay_dropped"] = static_cast<double>(relay.stats().dropped);
    state.counters["journal_empty"] = journal && *journal == "{}";
  }
  relay.stop();
  bots.clear();
  // The world is destroyed before the override is lifted, so its teardown still sees the temporary
  // folder, and the service stops last.
  tree.reset();
  engine::set_user_dir_override(std::nullopt);
  service->stop(SIGTERM, 10);
}
// One iteration holds the whole session. A second would begin with disconnected bots whose
// welcomed flags are still set.
BENCHMARK(BM_OnlineLoad16Bots)->Unit(benchmark::kSecond)->Iterations(1);
