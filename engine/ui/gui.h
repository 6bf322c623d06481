#pragma once
// The interface of one scene tree: layout, drawing into a command list, input
// routing and pointer queries. One per tree (Gui::of), created on first use and
// installed as the tree's interface input stage.
//
// Event order (see SceneTree::push_input): pre-interface _input handlers, then
// this router, then _unhandled_input. The router:
//  - mouse: the topmost visible control under the pointer receives the event,
//    layers from the highest order down, later siblings and children above
//    earlier ones; a Pass control hands an unused event to its parent control;
//    the event is handled once a control uses it or a Stop control receives it.
//    A press captures the pointer: motion and the release go to the pressed
//    control until the button lifts. Wheel and pinch events rise from the
//    control under the pointer until one uses them (a scroll area).
//  - mouse events emulated from touch are never delivered to controls (the touch
//    itself was); they are marked handled while a finger belongs to a control or
//    when they lie on a control that would stop the mouse.
//  - touch: a finger that goes down where a control would stop the mouse belongs
//    to that control until it lifts: its drags and lift go there and are handled;
//    other fingers pass on to the game. Two fingers moving synthesise a Magnify
//    event (factor = new distance / old distance): when both are free it is
//    pushed through the whole pipeline before the drag that caused it goes on;
//    when one control holds both it goes to that control.
//  - keys and text input go to the focused control; unused keys pass on, except
//    while an exclusive dialog is shown, which keeps every key from the game.
//  - controls whose node cannot process (paused tree) receive nothing, but a
//    Stop control still ends the event; an exclusive dialog that is shown takes
//    every press outside it.
//
// What the game window does with it, each frame:
//   Gui& gui = Gui::of(tree);
//   gui.set_canvas_size(canvas);           // 1152 x 648 scaled on mobile, else the window
//   gui.clipboard_get = ...SDL_GetClipboardText...;   (once)
//   for each SDL event: tree.push_input(event in canvas pixels); mouse events that
//     SDL synthesised from touch (which == SDL_TOUCH_MOUSEID) carry emulated = true;
//     SDL_TEXTINPUT becomes Type::TextInput with its UTF-8 text;
//   gui.wants_text_input() ? SDL_StartTextInput() : SDL_StopTextInput();
//   the cursor follows gui.cursor_shape();
//   after the 3D pass: ui_renderer.draw(tree, canvas, fb_w, fb_h)  (engine/ui/gl).
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/object_db.h"
#include "engine/input/input_event.h"
#include "engine/ui/control.h"
#include "engine/ui/draw_list.h"

namespace engine {
class SceneTree;
}

namespace engine::ui {

class AcceptDialog;

class Gui {
public:
  Gui() = default;
  ~Gui();
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  // The interface of `tree`, created and installed on first use.
  static Gui& of(SceneTree& tree);
  SceneTree* tree() const { return tree_; }

  // The canvas in pixels: 1152 x 648 scaled on mobile, the window size on desktop.
  Vec2 canvas_size() const { return canvas_; }
  void set_canvas_size(Vec2 size) { canvas_ = size; }
  // The canvas of the tree `node` is in; the design size (1152 x 648) outside a tree.
  static Vec2 canvas_size_of(const Node& node);
  static constexpr Vec2 kDesignCanvas{1152.0f, 648.0f};

  // Lays out every visible control. Drawing always does; events and queries do
  // when something may have changed since (a new frame, controls added or
  // removed, an event a control used).
  void layout();
  void ensure_layout();
  // Lays out and paints every visible layer in order into `out` (cleared first).
  void build(DrawList& out);

  // Routing (installed as the tree's interface handler).
  void handle(InputEvent& event);

  // Queries -------------------------------------------------------------------
  // The topmost visible control under a canvas point whose mouse filter is not Ignore.
  Control* control_at(Vec2 point) const;
  // The topmost visible interactive control (button, slider, text field, scroll
  // area...) under a point, mouse filter not Ignore.
  Control* interactive_at(Vec2 point) const;
  bool gui_hit(Vec2 point) const { return interactive_at(point) != nullptr; }
  Control* hovered() const;
  Control* focused() const;
  // The control holding the mouse press (nullptr when none).
  Control* pressed() const;
  // The control owning a finger, or nullptr.
  Control* finger_owner(int finger) const;
  Vec2 mouse_position() const { return mouse_; }

  // The pointer shape the window should show (from the hovered control).
  CursorShape cursor_shape() const;
  // Whether the focused control takes text (the window starts SDL text input).
  bool wants_text_input() const;
  // Clipboard, set by the window; empty hooks read "" and write nothing.
  std::function<std::string()> clipboard_get;
  std::function<void(const std::string&)> clipboard_set;

  // Seconds the pointer must rest on a control before its tooltip shows.
  double tooltip_delay = 0.6;

  // Used by controls --------------------------------------------------------------
  void set_focus(Control* c);
  // Ends every press and touch held by `subtree` or its descendants without
  // firing (a touch that turned into a scroll); nullptr ends all of them.
  void cancel_input(Control* subtree);
  void accept() { accepted_ = true; }
  // Layers and top controls in drawing order.
  struct LayerEntry {
    CanvasLayer* layer;  // nullptr: the default canvas
    int order;
    std::vector<Control*> tops;
  };
  const std::vector<LayerEntry>& layers();
  static std::uint32_t layout_pass() { return pass_; }
  // Asks for another layout pass within this one (a wrapped label changed height).
  void request_relayout() { relayout_ = true; }

private:
  void attach(SceneTree& tree);
  bool collect_layers();
  void layout_control(Control* c);
  void draw_control(Control* c, DrawList& out, Color parent_mod);
  Control* hit(Control* c, Vec2 p, bool interactive_only) const;
  Control* pick(Vec2 p, bool interactive_only) const;
  enum class Route { Pointer, Rise, Key };
  bool deliver(Control* target, InputEvent& e, Route route);
  void set_hovered(Control* c);
  AcceptDialog* exclusive_dialog() const;
  void draw_tooltip(DrawList& out);
  void handle_touch(InputEvent& e);
  void handle_drag(InputEvent& e);

  SceneTree* tree_ = nullptr;
  Vec2 canvas_ = kDesignCanvas;
  Vec2 mouse_{-1.0f};
  ObjectId hovered_ = kInvalidObjectId, focused_ = kInvalidObjectId, pressed_ = kInvalidObjectId;
  double hover_since_ = 0;
  std::unordered_map<int, ObjectId> fingers_;
  std::unordered_map<int, Vec2> finger_pos_;  // every finger down that we saw
  bool accepted_ = false;
  bool relayout_ = false;
  bool dirty_ = true;
  std::uint64_t layout_frame_ = ~0ull;
  std::vector<LayerEntry> layers_;
  std::vector<ObjectId> seen_controls_, seen_layers_;
  int pressed_button_ = 0;
  static std::uint32_t pass_, pass_counter_;
};

}  // namespace engine::ui
