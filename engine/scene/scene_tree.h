#pragma once
// The scene tree: a root node whose metadata survives scene changes, the current
// scene under it, groups, pause, deferred calls, one-shot timers, the named scene
// registry and the main-loop step.
//
// One frame (iteration):
//   1. fixed ticks: as many 1/60 s ticks as the accumulated time holds (at most 8);
//      each runs _physics_process in tree order, after the physics step hook;
//   2. _process(frame delta) in tree order, then timers;
//   3. end of frame: deferred calls, then queued frees, then a pending scene change.
//
// Input (push_input): every event first goes to the input observers
// (on_input_observed), which see it whatever happens next and cannot stop it; then,
// in this order, stopping once the event is marked handled:
//   1. _input on every node that asked for it, in reverse tree order
//      (deepest and last-added first);
//   2. the interface handler (the UI toolkit installs it);
//   3. _unhandled_input, in the same reverse tree order.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/scene/node.h"
#include "engine/scene/world3d.h"

namespace engine {

// How the 2D canvas maps onto the window. Stretched: a fixed design canvas scaled
// as one picture, its aspect kept by expanding along the window's longer side.
// Otherwise the canvas follows the window's size.
struct CanvasSettings {
  bool stretch = false;
  Vec2 base_size{1152.0f, 648.0f};
};

class SceneTree {
public:
  using SceneFactory = std::function<std::unique_ptr<Node>()>;

  SceneTree();
  ~SceneTree();
  SceneTree(const SceneTree&) = delete;
  SceneTree& operator=(const SceneTree&) = delete;

  // The root ("root") exists as long as the tree; its metadata outlives scenes.
  Node* root() const { return root_.get(); }
  Node* current_scene() const { return current_scene_; }
  World3D* root_world() const { return root_world_.get(); }
  Input& input() { return input_; }
  CanvasSettings& canvas_settings() { return canvas_; }

  // Named scenes ("scenes/main", "scenes/player", ...). Shared by every tree.
  static void register_scene(const std::string& name, SceneFactory factory);
  static bool has_scene(const std::string& name);
  // A new instance of a registered scene, or nullptr when the name is unknown.
  static std::unique_ptr<Node> instantiate(const std::string& name);

  // Makes `name` the current scene now (used at start-up).
  bool set_current_scene(const std::string& name);
  // At the end of the current frame, the current scene is replaced.
  bool change_scene(const std::string& name);
  void reload_current_scene();
  const std::string& current_scene_name() const { return current_scene_name_; }

  // Pause -------------------------------------------------------------------
  // Listeners hear each change (players of sound hold or resume their voices).
  void set_paused(bool p);
  bool is_paused() const { return paused_; }

  // Deferred calls run at the end of the frame, in order.
  void call_deferred(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }
  // Keeps a node already taken out of the tree alive until the end of the frame:
  // a list rebuilt from one of its own buttons' presses drops the old rows from
  // its layout at once, while the pressed button finishes its signal.
  void free_at_end_of_frame(std::unique_ptr<Node> detached) {
    if (detached) detached_.push_back(std::move(detached));
  }
  // A one-shot timer measured in tree time. With `process_always` it also runs while
  // paused. When `owner` is given and freed first, the callback is dropped.
  void create_timer(double seconds, std::function<void()> fn, bool process_always = false,
                    ObjectId owner = kInvalidObjectId);

  // Groups ------------------------------------------------------------------
  const std::vector<Node*>& get_nodes_in_group(const std::string& group) const;
  Node* get_first_node_in_group(const std::string& group) const;
  void call_group(const std::string& group, const std::function<void(Node*)>& fn);

  // Stepping -----------------------------------------------------------------
  // One frame of the main loop with `frame_delta` seconds of wall time.
  void iteration(double frame_delta);
  // Exactly one fixed tick followed by one process frame of the same length: what
  // tests use to step the tree without a wall clock.
  void step_tick();
  void step_ticks(int n) {
    for (int i = 0; i < n && !quit_requested_; ++i) step_tick();
  }

  int physics_ticks_per_second() const { return ticks_per_second_; }
  void set_physics_ticks_per_second(int n) { ticks_per_second_ = n > 0 ? n : 60; }
  double physics_delta() const { return 1.0 / ticks_per_second_; }
  int max_fps() const { return max_fps_; }
  void set_max_fps(int fps) { max_fps_ = fps < 0 ? 0 : fps; }
  std::uint64_t physics_frames() const { return physics_frames_; }
  std::uint64_t process_frames() const { return process_frames_; }
  bool in_physics_frame() const { return in_physics_; }
  // Seconds of tree time (advanced by ticks and frames).
  double time() const { return time_; }

