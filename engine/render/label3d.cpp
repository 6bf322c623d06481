/*
 * Turns a label's text into a textured quad: glyph coverage is copied from the font's atlas into
 * one image, an outline is grown around it, and a mesh is sized to match. The results live in
 * draw_, and draw_mesh() rebuilds them when draw_key() differs from the stored key.
 * draw_material() and aabb() read what draw_mesh() left there, so it has to run first for them to
 * match the current text.
 */
#include "engine/render/label3d.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/text/font.h"
#include "engine/text/utf8.h"

namespace engine {
namespace {

constexpr int kMaxImageSide = 2048;
constexpr int kMaxOutline = 64;

// Squared distance transform of one line (Felzenszwalb and Huttenlocher): f holds
// 0 inside and "infinity" outside; d gets the squared distance to the nearest inside.
void edt_line(const float* f, float* d, int n, int* v, float* z) {
  // v lists the parabolas of the lower envelope from left to right, and v[k] is the lowest between
  // z[k] and z[k + 1], so z needs n + 1 entries.
  int k = 0;
  v[0] = 0;
  z[0] = -std::numeric_limits<float>::infinity();
  z[1] = std::numeric_limits<float>::infinity();
  for (int q = 1; q < n; ++q) {
    float s;
    for (;;) {
      const int p = v[k];
      // Where the parabolas at p and q cross: with f zero at 0 and at 4 this is 16 / 8 = 2,
      // halfway. If the crossing is not right of z[k], v[k] is lowest nowhere and is dropped.
      s = ((f[q] + float(q) * float(q)) - (f[p] + float(p) * float(p))) / (2.0f * float(q - p));
      if (s > z[k] || k == 0) break;
      --k;
    }
    if (s <= z[k]) {  // k == 0 and the new parabola hides the first everywhere
      v[0] = q;
      z[1] = std::numeric_limits<float>::infinity();
      continue;
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = std::numeric_limits<float>::infinity();
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < float(q)) ++k;
    const float dq = float(q - v[k]);
    d[q] = dq * dq + f[v[k]];
  }
}

// Distance (pixels) from each pixel to the nearest pixel at least half covered.
std::vector<float> distance_to_ink(const std::vector<float>& coverage, int w, int h) {
  // Finite, because subtracting two infinities in edt_line would give NaN.
  const float far = 1e20f;
  std::vector<float> grid(coverage.size());
  for (std::size_t i = 0; i < coverage.size(); ++i) grid[i] = coverage[i] >= 0.5f ? 0.0f : far;
  const int n = std::max(w, h);
  std::vector<float> f(static_cast<std::size_t>(n)), d(static_cast<std::size_t>(n)), z(static_cast<std::size_t>(n) + 1);
  std::vector<int> v(static_cast<std::size_t>(n));
  // Columns first, then rows over the columns' results, squared until the end. With ink only at
  // (0, 0), the column pass leaves 16 at (0, 4), the row pass gives pixel (3, 4) 9 + 16 = 25, and
  // the root is 5.
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) f[static_cast<std::size_t>(y)] = grid[static_cast<std::size_t>(y * w + x)];
    edt_line(f.data(), d.data(), h, v.data(), z.data());
    for (int y = 0; y < h; ++y) grid[static_cast<std::size_t>(y * w + x)] = d[static_cast<std::size_t>(y)];
  }
  for (int y = 0; y < h; ++y) {
    float* row = &grid[static_cast<std::size_t>(y * w)];
    std::copy(row, row + w, f.begin());
    edt_line(f.data(), row, w, v.data(), z.data());
  }
  for (auto& g : grid) g = std::sqrt(g);
  return grid;
}

std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

const std::shared_ptr<text::Font>& Label3D::used_font() const {
  if (font) return font;
  static const std::shared_ptr<text::Font> fallback = text::Font::default_font();
  return fallback;
}

