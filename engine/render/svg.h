#pragma once
// SVG rasterising (librsvg + cairo) into straight-alpha RGBA images.
#include <string>
#include <string_view>

#include "engine/render/image.h"

namespace engine {

// Renders the document scaled to fit a width x height canvas (aspect kept, centred),
// on a transparent background. Malformed SVG or a bad size gives an empty image and
// one log line.
Image rasterize_svg(std::string_view svg_text, int width, int height);
// The same for a file (through the data path resolver).
Image rasterize_svg_file(const std::string& path, int width, int height);

}  // namespace engine
