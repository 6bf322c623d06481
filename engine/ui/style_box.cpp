/*
 * Paints a flat box as one or two entries in the painter's draw list, the shadow first and then
 * the box with its border, both with the same fitted radii and tinted by the painter's modulate
 * colour.
 */
#include "engine/ui/style_box.h"

#include "engine/ui/draw_list.h"

namespace engine::ui {

void StyleBoxFlat::draw(Painter& p, const Rect2& r) const {
  Rect2 box(r.position + p.origin() - Vec2(expand_margin[SIDE_LEFT], expand_margin[SIDE_TOP]),
            r.size + Vec2(expand_margin[SIDE_LEFT] + expand_margin[SIDE_RIGHT],
                          expand_margin[SIDE_TOP] + expand_margin[SIDE_BOTTOM]));
  if (box.size.x <= 0 || box.size.y <= 0) return;
  // Radii larger than half a side would overlap: scale them down together.
  float rad[4];
  // One factor serves all four corners: radii of 30 on a box 40 wide and 100 high give 40 / 60, so
  // each becomes 20.
  float scale = 1.0f;
  const float top = corner_radius[0] + corner_radius[1], bottom = corner_radius[3] + corner_radius[2];
  const float left = corner_radius[0] + corner_radius[3], right = corner_radius[1] + corner_radius[2];
  for (float sum : {top, bottom})
    if (sum > box.size.x) scale = std::min(scale, box.size.x / sum);
  for (float sum : {left, right})
    if (sum > box.size.y) scale = std::min(scale, box.size.y / sum);
  for (int i = 0; i < 4; ++i) rad[i] = corner_radius[i] * scale;
  const Color mod = p.modulate();
  if (shadow_size > 0 && shadow_color.a > 0) {
    static constexpr float zero[4] = {0, 0, 0, 0};
    p.list().add_box(Rect2(box.position + shadow_offset, box.size), shadow_color * mod, Color(0, 0, 0, 0), zero, rad,
                     shadow_size);
  }
  // Without a centre the fill is transparent, but border and shadow are still added.
  const Color fill = draw_center ? bg_color * mod : Color(0, 0, 0, 0);
  p.list().add_box(box, fill, border_color * mod, border_width, rad);
}

}  // namespace engine::ui
