#pragma once

#include <vector>

#include <glm/vec4.hpp>

namespace engine {

// Disjoint rectangles (x0, y0, x1, y1; ends exclusive) that together cover every
// one of `rects`, on a grid of `cell` texels inside a `size` x `size` map: a few
// large copies instead of many overlapping small ones. The cover may exceed the
// union by up to a cell at the edges.
std::vector<glm::ivec4> cover_rects(const std::vector<glm::ivec4>& rects, int size, int cell);

}  // namespace engine
