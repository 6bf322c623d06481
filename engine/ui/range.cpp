/*
 * Holds a number between two bounds, optionally on a grid of steps, and shows it as a slider or a
 * progress bar. Every setter here passes the value through snapped(), which applies grid and
 * bounds. set_value() emits value_changed, while the setters for bounds and step adjust the value
 * silently. The slider turns pointer positions into a ratio and the drawing code turns ratio()
 * back into pixels.
 */
#include "engine/ui/range.h"

#include <cmath>
#include <cstdio>

#include "engine/ui/theme.h"

namespace engine::ui {

void Range::set_min(double v) {
  min_ = v;
  // The bound set last wins and pushes the other: with max 100, set_min(150) makes both 150, and
  // the value follows.
  if (max_ < min_) max_ = min_;
  value_ = snapped(value_);
}
void Range::set_max(double v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  value_ = snapped(value_);
}
void Range::set_step(double s) {
  // A step of 0 turns snapping off; negative steps count as 0.
  step_ = s > 0 ? s : 0;
  value_ = snapped(value_);
}

double Range::snapped(double v) const {
  if (!std::isfinite(v)) v = min_;
  // The grid starts at min_, not at zero: min 1 and step 2 turn 4.2 into 5. Clamping comes after,
  // so the maximum can be reached off the grid: from 0 to 10 in steps of 4, 10 rounds to 12 and is
  // clamped to 10.
  if (step_ > 0) v = min_ + std::round((v - min_) / step_) * step_;
  return std::clamp(v, min_, max_);
}

void Range::set_value(double v) {
  const double n = snapped(v);
  // Compares after snapping, so a drag inside one step emits nothing.
  if (n == value_) return;
  value_ = n;
  value_changed.emit(value_);
}

double Range::ratio() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0; }

// HSlider -------------------------------------------------------------------------

HSlider::HSlider(std::string name) : Range(std::move(name)) {
  focus_mode = FocusMode::All;
  cursor_shape = CursorShape::PointingHand;
}

void HSlider::set_from_x(float x) {
  // The grabber's centre travels between points one radius in from each end. At width 200 and
  // radius 8 that is 184 pixels, so x = 100 gives 92 / 184 = 0.5.
  const float w = size().x - grabber_radius * 2;
  if (w <= 0) return;
  set_ratio(std::clamp((x - grabber_radius) / w, 0.0f, 1.0f));
}

void HSlider::_gui_input(InputEvent& e) {
  using T = InputEvent::Type;
  if (!editable) return;
  switch (e.type) {
    case T::MouseButton:
      if (e.button != mouse_button::LEFT) return;
      accept_event();
      if (e.pressed) {
        // dragging_ names who holds the grabber: -2 nobody, -1 the mouse, otherwise the finger's
        // number. A second finger is refused while it is taken.
        dragging_ = -1;
        set_from_x(e.position.x);
      } else if (dragging_ == -1) {
        dragging_ = -2;
      }
      return;
    case T::Touch:
      accept_event();
      if (e.pressed && dragging_ == -2) {
        dragging_ = e.finger;
        set_from_x(e.position.x);
      } else if (!e.pressed && dragging_ == e.finger) {
        dragging_ = -2;
      }
      return;
    case T::MouseMotion:
    case T::Drag:
      // With nobody dragging, -2 does not match the mouse's -1, so plain hovering changes nothing
      // and stays unused.
      if (dragging_ == (e.type == T::Drag ? e.finger : -1)) {
        set_from_x(e.position.x);
        accept_event();
      }
      return;
    case T::Key:
      if (!e.pressed) return;
      if (e.physical_key == key::LEFT || e.physical_key == key::RIGHT) {
        // Without a step the arrows move a twentieth of the range, 5 for 0 to 100; set_value()
        // stops them at the ends.
        const double s = step() > 0 ? step() : (max_value() - min_value()) / 20.0;
        set_value(value() + (e.physical_key == key::RIGHT ? s : -s));
        accept_event();
      }
      return;
    default:
      return;
  }
}

void HSlider::_draw(Painter& p) {
  const Theme& t = default_theme();
  const float h = 6;
  const float cy = size().y * 0.5f;
  // The same inset as in set_from_x(), so the grabber lies where the pointer put it, apart from
  // snapping.
  const Rect2 track(Vec2(grabber_radius, std::round(cy - h / 2)), Vec2(std::max(0.0f, size().x - grabber_radius * 2), h));
  (track_style ? *track_style : *t.slider_track).draw(p, track);
  const float gx = track.position.x + track.size.x * static_cast<float>(ratio());
  (fill_style ? *fill_style : *t.slider_fill).draw(p, Rect2(track.position, Vec2(gx - track.position.x, h)));
  if (has_focus()) p.draw_circle_outline(Vec2(gx, cy), grabber_radius + 2, t.font_color.with_alpha(0.6f), 1.5f);
  p.draw_circle(Vec2(gx, cy), grabber_radius, editable ? t.grabber_color : t.font_disabled_color);
}

// ProgressBar ---------------------------------------------------------------------

ProgressBar::ProgressBar(std::string name) : Range(std::move(name)) {
  // No grid, so progress can take any value between the bounds.
  set_step(0);
  font_color = default_theme().font_color;
  mouse_filter = MouseFilter::Ignore;
}

Vec2 ProgressBar::minimum_size() const {
  const Theme& t = default_theme();
  const StyleBox& bg = background_style ? *background_style : *t.progress_background;
  Vec2 m = bg.minimum_size();
  if (show_percentage) {
    text::Font& f = font ? *font : *t.font;
    m.y += f.metrics(font_size > 0 ? font_size : t.font_size).line_height;
  }
  return m;
}

void ProgressBar::_draw(Painter& p) {
  const Theme& t = default_theme();
  const Rect2 r(Vec2(0.0f), size());
  (background_style ? *background_style : *t.progress_background).draw(p, r);
  const float w = std::round(r.size.x * static_cast<float>(ratio()));
  if (w > 0) (fill_style ? *fill_style : *t.progress_fill).draw(p, Rect2(r.position, Vec2(w, r.size.y)));
  if (!show_percentage) return;
  text::Font& f = font ? *font : *t.font;
  const int size = text::Font::clamp_size(font_size > 0 ? font_size : t.font_size);
  char buf[16];
  // Rounds to the nearest percent, so a ratio of 0.996 already reads 100%.
  std::snprintf(buf, sizeof buf, "%d%%", static_cast<int>(std::lround(ratio() * 100.0)));
  const float tw = f.line_width(buf, size);
  const auto m = f.metrics(size);
  const float y = std::round((r.size.y - m.line_height) * 0.5f + m.ascent);
  p.draw_string_shadow(f, Vec2(std::round((r.size.x - tw) * 0.5f), y), buf, size, font_color, Color(0, 0, 0, 0.6f));
}

}  // namespace engine::ui
