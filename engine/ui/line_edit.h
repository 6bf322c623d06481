#pragma once
// A one-line text field. Typed text arrives as TextInput events (the window
// starts SDL text input while Gui::wants_text_input() holds); Backspace, Delete,
// arrows, Home, End and Enter come as keys; Ctrl+V pastes through the Gui's
// clipboard hook. While focused it uses every key except Escape, Tab and the
// function keys, so typing never reaches the game.
#include <memory>
#include <string>

#include "engine/text/font.h"
#include "engine/ui/control.h"
#include "engine/ui/style_box.h"

namespace engine::ui {

class LineEdit : public Control {
  VM_NODE_CLASS(LineEdit)
public:
  explicit LineEdit(std::string name = "LineEdit");

  const std::string& text() const { return text_; }
  // Replaces the text (cut to max_length) without emitting text_changed.
  void set_text(std::string t);
  std::string placeholder_text;
  // In code points; 0 is unlimited.
  int max_length = 0;
  bool secret = false;
  std::string secret_character = "\xE2\x80\xA2";  // U+2022 bullet
  bool editable = true;

  // Caret position in code points.
  int caret_column() const { return caret_; }
  void set_caret_column(int c);
  // Inserts at the caret as typing would (emits text_changed when something changed).
  void insert_text_at_caret(const std::string& s);
  void paste();

  std::shared_ptr<text::Font> font;
  int font_size = 0;
  Color font_color, placeholder_color, caret_color;
  std::shared_ptr<StyleBox> style_normal, style_focus;

  Signal<const std::string&> text_changed, text_submitted;

  text::Font& used_font() const;
  int used_font_size() const;
  // What is drawn: the text, or bullets when secret.
  std::string display_text() const;

  bool is_interactive() const override { return true; }
  bool wants_text() const override { return editable; }
  Vec2 minimum_size() const override;
  void _gui_input(InputEvent& e) override;
  void _draw(Painter& p) override;

protected:
  LineEdit(const LineEdit& o) = default;

private:
  void erase_range(int from, int to);
  int column_at(float x) const;
  std::string text_;
  int caret_ = 0;
  float scroll_ = 0;
};

}  // namespace engine::ui
