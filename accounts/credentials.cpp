#include "accounts/credentials.h"

#include <algorithm>
#include <semaphore>
#include <thread>

#include <sodium.h>

#include "engine/crypto/crypto.h"

namespace accounts {

namespace {

// Each hash takes 64 MiB for a moment; a burst of sign-ins queues here rather
// than asking for gigabytes at once.
std::counting_semaphore<64>& hash_slots() {
  static std::counting_semaphore<64> slots(
      static_cast<std::ptrdiff_t>(std::clamp(std::thread::hardware_concurrency(), 2u, 16u)));
  return slots;
}

struct Slot {
  Slot() { hash_slots().acquire(); }
  ~Slot() { hash_slots().release(); }
};

}  // namespace

std::string hash_password(std::string_view password) {
  if (sodium_init() < 0) return {};
  Slot slot;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return {};
  }
  return out;
}

bool verify_password(const std::string& hash, std::string_view password) {
  if (sodium_init() < 0) return false;
  Slot slot;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string new_secret() { return engine::random_hex(32); }

std::string secret_digest(std::string_view secret) { return engine::sha256_hex(secret); }

ServerKey::ServerKey(std::string_view key) : digest_(engine::sha256(key)) {}

bool ServerKey::matches(std::string_view offered) const {
  // Digests of equal length, so the comparison time says nothing of the key.
  auto d = engine::sha256(offered);
  return sodium_memcmp(d.data(), digest_.data(), d.size()) == 0;
}

}  // namespace accounts
