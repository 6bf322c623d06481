/*
 * Checks how the account service reads its command line. parse_options() returns a variant:
 * Options for an accepted line, a message for a refused one. std::get throws if the other kind is
 * held, so a wrong outcome fails the test.
 */
#include "accounts/options.h"

#include <gtest/gtest.h>

namespace {

using accounts::HostPort;

TEST(AccountsOptions, DefaultsAndEverySwitch) {
  auto defaults = std::get<accounts::Options>(accounts::parse_options({}));
  EXPECT_EQ(defaults.listen, (HostPort{"127.0.0.1", 8787}));
  EXPECT_EQ(defaults.game_server, (HostPort{"127.0.0.1", 7777}));
  EXPECT_EQ(defaults.ticket_seconds, 60);
  EXPECT_TRUE(defaults.data_dir.empty());
  EXPECT_TRUE(defaults.database_url.empty());

  auto o = std::get<accounts::Options>(accounts::parse_options(
      {"--listen", "[::1]:9000", "--database", "postgresql://svc@db.example.com/accounts", "--game-server",
       "play.example.com:7777", "--tls-cert", "c.pem", "--tls-key", "k.pem", "--ticket-seconds", "2"}));
  // The brackets keep the colons of an IPv6 address apart from the port. The stored host drops
  // them and to_string() puts them back.
  EXPECT_EQ(o.listen, (HostPort{"::1", 9000}));
  EXPECT_EQ(accounts::to_string(o.listen), "[::1]:9000");
  EXPECT_EQ(o.game_server, (HostPort{"play.example.com", 7777}));
  EXPECT_EQ(o.database_url, "postgresql://svc@db.example.com/accounts");
  EXPECT_EQ(o.ticket_seconds, 2);
}

TEST(AccountsOptions, RefusedCommandLines) {
  // Each row breaks a rule, such as port 70000 above the limit of 65535, an IPv6 address without
  // brackets, or two stores at once.
  const std::vector<std::vector<std::string>> refused = {
      {"--listen", "127.0.0.1"},          {"--listen", "127.0.0.1:70000"}, {"--listen", "::1:80"},
      {"--game-server", "host:0"},        {"--ticket-seconds", "0"},       {"--ticket-seconds", "3601"},
      {"--ticket-seconds", "2s"},         {"--database", "sqlite://x"},    {"--data", "d", "--database", "postgresql://x"},
      {"--tls-cert", "c.pem"},            {"--data"},                      {"--verbose"},
  };
  for (const auto& args : refused) {
    auto r = accounts::parse_options(args);
    // Stops the test here, before std::get could throw on the wrong kind.
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << args[0];
    EXPECT_FALSE(std::get<std::string>(r).empty());
  }
  // The URL may carry a password, so a refusal never repeats it.
  auto r = accounts::parse_options({"--database", "mysql://user:hunter2secret@db/x"});
  EXPECT_EQ(std::get<std::string>(r).find("hunter2secret"), std::string::npos);
}

TEST(AccountsOptions, LoopbackHosts) {
  for (const char* h : {"127.0.0.1", "127.9.8.7", "::1", "localhost"}) EXPECT_TRUE(accounts::is_loopback_host(h)) << h;
  for (const char* h : {"0.0.0.0", "::", "10.0.0.1", "128.0.0.1", "localhost.example.com", "::ffff:127.0.0.1x"})
    EXPECT_FALSE(accounts::is_loopback_host(h)) << h;
}

}  // namespace
