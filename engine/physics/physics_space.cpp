/*
 * Answers ray, overlap and sweep queries against a Bullet collision world. Changed bodies collect
 * in dirty_, and flush() syncs them; step() and the queries call it before the world is read. A
 * Filter picks the objects a query sees. Convex sweeps go through sweep(), which carries one best
 * hit across all candidates, while cast_sphere() ends in cast_motion() or, without a radius, in
 * intersect_ray(). attach_to_tree() puts the space on a list kept in the tree's root world, and
 * one hook per tree steps that list.
 */
#include "engine/physics/physics_space.h"

#include <algorithm>
#include <cstdio>

#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_internal.h"

#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include "engine/scene/scene_tree.h"
#include "engine/scene/world3d.h"

namespace engine {

using namespace physics_detail;

namespace {

// The spaces of one tree, stepped by the tree's physics hook. Kept in the root
// world, so it goes away with the tree.
struct TreeSpaces {
  // Not owned: a space's registration_ erases its pointer from here when the space dies or changes
  // trees.
  std::vector<PhysicsSpace*> spaces;
};
struct PhysicsStepLink {
  // Shared so that the hook and the registrations can hold weak pointers and notice when the list
  // is gone.
  std::shared_ptr<TreeSpaces> list = std::make_shared<TreeSpaces>();
  bool hooked = false;
};

// Overriding needsCollision() replaces Bullet's own group and mask test, so the Filter alone
// decides what the ray sees.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  Filter filter;
  RayCallback(const btVector3& a, const btVector3& b, const Filter& f) : ClosestRayResultCallback(a, b), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
};

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  Filter filter;
  SweepCallback(const btVector3& a, const btVector3& b, const Filter& f) : ClosestConvexResultCallback(a, b), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  // The library reports a shape already touching a surface as hit at 0 even when
  // it moves along or away from it; only surfaces the motion goes into count.
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool world_normal) override {
    const btVector3 n = world_normal ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // The motion is not normalised, so the limit is on the distance travelled into the surface.
    // Moving (1,0,0) over a floor with normal (0,1,0) gives 0 and is skipped; a wall with normal
    // (-1,0,0) gives -1 and counts. Returning the current fraction leaves the search range as it
    // was.
    if (n.dot(m_convexToWorld - m_convexFromWorld) > -1e-6f * n.length()) return m_closestHitFraction;
    return ClosestConvexResultCallback::addSingleResult(r, world_normal);
  }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  Filter filter;
  const btCollisionObject* query;
  std::vector<ShapeHit>* out;
  std::size_t max;
  OverlapCallback(const Filter& f, const btCollisionObject* q, std::vector<ShapeHit>* o, std::size_t m)
      : filter(f), query(q), out(o), max(m) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return out->size() < max && filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    // Bullet may also report points that are close but still apart; a distance of exactly 0 counts
    // as overlap.
    if (cp.getDistance() > 0.0f || out->size() >= max) return 0;
    // The probe can arrive on either side of the pair.
    const btCollisionObject* other = a->getCollisionObject() == query ? b->getCollisionObject() : a->getCollisionObject();
    CollisionObject3D* body = body_of(other);
    if (!body) return 0;
    // One body can produce many contact points, so max counts bodies and not contacts.
    for (auto& h : *out)
      if (h.collider == body) return 0;
    out->push_back({body, body->id()});
    return 0;
  }
};

}  // namespace

namespace physics_detail {

namespace {

// Sweeps against one triangle mesh, culling triangles whose plane the shape cannot
// reach during the motion: a standing character touches only a few of the
// triangles under its bounds, and the exact cast is the expensive part.
struct MeshSweep : btTriangleCallback {
  const btConvexShape* shape;
  btTransform from, to;
  btVector3 motion;
  btTransform mesh;  // mesh local -> world
  const btCollisionObject* object;
  SweepResult* best;

