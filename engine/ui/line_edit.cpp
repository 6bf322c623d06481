/*
 * Edits one line of UTF-8 text and paints it with a caret, scrolled sideways to fit. The caret
 * counts code points, while the string is cut by bytes, so each edit converts through
 * utf8_offset(). Typing and pasting meet in insert_text_at_caret(), Backspace and Delete in
 * erase_range(); both emit text_changed once text and caret agree. _draw() updates scroll_, which
 * the next press reads to turn a pointer position into a column.
 */
#include "engine/ui/line_edit.h"

#include <cmath>

#include "engine/scene/scene_tree.h"
#include "engine/text/utf8.h"
#include "engine/ui/gui.h"
#include "engine/ui/theme.h"

namespace engine::ui {
namespace {
// Keeps printable code points of one line: no control characters or newlines.
std::string clean(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = text::utf8_next(s, i);
    // Dropped characters leave no space behind: a pasted "a", newline, "b" becomes "ab".
    if (cp < 0x20 || cp == 0x7F) continue;
    text::utf8_append(out, cp);
  }
  return out;
}
}  // namespace

LineEdit::LineEdit(std::string name) : Control(std::move(name)) {
  const Theme& t = default_theme();
  focus_mode = FocusMode::All;
  cursor_shape = CursorShape::IBeam;
  font_color = t.font_color;
  placeholder_color = t.placeholder_color;
  caret_color = t.caret_color;
}

text::Font& LineEdit::used_font() const { return font ? *font : *default_theme().font; }
int LineEdit::used_font_size() const { return text::Font::clamp_size(font_size > 0 ? font_size : default_theme().font_size); }

// The caret keeps its column, or moves to the end if the new text is shorter.
void LineEdit::set_text(std::string t) {
  text_ = clean(t);
  // Cutting at a code point's byte offset never splits a character: "añbc" with max_length 3 keeps
  // the 4 bytes of "añb".
  if (max_length > 0 && static_cast<int>(text::utf8_length(text_)) > max_length)
    text_.resize(text::utf8_offset(text_, static_cast<std::size_t>(max_length)));
  caret_ = std::min(caret_, static_cast<int>(text::utf8_length(text_)));
}

// Clamping lets the arrow keys ask for caret_ - 1 or caret_ + 1 without checking the ends.
void LineEdit::set_caret_column(int c) { caret_ = std::clamp(c, 0, static_cast<int>(text::utf8_length(text_))); }

// Repeats secret_character once per code point. Caret columns are applied to this string too, so
// they match the text as long as secret_character is a single code point.
std::string LineEdit::display_text() const {
  if (!secret) return text_;
  std::string out;
  const std::size_t n = text::utf8_length(text_);
  for (std::size_t i = 0; i < n; ++i) out += secret_character;
  return out;
}

void LineEdit::insert_text_at_caret(const std::string& s) {
  std::string add = clean(s);
  if (add.empty() || !editable) return;
  const int have = static_cast<int>(text::utf8_length(text_));
  // With max_length 10 and 8 code points held, room is 2: a paste of 5 is cut to its first 2 and
  // the caret moves by 2. A full field takes nothing and emits nothing.
  int room = max_length > 0 ? max_length - have : static_cast<int>(text::utf8_length(add));
  if (room <= 0) return;
  const int add_n = static_cast<int>(text::utf8_length(add));
  if (add_n > room) add.resize(text::utf8_offset(add, static_cast<std::size_t>(room)));
  const std::size_t at = text::utf8_offset(text_, static_cast<std::size_t>(caret_));
  text_.insert(at, add);
  // add_n was counted before the cut, hence the min.
  caret_ += std::min(add_n, room);
  text_changed.emit(text_);
}

// Removes code points from `from` up to but not including `to`. Delete at the end of "abc" asks
// for 3 to 4, which clamps to an empty range, so nothing changes and no signal goes out.
void LineEdit::erase_range(int from, int to) {
  const int n = static_cast<int>(text::utf8_length(text_));
  from = std::clamp(from, 0, n);
  to = std::clamp(to, 0, n);
  if (from >= to) return;
  const std::size_t a = text::utf8_offset(text_, static_cast<std::size_t>(from));
  const std::size_t b = text::utf8_offset(text_, static_cast<std::size_t>(to));
  text_.erase(a, b - a);
  caret_ = from;
  text_changed.emit(text_);
}

void LineEdit::paste() {
  Gui* g = gui();
  if (!g || !g->clipboard_get) return;
  insert_text_at_caret(g->clipboard_get());
}

Vec2 LineEdit::minimum_size() const {
  const StyleBox& box = style_normal ? *style_normal : *default_theme().line_edit;
  return Vec2(used_font().advance('M', used_font_size()) * 2, used_font().metrics(used_font_size()).line_height) +
         box.minimum_size();
}

