// HTTP requests from a node in a stepped scene tree against the loopback test
// server: replies and failures as callers see them, the caps, redirects, the
// owner's lifetime and pause, secrets kept out of the log, and TLS.
#include "engine/net/http_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "engine/io/json.h"
#include "engine/net/net_log.h"
#include "engine/scene/scene_tree.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace {

using namespace engine::net;
using testing_support::HttpTestServer;
using testing_support::ScriptedReply;

class HttpRequests : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    owner = tree.root()->add<engine::Node>("Owner");
    http = owner->add<HttpRequest>();
  }

  // Sends and steps the tree until the completion arrives (or `seconds` pass).
  std::optional<HttpResponse> fetch(HttpRequestOptions options, double seconds = 10.0) {
    std::optional<HttpResponse> got;
    if (http->send(std::move(options), [&](const HttpResponse& r) { got = r; }) == 0) return std::nullopt;
    if (!step_until([&] { return got.has_value(); }, seconds)) http->cancel_all();
    return got;
  }

  bool step_until(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      tree.step_tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  HttpRequestOptions get(const std::string& path) {
    HttpRequestOptions o;
    o.url = server.url(path);
    o.timeout_seconds = 5.0;
    return o;
  }

  HttpTestServer server;
  engine::SceneTree tree;
  engine::Node* owner = nullptr;
  HttpRequest* http = nullptr;
};

TEST_F(HttpRequests, JsonPostAndItsReply) {
  auto created = ScriptedReply::with(201, R"({"token":"t-1","revision":4})");
  created.headers = {{"X-Request-Id", "abc"}};
  server.reply("POST", "/v1/session", created);
  HttpRequestOptions o = get("/v1/session");
  o.method = HttpMethod::Post;
  o.headers = {{"Content-Type", "application/json"}};
  o.body = R"({"email":"a@b.c","password":"correct horse battery"})";
  const auto r = fetch(o);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok());
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->header("x-request-id"), "abc");
  const auto json = engine::parse_json(r->body);
  ASSERT_TRUE(json.ok());
  EXPECT_EQ((*json)["token"], "t-1");

  const auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].body, o.body);
  EXPECT_EQ(got[0].header("Content-Type"), "application/json");
}

TEST_F(HttpRequests, EachMethodSendsItsBody) {
  for (const auto& [method, name] : {std::pair{HttpMethod::Get, "GET"}, std::pair{HttpMethod::Put, "PUT"},
                                     std::pair{HttpMethod::Delete, "DELETE"}}) {
    server.reply(name, "/v1/progress", ScriptedReply::ok("{}"));
    HttpRequestOptions o = get("/v1/progress?title=" + uri_encode("Vellmora & Co"));
    o.method = method;
    if (method == HttpMethod::Put) o.body = R"({"revision":3})";
    const auto r = fetch(o);
    ASSERT_TRUE(r && r->ok()) << name;
    const auto last = server.received().back();
    EXPECT_EQ(last.method, name);
    EXPECT_EQ(last.query, "title=Vellmora%20%26%20Co") << name;
    EXPECT_EQ(last.body, method == HttpMethod::Put ? R"({"revision":3})" : "") << name;
  }
}

TEST_F(HttpRequests, ErrorStatusesAreFailuresWithTheirStatus) {
  for (int status : {404, 500}) {
    server.reply("GET", "/status", ScriptedReply::with(status, R"({"error":"nope"})"));
    const auto r = fetch(get("/status"));
    ASSERT_TRUE(r) << status;
    EXPECT_FALSE(r->ok()) << status;
    EXPECT_TRUE(r->transferred()) << status;
    EXPECT_EQ(r->status, status);
    EXPECT_EQ(r->body, R"({"error":"nope"})") << "callers show the service's error text";
    EXPECT_EQ(r->describe(), "HTTP " + std::to_string(status));
  }
}

TEST_F(HttpRequests, ATimeoutEndsTheRequest) {
  // A reply held back and one merely slow.
  server.reply("GET", "/held", ScriptedReply::held());
  auto slow = ScriptedReply::ok("late");
  slow.delay_ms = 2000;
  server.reply("GET", "/slow", slow);
  for (const char* path : {"/held", "/slow"}) {
    HttpRequestOptions o = get(path);
    o.timeout_seconds = 0.3;
    const auto started = std::chrono::steady_clock::now();
    const auto r = fetch(o);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->error, HttpError::Timeout) << path;
    EXPECT_EQ(r->status, 0) << path;
    EXPECT_FALSE(r->ok()) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900)) << path;
  }
  server.release("GET", "/held");
}

