/*
 * Drives a node tree frame by frame: fixed physics ticks, then one process pass and timers, then
 * deferred calls, queued frees and a pending scene change. Frees and scene changes requested
 * during callbacks wait for the end of the frame, so the walks do not lose nodes under them.
 * Groups index the nodes inside the tree by name, kept up by Node's enter and exit passes. Queued
 * frees, timer owners and listener owners are held as object ids and checked before use, because
 * an earlier callback may have freed the node.
 */
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cstdio>

#include "engine/os/stop_signals.h"

namespace engine {
namespace {
// A function-local static is built on first use, so scenes may register during static
// initialization in any file order.
std::map<std::string, SceneTree::SceneFactory>& registry() {
  static std::map<std::string, SceneTree::SceneFactory> r;
  return r;
}
constexpr int kMaxTicksPerFrame = 8;
}  // namespace

SceneTree::SceneTree() : root_(std::make_unique<Node>("root")), root_world_(std::make_unique<World3D>()) {
  // Puts the root inside the tree at once, so scenes added under it later enter and become ready
  // immediately.
  root_->propagate_enter(this);
  root_->propagate_ready();
}

SceneTree::~SceneTree() {
  detached_.clear();
  if (root_ && root_->tree_) root_->propagate_exit();
  root_.reset();
}

void SceneTree::register_scene(const std::string& name, SceneFactory factory) { registry()[name] = std::move(factory); }

bool SceneTree::has_scene(const std::string& name) { return registry().count(name) != 0; }

std::unique_ptr<Node> SceneTree::instantiate(const std::string& name) {
  auto it = registry().find(name);
  if (it == registry().end() || !it->second) return nullptr;
  return it->second();
}

bool SceneTree::set_current_scene(const std::string& name) {
  // Built before the old scene is freed, so an unknown name leaves the current scene running.
  auto scene = instantiate(name);
  if (!scene) {
    std::fprintf(stderr, "scene tree: unknown scene \"%s\"\n", name.c_str());
    return false;
  }
  if (current_scene_) {
    current_scene_->free_now();
    current_scene_ = nullptr;
  }
  current_scene_name_ = name;
  // The current scene is set before it enters the tree, so its start-up sees itself.
  Node* s = scene.get();
  current_scene_ = s;
  root_->add_child(std::move(scene));
  return true;
}

bool SceneTree::change_scene(const std::string& name) {
  if (!has_scene(name)) {
    std::fprintf(stderr, "scene tree: unknown scene \"%s\"\n", name.c_str());
    return false;
  }
  // Only the name is stored; a later call in the same frame replaces it, and end_of_frame() makes
  // the switch.
  pending_scene_ = name;
  pending_change_ = true;
  return true;
}

void SceneTree::reload_current_scene() {
  if (!current_scene_name_.empty()) change_scene(current_scene_name_);
}

void SceneTree::create_timer(double seconds, std::function<void()> fn, bool always, ObjectId owner) {
  timers_.push_back({seconds, std::move(fn), always, owner});
}

// The reference is to live data: joining or leaving changes the vector, and the last node to leave
// erases it. Copy it before running code that may do either.
const std::vector<Node*>& SceneTree::get_nodes_in_group(const std::string& group) const {
  static const std::vector<Node*> none;
  auto it = groups_.find(group);
  return it == groups_.end() ? none : it->second;
}

Node* SceneTree::get_first_node_in_group(const std::string& group) const {
  auto& g = get_nodes_in_group(group);
  return g.empty() ? nullptr : g.front();
}

void SceneTree::call_group(const std::string& group, const std::function<void(Node*)>& fn) {
  // Copy: callbacks may change membership.
  std::vector<ObjectId> ids;
  for (Node* n : get_nodes_in_group(group)) ids.push_back(n->id());
  for (ObjectId id : ids)
    if (Node* n = object_db::get(id)) fn(n);
}

void SceneTree::_node_entered(Node* n) {
  for (auto& g : n->groups_) groups_[g].push_back(n);
}

void SceneTree::_node_exiting(Node* n) {
  for (auto& g : n->groups_) _group_remove(n, g);
  if (n == current_scene_) current_scene_ = nullptr;
}

void SceneTree::_group_add(Node* n, const std::string& group) { groups_[group].push_back(n); }

void SceneTree::_group_remove(Node* n, const std::string& group) {
  auto it = groups_.find(group);
  if (it == groups_.end()) return;
  auto& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), n), v.end());
  if (v.empty()) groups_.erase(it);
}

