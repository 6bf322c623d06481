#pragma once
// Buttons. A press fires on release inside the button; a press whose pointer (or
// finger) leaves the button is cancelled and fires nothing. Enter fires a
// focused button. Toggle buttons flip their state on each press.
#include <memory>
#include <string>

#include "engine/render/texture.h"
#include "engine/text/font.h"
#include "engine/ui/control.h"
#include "engine/ui/style_box.h"

namespace engine::ui {

class BaseButton : public Control {
  VM_NODE_CLASS(BaseButton)
public:
  enum class DrawMode { Normal, Hover, Pressed, HoverPressed, Disabled };

  explicit BaseButton(std::string name = "BaseButton");

  bool is_disabled() const { return disabled_; }
  void set_disabled(bool d);
  bool toggle_mode = false;
  // The toggle state.
  bool is_pressed() const { return toggled_; }
  // Sets the toggle state and emits `toggled` when it changes.
  void set_pressed(bool on);
  // Sets the toggle state without firing anything.
  void set_pressed_no_signal(bool on) { toggled_ = on; }
  // Held down right now (by the mouse, a finger or a key).
  bool is_pressing() const { return pressing_; }
  // Returns to the released look without firing (a touch that scrolled).
  void cancel_press();
  // Fires as a completed click would.
  void press();
  DrawMode draw_mode() const;

  Signal<> pressed, button_down, button_up;
  Signal<bool> toggled;

  bool is_interactive() const override { return true; }
  CursorShape cursor() const override { return disabled_ ? CursorShape::Arrow : cursor_shape; }
  void _gui_input(InputEvent& e) override;
  void _mouse_enter() override { hovering_ = true; }
  void _mouse_exit() override { hovering_ = false; }
  void _input_cancelled() override { cancel_press(); }

protected:
  BaseButton(const BaseButton& o);
  // Runs before `pressed` is emitted.
  virtual void _pressed() {}

private:
  void begin_press();
  void end_press(bool inside);
  bool disabled_ = false;
  bool toggled_ = false;
  bool pressing_ = false;
  bool hovering_ = false;
  int press_finger_ = -2;  // -1 mouse, >= 0 a finger
};

enum class IconPosition { Left, Top };

class Button : public BaseButton {
  VM_NODE_CLASS(Button)
public:
  explicit Button(std::string name = "Button", std::string text = "");

  const std::string& text() const { return text_; }
  void set_text(std::string t) { text_ = std::move(t); }
  std::shared_ptr<Texture> icon;
  IconPosition icon_position = IconPosition::Left;
  float icon_max_width = 0;  // 0: the icon's own size
  float icon_separation = 4;
  HAlign alignment = HAlign::Center;
  bool flat = false;  // no style boxes

  std::shared_ptr<text::Font> font;
  int font_size = 0;
  Color font_color, font_hover_color, font_pressed_color, font_disabled_color, font_focus_color;

  // Per state; nullptr: the theme's.
  std::shared_ptr<StyleBox> style_normal, style_hover, style_pressed, style_disabled, style_focus;
  const StyleBox& style_for(DrawMode m) const;

  text::Font& used_font() const;
  int used_font_size() const;
  Vec2 minimum_size() const override;
  void _draw(Painter& p) override;

protected:
  Button(const Button&) = default;
  Vec2 icon_draw_size() const;
  // The rectangle left for text and icon.
  Rect2 content_rect() const;
  void draw_text_block(Painter& p, const Rect2& area, Color c);

private:
  std::string text_;
};

// A toggle with a switch drawn at its right end.
class CheckButton : public Button {
  VM_NODE_CLASS(CheckButton)
public:
  explicit CheckButton(std::string name = "CheckButton", std::string text = "");
  Vec2 minimum_size() const override;
  void _draw(Painter& p) override;

protected:
  CheckButton(const CheckButton&) = default;
};

}  // namespace engine::ui