TEST_F(HttpRequests, ABodyPastItsCapIsRefused) {
  const std::string body(2000, 'x');
  server.reply("GET", "/sized", ScriptedReply::ok(body));
  auto streamed = ScriptedReply::ok(body);
  streamed.chunked = true;
  server.reply("GET", "/streamed", streamed);
  for (const char* path : {"/sized", "/streamed"}) {
    HttpRequestOptions o = get(path);
    o.max_body_bytes = 1999;
    auto r = fetch(o);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->error, HttpError::TooLarge) << path;
    EXPECT_TRUE(r->body.empty()) << path;
    o.max_body_bytes = 2000;
    r = fetch(o);
    ASSERT_TRUE(r) << path;
    EXPECT_TRUE(r->ok()) << path;
    EXPECT_EQ(r->body, body) << path;
  }
}

TEST_F(HttpRequests, RedirectsAreRefusedUnlessAskedForAndNeverToHttp) {
  server.reply("GET", "/moved", ScriptedReply::redirect(server.url("/target")));
  server.reply("GET", "/target", ScriptedReply::ok("reached"));

  auto r = fetch(get("/moved"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->error, HttpError::Redirect);
  EXPECT_EQ(r->status, 302);
  EXPECT_FALSE(r->ok());

  HttpRequestOptions o = get("/moved");
  o.max_redirects = 2;
  r = fetch(o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->error, HttpError::Redirect) << "a redirect to plain http";
  EXPECT_FALSE(r->ok());
  for (const auto& req : server.received()) EXPECT_NE(req.path, "/target");
}

TEST_F(HttpRequests, ARequestWhoseNodeLeavesTheTreeNeverCallsBack) {
  server.reply("GET", "/held", ScriptedReply::held());
  // The request node goes with its owner, or alone.
  for (bool whole_owner : {true, false}) {
    engine::Node* o = tree.root()->add<engine::Node>("Leaving");
    auto* node = o->add<HttpRequest>();
    int calls = 0;
    ASSERT_NE(node->send(get("/held"), [&](const HttpResponse&) { ++calls; }), 0u);
    const std::size_t before = server.received().size();
    ASSERT_TRUE(step_until([&] { return server.received().size() > before; }, 5));
    if (whole_owner)
      o->queue_free();
    else
      node->queue_free();
    tree.step_tick();
    EXPECT_EQ(HttpClient::shared().active(), 0u) << "the transfer is cancelled, not left to run";
    server.release("GET", "/held");
    for (int i = 0; i < 50; ++i) {
      tree.step_tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(calls, 0) << (whole_owner ? "owner freed" : "request node freed");
    EXPECT_EQ(HttpClient::shared().active(), 0u);
    if (!whole_owner) o->queue_free();
  }
}

TEST_F(HttpRequests, ACompletionForAPausedOwnerWaitsUntilItRunsAgain) {
  server.reply("GET", "/quick", ScriptedReply::ok("ok"));
  int calls = 0;
  ASSERT_NE(http->send(get("/quick"), [&](const HttpResponse& r) { calls += r.ok(); }), 0u);
  tree.set_paused(true);
  // The transfer finishes while paused; delivery waits.
  ASSERT_TRUE(step_until([&] { return http->pending() == 1 && HttpClient::shared().active() == 0; }, 5));
  for (int i = 0; i < 20; ++i) tree.step_tick();
  EXPECT_EQ(calls, 0);
  tree.set_paused(false);
  tree.step_tick();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(http->pending(), 0u);
}

TEST_F(HttpRequests, SecretsInHeadersNeverReachALogLine) {
  const std::string token = "tok-8f3a1c5e9b7d", key = "key-0123456789abcdef0123456789abcdef";
  std::vector<std::string> lines;
  const LogSink previous = set_log_sink([&](std::string_view l) { lines.emplace_back(l); });
  server.reply("POST", "/internal/game/consume", ScriptedReply::with(500));
  server.reply("GET", "/v1/progress", ScriptedReply::held());

  HttpRequestOptions o = get("/internal/game/consume");
  o.method = HttpMethod::Post;
  o.headers = {{"Authorization", "Bearer " + token}, {"X-Game-Server-Key", key}};
  ASSERT_TRUE(fetch(o));
  o = get("/v1/progress");
  o.headers = {{"Authorization", "Bearer " + token}};
  o.timeout_seconds = 0.2;
  ASSERT_TRUE(fetch(o));
  server.release("GET", "/v1/progress");
  o.headers = {{"Authorization", "Bearer " + token + "\r\nX-Injected: 1"}};
  EXPECT_FALSE(fetch(o)) << "a header value with a line break is not sent";
  o.url = "http://user:" + token + "@127.0.0.1:1/";
  o.headers = {};
  ASSERT_TRUE(fetch(o));
  set_log_sink(previous);

  ASSERT_EQ(server.received().size(), 2u);
  EXPECT_EQ(server.received()[0].header("Authorization"), "Bearer " + token) << "the header did travel";
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "http: POST 127.0.0.1 failed: HTTP 500");
  EXPECT_EQ(lines[1], "http: GET 127.0.0.1 failed: timed out");
  for (const auto& line : lines) {
    EXPECT_EQ(line.find(token), std::string::npos) << line;
    EXPECT_EQ(line.find(key), std::string::npos) << line;
    EXPECT_EQ(line.find("/internal"), std::string::npos) << line;
  }
}

TEST(HttpTls, TheTestCertificateIsTrustedOnlyThroughTheExtraCaFile) {
  testing_support::TempDir dir("vellmora-tls");
  const auto cert = testing_support::TestCertificate::make(dir.str());
  HttpTestServer secure(cert), other(cert);
  ASSERT_TRUE(secure.start());
  ASSERT_TRUE(other.start());
  secure.reply("GET", "/apps/latest.json", ScriptedReply::ok(R"({"releases":[]})"));
  secure.reply("GET", "/old", ScriptedReply::redirect(other.url("/new")));
  other.reply("GET", "/new", ScriptedReply::ok("moved here"));

  engine::SceneTree tree;
  auto* http = tree.root()->add<engine::Node>("Owner")->add<HttpRequest>();
  auto run = [&](const std::string& url, int redirects) {
    std::optional<HttpResponse> got;
    HttpRequestOptions o;
    o.url = url;
    o.timeout_seconds = 5.0;
    o.max_redirects = redirects;
    http->send(o, [&](const HttpResponse& r) { got = r; });
    for (int i = 0; i < 5000 && !got; ++i) {
      tree.step_tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (got) return *got;
    HttpResponse none;
    none.error = HttpError::Cancelled;
    return none;
  };

  HttpClient& client = HttpClient::shared();
  const std::string saved = client.extra_ca_file();
  client.set_extra_ca_file("");
  EXPECT_EQ(run(secure.url("/apps/latest.json"), 0).error, HttpError::Tls);
  client.set_extra_ca_file(cert.ca_file);
  const HttpResponse trusted = run(secure.url("/apps/latest.json"), 0);
  EXPECT_TRUE(trusted.ok()) << trusted.describe();
  EXPECT_EQ(trusted.body, R"({"releases":[]})");
  const HttpResponse redirected = run(secure.url("/old"), 1);
  EXPECT_TRUE(redirected.ok()) << "an https redirect, when asked for: " << redirected.describe();
  EXPECT_EQ(redirected.body, "moved here");
  client.set_extra_ca_file(dir.str() + "/missing.pem");
  EXPECT_EQ(run(secure.url("/apps/latest.json"), 0).error, HttpError::Tls);
  client.set_extra_ca_file(saved);
}

TEST(HttpTestServerForwarding, ARouteGoesToTheRealServiceAndBack) {
  HttpTestServer service, front;
  ASSERT_TRUE(service.start());
  ASSERT_TRUE(front.start());
  service.reply("PUT", "/internal/game/players/7", ScriptedReply::ok(R"({"revision":5})"));
  front.forward("/internal/", service.url());

  engine::SceneTree tree;
  auto* http = tree.root()->add<engine::Node>("Owner")->add<HttpRequest>();
  std::optional<HttpResponse> got;
  HttpRequestOptions o;
  o.method = HttpMethod::Put;
  o.url = front.url("/internal/game/players/7");
  o.headers = {{"X-Game-Server-Key", "k"}, {"Content-Type", "application/json"}};
  o.body = R"({"revision":4})";
  http->send(o, [&](const HttpResponse& r) { got = r; });
  for (int i = 0; i < 5000 && !got; ++i) {
    tree.step_tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->ok());
  EXPECT_EQ(got->body, R"({"revision":5})");
  ASSERT_EQ(service.received().size(), 1u);
  EXPECT_EQ(service.received()[0].body, o.body);
  EXPECT_EQ(service.received()[0].header("X-Game-Server-Key"), "k");
  EXPECT_EQ(front.received().size(), 1u);
}

}  // namespace
