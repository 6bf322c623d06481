/*
 * Gives layout, clipping and drawing their rectangle, a position with a size. The left and top
 * edges belong to it and the right and bottom ones do not, so rectangles side by side share no
 * point.
 */
#pragma once
// Rectangles in canvas pixels (origin top-left, y down).
#include <algorithm>

#include "engine/math/transform.h"

namespace engine::ui {

// The same order as DrawCmd::border.
enum Side { SIDE_LEFT = 0, SIDE_TOP = 1, SIDE_RIGHT = 2, SIDE_BOTTOM = 3 };
// Clockwise from the top left, the same order as DrawCmd::radius.
enum Corner { CORNER_TOP_LEFT = 0, CORNER_TOP_RIGHT = 1, CORNER_BOTTOM_RIGHT = 2, CORNER_BOTTOM_LEFT = 3 };

struct Rect2 {
  Vec2 position{0.0f};
  Vec2 size{0.0f};

  constexpr Rect2() = default;
  constexpr Rect2(Vec2 p, Vec2 s) : position(p), size(s) {}
  constexpr Rect2(float x, float y, float w, float h) : position(x, y), size(w, h) {}

  Vec2 end() const { return position + size; }
  Vec2 center() const { return position + size * 0.5f; }
  bool has_point(Vec2 p) const {
    return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
  }
  bool intersects(const Rect2& o) const {
    return position.x < o.position.x + o.size.x && o.position.x < position.x + size.x &&
           position.y < o.position.y + o.size.y && o.position.y < position.y + size.y;
  }
  // Rectangles that do not meet give a size of zero on that axis, not a negative one: (0, 0, 10,
  // 10) with (20, 0, 5, 5) gives (20, 0, 0, 5).
  Rect2 intersection(const Rect2& o) const {
    Vec2 a = glm::max(position, o.position);
    Vec2 b = glm::min(end(), o.end());
    return Rect2(a, glm::max(b - a, Vec2(0.0f)));
  }
  // A negative amount insets, and unlike shrink() the size is not held at zero.
  Rect2 grow(float by) const { return Rect2(position - Vec2(by), size + Vec2(2 * by)); }
  // Shrinks by the four margins (left, top, right, bottom).
  Rect2 shrink(float l, float t, float r, float b) const {
    return Rect2(position + Vec2(l, t), glm::max(size - Vec2(l + r, t + b), Vec2(0.0f)));
  }
  bool operator==(const Rect2& o) const { return position == o.position && size == o.size; }
};

}  // namespace engine::ui
