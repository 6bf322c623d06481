/*
 * Runs HTTP requests without blocking, on one libcurl multi handle. send checks a request, sets up
 * a heap-allocated Transfer and keeps it in transfers_ under its id. The network then advances
 * when poll runs, which passes each finished transfer to finish and then to its callback. wait
 * loops around poll, so callbacks of other requests can run inside it. Nothing here locks the
 * table or the handle, so calls on one client must not overlap across threads.
 */
#include "engine/net/http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/net/net_log.h"
#include "engine/os/os.h"

namespace engine::net {

namespace {

// Counted over the whole transfer, so the headers of replies along a redirect chain add up.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

void global_init() {
  // libcurl's global setup has to run before its other calls, and call_once keeps clients built on
  // several threads from running it twice.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}


bool token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Why a request cannot be started, or empty. Never quotes a header value.
std::string request_problem(const HttpRequestOptions& o) {
  const std::string_view url = o.url;
  if (!(url.starts_with("http://") || url.starts_with("https://"))) return "the URL is not http or https";
  // The cast matters where char is signed: a byte such as 0xC3 would be negative and count as a
  // control character.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 32 || c == 0x7F) return "the URL holds a space or a control character";
  if (url_host(url).empty()) return "the URL has no host";
  for (const auto& h : o.headers) {
    if (h.name.empty()) return "a header has no name";
    for (char c : h.name)
      if (!token_char(c)) return "header \"" + h.name + "\" has an invalid name";
    // A line break in a value would end the header early and turn the rest into another header
    // line.
    for (char c : h.value)
      if (c == '\r' || c == '\n' || c == '\0') return "header \"" + h.name + "\" has a line break in its value";
  }
  // Written as !(x > 0) so that NaN is refused too; isfinite then catches infinity.
  if (!(o.timeout_seconds > 0.0) || !std::isfinite(o.timeout_seconds)) return "the timeout is not a positive time";
  if (o.max_redirects < 0) return "the redirect limit is negative";
  return {};
}

}  // namespace

const char* http_method_name(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get: return "GET";
    case HttpMethod::Post: return "POST";
    case HttpMethod::Put: return "PUT";
    case HttpMethod::Delete: return "DELETE";
  }
  return "GET";
}

const char* http_error_name(HttpError error) {
  switch (error) {
    case HttpError::None: return "no error";
    case HttpError::InvalidRequest: return "invalid request";
    case HttpError::Connect: return "cannot connect";
    case HttpError::Tls: return "TLS failure";
    case HttpError::Timeout: return "timed out";
    case HttpError::TooLarge: return "reply too large";
    case HttpError::Redirect: return "redirect refused";
    case HttpError::Transfer: return "transfer failed";
    case HttpError::Cancelled: return "cancelled";
  }
  return "failed";
}

// Returns the first match, as a view into this response that must not outlive it. A missing header
// and an empty one look the same.
std::string_view HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers)
    if (ascii_iequals(h.name, name)) return h.value;
  return {};
}

std::string HttpResponse::describe() const {
  // A refused redirect with a known status gives text such as "HTTP 302 (redirect refused)". Other
  // failures give the error name alone, even TooLarge, which keeps its status.
  if (error == HttpError::None || (error == HttpError::Redirect && status != 0))
    return "HTTP " + std::to_string(status) + (error == HttpError::Redirect ? " (redirect refused)" : "");
  return http_error_name(error);
}

