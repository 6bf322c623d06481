#pragma once
// An animation clip: keyed tracks of position, rotation and scale for nodes or
// skeleton bones. Clips are shared resources (every instance of a model plays the
// same clip objects); per-player settings such as looping live in AnimationPlayer.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/transform.h"

namespace engine {

class Animation {
public:
  enum class LoopMode { None, Linear };
  enum class TrackType { Position, Rotation, Scale };
  enum class Interpolation { Linear, Step };

  struct Track {
    TrackType type = TrackType::Position;
    // Target node, as a path relative to the player's root node ("Armature/Skeleton3D").
    std::string path;
    // When set, the target is this bone of the Skeleton3D at `path`.
    std::string bone;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<float> times;  // ascending, seconds
    std::vector<Vec3> vec3s;   // position and scale keys
    std::vector<Quat> quats;   // rotation keys
    std::size_t key_count() const { return times.size(); }
  };

  std::string name;
  double length = 0.0;
  LoopMode loop_mode = LoopMode::None;
  std::vector<Track> tracks;

  // A track is named by its index: `tracks` grows as tracks are added, so a
  // reference to one would not survive the next add_track().
  using TrackId = std::size_t;
  TrackId add_track(TrackType type, std::string path, std::string bone = {});
  Track& track(TrackId id) { return tracks.at(id); }
  // Appends a key; keys must come in time order. Length grows to cover it.
  void add_position_key(TrackId t, float time, const Vec3& v);
  void add_rotation_key(TrackId t, float time, const Quat& q);
  void add_scale_key(TrackId t, float time, const Vec3& v) { add_position_key(t, time, v); }

  // The track's value at `time` (clamped to its first and last key). Rotations are
  // slerped along the shorter arc.
  static Vec3 sample_vec3(const Track& t, double time);
  static Quat sample_quat(const Track& t, double time);
};

}  // namespace engine
