#pragma once
// A text label: one or more lines ('\n'), optional word wrapping at its width,
// shadow and outline. Lets the mouse through by default.
#include <memory>
#include <string>
#include <vector>

#include "engine/text/font.h"
#include "engine/ui/control.h"

namespace engine::ui {

class Label : public Control {
  VM_NODE_CLASS(Label)
public:
  explicit Label(std::string name = "Label", std::string text = "");

  const std::string& text() const { return text_; }
  void set_text(std::string t) { text_ = std::move(t); }

  std::shared_ptr<text::Font> font;  // nullptr: the theme's font
  int font_size = 0;                 // 0: the theme's size
  Color font_color;
  Color shadow_color{0, 0, 0, 0};
  Vec2 shadow_offset{1.0f, 1.0f};
  int outline_size = 0;
  Color outline_color{0, 0, 0, 1};
  HAlign horizontal_alignment = HAlign::Left;
  VAlign vertical_alignment = VAlign::Top;
  // Wrap at word boundaries to the label's width; the minimum width is then 0.
  bool autowrap = false;

  text::Font& used_font() const;
  int used_font_size() const;
  // The lines as laid out at the current width.
  const std::vector<std::string>& lines() const;
  int line_count() const { return static_cast<int>(lines().size()); }
  // Size of the laid-out text block.
  Vec2 text_size() const;

  Vec2 minimum_size() const override;
  void _layout() override;
  void _draw(Painter& p) override;

protected:
  Label(const Label&) = default;

private:
  void update_lines(float width) const;
  std::string text_;
  mutable std::vector<std::string> lines_;
  mutable std::string cached_text_;
  mutable const text::Font* cached_font_ = nullptr;
  mutable int cached_size_ = -1;
  mutable float cached_width_ = -1;
  mutable bool cached_wrap_ = false;
  mutable float text_width_ = 0;
};

}  // namespace engine::ui
