#pragma once
// Hashing for cache keys (not for files or the network: values may change between builds).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {

// A 64-bit finaliser: every input bit reaches every output bit.
inline std::uint64_t mix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// `h` with the bytes [p, p + n) folded in.
inline std::uint64_t hash_bytes(std::uint64_t h, const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (; n >= 8; n -= 8, b += 8) {
    std::uint64_t w;
    std::memcpy(&w, b, 8);
    h = mix64(h ^ w);
  }
  for (; n > 0; --n, ++b) h = (h ^ *b) * 1099511628211ull;
  return h;
}

}  // namespace engine
