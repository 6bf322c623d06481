/*
 * Opens font faces, measures and wraps text, and rasterises glyphs into an atlas that grows and,
 * once full, starts again. Measuring and drawing both go through sized(), which keeps one cache
 * per clamped pixel size, and face_for(), which picks the face that has the character. A face
 * holds a single pixel size at a time, so set_face_size() must run before a glyph is loaded.
 */
#include "engine/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "engine/text/utf8.h"

namespace engine::text {
namespace {

// The width never changes: growing copies the old pixels in one run, which keeps rows in place
// only while both images are equally wide.
constexpr int kAtlasWidth = 512;
constexpr int kAtlasMaxHeight = 4096;
constexpr const char* kDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// FreeType starts on first use, and a failure is remembered as null. Nothing here shuts it down,
// so it still exists when cached fonts release their faces at exit.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// Fonts live for the whole run: one per file.
std::map<std::string, std::shared_ptr<Font>>& font_cache() {
  static std::map<std::string, std::shared_ptr<Font>> cache;
  return cache;
}

bool same_family(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

struct Font::SizeCache {
  SizeMetrics metrics;
  // -1 means not measured yet, so a real width of 0 still counts as cached.
  std::array<float, 128> ascii_advance;
  std::unordered_map<char32_t, float> advance;
  std::unordered_map<char32_t, Glyph> glyphs;
  SizeCache() { ascii_advance.fill(-1.0f); }
};

Font::~Font() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

int Font::clamp_size(int size) { return std::clamp(size, kMinFontSize, kMaxFontSize); }

std::string Font::find_family_file(const std::string& family) {
  static const bool ready = [] {
    if (!FcInit()) return false;
    // The configuration lives for the run; give it back at exit.
    std::atexit(FcFini);
    return true;
  }();
  if (!ready) return {};
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  std::string file;
  if (match) {
    // fontconfig always answers with something; only an exact family counts.
    FcChar8* fam = nullptr;
    FcChar8* path = nullptr;
    bool ok = false;
    // A font can carry several family names, so each is compared, ignoring case.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
      if (same_family(reinterpret_cast<const char*>(fam), family)) ok = true;
    // The string belongs to the matched pattern and has to be copied before that is destroyed.
    if (ok && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return file;
}

// The cache key is the path exactly as given. Failures are not stored, so a later call tries the
// file again.
std::shared_ptr<Font> Font::from_file(const std::string& path) {
  auto& cache = font_cache();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  FT_Library lib = library();
  if (!lib) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path.c_str(), 0, &face) != 0 || !face) return nullptr;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  std::shared_ptr<Font> f(new Font());
  f->face_ = face;
  f->path_ = path;
  f->family_ = face->family_name ? face->family_name : "";
  f->reset_atlas(256);
  cache[path] = f;
  return f;
}

std::shared_ptr<Font> Font::default_font() {
  static std::shared_ptr<Font> font = [] {
    std::string file = find_family_file("DejaVu Sans");
    std::shared_ptr<Font> f = file.empty() ? nullptr : from_file(file);
    if (!f) f = from_file(kDejaVuPath);
    return f;
  }();
  return font;
}

std::shared_ptr<Font> Font::find(const std::vector<std::string>& families) {
  for (const auto& fam : families) {
    std::string file = find_family_file(fam);
    if (file.empty()) continue;
    if (auto f = from_file(file)) {
      auto def = default_font();
      // The default font must not become its own fallback: has_glyph() would recurse without end
      // on a missing character.
      if (f != def) f->fallback_ = def;
      return f;
    }
  }
  return default_font();
}

bool Font::has_glyph(char32_t cp) const {
  if (FT_Get_Char_Index(static_cast<FT_Face>(face_), cp) != 0) return true;
  return fallback_ && fallback_->has_glyph(cp);
}

void Font::set_face_size(int size) {
  if (face_size_ == size) return;
  FT_Set_Pixel_Sizes(static_cast<FT_Face>(face_), 0, static_cast<FT_UInt>(size));
  face_size_ = size;
}

// Index 0 is FreeType's missing glyph. When neither face has the character, this font's own index
// 0 is used.
void* Font::face_for(char32_t cp, int size, unsigned int& index) {
  index = FT_Get_Char_Index(static_cast<FT_Face>(face_), cp);
  if (index == 0 && fallback_) {
    unsigned int fi = FT_Get_Char_Index(static_cast<FT_Face>(fallback_->face_), cp);
    if (fi != 0) {
      // Going through the fallback's own method keeps its face_size_ right for everyone sharing
      // that font.
      fallback_->set_face_size(size);
      index = fi;
      return fallback_->face_;
    }
  }
  set_face_size(size);
  return face_;
}

Font::SizeCache& Font::sized(int size) {
  auto& slot = sizes_[size];
  if (!slot) {
    slot = std::make_unique<SizeCache>();
    set_face_size(size);
    const FT_Size_Metrics& m = static_cast<FT_Face>(face_)->size->metrics;
    // FreeType gives these in 1/64 pixel, so 960 becomes 15.0. The descender is negative below the
    // baseline and is flipped.
    slot->metrics.ascent = static_cast<float>(m.ascender) / 64.0f;
    slot->metrics.descent = static_cast<float>(-m.descender) / 64.0f;
    slot->metrics.line_height = std::ceil(static_cast<float>(m.height) / 64.0f);
  }
  return *slot;
}

SizeMetrics Font::metrics(int size) { return sized(clamp_size(size)).metrics; }

float Font::advance(char32_t cp, int size) {
  size = clamp_size(size);
  SizeCache& c = sized(size);
  if (cp < 128 && c.ascii_advance[cp] >= 0) return c.ascii_advance[cp];
  if (cp >= 128)
    if (auto it = c.advance.find(cp); it != c.advance.end()) return it->second;
  unsigned int index = 0;
  auto* face = static_cast<FT_Face>(face_for(cp, size, index));
  float adv = 0;
  // The load target matches the one in glyph(), so measured and drawn advances agree. A failed
  // load caches 0.
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0)
    adv = std::round(static_cast<float>(face->glyph->advance.x) / 64.0f);
  if (cp < 128)
    c.ascii_advance[cp] = adv;
  else
    c.advance[cp] = adv;
  return adv;
}

float Font::line_width(std::string_view text, int size) {
  float w = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = utf8_next(text, i);
    if (cp == '\n' || cp == '\r') continue;
    w += advance(cp, size);
  }
  return w;
}

Vec2 Font::measure(std::string_view text, int size) {
  float w = 0;
  int lines = 1;
  std::size_t start = 0;
  // Running one past the end measures the last line too. Empty text counts as one line, and a
  // trailing '\n' adds another.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      w = std::max(w, line_width(text.substr(start, i - start), size));
      if (i < text.size()) ++lines;
      start = i + 1;
    }
  }
  return {w, static_cast<float>(lines) * metrics(size).line_height};
}

