/*
 * Breaks the text into lines and paints them with alignment, outline and shadow. Measuring, layout
 * and drawing share one cached line list, refilled by update_lines() when text, font, size, wrap
 * width or wrap mode changes. A wrapped label's height depends on its width, so _layout() asks the
 * Gui for another pass when a new width changes the line count.
 */
#include "engine/ui/label.h"

#include "engine/ui/gui.h"
#include "engine/ui/theme.h"

namespace engine::ui {

Label::Label(std::string name, std::string text) : Control(std::move(name)), text_(std::move(text)) {
  mouse_filter = MouseFilter::Ignore;
  font_color = default_theme().font_color;
}

text::Font& Label::used_font() const { return font ? *font : *default_theme().font; }
int Label::used_font_size() const { return text::Font::clamp_size(font_size > 0 ? font_size : default_theme().font_size); }

void Label::update_lines(float width) const {
  text::Font& f = used_font();
  const int size = used_font_size();
  // Without wrapping the key is a constant 0, so resizing the label does not throw the cached
  // lines away.
  const float w = autowrap ? width : 0.0f;
  if (cached_text_ == text_ && cached_font_ == &f && cached_size_ == size && cached_width_ == w &&
      cached_wrap_ == autowrap)
    return;
  cached_text_ = text_;
  cached_font_ = &f;
  cached_size_ = size;
  cached_width_ = w;
  cached_wrap_ = autowrap;
  lines_.clear();
  text_width_ = 0;
  // A wrap width of 0 stands for no wrapping, so a wrapping label with no width yet passes 1
  // instead.
  for (auto v : f.wrap(text_, size, autowrap ? std::max(w, 1.0f) : 0.0f)) {
    lines_.emplace_back(v);
    text_width_ = std::max(text_width_, f.line_width(v, size));
  }
}

// Size 0 with a custom minimum of 200 wraps at 200, not at 0.
float wrap_width_of(const Label& l) { return std::max(l.size().x, l.custom_minimum_size().x); }

const std::vector<std::string>& Label::lines() const {
  update_lines(wrap_width_of(*this));
  return lines_;
}

Vec2 Label::text_size() const {
  const auto& ls = lines();
  const float lh = used_font().metrics(used_font_size()).line_height;
  return {text_width_, static_cast<float>(text_.empty() ? 0 : ls.size()) * lh};
}

Vec2 Label::minimum_size() const {
  Vec2 s = text_size();
  // An empty label still reserves one line of height, so a layout does not jump when text arrives.
  if (text_.empty()) s.y = used_font().metrics(used_font_size()).line_height;
  if (autowrap) s.x = 0;
  return s + Vec2(outline_size * 2.0f, outline_size * 2.0f);
}

void Label::_layout() {
  if (!autowrap) return;
  // Both old values must be read before update_lines() overwrites them.
  const float before = static_cast<float>(lines_.size());
  const float old_w = cached_width_;
  update_lines(wrap_width_of(*this));
  if (old_w != cached_width_ && static_cast<float>(lines_.size()) != before)
    if (Gui* g = gui()) g->request_relayout();
}

void Label::_draw(Painter& p) {
  if (text_.empty()) return;
  text::Font& f = used_font();
  const int fs = used_font_size();
  const auto m = f.metrics(fs);
  const auto& ls = lines();
  const float total = static_cast<float>(ls.size()) * m.line_height;
  float y = 0;
  if (vertical_alignment == VAlign::Center) y = (size().y - total) * 0.5f;
  else if (vertical_alignment == VAlign::Bottom) y = size().y - total;
  y = std::round(y);
  for (const auto& line : ls) {
    const float w = f.line_width(line, fs);
    float x = 0;
    if (horizontal_alignment == HAlign::Center) x = std::round((size().x - w) * 0.5f);
    else if (horizontal_alignment == HAlign::Right) x = size().x - w;
    const Vec2 base(x, y + std::round(m.ascent));
    if (outline_size > 0 && outline_color.a > 0) {
      const float o = static_cast<float>(outline_size);
      // The eight shifted copies go down first, so the text itself covers their middle.
      for (Vec2 d : {Vec2(-o, 0), Vec2(o, 0), Vec2(0, -o), Vec2(0, o), Vec2(-o, -o), Vec2(o, -o), Vec2(-o, o), Vec2(o, o)})
        p.draw_string(f, base + d, line, fs, outline_color);
    }
    p.draw_string_shadow(f, base, line, fs, font_color, shadow_color, shadow_offset);
    y += m.line_height;
  }
}

}  // namespace engine::ui
