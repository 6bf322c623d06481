// The HTTP client's pure parts: URI component encoding, the host of a URL, and
// requests refused before anything is sent.
#include "engine/net/http_client.h"

#include <gtest/gtest.h>

#include "engine/net/net_log.h"

namespace {

using namespace engine::net;

TEST(HttpClientText, UriComponentEncoding) {
  const std::pair<const char*, const char*> cases[] = {
      {"Vellmora", "Vellmora"},
      {"A-Z_a.z~0", "A-Z_a.z~0"},
      {"Linux & Co", "Linux%20%26%20Co"},
      {"a/b?c=d#e+f", "a%2Fb%3Fc%3Dd%23e%2Bf"},
      {"100%", "100%25"},
      {"Grüße", "Gr%C3%BC%C3%9Fe"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(uri_encode(in), out) << in;
}

TEST(HttpClientText, HostOfAUrl) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.org/apps/latest.json?x=1", "example.org"},
      {"http://127.0.0.1:8080/v1", "127.0.0.1"},
      {"https://user:secret@host.test:443/", "host.test"},
      {"http://[::1]:9000/x", "::1"},
      {"https://only-host", "only-host"},
      {"not a url", ""},
  };
  for (const auto& [url, host] : cases) EXPECT_EQ(url_host(url), host) << url;
}

TEST(HttpClientText, RequestsThatCannotStartNeverCallBack) {
  std::vector<std::string> lines;
  const LogSink previous = set_log_sink([&](std::string_view l) { lines.emplace_back(l); });
  auto with = [](auto change) {
    HttpRequestOptions o;
    o.url = "https://example.org/x";
    change(o);
    return o;
  };
  const HttpRequestOptions cases[] = {
      with([](auto& o) { o.url = "ftp://example.org/x"; }),
      with([](auto& o) { o.url = "file:///etc/passwd"; }),
      with([](auto& o) { o.url = "https:///no-host"; }),
      with([](auto& o) { o.url = "https://example.org/a b"; }),
      with([](auto& o) { o.headers = {{"Bad Name", "v"}}; }),
      with([](auto& o) { o.headers = {{"X-Game-Server-Key", "secret\nX-Other: 1"}}; }),
      with([](auto& o) { o.timeout_seconds = 0; }),
      with([](auto& o) { o.max_redirects = -1; }),
  };
  int calls = 0;
  for (const auto& o : cases) EXPECT_EQ(HttpClient::shared().send(o, [&](const HttpResponse&) { ++calls; }), 0u) << o.url;
  HttpClient::shared().poll();
  set_log_sink(previous);
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(lines.size(), std::size(cases));
  EXPECT_EQ(lines[5], "http: GET request to example.org not started: header \"X-Game-Server-Key\" has a line break in its value");
  for (const auto& l : lines) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
}

}  // namespace