  btVector3 support(const btVector3& dir) const {
    // Multiplying the vector from the left applies the transposed basis, which turns the world
    // direction into the shape's frame; `from` then brings the found point back to world space.
    return from * shape->localGetSupportingVertex(dir * from.getBasis());
  }

  void processTriangle(btVector3* tri, int, int) override {
    const btVector3 a = mesh * tri[0], b = mesh * tri[1], c = mesh * tri[2];
    btVector3 n = (b - a).cross(c - a);
    const btScalar n2 = n.length2();
    // A triangle without area has no usable normal, and the division below would blow up.
    if (n2 < 1e-20f) return;
    n /= btSqrt(n2);
    // lo and hi are the signed distances of the shape's lowest and highest points from the
    // triangle's plane. With lo = 0.5 and a motion of 0.3 straight at the front, 0.5 > 0.302 and
    // the triangle is skipped. A shape that straddles the plane has lo <= 0 <= hi and passes both
    // tests.
    const btScalar lo = n.dot(support(-n) - a);
    const btScalar hi = n.dot(support(n) - a);
    const btScalar toward = -n.dot(motion);  // approach speed from the front side
    constexpr btScalar slack = 0.002f;
    if (lo > 0 && lo > toward + slack) return;
    if (hi < 0 && -hi > -toward + slack) return;
    // The same along each edge's outward normal in the triangle's plane: a shape
    // beside the triangle that does not move toward it cannot touch it.
    const btVector3* corners[3] = {&a, &b, &c};
    for (int e = 0; e < 3; ++e) {
      const btVector3& p = *corners[e];
      // Edge cross n points out of the triangle because n follows the same winding: for a =
      // (0,0,0), b = (1,0,0), c = (0,1,0), n is +z and edge ab gives (0,-1,0), away from c.
      const btVector3 out = (*corners[(e + 1) % 3] - p).cross(n);
      const btScalar len = out.length();
      if (len < 1e-12f) continue;
      const btVector3 m = out / len;
      if (m.dot(support(-m) - p) > -m.dot(motion) + slack) return;
    }

    btTriangleShape triangle(a, b, c);
    triangle.setMargin(0);
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btContinuousConvexCollision cast(shape, &triangle, &simplex, &epa);
    btConvexCast::CastResult result;
    result.m_fraction = best->hit ? best->fraction : btScalar(1);
    // The corners are already in world space, so the triangle itself stays at the identity for the
    // whole cast.
    const btTransform identity = btTransform::getIdentity();
    if (!cast.calcTimeOfImpact(from, to, identity, identity, result)) return;
    if (result.m_normal.length2() <= 1e-4f) return;
    // `best` is shared with the other triangles and bodies of this sweep, so only a strictly
    // closer hit may replace it; on a tie the earlier one stays.
    if (best->hit && result.m_fraction >= best->fraction) return;
    btVector3 hn = result.m_normal.normalized();
    // The triangle can be met from either side, so the normal is turned against the motion
    // whatever the winding.
    if (hn.dot(motion) > 0) hn = -hn;
    // Touching a surface the motion runs along is no hit.
    if (hn.dot(motion) > -1e-6f * motion.length()) return;
    best->hit = true;
    best->fraction = result.m_fraction;
    best->normal = hn;
    best->point = result.m_hitPoint;
    best->object = object;
  }
};

struct Candidates : btBroadphaseAabbCallback {
  const Filter* filter;
  std::vector<const btCollisionObject*>* out;
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (filter->accepts(o)) out->push_back(o);
    return true;
  }
};

}  // namespace

