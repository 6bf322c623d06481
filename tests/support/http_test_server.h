#pragma once
// A real HTTP(S) server on the loopback for tests (cpp-httplib, its own threads).
// A test scripts routes with replies (status, headers, body, a redirect, a delay,
// or a reply held back until the test releases it), can forward a route prefix to
// a real service, and reads back what the server received. Requests to a route
// that was not scripted get 404.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace testing_support {

struct ScriptedReply {
  static ScriptedReply with(int status, std::string body = {}) {
    ScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  static ScriptedReply ok(std::string body) { return with(200, std::move(body)); }
  static ScriptedReply redirect(std::string location) {
    ScriptedReply r;
    r.redirect_to = std::move(location);
    return r;
  }
  static ScriptedReply held() {
    ScriptedReply r;
    r.hold = true;
    return r;
  }

  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Non-empty: the reply is a 302 to this location.
  std::string redirect_to;
  int delay_ms = 0;
  // The reply waits until release() names its route (or the server stops).
  bool hold = false;
  // Sent in chunks without a Content-Length, as a streaming or lying server would.
  bool chunked = false;
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string query;  // raw, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first header of that name (case-insensitive), or empty.
  std::string header(const std::string& name) const;
};

// A certificate authority and a server certificate it signed for 127.0.0.1 and
// localhost, written as PEM files into `folder` (made with OpenSSL's API).
struct TestCertificate {
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
  static TestCertificate make(const std::string& folder);
};

class HttpTestServer {
public:
  // Plain HTTP.
  HttpTestServer();
  // HTTPS with the given certificate.
  explicit HttpTestServer(const TestCertificate& certificate);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // Binds a free loopback port and starts serving; false when it cannot.
  bool start();
  void stop();
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https) followed by `path`.
  std::string url(const std::string& path = "") const;

  // Every request to METHOD PATH gets `reply`.
  void reply(const std::string& method, const std::string& path, ScriptedReply reply);
  // Successive requests get successive replies; the last one repeats.
  void reply_sequence(const std::string& method, const std::string& path, std::vector<ScriptedReply> replies);
  // Requests whose path starts with `prefix` go to `base_url` + path (any method).
  // When METHOD PATH of a forwarded request is scripted and its turn is held(),
  // the request reaches the service at once and only the reply is held back.
  void forward(const std::string& prefix, const std::string& base_url);
  // Lets held replies of METHOD PATH go.
  void release(const std::string& method, const std::string& path);

  std::vector<ReceivedRequest> received() const;
  // Waits until at least `count` requests have arrived (true) or `seconds` pass.
  bool wait_for_requests(std::size_t count, double seconds) const;
  // Waits until at least `count` forwarded replies are being held back.
  bool wait_for_held(std::size_t count, double seconds) const;

private:
  struct Route {
    std::vector<ScriptedReply> replies;
    std::size_t next = 0;
    std::size_t released = 0;  // how many holds may go
  };
  void install();

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, Route> routes_;  // key "METHOD PATH"
  std::vector<std::pair<std::string, std::string>> forwards_;
  std::vector<ReceivedRequest> received_;
  std::size_t holding_ = 0;
};

}  // namespace testing_support
