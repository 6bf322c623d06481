#pragma once
// A CPU image: RGBA8, rows top to bottom. Loading, saving, resizing, blending and
// SVG rasterising live in engine/render/image_io.h.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  // 0xRRGGBB or 0xRRGGBBAA given as a hex string "#rrggbb" is in image_io.
  static constexpr Color rgb8(int r, int g, int b, int a = 255) {
    return Color(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
  }
  // 0xRRGGBB written as a number, opaque.
  static constexpr Color hex(unsigned rgb) {
    return rgb8(static_cast<int>((rgb >> 16) & 0xff), static_cast<int>((rgb >> 8) & 0xff), static_cast<int>(rgb & 0xff));
  }
  glm::vec4 vec4() const { return {r, g, b, a}; }
  Color with_alpha(float alpha) const { return Color(r, g, b, alpha); }
  Color lerp(const Color& o, float t) const {
    return Color(r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t);
  }
  Color operator*(const Color& o) const { return Color(r * o.r, g * o.g, b * o.b, a * o.a); }
  bool operator==(const Color& o) const = default;
};

class Image {
public:
  Image() = default;
  Image(int width, int height, Color fill = Color(0, 0, 0, 0));

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  std::vector<std::uint8_t>& data() { return rgba_; }
  const std::vector<std::uint8_t>& data() const { return rgba_; }

  // Out-of-range coordinates are ignored (set) or read as transparent (get).
  void set_pixel(int x, int y, Color c);
  Color get_pixel(int x, int y) const;
  void fill(Color c);
  // Replaces the contents with `rgba` (width * height * 4 bytes).
  void assign(int width, int height, std::vector<std::uint8_t> rgba);

private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace engine
