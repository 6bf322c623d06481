#pragma once
// UTF-8 decoding and encoding. Malformed bytes decode to U+FFFD one byte at a
// time, so a broken string still shows and never reads past its end.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine::text {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at `i` and advances `i` past it.
char32_t utf8_next(std::string_view s, std::size_t& i);
// Appends the UTF-8 form of `cp`.
void utf8_append(std::string& out, char32_t cp);
// Number of code points.
std::size_t utf8_length(std::string_view s);
// Byte offset of the code point with index `n` (clamped to the end).
std::size_t utf8_offset(std::string_view s, std::size_t n);

}  // namespace engine::text
