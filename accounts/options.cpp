/*
 * Turns the argument list into an Options value, or into the message for the first problem found.
 * Options that take a value consume the argument after them, and both address options go through
 * parse_host_port. Rules that involve two options are checked after the loop, so the order on the
 * command line does not matter. A repeated option keeps its last value.
 */
#include "accounts/options.h"

#include <arpa/inet.h>
#include <charconv>

namespace accounts {

const char* const kUsage =
    "Usage: vellmora-accounts [options]\n"
    "  --listen HOST:PORT       address to serve on (default 127.0.0.1:8787)\n"
    "  --data DIR               SQLite store folder (default: the user data folder's accounts/)\n"
    "  --database URL           PostgreSQL store (postgresql://...) instead of SQLite\n"
    "  --game-server HOST:PORT  game server address handed out with tickets (default 127.0.0.1:7777)\n"
    "  --ticket-seconds N       ticket lifetime, 1 to 3600 (default 60)\n"
    "  --tls-cert FILE          TLS certificate (PEM), with --tls-key\n"
    "  --tls-key FILE           TLS private key (PEM), with --tls-cert\n"
    "Environment: GAME_SERVER_KEY (32 characters or more) authenticates the game servers.\n"
    "Plain HTTP is served only on a loopback address.\n";

std::optional<HostPort> parse_host_port(std::string_view text, bool allow_port_zero) {
  HostPort hp;
  std::string_view port;
  if (text.starts_with("[")) {
    auto close = text.find(']');
    // For "[::1]:8787" the bracket closes at index 4 and the colon sits at 5, so the host is "::1"
    // and the port text starts at 6. "[::1]" alone is refused because nothing follows the bracket.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    hp.host = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
  } else {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    hp.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
    if (hp.host.find(':') != std::string::npos) return std::nullopt;  // a bare IPv6 address needs brackets
  }
  if (hp.host.empty() || port.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), hp.port);
  // from_chars stops at the first character it cannot use, so the end pointer must be checked too:
  // "80x" parses as 80 but is refused here. "-1" passes this line and falls to the range check
  // below.
  if (ec != std::errc{} || p != port.data() + port.size()) return std::nullopt;
  if (hp.port < (allow_port_zero ? 0 : 1) || hp.port > 65535) return std::nullopt;
  return hp;
}

// Names are not resolved: apart from "localhost", a host counts only when it is a literal loopback
// address.
bool is_loopback_host(std::string_view host) {
  if (host == "localhost") return true;
  std::string h(host);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

std::string to_string(const HostPort& hp) {
  std::string host = hp.host.find(':') != std::string::npos ? "[" + hp.host + "]" : hp.host;
  return host + ":" + std::to_string(hp.port);
}

std::variant<Options, std::string> parse_options(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Parsing goes on, so a mistake after --help is still reported as an error.
      o.help = true;
      continue;
    }
    static const char* const kWithValue[] = {"--listen",   "--data",     "--database",      "--game-server",
                                             "--tls-cert", "--tls-key",  "--ticket-seconds"};
    bool known = false;
    for (const char* k : kWithValue) known = known || a == k;
    if (!known) return "Unknown option " + a + " (see --help).";
    if (i + 1 >= args.size()) return a + " needs a value.";
    const std::string& v = args[++i];
    if (a == "--listen") {
      // Port 0 is accepted here because the server can bind to any free port; the game server
      // address is handed to clients and needs a real one.
      auto hp = parse_host_port(v, true);
      if (!hp) return "--listen takes HOST:PORT, not " + v + ".";
      o.listen = *hp;
    } else if (a == "--game-server") {
      auto hp = parse_host_port(v, false);
      if (!hp) return "--game-server takes HOST:PORT, not " + v + ".";
      o.game_server = *hp;
    } else if (a == "--data") {
      if (v.empty()) return "--data needs a folder.";
      o.data_dir = v;
    } else if (a == "--database") {
      // The URL is not echoed: it may carry a password.
      if (!v.starts_with("postgresql://") && !v.starts_with("postgres://"))
        return "--database takes a postgresql:// URL.";
      o.database_url = v;
    } else if (a == "--tls-cert") {
      o.tls_cert = v;
    } else if (a == "--tls-key") {
      o.tls_key = v;
    } else if (a == "--ticket-seconds") {
      int n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc{} || p != v.data() + v.size() || n < 1 || n > 3600)
        return "--ticket-seconds takes a whole number from 1 to 3600.";
      o.ticket_seconds = n;
    }
  }
  if (!o.data_dir.empty() && !o.database_url.empty()) return "Give either --data or --database, not both.";
  // True when exactly one of the two is set. An empty value counts as not given.
  if (o.tls_cert.empty() != o.tls_key.empty()) return "Give both --tls-cert and --tls-key.";
  return o;
}

}  // namespace accounts
