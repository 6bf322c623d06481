/*
 * Encodes an image into a temporary file beside the target, then renames it into place, removing
 * the temporary file when either step fails.
 */
#include "engine/render/png_write.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace engine {

bool write_png(const std::string& path, const Image& image) {
  if (image.empty() || path.empty()) return false;
  const std::string tmp = path + ".tmp";
  // Rows are tightly packed at 4 bytes per pixel: 100 pixels give a stride of 400.
  if (!stbi_write_png(tmp.c_str(), image.width(), image.height(), 4, image.data().data(), image.width() * 4)) {
    std::remove(tmp.c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace engine
