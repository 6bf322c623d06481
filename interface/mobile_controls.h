#pragma once
// The touch controls: a full-screen drawing surface on its own overlay layer
// (order 25), created only in touch mode. A movement stick on the lower left, a
// look area on the right and round action buttons give a touch screen what the
// keyboard and mouse give on desktop.
//
// It reads raw touch and drag events in _input, before the interface does: a
// finger that goes down on a visible interactive control is left to the interface
// for its whole life; every other finger is taken here (marked handled) by at most
// one role: a button, the stick or the look area. Mouse events pass through (the
// surface ignores the mouse).
//
// Everything is laid out again every frame (the screen may turn); while the
// player's controls are locked nothing is drawn and every finger is dropped, so a
// lift that never arrives cannot leave the player running or jumping.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/survival.h"
#include "engine/ui/ui.h"

namespace game {

class MobileControls : public engine::ui::Control {
  VM_NODE_CLASS(MobileControls)
public:
  static constexpr int LAYER = 25;
  // Press tests run in this order.
  static const std::vector<std::string>& button_order();
  // The regions where a free finger takes the stick or the look area.
  static constexpr float SPLIT_X = 320.0f;
  static constexpr float STICK_MIN_Y = 330.0f;
  static constexpr float LOOK_MIN_Y = 250.0f;
  static constexpr float DEAD_ZONE = 0.12f;
  static constexpr float RUN_DEFLECTION = 0.96f;
  static constexpr float LOOK_SPEED = 0.0025f;
  static constexpr float KNOB_RADIUS = 29.0f;
  // The lighter teal of a button under a finger.
  static const engine::Color HELD_FILL;

  explicit MobileControls(std::string name = "MobileControls");

  void setup(Survival& game);

  // Computes center, radius and buttons for a screen size; the visible screen when
  // `view_size` is zero.
  void layout_buttons(engine::Vec2 view_size = engine::Vec2(0.0f));
  static float layout_scale(engine::Vec2 view_size);
  // The movement stick's circle and the VIEW button's square on a screen of that
  // size, for the HUD pieces that keep clear of them.
  struct Circle {
    engine::Vec2 center;
    float radius;
  };
  static Circle stick_circle(engine::Vec2 view_size);
  static engine::ui::Rect2 view_button(engine::Vec2 view_size);
  // One button's action.
  void action(const std::string& key);
  // A finger position into the stick deflection and the player's touch movement.
  void update_stick(engine::Vec2 at);
  // Drops every finger, centres the stick, stops touch movement and releases "jump".
  void release_all();
  // The first shown button whose circle holds the point, or "".
  std::string button_at(engine::Vec2 point) const;
  // The icon a button shows now.
  std::string button_icon(const std::string& key) const;
  bool placing() const;

  int move_finger = -1;
  int look_finger = -1;
  engine::Vec2 stick{0.0f};
  engine::Vec2 center{0.0f};
  float radius = 85.0f;
  std::map<std::string, engine::ui::Rect2> buttons;
  std::map<int, std::string> held;
  std::set<int> gui_fingers;
  MobileItemSelector* item_selector = nullptr;
  Survival* game = nullptr;

  // One frame's work (also the per-frame process).
  void step(double delta);
  void handle_touch(engine::InputEvent& event);
  void _draw(engine::ui::Painter& p) override;

protected:
  MobileControls(const MobileControls&) = default;
  void _process(double delta) override { step(delta); }
  void _input(engine::InputEvent& event) override { handle_touch(event); }

private:
  bool locked() const;
  engine::Vec2 screen_size() const;
  void press(int finger, engine::Vec2 at);
  void release(int finger);
  void look(engine::Vec2 relative);
};

}  // namespace game
