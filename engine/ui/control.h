#pragma once
// The retained interface: overlay layers (CanvasLayer) holding trees of controls.
//
// Geometry. A control's rectangle is relative to its parent control (or to the
// canvas for a control whose parent is not a control). Outside containers it
// follows anchors (fractions of the parent's size, per side) plus offsets in
// pixels; containers place their children themselves. A control is never smaller
// than its combined minimum size (the larger of custom_minimum_size and what its
// content needs).
//
// Input. See engine/ui/gui.h for routing. A control receives events in
// _gui_input() with positions in its own coordinates and calls accept_event()
// when it used one. Mouse filter: Stop receives and ends the event there; Pass
// receives and lets it continue to the parent control (and to the game when no
// control used it); Ignore lets the pointer through to what lies below.
//
// Copies (duplicate) keep properties but not signal connections.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/render/image.h"
#include "engine/scene/node.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/geometry.h"

namespace engine {
class SceneTree;
}

namespace engine::ui {

class Gui;
class CanvasLayer;

enum class MouseFilter { Stop, Pass, Ignore };
enum class FocusMode { None, Click, All };
enum class CursorShape { Arrow, PointingHand, IBeam };
enum class GrowDirection { Begin, End, Both };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

enum class LayoutPreset {
  TopLeft, TopRight, BottomLeft, BottomRight,
  CenterLeft, CenterTop, CenterRight, CenterBottom, Center,
  LeftWide, TopWide, RightWide, BottomWide, VCenterWide, HCenterWide,
  FullRect,
};

// Size flags: how a container uses the space it gives a child.
enum SizeFlags : int {
  SIZE_SHRINK_BEGIN = 0,
  SIZE_FILL = 1,
  SIZE_EXPAND = 2,
  SIZE_EXPAND_FILL = 3,
  SIZE_SHRINK_CENTER = 4,
  SIZE_SHRINK_END = 8,
};

// An overlay layer. Layers draw in increasing `layer` order (ties in tree order);
// controls not under any layer belong to the canvas at order 0. Hiding a layer
// hides and disables everything on it.
class CanvasLayer : public Node {
  VM_NODE_CLASS(CanvasLayer)
public:
  explicit CanvasLayer(std::string name = "CanvasLayer", int layer = 1);
  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }
  bool is_visible() const { return visible_; }
  void set_visible(bool v) { visible_ = v; }
  void show() { visible_ = true; }
  void hide() { visible_ = false; }

protected:
  CanvasLayer(const CanvasLayer&) = default;

private:
  int layer_ = 1;
  bool visible_ = true;
};

class Control : public Node {
  VM_NODE_CLASS(Control)
public:
  explicit Control(std::string name = "Control");

  // Geometry ------------------------------------------------------------------
  Vec2 position() const { return pos_; }
  Vec2 size() const { return size_; }
  Rect2 rect() const { return Rect2(pos_, size_); }
  // Sets the position (relative to the parent) keeping the size; offsets follow.
  void set_position(Vec2 p);
  void set_size(Vec2 s);
  void set_rect(const Rect2& r);
  Vec2 global_position() const;
  Rect2 global_rect() const { return Rect2(global_position(), size_); }
  void set_global_position(Vec2 p);

  Vec2 custom_minimum_size() const { return custom_min_; }
  void set_custom_minimum_size(Vec2 s) { custom_min_ = s; }
  // What the content needs (text, children, style margins).
  virtual Vec2 minimum_size() const { return Vec2(0.0f); }
  Vec2 combined_minimum_size() const;

  float anchor(Side s) const { return anchor_[s]; }
  void set_anchor(Side s, float a) { anchor_[s] = a; }
  float offset(Side s) const { return offset_[s]; }
  void set_offset(Side s, float o) { offset_[s] = o; }
  void set_anchors_preset(LayoutPreset p);
  // Anchors from the preset, offsets so that the control keeps its minimum size
  // (or fills the anchored area for wide presets) with `margin` from the edges.
  void set_anchors_and_offsets_preset(LayoutPreset p, float margin = 0);
  GrowDirection grow_horizontal = GrowDirection::End;
  GrowDirection grow_vertical = GrowDirection::End;

