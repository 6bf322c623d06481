#pragma once
// A scroll area over its first visible child control. Vertical scrolling with a
// bar (automatic by default); horizontal scrolling off (the content takes the
// area's width). The wheel scrolls it; the bar can be dragged.
#include <memory>

#include "engine/ui/containers.h"

namespace engine::ui {

class ScrollContainer : public Container {
  VM_NODE_CLASS(ScrollContainer)
public:
  enum class ScrollMode { Disabled, Auto, AlwaysShow, NeverShow };
  explicit ScrollContainer(std::string name = "ScrollContainer");

  ScrollMode vertical_scroll_mode = ScrollMode::Auto;
  ScrollMode horizontal_scroll_mode = ScrollMode::Disabled;
  bool follow_focus = false;
  float v_bar_min_width = 12;
  float wheel_step = 48;
  std::shared_ptr<StyleBox> track_style, grabber_style;  // nullptr: the theme's

  // Offset in pixels, within 0..max_scroll_vertical(). An offset set before the
  // first layout is kept until the content's height is known.
  int scroll_vertical() const { return scroll_; }
  void set_scroll_vertical(int px);
  int max_scroll_vertical() const;
  bool is_v_bar_visible() const { return bar_visible_; }
  // The vertical bar in canvas coordinates (empty when hidden).
  Rect2 v_scroll_bar_rect() const;
  Control* content() const;
  // Scrolls so that `c` (a descendant) lies inside the view.
  void ensure_control_visible(Control* c);

  bool is_interactive() const override { return true; }
  Vec2 minimum_size() const override;
  void _layout() override;
  void _draw(Painter& p) override;
  void _gui_input(InputEvent& e) override;
  void _input_cancelled() override { bar_drag_ = -2; }

protected:
  ScrollContainer(const ScrollContainer&) = default;

private:
  Rect2 bar_local() const;
  Rect2 grabber_local() const;
  int scroll_ = 0;
  float content_h_ = 0;
  bool bar_visible_ = false;
  int bar_drag_ = -2;  // -1 mouse, >= 0 finger
  float drag_from_y_ = 0;
  int drag_from_scroll_ = 0;
  bool laid_out_ = false;
};

}  // namespace engine::ui
