#pragma once
// printf-style formatting into a std::string, for the game's short texts
// ("%d m away", "Mouse sensitivity: %.1f"). Longer results are cut at 255 bytes.
#include <cstdio>
#include <string>

namespace engine::text {

template <class... A>
std::string format(const char* fmt, A... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

}  // namespace engine::text