  // Physics engines run their step here, before the nodes' fixed callbacks.
  void set_physics_step_hook(std::function<void(double)> hook) { physics_hook_ = std::move(hook); }

  // Input -------------------------------------------------------------------
  void set_gui_input_handler(std::function<void(InputEvent&)> handler) { gui_handler_ = std::move(handler); }
  void push_input(InputEvent event);
  // Sees every event before any handler, in registration order (the player notes
  // Escape there, whatever a panel then does with the key). Dropped with its owner.
  void on_input_observed(ObjectId owner, std::function<void(const InputEvent&)> fn) {
    input_observers_.push_back({owner, std::move(fn)});
  }

  // Quit ----------------------------------------------------------------------
  void quit(int exit_code = 0) {
    quit_requested_ = true;
    exit_code_ = exit_code;
  }
  bool quit_requested() const { return quit_requested_; }
  int exit_code() const { return exit_code_; }

  // Called by the window driver when the window asks to close, and by the next
  // iteration() or step_tick() after a stop signal (engine/os/stop_signals.h). The
  // root's scene may take it over (set_auto_accept_quit(false)); otherwise the tree quits.
  void set_auto_accept_quit(bool on) { auto_accept_quit_ = on; }
  bool auto_accept_quit() const { return auto_accept_quit_; }
  void notify_close_request();
  // Application sent to the background (mobile) or focus changes.
  void notify_app_paused();
  void notify_focus(bool in);
  // Listeners for the window's close request, pause and focus notifications.
  void on_close_request(ObjectId owner, std::function<void()> fn) { close_listeners_.push_back({owner, std::move(fn)}); }
  void on_app_paused(ObjectId owner, std::function<void()> fn) { pause_listeners_.push_back({owner, std::move(fn)}); }
  void on_focus_changed(ObjectId owner, std::function<void(bool)> fn) { focus_listeners_.push_back({owner, std::move(fn)}); }
  void on_pause_changed(ObjectId owner, std::function<void(bool)> fn) { paused_listeners_.push_back({owner, std::move(fn)}); }

  // Internal: group bookkeeping for nodes entering and leaving.
  void _node_entered(Node* n);
  void _node_exiting(Node* n);
  void _group_add(Node* n, const std::string& group);
  void _group_remove(Node* n, const std::string& group);
  void _queue_free(Node* n);

private:
  void run_physics_tick(double dt);
  void run_process(double dt);
  void end_of_frame();
  void run_timers(double dt);
  void flush_frees();
  void flush_scene_change();
  template <class F>
  void walk(Node* n, F&& f);
  template <class F>
  void walk_stepping(Node* n, F&& f);

  std::unique_ptr<Node> root_;
  std::unique_ptr<World3D> root_world_;
  Node* current_scene_ = nullptr;
  std::string current_scene_name_;
  std::string pending_scene_;
  bool pending_change_ = false;
  Input input_;
  CanvasSettings canvas_;

  bool paused_ = false;
  int ticks_per_second_ = 60;
  int max_fps_ = 0;
  double accumulator_ = 0.0;
  double time_ = 0.0;
  std::uint64_t physics_frames_ = 0;
  std::uint64_t process_frames_ = 0;
  bool in_physics_ = false;

  std::vector<std::function<void()>> deferred_;
  struct Timer {
    double left;
    std::function<void()> fn;
    bool always;
    ObjectId owner;
  };
  std::vector<Timer> timers_;
  std::vector<ObjectId> free_queue_;
  std::vector<std::unique_ptr<Node>> detached_;
  std::map<std::string, std::vector<Node*>> groups_;

  std::function<void(double)> physics_hook_;
  std::function<void(InputEvent&)> gui_handler_;

  template <class Fn>
  struct Listener {
    ObjectId owner;
    Fn fn;
  };
  std::vector<Listener<std::function<void()>>> close_listeners_, pause_listeners_;
  std::vector<Listener<std::function<void(bool)>>> focus_listeners_, paused_listeners_;
  std::vector<Listener<std::function<void(const InputEvent&)>>> input_observers_;

  bool quit_requested_ = false;
  int exit_code_ = 0;
  bool auto_accept_quit_ = true;
};

}  // namespace engine
