/*
 * Keeps the action map and works out from incoming events which actions are held. update() drops
 * repeated presses and stray releases, looks up the actions bound to the event and passes each to
 * set_action, which counts holders and stamps the current frame counters. The "just pressed" and
 * "just released" queries compare those stamps with the counters, so set_frame_counters has to be
 * kept up to date by the caller.
 */
#include "engine/input/input.h"

#include <algorithm>

namespace engine {

// An action that already exists keeps its bindings.
void Input::add_action(const std::string& action) { actions_.try_emplace(action); }

void Input::erase_action(const std::string& action) {
  actions_.erase(action);
  state_.erase(action);
}

void Input::action_add_event(const std::string& action, const InputEvent& binding) {
  // Creates the action if it was not added before.
  auto& list = actions_[action];
  for (auto& e : list)
    if (e.same_binding(binding)) return;
  InputEvent b = binding;
  b.pressed = false;
  b.handled = false;
  list.push_back(b);
}

bool Input::action_has_event(const std::string& action, const InputEvent& binding) const {
  auto it = actions_.find(action);
  if (it == actions_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const InputEvent& e) { return e.same_binding(binding); });
}

// An unknown action gets a shared empty list. Otherwise the reference points into the map and is
// gone after erase_action.
const std::vector<InputEvent>& Input::action_events(const std::string& action) const {
  static const std::vector<InputEvent> none;
  auto it = actions_.find(action);
  return it == actions_.end() ? none : it->second;
}

std::vector<std::string> Input::actions() const {
  std::vector<std::string> out;
  for (auto& [k, v] : actions_) out.push_back(k);
  return out;
}

std::vector<std::string> Input::actions_for(const InputEvent& event) const {
  std::vector<std::string> out;
  if (event.type == InputEvent::Type::Action) {
    out.push_back(event.action);
    return out;
  }
  for (auto& [name, list] : actions_)
    for (auto& b : list)
      if (b.same_binding(event)) {
        out.push_back(name);
        // One match is enough: listing an action twice would make a single key count as two
        // holders.
        break;
      }
  return out;
}

bool Input::event_is_action(const InputEvent& event, const std::string& action) const {
  if (event.type == InputEvent::Type::Action) return event.action == action;
  auto it = actions_.find(action);
  if (it == actions_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const InputEvent& b) { return b.same_binding(event); });
}

bool Input::is_action_pressed(const std::string& action) const {
  auto it = state_.find(action);
  return it != state_.end() && it->second.held > 0;
}

bool Input::is_action_just_pressed(const std::string& action) const {
  auto it = state_.find(action);
  if (it == state_.end() || it->second.held <= 0) return false;
  // Ticks and frames advance separately, so each has its own stamp and the running callback picks
  // which one to compare.
  return in_physics_ ? it->second.press_physics == physics_frame_ : it->second.press_process == process_frame_;
}

bool Input::is_action_just_released(const std::string& action) const {
  auto it = state_.find(action);
  if (it == state_.end() || it->second.held > 0) return false;
  return in_physics_ ? it->second.release_physics == physics_frame_ : it->second.release_process == process_frame_;
}

float Input::get_axis(const std::string& negative, const std::string& positive) const {
  return get_action_strength(positive) - get_action_strength(negative);
}

Vec2 Input::get_vector(const std::string& nx, const std::string& px, const std::string& ny,
                       const std::string& py) const {
  Vec2 v(get_axis(nx, px), get_axis(ny, py));
  float len = glm::length(v);
  // Only shortened, never stretched: (1, 1) has length 1.41 and becomes about (0.71, 0.71), while
  // shorter input is kept.
  return len > 1.0f ? v / len : v;
}

// With two keys bound to one action, pressing both brings held to 2; letting one go leaves 1, so
// the action stays pressed and no release is stamped.
void Input::set_action(const std::string& action, bool pressed_now, bool from_code) {
  auto& s = state_[action];
  const bool was = s.held > 0;
  if (from_code) {
    // Code counts as one holder however often it presses, and a release without a press changes
    // nothing.
    if (pressed_now == s.code_pressed) return;
    s.code_pressed = pressed_now;
  }
  s.held += pressed_now ? 1 : -1;
  // A release can arrive with nothing counted, for instance when the key was bound while already
  // down.
  if (s.held < 0) s.held = 0;
  const bool now = s.held > 0;
  // The frame that sees an event is the one that runs next (or the current one,
  // when the event arrives from inside a callback).
  if (!was && now) {
    s.press_physics = physics_frame_;
    s.press_process = process_frame_;
  } else if (was && !now) {
    s.release_physics = physics_frame_;
    s.release_process = process_frame_;
  }
}

void Input::action_press(const std::string& action) { set_action(action, true, true); }
void Input::action_release(const std::string& action) { set_action(action, false, true); }

void Input::release_all() {
  // With the sets emptied, the real release of a key that was down is later dropped as stray and
  // cannot lower a count.
  keys_.clear();
  buttons_.clear();
  for (auto& [name, s] : state_) {
    // Actions that were not held get no stamp, so they do not report a release.
    if (s.held > 0) {
      s.release_physics = physics_frame_;
      s.release_process = process_frame_;
    }
    s.held = 0;
    s.code_pressed = false;
  }
}

void Input::update(const InputEvent& e) {
  switch (e.type) {
    case InputEvent::Type::Key: {
      if (e.echo) return;
      const bool was = keys_.count(e.physical_key) != 0;
      if (e.pressed == was) return;  // repeated press or stray release
      if (e.pressed)
        keys_.insert(e.physical_key);
      else
        keys_.erase(e.physical_key);
      for (auto& a : actions_for(e)) set_action(a, e.pressed, false);
      break;
    }
    case InputEvent::Type::MouseButton: {
      // Stored before the repeat check, so even a dropped event moves the pointer.
      mouse_pos_ = e.position;
      const bool was = buttons_.count(e.button) != 0;
      if (e.pressed == was) return;
      if (e.pressed)
        buttons_.insert(e.button);
      else
        buttons_.erase(e.button);
      for (auto& a : actions_for(e)) set_action(a, e.pressed, false);
      break;
    }
    case InputEvent::Type::MouseMotion:
      mouse_pos_ = e.position;
      break;
    case InputEvent::Type::Action:
      // Takes the same path as action_press, so the two share one holder.
      set_action(e.action, e.pressed, true);
      break;
    case InputEvent::Type::FocusOut:
      release_all();
      break;
    default:
      break;
  }
}

}  // namespace engine
