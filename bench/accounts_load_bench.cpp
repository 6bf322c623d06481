// Load on the account service: the real vellmora-accounts process on loopback,
// 50 clients on kept-alive connections, each with its own account, downloading
// and uploading a 100 KB save document for 20 s (VELLMORA_BENCH_SECONDS changes
// the length), once on SQLite and once on a private PostgreSQL cluster with
// fsync on. Reports requests per second, p50 and p99 latency and errors.
// Sign-in costs one Argon2id verification; it is measured apart, in process.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "accounts/credentials.h"
#include "engine/io/json.h"
#include "tests/support/child_process.h"
#include "tests/support/local_postgres.h"

namespace {

using engine::Json;
using Clock = std::chrono::steady_clock;

const int kClients = std::getenv("VELLMORA_BENCH_CLIENTS") ? std::max(1, std::atoi(std::getenv("VELLMORA_BENCH_CLIENTS"))) : 50;
const std::string kKey = "bench-key-0123456789-abcdefghijklmnopq";
const std::string kPassword = "bench password 0123";

// About 100 KB, shaped like a save: objects, arrays of records, numbers, texts.
std::string document_100kb() {
  Json doc{{"version", 1}, {"inventory", {{"gold", 12}, {"diamond", 4}, {"wood", 80}}}, {"xp", {{"level", 14}}}};
  Json deposits = Json::array();
  for (int i = 0; deposits.dump().size() < 100 * 1024; ++i) {
    deposits.push_back({{"id", "deposit_" + std::to_string(i)}, {"x", i * 1.25}, {"z", -i * 0.5}, {"left", i % 7},
                        {"kind", i % 3 == 0 ? "gold" : "ruby"}});
  }
  doc["deposits"] = std::move(deposits);
  return engine::write_json(doc);
}

// The first failure of a run, so a run with errors says what they were.
void report_first_error(std::atomic<bool>& reported, const char* what, const httplib::Result& r) {
  if (reported.exchange(true)) return;
  std::fprintf(stderr, "first error (%s): %s\n", what,
               r ? ("HTTP " + std::to_string(r->status)).c_str() : httplib::to_string(r.error()).c_str());
}

struct Sample {
  double ms;
  bool get;
};

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::size_t at = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
  return v[at];
}

void progress_load(benchmark::State& state, bool postgres) {
  std::unique_ptr<testing_support::LocalPostgres> cluster;
  char tmpl[] = "/tmp/vellmora-accounts-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::vector<std::string> argv = {VELLMORA_ACCOUNTS_BIN, "--listen", "127.0.0.1:0"};
  if (postgres) {
    cluster = std::make_unique<testing_support::LocalPostgres>(true);
    if (!cluster->ok()) {
      state.SkipWithError(("PostgreSQL cluster could not start: " + cluster->error()).c_str());
      return;
    }
    argv.insert(argv.end(), {"--database", cluster->url()});
  } else {
    argv.insert(argv.end(), {"--data", dir + "/data"});
  }
  auto service = testing_support::ChildProcess::start(argv, {{"GAME_SERVER_KEY", kKey}}, dir + "/out", dir + "/err");
  auto ready = service ? service->wait_for_line("Account service ready on ", 30) : std::nullopt;
  if (!ready) {
    state.SkipWithError("the account service did not start");
    return;
  }
  int port = std::stoi(ready->substr(ready->rfind(':') + 1));
  const char* seconds_env = std::getenv("VELLMORA_BENCH_SECONDS");
  double seconds = seconds_env ? std::max(1.0, std::atof(seconds_env)) : 20.0;
  const std::string document = document_100kb();

  for (auto _ : state) {
    std::vector<std::vector<Sample>> samples(kClients);
    std::atomic<int> errors{0}, ready_clients{0};
    std::atomic<bool> reported{false};
    std::atomic<bool> go{false};
    Clock::time_point end;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client http("127.0.0.1", port);
        http.set_keep_alive(true);
        http.set_read_timeout(30);
        std::string email = "load" + std::to_string(c) + "@example.com";
        Json reg{{"email", email}, {"password", kPassword}, {"display_name", "Load"}, {"password_confirmation", kPassword}};
        auto made = http.Post("/v1/accounts", engine::write_json(reg), "application/json");
        std::string token;
        if (made && made->status == 201) {
          token = engine::parse_json(made->body)->at("token").get<std::string>();
        } else {
          report_first_error(reported, "register", made);
        }
        httplib::Headers auth{{"Authorization", "Bearer " + token}};
        ++ready_clients;
        while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        long revision = 0;
        while (Clock::now() < end) {
          auto t0 = Clock::now();
          auto down = http.Get("/v1/progress", auth);
          samples[c].push_back({std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), true});
          if (!down || down->status != 200) {
            ++errors;
            report_first_error(reported, "download", down);
            continue;
          }
          std::string body = "{\"revision\":" + std::to_string(revision) + ",\"progress\":" + document + "}";
          t0 = Clock::now();
          auto up = http.Put("/v1/progress", auth, body, "application/json");
          samples[c].push_back({std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), false});
          if (!up || up->status != 200) {
            ++errors;
            report_first_error(reported, "upload", up);
            continue;
          }
          // The client's own revision moves with its uploads (each client has its
          // own account), so the 100 KB download needs no parsing here.
          auto answer = engine::parse_json(up->body);
          revision = answer ? answer->value("revision", revision) : revision;
        }
      });
    }
    while (ready_clients < kClients) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto start = Clock::now();
    end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    go = true;
    for (auto& t : clients) t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);

    std::vector<double> all, gets, puts;
    for (const auto& per : samples) {
      for (const auto& s : per) {
        all.push_back(s.ms);
        (s.get ? gets : puts).push_back(s.ms);
      }
    }
    state.counters["requests_per_s"] = static_cast<double>(all.size()) / elapsed;
    state.counters["p50_ms"] = percentile(all, 0.50);
    state.counters["p99_ms"] = percentile(all, 0.99);
    state.counters["get_p99_ms"] = percentile(gets, 0.99);
    state.counters["put_p99_ms"] = percentile(puts, 0.99);
    state.counters["errors"] = errors.load();
    // The machine is shared: the load it carried says how far to trust the figure.
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load_avg_1min"] = load[0];
  }
  service->stop(SIGTERM);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void BM_AccountsProgressLoadSQLite(benchmark::State& state) { progress_load(state, false); }
void BM_AccountsProgressLoadPostgreSQL(benchmark::State& state) { progress_load(state, true); }
BENCHMARK(BM_AccountsProgressLoadSQLite)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_AccountsProgressLoadPostgreSQL)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// What one sign-in costs the service beyond the store: Argon2id at the
// interactive limits.
void BM_AccountsSignInArgon2id(benchmark::State& state) {
  std::string hash = accounts::hash_password(kPassword);
  for (auto _ : state) benchmark::DoNotOptimize(accounts::verify_password(hash, kPassword));
}
BENCHMARK(BM_AccountsSignInArgon2id)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