SweepResult sweep(const btCollisionWorld& world, const btConvexShape* shape, const btTransform& from,
                  const btVector3& motion, const Filter& filter) {
  SweepResult best;
  // Motions shorter than 1e-7 report no hit, even if the shape already overlaps something. Callers
  // can therefore divide by the motion's length after a hit.
  if (motion.length2() < 1e-14f) return best;
  btTransform to = from;
  to.setOrigin(from.getOrigin() + motion);

  btVector3 lo, hi;
  shape->getAabb(from, lo, hi);
  // The shape only translates, so the box around its start and end bounds covers the whole path:
  // bounds 0..1 moved by 3 give 0..4.
  btVector3 swept_lo = lo, swept_hi = hi;
  swept_lo.setMin(lo + motion);
  swept_hi.setMax(hi + motion);

  // Keeps its capacity between calls to avoid an allocation per sweep. Nothing inside the loop
  // below may call sweep() on the same thread, as that would clear the list being walked.
  thread_local std::vector<const btCollisionObject*> candidates;
  candidates.clear();
  Candidates collect;
  collect.filter = &filter;
  collect.out = &candidates;
  const_cast<btCollisionWorld&>(world).getBroadphase()->aabbTest(swept_lo, swept_hi, collect);

  for (const btCollisionObject* o : candidates) {
    const btCollisionShape* cs = o->getCollisionShape();
    if (!cs) continue;
    // A compound is not concave in Bullet's terms, so it takes the objectQuerySingle() path below,
    // which visits its children.
    if (cs->isConcave()) {
      const btTransform& mesh = o->getWorldTransform();
      btVector3 mlo, mhi;
      // Triangles are stored in the mesh's own frame, so the swept box is moved there. The result
      // is again axis-aligned and may grow under rotation, which costs extra triangles but loses
      // none.
      btTransformAabb(swept_lo, swept_hi, 0, mesh.inverse(), mlo, mhi);
      MeshSweep ms;
      ms.shape = shape;
      ms.from = from;
      ms.to = to;
      ms.motion = motion;
      ms.mesh = mesh;
      ms.object = o;
      ms.best = &best;
      static_cast<const btConcaveShape*>(cs)->processAllTriangles(&ms, mlo, mhi);
      continue;
    }
    SweepCallback cb(from.getOrigin(), to.getOrigin(), filter);
    // Starting from the best fraction so far lets the library drop farther hits early.
    if (best.hit) cb.m_closestHitFraction = best.fraction;
    btCollisionWorld::objectQuerySingle(shape, from, to, const_cast<btCollisionObject*>(o), cs,
                                        o->getWorldTransform(), cb, 0);
    if (cb.m_hitCollisionObject && (!best.hit || cb.m_closestHitFraction < best.fraction)) {
      best.hit = true;
      best.fraction = cb.m_closestHitFraction;
      best.normal = cb.m_hitNormalWorld;
      if (best.normal.length2() > 1e-12f) best.normal.normalize();
      if (best.normal.dot(motion) > 0.0f) best.normal = -best.normal;
      best.point = cb.m_hitPointWorld;
      best.object = o;
    }
  }
  best.fraction = std::max(0.0f, best.fraction);
  return best;
}

}  // namespace physics_detail

// With this on, Bullet's updateAabbs() would recompute the bounds of inactive objects too.
PhysicsSpace::PhysicsSpace() : impl_(std::make_unique<SpaceImpl>()) { impl_->world.setForceUpdateAllAabbs(false); }

PhysicsSpace::~PhysicsSpace() {
  // Walks a copy, so a body that unregisters during the loop does not disturb the iteration.
  // Objects leave the Bullet world while it still exists.
  auto bodies = bodies_;
  for (CollisionObject3D* b : bodies) {
    if (b->_impl()->in_world) impl_->world.removeCollisionObject(&b->_impl()->object);
    b->_space_destroyed();
  }
  bodies_.clear();
  dirty_.clear();
  registration_.reset();
}

PhysicsSpace* PhysicsSpace::of(const Node* node) {
  if (!node || !node->tree()) return nullptr;
  World3D* w = node->world_3d();
  if (!w) return nullptr;
  PhysicsSpace& s = w->get_or_create<PhysicsSpace>();
  s.attach_to_tree(node->tree());
  return &s;
}