int LineEdit::column_at(float x) const {
  const std::string shown = display_text();
  text::Font& f = used_font();
  const int size = used_font_size();
  float pen = 0;
  int col = 0;
  for (std::size_t i = 0; i < shown.size(); ++col) {
    const float a = f.advance(text::utf8_next(shown, i), size);
    // Each glyph splits at its middle. With glyphs 10 wide, x = 14 gives column 1 and x = 16 gives
    // column 2; past the last glyph the result is the text's length.
    if (x < pen + a * 0.5f) return col;
    pen += a;
  }
  return col;
}

void LineEdit::_gui_input(InputEvent& e) {
  using T = InputEvent::Type;
  const StyleBox& box = style_normal ? *style_normal : *default_theme().line_edit;
  switch (e.type) {
    case T::MouseButton:
    case T::Touch:
      if (e.type == T::MouseButton && e.button != mouse_button::LEFT) return;
      accept_event();
      if (e.pressed) {
        grab_focus();
        // From control space to text space: x = 50 with a left margin of 8 and a scroll of 100 is
        // 142 pixels into the text.
        set_caret_column(column_at(e.position.x - box.margin(SIDE_LEFT) + scroll_));
      }
      return;
    case T::TextInput:
      if (!has_focus() || !editable) return;
      accept_event();
      insert_text_at_caret(e.text);
      return;
    case T::Key: {
      const int k = e.physical_key;
      // These return before accept_event(), so they stay unused and can pass on.
      if (k == key::ESCAPE || k == key::TAB || (k >= key::F1 && k <= key::F12)) return;
      // Letter keys and releases are accepted too although they do nothing here; the letters
      // themselves come as TextInput.
      accept_event();
      if (!e.pressed) return;
      const int n = static_cast<int>(text::utf8_length(text_));
      if (k == key::BACKSPACE) {
        if (editable && caret_ > 0) erase_range(caret_ - 1, caret_);
      } else if (k == key::DEL) {
        if (editable) erase_range(caret_, caret_ + 1);
      } else if (k == key::LEFT) {
        set_caret_column(caret_ - 1);
      } else if (k == key::RIGHT) {
        set_caret_column(caret_ + 1);
      } else if (k == key::HOME) {
        caret_ = 0;
      } else if (k == key::END) {
        caret_ = n;
      } else if (k == key::ENTER) {
        text_submitted.emit(text_);
      } else if (k == key::V && e.ctrl) {
        paste();
      }
      return;
    }
    default:
      return;
  }
}

void LineEdit::_draw(Painter& p) {
  const Theme& t = default_theme();
  const bool focused = has_focus();
  const StyleBox& box = focused ? (style_focus ? *style_focus : *t.line_edit_focus) : (style_normal ? *style_normal : *t.line_edit);
  const Rect2 r(Vec2(0.0f), size());
  box.draw(p, r);
  const Rect2 area = box.content_rect(r);
  text::Font& f = used_font();
  const int size = used_font_size();
  const auto m = f.metrics(size);
  const std::string shown = display_text();
  const std::string_view caret_prefix(shown.data(), text::utf8_offset(shown, static_cast<std::size_t>(caret_)));
  // In an area 100 wide, a caret at 150 sets the scroll to 52, which shows it at 98 with room for
  // its 1.5 pixel bar. Moving it back to 40 then sets the scroll to 40.
  const float caret_x = f.line_width(caret_prefix, size);
  // Keep the caret in view.
  if (caret_x - scroll_ > area.size.x - 2) scroll_ = caret_x - area.size.x + 2;
  if (caret_x - scroll_ < 0) scroll_ = caret_x;
  if (shown.empty()) scroll_ = 0;
  const float base = std::round(area.position.y + (area.size.y - m.line_height) * 0.5f + m.ascent);
  // This goes straight to the draw list, past the painter, so the painter's origin is added by
  // hand. The pop_clip() at the end must match it.
  p.list().push_clip(Rect2(area.position + p.origin(), area.size));
  if (shown.empty()) {
    if (!placeholder_text.empty()) p.draw_string(f, Vec2(area.position.x, base), placeholder_text, size, placeholder_color);
  } else {
    p.draw_string(f, Vec2(area.position.x - scroll_, base), shown, size, font_color);
  }
  if (focused && editable) {
    const double time = tree() ? tree()->time() : 0.0;
    // The caret shows for the first 0.65 of each unit of tree time; outside a tree the time is 0
    // and it stays on.
    if (std::fmod(time, 1.0) < 0.65) {
      const float x = std::round(area.position.x + caret_x - scroll_);
      p.draw_rect(Rect2(Vec2(x, base - m.ascent), Vec2(1.5f, m.ascent + m.descent)), caret_color);
    }
  }
  p.list().pop_clip();
}

}  // namespace engine::ui
