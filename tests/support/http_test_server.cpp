/*
 * Serves scripted or forwarded replies on the loopback, records what arrives, and makes the
 * certificates for HTTPS. One catch-all handler, registered by install(), records each request,
 * then tries the forwards, then the scripted routes, and otherwise answers 404. Handlers run on
 * the server's threads while the test calls in from its own, so both sides share mutex_ and wake
 * each other through changed_. url() is useful only after start(), since the port is known once
 * the socket is bound.
 */
#include "tests/support/http_test_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace testing_support {

namespace {

bool iequals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The casts keep bytes above 127 from reaching tolower() as negative values, which would be
  // undefined.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Certificates -------------------------------------------------------------------

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Values such as "hash" and "keyid" are worked out from these two certificates, so the subject's
  // public key and the issuer's key identifier must be set before the call.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("test certificate: bad extension");
  // X509_add_ext() stores a copy, so this one is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* new_cert(EVP_PKEY* key, const char* common_name, long serial) {
  X509* cert = X509_new();
  // The field counts from zero: 2 means X.509 version 3, the version that may carry extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Validity starts an hour ago, so a small clock difference cannot make the certificate "not yet
  // valid".
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return cert;
}

// Writes the certificate when cert is set, otherwise the key, unencrypted because no cipher is
// given. The file is closed before the result is checked, so a failed encoding still releases the
// handle.
void write_pem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("test certificate: cannot write " + path);
  const bool ok = cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(f);
  if (!ok) throw std::runtime_error("test certificate: cannot encode " + path);
}

}  // namespace

std::string ReceivedRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return {};
}

TestCertificate TestCertificate::make(const std::string& folder) {
  EVP_PKEY* ca_key = EVP_EC_gen("P-256");
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!ca_key || !key) throw std::runtime_error("test certificate: no key");

  X509* ca = new_cert(ca_key, "Vellmora Test CA", 1);
  X509_set_issuer_name(ca, X509_get_subject_name(ca));
  add_ext(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  add_ext(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  // The leaf's "keyid" below is taken from this extension, so it has to be in place first.
  add_ext(ca, ca, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the names and extensions set above.
  X509_sign(ca, ca_key, EVP_sha256());

  X509* leaf = new_cert(key, "127.0.0.1", 2);
  X509_set_issuer_name(leaf, X509_get_subject_name(ca));
  add_ext(leaf, ca, NID_basic_constraints, "critical,CA:FALSE");
  add_ext(leaf, ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
  add_ext(leaf, ca, NID_ext_key_usage, "serverAuth");
  add_ext(leaf, ca, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  add_ext(leaf, ca, NID_authority_key_identifier, "keyid");
  X509_sign(leaf, ca_key, EVP_sha256());

  TestCertificate out{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
  write_pem(out.ca_file, ca, nullptr);
  write_pem(out.cert_file, leaf, nullptr);
  write_pem(out.key_file, nullptr, key);
  X509_free(ca);
  X509_free(leaf);
  EVP_PKEY_free(ca_key);
  EVP_PKEY_free(key);
  return out;
}

// Server ---------------------------------------------------------------------------

HttpTestServer::HttpTestServer() : server_(std::make_unique<httplib::Server>()) { install(); }

HttpTestServer::HttpTestServer(const TestCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.cert_file.c_str(), certificate.key_file.c_str())),
      tls_(true) {
  install();
}

HttpTestServer::~HttpTestServer() { stop(); }

bool HttpTestServer::start() {
  if (!server_->is_valid()) return false;
  // Binding before the thread starts fixes the port by the time start() returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Ready once the accept loop runs.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The loop above gives up after 500 sleeps of 2 ms, about one second.
  return server_->is_running();
}

void HttpTestServer::stop() {
  {
    // Set under the mutex so that a handler between testing its predicate and falling asleep
    // cannot miss the change.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Held and delayed handlers must be woken before this, because the join waits for the server and
  // the server waits for its running handlers.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string HttpTestServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpTestServer::reply(const std::string& method, const std::string& path, ScriptedReply reply) {
  reply_sequence(method, path, {std::move(reply)});
}

void HttpTestServer::reply_sequence(const std::string& method, const std::string& path,
                                    std::vector<ScriptedReply> replies) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier script for the same route and starts again at the first reply.
  routes_[method + " " + path] = Route{std::move(replies), 0, 0};
}

void HttpTestServer::forward(const std::string& prefix, const std::string& base_url) {
  std::lock_guard lock(mutex_);
  forwards_.emplace_back(prefix, base_url);
}

void HttpTestServer::release(const std::string& method, const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    // Creates an empty route when none is scripted, which the handler treats as unscripted. One
    // call frees every reply already waiting on the route, but none that starts waiting later.
    ++routes_[method + " " + path].released;
  }
  changed_.notify_all();
}

std::vector<ReceivedRequest> HttpTestServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

bool HttpTestServer::wait_for_held(std::size_t count, double seconds) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return holding_ >= count; });
}

bool HttpTestServer::wait_for_requests(std::size_t count, double seconds) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return received_.size() >= count; });
}