void PhysicsSpace::attach_to_tree(SceneTree* tree) {
  if (!tree || tree == tree_) return;
  // Leaves the previous tree's list before joining the new one.
  registration_.reset();
  tree_ = tree;
  PhysicsStepLink& link = tree->root_world()->get_or_create<PhysicsStepLink>();
  std::shared_ptr<TreeSpaces> list = link.list;
  list->spaces.push_back(this);
  std::weak_ptr<TreeSpaces> weak = list;
  PhysicsSpace* self = this;
  // A shared_ptr runs its deleter even for a null pointer, so this acts as a scope guard that
  // takes the space off the list. The weak pointer covers a list that dies before the space.
  registration_ = std::shared_ptr<void>(nullptr, [weak, self](void*) {
    if (auto l = weak.lock()) std::erase(l->spaces, self);
  });
  if (!link.hooked) {
    link.hooked = true;
    tree->set_physics_step_hook([weak](double dt) {
      auto l = weak.lock();
      if (!l) return;
      // The list may change while spaces step. The copy keeps the iteration valid, and the search
      // makes sure a space removed meanwhile is not dereferenced; one added meanwhile waits for
      // the next tick.
      auto spaces = l->spaces;
      for (PhysicsSpace* s : spaces)
        if (std::find(l->spaces.begin(), l->spaces.end(), s) != l->spaces.end()) s->step(dt);
    });
  }
}

void PhysicsSpace::step(double /*delta*/) {
  // Lets code that runs during the sync tell a step from a flush requested by a query, through
  // _in_step().
  in_step_ = true;
  flush();
  in_step_ = false;
  ++steps_;
}

void PhysicsSpace::flush() {
  // A sync may dirty its body again (a broken transform put back): bounded rounds.
  for (int round = 0; round < 4 && !dirty_.empty(); ++round) {
    // Taking the list away lets _mark_dirty() append during the loop; those bodies belong to the
    // next round. Whatever is left after four rounds stays in dirty_ for the next flush.
    auto list = std::move(dirty_);
    dirty_.clear();
    for (CollisionObject3D* b : list)
      if (b->dirty_) b->_sync();
  }
}

std::size_t PhysicsSpace::active_body_count() const {
  const_cast<PhysicsSpace*>(this)->flush();
  std::size_t n = 0;
  for (auto* b : bodies_)
    if (b->_impl()->in_world) ++n;
  return n;
}

void PhysicsSpace::_add_body(CollisionObject3D* body) {
  if (std::find(bodies_.begin(), bodies_.end(), body) == bodies_.end()) bodies_.push_back(body);
}

void PhysicsSpace::_remove_body(CollisionObject3D* body) {
  // Both lists hold raw pointers, so a body that leaves must go from each of them.
  std::erase(bodies_, body);
  std::erase(dirty_, body);
}

// Does not check for duplicates; flush() looks at the body's own dirty_ flag before it syncs.
void PhysicsSpace::_mark_dirty(CollisionObject3D* body) { dirty_.push_back(body); }

// Queries ------------------------------------------------------------------------

RayHit PhysicsSpace::intersect_ray(const Vec3& from, const Vec3& to, std::uint32_t mask,
                                   const std::vector<ObjectId>& exclude) {
  RayHit out;
  if (!finite(from) || !finite(to) || glm::length(to - from) < 1e-6f || mask == 0) return out;
  flush();
  Filter f{mask, &exclude, nullptr};
  RayCallback cb(to_bt(from), to_bt(to), f);
  impl_->world.rayTest(to_bt(from), to_bt(to), cb);
  if (!cb.hasHit()) return out;
  out.collider = body_of(cb.m_collisionObject);
  // An object without a node gives a plain miss and not a half-filled hit.
  if (!out.collider) return RayHit{};
  out.hit = true;
  out.collider_id = out.collider->id();
  out.fraction = cb.m_closestHitFraction;
  out.point = from_bt(cb.m_hitPointWorld);
  Vec3 n = from_bt(cb.m_hitNormalWorld);
  if (glm::length(n) > 1e-6f) n = glm::normalize(n);
  // A surface struck from behind is flipped: direction (0,-1,0) with normal (0,-1,0) has dot 1 and
  // yields (0,1,0).
  if (glm::dot(n, to - from) > 0.0f) n = -n;
  out.normal = n;
  return out;
}

