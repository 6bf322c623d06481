/*
 * Decodes image bytes, edits pixels on the CPU, parses hex colours and caches textures. A file
 * goes from load_texture through load_image to load_image_from_memory, which checks the header
 * before decoding and hands the decoder's buffer to from_stbi. Failures come back as an empty
 * Image, nullopt or a null texture, and the loaders can also give a reason. The texture cache is
 * the one piece of state kept between calls.
 */
#include "engine/render/image_io.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <vector>

#include "engine/assets/asset_paths.h"

namespace engine {
namespace {

// Images beyond this many pixels are refused: a hostile header could otherwise ask
// for gigabytes.
constexpr long long kMaxPixels = 8192LL * 8192LL;

// Takes ownership of px and frees it on both paths where it is not null. The Image gets its own
// copy of the pixels.
Image from_stbi(unsigned char* px, int w, int h, std::string* error) {
  Image img;
  if (!px) {
    if (error) *error = stbi_failure_reason() ? stbi_failure_reason() : "unknown image format";
    return img;
  }
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) {
    stbi_image_free(px);
    if (error) *error = "image too large";
    return img;
  }
  const std::size_t n = static_cast<std::size_t>(w) * h * 4;
  img.assign(w, h, std::vector<std::uint8_t>(px, px + n));
  stbi_image_free(px);
  return img;
}

// Reads the size from the header alone, so an oversized image is refused before the decoder
// allocates its pixels.
bool header_ok(const stbi_uc* data, int size, std::string* error) {
  int w = 0, h = 0, c = 0;
  if (!stbi_info_from_memory(data, size, &w, &h, &c)) {
    if (error) *error = stbi_failure_reason() ? stbi_failure_reason() : "unknown image format";
    return false;
  }
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) {
    if (error) *error = "image too large";
    return false;
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Image load_image_from_memory(const std::uint8_t* data, std::size_t size, std::string* error) {
  // stb takes the length as an int, so a longer buffer is refused before the cast below could
  // truncate it.
  if (!data || size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    if (error) *error = size == 0 ? "no data" : "file too large";
    return {};
  }
  const int n = static_cast<int>(size);
  if (!header_ok(data, n, error)) return {};
  int w = 0, h = 0, comp = 0;
  // The final 4 makes stb expand the pixels to RGBA; comp receives the file's own channel count,
  // which may differ.
  unsigned char* px = stbi_load_from_memory(data, n, &w, &h, &comp, 4);
  return from_stbi(px, w, h, error);
}

Image load_image(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "file not found";
    return {};
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return load_image_from_memory(bytes.data(), bytes.size(), error);
}

Image resized(const Image& src, int width, int height) {
  if (src.empty() || width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixels) return {};
  if (width == src.width() && height == src.height()) return src;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  // Alpha is channel 3 and not premultiplied: stb weights colour by alpha itself.
  int ok = stbir_resize_uint8_generic(src.data().data(), src.width(), src.height(), src.width() * 4, out.data(),
                                      width, height, width * 4, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                                      STBIR_COLORSPACE_LINEAR, nullptr);
  if (!ok) return {};
  Image img;
  img.assign(width, height, std::move(out));
  return img;
}

namespace {
// "Over" for one pixel, straight alpha, values 0..255 held as floats.
inline void over(std::uint8_t* d, float sr, float sg, float sb, float sa) {
  // sa is 0..1 while the colours are 0..255. Leaving at zero also keeps oa above zero, which mix
  // divides by.
  if (sa <= 0.0f) return;
  const float da = d[3] / 255.0f;
  const float oa = sa + da * (1.0f - sa);
  auto mix = [&](float s, std::uint8_t dc) {
    // Weights each colour by its share of the resulting alpha: 200 at alpha 0.5 over an opaque 100
    // gives (100 + 50) / 1 = 150, and over a fully transparent pixel (100 + 0) / 0.5 = 200.
    float v = (s * sa + dc * da * (1.0f - sa)) / oa;
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
  };
  d[0] = mix(sr, d[0]);
  d[1] = mix(sg, d[1]);
  d[2] = mix(sb, d[2]);
  d[3] = static_cast<std::uint8_t>(std::lround(std::clamp(oa, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

void blend_image(Image& dst, const Image& src, int x, int y) {
  if (dst.empty() || src.empty()) return;
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(dst.width(), x + src.width()), y1 = std::min(dst.height(), y + src.height());
  auto& dd = dst.data();
  const auto& sd = src.data();
  for (int py = y0; py < y1; ++py)
    for (int px = x0; px < x1; ++px) {
      // The loops run over the clipped destination, so subtracting the offset finds the source
      // pixel: with x = -3 the first column read is source column 3.
      const std::uint8_t* s = &sd[(static_cast<std::size_t>(py - y) * src.width() + (px - x)) * 4];
      std::uint8_t* d = &dd[(static_cast<std::size_t>(py) * dst.width() + px) * 4];
      over(d, s[0], s[1], s[2], s[3] / 255.0f);
    }
}

void blend_rect(Image& dst, int x, int y, int width, int height, Color c) {
  if (dst.empty() || width <= 0 || height <= 0) return;
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  // Added in 64 bits so that a huge width cannot overflow; the minimum with the image size fits an
  // int again.
  const int x1 = std::min<long long>(dst.width(), static_cast<long long>(x) + width);
  const int y1 = std::min<long long>(dst.height(), static_cast<long long>(y) + height);
  const float r = std::clamp(c.r, 0.0f, 1.0f) * 255.0f, g = std::clamp(c.g, 0.0f, 1.0f) * 255.0f,
              b = std::clamp(c.b, 0.0f, 1.0f) * 255.0f, a = std::clamp(c.a, 0.0f, 1.0f);
  auto& dd = dst.data();
  for (int py = y0; py < y1; ++py)
    for (int px = x0; px < x1; ++px) over(&dd[(static_cast<std::size_t>(py) * dst.width() + px) * 4], r, g, b, a);
}

Image cropped(const Image& src, int x, int y, int width, int height) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  // Clipping shrinks the result instead of padding it: x = -2 with width 5 keeps columns 0 to 2,
  // so the copy is three wide.
  const int x1 = std::min<long long>(src.width(), static_cast<long long>(x) + std::max(0, width));
  const int y1 = std::min<long long>(src.height(), static_cast<long long>(y) + std::max(0, height));
  if (x1 <= x0 || y1 <= y0) return {};
  const int w = x1 - x0, h = y1 - y0;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (int row = 0; row < h; ++row) {
    auto from = src.data().begin() + static_cast<long>((static_cast<std::size_t>(y0 + row) * src.width() + x0) * 4);
    std::copy(from, from + w * 4, out.begin() + static_cast<long>(static_cast<std::size_t>(row) * w * 4));
  }
  Image img;
  img.assign(w, h, std::move(out));
  return img;
}

std::optional<Color> color_from_hex(std::string_view hex) {
  if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  // Alpha starts at 255, so six digits give an opaque colour. Each pair makes one byte: "80" is 8
  // * 16 + 0 = 128.
  int v[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    v[i / 2] = hi * 16 + lo;
  }
  return Color::rgb8(v[0], v[1], v[2], v[3]);
}

std::optional<Color> color_from_html(std::string_view html) {
  if (!html.empty() && html.front() == '#') html.remove_prefix(1);
  if (html.size() != 3 && html.size() != 4) return color_from_hex(html);
  // Short forms: each digit stands for itself twice ("f80" is "ff8800").
  int v[4] = {15, 15, 15, 15};
  for (std::size_t i = 0; i < html.size(); ++i)
    if ((v[i] = hex_digit(html[i])) < 0) return std::nullopt;
  // n * 17 is n * 16 + n, the digit written twice: 8 becomes 136 (0x88). With three digits v[3] is
  // still 15, which becomes 255, opaque.
  return Color::rgb8(v[0] * 17, v[1] * 17, v[2] * 17, v[3] * 17);
}

Color color_hex(std::string_view hex, Color fallback) { return color_from_hex(hex).value_or(fallback); }

namespace {
std::unordered_map<std::string, std::shared_ptr<Texture>>& texture_cache() {
  static std::unordered_map<std::string, std::shared_ptr<Texture>> cache;
  return cache;
}
}  // namespace

std::shared_ptr<Texture> load_texture(const std::string& path) {
  const std::string resolved = resolve_data_path(path);
  auto& cache = texture_cache();
  if (auto it = cache.find(resolved); it != cache.end()) return it->second;
  std::string error;
  Image img = load_image(resolved, &error);
  std::shared_ptr<Texture> tex;
  if (img.empty()) {
    std::fprintf(stderr, "texture: cannot load \"%s\": %s\n", resolved.c_str(), error.c_str());
  } else {
    tex = Texture::from_image(std::move(img));
    tex->name = path;
  }
  // A failed load is stored as nullptr, which keeps the file from being read and logged again. The
  // key is the resolved path, so paths that resolve alike share one texture, named after the first
  // one asked for.
  cache.emplace(resolved, tex);
  return tex;
}

// Drops remembered failures as well, so those files are tried again. A texture still held
// elsewhere lives on, and the next load of its path makes a separate one.
void clear_texture_cache() { texture_cache().clear(); }

}  // namespace engine
