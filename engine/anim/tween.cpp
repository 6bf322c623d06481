/*
 * Runs a list of steps one after another, with the tweeners inside a step running side by side.
 * The tween_ functions build tweeners and queue them through add(); step() then spends the frame's
 * time on the current step and lets update() set each value. A TweenRunner node under the tree's
 * root steps its tweens every frame and drops those that are no longer valid. A tween created
 * without a node is not handed to a runner, so its owner calls step().
 */
#include "engine/anim/tween.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/scene/scene_tree.h"

namespace engine {

double ease_value(Tween::Trans trans, Tween::Ease ease, double t) {
  t = std::clamp(t, 0.0, 1.0);
  constexpr double kPi = 3.14159265358979323846;
  // Each curve as its "in" form; "out" mirrors it, "in-out" joins the two halves.
  auto in = [trans](double x) -> double {
    switch (trans) {
      case Tween::Trans::Linear: return x;
      case Tween::Trans::Sine: return 1.0 - std::cos(x * kPi / 2.0);
      case Tween::Trans::Quad: return x * x;
      case Tween::Trans::Cubic: return x * x * x;
      // Dips below zero before rising: at x = 0.5 it gives about -0.088, so the value first moves
      // away from its target. It still ends at 1, since c3 - c1 = 1.
      case Tween::Trans::Back: {
        constexpr double c1 = 1.70158, c3 = c1 + 1.0;
        return c3 * x * x * x - c1 * x * x;
      }
    }
    return x;
  };
  // With Quad, Out at t = 0.25 gives 1 - 0.75 * 0.75 = 0.4375, and InOut at 0.75 gives 1 - 0.25 /
  // 2 = 0.875.
  switch (ease) {
    case Tween::Ease::In: return in(t);
    case Tween::Ease::Out: return 1.0 - in(1.0 - t);
    case Tween::Ease::InOut: return t < 0.5 ? in(2.0 * t) / 2.0 : 1.0 - in(2.0 - 2.0 * t) / 2.0;
  }
  return t;
}

std::shared_ptr<Tween> Tween::create() { return std::shared_ptr<Tween>(new Tween()); }

std::shared_ptr<Tween> Tween::create(Node* bound) {
  auto t = create();
  t->bind_node(bound);
  if (bound && bound->tree()) {
    if (TweenRunner* r = TweenRunner::of(bound->tree())) r->add(t);
  } else if (bound) {
    std::fprintf(stderr, "tween: node \"%s\" is not in a scene tree; its tween runs only through step()\n",
                 bound->name().c_str());
  }
  return t;
}

Tween::Tweener& Tween::add(Tweener t) {
  t.trans_ = default_trans_;
  t.ease_ = default_ease_;
  // Joins the last step when parallel running is on for the tween or asked for this one tweener.
  // chain_next_ overrides both, and a step that has begun takes no more tweeners through here.
  const bool join = !steps_.empty() && !chain_next_ && (parallel_all_ || join_next_) && !steps_.back().started;
  // Both requests hold for one tweener.
  join_next_ = chain_next_ = false;
  if (!join) steps_.emplace_back();
  auto& list = steps_.back().tweeners;
  list.push_back(std::make_unique<Tweener>(std::move(t)));
  // Tweeners sit behind unique_ptr, so this reference stays good when the vectors grow.
  return *list.back();
}

// No start value is stored, so start() reads it from the node when the tweener begins. The node is
// kept by id and looked up at each use.
Tween::Tweener& Tween::tween_position(Node3D* node, const Vec3& to, double duration) {
  Tweener t;
  t.kind_ = Tweener::Kind::NodeProperty;
  t.target_ = node ? node->id() : kInvalidObjectId;
  // 0 is position, 1 rotation, 2 scale; start() and update() use the same numbers.
  t.property_ = 0;
  t.to_ = Vec4(to, 0.0f);
  t.duration_ = std::max(0.0, duration);
  return add(std::move(t));
}

Tween::Tweener& Tween::tween_rotation(Node3D* node, const Vec3& to, double duration) {
  Tweener& t = tween_position(node, to, duration);
  // Changing this after queuing works because the property is not read until the tweener starts.
  t.property_ = 1;
  return t;
}

Tween::Tweener& Tween::tween_scale(Node3D* node, const Vec3& to, double duration) {
  Tweener& t = tween_position(node, to, duration);
  t.property_ = 2;
  return t;
}

Tween::Tweener& Tween::add_value(const Vec4& from, const Vec4& to, double duration,
                                 std::function<void(const Vec4&)> set) {
  Tweener t;
  t.kind_ = Tweener::Kind::Value;
  t.from_ = from;
  t.to_ = to;
  // Tells start() to keep the given start value.
  t.has_from_ = true;
  t.duration_ = std::max(0.0, duration);
  t.set_ = std::move(set);
  return add(std::move(t));
}

// The float travels in x of a Vec4, so the value tweens share one interpolation path. An empty
// setter is tolerated.
Tween::Tweener& Tween::tween_float(std::function<void(float)> set, float from, float to, double duration) {
  return add_value(Vec4(from, 0, 0, 0), Vec4(to, 0, 0, 0), duration,
                   [s = std::move(set)](const Vec4& v) { if (s) s(v.x); });
}

Tween::Tweener& Tween::tween_vec3(std::function<void(const Vec3&)> set, const Vec3& from, const Vec3& to,
                                  double duration) {
  return add_value(Vec4(from, 0), Vec4(to, 0), duration,
                   [s = std::move(set)](const Vec4& v) { if (s) s(Vec3(v)); });
}

Tween::Tweener& Tween::tween_color(std::function<void(const Color&)> set, const Color& from, const Color& to,
                                   double duration) {
  return add_value(from.vec4(), to.vec4(), duration,
                   [s = std::move(set)](const Vec4& v) { if (s) s(Color(v.x, v.y, v.z, v.w)); });
}

Tween::Tweener& Tween::tween_interval(double duration) {
  Tweener t;
  t.kind_ = Tweener::Kind::Interval;
  t.duration_ = std::max(0.0, duration);
  return add(std::move(t));
}

Tween::Tweener& Tween::tween_callback(std::function<void()> fn) {
  Tweener t;
  t.kind_ = Tweener::Kind::Callback;
  t.callback_ = std::move(fn);
  return add(std::move(t));
}

double Tween::Step::duration() const {
  double d = 0.0;
  // The longest delay plus duration counts: 0.5 + 1.0 beside 0 + 1.2 makes a step of 1.5 seconds.
  for (auto& t : tweeners) d = std::max(d, t->delay_ + t->duration_);
  return d;
}

bool Tween::can_run(const SceneTree* tree) const {
  if (!is_valid()) return false;
  switch (pause_mode_) {
    case PauseMode::Process: return true;
    case PauseMode::Stop: return !tree || !tree->is_paused();
    case PauseMode::Bound:
      // A bound node decides through its own process mode, and a tween whose node is gone does not
      // run. Without a bound node this mode acts like Stop.
      if (bound_ != kInvalidObjectId) {
        Node* n = object_db::get(bound_);
        return n && n->can_process();
      }
      return !tree || !tree->is_paused();
  }
  return true;
}

namespace {
Node3D* node3d(ObjectId id) { return dynamic_cast<Node3D*>(object_db::get(id)); }
}  // namespace

// Takes the start value as the tweener begins, so a second move in a chain sets out from where the
// first one ended. A missing node kills the whole tween, which is why update() tests valid_
// afterwards.
void Tween::start(Tweener& t) {
  t.started_ = true;
  if (t.kind_ != Tweener::Kind::NodeProperty || t.has_from_) return;
  Node3D* n = node3d(t.target_);
  if (!n) {
    kill();
    return;
  }
  const Vec3 v = t.property_ == 0 ? n->position() : t.property_ == 1 ? n->rotation() : n->scale();
  t.from_ = Vec4(v, 0.0f);
}

// step_elapsed counts from the start of the step. With a delay of 0.5 and a duration of 2, a
// step_elapsed of 1.5 gives a local time of 1.0, halfway through.
void Tween::update(Tweener& t, double step_elapsed) {
  if (t.done_ || step_elapsed < t.delay_) return;
  if (!t.started_) {
    start(t);
    if (!valid_) return;
  }
  const double local = step_elapsed - t.delay_;
  const bool complete = local >= t.duration_;
  switch (t.kind_) {
    case Tweener::Kind::Interval: break;
    case Tweener::Kind::Callback:
      // Set before the call, so a callback that steps this tween again does not run twice.
      t.done_ = true;
      if (t.callback_) t.callback_();
      return;
    case Tweener::Kind::NodeProperty:
    case Tweener::Kind::Value: {
      // Completion uses exactly 1, which lands on the target and avoids dividing by a zero
      // duration.
      const double k = complete || t.duration_ <= 0.0 ? 1.0 : ease_value(t.trans_, t.ease_, local / t.duration_);
      const Vec4 v = t.from_ + (t.to_ - t.from_) * static_cast<float>(k);
      if (t.kind_ == Tweener::Kind::Value) {
        if (t.set_) t.set_(v);
      } else if (Node3D* n = node3d(t.target_)) {
        if (t.property_ == 0)
          n->set_position(Vec3(v));
        else if (t.property_ == 1)
          n->set_rotation(Vec3(v));
        else
          n->set_scale(Vec3(v));
      } else {
        kill();
        return;
      }
      break;
    }
  }
  if (complete) t.done_ = true;
}

// Time left over from one step goes into the next: with steps of 1 and 2 seconds, step(1.25)
// finishes the first and puts 0.25 into the second. Returns true while there is more to run.
bool Tween::step(double delta) {
  if (!valid_) return false;
  if (bound_ != kInvalidObjectId && !object_db::is_alive(bound_)) {
    kill();
    return false;
  }
  double left = std::max(0.0, delta * speed_scale_);
  elapsed_ += left;
  // Keep ourselves alive: a callback may drop the last outside reference.
  auto self = weak_from_this().lock();
  while (current_ < steps_.size()) {
    Step& st = steps_[current_];
    st.started = true;
    const double dur = st.duration();
    const double use = std::min(left, std::max(0.0, dur - st.elapsed));
    // Set to the exact duration at the end, so rounding cannot leave the step just short of done.
    // A step of zero length completes here without using any time.
    st.elapsed = use >= dur - st.elapsed ? dur : st.elapsed + use;
    left -= use;
    for (std::size_t i = 0; i < st.tweeners.size(); ++i) {
      update(*st.tweeners[i], st.elapsed);
      // A callback, a setter or a missing node may have killed the tween.
      if (!valid_) return false;
    }
    if (st.elapsed < dur) return true;
    ++current_;
  }
  // Cleared before the signal, so listeners already see the tween as over.
  valid_ = false;
  finished.emit();
  return false;
}

TweenRunner::TweenRunner() : Node("TweenRunner") {
  set_process(true);
  // The runner must also process while the tree is paused, because can_run() applies the pause
  // mode of each tween.
  set_process_mode(ProcessMode::Always);
}

TweenRunner* TweenRunner::of(SceneTree* tree) {
  if (!tree || !tree->root()) return nullptr;
  if (auto* r = tree->root()->find_child_of<TweenRunner>("TweenRunner", false)) return r;
  return tree->root()->add<TweenRunner>();
}

void TweenRunner::_process(double delta) {
  // Tweens made during this pass start next frame.
  const std::size_t n = tweens_.size();
  for (std::size_t i = 0; i < n && i < tweens_.size(); ++i) {
    // A copy of the pointer, since a callback may add tweens and make the vector reallocate.
    auto t = tweens_[i];
    if (t->is_valid() && t->can_run(tree())) t->step(delta);
  }
  // Removal waits until after the loop, so indexes do not shift during the pass.
  std::erase_if(tweens_, [](const std::shared_ptr<Tween>& t) {
    if (t->is_valid()) return false;
    t->kill();
    return true;
  });
}

}  // namespace engine
