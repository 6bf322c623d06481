#pragma once
// Image decoding (PNG, JPEG and the other formats stb_image reads), filtered
// resizing, alpha blending, cropping, hex colours and the process-wide texture cache.
// Decoding goes through the system's stb library (libstb), which carries the
// compiled stb_image and stb_image_resize code; nothing here defines it again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/render/image.h"
#include "engine/render/texture.h"

namespace engine {

// Decoded as RGBA8. An empty image when the file is missing or not an image; the
// reason goes to `error` when given (nothing is logged).
Image load_image(const std::string& path, std::string* error = nullptr);
Image load_image_from_memory(const std::uint8_t* data, std::size_t size, std::string* error = nullptr);

// A copy scaled to width x height with a proper filter (box-like when shrinking,
// Catmull-Rom when growing); colour is filtered weighted by alpha so transparent
// pixels do not bleed their colour. Empty when either image size is not positive.
Image resized(const Image& src, int width, int height);

// Alpha-composites `src` over `dst` with src's top-left corner at (x, y) ("over" on
// straight alpha). Parts outside `dst` are clipped.
void blend_image(Image& dst, const Image& src, int x, int y);
// Same, for a rectangle of one colour.
void blend_rect(Image& dst, int x, int y, int width, int height, Color color);
// The part of `src` inside the rectangle (clipped to the image; empty when outside).
Image cropped(const Image& src, int x, int y, int width, int height);

// "#rrggbb" or "#rrggbbaa" (the '#' is optional, either letter case). nullopt when
// the text is anything else.
std::optional<Color> color_from_hex(std::string_view hex);
// An HTML colour: 3, 4, 6 or 8 hexadecimal digits ("#rgb", "#rgba", "#rrggbb",
// "#rrggbbaa"; the '#' is optional). nullopt when the text is anything else.
std::optional<Color> color_from_html(std::string_view html);
// The same with a fallback for bad input.
Color color_hex(std::string_view hex, Color fallback = Color(0, 0, 0, 1));

// A texture for an image file (the path goes through the data path resolver), loaded
// once and kept for the whole run. A missing or broken file logs one line the first
// time and yields nullptr from then on.
std::shared_ptr<Texture> load_texture(const std::string& path);
// Forgets every cached texture (tests, or a data reload).
void clear_texture_cache();

}  // namespace engine
