#pragma once
// The interface's default look: font, sizes, colours and style boxes that every
// control uses unless it is given its own.
#include <memory>

#include "engine/text/font.h"
#include "engine/ui/style_box.h"

namespace engine::ui {

struct Theme {
  std::shared_ptr<text::Font> font;  // DejaVu Sans unless replaced
  int font_size = 16;
  Color font_color{0.88f, 0.88f, 0.88f, 1.0f};
  Color font_disabled_color{0.55f, 0.55f, 0.55f, 1.0f};
  Color font_hover_color{1, 1, 1, 1};
  Color font_pressed_color{1, 1, 1, 1};
  Color placeholder_color{0.6f, 0.6f, 0.6f, 0.7f};
  Color caret_color{0.95f, 0.95f, 0.95f, 1.0f};

  std::shared_ptr<StyleBox> panel;
  std::shared_ptr<StyleBox> button_normal, button_hover, button_pressed, button_disabled, button_focus;
  std::shared_ptr<StyleBox> line_edit, line_edit_focus;
  std::shared_ptr<StyleBox> slider_track, slider_fill;
  std::shared_ptr<StyleBox> progress_background, progress_fill;
  std::shared_ptr<StyleBox> scroll_track, scroll_grabber;
  std::shared_ptr<StyleBox> popup, tooltip;
  Color grabber_color{0.9f, 0.9f, 0.9f, 1.0f};
  Color switch_on_color{0.35f, 0.65f, 0.45f, 1.0f};
  Color switch_off_color{0.3f, 0.3f, 0.3f, 1.0f};
  Color dialog_shade{0, 0, 0, 0.45f};
};

// The process-wide default theme (built on first use).
Theme& default_theme();

}  // namespace engine::ui
