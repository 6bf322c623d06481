#pragma once
// Fonts: a FreeType face picked through fontconfig, glyphs rasterised on demand
// into one atlas texture per font, and the measurement and line wrapping the
// interface lays out with. Works without a renderer: measuring needs only the
// face, and the atlas is a CPU image that the renderer uploads when it draws.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math/transform.h"
#include "engine/render/texture.h"

namespace engine::text {

// Sizes in pixels are clamped to this range.
inline constexpr int kMinFontSize = 4;
inline constexpr int kMaxFontSize = 160;

struct SizeMetrics {
  float ascent = 0;       // baseline to the top of the tallest glyphs
  float descent = 0;      // baseline to the bottom, positive
  float line_height = 0;  // distance between baselines
};

// A rasterised glyph: where it sits in the atlas (pixels) and how it is placed
// relative to the pen on the baseline.
struct Glyph {
  int x = 0, y = 0, w = 0, h = 0;  // atlas rectangle; w or h 0 for blanks
  int left = 0, top = 0;           // bitmap offset from the pen: right, up
  float advance = 0;
};

class Font {
public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The first installed family of `families` (in order), else DejaVu Sans.
  static std::shared_ptr<Font> find(const std::vector<std::string>& families);
  // DejaVu Sans, the guaranteed fallback. Never null while fonts-dejavu-core is installed.
  static std::shared_ptr<Font> default_font();
  // A font file; nullptr when FreeType cannot open it.
  static std::shared_ptr<Font> from_file(const std::string& path);
  // The file fontconfig gives for `family` when that family is installed, else "".
  static std::string find_family_file(const std::string& family);

  const std::string& family() const { return family_; }
  const std::string& path() const { return path_; }
  static int clamp_size(int size);

  // Whether this font (or its fallback) has a glyph for `cp`.
  bool has_glyph(char32_t cp) const;
  SizeMetrics metrics(int size);
  float advance(char32_t cp, int size);
  // Width of one line (newlines are not interpreted).
  float line_width(std::string_view text, int size);
  // Size of a block of lines split at '\n': the widest line by line count x line height.
  Vec2 measure(std::string_view text, int size);
  // Breaks `text` at '\n' and, where `width` > 0, at spaces so that no line is wider
  // than `width`; a word wider than `width` alone is broken between characters.
  // The views point into `text`.
  std::vector<std::string_view> wrap(std::string_view text, int size, float width);

  // Rasterises the glyph into the atlas when needed.
  const Glyph& glyph(char32_t cp, int size);
  // The atlas: white with coverage in alpha. Its image grows (and is touched) as
  // glyphs are added.
  const std::shared_ptr<Texture>& atlas() const { return atlas_; }
  // Changes whenever atlas coordinates of earlier glyphs become invalid (atlas reset).
  std::uint64_t atlas_generation() const { return generation_; }

private:
  Font() = default;
  struct SizeCache;
  SizeCache& sized(int size);
  void set_face_size(int size);
  void wrap_line(std::string_view line, int size, float width, std::vector<std::string_view>& out);
  // The face that has the glyph (this one or the fallback), sized to `size`.
  void* face_for(char32_t cp, int size, unsigned int& index);
  void reset_atlas(int height);
  bool pack(int w, int h, int& x, int& y);

  void* face_ = nullptr;  // FT_Face
  std::string family_, path_;
  std::shared_ptr<Font> fallback_;
  std::unordered_map<int, std::unique_ptr<SizeCache>> sizes_;
  std::shared_ptr<Texture> atlas_;
  int shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;
  std::uint64_t generation_ = 0;
  int face_size_ = 0;
};

}  // namespace engine::text
