#include "services/account_endpoint.h"

#include <gtest/gtest.h>

namespace {

TEST(AccountEndpoint, WhichUrlsRequestsMayGoTo) {
  struct Case {
    const char* url;
    bool release, debug;
  };
  const Case cases[] = {
      {"https://accounts.example.com", true, true},
      {"https://accounts.example.com:8443/base", true, true},
      {"HTTPS://accounts.example.com", true, true},
      {"http://127.0.0.1:8787", false, true},
      {"http://localhost:8787/v0", false, true},
      {"http://127.0.0.1", false, false},               // no explicit port
      {"http://127.0.0.1:", false, false},
      {"http://127.0.0.1:0", false, false},
      {"http://localhost:65536", false, false},
      {"http://localhost:80x", false, false},
      {"http://127.0.0.1.example.com:80", false, false},
      {"http://127.0.0.1:8787@example.com", false, false},  // user info hiding another host
      {"http://user@127.0.0.1:8787", false, false},
      {"http://example.com:80/127.0.0.1:8787", false, false},
      {"http://[::1]:8787", false, false},
      {"http://127.0.0.2:8787", false, false},
      {"ftp://127.0.0.1:21", false, false},
      {"https://", false, false},
      {"https:///path", false, false},
      {"accounts.example.com", false, false},
      {"http://localhost:8787\\@example.com", false, false},
      {"https://accounts.example.com /x", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(game::account_endpoint_allowed(c.url, false), c.release) << c.url;
    EXPECT_EQ(game::account_endpoint_allowed(c.url, true), c.debug) << c.url;
  }
}

TEST(AccountEndpoint, EnvironmentOverridesTheBuildSettingInDebugBuildsOnly) {
  const std::string built = "https://accounts.example.com/";
  EXPECT_EQ(game::resolve_game_endpoint(built, std::nullopt, true), "https://accounts.example.com");
  EXPECT_EQ(game::resolve_game_endpoint(built, std::string("http://127.0.0.1:8787/"), true), "http://127.0.0.1:8787");
  EXPECT_EQ(game::resolve_game_endpoint(built, std::string(""), true), "https://accounts.example.com");
  EXPECT_EQ(game::resolve_game_endpoint(built, std::string("http://127.0.0.1:8787"), false),
            "https://accounts.example.com");
  // Only one trailing "/" goes.
  EXPECT_EQ(game::resolve_game_endpoint("https://a.example.com//", std::nullopt, false), "https://a.example.com/");
}

}  // namespace
