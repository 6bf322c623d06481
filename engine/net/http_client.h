#pragma once
// HTTP(S) requests on libcurl's multi interface, polled from the main loop: no
// thread of ours, completions run on the thread that polls.
//
// Every request has a timeout, a cap on the reply body (the request fails once
// the body passes it) and a redirect limit (0 unless asked for; redirects go to
// https only). TLS verification is always on, against the system's CA store plus
// an optional extra CA file (the setting below, or the environment variable
// VELLMORA_CA_FILE). Plain http is accepted for the first URL: local services
// and tests on loopback speak it; callers decide whether they allow it.
//
// Secrets travel in headers (bearer tokens, server keys), so no log line or
// failure text ever holds a header value, a body or the URL's path and query:
// a failure names the method, the host and the status or the failure kind.
//
// Game code normally sends through an HttpRequest node (engine/net/http_request.h),
// which ties requests to its owner. HttpClient serves code without a tree (the
// dedicated server's start-up) through send() plus poll() or wait().
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::net {

enum class HttpMethod { Get, Post, Put, Delete };
const char* http_method_name(HttpMethod method);

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequestOptions {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;
  double timeout_seconds = 30.0;
  std::size_t max_body_bytes = 1 << 20;
  int max_redirects = 0;
  // One line on the network log when the request fails (host and status only).
  bool log_failure = true;
};

enum class HttpError {
  None,           // a reply arrived (whatever its status)
  InvalidRequest, // the request could not be started (bad URL, header, method)
  Connect,        // the host could not be resolved or reached
  Tls,            // certificate refused, handshake failed, CA file unreadable
  Timeout,
  TooLarge,       // the reply body passed its cap
  Redirect,       // a redirect not allowed (none asked for, not https, too many)
  Transfer,       // any other transfer failure
  Cancelled,
};
const char* http_error_name(HttpError error);

struct HttpResponse {
  HttpError error = HttpError::None;
  int status = 0;  // 0 when no reply arrived
  std::vector<HttpHeader> headers;
  std::string body;
  std::string host;  // of the request, for messages

  // A reply arrived.
  bool transferred() const { return error == HttpError::None; }
  // A reply arrived with a status in 200..299.
  bool ok() const { return transferred() && status >= 200 && status <= 299; }
  // The first header of that name (case-insensitive), or empty.
  std::string_view header(std::string_view name) const;
  // "HTTP 404", "timed out", ...: what a log line may say about the outcome.
  std::string describe() const;
};

// Percent-encodes everything but the unreserved characters A-Z a-z 0-9 - . _ ~,
// for a path segment or a query value.
std::string uri_encode(std::string_view text);
// Equal ignoring ASCII case (header names, URL schemes).
bool ascii_iequals(std::string_view a, std::string_view b);
// The host of an http(s) URL, without user info or port; empty when not one.
std::string url_host(std::string_view url);

class HttpClient {
public:
  using Id = std::uint64_t;
  using Callback = std::function<void(const HttpResponse&)>;

  // The process's client.
  static HttpClient& shared();

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a request; `done` runs from a later poll(). Returns 0, without calling
  // `done`, when the request cannot be started (a log line says why).
  Id send(HttpRequestOptions options, Callback done);
  // Stops a request; its callback never runs.
  void cancel(Id id);
  bool in_flight(Id id) const;
  std::size_t active() const { return transfers_.size(); }

  // Moves every transfer on without blocking and runs the callbacks of the
  // finished ones.
  void poll();
  // Polls, sleeping on the sockets in between, until `id` has finished (its
  // callback has run) or `max_seconds` have passed. For start-up code only: it
  // blocks the caller.
  bool wait(Id id, double max_seconds);

  // An extra trusted CA file (PEM); empty for none. It takes the place of curl's CA
  // bundle file while the system's CA folder (/etc/ssl/certs on Debian) stays
  // trusted, so public sites keep working beside a private CA.
  void set_extra_ca_file(std::string path) { extra_ca_file_ = std::move(path); }
  const std::string& extra_ca_file() const { return extra_ca_file_; }

private:
  struct Transfer;
  void finish(Transfer& t, int curl_code);

  void* multi_ = nullptr;
  Id next_id_ = 1;
  std::unordered_map<Id, std::unique_ptr<Transfer>> transfers_;
  std::string extra_ca_file_;
};

}  // namespace engine::net
