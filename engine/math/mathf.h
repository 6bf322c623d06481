#pragma once
// Scalar helpers used across the game, in double precision.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/math/transform.h"

namespace engine::mathf {

inline constexpr double kTau = 2.0 * std::numbers::pi;

inline double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double clamp01(double v) { return clamp(v, 0.0, 1.0); }

// p + (q - p) * w, w not clamped.
inline double lerp(double p, double q, double w) { return p + (q - p) * w; }

// Where v lies between a and b (0 at a, 1 at b, not clamped); 0 when a == b.
inline double inverse_lerp(double a, double b, double v) { return a == b ? 0.0 : (v - a) / (b - a); }

// 0 at or below a, 1 at or above b, else t*t*(3-2t) with t = (v-a)/(b-a).
// The two bounds are tested first, so a == b gives a clean step.
inline double smoothstep(double a, double b, double v) {
  if (v <= a) return 0.0;
  if (v >= b) return 1.0;
  const double t = (v - a) / (b - a);
  return t * t * (3.0 - 2.0 * t);
}

// The angle folded into [-pi, pi).
inline double wrap_angle(double a) {
  return a - kTau * std::floor((a + std::numbers::pi) / kTau);
}

// From `from` toward `to` by w, the short way round.
inline double lerp_angle(double from, double to, double w) { return from + wrap_angle(to - from) * w; }

// Moves `from` toward `to` by at most `delta`, never past it.
inline double move_toward(double from, double to, double delta) {
  if (std::abs(to - from) <= delta) return to;
  return from + (to > from ? delta : -delta);
}

// Distance in the ground plane (x, z).
// sqrt rather than hypot: correctly rounded everywhere, and faster.
inline double ground_distance(double ax, double az, double bx, double bz) {
  const double dx = ax - bx, dz = az - bz;
  return std::sqrt(dx * dx + dz * dz);
}
inline float ground_distance(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Distance from point (px, py) to the segment (ax, ay)-(bx, by) in a plane.
inline double point_segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double ex = bx - ax, ey = by - ay;
  const double len2 = ex * ex + ey * ey;
  double t = 0.0;
  if (len2 > 0.0) t = clamp01(((px - ax) * ex + (py - ay) * ey) / len2);
  const double dx = px - (ax + ex * t), dy = py - (ay + ey * t);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace engine::mathf
