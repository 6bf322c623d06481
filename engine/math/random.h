#pragma once
// Seeded pseudo-random generator: PCG32 (PCG-XSH-RR, 64-bit state, 32-bit output).
// The sequence for a seed is fixed by the integer arithmetic alone, so it is the
// same on every platform and build; saves and the server rely on that.
#include <cstdint>

namespace engine {

class Random {
public:
  static constexpr std::uint64_t kDefaultStream = 0xda3e39cb94b95bdbULL;

  Random() { seed(0); }
  explicit Random(std::uint64_t seed_value, std::uint64_t stream = kDefaultStream) { seed(seed_value, stream); }

  // Restarts the sequence. Different streams give independent sequences for one seed.
  void seed(std::uint64_t seed_value, std::uint64_t stream = kDefaultStream);

  std::uint32_t next_u32();
  // Uniform in [0, 1); every value is a multiple of 2^-32.
  double randf();
  // Uniform in [a, b) (or (b, a] when b < a).
  double randf_range(double a, double b);
  // Uniform over the whole numbers a..b inclusive, without modulo bias; the bounds may
  // come in either order.
  std::int64_t randi_range(std::int64_t a, std::int64_t b);
  // Uniform in 0..bound-1 without bias; 0 when bound is 0.
  std::uint32_t bounded(std::uint32_t bound);
  // Normally distributed (Box-Muller); uses libm, so not bit-exact across platforms.
  double randfn(double mean = 0.0, double deviation = 1.0);

  std::uint64_t state() const { return state_; }

private:
  std::uint64_t state_ = 0;
  std::uint64_t inc_ = 1;
};

}  // namespace engine
