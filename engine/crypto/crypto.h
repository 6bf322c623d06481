#pragma once
// Hashing and secure random bytes (libsodium).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);
// The raw 32-byte digest.
std::vector<std::uint8_t> sha256(std::string_view bytes);

// Bytes from the system's cryptographically secure source.
void fill_random_bytes(std::span<std::uint8_t> out);
std::vector<std::uint8_t> random_bytes(std::size_t n);
// n random bytes as 2n lower-case hex digits (tokens, nonces, file names).
std::string random_hex(std::size_t n);

std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace engine
