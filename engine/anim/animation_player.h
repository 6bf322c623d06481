#pragma once
// Plays animation clips on the nodes and skeleton bones below its root node (the
// player's parent by default). Pure CPU: it writes node transforms and bone poses,
// so it runs headless and tests can read the poses.
//
// Targets are found by the tracks' relative paths from the root node, never kept as
// raw pointers, so a duplicated model's player drives the copy's own skeleton.
// It advances in _process; a player whose process mode is Always keeps playing while
// the tree is paused.
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/core/signal.h"
#include "engine/scene/node.h"

namespace engine {

class Skeleton3D;

class AnimationPlayer : public Node {
  VM_NODE_CLASS(AnimationPlayer)
public:
  explicit AnimationPlayer(std::string name = "AnimationPlayer");

  // Library ------------------------------------------------------------------
  // Adds or replaces a clip. Its loop flag starts from the clip's loop mode.
  void add_animation(const std::string& name, std::shared_ptr<const Animation> anim);
  void remove_animation(const std::string& name);
  bool has_animation(const std::string& name) const { return library_.count(name) != 0; }
  const Animation* get_animation(const std::string& name) const;
  std::vector<std::string> animation_names() const;
  // Looping is a setting of this player (clips are shared between model instances).
  void set_animation_loop(const std::string& name, bool loop);
  bool animation_loops(const std::string& name) const;

  // Playback -----------------------------------------------------------------
  // Starts `name` (empty: the last assigned clip). When it is already playing it
  // just continues (with the new speed). `custom_blend` seconds cross-fade from the
  // current pose (negative: default_blend_time); a negative speed plays backwards
  // from the end. False (and nothing changes) when the clip is unknown.
  bool play(const std::string& name = "", double custom_blend = -1.0, double custom_speed = 1.0);
  // Stops and rewinds; the pose stays as it is.
  void stop();
  // Jumps within the current clip and applies the pose.
  void seek(double seconds);
  // Moves playback on by `delta` seconds (times the speed scale) and applies the pose.
  void advance(double delta);

  bool is_playing() const { return playing_; }
  // The clip being played; empty once stopped or after a clip without loop ended.
  std::string current_animation() const { return playing_ ? cur_.name : std::string(); }
  // The last clip started, whether or not it still plays.
  const std::string& assigned_animation() const { return cur_.name; }
  double current_animation_length() const;
  double current_animation_position() const { return cur_.pos; }

  void set_speed_scale(double s) { speed_scale_ = std::isfinite(s) ? s : 1.0; }
  double speed_scale() const { return speed_scale_; }
  double default_blend_time = 0.0;

  // Where track paths start, relative to this player.
  const std::string& root_node() const { return root_node_; }
  void set_root_node(std::string path);

  // Emitted with the clip's name when a clip without loop reaches its end.
  Signal<const std::string&> finished;

protected:
  AnimationPlayer(const AnimationPlayer& o);
  void _process(double delta) override { advance(delta); }

private:
  struct Entry {
    std::shared_ptr<const Animation> anim;
    bool loop = false;
  };
  struct Clip {
    std::string name;
    std::shared_ptr<const Animation> anim;
    double pos = 0.0;
    double speed = 1.0;
    bool loop = false;
  };
  enum class Kind : std::uint8_t { None, Node, Bone };
  struct Target {
    Kind kind = Kind::None;
    ObjectId node = kInvalidObjectId;
    int bone = -1;
    Animation::TrackType type = Animation::TrackType::Position;
    bool same_channel(const Target& o) const {
      return kind != Kind::None && kind == o.kind && node == o.node && bone == o.bone && type == o.type;
    }
  };
  struct Value {
    Vec3 v{0.0f};
    Quat q{1, 0, 0, 0};
  };

  // Advances one clip; true when a clip without loop reached its end.
  static bool step_clip(Clip& c, double d);
  std::vector<Target> resolve(const Animation& anim) const;
  void ensure_targets();
  void setup_blend();
  Value read(const Target& t) const;
  void write(const Target& t, const Value& v, std::vector<Skeleton3D*>& touched);
  void apply();

  std::map<std::string, Entry> library_;
  std::string root_node_ = "..";
  double speed_scale_ = 1.0;

  Clip cur_, prev_;
  bool playing_ = false;
  double blend_time_ = 0.0, blend_elapsed_ = 0.0;
  bool blending() const { return blend_time_ > 0.0 && blend_elapsed_ < blend_time_; }

  // Resolved lazily; a copy starts without them and resolves in its own subtree.
  bool targets_dirty_ = true;
  std::vector<Target> cur_targets_, prev_targets_;
  // Per track of the current clip: the matching track of the previous clip (-1:
  // none, blend from the pose held when the fade began) and that held pose.
  std::vector<int> pair_prev_;
  std::vector<Value> from_pose_;
  // Tracks of the previous clip that the current one does not drive: they fade back
  // to the pose held when the fade began.
  std::vector<int> prev_only_;
  std::vector<Value> prev_only_pose_;
};

}  // namespace engine