// Meant for one component, not a whole URL, since "/" becomes "%2F" and ":" becomes "%3A".
// Encoding goes byte by byte, so the UTF-8 pair C3 A9 gives "%C3%A9".
std::string uri_encode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that c >> 4 stays within 0 to 15 as an index into kHex.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string url_host(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  // The authority is cut off first, so an "@" or ":" in the path or query cannot be taken for part
  // of it.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

// One transfer in flight ----------------------------------------------------------

struct HttpClient::Transfer {
  Id id = 0;
  CURL* easy = nullptr;
  // libcurl keeps a pointer to this list instead of copying it, so it is freed with the Transfer
  // and not before.
  curl_slist* headers = nullptr;
  HttpRequestOptions options;
  HttpResponse response;
  Callback done;
  std::size_t header_bytes = 0;
  // Tells finish that on_body caused the write error, which libcurl reports the same way for any
  // callback that stops a transfer.
  bool too_large = false;

  ~Transfer() {
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    // Counts bytes as they arrive, so it also covers replies that announce no length. With a limit
    // of 0 the first body byte aborts.
    if (t->response.body.size() + n > t->options.max_body_bytes) {
      t->too_large = true;
      return 0;  // aborts the transfer
    }
    t->response.body.append(data, n);
    return n;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    t->header_bytes += n;
    // Ends as a write error with too_large unset, so finish reports Transfer and not TooLarge.
    if (t->header_bytes > kMaxHeaderBytes) return 0;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      t->response.headers.clear();  // a new reply (after a redirect or a 100 Continue)
      return n;
    }
    const auto colon = line.find(':');
    // Lines without a name, such as the blank one that ends the headers, are skipped; returning n
    // tells libcurl to carry on.
    if (colon == std::string_view::npos || colon == 0) return n;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    t->response.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    return n;
  }
};

HttpClient& HttpClient::shared() {
  static HttpClient client;
  return client;
}

HttpClient::HttpClient() {
  global_init();
  multi_ = curl_multi_init();
  if (auto ca = os().get_env("VELLMORA_CA_FILE"); ca && !ca->empty()) extra_ca_file_ = *ca;
}

HttpClient::~HttpClient() {
  // Handles leave the multi handle before clear() frees them, and the multi handle goes last.
  // Callbacks of requests still in flight are not run.
  for (auto& [id, t] : transfers_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
  transfers_.clear();
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

HttpClient::Id HttpClient::send(HttpRequestOptions options, Callback done) {
  // Taken before `options` is moved from below.
  const std::string host = url_host(options.url);
  const std::string problem = request_problem(options);
  if (!problem.empty() || !multi_) {
    log_line(std::string("http: ") + http_method_name(options.method) + " request to " +
             (host.empty() ? std::string("(no host)") : host) + " not started: " +
             (problem.empty() ? std::string("no transfer engine") : problem));
    // 0 means not started, and the callback will not run; the failure returns further down follow
    // the same rule.
    return 0;
  }
  auto t = std::make_unique<Transfer>();
  t->id = next_id_++;
  t->options = std::move(options);
  t->done = std::move(done);
  t->response.host = host;
  t->easy = curl_easy_init();
  if (!t->easy) return 0;
  CURL* e = t->easy;
  const HttpRequestOptions& o = t->options;

  curl_easy_setopt(e, CURLOPT_URL, o.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, o.max_redirects > 0 ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(o.max_redirects));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Rounded up because libcurl reads 0 as no timeout: 0.0004 seconds becomes 1 ms.
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(o.timeout_seconds * 1000.0)));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!extra_ca_file_.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, extra_ca_file_.c_str());
  // The loopback never goes through a proxy.
  curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(e, CURLOPT_USERAGENT, "vellmora");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  // libcurl holds this raw pointer during the transfer. It stays valid because the Transfer lives
  // on the heap and just its unique_ptr moves into the table.
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  // Refuses a reply by its announced length, before the body is read. A 0 would mean no limit to
  // libcurl, so that case is left to on_body.
  if (o.max_body_bytes > 0)
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.max_body_bytes));
  // Stores the id, not the pointer, so poll can find out through the table whether the transfer
  // still exists.
  curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<std::uintptr_t>(t->id)));

  // POST and PUT send a body even when it is empty, DELETE just when there is one, and GET never.
  const bool has_body = o.method != HttpMethod::Get && (!o.body.empty() || o.method != HttpMethod::Delete);
  switch (o.method) {
    case HttpMethod::Get: curl_easy_setopt(e, CURLOPT_HTTPGET, 1L); break;
    case HttpMethod::Post: curl_easy_setopt(e, CURLOPT_POST, 1L); break;
    case HttpMethod::Put: curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT"); break;
    case HttpMethod::Delete: curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
  }
  if (has_body) {
    // The size must be set before COPYPOSTFIELDS, which otherwise measures with strlen and would
    // cut a body at its first zero byte. These options alone would make the request a POST;
    // CUSTOMREQUEST keeps the verb for PUT and DELETE.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, o.body.c_str());
  }
  for (const auto& h : o.headers) t->headers = curl_slist_append(t->headers, (h.name + ": " + h.value).c_str());
  // No "Expect: 100-continue" round trip before a body.
  t->headers = curl_slist_append(t->headers, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
    log_line(std::string("http: ") + http_method_name(o.method) + " request to " + host + " not started");
    return 0;
  }
  // Copied out first, because `t` is empty after the move into the table.
  const Id id = t->id;
  transfers_.emplace(id, std::move(t));
  return id;
}

