/*
 * Advances a 64-bit linear congruential state and scrambles each old state into 32 output bits;
 * the other draws are built on next_u32. Each draw moves the shared state, so adding or reordering
 * calls changes all later results.
 */
#include "engine/math/random.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace engine {

namespace {
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
}

void Random::seed(std::uint64_t seed_value, std::uint64_t stream) {
  state_ = 0;
  // The increment must be odd for the state to run through its full 2^64 period.
  inc_ = (stream << 1u) | 1u;
  next_u32();
  state_ += seed_value;
  next_u32();
}

std::uint32_t Random::next_u32() {
  const std::uint64_t old = state_;
  state_ = old * kMultiplier + inc_;
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<std::uint32_t>(old >> 59u);
  // The mask turns a shift by 32, undefined when rot is 0, into a shift by 0.
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

double Random::randf() { return next_u32() * (1.0 / 4294967296.0); }

double Random::randf_range(double a, double b) { return a + (b - a) * randf(); }

// For bound 6 the threshold is 2^32 mod 6 = 4: draws 0 to 3 are rejected, leaving a count
// divisible by 6.
std::uint32_t Random::bounded(std::uint32_t bound) {
  if (bound == 0) return 0;
  // Reject the low values that would make some results one draw more likely.
  const std::uint32_t threshold = (0u - bound) % bound;
  for (;;) {
    const std::uint32_t r = next_u32();
    if (r >= threshold) return r % bound;
  }
}

std::int64_t Random::randi_range(std::int64_t a, std::int64_t b) {
  if (a > b) std::swap(a, b);
  // Unsigned subtraction, since b - a can overflow a signed 64-bit integer.
  const std::uint64_t span = static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
  if (span < 0xffffffffULL) return a + static_cast<std::int64_t>(bounded(static_cast<std::uint32_t>(span + 1)));
  // Here span + 1 would wrap to 0 in 32 bits, so the raw draw is used.
  if (span == 0xffffffffULL) return a + static_cast<std::int64_t>(next_u32());
  // Wider than 32 bits: draw 64-bit values and reject the biased tail.
  const std::uint64_t range = span + 1;  // 0 stands for the full 2^64
  for (;;) {
    const std::uint64_t r = (static_cast<std::uint64_t>(next_u32()) << 32u) | next_u32();
    if (range == 0) return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + r);
    const std::uint64_t threshold = (0ULL - range) % range;
    if (r >= threshold) return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + r % range);
  }
}

double Random::randfn(double mean, double deviation) {
  const double u1 = 1.0 - randf();  // (0, 1]: keeps the logarithm finite
  const double u2 = randf();
  return mean + deviation * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

}  // namespace engine
