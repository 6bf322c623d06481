#pragma once
// Base of every physics body node (StaticBody3D, CharacterBody3D).
//
// A body collides through its direct CollisionShape3D children (shapes deeper in
// the subtree belong to no body). While the body is inside a scene tree it lives
// in the physics space of its 3D world (PhysicsSpace::of), and follows its node:
// moving, turning or scaling the node (or any ancestor) moves the body before the
// next physics query or step. Outside a tree it takes no part in anything.
//
// Visibility does not matter: a hidden body still collides (the cave mouth's
// invisible walls). To take a body out, put it on layer 0 or disable its shapes.
//
// Layers and masks are 32-bit: layer N (1..32) is bit N-1. A body is seen by a
// query or a mover when its layer shares a bit with their mask; it sees others
// through its own mask. A body on layer 0 is taken out of the space altogether
// (nothing finds it, at no cost); a body with mask 0 sees nothing when it moves.
// Both can change at any time, e.g. a defeated creature goes to layer 0 and mask 0.
//
// Collision exceptions are per pair: once A.add_collision_exception_with(B), A
// and B ignore each other in every move and in each other's queries.
//
// Copies (duplicate) carry layer, mask, exceptions and their shape children; the
// copy builds its own physics objects when it enters a tree. An exception that
// names an ancestor or a descendant of the original is re-aimed at the matching
// node of the copy; others keep naming the same body.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/node3d.h"

namespace engine {

class PhysicsSpace;
class CollisionShape3D;

namespace physics_detail {
struct BodyImpl;
// A reference to another node that survives duplication of a subtree: kept as a
// relative path when the target is an ancestor or descendant of the owner.
struct NodeLink {
  ObjectId id = kInvalidObjectId;
  std::string path;  // from the owner; empty when the link is by id only
};
}  // namespace physics_detail

class CollisionObject3D : public Node3D {
public:
  ~CollisionObject3D() override;

  // Layers ----------------------------------------------------------------------
  std::uint32_t collision_layer() const { return layer_; }
  std::uint32_t collision_mask() const { return mask_; }
  void set_collision_layer(std::uint32_t layer);
  void set_collision_mask(std::uint32_t mask);
  // Layer numbers 1..32; others are ignored (false / no change).
  bool collision_layer_value(int layer_number) const;
  bool collision_mask_value(int layer_number) const;
  void set_collision_layer_value(int layer_number, bool on);
  void set_collision_mask_value(int layer_number, bool on);

  // Exceptions ------------------------------------------------------------------
  void add_collision_exception_with(const Node* body);
  void remove_collision_exception_with(const Node* body);
  // Ids of the live bodies this one ignores.
  std::vector<ObjectId> collision_exceptions() const;
  // True when the pair ignores each other (either side listed the other).
  bool has_collision_exception_with(ObjectId other) const;

  // Space -----------------------------------------------------------------------
  // The physics space this body is registered in; nullptr outside a tree.
  PhysicsSpace* space() const { return space_; }
  // Whether the body currently takes part in collisions (in a space, on a layer,
  // with at least one enabled shape).
  bool is_in_physics() const;
  // The enabled shape children as the physics sees them (after deferred changes).
  std::vector<CollisionShape3D*> active_shapes() const;

  // Internal (the physics implementation's; game code has no use for these) -------
  physics_detail::BodyImpl* _impl() const { return impl_.get(); }
  // The node transform changed or a shape child changed: resync before next use.
  void _mark_dirty(bool shapes);
  // Brings the physics objects up to date with the node (called by the space).
  // `own_move` marks the sync of a body's own swept move, which cannot have made
  // it overlap anything.
  void _sync(bool own_move = false);
  void _space_destroyed();
  virtual bool _is_kinematic() const { return false; }

protected:
  explicit CollisionObject3D(std::string name);
  CollisionObject3D(const CollisionObject3D& other);

  void _enter_tree() override;
  void _exit_tree() override;
  void _ready() override;
  void _transform_changed() override;
  void _child_added(Node* child) override;
  void _child_removed(Node* child) override;

  std::uint32_t layer_ = 1;
  std::uint32_t mask_ = 1;

private:
  friend class PhysicsSpace;
  void resolve_links();
  void update_membership();
  bool rebuild_shapes();
  bool turns_freely() const;

  PhysicsSpace* space_ = nullptr;
  std::unique_ptr<physics_detail::BodyImpl> impl_;
  std::vector<physics_detail::NodeLink> exceptions_;
  bool links_unresolved_ = false;
  bool dirty_ = false;         // queued in the space's dirty list
  bool shapes_dirty_ = true;   // shape children need a rebuild check
  bool warned_bad_transform_ = false;
};

namespace physics_detail {
// Builds a link from `owner` to `target` (a path when one contains the other).
NodeLink make_link(const Node* owner, const Node* target);
// For a copy: keep only the path when there is one, else the id.
NodeLink copy_link(const NodeLink& link);
// Resolves a link from `owner`; nullptr when the target is gone or not found.
Node* resolve_link(const Node* owner, NodeLink& link);
}  // namespace physics_detail

}  // namespace engine