void Font::wrap_line(std::string_view line, int size, float width, std::vector<std::string_view>& out) {
  // Greedy, word by word. The paragraph keeps its leading spaces; lines after a
  // break start at the next word.
  const std::size_t n = line.size();
  // ls and le bound the line being built and lw is its width; empty means it has no word yet,
  // first that the paragraph has none.
  std::size_t ls = 0, le = 0;
  float lw = 0;
  bool empty = true, first = true;
  std::size_t i = 0;
  while (i < n) {
    std::size_t ws = i;
    while (ws < n && line[ws] == ' ') ++ws;
    if (ws >= n) break;
    std::size_t we = ws;
    while (we < n && line[we] != ' ') ++we;
    const float gap = first ? line_width(line.substr(0, ws), size) : empty ? 0.0f : line_width(line.substr(le, ws - le), size);
    const float ww = line_width(line.substr(ws, we - ws), size);
    // With 10-pixel characters and width 50, "aa bbb cc" has 20 + 10 + 30 = 60 at the second word,
    // so "aa" is closed and "bbb" starts a line without the gap.
    if (!empty && lw + gap + ww > width) {
      out.push_back(line.substr(ls, le - ls));
      empty = true;
      lw = 0;
    }
    const std::size_t start = first ? 0 : ws;
    const float lead = first ? gap : empty ? 0.0f : gap;
    if (empty && lead + ww > width) {
      // A word too wide for a line of its own breaks between characters.
      std::size_t k = start, piece = start;
      float w = 0;
      while (k < we) {
        const std::size_t at = k;
        const float a = advance(utf8_next(line, k), size);
        // The test on at keeps at least one character per line, even one wider than the limit.
        // With 10-pixel characters and width 30, "abcdefg" gives "abc" and "def".
        if (w + a > width && at > piece) {
          out.push_back(line.substr(piece, at - piece));
          piece = at;
          w = 0;
        }
        w += a;
      }
      // The tail, "g" in that case, stays open so that following words can join it.
      ls = piece;
      lw = w;
    } else {
      if (empty) ls = start;
      lw += lead + ww;
    }
    le = we;
    empty = false;
    first = false;
    i = we;
  }
  // Trailing spaces are dropped, but a paragraph of only spaces is kept whole so that it still
  // takes up a line.
  if (!empty) out.push_back(line.substr(ls, le - ls));
  else if (first) out.push_back(line);
}

