#pragma once
// Ground meshes for physics tests and benchmarks.
#include <cmath>
#include <functional>
#include <vector>

#include "engine/math/transform.h"

namespace test_support {

// A height field as a triangle list: cols x rows cells of `cell` metres from
// (x0, z0), each cell split into two triangles along its (x1, z0)-(x0, z1) diagonal.
inline std::vector<engine::Vec3> grid_triangles(float x0, float z0, int cols, int rows, float cell,
                                                const std::function<float(float, float)>& height) {
  std::vector<engine::Vec3> out;
  out.reserve(static_cast<std::size_t>(cols) * rows * 6);
  auto v = [&](int i, int j) {
    const float x = x0 + i * cell, z = z0 + j * cell;
    return engine::Vec3(x, height(x, z), z);
  };
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < cols; ++i) {
      // Counter-clockwise seen from above, so the faces point up.
      out.push_back(v(i, j));
      out.push_back(v(i, j + 1));
      out.push_back(v(i + 1, j));
      out.push_back(v(i + 1, j));
      out.push_back(v(i, j + 1));
      out.push_back(v(i + 1, j + 1));
    }
  }
  return out;
}

// The gentle rolling ground the benchmarks and walking tests use.
inline float rolling_height(float x, float z) {
  return 2.0f * std::sin(x * 0.05f) * std::cos(z * 0.043f) + 0.8f * std::sin((x + z) * 0.11f);
}

}  // namespace test_support
