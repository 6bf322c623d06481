#include "engine/render/cover_rects.h"

#include <algorithm>

namespace engine {

std::vector<glm::ivec4> cover_rects(const std::vector<glm::ivec4>& rects, int size, int cell) {
  std::vector<glm::ivec4> out;
  if (rects.empty() || size <= 0 || cell <= 0) return out;
  const int n = (size + cell - 1) / cell;
  std::vector<unsigned char> covered(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
  auto to_cell = [&](int v) { return std::clamp(v, 0, size); };
  for (const glm::ivec4& r : rects) {
    const int x0 = to_cell(r.x) / cell, y0 = to_cell(r.y) / cell;
    const int x1 = (to_cell(r.z) + cell - 1) / cell, y1 = (to_cell(r.w) + cell - 1) / cell;
    for (int y = y0; y < y1; ++y)
      std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(y) * n + x0, std::max(0, x1 - x0), 1);
  }
  // Runs of covered cells per row; a run equal to one in the row below grows that
  // rectangle instead of starting one.
  struct Open {
    int x0, x1, y0;
  };
  std::vector<Open> open, next;
  auto close = [&](const Open& o, int y1) {
    out.emplace_back(o.x0 * cell, o.y0 * cell, std::min(o.x1 * cell, size), std::min(y1 * cell, size));
  };
  for (int y = 0; y <= n; ++y) {
    next.clear();
    for (int x = 0; y < n && x < n;) {
      if (!covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x)]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < n && covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(end)])
        ++end;
      next.push_back({x, end, y});
      x = end;
    }
    // Both lists are in x order: carry over the rectangles whose run continues.
    std::size_t j = 0;
    for (const Open& o : open) {
      while (j < next.size() && next[j].x0 < o.x0) ++j;
      if (j < next.size() && next[j].x0 == o.x0 && next[j].x1 == o.x1) next[j].y0 = o.y0;
      else close(o, y);
    }
    open.swap(next);
  }
  return out;
}

}  // namespace engine
