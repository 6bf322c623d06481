#pragma once
// Input events as the game sees them. Keys carry their physical code (the key's
// position, as an SDL scancode value), never the printed letter.
#include <string>

#include "engine/math/transform.h"

namespace engine {

// Physical key codes: the USB HID usage ids, which are also SDL's scancodes.
namespace key {
inline constexpr int A = 4, B = 5, C = 6, D = 7, E = 8, F = 9, G = 10, H = 11, I = 12, J = 13, K = 14,
                     L = 15, M = 16, N = 17, O = 18, P = 19, Q = 20, R = 21, S = 22, T = 23, U = 24,
                     V = 25, W = 26, X = 27, Y = 28, Z = 29;
inline constexpr int NUM_1 = 30, NUM_2 = 31, NUM_3 = 32, NUM_4 = 33, NUM_5 = 34, NUM_6 = 35, NUM_7 = 36,
                     NUM_8 = 37, NUM_9 = 38, NUM_0 = 39;
inline constexpr int ENTER = 40, ESCAPE = 41, BACKSPACE = 42, TAB = 43, SPACE = 44, MINUS = 45, EQUALS = 46;
inline constexpr int KP_MINUS = 86, KP_PLUS = 87;
inline constexpr int F1 = 58, F2 = 59, F3 = 60, F4 = 61, F5 = 62, F6 = 63, F7 = 64, F8 = 65, F9 = 66,
                     F10 = 67, F11 = 68, F12 = 69;
inline constexpr int DEL = 76, RIGHT = 79, LEFT = 80, DOWN = 81, UP = 82;
inline constexpr int HOME = 74, END = 77, PAGE_UP = 75, PAGE_DOWN = 78;
inline constexpr int LEFT_CTRL = 224, LEFT_SHIFT = 225, LEFT_ALT = 226, RIGHT_CTRL = 228, RIGHT_SHIFT = 229,
                     RIGHT_ALT = 230;
}  // namespace key

namespace mouse_button {
inline constexpr int LEFT = 1, MIDDLE = 2, RIGHT = 3, WHEEL_UP = 4, WHEEL_DOWN = 5;
}

struct InputEvent {
  enum class Type {
    Key,
    MouseButton,
    MouseMotion,
    Touch,        // finger down / up
    Drag,         // finger moved
    Magnify,      // pinch: `factor` > 1 spreads
    Action,       // a named action pressed or released from code
    FocusIn,
    FocusOut,
    TextInput,
  };

  Type type = Type::Key;
  bool pressed = false;
  bool echo = false;       // key repeat
  bool handled = false;    // set by a stage to stop the event
  bool emulated = false;   // a mouse event synthesised from touch

  int physical_key = 0;    // Key
  bool shift = false, ctrl = false, alt = false;

  int button = 0;          // MouseButton (mouse_button::...)
  bool double_click = false;
  float wheel_factor = 1.0f;

  Vec2 position{0.0f};     // MouseButton, MouseMotion, Touch, Drag: design-canvas pixels
  Vec2 relative{0.0f};     // MouseMotion, Drag
  int finger = 0;          // Touch, Drag: stable finger index
  float factor = 1.0f;     // Magnify

  std::string action;      // Action
  float strength = 1.0f;   // Action
  std::string text;        // TextInput (UTF-8)

  static InputEvent key_event(int physical_key, bool pressed, bool echo = false) {
    InputEvent e;
    e.type = Type::Key;
    e.physical_key = physical_key;
    e.pressed = pressed;
    e.echo = echo;
    return e;
  }
  static InputEvent mouse_button_event(int button, bool pressed, Vec2 pos) {
    InputEvent e;
    e.type = Type::MouseButton;
    e.button = button;
    e.pressed = pressed;
    e.position = pos;
    return e;
  }
  static InputEvent mouse_motion(Vec2 pos, Vec2 rel) {
    InputEvent e;
    e.type = Type::MouseMotion;
    e.position = pos;
    e.relative = rel;
    return e;
  }
  static InputEvent touch(int finger, bool pressed, Vec2 pos) {
    InputEvent e;
    e.type = Type::Touch;
    e.finger = finger;
    e.pressed = pressed;
    e.position = pos;
    return e;
  }
  static InputEvent drag(int finger, Vec2 pos, Vec2 rel) {
    InputEvent e;
    e.type = Type::Drag;
    e.finger = finger;
    e.position = pos;
    e.relative = rel;
    return e;
  }

  // Binding equality: the same physical key, or the same mouse button. Pressed state,
  // echo and position are not part of a binding.
  bool same_binding(const InputEvent& o) const {
    if (type != o.type) return false;
    if (type == Type::Key) return physical_key == o.physical_key;
    if (type == Type::MouseButton) return button == o.button;
    return false;
  }
};

}  // namespace engine
