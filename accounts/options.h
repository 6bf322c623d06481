#pragma once
// The service's command line.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace accounts {

struct HostPort {
  std::string host;
  int port = 0;
  bool operator==(const HostPort&) const = default;
};

struct Options {
  HostPort listen{"127.0.0.1", 8787};
  std::string data_dir;      // empty: the user data folder's accounts/
  std::string database_url;  // PostgreSQL instead of SQLite
  HostPort game_server{"127.0.0.1", 7777};
  std::string tls_cert;
  std::string tls_key;
  int ticket_seconds = 60;
  bool help = false;
};

// The options, or a one-line message saying what is wrong.
std::variant<Options, std::string> parse_options(const std::vector<std::string>& args);

// "HOST:PORT" or "[v6]:PORT"; the port 0..65535 (0 only when allowed).
std::optional<HostPort> parse_host_port(std::string_view text, bool allow_port_zero);
// 127.0.0.0/8, ::1 or "localhost".
bool is_loopback_host(std::string_view host);
// "HOST:PORT", with brackets around an IPv6 host.
std::string to_string(const HostPort& hp);

extern const char* const kUsage;

}  // namespace accounts
