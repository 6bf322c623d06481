#pragma once
// Build settings of the release check: the maker's web site (the catalogue, the
// trusted download links and the web page all live on it). CMake checks them
// when the build is configured.
#include <optional>
#include <string>
#include <string_view>

#ifndef VELLMORA_WEBSITE_ORIGIN
#define VELLMORA_WEBSITE_ORIGIN "https://www.vellmora.example"
#endif

namespace game::release_settings {

inline constexpr const char* WEBSITE_ORIGIN = VELLMORA_WEBSITE_ORIGIN;

// Where the catalogue request goes instead of the web site's catalogue: debug
// builds only, from VELLMORA_RELEASE_URL, and only to a loopback address.
std::optional<std::string> catalog_request_base();

}  // namespace game::release_settings
