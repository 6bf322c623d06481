/*
 * Sizes and places child controls in two directions. Minimum sizes travel up through
 * minimum_size(), which asks each child for combined_minimum_size(); rectangles travel down
 * through _layout(), which hands each child its slot through fit_child(). Boxes and grids measure
 * the minimums first, then divide what is left of their own size among expanding children, so
 * size() must be set before _layout() runs. Hidden children take no part in measuring or placing.
 * Drawing here uses local coordinates, with the origin at the control's own corner.
 */
#include "engine/ui/containers.h"

#include <cmath>

#include "engine/ui/theme.h"

namespace engine::ui {

Container::Container(std::string name) : Control(std::move(name)) { mouse_filter = MouseFilter::Pass; }

// Returns a fresh vector, not the cached list behind child_controls(), so a layout loop is
// unaffected if that cache is rebuilt meanwhile.
std::vector<Control*> Container::layout_children() const {
  std::vector<Control*> out;
  for (Control* cc : child_controls())
    if (cc->is_visible()) out.push_back(cc);
  return out;
}

// The child gets at least its combined minimum even when the slot is smaller, so it can stick out
// of `r`. Fill is tested first and wins over the shrink flags. With 100 available and 31 needed,
// centre starts 34 in (34.5 floored) and end starts 69 in.
void Container::fit_child(Control* child, const Rect2& r) {
  const Vec2 min = child->combined_minimum_size();
  Rect2 out = r;
  auto axis = [](int flags, float at, float avail, float need, float& pos, float& size) {
    if (flags & SIZE_FILL) {
      pos = at;
      size = std::max(avail, need);
      return;
    }
    size = need;
    if (flags & SIZE_SHRINK_CENTER) pos = at + std::floor((avail - need) * 0.5f);
    else if (flags & SIZE_SHRINK_END) pos = at + avail - need;
    else pos = at;
  };
  axis(child->size_flags_horizontal, r.position.x, r.size.x, min.x, out.position.x, out.size.x);
  axis(child->size_flags_vertical, r.position.y, r.size.y, min.y, out.position.y, out.size.y);
  child->fit_in_rect(out);
}

// BoxContainer -------------------------------------------------------------------

BoxContainer::BoxContainer(std::string name, bool vert) : Container(std::move(name)), vertical(vert) {}

Vec2 BoxContainer::minimum_size() const {
  Vec2 m(0.0f);
  int n = 0;
  for (Control* c : layout_children()) {
    const Vec2 cm = c->combined_minimum_size();
    if (vertical) {
      m.y += cm.y;
      m.x = std::max(m.x, cm.x);
    } else {
      m.x += cm.x;
      m.y = std::max(m.y, cm.y);
    }
    ++n;
  }
  // Gaps lie only between children: three children add two separations, a lone child none.
  if (n > 1) (vertical ? m.y : m.x) += separation * static_cast<float>(n - 1);
  return m;
}

void BoxContainer::_layout() {
  const auto kids = layout_children();
  if (kids.empty()) return;
  const int ax = vertical ? 1 : 0;
  // Main-axis space for the children alone: 308 with three children and a separation of 4 leaves
  // 300. When this is less than the minimums, spare goes negative and the children keep their
  // minimums, running past the end.
  const float avail = size()[ax] - separation * static_cast<float>(kids.size() - 1);
  std::vector<float> len(kids.size());
  std::vector<bool> expand(kids.size());
  float total_min = 0, ratio_sum = 0;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    len[i] = kids[i]->combined_minimum_size()[ax];
    total_min += len[i];
    const int flags = vertical ? kids[i]->size_flags_vertical : kids[i]->size_flags_horizontal;
    expand[i] = (flags & SIZE_EXPAND) != 0;
    if (expand[i]) ratio_sum += kids[i]->size_flags_stretch_ratio;
  }
  float spare = avail - total_min;
  if (spare > 0 && ratio_sum > 0) {
    // Expanding children share the space by ratio; one whose share is below its
    // minimum keeps its minimum and leaves the sharing.
    float pool = spare;
    // The pool takes back the expanding children's minimums, so the ratios divide their whole
    // lengths and not just the spare part.
    for (std::size_t i = 0; i < kids.size(); ++i)
      if (expand[i]) pool += len[i];
    std::vector<bool> fixed(kids.size(), false);
    // Fixing one child lowers the share of the others, so those already checked must be checked
    // again. With a pool of 300, ratios of 1 and minimums of 200 and 20, the share of 150 fixes
    // the first child at 200 and the second ends up with 100. Each repeat follows a newly fixed
    // child, so the loop ends.
    for (bool again = true; again;) {
      again = false;
      for (std::size_t i = 0; i < kids.size(); ++i) {
        if (!expand[i] || fixed[i]) continue;
        const float share = pool * kids[i]->size_flags_stretch_ratio / ratio_sum;
        if (share < kids[i]->combined_minimum_size()[ax]) {
          fixed[i] = true;
          pool -= kids[i]->combined_minimum_size()[ax];
          ratio_sum -= kids[i]->size_flags_stretch_ratio;
          again = true;
        }
      }
    }
    // Fixed children keep the minimum already stored in len.
    for (std::size_t i = 0; i < kids.size(); ++i)
      if (expand[i] && !fixed[i] && ratio_sum > 0) len[i] = pool * kids[i]->size_flags_stretch_ratio / ratio_sum;
    // The expanding children have used up the space, so alignment has nothing left to shift.
    spare = 0;
  }
  float at = 0;
  if (spare > 0 && alignment == Alignment::Center) at = std::floor(spare * 0.5f);
  if (spare > 0 && alignment == Alignment::End) at = spare;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    // The length is the distance between two rounded edges, so rounding errors do not add up along
    // the box. Three lengths of 33.33 without separation have edges at 0, 33, 67 and 100, giving
    // 33, 34 and 33.
    const float l = std::round(at + len[i]) - std::round(at);
    Rect2 r = vertical ? Rect2(0, std::round(at), size().x, l) : Rect2(std::round(at), 0, l, size().y);
    fit_child(kids[i], r);
    at += len[i] + separation;
  }
}