// Whatever shapes the image or the quad belongs in this key, or changing it would leave the old
// mesh in use. Sizes are compared after clamping, so outlines of 64 and 100 give the same key.
Label3D::DrawKey Label3D::draw_key() const {
  return {used_font(),
          text,
          text::Font::clamp_size(font_size),
          std::clamp(outline_size, 0, kMaxOutline),
          pixel_size,
          modulate,
          outline_modulate,
          horizontal_alignment,
          vertical_alignment,
          offset};
}

std::shared_ptr<Mesh> Label3D::draw_mesh() const {
  DrawKey key = draw_key();
  if (draw_.mesh && draw_.key == key) return draw_.mesh;
  ++draw_.layouts;
  draw_.key = key;
  // A new Mesh leaves one returned earlier untouched. The key is already stored, so a label with
  // nothing to draw keeps this empty mesh and is not laid out again on the next call.
  draw_.mesh = std::make_shared<Mesh>();
  draw_.box = AABB{};
  const auto& f = key.font;
  if (!f || text.empty()) return draw_.mesh;
  const int size = key.font_size;

  // Rasterise every glyph first: adding glyphs may reset the atlas, which would
  // move the ones already placed.
  for (int pass = 0; pass < 2; ++pass) {
    const std::uint64_t gen = f->atlas_generation();
    for (std::size_t i = 0; i < text.size();) f->glyph(text::utf8_next(text, i), size);
    if (gen == f->atlas_generation()) break;
  }

  // Glyph rectangles in label pixels (x right, y up from the origin).
  struct Placed {
    int x0, y1;  // left, top
    const text::Glyph* g;
  };
  std::vector<Placed> placed;
  const auto lines = f->wrap(text, size, 0.0f);
  const text::SizeMetrics m = f->metrics(size);
  const float block_h = m.line_height * static_cast<float>(lines.size());
  // Height of the block's top edge above the origin: for three lines of 20 pixels it is 0, 30 or
  // 60.
  const float top = vertical_alignment == VAlign::Top ? 0.0f
                    : vertical_alignment == VAlign::Center ? block_h * 0.5f
                                                           : block_h;
  int lo_x = std::numeric_limits<int>::max(), hi_x = std::numeric_limits<int>::min();
  int lo_y = lo_x, hi_y = hi_x;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    const std::string_view line = lines[li];
    const float w = f->line_width(line, size);
    float pen = offset.x;
    if (horizontal_alignment == HAlign::Center) pen -= std::round(w * 0.5f);
    if (horizontal_alignment == HAlign::Right) pen -= w;
    const int baseline = static_cast<int>(std::lround(top - m.ascent - m.line_height * static_cast<float>(li) + offset.y));
    for (std::size_t i = 0; i < line.size();) {
      const text::Glyph& g = f->glyph(text::utf8_next(line, i), size);
      // A glyph without pixels, such as a space, gets no rectangle but still moves the pen.
      if (g.w > 0 && g.h > 0) {
        const Placed p{static_cast<int>(std::lround(pen)) + g.left, baseline + g.top, &g};
        placed.push_back(p);
        lo_x = std::min(lo_x, p.x0), hi_x = std::max(hi_x, p.x0 + g.w);
        lo_y = std::min(lo_y, p.y1 - g.h), hi_y = std::max(hi_y, p.y1);
      }
      pen += g.advance;
    }
  }
  if (placed.empty()) return draw_.mesh;

  // One image: the glyphs' coverage, grown by the outline.
  const int pad = key.outline_size + 1;
  const int left = lo_x - pad, top_px = hi_y + pad;
  // left and top_px stay fixed when a side is cut to kMaxImageSide, so it is the right and bottom
  // of a large label that are lost.
  const int w = std::min(kMaxImageSide, hi_x - lo_x + 2 * pad), h = std::min(kMaxImageSide, hi_y - lo_y + 2 * pad);
  std::vector<float> ink(static_cast<std::size_t>(w) * h, 0.0f);
  const Image& atlas = *f->atlas()->image();
  const auto& src = atlas.data();
  for (const Placed& p : placed)
    for (int j = 0; j < p.g->h; ++j) {
      const int y = top_px - p.y1 + j;
      if (y < 0 || y >= h) continue;
      for (int i = 0; i < p.g->w; ++i) {
        const int x = p.x0 - left + i;
        if (x < 0 || x >= w) continue;
        const std::size_t s = (static_cast<std::size_t>(p.g->y + j) * atlas.width() + p.g->x + i) * 4 + 3;
        float& dst = ink[static_cast<std::size_t>(y) * w + x];
        // Where glyph rectangles overlap the stronger coverage wins, so a glyph's empty corner
        // cannot erase its neighbour.
        dst = std::max(dst, src[s] / 255.0f);
      }
    }
  std::vector<float> dist;
  const bool outlined = key.outline_size > 0 && outline_modulate.a > 0.0f;
  if (outlined) dist = distance_to_ink(ink, w, h);
  // Straight alpha; transparent pixels keep the edge colour so filtering adds no fringe.
  const Color& edge = outlined ? outline_modulate : modulate;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < ink.size(); ++i) {
    const float fa = ink[i] * modulate.a;
    // Full up to the outline size, then fading over one pixel: for size 4, distance 4 gives 1, 4.5
    // gives 0.5 and 5 gives 0.
    const float oa = outlined ? std::clamp(float(key.outline_size) + 1.0f - dist[i], 0.0f, 1.0f) * outline_modulate.a : 0.0f;
    const float a = fa + oa * (1.0f - fa);
    // The text's share of the final alpha. With fa = 0.5 over oa = 1, a is 1 and k is 0.5, so the
    // colour lies halfway between outline and text.
    const float k = a > 0.0f ? fa / a : 0.0f;
    rgba[i * 4 + 0] = byte(edge.r + (modulate.r - edge.r) * k);
    rgba[i * 4 + 1] = byte(edge.g + (modulate.g - edge.g) * k);
    rgba[i * 4 + 2] = byte(edge.b + (modulate.b - edge.b) * k);
    rgba[i * 4 + 3] = byte(a);
  }
  auto img = std::make_shared<Image>();
  img->assign(w, h, std::move(rgba));
  // The same Texture is kept across rebuilds, so a material already pointing at it gets the new
  // image. Without repeat, filtering at one edge does not pick up the opposite one.
  if (!draw_.texture) {
    draw_.texture = std::make_shared<Texture>();
    draw_.texture->repeat = false;
  }
  draw_.texture->set_image(std::move(img));

  Surface s;
  const float x0 = float(left) * pixel_size, x1 = float(left + w) * pixel_size;
  const float y1 = float(top_px) * pixel_size, y0 = float(top_px - h) * pixel_size;
  s.positions = {Vec3(x0, y0, 0), Vec3(x1, y0, 0), Vec3(x1, y1, 0), Vec3(x0, y1, 0)};
  s.normals.assign(4, Vec3(0, 0, 1));
  // Image rows run top to bottom while y points up, so the bottom corners take v = 1.
  s.uvs = {Vec2(0, 1), Vec2(1, 1), Vec2(1, 0), Vec2(0, 0)};
  s.indices = {0, 1, 2, 0, 2, 3};
  draw_.mesh->add_surface(std::move(s));
  draw_.box = AABB{Vec3(x0, y0, 0.0f), Vec3(x1 - x0, y1 - y0, 0.0f)};
  return draw_.mesh;
}

AABB Label3D::aabb() const {
  const AABB& b = draw_.box;
  if (!billboard) return b;
  // Any turn about the origin stays inside this cube.
  const float r = std::max(glm::length(b.position), glm::length(b.end()));
  return {Vec3(-r), Vec3(2.0f * r)};
}

// Sets the flags on each call, which is why billboard, fixed_size and no_depth_test need no place
// in the draw key. The colours are already in the texture and are not set here. Depth writes stay
// off because the quad's transparent parts would otherwise hide what is drawn behind them later.
std::shared_ptr<StandardMaterial> Label3D::draw_material() const {
  if (!draw_.material) draw_.material = std::make_shared<StandardMaterial>();
  auto& m = *draw_.material;
  if (m.albedo_texture != draw_.texture) m.albedo_texture = draw_.texture;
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
