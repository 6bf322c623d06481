#pragma once
// Style boxes: how a panel or a button state paints its background, and the
// margins that its content keeps from the edges.
#include <memory>

#include "engine/render/image.h"
#include "engine/ui/geometry.h"

namespace engine::ui {

class Painter;

class StyleBox {
public:
  virtual ~StyleBox() = default;
  virtual void draw(Painter& p, const Rect2& r) const = 0;
  virtual std::shared_ptr<StyleBox> clone() const = 0;
  // The margin that content keeps on `side`: the explicit content margin when set
  // (>= 0), else the box's own default (a flat box's border width).
  float margin(Side side) const { return content_margin[side] >= 0 ? content_margin[side] : default_margin(side); }
  Vec2 minimum_size() const {
    return {margin(SIDE_LEFT) + margin(SIDE_RIGHT), margin(SIDE_TOP) + margin(SIDE_BOTTOM)};
  }
  Rect2 content_rect(const Rect2& r) const {
    return r.shrink(margin(SIDE_LEFT), margin(SIDE_TOP), margin(SIDE_RIGHT), margin(SIDE_BOTTOM));
  }
  void set_content_margin(Side side, float m) { content_margin[side] = m; }
  void set_content_margin_all(float m) {
    for (float& c : content_margin) c = m;
  }

  float content_margin[4] = {-1, -1, -1, -1};

protected:
  virtual float default_margin(Side) const { return 0; }
};

// Draws nothing; keeps margins.
class StyleBoxEmpty : public StyleBox {
public:
  void draw(Painter&, const Rect2&) const override {}
  std::shared_ptr<StyleBox> clone() const override { return std::make_shared<StyleBoxEmpty>(*this); }
};

class StyleBoxFlat : public StyleBox {
public:
  StyleBoxFlat() = default;
  explicit StyleBoxFlat(Color bg) : bg_color(bg) {}
  void draw(Painter& p, const Rect2& r) const override;
  std::shared_ptr<StyleBox> clone() const override { return std::make_shared<StyleBoxFlat>(*this); }

  void set_border_width_all(float w) {
    for (float& b : border_width) b = w;
  }
  void set_border_width(Side s, float w) { border_width[s] = w; }
  void set_corner_radius_all(float r) {
    for (float& c : corner_radius) c = r;
  }
  void set_corner_radius(Corner c, float r) { corner_radius[c] = r; }

  Color bg_color{0.6f, 0.6f, 0.6f, 1.0f};
  Color border_color{0.8f, 0.8f, 0.8f, 1.0f};
  bool draw_center = true;
  float border_width[4] = {0, 0, 0, 0};   // left, top, right, bottom
  float corner_radius[4] = {0, 0, 0, 0};  // top-left, top-right, bottom-right, bottom-left
  float shadow_size = 0;
  Color shadow_color{0, 0, 0, 0.6f};
  Vec2 shadow_offset{0.0f};
  // Grows (positive) or shrinks the drawn box beyond its rectangle on each side.
  float expand_margin[4] = {0, 0, 0, 0};

protected:
  float default_margin(Side s) const override { return border_width[s]; }
};

}  // namespace engine::ui