void HttpTestServer::install() {
  // One request per connection: a kept-alive idle connection would hold stop()
  // for the server's read timeout.
  server_->set_keep_alive_max_count(1);
  // Method handlers (not the pre-routing hook) so that the body has been read.
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    ReceivedRequest got;
    got.method = req.method;
    const std::string& target = req.target;
    const auto q = target.find('?');
    // "/a/b?x=1" gives path "/a/b" and query "x=1"; without a "?" the substr() takes the whole
    // target.
    got.path = target.substr(0, q);
    got.query = q == std::string::npos ? std::string() : target.substr(q + 1);
    for (const auto& [k, v] : req.headers) got.headers.emplace_back(k, v);
    got.body = req.body;

    std::unique_lock lock(mutex_);
    // Recorded before any hold or delay, so wait_for_requests() also counts requests still waiting
    // for their answer.
    received_.push_back(got);
    changed_.notify_all();

    for (const auto& [prefix, base] : forwards_) {
      // The first matching prefix in order of registration wins, and a forward is tried before a
      // scripted route.
      if (got.path.rfind(prefix, 0) != 0) continue;
      // The upstream call can take long, so it runs unlocked and leaves the test and other
      // handlers free to proceed.
      lock.unlock();
      httplib::Client upstream(base);
      httplib::Request out;
      out.method = req.method;
      // The full target goes on, query included and prefix not stripped.
      out.path = target;
      out.body = req.body;
      // The client sets Host and Content-Length itself, and the four address entries are added by
      // httplib's server, not sent by the caller.
      for (const auto& [k, v] : req.headers)
        if (!iequals(k, "Host") && !iequals(k, "Content-Length") && !iequals(k, "REMOTE_ADDR") &&
            !iequals(k, "REMOTE_PORT") && !iequals(k, "LOCAL_ADDR") && !iequals(k, "LOCAL_PORT"))
          out.headers.emplace(k, v);
      auto result = upstream.send(out);
      if (!result) {
        res.status = 502;
        return;
      }
      res.status = result->status;
      // The body has been read in full, so the upstream framing no longer applies and this server
      // writes its own.
      for (const auto& [k, v] : result->headers)
        if (!iequals(k, "Content-Length") && !iequals(k, "Transfer-Encoding")) res.headers.emplace(k, v);
      res.body = result->body;
      // A scripted hold on a forwarded route: the service has answered, the
      // reply waits until the test releases it.
      lock.lock();
      if (auto held = routes_.find(got.method + " " + got.path); held != routes_.end() && !held->second.replies.empty()) {
        Route& route = held->second;
        // The index stops at the last reply: with two replies, next = 0, 1, 2 picks 0, 1, 1.
        const bool hold = route.replies[std::min(route.next, route.replies.size() - 1)].hold;
        ++route.next;
        if (hold) {
          // Only a release after this point counts. If released is 1 now, the wait ends when it
          // reaches 2.
          const std::size_t seen = route.released;
          const std::string key = held->first;
          // Counted before sleeping, so wait_for_held() returns while the reply is still held.
          ++holding_;
          changed_.notify_all();
          changed_.wait(lock, [&] { return stopping_ || routes_[key].released > seen; });
          --holding_;
        }
      }
      return;
    }

    auto it = routes_.find(got.method + " " + got.path);
    if (it == routes_.end() || it->second.replies.empty()) {
      res.status = 404;
      res.set_content("not scripted", "text/plain");
      return;
    }
    Route& route = it->second;
    // Copied because it is used after the lock is dropped, when the test may replace the route.
    const ScriptedReply reply = route.replies[std::min(route.next, route.replies.size() - 1)];
    ++route.next;
    if (reply.hold) {
      const std::size_t seen = route.released;
      const std::string key = it->first;
      changed_.wait(lock, [&] { return stopping_ || routes_[key].released > seen; });
    }
    // A timed wait instead of a sleep, so stop() can cut the delay short.
    if (reply.delay_ms > 0)
      changed_.wait_for(lock, std::chrono::milliseconds(reply.delay_ms), [&] { return stopping_; });
    lock.unlock();

    if (!reply.redirect_to.empty()) {
      res.status = 302;
      res.set_header("Location", reply.redirect_to);
    } else {
      res.status = reply.status;
    }
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    if (reply.chunked) {
      // The provider runs after this handler has returned, so it owns a copy of the body. A
      // 1200-byte body goes out as 512, 512 and 176 bytes, and done() follows at offset 1024; an
      // empty body is done at offset 0.
      res.set_chunked_content_provider(reply.content_type, [body = reply.body](std::size_t offset, httplib::DataSink& sink) {
        if (offset < body.size()) sink.write(body.data() + offset, std::min<std::size_t>(512, body.size() - offset));
        if (offset + 512 >= body.size()) sink.done();
        return true;
      });
    } else {
      res.set_content(reply.body, reply.content_type);
    }
  };
  const std::string any = ".*";
  server_->Get(any, handler);
  server_->Post(any, handler);
  server_->Put(any, handler);
  server_->Delete(any, handler);
  server_->Patch(any, handler);
  server_->Options(any, handler);
}

}  // namespace testing_support
