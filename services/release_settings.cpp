/*
 * Reads the debug override for the catalogue address; nullopt tells the caller to use the web
 * site, and only a refused address prints a line, not an unset or empty one.
 */
#include "services/release_settings.h"

#include <cstdio>

#include "engine/os/os.h"
#include "services/account_endpoint.h"

namespace game::release_settings {

std::optional<std::string> catalog_request_base() {
  if (!engine::os().is_debug_build()) return std::nullopt;
  auto url = engine::os().get_env("VELLMORA_RELEASE_URL");
  if (!url || url->empty()) return std::nullopt;
  if (!game::is_loopback_url(*url)) {
    std::fprintf(stderr, "updates: VELLMORA_RELEASE_URL is not a loopback address; using the web site\n");
    return std::nullopt;
  }
  return *url;
}

}  // namespace game::release_settings
