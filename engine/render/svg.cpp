/*
 * Renders SVG text with librsvg onto a cairo surface, then converts the pixels to packed RGBA
 * bytes. The file variant only resolves and reads the path before handing its text to the same
 * function. Failures caught here log to stderr and return an empty Image, and the C objects are
 * released by hand on each way out.
 */
#include "engine/render/svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/assets/asset_paths.h"

namespace engine {

namespace {
// Bounds the pixel buffer at 8192 * 8192 * 4 bytes, which is 256 MiB.
constexpr int kMaxSide = 8192;
}

Image rasterize_svg(std::string_view svg_text, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    std::fprintf(stderr, "svg: bad raster size %d x %d\n", width, height);
    return {};
  }
  GError* err = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg_text.data()), svg_text.size(), &err);
  if (!handle) {
    std::fprintf(stderr, "svg: cannot parse document: %s\n", err ? err->message : "unknown error");
    if (err) g_error_free(err);
    return {};
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
  const bool ok = rsvg_handle_render_document(handle, cr, &viewport, &err);
  cairo_destroy(cr);
  g_object_unref(handle);
  // Cairo records its errors on the surface, so rendering can report success while the surface is
  // bad; err is then null and the fallback text is used.
  if (!ok || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "svg: cannot render document: %s\n", err ? err->message : "cairo error");
    if (err) g_error_free(err);
    cairo_surface_destroy(surface);
    return {};
  }
  // Cairo requires pending drawing to be flushed before its pixels are read directly.
  cairo_surface_flush(surface);
  // Cairo keeps premultiplied ARGB in native-endian 32-bit words; undo the
  // premultiplication so the image holds straight alpha like every other image.
  const unsigned char* base = cairo_image_surface_get_data(surface);
  // Rows may be padded, so they are stepped by stride, not by width * 4.
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = row[x];
      // Shifting whole words gives the right channels on either byte order.
      const unsigned a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      std::uint8_t* o = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      // Avoids dividing by zero below; a fully transparent pixel has no colour to recover.
      if (a == 0) {
        o[0] = o[1] = o[2] = o[3] = 0;
        continue;
      }
      // Adding a / 2 rounds to nearest: c = 64 with a = 128 gives (16320 + 64) / 128 = 128. The
      // cap covers a channel larger than its alpha.
      auto un = [a](unsigned c) { return static_cast<std::uint8_t>(std::min(255u, (c * 255u + a / 2) / a)); };
      o[0] = un(r);
      o[1] = un(g);
      o[2] = un(b);
      o[3] = static_cast<std::uint8_t>(a);
    }
  }
  // The pixels have been copied out by now; base and row point into the surface and die with it.
  cairo_surface_destroy(surface);
  Image img;
  img.assign(width, height, std::move(rgba));
  return img;
}

Image rasterize_svg_file(const std::string& path, int width, int height) {
  const std::string resolved = resolve_data_path(path);
  std::ifstream in(resolved, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "svg: cannot open \"%s\"\n", resolved.c_str());
    return {};
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return rasterize_svg(text, width, height);
}

}  // namespace engine
