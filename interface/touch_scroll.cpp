/*
 * Lets a finger drag the list of a scroll container. attach hangs one handler node under the
 * container, and entering the tree sets the container up and turns input on. From then on _input
 * follows one finger: the press records where it began, travel beyond DRAG_DISTANCE makes it a
 * drag, and the release ends it. Only the movement and release of a drag are marked handled, so a
 * plain tap goes on to the controls.
 */
#include "interface/touch_scroll.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/input/input_event.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/range.h"
#include "engine/ui/scroll_container.h"

namespace game {

namespace ui = engine::ui;
using engine::InputEvent;
using engine::Vec2;

namespace {
constexpr const char* kNodeName = "TouchScroll";
}

TouchScroll::TouchScroll() : engine::Node(kNodeName) {}

TouchScroll* TouchScroll::of(const ui::ScrollContainer& container) {
  for (const auto& c : container.children())
    if (auto* t = dynamic_cast<TouchScroll*>(c.get())) return t;
  return nullptr;
}

TouchScroll* TouchScroll::attach(ui::ScrollContainer& container) {
  if (TouchScroll* existing = of(container)) return existing;
  // Entering the tree (when the container is in one) initialises it.
  return container.add<TouchScroll>();
}

ui::ScrollContainer* TouchScroll::container() const { return dynamic_cast<ui::ScrollContainer*>(parent()); }

void TouchScroll::_enter_tree() {
  initialise();
  set_process_input(true);
}

void TouchScroll::initialise() {
  ui::ScrollContainer* sc = container();
  if (!sc) return;
  sc->horizontal_scroll_mode = ui::ScrollContainer::ScrollMode::Disabled;
  sc->vertical_scroll_mode = ui::ScrollContainer::ScrollMode::Auto;
  sc->follow_focus = true;
  // A bar that was already set wider keeps its width.
  sc->v_bar_min_width = std::max(sc->v_bar_min_width, BAR_MIN_WIDTH);
}

void TouchScroll::forget() {
  finger = -1;
  dragging = false;
}

bool TouchScroll::on_own_control(Vec2 point) const {
  // The container is used unchecked here; _input has already returned when there is none.
  ui::ScrollContainer* sc = container();
  if (sc->is_v_bar_visible() && sc->v_scroll_bar_rect().has_point(point)) return true;
  std::vector<ui::Control*> controls;
  sc->find_all(controls);
  for (ui::Control* c : controls) {
    // Sliders and text fields use the finger's movement themselves, so scrolling must not start on
    // them.
    const bool own = dynamic_cast<ui::HSlider*>(c) || dynamic_cast<ui::LineEdit*>(c);
    if (own && c->is_visible_in_tree() && c->global_rect().has_point(point)) return true;
  }
  return false;
}

void TouchScroll::_input(InputEvent& event) {
  ui::ScrollContainer* sc = container();
  if (!sc) return;
  // A list hidden in mid-touch drops its finger, so it can't carry on an old drag when shown
  // again.
  if (!sc->is_visible_in_tree()) {
    forget();
    return;
  }
  if (event.type == InputEvent::Type::Touch && event.pressed) {
    // While one finger is tracked, further fingers going down are ignored.
    if (finger != -1 || !sc->global_rect().has_point(event.position) || on_own_control(event.position)) return;
    // A control drawn over the list (a dialog, another layer) keeps its touches.
    if (tree()) {
      ui::Control* top = ui::Gui::of(*tree()).control_at(event.position);
      if (top && top != sc && !sc->is_ancestor_of(top)) return;
    }
    finger = event.finger;
    origin = event.position;
    start_scroll = sc->scroll_vertical();
    dragging = false;
    return;
  }
  if (event.finger != finger || finger == -1) return;
  if (event.type == InputEvent::Type::Drag) {
    if (!dragging && std::abs(event.position.y - origin.y) > DRAG_DISTANCE) dragging = true;
    if (!dragging) return;
    // The offset is taken from the press, not from the last event, so rounding doesn't add up.
    // Pressed at y 300 with scroll 100, a finger now at 260 gives 140.
    sc->set_scroll_vertical(start_scroll + static_cast<int>(std::lround(origin.y - event.position.y)));
    event.handled = true;
  } else if (event.type == InputEvent::Type::Touch && !event.pressed) {
    if (dragging) {
      // Presses under the finger end in their released look without firing;
      // toggles keep their state.
      if (tree()) ui::Gui::of(*tree()).cancel_input(sc);
      event.handled = true;
    }
    forget();
  }
}

}  // namespace game
