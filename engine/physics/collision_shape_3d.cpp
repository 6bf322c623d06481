/*
 * Links a shape resource to the parent body: a new resource, changed parameters or a moved node
 * reaches the body through notify_body(), which only marks it dirty. The resource counts this node
 * as a user only between _enter_tree() and _exit_tree(), and registered_ keeps the two calls
 * paired. A disabled change waits in disabled_ until _apply_disabled() or _exit_tree() copies it
 * to applied_disabled_.
 */
#include "engine/physics/collision_shape_3d.h"

#include "engine/physics/collision_object_3d.h"
#include "engine/scene/scene_tree.h"

namespace engine {

CollisionShape3D::CollisionShape3D(std::string name, std::shared_ptr<Shape3D> shape)
    : Node3D(std::move(name)), shape_(std::move(shape)) {}

CollisionShape3D::CollisionShape3D(const CollisionShape3D& o)
    : Node3D(o), shape_(o.shape_), disabled_(o.disabled_), applied_disabled_(o.disabled_) {}

CollisionShape3D::~CollisionShape3D() {
  if (registered_ && shape_) shape_->_remove_user(this);
}

CollisionObject3D* CollisionShape3D::body() const { return dynamic_cast<CollisionObject3D*>(parent()); }

void CollisionShape3D::set_shape(std::shared_ptr<Shape3D> shape) {
  if (shape == shape_) return;
  if (registered_ && shape_) shape_->_remove_user(this);
  shape_ = std::move(shape);
  if (registered_ && shape_) shape_->_add_user(this);
  notify_body();
}

void CollisionShape3D::set_disabled(bool d) {
  if (d == disabled_ && !apply_pending_) return;
  disabled_ = d;
  SceneTree* t = tree();
  if (t && t->in_physics_frame()) {
    if (!apply_pending_) {
      apply_pending_ = true;
      // Captures the id and not the pointer, since the node may be freed before the deferred call
      // runs.
      const ObjectId me = id();
      t->call_deferred([me] {
        if (auto* s = dynamic_cast<CollisionShape3D*>(object_db::get(me))) s->_apply_disabled();
      });
    }
    return;
  }
  _apply_disabled();
}

void CollisionShape3D::_apply_disabled() {
  apply_pending_ = false;
  // Disabling and enabling again within one tick ends with equal flags, so the body is not marked.
  if (applied_disabled_ == disabled_) return;
  applied_disabled_ = disabled_;
  notify_body();
}

void CollisionShape3D::_shape_changed() { notify_body(); }

void CollisionShape3D::_enter_tree() {
  if (shape_ && !registered_) shape_->_add_user(this);
  registered_ = true;
}

void CollisionShape3D::_exit_tree() {
  if (shape_ && registered_) shape_->_remove_user(this);
  registered_ = false;
  // A change still waiting for the end of the frame applies now: the node leaves.
  if (apply_pending_) {
    apply_pending_ = false;
    applied_disabled_ = disabled_;
  }
}

void CollisionShape3D::_transform_changed() {
  // The body compares local placements when it syncs, so a move of the body itself
  // costs no rebuild.
  notify_body();
}

void CollisionShape3D::notify_body() {
  if (auto* b = body()) b->_mark_dirty(true);
}

}  // namespace engine
