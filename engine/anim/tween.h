#pragma once
// Tweens: timed changes of values, run as a sequence of steps. Each step holds one
// or more tweeners that run together (parallel); the next step starts when the
// longest one is done, carrying over any time left in the frame, so a sequence's
// timing does not drift with the frame rate.
//
//   auto t = Tween::create(node);                       // bound to node, run by the tree
//   t->tween_position(node, rest + Vec3(0.018f, 0, 0.012f), 0.045);
//   t->tween_position(node, rest, 0.14).set_trans(Tween::Trans::Sine);
//   t->tween_callback([] { ... });
//
// A tween bound to a node stops for good once that node is freed, and by default
// pauses whenever the node cannot process (the tree is paused and the node's process
// mode is not Always). Property tweeners take their start value when they start
// (unless given one with from()); a tweener whose target node was freed stops the
// whole tween.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/signal.h"
#include "engine/render/image.h"
#include "engine/scene/node.h"
#include "engine/scene/node3d.h"

namespace engine {

class Tween : public std::enable_shared_from_this<Tween> {
public:
  enum class Trans { Linear, Sine, Quad, Cubic, Back };
  enum class Ease { In, Out, InOut };
  // Bound: runs when the bound node can process (unbound: when the tree is not
  // paused). Stop: runs when the tree is not paused. Process: always runs.
  enum class PauseMode { Bound, Stop, Process };

  class Tweener {
  public:
    Tweener& set_trans(Trans t) {
      trans_ = t;
      return *this;
    }
    Tweener& set_ease(Ease e) {
      ease_ = e;
      return *this;
    }
    Tweener& set_delay(double seconds) {
      delay_ = seconds > 0.0 ? seconds : 0.0;
      return *this;
    }
    // Start value for a property tweener instead of the value it finds at start.
    Tweener& from(const Vec3& v) {
      from_ = Vec4(v, 0.0f);
      has_from_ = true;
      return *this;
    }

  private:
    friend class Tween;
    enum class Kind { NodeProperty, Value, Interval, Callback };
    Kind kind_ = Kind::Interval;
    double duration_ = 0.0, delay_ = 0.0;
    Trans trans_ = Trans::Linear;
    Ease ease_ = Ease::InOut;
    ObjectId target_ = kInvalidObjectId;
    int property_ = 0;  // 0 position, 1 rotation, 2 scale
    Vec4 from_{0.0f}, to_{0.0f};
    bool has_from_ = false;
    std::function<void(const Vec4&)> set_;
    std::function<void()> callback_;
    bool started_ = false, done_ = false;
  };

  // A tween run by the tree `bound` is in, bound to that node. When the node is not
  // in a tree the tween is only moved by step().
  static std::shared_ptr<Tween> create(Node* bound);
  // A free tween, moved only by step() (tests and tools).
  static std::shared_ptr<Tween> create();

  // Tweeners -----------------------------------------------------------------
  Tweener& tween_position(Node3D* node, const Vec3& to, double duration);
  Tweener& tween_rotation(Node3D* node, const Vec3& to, double duration);
  Tweener& tween_scale(Node3D* node, const Vec3& to, double duration);
  // Values through a setter (control alpha and colour, material colours...).
  Tweener& tween_float(std::function<void(float)> set, float from, float to, double duration);
  Tweener& tween_vec3(std::function<void(const Vec3&)> set, const Vec3& from, const Vec3& to, double duration);
  Tweener& tween_color(std::function<void(const Color&)> set, const Color& from, const Color& to, double duration);
  Tweener& tween_interval(double duration);
  Tweener& tween_callback(std::function<void()> fn);

  // Composition ----------------------------------------------------------------
  // From now on every tweener joins the current step (or, off, starts its own).
  Tween& set_parallel(bool on = true) {
    parallel_all_ = on;
    return *this;
  }
  // The next tweener runs together with the previous one.
  Tween& parallel() {
    join_next_ = true;
    return *this;
  }
  // The next tweener starts a new step even in parallel mode.
  Tween& chain() {
    chain_next_ = true;
    return *this;
  }
  // Defaults for tweeners added afterwards.
  Tween& set_trans(Trans t) {
    default_trans_ = t;
    return *this;
  }
  Tween& set_ease(Ease e) {
    default_ease_ = e;
    return *this;
  }
  Tween& set_pause_mode(PauseMode m) {
    pause_mode_ = m;
    return *this;
  }
  // Runs while the tree is paused.
  Tween& set_process_always(bool on = true) { return set_pause_mode(on ? PauseMode::Process : PauseMode::Bound); }
  Tween& set_speed_scale(double s) {
    speed_scale_ = s;
    return *this;
  }
  Tween& bind_node(Node* node) {
    bound_ = node ? node->id() : kInvalidObjectId;
    return *this;
  }

  // Control ------------------------------------------------------------------
  // Stops for good; nothing more is applied and `finished` is not emitted.
  void kill() { valid_ = false; }
  // Not killed, not finished and its bound node (if any) not freed.
  bool is_valid() const { return valid_ && (bound_ == kInvalidObjectId || object_db::is_alive(bound_)); }
  bool is_running() const { return is_valid(); }
  double elapsed() const { return elapsed_; }
  PauseMode pause_mode() const { return pause_mode_; }
  ObjectId bound_node() const { return bound_; }
  // Whether the tree would move this tween now.
  bool can_run(const SceneTree* tree) const;

  // Moves the tween on by `delta` seconds. False once it is finished or dead.
  bool step(double delta);

  // Emitted once when the last step completes.
  Signal<> finished;

private:
  Tween() = default;
  Tweener& add(Tweener t);
  Tweener& add_value(const Vec4& from, const Vec4& to, double duration, std::function<void(const Vec4&)> set);
  void start(Tweener& t);
  void update(Tweener& t, double step_elapsed);

  struct Step {
    std::vector<std::unique_ptr<Tweener>> tweeners;
    double elapsed = 0.0;
    bool started = false;
    double duration() const;
  };
  std::vector<Step> steps_;
  std::size_t current_ = 0;
  bool parallel_all_ = false, join_next_ = false, chain_next_ = false;
  Trans default_trans_ = Trans::Linear;
  Ease default_ease_ = Ease::InOut;
  PauseMode pause_mode_ = PauseMode::Bound;
  double speed_scale_ = 1.0;
  double elapsed_ = 0.0;
  ObjectId bound_ = kInvalidObjectId;
  bool valid_ = true;
};

// Eased progress for t in [0, 1] (Back overshoots outside [0, 1] on purpose).
double ease_value(Tween::Trans trans, Tween::Ease ease, double t);

// Runs the tree's tweens; made on demand under the tree's root as "TweenRunner"
// (process mode Always, so each tween decides itself whether to run while paused).
class TweenRunner : public Node {
  VM_NODE_CLASS(TweenRunner)
public:
  TweenRunner();
  static TweenRunner* of(SceneTree* tree);
  void add(std::shared_ptr<Tween> t) { tweens_.push_back(std::move(t)); }
  std::size_t tween_count() const { return tweens_.size(); }

protected:
  // A copied runner starts empty: tweens belong to the nodes they are bound to.
  TweenRunner(const TweenRunner& o) : Node(o) {}
  void _process(double delta) override;

private:
  std::vector<std::shared_ptr<Tween>> tweens_;
};

}  // namespace engine
