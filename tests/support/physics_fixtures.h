#pragma once
// Ground meshes for physics tests and benchmarks.
#include <cmath>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/transform.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"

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

inline constexpr float kWalkerRadius = 0.4f;
inline constexpr float kWalkerHeight = 1.8f;

// A body that walks at a set horizontal velocity and applies its own gravity,
// the way the game's creatures do. Its origin is at its feet.
class Walker : public engine::CharacterBody3D {
public:
  engine::Vec3 walk{0.0f};
  bool gravity = true;
  int ticks = 0, floor_ticks = 0;
  explicit Walker(std::string name = "Walker") : engine::CharacterBody3D(std::move(name)) {
    auto* cs = add<engine::CollisionShape3D>("Collision",
                                              std::make_shared<engine::CapsuleShape3D>(kWalkerRadius, kWalkerHeight));
    cs->set_position({0.0f, kWalkerHeight * 0.5f, 0.0f});
    set_physics_process(true);
  }
  void _physics_process(double dt) override {
    engine::Vec3 v = velocity();
    v.x = walk.x;
    v.z = walk.z;
    if (gravity) v.y = std::max(-30.0f, v.y - 9.8f * static_cast<float>(dt));
    set_velocity(v);
    move_and_slide();
    ++ticks;
    if (is_on_floor()) ++floor_ticks;
  }
};

}  // namespace test_support
