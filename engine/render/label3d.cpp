#include "engine/render/label3d.h"

#include <algorithm>
#include <cmath>

#include "engine/text/font.h"
#include "engine/text/utf8.h"

namespace engine {
namespace {

float to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
// Vertex colours are linear; the label's colours are given in sRGB like every other.
Vec4 linear(const Color& c) { return {to_linear(c.r), to_linear(c.g), to_linear(c.b), c.a}; }

// Offsets (pixels) whose union of shifted copies thickens the glyphs by `radius`:
// rings about 2.5 px apart, points about 2.5 px apart on each ring.
std::vector<Vec2> outline_offsets(int radius) {
  std::vector<Vec2> out;
  if (radius <= 0) return out;
  constexpr float kStep = 2.5f;
  const int rings = std::max(1, static_cast<int>(std::ceil(static_cast<float>(radius) / kStep)));
  for (int k = 1; k <= rings; ++k) {
    const float r = static_cast<float>(radius) * static_cast<float>(k) / static_cast<float>(rings);
    const int n = std::max(8, static_cast<int>(std::ceil(6.2831853f * r / kStep)));
    for (int i = 0; i < n; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
      out.emplace_back(r * std::cos(a), r * std::sin(a));
    }
  }
  return out;
}

}  // namespace

const std::shared_ptr<text::Font>& Label3D::used_font() const {
  if (font) return font;
  static const std::shared_ptr<text::Font> fallback = text::Font::default_font();
  return fallback;
}

Label3D::DrawKey Label3D::draw_key() const {
  const auto& f = used_font();
  const Texture* atlas = f ? f->atlas().get() : nullptr;
  return {f,
          text,
          text::Font::clamp_size(font_size),
          std::clamp(outline_size, 0, 64),
          pixel_size,
          modulate,
          outline_modulate,
          horizontal_alignment,
          vertical_alignment,
          offset,
          f ? f->atlas_generation() : 0,
          atlas ? atlas->height() : 0};
}

std::shared_ptr<Mesh> Label3D::draw_mesh() const {
  if (draw_.mesh && draw_.key == draw_key()) return draw_.mesh;
  const auto& f = used_font();
  const Texture* atlas = f ? f->atlas().get() : nullptr;
  const int size = text::Font::clamp_size(font_size);
  const int outline = std::clamp(outline_size, 0, 64);

  auto mesh = std::make_shared<Mesh>();
  AABB box;
  if (f && !text.empty()) {
    // Rasterise first: adding glyphs may grow or reset the atlas, which moves the
    // coordinates the quads are made from. Text too large for the atlas draws blank.
    for (int pass = 0; pass < 2; ++pass) {
      const std::uint64_t gen = f->atlas_generation();
      for (std::size_t i = 0; i < text.size();) f->glyph(text::utf8_next(text, i), size);
      if (gen == f->atlas_generation()) break;
    }
    const auto lines = f->wrap(text, size, 0.0f);
    const text::SizeMetrics m = f->metrics(size);
    const float block_h = m.line_height * static_cast<float>(lines.size());
    float top = 0.0f;  // block top, pixels above the origin
    switch (vertical_alignment) {
      case VAlign::Top: top = 0.0f; break;
      case VAlign::Center: top = block_h * 0.5f; break;
      case VAlign::Bottom: top = block_h; break;
    }
    const float aw = static_cast<float>(atlas->width()), ah = static_cast<float>(atlas->height());
    const std::vector<Vec2> rim = outline_offsets(outline);
    Surface s;
    const Vec4 fill = linear(modulate), edge = linear(outline_modulate);
    Vec2 lo(1e30f), hi(-1e30f);
    auto quad = [&](Vec2 p0, Vec2 p1, Vec2 uv0, Vec2 uv1, const Vec4& c) {
      const auto base = static_cast<std::uint32_t>(s.positions.size());
      // p0 bottom-left, p1 top-right (pixels, y up); uv0 the top-left texel corner.
      s.positions.insert(s.positions.end(), {Vec3(p0.x * pixel_size, p0.y * pixel_size, 0),
                                             Vec3(p1.x * pixel_size, p0.y * pixel_size, 0),
                                             Vec3(p1.x * pixel_size, p1.y * pixel_size, 0),
                                             Vec3(p0.x * pixel_size, p1.y * pixel_size, 0)});
      s.uvs.insert(s.uvs.end(), {Vec2(uv0.x, uv1.y), Vec2(uv1.x, uv1.y), Vec2(uv1.x, uv0.y), Vec2(uv0.x, uv0.y)});
      s.colors.insert(s.colors.end(), 4, c);
      s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
      lo = glm::min(lo, p0);
      hi = glm::max(hi, p1);
    };
    // Outline copies first so the fill, drawn later in the same draw, lies on top.
    std::vector<std::pair<Vec2, Vec2>> glyph_rects;  // bottom-left, top-right
    std::vector<std::pair<Vec2, Vec2>> glyph_uvs;
    for (std::size_t li = 0; li < lines.size(); ++li) {
      const std::string_view line = lines[li];
      const float w = f->line_width(line, size);
      float pen = offset.x;
      if (horizontal_alignment == HAlign::Center) pen -= std::round(w * 0.5f);
      if (horizontal_alignment == HAlign::Right) pen -= w;
      const float baseline = std::round(top - m.ascent - m.line_height * static_cast<float>(li)) + offset.y;
      for (std::size_t i = 0; i < line.size();) {
        const char32_t cp = text::utf8_next(line, i);
        const text::Glyph& g = f->glyph(cp, size);
        if (g.w > 0 && g.h > 0) {
          const Vec2 p0(pen + static_cast<float>(g.left), baseline + static_cast<float>(g.top - g.h));
          glyph_rects.emplace_back(p0, p0 + Vec2(static_cast<float>(g.w), static_cast<float>(g.h)));
          glyph_uvs.emplace_back(Vec2(static_cast<float>(g.x) / aw, static_cast<float>(g.y) / ah),
                                 Vec2(static_cast<float>(g.x + g.w) / aw, static_cast<float>(g.y + g.h) / ah));
        }
        pen += g.advance;
      }
    }
    if (outline_modulate.a > 0.0f)
      for (const Vec2& d : rim)
        for (std::size_t k = 0; k < glyph_rects.size(); ++k)
          quad(glyph_rects[k].first + d, glyph_rects[k].second + d, glyph_uvs[k].first, glyph_uvs[k].second, edge);
    for (std::size_t k = 0; k < glyph_rects.size(); ++k)
      quad(glyph_rects[k].first, glyph_rects[k].second, glyph_uvs[k].first, glyph_uvs[k].second, fill);
    if (!s.positions.empty()) {
      s.normals.assign(s.positions.size(), Vec3(0, 0, 1));
      box = AABB{Vec3(lo * pixel_size, 0.0f), Vec3((hi - lo) * pixel_size, 0.0f)};
      mesh->add_surface(std::move(s));
    }
  }
  draw_.mesh = mesh;
  // Taken after the layout: rasterising may have grown the atlas.
  draw_.key = draw_key();
  draw_.box = box;
  return mesh;
}

AABB Label3D::aabb() const {
  const AABB& b = draw_.box;
  if (!billboard) return b;
  // Any turn about the origin stays inside this cube.
  const float r = std::max(glm::length(b.position), glm::length(b.end()));
  return {Vec3(-r), Vec3(2.0f * r)};
}

std::shared_ptr<StandardMaterial> Label3D::draw_material() const {
  if (!draw_.material) draw_.material = std::make_shared<StandardMaterial>();
  auto& m = *draw_.material;
  const auto& f = used_font();
  m.albedo = Color(1, 1, 1, 1);
  if (f && m.albedo_texture != f->atlas()) m.albedo_texture = f->atlas();
  m.vertex_color_as_albedo = true;
  m.unshaded = true;
  m.billboard = billboard;
  m.fixed_size = fixed_size;
  m.blend = Material::Blend::Alpha;
  m.cull = Material::Cull::Disabled;
  m.no_depth_test = no_depth_test;
  m.no_depth_write = true;
  return draw_.material;
}

}  // namespace engine
