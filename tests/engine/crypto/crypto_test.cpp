/*
 * Compares SHA-256 digests with known answers and checks the random and hex helpers for length,
 * alphabet and spread.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/crypto/crypto.h"

using namespace engine;

TEST(Crypto, Sha256StandardVectors) {
  // The 56-byte and 112-byte inputs leave no room for the length field in their last block, so
  // padding spills into another one. The last row passes an explicit size because a plain "\0"
  // literal would convert to an empty string.
  const std::pair<std::string, const char*> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("\0", 1), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
  };
  for (const auto& [input, hex] : cases) EXPECT_EQ(sha256_hex(input), hex) << input.size();
  EXPECT_EQ(sha256("abc").size(), 32u);
}

TEST(Crypto, RandomBytes) {
  EXPECT_TRUE(random_bytes(0).empty());
  EXPECT_EQ(random_bytes(33).size(), 33u);
  // Two digits per byte, so 16 bytes give 32 characters.
  std::string hex = random_hex(16);
  EXPECT_EQ(hex.size(), 32u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  // 128-bit draws never repeat, and a large draw uses every byte value.
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) seen.insert(random_hex(16));
  EXPECT_EQ(seen.size(), 100u);
  std::set<std::uint8_t> values;
  // Each value is expected about 256 times in 65536 bytes, so a missing one points to a broken
  // source, not bad luck.
  for (std::uint8_t b : random_bytes(65536)) values.insert(b);
  EXPECT_EQ(values.size(), 256u);
  // Small bytes keep their leading zero: 0x0f is "0f".
  EXPECT_EQ(to_hex(std::vector<std::uint8_t>{0x00, 0x0f, 0xa5, 0xff}), "000fa5ff");
}
