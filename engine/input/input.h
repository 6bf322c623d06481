#pragma once
// Named actions bound to physical keys or mouse buttons, and the pressed state of
// actions, keys and buttons. The tree feeds every event through update() before
// dispatching it, so "just pressed" means "pressed since the previous tick" inside
// a fixed callback and "since the previous frame" inside a frame callback.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/input/input_event.h"

namespace engine {

enum class MouseMode { Visible, Captured, Hidden };

class Input {
public:
  // Action map ---------------------------------------------------------------
  bool has_action(const std::string& action) const { return actions_.count(action) != 0; }
  void add_action(const std::string& action);
  void erase_action(const std::string& action);
  void action_add_event(const std::string& action, const InputEvent& binding);
  bool action_has_event(const std::string& action, const InputEvent& binding) const;
  const std::vector<InputEvent>& action_events(const std::string& action) const;
  std::vector<std::string> actions() const;
  // The actions that this event is bound to.
  std::vector<std::string> actions_for(const InputEvent& event) const;
  bool event_is_action(const InputEvent& event, const std::string& action) const;

  // State ---------------------------------------------------------------------
  bool is_action_pressed(const std::string& action) const;
  bool is_action_just_pressed(const std::string& action) const;
  bool is_action_just_released(const std::string& action) const;
  float get_action_strength(const std::string& action) const { return is_action_pressed(action) ? 1.0f : 0.0f; }
  // positive minus negative, in -1..1.
  float get_axis(const std::string& negative, const std::string& positive) const;
  Vec2 get_vector(const std::string& neg_x, const std::string& pos_x, const std::string& neg_y,
                  const std::string& pos_y) const;
  bool is_key_pressed(int physical_key) const { return keys_.count(physical_key) != 0; }
  bool is_mouse_button_pressed(int button) const { return buttons_.count(button) != 0; }
  Vec2 mouse_position() const { return mouse_pos_; }

  // Pressing and releasing from code (touch buttons, tests).
  void action_press(const std::string& action);
  void action_release(const std::string& action);
  // Forget every held key, button and action (focus lost).
  void release_all();

  MouseMode mouse_mode() const { return mouse_mode_; }
  void set_mouse_mode(MouseMode m) { mouse_mode_ = m; }

  // Called by the tree ---------------------------------------------------------
  void update(const InputEvent& event);
  void set_frame_counters(std::uint64_t physics_frame, std::uint64_t process_frame, bool in_physics) {
    physics_frame_ = physics_frame;
    process_frame_ = process_frame;
    in_physics_ = in_physics;
  }

private:
  struct ActionState {
    int held = 0;  // number of bound inputs (and code presses) holding it
    bool code_pressed = false;
    std::uint64_t press_physics = UINT64_MAX, press_process = UINT64_MAX;
    std::uint64_t release_physics = UINT64_MAX, release_process = UINT64_MAX;
  };
  void set_action(const std::string& action, bool pressed_now, bool from_code);

  std::map<std::string, std::vector<InputEvent>> actions_;
  std::map<std::string, ActionState> state_;
  std::set<int> keys_;
  std::set<int> buttons_;
  Vec2 mouse_pos_{0.0f};
  MouseMode mouse_mode_ = MouseMode::Visible;
  // Counters of the frame that will run next: an event between frames belongs to it.
  std::uint64_t physics_frame_ = 0, process_frame_ = 0;
  bool in_physics_ = false;
};

}  // namespace engine
