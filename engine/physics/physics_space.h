#pragma once
// Physics: collision bodies, character movement and queries.
//
// Overview
//   * One PhysicsSpace per World3D. The scene tree's root world has one, and so
//     has every offscreen world (a preview viewport), so bodies of a preview never
//     meet the game's. PhysicsSpace::of(node) returns the space of the node's world
//     (created on first use); bodies register there when they enter the tree and
//     leave when they exit.
//   * Nodes: StaticBody3D and CharacterBody3D (CollisionObject3D) carry
//     CollisionShape3D children that hold shape resources (shape_3d.h: box,
//     sphere, capsule with total height, cylinder, convex hull, triangle mesh).
//     SpringArm3D keeps a camera out of walls.
//   * Stepping: the first body that enters a tree installs the tree's physics step
//     hook, which steps every space of that tree at the start of each fixed tick,
//     before the nodes' _physics_process. A space can also be stepped by hand
//     (step) when no tree drives it. A step applies shape changes deferred from
//     the previous tick and brings moved bodies up to date.
//   * Bodies follow their nodes lazily: moving a node marks its body, and the
//     body is synced before the next query, move or step. Queries therefore always
//     see where nodes are now, including moves made earlier in the same tick.
//   * Only static and kinematic bodies exist: nothing is simulated, so a step costs
//     only the sync of what moved. CharacterBody3D::move_and_slide does the motion.
//   * Masks: a query or mover sees a body when (mask & body layer) != 0; layer N is
//     bit N-1. Exclusions are lists of node ids.
//   * Everything runs on the main thread.
//   * Results name bodies by pointer and id. A pointer is valid until the body is
//     freed (at the earliest, the end of the frame for queue_free); keep the id
//     (object_db::is_alive) to hold on to a hit across frames.
//   * Non-finite input (NaN, infinity) is refused at the door: queries with it
//     find nothing, and bodies keep their last valid place (see CharacterBody3D).
//   * Should something else own the tree's physics step hook, nothing breaks:
//     bodies are synced on demand by every query and move anyway.
//
// The physics library stays inside engine/physics/*.cpp: game code uses only these
// headers.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object_db.h"
#include "engine/math/transform.h"

namespace engine {

class Node;
class Node3D;
class SceneTree;
class Shape3D;
class CollisionObject3D;

namespace physics_detail {
struct SpaceImpl;
}

inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

// First hit of a ray.
struct RayHit {
  bool hit = false;
  CollisionObject3D* collider = nullptr;  // the body hit (a Node3D); valid this tick
  ObjectId collider_id = kInvalidObjectId;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};  // surface normal, turned to face the ray's origin
  float fraction = 1.0f;  // where along from..to the hit lies (0..1)
  explicit operator bool() const { return hit; }
};

// A body overlapping a shape.
struct ShapeHit {
  CollisionObject3D* collider = nullptr;
  ObjectId collider_id = kInvalidObjectId;
};

// Result of sweeping a convex shape.
struct MotionCast {
  bool hit = false;
  // The shape can move `safe` of the motion without touching anything; at
  // `unsafe` it would be in contact. Both are 1 when the path is clear.
  float safe = 1.0f;
  float unsafe = 1.0f;
  CollisionObject3D* collider = nullptr;
  ObjectId collider_id = kInvalidObjectId;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};  // facing back along the motion
};

class PhysicsSpace {
public:
  PhysicsSpace();
  ~PhysicsSpace();
  PhysicsSpace(const PhysicsSpace&) = delete;
  PhysicsSpace& operator=(const PhysicsSpace&) = delete;

  // The space of the node's 3D world, created on first use and hooked into the
  // node's tree; nullptr for a node outside any tree.
  static PhysicsSpace* of(const Node* node);

  // Steps by hand (a tree's hook does this each fixed tick for its spaces). With
  // no simulated bodies, `delta` only counts as a step.
  void step(double delta);
  // Joins `tree`'s physics step hook (idempotent; of() does it for you).
  void attach_to_tree(SceneTree* tree);
  std::uint64_t steps() const { return steps_; }

  // Queries ---------------------------------------------------------------------
  // The first body hit by the segment from..to. A convex body the segment starts
  // inside is not hit; triangle meshes are hit from either side. Non-finite input
  // finds nothing.
  RayHit intersect_ray(const Vec3& from, const Vec3& to, std::uint32_t mask = kAllLayers,
                       const std::vector<ObjectId>& exclude = {});
  // Bodies overlapping `shape` placed at `transform` (its scale scales the
  // shape), each listed once, at most max_results of them. Touching counts as
  // overlapping. Triangle meshes are surfaces: a shape wholly inside a closed
  // mesh does not overlap it.
  std::vector<ShapeHit> intersect_shape(const Shape3D& shape, const Transform3D& transform,
                                        std::uint32_t mask = kAllLayers, const std::vector<ObjectId>& exclude = {},
                                        int max_results = 32);
  // Sweeps a convex shape from `transform` by `motion`. A triangle mesh cannot
  // be swept (returns a clear path).
  MotionCast cast_motion(const Shape3D& shape, const Transform3D& transform, const Vec3& motion,
                         std::uint32_t mask = kAllLayers, const std::vector<ObjectId>& exclude = {});
  // Sweeps a sphere (what cameras and line-of-sight probes use).
  MotionCast cast_sphere(float radius, const Vec3& from, const Vec3& to, std::uint32_t mask = kAllLayers,
                         const std::vector<ObjectId>& exclude = {});

  // Bodies ----------------------------------------------------------------------
  std::size_t body_count() const { return bodies_.size(); }
  // Bodies currently in collision (on a layer with an enabled shape).
  std::size_t active_body_count() const;
  // Brings every moved body up to date now (queries and moves call it).
  void flush();

  // Internal (used by the physics nodes) --------------------------------------------
  physics_detail::SpaceImpl* _impl() const { return impl_.get(); }
  void _add_body(CollisionObject3D* body);
  void _remove_body(CollisionObject3D* body);
  void _mark_dirty(CollisionObject3D* body);
  bool _in_step() const { return in_step_; }
  // Bumped whenever something may have come to overlap a body without sweeping
  // there (a body placed, turned, grown, enabled or put back on a layer); movers
  // skip their overlap recovery while it has not changed.
  std::uint64_t _overlap_epoch() const { return overlap_epoch_; }
  void _bump_overlaps() { ++overlap_epoch_; }

private:
  std::unique_ptr<physics_detail::SpaceImpl> impl_;
  std::vector<CollisionObject3D*> bodies_;
  std::vector<CollisionObject3D*> dirty_;
  std::shared_ptr<void> registration_;  // keeps this space in its tree's step list
  SceneTree* tree_ = nullptr;
  std::uint64_t steps_ = 0;
  std::uint64_t overlap_epoch_ = 1;
  bool in_step_ = false;
};

// The space of the node's world, or nullptr outside a tree (same as PhysicsSpace::of).
inline PhysicsSpace* physics_space(const Node* node) { return PhysicsSpace::of(node); }

}  // namespace engine
