/*
 * Keeps pixels in one packed byte array where pixel (x, y) starts at byte (y * width + x) * 4.
 * Float colours are converted to bytes on the way in and back to 0..1 on the way out.
 */
#include "engine/render/image.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
// Clamps, then rounds to nearest: 0.5 gives 127.5 and is stored as 128, which get_pixel returns as
// about 0.502.
std::uint8_t to8(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

Image::Image(int width, int height, Color fill_color) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  rgba_.resize(static_cast<std::size_t>(width_) * height_ * 4);
  fill(fill_color);
}

void Image::set_pixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
  rgba_[i] = to8(c.r);
  rgba_[i + 1] = to8(c.g);
  rgba_[i + 2] = to8(c.b);
  rgba_[i + 3] = to8(c.a);
}

Color Image::get_pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color(0, 0, 0, 0);
  std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
  return Color(rgba_[i] / 255.0f, rgba_[i + 1] / 255.0f, rgba_[i + 2] / 255.0f, rgba_[i + 3] / 255.0f);
}

void Image::fill(Color c) {
  const std::uint8_t px[4] = {to8(c.r), to8(c.g), to8(c.b), to8(c.a)};
  for (std::size_t i = 0; i < rgba_.size(); i += 4) std::copy(px, px + 4, rgba_.begin() + static_cast<long>(i));
}

void Image::assign(int width, int height, std::vector<std::uint8_t> rgba) {
  // A size that is not positive, or does not match the byte count, empties the image instead of
  // keeping the old contents.
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) {
    width_ = height_ = 0;
    rgba_.clear();
    return;
  }
  width_ = width;
  height_ = height;
  rgba_ = std::move(rgba);
}

}  // namespace engine
