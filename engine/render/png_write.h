#pragma once
#include <string>

#include "engine/render/image.h"

namespace engine {

// Writes the image as a PNG file (through name.tmp and a rename, so a failed write
// leaves an old file whole). False when the image is empty or the file cannot be written.
bool write_png(const std::string& path, const Image& image);

}  // namespace engine
