#pragma once
// A body that never moves by itself: ground, rocks, walls, buildings. Moving its
// node (or an ancestor) moves it; nothing pushes it.
#include "engine/physics/collision_object_3d.h"

namespace engine {

class StaticBody3D : public CollisionObject3D {
  VM_NODE_CLASS(StaticBody3D)
public:
  explicit StaticBody3D(std::string name = "StaticBody3D") : CollisionObject3D(std::move(name)) {}

protected:
  StaticBody3D(const StaticBody3D& other) = default;
};

}  // namespace engine
