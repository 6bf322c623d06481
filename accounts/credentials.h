#pragma once
// Passwords, bearer tokens, tickets and the game server key. Passwords are kept
// only as Argon2id hashes; tokens and tickets are 32 random bytes handed out once
// and kept only as SHA-256 digests; the server key is kept only as its digest and
// compared in constant time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace accounts {

// Argon2id at libsodium's interactive limits. Empty on failure (out of memory).
std::string hash_password(std::string_view password);
bool verify_password(const std::string& hash, std::string_view password);

// 32 random bytes as 64 lower-case hex digits.
std::string new_secret();
// What the store keeps of a token or ticket.
std::string secret_digest(std::string_view secret);

// Holds a digest of the key, never the key.
class ServerKey {
public:
  explicit ServerKey(std::string_view key);
  bool matches(std::string_view offered) const;

private:
  std::vector<std::uint8_t> digest_;
};

}  // namespace accounts
