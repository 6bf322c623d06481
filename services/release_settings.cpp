#include "services/release_settings.h"

#include <cstdio>

#include "engine/os/os.h"

namespace game::release_settings {

bool is_loopback_url(std::string_view url) {
  std::string_view rest;
  if (url.substr(0, 7) == "http://") {
    rest = url.substr(7);
  } else if (url.substr(0, 8) == "https://") {
    rest = url.substr(8);
  } else {
    return false;
  }
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view host = authority.substr(0, colon);
  const std::string_view port = authority.substr(colon + 1);
  if (host != "127.0.0.1" && host != "localhost") return false;
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 32 || c == '\\') return false;
  return true;
}

std::optional<std::string> catalog_request_base() {
  if (!engine::os().is_debug_build()) return std::nullopt;
  auto url = engine::os().get_env("VELLMORA_RELEASE_URL");
  if (!url || url->empty()) return std::nullopt;
  if (!is_loopback_url(*url)) {
    std::fprintf(stderr, "updates: VELLMORA_RELEASE_URL is not a loopback address; using the web site\n");
    return std::nullopt;
  }
  return *url;
}

}  // namespace game::release_settings
