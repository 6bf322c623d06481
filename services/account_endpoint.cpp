#include "services/account_endpoint.h"

#include "engine/net/http_client.h"
#include "engine/os/os.h"

#ifndef VELLMORA_ACCOUNT_SERVICE_URL
#define VELLMORA_ACCOUNT_SERVICE_URL ""
#endif

namespace game {

namespace {

std::string without_trailing_slash(std::string_view url) {
  if (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}


}  // namespace

std::string_view built_in_account_endpoint() { return VELLMORA_ACCOUNT_SERVICE_URL; }

std::string resolve_game_endpoint(std::string_view built_in, const std::optional<std::string>& env_url,
                                  bool debug_build) {
  if (debug_build && env_url && !env_url->empty()) return without_trailing_slash(*env_url);
  return without_trailing_slash(built_in);
}

std::string game_account_endpoint() {
  const auto& os = engine::os();
  return resolve_game_endpoint(built_in_account_endpoint(), os.get_env("VELLMORA_API_URL"), os.is_debug_build());
}

std::string server_account_endpoint() {
  return without_trailing_slash(engine::os().get_env("VELLMORA_API_URL").value_or(""));
}

namespace {

// The scheme and the authority ("host:port") of a URL free of spaces, control
// bytes and backslashes (parsers disagree on where such a URL's host ends).
bool split_url(std::string_view url, std::string_view& scheme, std::string_view& authority) {
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 32 || c == 0x7f || c == '\\') return false;
  }
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  scheme = url.substr(0, sep);
  std::string_view rest = url.substr(sep + 3);
  authority = rest.substr(0, rest.find_first_of("/?#"));
  return !authority.empty();
}

// Nothing but this machine's own name or address with an explicit port, and no
// user info that could hide another host.
bool loopback_authority(std::string_view authority) {
  if (authority.find('@') != std::string_view::npos) return false;
  auto colon = authority.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = authority.substr(0, colon);
  std::string_view port = authority.substr(colon + 1);
  if (host != "127.0.0.1" && host != "localhost") return false;
  if (port.empty() || port.size() > 5) return false;
  int n = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 65535;
}

}  // namespace

bool is_loopback_url(std::string_view url) {
  std::string_view scheme, authority;
  if (!split_url(url, scheme, authority)) return false;
  if (!engine::net::ascii_iequals(scheme, "http") && !engine::net::ascii_iequals(scheme, "https")) return false;
  return loopback_authority(authority);
}

bool account_endpoint_allowed(std::string_view url, bool debug_build) {
  std::string_view scheme, authority;
  if (!split_url(url, scheme, authority)) return false;
  if (engine::net::ascii_iequals(scheme, "https")) return true;
  // A local service over plain http.
  return debug_build && engine::net::ascii_iequals(scheme, "http") && loopback_authority(authority);
}

}  // namespace game
