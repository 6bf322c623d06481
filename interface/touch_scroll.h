#pragma once
// Touch scrolling for a scroll container: a finger that travels more than 12 px up
// or down drags the list one to one, and a touch that scrolled never ends in a
// click. It is a child node of the container and sees every event before any
// control does (a pre-interface handler); it never takes the touch going down, so
// the control under the finger still receives it until the touch becomes a drag.
#include "engine/math/transform.h"
#include "engine/scene/node.h"

namespace engine::ui {
class ScrollContainer;
}

namespace game {

class TouchScroll : public engine::Node {
  VM_NODE_CLASS(TouchScroll)
public:
  static constexpr float DRAG_DISTANCE = 12.0f;  // travel beyond which a touch scrolls
  static constexpr float BAR_MIN_WIDTH = 24.0f;

  TouchScroll();

  // Gives `container` touch scrolling (once: a second call returns the first
  // scroller). When the container is already in a tree it is initialised at once,
  // otherwise when it enters one.
  static TouchScroll* attach(engine::ui::ScrollContainer& container);
  // The scroller of a container, or nullptr.
  static TouchScroll* of(const engine::ui::ScrollContainer& container);

  // No sideways scrolling, automatic vertical bar at least 24 px wide, following focus.
  void initialise();
  engine::ui::ScrollContainer* container() const;

  int finger = -1;  // the tracked touch, -1 for none
  engine::Vec2 origin{0.0f};
  int start_scroll = 0;
  bool dragging = false;

protected:
  TouchScroll(const TouchScroll&) = default;
  void _enter_tree() override;
  void _input(engine::InputEvent& event) override;

private:
  void forget();
  // Points where a touch belongs to the container's own controls: its bar, or a
  // shown slider or text field inside it.
  bool on_own_control(engine::Vec2 point) const;
};

}  // namespace game
