#pragma once
// Smooth 2D gradient noise of the OpenSimplex2S ("SuperSimplex") family with a
// fractal sum of octaves.
//
// The plane is covered by a triangular lattice (the square grid skewed along the
// diagonal). Every lattice vertex carries a gradient chosen from 24 directions
// through a seeded permutation table; a point gets contributions from the vertices
// within radius sqrt(2/3) (one lattice edge), each falloff^4 * dot(gradient, offset)
// with falloff = 2/3 - distance^2. Four vertices at most reach any point: the three of
// its triangle and the far vertex across the nearest edge.
//
// The values are part of the game's contract (terrain, saves and the dedicated
// server depend on them): integer hashing plus IEEE double arithmetic only, no
// unordered state, so a seed gives the same field on every build and platform.
#include <array>
#include <cstdint>

namespace engine {

class SimplexNoise {
public:
  static constexpr int kMaxOctaves = 16;
  // Multipliers of the lattice hash, one per axis.
  static constexpr std::uint64_t kHashX = 0x9E3779B97F4A7C15ULL;
  static constexpr std::uint64_t kHashY = 0xC2B2AE3D27D4EB4FULL;

  explicit SimplexNoise(std::int64_t seed = 0);

  // Rebuilds the gradient table; can be called at any time.
  void set_seed(std::int64_t seed);
  std::int64_t seed() const { return seed_; }
  void set_frequency(double frequency) { frequency_ = frequency; }
  double frequency() const { return frequency_; }
  // Clamped to 1..kMaxOctaves.
  void set_octaves(int octaves);
  int octaves() const { return octaves_; }
  void set_lacunarity(double lacunarity) { lacunarity_ = lacunarity; }
  double lacunarity() const { return lacunarity_; }
  void set_gain(double gain);
  double gain() const { return gain_; }

  // Fractal sum of the octaves at (x, y) scaled by the frequency, divided by the sum
  // of the octave amplitudes: within -1..1. 0 for non-finite input.
  double get_noise_2d(double x, double y) const;

  // One octave in lattice units (no frequency), within -1..1. `octave` picks the
  // octave's hash salt (0 is the first octave of the fractal sum).
  double single_2d(double x, double y, int octave = 0) const;

  // The (scaled) gradient of lattice vertex (i, j) for an octave; for checks.
  struct Gradient {
    double x, y;
  };
  Gradient lattice_gradient(std::int64_t i, std::int64_t j, int octave) const {
    return grads_[slot(i, j, salts_[octave])];
  }
  // Factor that maps the largest possible raw kernel sum to 1.
  static double normalisation();

private:
  static constexpr int kTableBits = 10;

  static std::uint32_t mix_slot(std::uint64_t h) {
    return static_cast<std::uint32_t>((h * 0xD6E8FEB86659FD93ULL) >> (64 - kTableBits));
  }
  static std::uint32_t slot(std::int64_t i, std::int64_t j, std::uint64_t salt) {
    return mix_slot((static_cast<std::uint64_t>(i) * kHashX) ^ (static_cast<std::uint64_t>(j) * kHashY) ^ salt);
  }
  double octave_value(double x, double y, std::uint64_t salt) const;

  std::array<Gradient, 1u << kTableBits> grads_{};
  std::array<std::uint64_t, kMaxOctaves> salts_{};
  std::int64_t seed_ = 0;
  double frequency_ = 0.01;
  int octaves_ = 5;
  double lacunarity_ = 2.0;
  double gain_ = 0.5;
  double amplitude_sum_ = 0.0;
};

}  // namespace engine
