/*
 * Stores keyframes in tracks and samples them at a given time. The key functions append a time and
 * a value to parallel lists and lengthen the clip when needed; the samplers ask locate for a key
 * and a blend fraction. That lookup is a binary search, so keys must be added in rising time
 * order.
 */
#include "engine/anim/animation.h"

#include <algorithm>
#include <cmath>

namespace engine {

Animation::TrackId Animation::add_track(TrackType type, std::string path, std::string bone) {
  Track t;
  t.type = type;
  t.path = std::move(path);
  t.bone = std::move(bone);
  tracks.push_back(std::move(t));
  return tracks.size() - 1;
}

void Animation::add_position_key(TrackId id, float time, const Vec3& v) {
  Track& t = track(id);
  t.times.push_back(time);
  t.vec3s.push_back(v);
  length = std::max(length, static_cast<double>(time));
}

void Animation::add_rotation_key(TrackId id, float time, const Quat& q) {
  Track& t = track(id);
  t.times.push_back(time);
  t.quats.push_back(q);
  length = std::max(length, static_cast<double>(time));
}

namespace {
// Index of the key at or before `time` and the fraction toward the next one.
// Requires at least one key.
std::pair<std::size_t, float> locate(const Animation::Track& t, double time) {
  const auto& ts = t.times;
  // Times before the first key, or not finite, hold the first key; nothing is extrapolated.
  if (!std::isfinite(time) || time <= ts.front() || ts.size() == 1) return {0, 0.0f};
  if (time >= ts.back()) return {ts.size() - 1, 0.0f};
  auto it = std::upper_bound(ts.begin(), ts.end(), static_cast<float>(time));
  // With keys at 0, 1 and 2, time 1.5 finds key 2, steps back to 1 and blends by 0.5.
  std::size_t i = std::min(static_cast<std::size_t>(it - ts.begin()), ts.size() - 1) - 1;
  if (t.interpolation == Animation::Interpolation::Step) return {i, 0.0f};
  const float span = ts[i + 1] - ts[i];
  const float f = span > 0.0f ? static_cast<float>((time - ts[i]) / span) : 0.0f;
  return {i, std::clamp(f, 0.0f, 1.0f)};
}
}  // namespace

Vec3 Animation::sample_vec3(const Track& t, double time) {
  const std::size_t n = std::min(t.times.size(), t.vec3s.size());
  if (n == 0) return t.type == TrackType::Scale ? Vec3(1.0f) : Vec3(0.0f);
  auto [i, f] = locate(t, time);
  // Guards a track with fewer values than times.
  i = std::min(i, n - 1);
  if (f <= 0.0f || i + 1 >= n) return t.vec3s[i];
  return glm::mix(t.vec3s[i], t.vec3s[i + 1], f);
}

Quat Animation::sample_quat(const Track& t, double time) {
  const std::size_t n = std::min(t.times.size(), t.quats.size());
  if (n == 0) return Quat(1, 0, 0, 0);
  auto [i, f] = locate(t, time);
  i = std::min(i, n - 1);
  if (f <= 0.0f || i + 1 >= n) return t.quats[i];
  Quat a = t.quats[i], b = t.quats[i + 1];
  // A quaternion and its negative are the same rotation.
  if (glm::dot(a, b) < 0.0f) b = -b;  // shorter arc
  return glm::normalize(glm::slerp(a, b, f));
}

}  // namespace engine
