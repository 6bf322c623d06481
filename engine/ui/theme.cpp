/*
 * Builds the look that controls fall back on: one helper turns colours, border, radius and margins
 * into a flat style box, and default_theme calls it for each of the boxes a Theme holds. The
 * result is built on the first call and the same object is returned from then on.
 */
#include "engine/ui/theme.h"

namespace engine::ui {
namespace {

std::shared_ptr<StyleBoxFlat> flat(Color bg, Color border, float border_w, float radius, float margin_x,
                                   float margin_y) {
  auto s = std::make_shared<StyleBoxFlat>(bg);
  s->border_color = border;
  s->set_border_width_all(border_w);
  s->set_corner_radius_all(radius);
  // Set explicitly, even a 0 replaces the border-width default, because margin() falls back just
  // for negative values.
  s->content_margin[SIDE_LEFT] = s->content_margin[SIDE_RIGHT] = margin_x;
  s->content_margin[SIDE_TOP] = s->content_margin[SIDE_BOTTOM] = margin_y;
  return s;
}

}  // namespace

Theme& default_theme() {
  // Static initialisation runs the lambda once; callers get a reference, so a change made through
  // it is seen by all later readers.
  static Theme t = [] {
    Theme th;
    th.font = text::Font::default_font();
    th.panel = flat(Color(0.12f, 0.13f, 0.15f, 0.95f), Color(0.3f, 0.32f, 0.36f), 1, 4, 8, 8);
    th.button_normal = flat(Color(0.2f, 0.21f, 0.24f), Color(0.35f, 0.37f, 0.4f), 1, 3, 10, 5);
    th.button_hover = flat(Color(0.27f, 0.28f, 0.32f), Color(0.5f, 0.52f, 0.56f), 1, 3, 10, 5);
    th.button_pressed = flat(Color(0.14f, 0.15f, 0.17f), Color(0.6f, 0.62f, 0.66f), 1, 3, 10, 5);
    th.button_disabled = flat(Color(0.17f, 0.17f, 0.19f, 0.8f), Color(0.25f, 0.25f, 0.27f), 1, 3, 10, 5);
    auto focus = flat(Color(0, 0, 0, 0), Color(0.7f, 0.75f, 0.9f), 1, 3, 10, 5);
    // Border only, so a focus box drawn over a button leaves the button's own fill visible.
    focus->draw_center = false;
    th.button_focus = focus;
    th.line_edit = flat(Color(0.08f, 0.09f, 0.1f), Color(0.3f, 0.32f, 0.36f), 1, 3, 6, 4);
    th.line_edit_focus = flat(Color(0.08f, 0.09f, 0.1f), Color(0.7f, 0.75f, 0.9f), 1, 3, 6, 4);
    th.slider_track = flat(Color(0.25f, 0.26f, 0.3f), Color(0, 0, 0, 0), 0, 2, 0, 2);
    th.slider_fill = flat(Color(0.55f, 0.6f, 0.75f), Color(0, 0, 0, 0), 0, 2, 0, 2);
    th.progress_background = flat(Color(0.1f, 0.1f, 0.12f), Color(0.3f, 0.3f, 0.33f), 1, 3, 2, 2);
    th.progress_fill = flat(Color(0.4f, 0.65f, 0.45f), Color(0, 0, 0, 0), 0, 3, 0, 0);
    th.scroll_track = flat(Color(0, 0, 0, 0.25f), Color(0, 0, 0, 0), 0, 4, 0, 0);
    th.scroll_grabber = flat(Color(0.55f, 0.57f, 0.6f, 0.8f), Color(0, 0, 0, 0), 0, 4, 0, 0);
    th.popup = flat(Color(0.1f, 0.11f, 0.13f, 0.98f), Color(0.4f, 0.42f, 0.46f), 1, 3, 4, 4);
    th.tooltip = flat(Color(0.08f, 0.08f, 0.09f, 0.95f), Color(0.45f, 0.45f, 0.5f), 1, 3, 6, 4);
    return th;
  }();
  return t;
}

}  // namespace engine::ui
