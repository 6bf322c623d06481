/*
 * Records 2D drawing as a list of commands and answers questions about what those commands cover.
 * Painter turns shapes into boxes, textures, text or triangle batches, adding its origin and
 * passing colours through mod(); DrawList appends them in drawing order. Vertices, clip rectangles
 * and characters live in shared arrays that commands refer to by index, so these arrays are only
 * appended to until clear() empties them all together. Triangle vertices must come between
 * begin_triangles() and end_triangles(). last_opaque_cover() and leading_tint() then inspect the
 * finished list for a given area.
 */
#include "engine/ui/draw_list.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/style_box.h"

namespace engine::ui {
namespace {

constexpr float kPi = 3.14159265358979f;

// Twice the signed area of triangle abc. (0,0), (1,0), (0,1) gives +1; swapping two corners flips
// the sign.
float cross(Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

bool inside_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  const float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  // Works for either winding. A point on an edge gives a zero, which is neither sign, and so
  // counts as inside.
  return !(neg && pos);
}

// Ear clipping: indices of triangles covering a simple polygon.
std::vector<int> triangulate(const std::vector<Vec2>& pts) {
  std::vector<int> out;
  const int n = static_cast<int>(pts.size());
  if (n < 3) return out;
  float area = 0;
  for (int i = 0; i < n; ++i) {
    const Vec2 a = pts[i], b = pts[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  std::vector<int> idx(n);
  // Walks the points in the direction of positive area, so that a convex corner always has a
  // positive cross product below. Four points of negative area are visited as 3, 2, 1, 0; the
  // output still holds the caller's indices.
  for (int i = 0; i < n; ++i) idx[i] = area >= 0 ? i : n - 1 - i;
  int guard = 0;
  // Each full round removes one corner or breaks out, so the guard is only an upper bound on the
  // work.
  while (idx.size() > 3 && guard++ < 4 * n) {
    bool clipped = false;
    const int m = static_cast<int>(idx.size());
    for (int i = 0; i < m; ++i) {
      const int ia = idx[(i + m - 1) % m], ib = idx[i], ic = idx[(i + 1) % m];
      const Vec2 a = pts[ia], b = pts[ib], c = pts[ic];
      if (cross(a, b, c) <= 0) continue;  // reflex or degenerate
      bool ear = true;
      for (int k = 0; k < m && ear; ++k) {
        const int j = idx[k];
        if (j == ia || j == ib || j == ic) continue;
        if (inside_triangle(pts[j], a, b, c)) ear = false;
      }
      if (!ear) continue;
      // Cuts off corner ib and keeps its neighbours. The search then restarts, because removing a
      // corner can turn its neighbours into ears.
      out.insert(out.end(), {ia, ib, ic});
      idx.erase(idx.begin() + i);
      clipped = true;
      break;
    }
    if (!clipped) break;  // self-intersecting: draw what we have as a fan below
  }
  // Normally three corners remain and give the last triangle: a pentagon yields two ears plus this
  // one, n - 2 in all.
  if (idx.size() >= 3)
    for (std::size_t i = 1; i + 1 < idx.size(); ++i) out.insert(out.end(), {idx[0], idx[i], idx[i + 1]});
  return out;
}

int arc_segments(float radius, float span) {
  // Growing with the square root of the radius keeps the gap between chord and true arc near 0.09
  // pixels until the clamp applies. A full circle of radius 25 gets ceil(6.283 * 5 * 1.2) = 38
  // segments.
  const int s = static_cast<int>(std::ceil(std::abs(span) * std::sqrt(std::max(radius, 1.0f)) * 1.2f));
  return std::clamp(s, 4, 128);
}

}  // namespace

void DrawList::clear() {
  cmds_.clear();
  verts_.clear();
  clips_.clear();
  clip_stack_.clear();
  chars_.clear();
}

namespace {

// Opaque once the renderer stores the colour in 8 bits.
bool opaque(const Color& c) { return c.a >= 254.5f / 255.0f; }
// Compares colours after rounding to 8 bits, so 0.5 and 0.501 are equal (both 128).
bool same8(const Color& a, const Color& b) {
  auto to8 = [](float v) { return std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  return to8(a.r) == to8(b.r) && to8(a.g) == to8(b.g) && to8(a.b) == to8(b.b) && to8(a.a) == to8(b.a);
}

bool bordered(const DrawCmd& c) { return c.border[0] > 0 || c.border[1] > 0 || c.border[2] > 0 || c.border[3] > 0; }
// Square corners and no blur: only then does the box fill its whole rectangle, which the cover
// tests rely on.
bool plain_box(const DrawCmd& c) {
  return c.type == CmdType::Box && c.blur <= 0 && c.radius[0] <= 0 && c.radius[1] <= 0 && c.radius[2] <= 0 &&
         c.radius[3] <= 0;
}
// Six plain vertices are what Painter::quad() emits. Strokes are excluded because their geometry
// is wider than the line they stand for.
bool plain_quad(const DrawCmd& c) { return c.type == CmdType::Triangles && !c.texture && !c.stroke && c.count == 6; }

bool contains(const Rect2& outer, const Rect2& r) {
  return outer.position.x <= r.position.x && outer.position.y <= r.position.y && outer.end().x >= r.end().x &&
         outer.end().y >= r.end().y;
}

// Two triangles whose corners are corners of their bounding box and that leave
// out opposite corners: the whole box.
bool quad_covers(const UiVertex* v, const Rect2& area) {
  Vec2 lo = v[0].position, hi = v[0].position;
  for (int i = 1; i < 6; ++i) {
    lo = glm::min(lo, v[i].position);
    hi = glm::max(hi, v[i].position);
  }
  if (!contains(Rect2(lo, hi - lo), area)) return false;
  // Numbers the corners with bit 0 for right and bit 1 for bottom, or -1 for a point elsewhere.
  // Exact comparison works because lo and hi are copied from these same vertices.
  auto corner = [&](Vec2 p) {
    const bool right = p.x == hi.x, bottom = p.y == hi.y;
    if ((!right && p.x != lo.x) || (!bottom && p.y != lo.y)) return -1;
    return (bottom ? 2 : 0) + (right ? 1 : 0);
  };
  int missing[2];
  for (int t = 0; t < 2; ++t) {
    int used = 0;
    for (int i = 0; i < 3; ++i) {
      const int c = corner(v[t * 3 + i].position);
      // A repeated corner means a degenerate triangle; a box of zero width or height also fails
      // here.
      if (c < 0 || (used & (1 << c))) return false;
      used |= 1 << c;
    }
    // Corners 0, 1, 3 set bits 1 + 2 + 8 = 11, and 11 ^ 15 = 4 marks corner 2 as left out. If the
    // other triangle leaves out corner 1 (bit 2), together they make 0b0110, a diagonal pair, and
    // the box is full.
    missing[t] = used ^ 15;  // one bit left
  }
  return (missing[0] | missing[1]) == 0b1001 || (missing[0] | missing[1]) == 0b0110;
}

}  // namespace

// Searches from the end, so the result is the topmost command that hides everything recorded
// before it within `area`; -1 when there is none. A command counts only if its clip also contains
// the whole area.
int DrawList::last_opaque_cover(const Rect2& area) const {
  for (int i = static_cast<int>(cmds_.size()) - 1; i >= 0; --i) {
    const DrawCmd& c = cmds_[static_cast<std::size_t>(i)];
    if (c.clip >= 0 && !contains(clips_[static_cast<std::size_t>(c.clip)], area)) continue;
    if (plain_box(c)) {
      // A border takes part of the rectangle, so it has to be opaque as well as the fill.
      if (opaque(c.color) && (!bordered(c) || opaque(c.border_color)) && contains(c.rect, area)) return i;
    } else if (plain_quad(c)) {
      const UiVertex* v = &verts_[c.first];
      bool solid = true;
      for (int k = 0; k < 6; ++k) solid = solid && opaque(v[k].color);
      if (solid && quad_covers(v, area)) return i;
    }
  }
  return -1;
}

// Finds the first single-colour translucent fill over the whole area, provided that every painting
// command before it is foldable. Returns its index, or -1.
int DrawList::leading_tint(const Rect2& area) const {
  // With an opaque cover, nothing beneath the list shows through in this area, so there is no tint
  // to report.
  if (last_opaque_cover(area) >= 0) return -1;
  auto translucent = [](const Color& c) { return !clear_in_8_bits(c) && !opaque(c); };
  for (int i = 0; i < static_cast<int>(cmds_.size()); ++i) {
    const DrawCmd& c = cmds_[static_cast<std::size_t>(i)];
    if (!paints(c)) continue;  // left out when drawn
    const UiVertex* v = c.type == CmdType::Triangles ? &verts_[c.first] : nullptr;
    if (c.clip < 0 || contains(clips_[static_cast<std::size_t>(c.clip)], area)) {
      // A border of another colour leaves its band unfilled or painted apart.
      if (plain_box(c) && translucent(c.color) && (!bordered(c) || same8(c.border_color, c.color)) &&
          contains(c.rect, area))
        return i;
      if (plain_quad(c) && translucent(v[0].color) && quad_covers(v, area)) {
        // Vertex colours may differ, and a gradient cannot be described as one tint.
        bool one_colour = true;
        for (int k = 1; k < 6; ++k) one_colour = one_colour && same8(v[k].color, v[0].color);
        if (one_colour) return i;
      }
    }
    // Paint whose every pixel is coverage times its own colours (boxes, untextured
    // triangles, glyphs) can go over the tint instead, with adjusted colours; a
    // clip only cuts its coverage. A texture's colours cannot be adjusted.
    const bool foldable = c.type == CmdType::Box || c.type == CmdType::Text || (v && !c.texture);
    if (!foldable) return -1;
  }
  return -1;
}

bool DrawList::paints(const DrawCmd& c) const {
  switch (c.type) {
    case CmdType::Box:
      // A soft shadow has no border.
      return !clear_in_8_bits(c.color) || (c.blur <= 0 && bordered(c) && !clear_in_8_bits(c.border_color));
    case CmdType::Triangles:
      // One visible vertex is enough, since colours blend across the triangle. An empty batch
      // paints nothing.
      for (std::uint32_t k = 0; k < c.count; ++k)
        if (!clear_in_8_bits(verts_[c.first + k].color)) return true;
      return false;
    case CmdType::Texture:
    case CmdType::Text:
      return !clear_in_8_bits(c.color);
  }
  return false;
}

void DrawList::push_clip(const Rect2& r) {
  Rect2 c = r;
  // Nested clips can only shrink: 0..100 with 50..150 inside it leaves 50..100. The top of the
  // stack is therefore the full effective clip.
  if (!clip_stack_.empty()) c = clips_[clip_stack_.back()].intersection(r);
  clips_.push_back(c);
  clip_stack_.push_back(static_cast<int>(clips_.size()) - 1);
}

void DrawList::pop_clip() {
  // Only the stack shrinks. The rectangle stays in clips_, because recorded commands still refer
  // to it by index.
  if (!clip_stack_.empty()) clip_stack_.pop_back();
}

bool DrawList::visible(const Rect2& r) const {
  if (clip_stack_.empty()) return true;
  return clips_[clip_stack_.back()].intersects(r);
}

void DrawList::add_box(const Rect2& r, Color fill, Color border_color, const float border[4], const float radius[4],
                       float blur) {
  if (r.size.x <= 0 || r.size.y <= 0) return;
  // Blur spreads beyond the rectangle, so a shadow whose box lies just outside the clip can still
  // reach into it.
  if (!visible(blur > 0 ? r.grow(blur) : r)) return;
  DrawCmd c;
  c.type = CmdType::Box;
  c.clip = current_clip();
  c.rect = r;
  c.color = fill;
  c.border_color = border_color;
  for (int i = 0; i < 4; ++i) {
    c.border[i] = border[i];
    c.radius[i] = radius[i];
  }
  c.blur = blur;
  cmds_.push_back(c);
}

void DrawList::add_rect(const Rect2& r, Color col) {
  static constexpr float zero[4] = {0, 0, 0, 0};
  add_box(r, col, Color(0, 0, 0, 0), zero, zero);
}

// Keeps the pointer, not the pixels: the texture must outlive the use of this list.
void DrawList::add_texture(const Texture* tex, const Rect2& r, const Rect2& uv, Color modulate) {
  if (!tex || r.size.x <= 0 || r.size.y <= 0 || !visible(r)) return;
  DrawCmd c;
  c.type = CmdType::Texture;
  c.clip = current_clip();
  c.rect = r;
  c.uv = uv;
  c.color = modulate;
  c.texture = tex;
  cmds_.push_back(c);
}

void DrawList::add_text(text::Font* font, int size, Vec2 baseline, std::string_view s, Color col) {
  if (!font || s.empty() || col.a <= 0) return;
  DrawCmd c;
  c.type = CmdType::Text;
  c.clip = current_clip();
  // The rectangle holds just the baseline point. The extent of the text is not known here, which
  // is why there is no visibility test as for boxes.
  c.rect = Rect2(baseline, Vec2(0.0f));
  c.color = col;
  c.font = font;
  c.font_size = size;
  c.first = static_cast<std::uint32_t>(chars_.size());
  c.count = static_cast<std::uint32_t>(s.size());
  // The characters are copied, so the caller's string may be temporary; `first` and `count` locate
  // them in bytes. The font is kept by pointer.
  chars_.append(s);
  cmds_.push_back(c);
}

// Opens a batch whose vertices start at the current end of verts_. No other command may be added
// before end_triangles(), which looks only at the last one.
void DrawList::begin_triangles(const Texture* tex, bool stroke) {
  DrawCmd c;
  c.type = CmdType::Triangles;
  c.stroke = stroke;
  c.clip = current_clip();
  c.texture = tex;
  c.first = static_cast<std::uint32_t>(verts_.size());
  cmds_.push_back(c);
}

void DrawList::end_triangles() {
  // Drops a batch that got no vertices, such as a polyline whose points all coincide.
  if (!cmds_.empty() && cmds_.back().type == CmdType::Triangles && cmds_.back().count == 0) cmds_.pop_back();
}

// Painter -------------------------------------------------------------------

void Painter::quad(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Color col) {
  list_.vertex(a, col);
  list_.vertex(b, col);
  list_.vertex(c, col);
  list_.vertex(a, col);
  list_.vertex(c, col);
  list_.vertex(d, col);
}

void Painter::draw_rect(const Rect2& r, Color c, bool filled, float width) {
  const Rect2 g(r.position + origin_, r.size);
  static constexpr float zero[4] = {0, 0, 0, 0};
  if (filled) {
    list_.add_box(g, mod(c), Color(0, 0, 0, 0), zero, zero);
  } else {
    // An outline is a transparent box with four equal borders. `width` has no effect on a filled
    // rectangle.
    const float b[4] = {width, width, width, width};
    list_.add_box(g, Color(0, 0, 0, 0), mod(c), b, zero);
  }
}

void Painter::draw_style_box(const StyleBox& box, const Rect2& r) { box.draw(*this, r); }

void Painter::stroke_quad(Vec2 a, Vec2 b, Vec2 n, float hw, Color col) {
  // `n` must be a unit normal. The quad reaches one pixel past the half width, and each vertex
  // carries its signed distance from the centre line plus the half width: for width 4 the distance
  // runs from 3 to -3, with hw = 2.
  const float e = hw + 1.0f;
  const Vec2 o = n * e;
  list_.vertex(a + o, col, Vec2(e, hw));
  list_.vertex(b + o, col, Vec2(e, hw));
  list_.vertex(b - o, col, Vec2(-e, hw));
  list_.vertex(a + o, col, Vec2(e, hw));
  list_.vertex(b - o, col, Vec2(-e, hw));
  list_.vertex(a - o, col, Vec2(-e, hw));
}

void Painter::draw_line(Vec2 a, Vec2 b, Color c, float width) {
  const Vec2 d = b - a;
  const float len = glm::length(d);
  // A zero length would divide by zero when the normal is computed.
  if (len <= 0) return;
  list_.begin_triangles(nullptr, true);
  stroke_quad(a + origin_, b + origin_, Vec2(-d.y, d.x) / len, width * 0.5f, mod(c));
  list_.end_triangles();
}

void Painter::draw_dashed_line(Vec2 a, Vec2 b, Color c, float width, float dash) {
  const Vec2 d = b - a;
  const float len = glm::length(d);
  if (len <= 0 || dash <= 0) return;
  const Vec2 u = d / len;
  list_.begin_triangles(nullptr, true);
  // Gaps are as long as dashes, and the last dash is cut at the end: length 25 with dash 10 draws
  // 0..10 and 20..25. A dash of zero would never advance, hence the check above.
  for (float t = 0; t < len; t += 2 * dash) {
    const Vec2 p = a + origin_ + u * t, q = a + origin_ + u * std::min(len, t + dash);
    stroke_quad(p, q, Vec2(-u.y, u.x), width * 0.5f, mod(c));
  }
  list_.end_triangles();
}

void Painter::draw_polyline(const std::vector<Vec2>& pts, Color c, float width, bool closed) {
  const std::size_t n = pts.size();
  if (n < 2) return;
  // A closed line has one more segment, from the last point back to the first through the modulo
  // below.
  const std::size_t segs = closed ? n : n - 1;
  list_.begin_triangles(nullptr, true);
  const float hw = width * 0.5f;
  for (std::size_t i = 0; i < segs; ++i) {
    const Vec2 a = pts[i] + origin_, b = pts[(i + 1) % n] + origin_;
    const Vec2 d = b - a;
    const float len = glm::length(d);
    if (len <= 0) continue;
    const Vec2 u = d / len;
    // Extending each segment by half the width covers the joints.
    stroke_quad(a - u * hw, b + u * hw, Vec2(-u.y, u.x), hw, mod(c));
  }
  list_.end_triangles();
}

void Painter::draw_polygon(const std::vector<Vec2>& pts, Color c) {
  std::vector<Color> cols(pts.size(), c);
  draw_colored_polygon(pts, cols);
}

void Painter::draw_colored_polygon(const std::vector<Vec2>& pts, const std::vector<Color>& colors) {
  // Needs one colour per point; a mismatch draws nothing.
  if (pts.size() < 3 || colors.size() != pts.size()) return;
  const auto tris = triangulate(pts);
  list_.begin_triangles();
  for (int i : tris) list_.vertex(pts[i] + origin_, mod(colors[i]));
  list_.end_triangles();
}

void Painter::draw_circle(Vec2 center, float radius, Color c) {
  if (radius <= 0) return;
  const float r[4] = {radius, radius, radius, radius};
  static constexpr float zero[4] = {0, 0, 0, 0};
  // A square box whose corner radius is half its side is a circle.
  list_.add_box(Rect2(center + origin_ - Vec2(radius), Vec2(2 * radius)), mod(c), Color(0, 0, 0, 0), zero, r);
}

void Painter::draw_circle_outline(Vec2 center, float radius, Color c, float width) {
  if (radius <= 0) return;
  // Centres the stroke on `radius`: radius 10 and width 4 give an outer radius of 12, and the
  // border of 4 covers 8 to 12.
  const float ro = radius + width * 0.5f;
  const float r[4] = {ro, ro, ro, ro};
  const float b[4] = {width, width, width, width};
  list_.add_box(Rect2(center + origin_ - Vec2(ro), Vec2(2 * ro)), Color(0, 0, 0, 0), mod(c), b, r);
}

void Painter::draw_arc(Vec2 center, float radius, float start, float end, Color c, float width, int segments) {
  if (segments <= 0) segments = arc_segments(radius, end - start);
  const float hw = width * 0.5f, e = hw + 1.0f;
  // Radius 10 and width 4 give a ring from 7 to 13. The inner radius stops at 0 for small arcs, so
  // `in` below uses radius - ri, the real distance, instead of e.
  const float ri = std::max(0.0f, radius - e), ro = radius + e;
  const Color col = mod(c);
  list_.begin_triangles(nullptr, true);
  for (int i = 0; i < segments; ++i) {
    // Angles are in radians, from the x axis towards positive y. Computing both ends from the
    // index makes neighbouring segments share exactly the same edge.
    const float a0 = start + (end - start) * i / segments, a1 = start + (end - start) * (i + 1) / segments;
    const Vec2 d0(std::cos(a0), std::sin(a0)), d1(std::cos(a1), std::sin(a1));
    const Vec2 o = center + origin_;
    const Vec2 in(radius - ri, hw), out(-e, hw);
    list_.vertex(o + d0 * ri, col, in);
    list_.vertex(o + d0 * ro, col, out);
    list_.vertex(o + d1 * ro, col, out);
    list_.vertex(o + d0 * ri, col, in);
    list_.vertex(o + d1 * ro, col, out);
    list_.vertex(o + d1 * ri, col, in);
  }
  list_.end_triangles();
}

void Painter::draw_filled_arc(Vec2 center, float radius, float start, float end, Color c, int segments) {
  if (segments <= 0) segments = arc_segments(radius, end - start);
  const Vec2 o = center + origin_;
  list_.begin_triangles();
  for (int i = 0; i < segments; ++i) {
    const float a0 = start + (end - start) * i / segments, a1 = start + (end - start) * (i + 1) / segments;
    // Each segment is a triangle from the centre, so the result is a pie slice.
    list_.vertex(o, mod(c));
    list_.vertex(o + Vec2(std::cos(a0), std::sin(a0)) * radius, mod(c));
    list_.vertex(o + Vec2(std::cos(a1), std::sin(a1)) * radius, mod(c));
  }
  list_.end_triangles();
  (void)kPi;
}

void Painter::draw_texture_rect(const Texture& tex, const Rect2& r, Color modulate, bool tile) {
  // An empty texture also takes this path, since a tile size of zero would keep the loops below
  // from advancing.
  if (!tile || tex.width() <= 0 || tex.height() <= 0) {
    list_.add_texture(&tex, Rect2(r.position + origin_, r.size), Rect2(0, 0, 1, 1), mod(modulate));
    return;
  }
  const float tw = static_cast<float>(tex.width()), th = static_cast<float>(tex.height());
  for (float y = 0; y < r.size.y; y += th)
    for (float x = 0; x < r.size.x; x += tw) {
      // Edge tiles are cut, not squeezed: a 64-pixel texture across 100 pixels gives tiles of 64
      // and 36, the second using 36 / 64 = 0.5625 of the texture's width.
      const float w = std::min(tw, r.size.x - x), h = std::min(th, r.size.y - y);
      list_.add_texture(&tex, Rect2(r.position + origin_ + Vec2(x, y), Vec2(w, h)), Rect2(0, 0, w / tw, h / th),
                        mod(modulate));
    }
}

void Painter::draw_texture_rect_region(const Texture& tex, const Rect2& r, const Rect2& uv, Color modulate) {
  // `uv` is in fractions of the texture, where (0, 0, 1, 1) is the whole image.
  list_.add_texture(&tex, Rect2(r.position + origin_, r.size), uv, mod(modulate));
}

void Painter::draw_string(text::Font& font, Vec2 baseline, std::string_view s, int size, Color c) {
  list_.add_text(&font, size, baseline + origin_, s, mod(c));
}

void Painter::draw_string_shadow(text::Font& font, Vec2 baseline, std::string_view s, int size, Color c, Color shadow,
                                 Vec2 shadow_offset) {
  // The shadow goes first so that the text lies over it; a fully transparent one adds no command.
  if (shadow.a > 0) list_.add_text(&font, size, baseline + origin_ + shadow_offset, s, mod(shadow));
  list_.add_text(&font, size, baseline + origin_, s, mod(c));
}

}  // namespace engine::ui
