/*
 * Scrolls by moving its content: _layout measures the child, stores content_h_ and bar_visible_,
 * and places the child at minus scroll_ pixels. The bar, the grabber and the scroll limit are
 * computed from those stored values, so they are as fresh as the last layout. Wheel, mouse and
 * touch input change scroll_ through set_scroll_vertical, which stores the number and leaves
 * moving the child to the next _layout.
 */
#include "engine/ui/scroll_container.h"

#include <cmath>

#include "engine/ui/theme.h"

namespace engine::ui {

ScrollContainer::ScrollContainer(std::string name) : Container(std::move(name)) {
  // Scrolled content sits at a negative y, so without clipping it would paint outside the view.
  clip_contents = true;
  mouse_filter = MouseFilter::Stop;
}

Control* ScrollContainer::content() const {
  for (Control* cc : child_controls())
    if (cc->is_visible()) return cc;
  return nullptr;
}

// Rounded up so that a fractional last row can be reached: content 300.4 high in a view of 200
// gives 101. Before the first layout content_h_ is 0, and so is the result.
int ScrollContainer::max_scroll_vertical() const {
  return std::max(0, static_cast<int>(std::ceil(content_h_ - size().y)));
}

void ScrollContainer::set_scroll_vertical(int px) {
  scroll_ = std::max(0, px);
  if (laid_out_) scroll_ = std::min(scroll_, max_scroll_vertical());
}

Vec2 ScrollContainer::minimum_size() const {
  Control* c = content();
  if (!c) return Vec2(0.0f);
  Vec2 m = c->combined_minimum_size();
  Vec2 out(0.0f);
  // A fixed axis must hold the whole content, a scrolling one may shrink to nothing. With the
  // default modes, content of 200 by 500 reports 212 by 0: the bar's 12 px are reserved even while
  // Auto hides it.
  if (horizontal_scroll_mode == ScrollMode::Disabled) out.x = m.x;
  if (vertical_scroll_mode == ScrollMode::Disabled) out.y = m.y;
  else if (vertical_scroll_mode != ScrollMode::NeverShow) out.x += v_bar_min_width;
  return out;
}

void ScrollContainer::_layout() {
  Control* c = content();
  if (!c) {
    bar_visible_ = false;
    content_h_ = 0;
    return;
  }
  const Vec2 m = c->combined_minimum_size();
  const bool can_scroll = vertical_scroll_mode != ScrollMode::Disabled;
  bar_visible_ = vertical_scroll_mode == ScrollMode::AlwaysShow ||
                 (vertical_scroll_mode == ScrollMode::Auto && m.y > size().y);
  const float bar = bar_visible_ ? v_bar_min_width : 0.0f;
  const float w = std::max(size().x - bar, horizontal_scroll_mode == ScrollMode::Disabled ? 0.0f : m.x);
  const float h = can_scroll ? std::max(size().y, m.y) : size().y;
  content_h_ = h;
  laid_out_ = true;
  // Needs content_h_ from above: content that shrank pulls the offset back to its new end.
  scroll_ = std::clamp(scroll_, 0, max_scroll_vertical());
  c->fit_in_rect(Rect2(0, -static_cast<float>(scroll_), w, h));
}

Rect2 ScrollContainer::bar_local() const {
  if (!bar_visible_) return Rect2();
  return Rect2(size().x - v_bar_min_width, 0, v_bar_min_width, size().y);
}

Rect2 ScrollContainer::v_scroll_bar_rect() const {
  Rect2 r = bar_local();
  if (r.size.x > 0) r.position += global_position();
  return r;
}

Rect2 ScrollContainer::grabber_local() const {
  const Rect2 bar = bar_local();
  if (content_h_ <= 0 || bar.size.y <= 0) return Rect2();
  const float frac = std::min(1.0f, size().y / content_h_);
  // A view of 200 over content of 1000 gives a grabber of 40; over content of 4000 it would be 10
  // and is held at 24.
  const float gh = std::max(24.0f, bar.size.y * frac);
  const int max = max_scroll_vertical();
  const float t = max > 0 ? static_cast<float>(scroll_) / static_cast<float>(max) : 0.0f;
  return Rect2(bar.position.x, bar.position.y + (bar.size.y - gh) * t, bar.size.x, gh);
}

void ScrollContainer::ensure_control_visible(Control* c) {
  Control* cont = content();
  if (!cont || !c || !cont->is_ancestor_of(c)) return;
  // Both positions carry the same scroll shift, so their difference is the place inside the
  // content.
  const float top = c->global_position().y - cont->global_position().y;
  const float bottom = top + c->size().y;
  if (top < static_cast<float>(scroll_)) scroll_ = static_cast<int>(top);
  else if (bottom > static_cast<float>(scroll_) + size().y) scroll_ = static_cast<int>(std::ceil(bottom - size().y));
  scroll_ = std::clamp(scroll_, 0, max_scroll_vertical());
}

void ScrollContainer::_draw(Painter& p) {
  if (!bar_visible_) return;
  const Theme& t = default_theme();
  (track_style ? *track_style : *t.scroll_track).draw(p, bar_local());
  Rect2 g = grabber_local();
  if (g.size.y > 0) (grabber_style ? *grabber_style : *t.scroll_grabber).draw(p, g.shrink(2, 0, 2, 0));
}

void ScrollContainer::_gui_input(InputEvent& e) {
  using T = InputEvent::Type;
  if (vertical_scroll_mode == ScrollMode::Disabled) return;
  switch (e.type) {
    case T::MouseButton: {
      if (e.button == mouse_button::WHEEL_UP || e.button == mouse_button::WHEEL_DOWN) {
        // With nothing to scroll, the wheel event is left unaccepted.
        if (!e.pressed || max_scroll_vertical() == 0) return;
        const float f = e.wheel_factor > 0 ? e.wheel_factor : 1.0f;
        const int d = static_cast<int>(std::round(wheel_step * f));
        set_scroll_vertical(scroll_ + (e.button == mouse_button::WHEEL_DOWN ? d : -d));
        accept_event();
        return;
      }
      if (e.button != mouse_button::LEFT) return;
      if (e.pressed && bar_local().has_point(e.position)) {
        const Rect2 g = grabber_local();
        if (!g.has_point(e.position)) {
          // A press on the track pages toward it.
          const int page = static_cast<int>(size().y * 0.9f);
          set_scroll_vertical(scroll_ + (e.position.y < g.position.y ? -page : page));
        }
        bar_drag_ = -1;
        drag_from_y_ = e.position.y;
        // Taken after paging, so a drag that follows a track press continues from the new offset.
        drag_from_scroll_ = scroll_;
        accept_event();
      } else if (!e.pressed && bar_drag_ == -1) {
        bar_drag_ = -2;
        accept_event();
      }
      return;
    }
    case T::Touch:
      if (e.pressed && bar_drag_ == -2 && bar_local().has_point(e.position)) {
        bar_drag_ = e.finger;
        drag_from_y_ = e.position.y;
        drag_from_scroll_ = scroll_;
        accept_event();
      } else if (!e.pressed && bar_drag_ == e.finger) {
        bar_drag_ = -2;
        accept_event();
      }
      return;
    case T::MouseMotion:
    case T::Drag: {
      if (bar_drag_ != (e.type == T::Drag ? e.finger : -1)) return;
      const Rect2 g = grabber_local();
      const float travel = size().y - g.size.y;
      if (travel > 0) {
        const float dy = e.position.y - drag_from_y_;
        // Measured from the press and not from the last event, so rounding does not add up: travel
        // 160, range 800 and 16 px of movement give 80.
        set_scroll_vertical(drag_from_scroll_ + static_cast<int>(std::round(dy / travel * max_scroll_vertical())));
      }
      accept_event();
      return;
    }
    default:
      return;
  }
}

}  // namespace engine::ui