// Drops the request without running its callback. An unknown or finished id does nothing, so a
// callback may cancel its own request.
void HttpClient::cancel(Id id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  curl_multi_remove_handle(static_cast<CURLM*>(multi_), it->second->easy);
  transfers_.erase(it);
}

bool HttpClient::in_flight(Id id) const { return transfers_.count(id) != 0; }

void HttpClient::finish(Transfer& t, int code) {
  HttpResponse& r = t.response;
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  r.status = static_cast<int>(status);
  switch (static_cast<CURLcode>(code)) {
    case CURLE_OK:
      r.error = HttpError::None;
      // A redirect we were not allowed to follow.
      if (r.status >= 300 && r.status <= 399 && !r.header("Location").empty()) r.error = HttpError::Redirect;
      break;
    case CURLE_OPERATION_TIMEDOUT: r.error = HttpError::Timeout; break;
    case CURLE_FILESIZE_EXCEEDED: r.error = HttpError::TooLarge; break;
    case CURLE_WRITE_ERROR: r.error = t.too_large ? HttpError::TooLarge : HttpError::Transfer; break;
    case CURLE_TOO_MANY_REDIRECTS:
    // The first URL is checked to be http(s), so only a redirect can name another scheme.
    case CURLE_UNSUPPORTED_PROTOCOL: r.error = HttpError::Redirect; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: r.error = HttpError::Connect; break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE: r.error = HttpError::Tls; break;
    default: r.error = HttpError::Transfer; break;
  }
  if (r.error != HttpError::None && r.error != HttpError::Redirect) {
    // A partial body is of no use to the caller, and a status is kept just for TooLarge, where the
    // server did answer.
    r.status = r.error == HttpError::TooLarge ? r.status : 0;
    r.body.clear();
  }
  if (t.options.log_failure && !r.ok())
    log_line(std::string("http: ") + http_method_name(t.options.method) + " " + r.host + " failed: " + r.describe());
}

void HttpClient::poll() {
  if (!multi_ || transfers_.empty()) return;
  auto* multi = static_cast<CURLM*>(multi_);
  int running = 0;
  curl_multi_perform(multi, &running);
  // Results are copied out first, because a message from curl_multi_info_read does not survive
  // curl_multi_remove_handle.
  std::vector<std::pair<Id, int>> finished;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    void* priv = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
    finished.emplace_back(static_cast<Id>(reinterpret_cast<std::uintptr_t>(priv)), static_cast<int>(msg->data.result));
  }
  // Callbacks may start or cancel requests, so each finished transfer leaves the
  // table before its callback runs.
  for (const auto& [id, code] : finished) {
    auto it = transfers_.find(id);
    // An earlier callback in this batch may have cancelled this one.
    if (it == transfers_.end()) continue;
    // The local owner keeps the response alive until the callback returns.
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers_.erase(it);
    curl_multi_remove_handle(multi, t->easy);
    finish(*t, code);
    if (t->done) t->done(t->response);
  }
}

// True means the id is no longer in flight, which covers cancelled and unknown ids too. False
// leaves the request running, to be polled or cancelled later.
bool HttpClient::wait(Id id, double max_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(max_seconds);
  while (true) {
    // Polls before looking at the clock, so a max_seconds of 0 still makes one pass.
    poll();
    if (!in_flight(id)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Sleeps until there is socket activity or 20 ms have passed, so the wait can run slightly
    // over its limit.
    curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, 20, nullptr);
  }
}

// Folds just A to Z, whatever the locale, so bytes outside ASCII must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace engine::net