// GridContainer ------------------------------------------------------------------

GridContainer::GridContainer(std::string name, int columns) : Container(std::move(name)), columns_(std::max(1, columns)) {}

namespace {
// Column widths and row heights, with flags for those that may take spare space. One expanding
// child marks its whole column or row.
struct GridMeasure {
  std::vector<float> col_w, row_h;
  std::vector<bool> col_exp, row_exp;
};
GridMeasure measure_grid(const std::vector<Control*>& kids, int columns) {
  GridMeasure g;
  // Columns that no child reaches are left out and add no separation: two children in a
  // five-column grid measure two columns.
  const int cols = std::min<int>(columns, static_cast<int>(std::max<std::size_t>(kids.size(), 1)));
  // Rounds up, so seven children in three columns need three rows. `columns` must be at least 1,
  // which GridContainer ensures by clamping.
  const int rows = static_cast<int>((kids.size() + columns - 1) / columns);
  g.col_w.assign(cols, 0);
  g.col_exp.assign(cols, false);
  g.row_h.assign(rows, 0);
  g.row_exp.assign(rows, false);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const int c = static_cast<int>(i) % columns, r = static_cast<int>(i) / columns;
    const Vec2 m = kids[i]->combined_minimum_size();
    g.col_w[c] = std::max(g.col_w[c], m.x);
    g.row_h[r] = std::max(g.row_h[r], m.y);
    if (kids[i]->size_flags_horizontal & SIZE_EXPAND) g.col_exp[c] = true;
    if (kids[i]->size_flags_vertical & SIZE_EXPAND) g.row_exp[r] = true;
  }
  return g;
}
float sum(const std::vector<float>& v) {
  float s = 0;
  for (float x : v) s += x;
  return s;
}
// Spreads spare space over the expanding cells, never below a cell's minimum.
void spread(std::vector<float>& len, const std::vector<bool>& exp, float avail) {
  std::vector<bool> e = exp;
  // Offers every expanding cell an equal share and drops those whose minimum is larger, then tries
  // again with what remains. With 300 available and minimums of 200, 20 and 20, the first share of
  // 100 drops the 200 cell and the other two get 50 each. If all cells drop out, the minimums
  // stand.
  while (true) {
    float fixed = 0;
    int n = 0;
    for (std::size_t i = 0; i < len.size(); ++i) {
      if (e[i]) ++n;
      else fixed += len[i];
    }
    if (n == 0) return;
    const float share = (avail - fixed) / static_cast<float>(n);
    bool changed = false;
    for (std::size_t i = 0; i < len.size(); ++i)
      if (e[i] && len[i] > share) e[i] = false, changed = true;
    if (!changed) {
      for (std::size_t i = 0; i < len.size(); ++i)
        if (e[i]) len[i] = share;
      return;
    }
  }
}
}  // namespace

Vec2 GridContainer::minimum_size() const {
  const auto kids = layout_children();
  // No children means zero rows, and the unsigned `size() - 1` below would wrap to a huge number.
  if (kids.empty()) return Vec2(0.0f);
  const GridMeasure g = measure_grid(kids, columns_);
  return {sum(g.col_w) + h_separation * static_cast<float>(g.col_w.size() - 1),
          sum(g.row_h) + v_separation * static_cast<float>(g.row_h.size() - 1)};
}