std::vector<std::string_view> Font::wrap(std::string_view text, int size, float width) {
  std::vector<std::string_view> out;
  std::size_t para = 0;
  while (true) {
    std::size_t nl = text.find('\n', para);
    std::string_view line = text.substr(para, nl == std::string_view::npos ? std::string_view::npos : nl - para);
    if (width <= 0 || line_width(line, size) <= width) {
      out.push_back(line);
    } else {
      wrap_line(line, size, width, out);
    }
    if (nl == std::string_view::npos) break;
    para = nl + 1;
  }
  return out;
}

// Cached glyph entries are left alone, so resetting an atlas in use also requires clearing them.
// The texture object is reused, which keeps pointers from atlas() current.
void Font::reset_atlas(int height) {
  Image img(kAtlasWidth, height, Color(1, 1, 1, 0));
  if (!atlas_) {
    atlas_ = Texture::from_image(std::move(img));
    atlas_->mipmaps = false;
    atlas_->repeat = false;
    atlas_->srgb = false;
    atlas_->filter = Texture::Filter::Linear;
  } else {
    atlas_->set_image(std::make_shared<Image>(std::move(img)));
  }
  shelf_x_ = 1;
  shelf_y_ = 1;
  shelf_h_ = 0;
}

// Fills rows from left to right with a one-pixel gap. A 10x12 glyph lands at (1, 1) and the next
// at x = 12; if the tallest in the row is 14, the next row starts at y = 1 + 14 + 1 = 16. Returns
// false when the glyph is too wide or the atlas may not double again.
bool Font::pack(int w, int h, int& x, int& y) {
  Image& img = *atlas_->image();
  if (w + 2 > img.width()) return false;
  if (shelf_x_ + w + 1 > img.width()) {
    shelf_y_ += shelf_h_ + 1;
    shelf_x_ = 1;
    shelf_h_ = 0;
  }
  while (shelf_y_ + h + 1 > atlas_->image()->height()) {
    const int old_h = atlas_->image()->height();
    if (old_h * 2 > kAtlasMaxHeight) return false;
    // Grow downwards: pixel coordinates of packed glyphs stay valid.
    auto grown = std::make_shared<Image>(kAtlasWidth, old_h * 2, Color(1, 1, 1, 0));
    std::copy(atlas_->image()->data().begin(), atlas_->image()->data().end(), grown->data().begin());
    atlas_->set_image(grown);
  }
  x = shelf_x_;
  y = shelf_y_;
  shelf_x_ += w + 1;
  shelf_h_ = std::max(shelf_h_, h);
  return true;
}

// The reference survives later insertions but not an atlas reset, which any call for a new glyph
// can trigger.
const Glyph& Font::glyph(char32_t cp, int size) {
  size = clamp_size(size);
  SizeCache& c = sized(size);
  if (auto it = c.glyphs.find(cp); it != c.glyphs.end()) return it->second;
  Glyph g;
  unsigned int index = 0;
  auto* face = static_cast<FT_Face>(face_for(cp, size, index));
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT);
    const FT_Bitmap& bm = slot->bitmap;
    g.advance = std::round(static_cast<float>(slot->advance.x) / 64.0f);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    // Blank glyphs and bitmaps that are not 8-bit gray keep their advance but get no atlas
    // rectangle.
    if (w > 0 && h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      int x = 0, y = 0;
      if (!pack(w, h, x, y)) {
        // Full: start over. Glyphs of every size are rasterised again on demand.
        for (auto& [sz, sc] : sizes_) sc->glyphs.clear();
        ++generation_;
        reset_atlas(256);
        pack(w, h, x, y);
      }
      auto& data = atlas_->image()->data();
      const int aw = atlas_->image()->width();
      for (int r = 0; r < h; ++r) {
        // Rows are pitch bytes apart, which may be more than the glyph's width.
        const unsigned char* src = bm.buffer + r * bm.pitch;
        // Only alpha, the fourth channel, is written. In a 512-wide atlas, row 2 and column 5 give
        // (2 * 512 + 5) * 4 + 3 = 4119.
        for (int col = 0; col < w; ++col) data[(static_cast<std::size_t>(y + r) * aw + x + col) * 4 + 3] = src[col];
      }
      atlas_->touch();
      g.x = x, g.y = y, g.w = w, g.h = h;
    }
  }
  // Blanks and failed loads are stored too, so they are not tried again on each draw.
  return sized(size).glyphs.emplace(cp, g).first->second;
}

}  // namespace engine::text
