#pragma once
// A shape attached to a body: a direct child of a CollisionObject3D (StaticBody3D,
// CharacterBody3D) holding a shape resource. Its local transform places the shape
// in the body; the body's global scale (e.g. a rock's mesh node scale) scales it.
//
// `disabled` takes the shape out of collisions. A change made while the tree runs
// its fixed tick (the physics step and every _physics_process callback) takes
// effect at the end of that frame, so one tick's callbacks all see the same
// shapes; outside the tick it applies at once. disabled() reports the requested value,
// is_disabled_in_physics() what the physics currently uses.
#include <memory>

#include "engine/physics/shape_3d.h"
#include "engine/scene/node3d.h"

namespace engine {

class CollisionObject3D;

class CollisionShape3D : public Node3D {
  VM_NODE_CLASS(CollisionShape3D)
public:
  explicit CollisionShape3D(std::string name = "CollisionShape3D", std::shared_ptr<Shape3D> shape = nullptr);
  ~CollisionShape3D() override;

  const std::shared_ptr<Shape3D>& shape() const { return shape_; }
  void set_shape(std::shared_ptr<Shape3D> shape);

  bool disabled() const { return disabled_; }
  void set_disabled(bool disabled);
  bool is_disabled_in_physics() const { return applied_disabled_; }

  // The body this shape belongs to (its parent), if any.
  CollisionObject3D* body() const;

  // Internal: the resource's parameters changed.
  void _shape_changed();
  void _apply_disabled();

protected:
  CollisionShape3D(const CollisionShape3D& other);
  void _enter_tree() override;
  void _exit_tree() override;
  void _transform_changed() override;

private:
  void notify_body();

  std::shared_ptr<Shape3D> shape_;
  bool disabled_ = false;
  bool applied_disabled_ = false;
  bool apply_pending_ = false;
  bool registered_ = false;
};

}  // namespace engine