void SceneTree::_queue_free(Node* n) { free_queue_.push_back(n->id()); }

template <class F>
void SceneTree::walk(Node* n, F&& f) {
  // Index-based: callbacks may add children. A node freed during the walk is only
  // queued, so pointers stay valid until the end of the frame.
  f(n);
  for (std::size_t i = 0; i < n->children_.size(); ++i) walk(n->children_[i].get(), f);
}

template <class F>
void SceneTree::walk_stepping(Node* n, F&& f) {
  // As walk, in the same order, past subtrees where no node steps.
  if (n->stepping_below_ == 0) return;
  f(n);
  for (std::size_t i = 0; i < n->children_.size(); ++i) walk_stepping(n->children_[i].get(), f);
}

void SceneTree::run_physics_tick(double dt) {
  in_physics_ = true;
  input_.set_frame_counters(physics_frames_, process_frames_, true);
  if (physics_hook_) physics_hook_(dt);
  walk_stepping(root_.get(), [&](Node* n) {
    // stepping_below_ counts both kinds of callback and descendants too, so the node's own flag
    // still has to be tested.
    if (n->physics_process_ && !n->queued_free_ && n->can_process()) n->_physics_process(dt);
  });
  in_physics_ = false;
  ++physics_frames_;
  input_.set_frame_counters(physics_frames_, process_frames_, false);
}

void SceneTree::run_process(double dt) {
  input_.set_frame_counters(physics_frames_, process_frames_, false);
  walk_stepping(root_.get(), [&](Node* n) {
    if (n->process_ && !n->queued_free_ && n->can_process()) n->_process(dt);
  });
  run_timers(dt);
  ++process_frames_;
  input_.set_frame_counters(physics_frames_, process_frames_, false);
}

void SceneTree::run_timers(double dt) {
  // Timers added by callbacks start counting next frame.
  std::vector<Timer> due;
  for (auto& t : timers_) {
    if (!t.always && paused_) continue;
    t.left -= dt;
  }
  // Due timers leave timers_ before any callback runs, since a callback may call create_timer()
  // and reallocate the vector. With 0.03 left and steps of 0.016, a timer goes to 0.014, then
  // -0.002, and fires on the second frame. The stable partition makes due timers fire in creation
  // order.
  auto split = std::stable_partition(timers_.begin(), timers_.end(), [](const Timer& t) { return t.left > 0.0; });
  due.assign(std::make_move_iterator(split), std::make_move_iterator(timers_.end()));
  timers_.erase(split, timers_.end());
  for (auto& t : due) {
    if (t.owner != kInvalidObjectId && !object_db::is_alive(t.owner)) continue;
    if (t.fn) t.fn();
  }
}

void SceneTree::flush_frees() {
  detached_.clear();
  // Freeing a node can queue more, so this repeats until the queue stays empty. A node already
  // freed with its parent no longer resolves.
  while (!free_queue_.empty()) {
    auto q = std::move(free_queue_);
    free_queue_.clear();
    for (ObjectId id : q) {
      Node* n = object_db::get(id);
      if (!n || n == root_.get()) continue;
      if (n->parent_) n->free_now();
    }
  }
}

void SceneTree::flush_scene_change() {
  if (!pending_change_) return;
  // The flag is cleared and the name copied first, so a change requested while the new scene
  // starts is kept for the next frame.
  pending_change_ = false;
  std::string name = pending_scene_;
  set_current_scene(name);
}