  int size_flags_horizontal = SIZE_FILL;
  int size_flags_vertical = SIZE_FILL;
  float size_flags_stretch_ratio = 1.0f;

  // Visibility -----------------------------------------------------------------
  bool is_visible() const { return visible_; }
  void set_visible(bool v);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  // Visible itself, through every ancestor control, and on a visible layer.
  bool is_visible_in_tree() const;

  Color modulate{1, 1, 1, 1};       // this control and its children
  Color self_modulate{1, 1, 1, 1};  // this control only

  MouseFilter mouse_filter = MouseFilter::Stop;
  bool clip_contents = false;
  std::string tooltip_text;
  CursorShape cursor_shape = CursorShape::Arrow;

  // Focus ---------------------------------------------------------------------
  FocusMode focus_mode = FocusMode::None;
  void grab_focus();
  void release_focus();
  bool has_focus() const;
  bool is_hovered() const;

  // The layer this control is drawn on (nullptr for the default canvas).
  CanvasLayer* canvas_layer() const;
  // The parent when it is a control, nullptr for a top control.
  Control* parent_control() const;
  // Child nodes that are controls, in order.
  const std::vector<Control*>& child_controls() const;
  // The interface of this control's tree (nullptr outside a tree).
  Gui* gui() const;

  // Controls a user can operate: buttons, sliders, text fields, scroll areas.
  virtual bool is_interactive() const { return false; }

  // Whether the control takes typed text while focused (text fields).
  virtual bool wants_text() const { return false; }

  // Custom drawing, after the control's own (_draw), in its coordinates.
  std::function<void(Control&, Painter&)> on_draw;
  // Custom input, before the control's own (_gui_input); call accept_event() to use it.
  std::function<void(Control&, InputEvent&)> on_gui_input;

  Signal<> mouse_entered, mouse_exited, focus_entered, focus_exited, resized, visibility_changed;

  // Called by the layout pass -----------------------------------------------------
  // Places this control inside `parent_size` from anchors and offsets.
  void layout_from_anchors(Vec2 parent_size);
  // Used by containers: gives the child exactly this rectangle (offsets follow).
  void fit_in_rect(const Rect2& r);
  virtual void _layout() {}
  virtual void _draw(Painter&) {}
  virtual void _gui_input(InputEvent&) {}
  virtual void _mouse_enter() {}
  virtual void _mouse_exit() {}
  virtual void _focus_changed(bool /*focused*/) {}
  // A press or touch under way ended without a release (focus lost, finger dropped).
  virtual void _input_cancelled() {}
  // Whether this control places `child` itself (containers); others follow anchors.
  virtual bool _places_child(const Control* /*child*/) const { return false; }
  // The pointer shape over this control now.
  virtual CursorShape cursor() const { return cursor_shape; }
  // Input-routing helpers for subclasses.
  void accept_event();
  // Minimum-size cache of one layout pass.
  mutable Vec2 min_cache_{0.0f};
  mutable std::uint32_t min_pass_ = 0;

protected:
  Control(const Control& o);
  void _enter_tree() override;
  void _parent_changed() override {
    parent_seen_ = reinterpret_cast<Node*>(1);
    gui_tree_ = nullptr;
  }
  void _child_added(Node*) override { kids_dirty_ = true; }
  void _child_removed(Node*) override { kids_dirty_ = true; }

private:
  void set_rect_internal(Vec2 pos, Vec2 size);
  void offsets_from(const Rect2& r);

  Vec2 pos_{0.0f}, size_{0.0f};
  Vec2 custom_min_{0.0f};
  float anchor_[4] = {0, 0, 0, 0};
  float offset_[4] = {0, 0, 0, 0};
  bool visible_ = true;
  // Caches: dynamic casts are too slow for every layout and hit test.
  mutable Node* parent_seen_ = reinterpret_cast<Node*>(1);
  mutable Control* parent_control_ = nullptr;
  mutable bool kids_dirty_ = true;
  mutable std::vector<Node*> kids_seen_;
  mutable std::vector<Control*> kids_;
  mutable const SceneTree* gui_tree_ = nullptr;
  mutable Gui* gui_ = nullptr;
};

}  // namespace engine::ui
