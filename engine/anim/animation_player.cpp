/*
 * Moves the current clip's position, samples its tracks there and writes the values to nodes and
 * bones. play(), seek() and advance() change the position and then go through apply(), which
 * resolves targets if they are out of date, mixes in the previous clip during a fade, and writes.
 * Targets are held as object ids in vectors that run parallel to the clip's tracks, so an index
 * into one is an index into the other. Whatever changes the clip or the root path must therefore
 * set targets_dirty_ or resolve again.
 */
#include "engine/anim/animation_player.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/bone_attachment3d.h"
#include "engine/anim/skeleton3d.h"
#include "engine/scene/node3d.h"

namespace engine {

AnimationPlayer::AnimationPlayer(std::string name) : Node(std::move(name)) { set_process(true); }

// Members not listed take their default initialisers: targets_dirty_ is true, so the first apply()
// resolves, and `finished` starts without the original's listeners.
AnimationPlayer::AnimationPlayer(const AnimationPlayer& o)
    : Node(o),
      default_blend_time(o.default_blend_time),
      library_(o.library_),
      root_node_(o.root_node_),
      speed_scale_(o.speed_scale_),
      cur_(o.cur_),
      playing_(o.playing_) {
  // The copy plays on where the original was, without the fade in progress (its
  // held pose belongs to the original's nodes). Targets resolve in the copy's tree.
}

void AnimationPlayer::add_animation(const std::string& name, std::shared_ptr<const Animation> anim) {
  if (!anim) return;
  // Read before the move on the next line empties `anim`.
  bool loop = anim->loop_mode != Animation::LoopMode::None;
  library_[name] = Entry{std::move(anim), loop};
  if (cur_.name == name) {
    cur_.anim = library_[name].anim;
    cur_.loop = loop;
    // The new clip may have other tracks, and targets are matched to tracks by index. The position
    // and playing state are kept, so playback carries on in the new clip.
    targets_dirty_ = true;
  }
}

// Removing the assigned clip ends playback without emitting `finished`, and the pose stays as last
// written. Removing another clip leaves playback alone.
void AnimationPlayer::remove_animation(const std::string& name) {
  library_.erase(name);
  if (cur_.name == name) {
    playing_ = false;
    cur_ = Clip{};
    prev_ = Clip{};
    blend_time_ = 0.0;
    targets_dirty_ = true;
  }
}

const Animation* AnimationPlayer::get_animation(const std::string& name) const {
  auto it = library_.find(name);
  return it == library_.end() ? nullptr : it->second.anim.get();
}

std::vector<std::string> AnimationPlayer::animation_names() const {
  std::vector<std::string> out;
  out.reserve(library_.size());
  for (auto& [k, v] : library_) out.push_back(k);
  return out;
}

void AnimationPlayer::set_animation_loop(const std::string& name, bool loop) {
  auto it = library_.find(name);
  if (it == library_.end()) return;
  it->second.loop = loop;
  if (cur_.name == name) cur_.loop = loop;
}

bool AnimationPlayer::animation_loops(const std::string& name) const {
  auto it = library_.find(name);
  return it != library_.end() && it->second.loop;
}

void AnimationPlayer::set_root_node(std::string path) {
  root_node_ = std::move(path);
  targets_dirty_ = true;
}

double AnimationPlayer::current_animation_length() const { return cur_.anim ? cur_.anim->length : 0.0; }

// Order matters here: the old clip and its targets move to prev_ before cur_ is replaced, and the
// held pose is read before apply() overwrites it.
bool AnimationPlayer::play(const std::string& requested, double custom_blend, double custom_speed) {
  const std::string name = requested.empty() ? cur_.name : requested;
  auto it = library_.find(name);
  if (it == library_.end()) return false;
  // A NaN or infinite speed would spoil the position at the next step.
  if (!std::isfinite(custom_speed)) custom_speed = 1.0;
  // Position and any running fade are kept. A clip that was stopped or has ended does not match
  // here and restarts below.
  if (playing_ && cur_.name == name) {
    cur_.speed = custom_speed;
    return true;
  }
  // Must come before the fade is set up: with dirty targets, ensure_targets() clears prev_ and
  // blend_time_, so leaving it to apply() would cancel the new fade. It also makes cur_targets_
  // match cur_ before they are handed to prev_targets_.
  ensure_targets();
  const double blend = custom_blend < 0.0 ? default_blend_time : custom_blend;
  const bool was_blending = blending();
  if (blend > 0.0 && cur_.anim) {
    // Fading out of a fade: the pose as it stands now is the start, and the old
    // previous clip stops moving.
    prev_ = was_blending ? Clip{} : cur_;
    prev_targets_ = was_blending ? std::vector<Target>{} : cur_targets_;
    blend_time_ = blend;
    blend_elapsed_ = 0.0;
  } else {
    prev_ = Clip{};
    prev_targets_.clear();
    blend_time_ = 0.0;
  }
  cur_ = Clip{name, it->second.anim, 0.0, custom_speed, it->second.loop};
  if (custom_speed < 0.0) cur_.pos = cur_.anim->length;
  cur_targets_ = resolve(*cur_.anim);
  // Example: the new clip drives hip position and arm rotation, the old one arm rotation and leg
  // rotation. pair_prev_ becomes {-1, 0}: the hip fades from its held pose, the arm from old track
  // 0. prev_only_ becomes {1}, the leg.
  if (blend_time_ > 0.0) {
    // The pose held now: what the fade starts from for channels the previous clip
    // does not drive (and where channels only the previous clip drives end up).
    from_pose_.clear();
    pair_prev_.assign(cur_targets_.size(), -1);
    for (std::size_t i = 0; i < cur_targets_.size(); ++i) {
      // Pushed for unresolved targets too, so from_pose_ keeps one entry per track.
      from_pose_.push_back(read(cur_targets_[i]));
      for (std::size_t j = 0; j < prev_targets_.size(); ++j)
        if (prev_targets_[j].same_channel(cur_targets_[i])) {
          pair_prev_[i] = static_cast<int>(j);
          break;
        }
    }
    prev_only_.clear();
    prev_only_pose_.clear();
    for (std::size_t j = 0; j < prev_targets_.size(); ++j) {
      // same_channel() is false for an unresolved target, so without this test it would be listed
      // as driven by the previous clip alone.
      if (prev_targets_[j].kind == Kind::None) continue;
      if (std::find(pair_prev_.begin(), pair_prev_.end(), static_cast<int>(j)) != pair_prev_.end()) continue;
      prev_only_.push_back(static_cast<int>(j));
      prev_only_pose_.push_back(read(prev_targets_[j]));
    }
  }
  playing_ = true;
  // Applied at once, so the pose does not wait for the next advance().
  apply();
  return true;
}

// cur_ keeps its name and clip, so play() with an empty name can start it again. Any fade is
// dropped where it stands.
void AnimationPlayer::stop() {
  playing_ = false;
  cur_.pos = 0.0;
  prev_ = Clip{};
  prev_targets_.clear();
  blend_time_ = 0.0;
}

// Works on a stopped player as well. It neither starts playback nor emits `finished`, and during a
// fade the previous clip's position is untouched.
void AnimationPlayer::seek(double seconds) {
  if (!cur_.anim) return;
  cur_.pos = std::clamp(seconds, 0.0, cur_.anim->length);
  apply();
}

bool AnimationPlayer::step_clip(Clip& c, double d) {
  if (!c.anim) return false;
  const double len = c.anim->length;
  c.pos += d * c.speed;
  if (c.loop) {
    // fmod by zero would make the position NaN.
    if (len <= 0.0) {
      c.pos = 0.0;
    } else {
      // fmod keeps the sign of its first operand, hence the correction. With length 2, a position
      // of 2.5 wraps to 0.5, while -0.25 stays -0.25 and then becomes 1.75.
      c.pos = std::fmod(c.pos, len);
      if (c.pos < 0.0) c.pos += len;
    }
    return false;
  }
  if (c.speed >= 0.0 && c.pos >= len) {
    c.pos = len;
    return true;
  }
  if (c.speed < 0.0 && c.pos <= 0.0) {
    c.pos = 0.0;
    return true;
  }
  return false;
}

void AnimationPlayer::advance(double delta) {
  if (!playing_ || !cur_.anim || !std::isfinite(delta)) return;
  // The speed scale affects both clips and the fade: at scale 2, a fade of 0.4 seconds takes 0.2.
  const double d = delta * speed_scale_;
  const bool ended = step_clip(cur_, d);
  if (blending()) {
    step_clip(prev_, d);
    // The absolute value lets a fade finish under a negative speed scale too.
    blend_elapsed_ += std::abs(d);
  }
  apply();
  // Lets go of the faded-out clip, which prev_ would otherwise keep alive.
  if (!blending() && prev_.anim) {
    prev_ = Clip{};
    prev_targets_.clear();
  }
  if (ended) {
    // Cleared before the signal, so a listener that plays the same clip again restarts it instead
    // of taking the already-playing branch in play().
    playing_ = false;
    // Last: a listener may start another clip or free this node.
    const std::string name = cur_.name;
    // The signal passes a reference, and play() in a listener overwrites cur_.name, hence the
    // local copy.
    finished.emit(name);
  }
}

// Returns one target per track, in track order. A track whose node or bone is not found keeps
// Kind::None, which apply() skips, so the rest of the clip still plays.
std::vector<AnimationPlayer::Target> AnimationPlayer::resolve(const Animation& anim) const {
  std::vector<Target> out(anim.tracks.size());
  Node* root = get_node(root_node_);
  if (!root) return out;
  for (std::size_t i = 0; i < anim.tracks.size(); ++i) {
    const auto& tr = anim.tracks[i];
    Target& t = out[i];
    t.type = tr.type;
    Node* n = root->get_node(tr.path);
    if (!n) continue;
    if (!tr.bone.empty()) {
      // The dynamic_casts here are what allow read() and write() to use static_cast on the node
      // found by id.
      auto* sk = dynamic_cast<Skeleton3D*>(n);
      int b = sk ? sk->find_bone(tr.bone) : -1;
      if (b < 0) continue;
      t.kind = Kind::Bone;
      t.node = sk->id();
      t.bone = b;
    } else if (dynamic_cast<Node3D*>(n)) {
      t.kind = Kind::Node;
      t.node = n->id();
    }
  }
  return out;
}

void AnimationPlayer::ensure_targets() {
  if (!targets_dirty_) return;
  targets_dirty_ = false;
  cur_targets_ = cur_.anim ? resolve(*cur_.anim) : std::vector<Target>{};
  // The fade's pairings index the old target lists, so it cannot go on after a new resolve. The
  // current clip keeps its position.
  prev_ = Clip{};
  prev_targets_.clear();
  blend_time_ = 0.0;
}

// Gives the pose the target has now, or a default Value when the node is gone. The rotation is
// filled in for position and scale targets too, but mix() uses just the part that fits the track
// type.
AnimationPlayer::Value AnimationPlayer::read(const Target& t) const {
  Value v;
  Node* n = object_db::get(t.node);
  if (!n || t.kind == Kind::None) return v;
  if (t.kind == Kind::Bone) {
    auto* sk = static_cast<Skeleton3D*>(n);
    // Skeleton3D::bone() does no range check of its own.
    if (t.bone >= sk->bone_count()) return v;
    const auto& b = sk->bone(t.bone);
    v.v = t.type == Animation::TrackType::Scale ? b.pose_scale : b.pose_position;
    v.q = b.pose_rotation;
  } else {
    auto* n3 = static_cast<Node3D*>(n);
    v.v = t.type == Animation::TrackType::Scale ? n3->scale() : n3->position();
    // Nodes store Euler angles; the quaternion lets nodes and bones share one slerp path.
    v.q = glm::quat_cast(basis_from_euler(n3->rotation()));
  }
  return v;
}

void AnimationPlayer::write(const Target& t, const Value& v, std::vector<Skeleton3D*>& touched) {
  if (t.kind == Kind::None) return;
  Node* n = object_db::get(t.node);
  if (!n) return;
  if (t.kind == Kind::Bone) {
    auto* sk = static_cast<Skeleton3D*>(n);
    switch (t.type) {
      case Animation::TrackType::Position: sk->set_bone_pose_position(t.bone, v.v); break;
      case Animation::TrackType::Rotation: sk->set_bone_pose_rotation(t.bone, v.q); break;
      case Animation::TrackType::Scale: sk->set_bone_pose_scale(t.bone, v.v); break;
    }
    // Tracks in a row on one skeleton stop at the back() test, without the search. `touched` holds
    // no duplicates.
    if (touched.empty() || touched.back() != sk)
      if (std::find(touched.begin(), touched.end(), sk) == touched.end()) touched.push_back(sk);
  } else {
    auto* n3 = static_cast<Node3D*>(n);
    switch (t.type) {
      case Animation::TrackType::Position: n3->set_position(v.v); break;
      case Animation::TrackType::Rotation: n3->set_rotation(euler_from_basis(glm::mat3_cast(v.q))); break;
      case Animation::TrackType::Scale: n3->set_scale(v.v); break;
    }
  }
}

void AnimationPlayer::apply() {
  // Before blending() is asked, because this call may cancel the fade.
  ensure_targets();
  if (!cur_.anim) return;
  const auto& tracks = cur_.anim->tracks;
  std::vector<Skeleton3D*> touched;
  // The size test keeps pair_prev_[i] and from_pose_[i] within range for the tracks below.
  const bool fade = blending() && pair_prev_.size() == tracks.size();
  // Weight of the current clip: 0.1 seconds into a 0.4 second fade it is 0.25, leaving 0.75 for
  // the starting side.
  const float w = fade ? static_cast<float>(std::clamp(blend_elapsed_ / blend_time_, 0.0, 1.0)) : 1.0f;

  auto sample = [](const Animation::Track& tr, double pos) {
    Value v;
    if (tr.type == Animation::TrackType::Rotation)
      v.q = Animation::sample_quat(tr, pos);
    else
      v.v = Animation::sample_vec3(tr, pos);
    return v;
  };
  auto mix = [](Animation::TrackType type, const Value& a, const Value& b, float f) {
    Value v;
    if (type == Animation::TrackType::Rotation) {
      // q and -q are the same rotation; flipping the sign makes the slerp take the shorter arc.
      Quat qb = glm::dot(a.q, b.q) < 0.0f ? -b.q : b.q;
      v.q = glm::normalize(glm::slerp(a.q, qb, f));
    } else {
      v.v = glm::mix(a.v, b.v, f);
    }
    return v;
  };

  for (std::size_t i = 0; i < tracks.size() && i < cur_targets_.size(); ++i) {
    const Target& t = cur_targets_[i];
    if (t.kind == Kind::None) continue;
    Value to = sample(tracks[i], cur_.pos);
    if (fade && w < 1.0f) {
      // A paired channel fades from the previous clip as it keeps moving, others from the still
      // pose held when the fade began.
      Value from = pair_prev_[i] >= 0 && prev_.anim
                       ? sample(prev_.anim->tracks[static_cast<std::size_t>(pair_prev_[i])], prev_.pos)
                       : from_pose_[i];
      to = mix(t.type, from, to, w);
    }
    write(t, to, touched);
  }
  // Here the mix runs the other way: from the previous clip's sample towards the held pose.
  if (fade && prev_.anim) {
    for (std::size_t k = 0; k < prev_only_.size(); ++k) {
      const auto j = static_cast<std::size_t>(prev_only_[k]);
      const Target& t = prev_targets_[j];
      Value from = sample(prev_.anim->tracks[j], prev_.pos);
      write(t, mix(t.type, from, prev_only_pose_[k], w), touched);
    }
  }
  // After all writes, so attachments are placed once per skeleton, from the complete pose.
  for (Skeleton3D* sk : touched) update_bone_attachments(*sk);
}

}  // namespace engine
