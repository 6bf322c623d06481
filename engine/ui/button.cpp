/*
 * Turns mouse, touch and Enter input into button signals, and draws text buttons and switches. A
 * pointer press goes through begin_press() and then either end_press(), which may lead to press(),
 * or cancel_press(); Enter calls press() directly. Drawing starts from draw_mode(), which reduces
 * the disabled, held, toggled and hover flags to one state that selects style and colours. Signal
 * handlers may free the button, so the press path checks that it is alive between signals.
 */
#include "engine/ui/button.h"

#include "engine/text/utf8.h"
#include "engine/ui/theme.h"

namespace engine::ui {
namespace {
// Shared by minimum_size() and _draw(), so the space reserved matches the switch drawn.
constexpr Vec2 kSwitchSize{40.0f, 22.0f};
}

BaseButton::BaseButton(std::string name) : Control(std::move(name)) {
  focus_mode = FocusMode::All;
  cursor_shape = CursorShape::PointingHand;
}

BaseButton::BaseButton(const BaseButton& o)
    : Control(o), toggle_mode(o.toggle_mode), disabled_(o.disabled_), toggled_(o.toggled_) {}

// A held press is cancelled because _gui_input() ignores releases while disabled, which would
// leave the button stuck down. Listeners to button_up already see it disabled.
void BaseButton::set_disabled(bool d) {
  disabled_ = d;
  if (d) cancel_press();
}

// Emits only on a real change, so a handler that sets the same value again does not loop. Neither
// pressed nor _pressed() is triggered.
void BaseButton::set_pressed(bool on) {
  if (toggled_ == on) return;
  toggled_ = on;
  toggled.emit(on);
}

void BaseButton::cancel_press() {
  if (!pressing_) return;
  pressing_ = false;
  // -2 means no pointer, -1 the mouse; touches store their finger number.
  press_finger_ = -2;
  button_up.emit();
}

// The order is toggled, _pressed(), then pressed. The id is taken up front because a handler may
// free the button, after which no member may be touched.
void BaseButton::press() {
  if (disabled_) return;
  const ObjectId self = id();
  if (toggle_mode) {
    toggled_ = !toggled_;
    toggled.emit(toggled_);
    if (!object_db::is_alive(self)) return;
  }
  _pressed();
  if (!object_db::is_alive(self)) return;
  pressed.emit();
}

void BaseButton::begin_press() {
  pressing_ = true;
  button_down.emit();
}

// The press state is cleared before the signal, so a handler sees the button as released. Letting
// go outside emits button_up alone.
void BaseButton::end_press(bool inside) {
  pressing_ = false;
  press_finger_ = -2;
  const ObjectId self = id();
  button_up.emit();
  if (inside && object_db::is_alive(self)) press();
}

BaseButton::DrawMode BaseButton::draw_mode() const {
  if (disabled_) return DrawMode::Disabled;
  const bool down = pressing_ || (toggle_mode && toggled_);
  // A held button shows Pressed even under the pointer; HoverPressed is for a toggle that is on
  // and hovered but not held.
  if (down) return hovering_ && !pressing_ ? DrawMode::HoverPressed : DrawMode::Pressed;
  return hovering_ ? DrawMode::Hover : DrawMode::Normal;
}

void BaseButton::_gui_input(InputEvent& e) {
  using T = InputEvent::Type;
  const bool inside = Rect2(Vec2(0.0f), size()).has_point(e.position);
  switch (e.type) {
    case T::MouseButton:
      if (e.button != mouse_button::LEFT) return;
      // Accepted before the disabled check, so a disabled button still consumes the click.
      accept_event();
      if (disabled_) return;
      if (e.pressed) {
        press_finger_ = -1;
        begin_press();
      } else if (pressing_ && press_finger_ == -1) {
        end_press(inside);
      }
      return;
    case T::Touch:
      accept_event();
      if (disabled_) return;
      if (e.pressed) {
        if (pressing_) return;  // one finger at a time
        press_finger_ = e.finger;
        begin_press();
      } else if (pressing_ && press_finger_ == e.finger) {
        end_press(inside);
      }
      return;
    case T::MouseMotion:
    case T::Drag: {
      const int who = e.type == T::Drag ? e.finger : -1;
      // Only the pointer that began the press can cancel it. Leaving the button ends the press for
      // good: moving back in does not resume it.
      if (pressing_ && press_finger_ == who && !inside) cancel_press();
      if (pressing_) accept_event();
      return;
    }
    case T::Key:
      // Echoes are skipped so that holding Enter fires once. It acts on key down, without
      // button_down or button_up.
      if (e.pressed && !e.echo && e.physical_key == key::ENTER && !disabled_) {
        accept_event();
        press();
      }
      return;
    default:
      return;
  }
}

// Button -------------------------------------------------------------------------

Button::Button(std::string name, std::string text) : BaseButton(std::move(name)), text_(std::move(text)) {
  // The colours are copied here, whereas the font, its size and the style boxes are looked up in
  // the theme at each use.
  const Theme& t = default_theme();
  font_color = t.font_color;
  font_hover_color = t.font_hover_color;
  font_pressed_color = t.font_pressed_color;
  font_disabled_color = t.font_disabled_color;
  font_focus_color = t.font_color;
}

text::Font& Button::used_font() const { return font ? *font : *default_theme().font; }
int Button::used_font_size() const { return text::Font::clamp_size(font_size > 0 ? font_size : default_theme().font_size); }

// flat wins over any style set on the button. Otherwise the button's own style comes first, then
// the theme's.
const StyleBox& Button::style_for(DrawMode m) const {
  static StyleBoxEmpty empty;
  if (flat) return empty;
  const Theme& t = default_theme();
  switch (m) {
    case DrawMode::Hover: return style_hover ? *style_hover : *t.button_hover;
    case DrawMode::Pressed:
    case DrawMode::HoverPressed: return style_pressed ? *style_pressed : *t.button_pressed;
    case DrawMode::Disabled: return style_disabled ? *style_disabled : *t.button_disabled;
    default: return style_normal ? *style_normal : *t.button_normal;
  }
}

Vec2 Button::icon_draw_size() const {
  if (!icon || icon->width() <= 0) return Vec2(0.0f);
  Vec2 s(static_cast<float>(icon->width()), static_cast<float>(icon->height()));
  // Only shrinks, and keeps the aspect: 64x32 with a limit of 16 becomes 16x8.
  if (icon_max_width > 0 && s.x > icon_max_width) s *= icon_max_width / s.x;
  return s;
}

// With a 16x16 icon, separation 4 and 40x20 text, the content is 60x20 side by side or 40x40 with
// the icon on top. The Normal style is used in every state, so hovering does not change the
// layout.
Vec2 Button::minimum_size() const {
  text::Font& f = used_font();
  const int size = used_font_size();
  Vec2 t = text_.empty() ? Vec2(0.0f) : f.measure(text_, size);
  const Vec2 ic = icon_draw_size();
  Vec2 c = t;
  if (ic.x > 0) {
    if (icon_position == IconPosition::Top) {
      c = Vec2(std::max(t.x, ic.x), ic.y + (t.y > 0 ? icon_separation + t.y : 0));
    } else {
      c = Vec2(ic.x + (t.x > 0 ? icon_separation + t.x : 0), std::max(t.y, ic.y));
    }
  }
  // With neither text nor icon, the button keeps the height of one text line.
  if (c.y == 0) c.y = f.metrics(size).line_height;
  return c + style_for(DrawMode::Normal).minimum_size();
}

Rect2 Button::content_rect() const { return style_for(draw_mode()).content_rect(Rect2(Vec2(0.0f), size())); }

void Button::draw_text_block(Painter& p, const Rect2& area, Color c) {
  if (text_.empty()) return;
  text::Font& f = used_font();
  const int size = used_font_size();
  const auto m = f.metrics(size);
  // Width 0 turns wrapping off, so only '\n' splits the text.
  const auto lines = f.wrap(text_, size, 0);
  const float total = static_cast<float>(lines.size()) * m.line_height;
  // Centres the block: two 15-pixel lines in a height of 40 start 5 pixels down. Text taller than
  // the area overflows equally above and below.
  float y = std::round(area.position.y + (area.size.y - total) * 0.5f);
  for (auto line : lines) {
    const float w = f.line_width(line, size);
    float x = area.position.x;
    if (alignment == HAlign::Center) x += std::round((area.size.x - w) * 0.5f);
    else if (alignment == HAlign::Right) x += area.size.x - w;
    p.draw_string(f, Vec2(x, y + std::round(m.ascent)), line, size, c);
    y += m.line_height;
  }
}

void Button::_draw(Painter& p) {
  const DrawMode mode = draw_mode();
  const Rect2 r(Vec2(0.0f), size());
  style_for(mode).draw(p, r);
  if (has_focus() && mode != DrawMode::Disabled && !flat)
    (style_focus ? *style_focus : *default_theme().button_focus).draw(p, r);
  Color c = font_color;
  switch (mode) {
    case DrawMode::Hover: c = font_hover_color; break;
    case DrawMode::Pressed:
    case DrawMode::HoverPressed: c = font_pressed_color; break;
    case DrawMode::Disabled: c = font_disabled_color; break;
    default: c = has_focus() ? font_focus_color : font_color; break;
  }
  Rect2 area = content_rect();
  const Vec2 ic = icon_draw_size();
  if (ic.x > 0) {
    const Color icon_mod = mode == DrawMode::Disabled ? Color(1, 1, 1, 0.5f) : Color(1, 1, 1, 1);
    if (icon_position == IconPosition::Top) {
      // th includes the separation, so icon and text are centred as one group. For height 60, icon
      // 16, text 20 and separation 4, top is (60 - 16 - 24) / 2 = 10 and the text starts at 30.
      const float th = text_.empty() ? 0 : used_font().measure(text_, used_font_size()).y + icon_separation;
      const float top = std::round(area.position.y + (area.size.y - ic.y - th) * 0.5f);
      p.draw_texture_rect(*icon, Rect2(Vec2(std::round(area.position.x + (area.size.x - ic.x) * 0.5f), top), ic),
                          icon_mod);
      area = Rect2(Vec2(area.position.x, top + ic.y + icon_separation), Vec2(area.size.x, th - icon_separation));
    } else {
      const float tw = text_.empty() ? 0 : used_font().measure(text_, used_font_size()).x + icon_separation;
      float left = area.position.x;
      // Only centred content moves the icon; with the other alignments it stays at the left edge
      // and the text is aligned in the remaining width.
      if (alignment == HAlign::Center) left = std::round(area.position.x + (area.size.x - ic.x - tw) * 0.5f);
      p.draw_texture_rect(*icon, Rect2(Vec2(left, std::round(area.position.y + (area.size.y - ic.y) * 0.5f)), ic),
                          icon_mod);
      if (alignment == HAlign::Center) area = Rect2(Vec2(left + ic.x + icon_separation, area.position.y), Vec2(tw - icon_separation, area.size.y));
      else area = Rect2(area.position + Vec2(ic.x + icon_separation, 0), area.size - Vec2(ic.x + icon_separation, 0));
    }
  }
  draw_text_block(p, area, c);
}

// CheckButton --------------------------------------------------------------------

CheckButton::CheckButton(std::string name, std::string text) : Button(std::move(name), std::move(text)) {
  toggle_mode = true;
  flat = true;
  alignment = HAlign::Left;
}

Vec2 CheckButton::minimum_size() const {
  Vec2 m = Button::minimum_size();
  // The 8 is the gap between text and switch, and _draw() subtracts the same amount.
  return Vec2(m.x + kSwitchSize.x + 8, std::max(m.y, kSwitchSize.y));
}

void CheckButton::_draw(Painter& p) {
  const Theme& t = default_theme();
  const DrawMode mode = draw_mode();
  if (mode == DrawMode::Hover || mode == DrawMode::HoverPressed) p.draw_rect(Rect2(Vec2(0.0f), size()), Color(1, 1, 1, 0.05f));
  const Color c = mode == DrawMode::Disabled ? font_disabled_color : font_color;
  draw_text_block(p, Rect2(Vec2(0.0f), Vec2(size().x - kSwitchSize.x - 8, size().y)), c);
  const Vec2 at(size().x - kSwitchSize.x, std::round((size().y - kSwitchSize.y) * 0.5f));
  StyleBoxFlat track(is_pressed() ? t.switch_on_color : t.switch_off_color);
  track.set_corner_radius_all(kSwitchSize.y * 0.5f);
  // Focus shows as a border on the track, since this method draws no focus box.
  track.set_border_width_all(has_focus() ? 1 : 0);
  track.border_color = t.font_color;
  if (mode == DrawMode::Disabled) track.bg_color = track.bg_color.with_alpha(0.5f);
  track.draw(p, Rect2(at, kSwitchSize));
  const float r = kSwitchSize.y * 0.5f - 3;
  // The radius is 11 - 3 = 8, so the knob's centre is 11 pixels from the left end when off and 29
  // when on, leaving a 3-pixel margin either way.
  const float cx = is_pressed() ? at.x + kSwitchSize.x - r - 3 : at.x + r + 3;
  p.draw_circle(Vec2(cx, at.y + kSwitchSize.y * 0.5f), r, t.grabber_color);
}

}  // namespace engine::ui
