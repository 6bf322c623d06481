#pragma once
#include "engine/scene/node3d.h"

namespace engine {

// Base of everything the renderer draws in 3D.
class VisualInstance3D : public Node3D {
  VM_NODE_CLASS(VisualInstance3D)
public:
  enum class ShadowCasting { Off, On, ShadowsOnly };
  explicit VisualInstance3D(std::string name = "VisualInstance3D") : Node3D(std::move(name)) {}

  ShadowCasting cast_shadow = ShadowCasting::On;
  // Hidden nearer than the begin distance, and beyond the end distance (0: always
  // drawn), fading over the end margin. Both measure from the node's origin, so
  // levels of one object with [0, a) and [a, b) ranges never show together.
  float visibility_range_begin = 0.0f;
  float visibility_range_end = 0.0f;
  float visibility_range_end_margin = 0.0f;
  std::uint32_t layers = 1;
};

}  // namespace engine
