#pragma once
// Where the game and the dedicated server find the account service.
//
// The game's base URL is a build setting (VELLMORA_ACCOUNT_SERVICE_URL at
// configure time; a release build refuses anything but https). In debug builds
// the environment variable VELLMORA_API_URL, when set and not empty, takes its
// place. The dedicated server has no built-in URL: it reads VELLMORA_API_URL only.
// Either way one trailing "/" is removed.
#include <optional>
#include <string>
#include <string_view>

namespace game {

// The URL built into this game.
std::string_view built_in_account_endpoint();

// The game's endpoint from its three inputs (kept apart so each rule is testable).
std::string resolve_game_endpoint(std::string_view built_in, const std::optional<std::string>& env_url,
                                  bool debug_build);
// From the build setting, the environment and the build type of this program.
std::string game_account_endpoint();
// The dedicated server's endpoint; empty when VELLMORA_API_URL is unset or empty.
std::string server_account_endpoint();

// Whether requests may go to `url`: https to a named host in every build; in a
// debug build also plain http to this machine, judged on the parsed URL: scheme
// http, host exactly 127.0.0.1 or "localhost", an explicit port, no user info.
bool account_endpoint_allowed(std::string_view url, bool debug_build);

// An http or https URL to this machine only: host exactly 127.0.0.1 or
// "localhost", an explicit port, no user info (debug-build test servers).
bool is_loopback_url(std::string_view url);

}  // namespace game