std::vector<ShapeHit> PhysicsSpace::intersect_shape(const Shape3D& shape, const Transform3D& transform,
                                                    std::uint32_t mask, const std::vector<ObjectId>& exclude,
                                                    int max_results) {
  std::vector<ShapeHit> out;
  if (max_results <= 0 || mask == 0 || !finite(transform)) return out;
  flush();
  ShapeInstance inst = build_instance(shape, transform.basis, transform.origin);
  if (!inst.shape) return out;
  btCollisionObject probe;
  probe.setCollisionShape(inst.shape);
  // No body lies in between, so the instance's local placement is already its world placement.
  // `inst` owns the shape and must outlive the contact test.
  probe.setWorldTransform(inst.local);
  Filter f{mask, &exclude, nullptr};
  OverlapCallback cb(f, &probe, &out, static_cast<std::size_t>(max_results));
  impl_->world.contactTest(&probe, cb);
  return out;
}

MotionCast PhysicsSpace::cast_motion(const Shape3D& shape, const Transform3D& transform, const Vec3& motion,
                                     std::uint32_t mask, const std::vector<ObjectId>& exclude) {
  MotionCast out;
  // The convex check must come before the static_cast to btConvexShape below, which is invalid for
  // a mesh.
  if (!shape.is_convex() || mask == 0 || !finite(transform) || !finite(motion)) return out;
  ShapeInstance inst = build_instance(shape, transform.basis, transform.origin);
  if (!inst.shape) return out;
  flush();
  Filter f{mask, &exclude, nullptr};
  SweepResult r = sweep(impl_->world, static_cast<btConvexShape*>(inst.shape), inst.local, to_bt(motion), f);
  if (!r.hit) return out;
  const float len = glm::length(motion);
  out.hit = true;
  out.unsafe = r.fraction;
  // Stops 0.001 units short of contact, expressed as a fraction. A motion of length 2 hit at 0.5
  // gives 0.5 - 0.0005 = 0.4995; for very short motions the clamp holds it at 0.
  out.safe = std::max(0.0f, r.fraction - 0.001f / len);
  out.collider = body_of(r.object);
  out.collider_id = out.collider ? out.collider->id() : kInvalidObjectId;
  out.point = from_bt(r.point);
  out.normal = from_bt(r.normal);
  return out;
}

MotionCast PhysicsSpace::cast_sphere(float radius, const Vec3& from, const Vec3& to, std::uint32_t mask,
                                     const std::vector<ObjectId>& exclude) {
  MotionCast out;
  if (!finite(from) || !finite(to) || !std::isfinite(radius) || mask == 0) return out;
  // A sphere without size is a ray. intersect_ray() refuses segments under 1e-6, so len is not
  // zero after a hit.
  if (radius <= 0.0f) {
    RayHit h = intersect_ray(from, to, mask, exclude);
    if (!h) return out;
    const float len = glm::length(to - from);
    out.hit = true;
    out.unsafe = h.fraction;
    out.safe = std::max(0.0f, h.fraction - 0.001f / len);
    out.collider = h.collider;
    out.collider_id = h.collider_id;
    out.point = h.point;
    out.normal = h.normal;
    return out;
  }
  SphereShape3D sphere(radius);
  return cast_motion(sphere, Transform3D::from_position(from), to - from, mask, exclude);
}

}  // namespace engine
