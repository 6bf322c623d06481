#include "engine/math/noise.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/math/random.h"

namespace engine {

namespace {

// Skew to the square lattice and back: F = (sqrt(3) - 1) / 2, U = (1/sqrt(3) - 1) / 2.
constexpr double kSkew = 0.36602540378443865;
constexpr double kUnskew = -0.21132486540518712;
constexpr double kRadius2 = 2.0 / 3.0;

// A lattice vertex relative to the point's cell origin (a, b): its offset in the
// unskewed plane, (a + U(a+b), b + U(a+b)), and its share of the lattice hash.
struct VertexStep {
  double ox, oy;
  std::uint64_t hx, hy;
};
constexpr VertexStep vertex(int a, int b) {
  return {a + kUnskew * (a + b), b + kUnskew * (a + b), static_cast<std::uint64_t>(a) * SimplexNoise::kHashX,
          static_cast<std::uint64_t>(b) * SimplexNoise::kHashY};
}
constexpr VertexStep kVertex00 = vertex(0, 0), kVertex11 = vertex(1, 1);
// Third vertex of the lower triangle (xi >= yi) and of the upper one.
constexpr VertexStep kThird[2] = {vertex(1, 0), vertex(0, 1)};
// The vertex across the far edge, the diagonal and the base, for each triangle.
constexpr VertexStep kFar[6] = {vertex(2, 1), vertex(0, 1), vertex(0, -1),
                                vertex(1, 2), vertex(1, 0), vertex(-1, 0)};

// The raw sum peaks at a triangle's centre, where all three vertices sit at distance
// sqrt(2)/3 with aligned gradients: 3 * (4/9)^4 * sqrt(2)/3 = 256*sqrt(2)/6561.
// Its inverse, 6561 / (256 * sqrt(2)), maps that bound to 1.
constexpr double kNormalise = 18.122373403769291;

// Beyond this the input has no fractional digits left; clamping keeps the lattice
// indices inside 64-bit range.
constexpr double kCoordLimit = 1125899906842624.0;  // 2^50

// 24 unit directions, 15 degrees apart, offset by 7.5 degrees from the axes.
constexpr double kC1 = 0.99144486137381038, kS1 = 0.13052619222005157;  // 7.5 deg
constexpr double kC2 = 0.92387953251128674, kS2 = 0.38268343236508978;  // 22.5 deg
constexpr double kC3 = 0.79335334029123517, kS3 = 0.60876142900872066;  // 37.5 deg
constexpr SimplexNoise::Gradient kDirections[24] = {
    {kC1, kS1},   {kC2, kS2},   {kC3, kS3},   {kS3, kC3},   {kS2, kC2},   {kS1, kC1},
    {-kS1, kC1},  {-kS2, kC2},  {-kS3, kC3},  {-kC3, kS3},  {-kC2, kS2},  {-kC1, kS1},
    {-kC1, -kS1}, {-kC2, -kS2}, {-kC3, -kS3}, {-kS3, -kC3}, {-kS2, -kC2}, {-kS1, -kC1},
    {kS1, -kC1},  {kS2, -kC2},  {kS3, -kC3},  {kC3, -kS3},  {kC2, -kS2},  {kC1, -kS1},
};

// Exact floor for |v| < 2^62 (the callers clamp far below that); avoids a libm call
// in the hottest loop of the game.
inline std::int64_t floor_to_int(double v) {
  const auto i = static_cast<std::int64_t>(v);
  return i - static_cast<std::int64_t>(v < static_cast<double>(i));
}

inline double clamp_coord(double v) { return std::min(kCoordLimit, std::max(-kCoordLimit, v)); }

std::uint64_t mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

SimplexNoise::SimplexNoise(std::int64_t seed) {
  set_seed(seed);
  set_gain(gain_);
}

double SimplexNoise::normalisation() { return kNormalise; }

void SimplexNoise::set_seed(std::int64_t seed) {
  seed_ = seed;
  const auto s = static_cast<std::uint64_t>(seed);
  Random rng(s, 0x5EEDu);
  std::array<std::uint16_t, 1u << kTableBits> perm{};
  for (std::size_t k = 0; k < perm.size(); ++k) perm[k] = static_cast<std::uint16_t>(k);
  for (std::size_t k = perm.size() - 1; k > 0; --k) {
    const std::uint32_t other = rng.bounded(static_cast<std::uint32_t>(k + 1));
    std::swap(perm[k], perm[other]);
  }
  for (std::size_t k = 0; k < perm.size(); ++k) {
    const Gradient& d = kDirections[perm[k] % 24];
    grads_[k] = {d.x * kNormalise, d.y * kNormalise};
  }
  for (int k = 0; k < kMaxOctaves; ++k) salts_[k] = mix64(s + 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(k + 1));
}

void SimplexNoise::set_octaves(int octaves) {
  octaves_ = std::clamp(octaves, 1, kMaxOctaves);
  set_gain(gain_);
}

void SimplexNoise::set_gain(double gain) {
  gain_ = gain;
  double amp = 1.0;
  amplitude_sum_ = 0.0;
  for (int k = 0; k < octaves_; ++k) {
    amplitude_sum_ += std::abs(amp);
    amp *= gain_;
  }
}

inline double SimplexNoise::octave_value(double x, double y, std::uint64_t salt) const {
  const double s = (x + y) * kSkew;
  const double xs = x + s, ys = y + s;
  const std::int64_t i = floor_to_int(xs), j = floor_to_int(ys);
  const double xi = xs - static_cast<double>(i), yi = ys - static_cast<double>(j);
  const double t = (xi + yi) * kUnskew;
  const double x0 = xi + t, y0 = yi + t;

  // The lattice hash is linear in i and j before the final mix, so every vertex
  // adds a constant to one product per axis.
  const std::uint64_t hi = static_cast<std::uint64_t>(i) * kHashX;
  const std::uint64_t hj = static_cast<std::uint64_t>(j) * kHashY;
  auto corner = [&](const VertexStep& v) {
    const double dx = x0 - v.ox, dy = y0 - v.oy;
    double w = kRadius2 - dx * dx - dy * dy;
    // Outside the radius: no contribution. A mask rather than a jump, which the
    // compiler otherwise emits and the far vertex mispredicts half the time.
    w = std::bit_cast<double>(std::bit_cast<std::uint64_t>(w) & (0ULL - static_cast<std::uint64_t>(w > 0.0)));
    w *= w;
    const Gradient& g = grads_[mix_slot(((hi + v.hx) ^ (hj + v.hy)) ^ salt)];
    return w * w * (g.x * dx + g.y * dy);
  };

  // Triangle (0,0) (1,0) (1,1) when xi >= yi, else its mirror (0,0) (0,1) (1,1).
  // The fourth vertex that can reach the point lies across the triangle's nearest
  // edge. Chosen with arithmetic on comparisons rather than branches: the choice is
  // random from sample to sample and mispredicted jumps cost more than the maths.
  const int upper = xi < yi;
  const double p = std::max(xi, yi), q = std::min(xi, yi);
  const double to_far = 1.0 - p, to_diagonal = p - q, to_base = q;
  const int past_far = (to_far <= to_diagonal) & (to_far <= to_base);
  const int past_diagonal = to_diagonal <= to_base;
  const int across = (1 - past_far) * (2 - past_diagonal);
  return corner(kVertex00) + corner(kVertex11) + corner(kThird[upper]) + corner(kFar[upper * 3 + across]);
}

double SimplexNoise::single_2d(double x, double y, int octave) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return 0.0;
  return octave_value(clamp_coord(x), clamp_coord(y), salts_[std::clamp(octave, 0, kMaxOctaves - 1)]);
}

double SimplexNoise::get_noise_2d(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return 0.0;
  double sum = 0.0, amp = 1.0, f = frequency_;
  for (int k = 0; k < octaves_; ++k) {
    sum += amp * octave_value(clamp_coord(x * f), clamp_coord(y * f), salts_[k]);
    amp *= gain_;
    f *= lacunarity_;
  }
  return sum / amplitude_sum_;
}

}  // namespace engine
