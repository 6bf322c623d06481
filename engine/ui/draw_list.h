#pragma once
// The interface's draw commands for one frame, in painting order. Layout and
// drawing fill it without a renderer; the GL batch renderer (engine/ui/gl)
// consumes it. Pointers to textures and fonts are valid while the controls that
// drew them live (the list is rebuilt every frame).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/text/font.h"
#include "engine/ui/geometry.h"

namespace engine::ui {

// Whether a colour stores a zero alpha in 8 bits: with premultiplied blending it
// leaves the frame as it is.
inline bool clear_in_8_bits(const Color& c) { return c.a < 0.5f / 255.0f; }

class StyleBox;

enum class CmdType : std::uint8_t {
  Box,        // rounded rectangle with border, anti-aliased; `blur` > 0 makes a soft shadow
  Triangles,  // vertices [first, first + count), solid or textured
  Texture,    // a textured rectangle
  Text,       // one line of text, `position` on the baseline
};

struct UiVertex {
  Vec2 position;
  Vec2 uv;
  Color color;
};

struct DrawCmd {
  CmdType type = CmdType::Box;
  int clip = -1;  // index into DrawList::clips(), -1 for none
  Rect2 rect;
  Color color;         // fill, texture modulate or text colour
  Color border_color;  // Box
  float border[4] = {0, 0, 0, 0};  // Box: left, top, right, bottom
  float radius[4] = {0, 0, 0, 0};  // Box: top-left, top-right, bottom-right, bottom-left
  float blur = 0;                  // Box: shadow softness in pixels
  std::uint32_t first = 0, count = 0;  // Triangles: vertices; Text: bytes in text()
  const Texture* texture = nullptr;    // Triangles (optional), Texture
  Rect2 uv{0, 0, 1, 1};                // Texture
  text::Font* font = nullptr;          // Text
  int font_size = 16;                  // Text
  // Triangles that are strokes: each vertex's uv holds (distance across the
  // stroke, half width) so the renderer smooths the edges.
  bool stroke = false;
};

class DrawList {
public:
  void clear();
  const std::vector<DrawCmd>& commands() const { return cmds_; }
  const std::vector<UiVertex>& vertices() const { return verts_; }
  const std::vector<Rect2>& clips() const { return clips_; }
  std::string_view text(const DrawCmd& c) const { return std::string_view(chars_).substr(c.first, c.count); }

  // The index of the last command that paints all of `area` with opaque colour (a
  // plain box, or a quad of two untextured triangles, over it), or -1. Nothing
  // before it can show there.
  int last_opaque_cover(const Rect2& area) const;
  // The index of the first command that paints all of `area` with one translucent
  // colour (a plain box, or a quad of two untextured triangles), or -1, when all
  // paint before it is boxes, untextured triangles or text. Such a tint can be
  // blended in by whoever drew what lies under the interface, the paint before it
  // then drawn over it with colours adjusted to match (UiRenderer). None when
  // a texture comes before it or an opaque cover hides what comes before it.
  int leading_tint(const Rect2& area) const;
  // Whether a command (of this list, or a copy of one) paints anything: the
  // renderer leaves out what does not.
  bool paints(const DrawCmd& c) const;

  // Clipping: the new clip is the intersection with the current one.
  void push_clip(const Rect2& r);
  void pop_clip();
  int current_clip() const { return clip_stack_.empty() ? -1 : clip_stack_.back(); }
  // Whether a rectangle can show inside the current clip.
  bool visible(const Rect2& r) const;

  void add_box(const Rect2& r, Color fill, Color border_color, const float border[4], const float radius[4],
               float blur = 0);
  void add_rect(const Rect2& r, Color c);
  void add_texture(const Texture* tex, const Rect2& r, const Rect2& uv, Color modulate);
  void add_text(text::Font* font, int size, Vec2 baseline, std::string_view s, Color c);
  // Starts a triangle list; add vertices with vertex() (three per triangle).
  void begin_triangles(const Texture* tex = nullptr, bool stroke = false);
  void vertex(Vec2 p, Color c, Vec2 uv = Vec2(0.0f)) { verts_.push_back({p, uv, c}); ++cmds_.back().count; }
  void end_triangles();

private:
  std::vector<DrawCmd> cmds_;
  std::vector<UiVertex> verts_;
  std::vector<Rect2> clips_;
  std::vector<int> clip_stack_;
  std::string chars_;
};

// Drawing for a control, in its own coordinates: every position is offset by
// the control's global position and every colour multiplied by its modulate.
class Painter {
public:
  Painter(DrawList& list, Vec2 origin, Color modulate) : list_(list), origin_(origin), modulate_(modulate) {}
  DrawList& list() { return list_; }
  Vec2 origin() const { return origin_; }
  Color modulate() const { return modulate_; }

  void draw_rect(const Rect2& r, Color c, bool filled = true, float width = 1.0f);
  void draw_style_box(const StyleBox& box, const Rect2& r);
  void draw_line(Vec2 a, Vec2 b, Color c, float width = 1.0f);
  void draw_dashed_line(Vec2 a, Vec2 b, Color c, float width = 1.0f, float dash = 4.0f);
  void draw_polyline(const std::vector<Vec2>& points, Color c, float width = 1.0f, bool closed = false);
  // A simple polygon (convex or not), filled.
  void draw_polygon(const std::vector<Vec2>& points, Color c);
  void draw_colored_polygon(const std::vector<Vec2>& points, const std::vector<Color>& colors);
  void draw_circle(Vec2 center, float radius, Color c);
  void draw_circle_outline(Vec2 center, float radius, Color c, float width = 1.0f);
  // Angles in radians, clockwise on screen from +x.
  void draw_arc(Vec2 center, float radius, float start, float end, Color c, float width = 1.0f, int segments = 0);
  void draw_filled_arc(Vec2 center, float radius, float start, float end, Color c, int segments = 0);
  void draw_texture_rect(const Texture& tex, const Rect2& r, Color modulate = Color(), bool tile = false);
  void draw_texture_rect_region(const Texture& tex, const Rect2& r, const Rect2& uv, Color modulate = Color());
  // `baseline` is the left end of the text's baseline.
  void draw_string(text::Font& font, Vec2 baseline, std::string_view s, int size, Color c);
  void draw_string_shadow(text::Font& font, Vec2 baseline, std::string_view s, int size, Color c, Color shadow,
                          Vec2 shadow_offset = Vec2(1, 1));
  // Text measurement for custom drawing.
  static Vec2 measure(text::Font& font, std::string_view s, int size) { return font.measure(s, size); }

private:
  Color mod(Color c) const { return c * modulate_; }
  void quad(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Color col);
  // A stroke from `a` to `b` with half width `hw` along unit normal `n`, widened
  // by a pixel of fringe for smoothing.
  void stroke_quad(Vec2 a, Vec2 b, Vec2 n, float hw, Color col);
  DrawList& list_;
  Vec2 origin_;
  Color modulate_;
};

}  // namespace engine::ui
