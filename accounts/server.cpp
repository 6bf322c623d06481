#include "accounts/server.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "accounts/options.h"
#include "accounts/service.h"
#include "engine/io/document_limits.h"
#include "engine/io/files.h"
#include "engine/io/json.h"

namespace accounts {

namespace {

int startup_failure(const std::string& line) {
  std::fprintf(stderr, "vellmora-accounts: %s\n", line.c_str());
  return 1;
}

bool readable(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  char c;
  return f.good() && f.read(&c, 1).gcount() == 1;
}

const char* status_text(int status) {
  switch (status) {
    case 400: return "The request is not valid.";
    case 404: return "Not found.";
    case 405: return "Method not allowed.";
    case 408: return "The request took too long.";
    case 413: return "The request is too large.";
    case 414: return "The request path is too long.";
    default: return status >= 500 ? "Account service unavailable. Try again later." : "The request failed.";
  }
}

using Clock = std::chrono::steady_clock;
thread_local Clock::time_point request_start{};

// The library listens with a backlog of 5, so a burst of clients connecting at
// once (50 game panels after a restart) would see connections dropped. Listening
// again on the bound socket raises the backlog.
template <class Base>
class Listener : public Base {
public:
  using Base::Base;
  void widen_backlog() { ::listen(this->svr_sock_, SOMAXCONN); }
};
using PlainListener = Listener<httplib::Server>;
using TlsListener = Listener<httplib::SSLServer>;

}  // namespace

int run_service(const std::vector<std::string>& args) {
  auto parsed = parse_options(args);
  if (auto* why = std::get_if<std::string>(&parsed)) return startup_failure(*why);
  const Options& o = std::get<Options>(parsed);
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }

  const char* key_env = std::getenv("GAME_SERVER_KEY");
  std::string key_text = key_env ? key_env : "";
  if (key_text.size() < 32) return startup_failure("GAME_SERVER_KEY must be set to 32 characters or more.");
  ServerKey key(key_text);
  std::fill(key_text.begin(), key_text.end(), '\0');

  bool tls = !o.tls_cert.empty();
  if (tls && !readable(o.tls_cert)) return startup_failure("Cannot read the TLS certificate " + o.tls_cert + ".");
  if (tls && !readable(o.tls_key)) return startup_failure("Cannot read the TLS key " + o.tls_key + ".");
  if (!tls && !is_loopback_host(o.listen.host)) {
    return startup_failure("Plain HTTP is served only on a loopback address; give --tls-cert and --tls-key to listen on " +
                           o.listen.host + ".");
  }

  // Signals go to one waiting thread, never to a worker in the middle of a request.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  StoreLocation where;
  where.connections = kSqliteConnections;
  if (!o.database_url.empty()) {
    where.postgres_url = o.database_url;
    where.connections = kPostgresConnections;
  } else {
    std::string dir = o.data_dir.empty() ? (engine::user_dir() / "accounts").string() : o.data_dir;
    if (auto made = engine::make_dirs(dir); !made) {
      return startup_failure("Cannot create the data folder " + dir + ": " + made.message);
    }
    where.sqlite_file = (std::filesystem::path(dir) / "accounts.sqlite3").string();
  }
  std::unique_ptr<Store> store;
  try {
    store = Store::open(where);
  } catch (const StoreError& e) {
    return startup_failure(std::string("Cannot open the account store: ") + e.what() + ".");
  }

  std::unique_ptr<httplib::Server> server;
  std::function<void()> widen_backlog;
  if (tls) {
    auto s = std::make_unique<TlsListener>(o.tls_cert.c_str(), o.tls_key.c_str());
    if (!s->is_valid()) return startup_failure("Cannot load the TLS certificate and key.");
    widen_backlog = [p = s.get()] { p->widen_backlog(); };
    server = std::move(s);
  } else {
    auto s = std::make_unique<PlainListener>();
    widen_backlog = [p = s.get()] { p->widen_backlog(); };
    server = std::move(s);
  }

  Log log;
  ServiceSettings settings;
  settings.game_host = o.game_server.host;
  settings.game_port = o.game_server.port;
  settings.ticket_seconds = o.ticket_seconds;
  AccountService service(*store, settings, key, log);

  server->new_task_queue = [] { return new httplib::ThreadPool(kHttpWorkers); };
  server->set_payload_max_length(engine::kSaveDocumentMaxBytes + engine::kSaveEnvelopeBytes);
  server->set_keep_alive_max_count(100000);
  // An idle kept-alive connection holds its worker until this runs out, also
  // after SIGTERM: short, so a stop never waits long for a client that went quiet.
  server->set_keep_alive_timeout(2);
  server->set_read_timeout(30);
  server->set_write_timeout(30);
  server->set_tcp_nodelay(true);
  server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    request_start = Clock::now();
    // A request with neither Content-Length nor a chunked body has no body, but
    // the library would wait for one until the read timeout (a POST of a game
    // ticket is sent without a body). The request object is the library's own,
    // not a constant: saying "no body" here makes it read none.
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
      const_cast<httplib::Request&>(req).set_header("Content-Length", "0");
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto handler = [&service](const httplib::Request& req, httplib::Response& res) {
    Request r;
    r.method = req.method;
    r.path = req.path;
    r.body = req.body;
    r.authorization = req.get_header_value("Authorization");
    r.server_key = req.get_header_value("X-Game-Server-Key");
    r.address = req.remote_addr;
    Reply reply = service.handle(r);
    res.status = reply.status;
    res.set_content(std::move(reply.body), "application/json");
  };
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Delete(".*", handler);
  // Replies the library makes itself (an oversized body, a bad request line)
  // still carry an "error" text.
  server->set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        res.set_content(engine::write_json(engine::Json{{"error", status_text(res.status)}}), "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }));
  server->set_logger([&log](const httplib::Request& req, const httplib::Response& res) {
    double ms = 0;
    if (request_start != Clock::time_point{}) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - request_start).count();
    }
    request_start = Clock::time_point{};
    log.request(req.method, AccountService::pattern_of(req.path), res.status, ms);
  });

  HostPort bound = o.listen;
  errno = 0;
  if (o.listen.port == 0) {
    bound.port = server->bind_to_any_port(o.listen.host);
    if (bound.port <= 0) {
      return startup_failure("Cannot listen on " + to_string(o.listen) + ": " + std::strerror(errno) + ".");
    }
  } else if (!server->bind_to_port(o.listen.host, o.listen.port)) {
    int err = errno;
    return startup_failure("Cannot listen on " + to_string(o.listen) + ": " +
                           (err ? std::strerror(err) : "address not available") + ".");
  }

  widen_backlog();

  std::atomic<bool> stopping{false};
  std::thread signal_waiter([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    if (sig == SIGUSR1) return;  // the server ended by itself
    stopping = true;
    log.info(std::string("Stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") + "; finishing requests in flight.");
    server->stop();
  });

  std::printf("Account service ready on %s\n", to_string(bound).c_str());
  std::fflush(stdout);
  bool listened = server->listen_after_bind();  // returns once the workers have finished
  if (!stopping) pthread_kill(signal_waiter.native_handle(), SIGUSR1);
  signal_waiter.join();
  server.reset();
  store.reset();
  if (!stopping && !listened) {
    log.error("The HTTP server stopped unexpectedly.");
    return 1;
  }
  log.info("Account service stopped.");
  return 0;
}

}  // namespace accounts