// Deferred calls come before frees, so they can still reach nodes queued this frame. After 16
// rounds, what is left waits for the next frame.
void SceneTree::end_of_frame() {
  // Deferred calls may queue more deferred calls; run those too, bounded.
  for (int round = 0; round < 16 && !deferred_.empty(); ++round) {
    auto calls = std::move(deferred_);
    deferred_.clear();
    for (auto& c : calls)
      if (c) c();
  }
  flush_frees();
  flush_scene_change();
}

void SceneTree::iteration(double frame_delta) {
  if (take_stop_signal()) notify_close_request();
  if (!(frame_delta >= 0.0)) frame_delta = 0.0;  // rejects NaN too
  const double tick = physics_delta();
  accumulator_ += frame_delta;
  int ticks = 0;
  // At 60 Hz, a 0.04 s frame runs two ticks and carries about 0.0067 s over. The small tolerance
  // keeps rounding from delaying a tick that is due.
  while (accumulator_ + 1e-9 >= tick && ticks < kMaxTicksPerFrame) {
    accumulator_ -= tick;
    run_physics_tick(tick);
    time_ += tick;
    ++ticks;
  }
  // A 0.5 s frame is worth 30 ticks at 60 Hz but runs 8; time_ falls behind, while run_process
  // still gets the full delta.
  if (ticks == kMaxTicksPerFrame) accumulator_ = 0.0;  // too slow: drop the backlog
  run_process(frame_delta);
  end_of_frame();
}

void SceneTree::step_tick() {
  if (take_stop_signal()) notify_close_request();
  const double tick = physics_delta();
  run_physics_tick(tick);
  time_ += tick;
  run_process(tick);
  end_of_frame();
}

namespace {
template <class L, class... A>
void notify_all(L& listeners, A... args) {
  std::erase_if(listeners, [](auto& l) { return l.owner != kInvalidObjectId && !object_db::is_alive(l.owner); });
  // Calls go through a copy, as a listener may register others; owners are checked again since one
  // may die during the loop.
  auto copy = listeners;
  for (auto& l : copy)
    if (l.owner == kInvalidObjectId || object_db::is_alive(l.owner)) l.fn(args...);
}
}  // namespace

void SceneTree::push_input(InputEvent event) {
  input_.update(event);
  notify_all(input_observers_, static_cast<const InputEvent&>(event));
  // Snapshot the listeners in reverse tree order before calling any: handlers may
  // add or free nodes.
  auto collect = [&](bool unhandled) {
    std::vector<ObjectId> ids;
    // A full walk, since stepping_below_ does not count the input flags.
    walk(root_.get(), [&](Node* n) {
      if (unhandled ? n->unhandled_input_ : n->input_) ids.push_back(n->id());
    });
    std::reverse(ids.begin(), ids.end());
    return ids;
  };
  for (ObjectId id : collect(false)) {
    if (event.handled) return;
    Node* n = object_db::get(id);
    if (n && n->tree_ && !n->queued_free_ && n->can_process()) n->_input(event);
  }
  if (event.handled) return;
  if (gui_handler_) gui_handler_(event);
  if (event.handled) return;
  // Collected after the interface handler, so nodes it added are included.
  for (ObjectId id : collect(true)) {
    if (event.handled) return;
    Node* n = object_db::get(id);
    if (n && n->tree_ && !n->queued_free_ && n->can_process()) n->_unhandled_input(event);
  }
}

void SceneTree::notify_close_request() {
  notify_all(close_listeners_);
  if (auto_accept_quit_) quit(0);
}

void SceneTree::set_paused(bool p) {
  if (p == paused_) return;
  paused_ = p;
  notify_all(paused_listeners_, p);
}

void SceneTree::notify_app_paused() { notify_all(pause_listeners_); }

void SceneTree::notify_focus(bool in) {
  // Releases held input before listeners hear of the lost focus.
  if (!in) input_.release_all();
  notify_all(focus_listeners_, in);
}

}  // namespace engine