void GridContainer::_layout() {
  const auto kids = layout_children();
  if (kids.empty()) return;
  GridMeasure g = measure_grid(kids, columns_);
  spread(g.col_w, g.col_exp, size().x - h_separation * static_cast<float>(g.col_w.size() - 1));
  spread(g.row_h, g.row_exp, size().y - v_separation * static_cast<float>(g.row_h.size() - 1));
  std::vector<float> cx(g.col_w.size()), ry(g.row_h.size());
  for (std::size_t i = 1; i < cx.size(); ++i) cx[i] = cx[i - 1] + g.col_w[i - 1] + h_separation;
  for (std::size_t i = 1; i < ry.size(); ++i) ry[i] = ry[i - 1] + g.row_h[i - 1] + v_separation;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const int c = static_cast<int>(i) % columns_, r = static_cast<int>(i) / columns_;
    fit_child(kids[i], Rect2(std::round(cx[c]), std::round(ry[r]), std::round(g.col_w[c]), std::round(g.row_h[r])));
  }
}

// PanelContainer / Panel ---------------------------------------------------------

PanelContainer::PanelContainer(std::string name) : Container(std::move(name)) { mouse_filter = MouseFilter::Stop; }

const StyleBox& PanelContainer::used_style() const { return style ? *style : *default_theme().panel; }

Vec2 PanelContainer::minimum_size() const {
  Vec2 m(0.0f);
  // Children share one area, so the largest in each axis counts, not the sum.
  for (Control* c : layout_children()) m = glm::max(m, c->combined_minimum_size());
  return m + used_style().minimum_size();
}

void PanelContainer::_layout() {
  const Rect2 inner = used_style().content_rect(Rect2(Vec2(0.0f), size()));
  for (Control* c : layout_children()) fit_child(c, inner);
}

void PanelContainer::_draw(Painter& p) { used_style().draw(p, Rect2(Vec2(0.0f), size())); }

void Panel::_draw(Painter& p) { (style ? *style : *default_theme().panel).draw(p, Rect2(Vec2(0.0f), size())); }

// TextureRect --------------------------------------------------------------------

TextureRect::TextureRect(std::string name) : Control(std::move(name)) { mouse_filter = MouseFilter::Pass; }

Vec2 TextureRect::minimum_size() const {
  if (!texture || ignore_texture_size) return Vec2(0.0f);
  return Vec2(static_cast<float>(texture->width()), static_cast<float>(texture->height()));
}

void TextureRect::_draw(Painter& p) {
  // The texture's sizes are divisors below, so an empty one must stop here.
  if (!texture || texture->width() <= 0 || texture->height() <= 0) return;
  const Vec2 ts(static_cast<float>(texture->width()), static_cast<float>(texture->height()));
  const Vec2 s = size();
  Rect2 r(Vec2(0.0f), s);
  Rect2 uv(0, 0, 1, 1);
  switch (stretch_mode) {
    case Stretch::Scale: break;
    case Stretch::Tile:
      // Tiling draws and returns at once; the uv rectangle and the flips below play no part in it.
      p.draw_texture_rect(*texture, r, Color(), true);
      return;
    case Stretch::Keep: r.size = ts; break;
    case Stretch::KeepCentered: r = Rect2(glm::floor((s - ts) * 0.5f), ts); break;
    case Stretch::KeepAspect:
    case Stretch::KeepAspectCentered: {
      // The smaller scale makes both axes fit: a 100x50 texture in a 200x200 control scales by 2
      // to 200x100, and centring puts it at y = 50.
      const float k = std::min(s.x / ts.x, s.y / ts.y);
      const Vec2 d = ts * k;
      r = Rect2(stretch_mode == Stretch::KeepAspectCentered ? (s - d) * 0.5f : Vec2(0.0f), d);
      break;
    }
    case Stretch::KeepAspectCovered: {
      // Fill the whole rectangle; crop the texture's overflow.
      const float k = std::max(s.x / ts.x, s.y / ts.y);
      // The visible fraction of the scaled texture. For 100x50 in 200x200 the scale is 4, so half
      // the width and the full height show, and uv starts at 0.25, 0.
      const Vec2 shown = s / (ts * k);
      uv = Rect2((Vec2(1.0f) - shown) * 0.5f, shown);
      break;
    }
  }
  // Mirrors by starting at the far edge with a negative size: 0..1 becomes start 1, width -1. A
  // cropped region flips within its own bounds.
  if (flip_h) uv = Rect2(uv.position.x + uv.size.x, uv.position.y, -uv.size.x, uv.size.y);
  if (flip_v) uv = Rect2(uv.position.x, uv.position.y + uv.size.y, uv.size.x, -uv.size.y);
  p.draw_texture_rect_region(*texture, r, uv);
}

}  // namespace engine::ui
