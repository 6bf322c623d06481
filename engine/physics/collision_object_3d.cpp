/*
 * Mirrors a scene node into a Bullet collision object. Transform and shape-child changes only set
 * flags and queue the body; _sync later turns them into a placed object, rebuilt shapes and world
 * membership. is_in_physics and active_shapes flush the space first, so their answers include
 * changes still waiting. When a body is placed, reshaped or comes to see more, the space is told
 * through _bump_overlaps, so that movers look for overlaps again. Bullet holds raw pointers to the
 * object and shapes kept here, so they are detached before they are freed.
 */
#include "engine/physics/collision_object_3d.h"

#include <algorithm>
#include <cstdio>

#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_space.h"

namespace engine {

using namespace physics_detail;

namespace physics_detail {

// The id is always stored; a path is added only when one node contains the other. From A down to a
// grandchild C under B the path is "B/C", and from C up to A it is "../..". Unrelated nodes, or a
// node linked to itself, get the id alone.
NodeLink make_link(const Node* owner, const Node* target) {
  NodeLink link;
  if (!target) return link;
  link.id = target->id();
  if (!owner || owner == target) return link;
  std::string path;
  if (owner->is_ancestor_of(target)) {
    std::vector<const Node*> chain;
    for (const Node* n = target; n != owner; n = n->parent()) chain.push_back(n);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (!path.empty()) path += '/';
      path += (*it)->name();
    }
  } else if (target->is_ancestor_of(owner)) {
    for (const Node* n = owner; n != target; n = n->parent()) path += path.empty() ? ".." : "/..";
  }
  // Names need not be unique: keep the path only when it finds the same node.
  if (!path.empty() && owner->get_node(path) == target) link.path = std::move(path);
  return link;
}

// Dropping the id forces the copy to look the path up from its own place, where it finds its own
// relative and not the original's. A link without a path keeps the id and so goes on naming the
// same node.
NodeLink copy_link(const NodeLink& link) {
  NodeLink out = link;
  if (!out.path.empty()) out.id = kInvalidObjectId;
  return out;
}

// The path is searched only while the id is unknown, and a hit is written back into the link, so
// later calls go straight to the id lookup.
Node* resolve_link(const Node* owner, NodeLink& link) {
  if (link.id == kInvalidObjectId && !link.path.empty() && owner) {
    if (Node* n = owner->get_node(link.path)) link.id = n->id();
  }
  return link.id == kInvalidObjectId ? nullptr : object_db::get(link.id);
}

bool Filter::accepts(const btCollisionObject* other) const {
  const CollisionObject3D* b = body_of(other);
  if (!b || b == self) return false;
  // One shared bit is enough: layer 4 against mask 6 gives 4 and passes, layer 4 against mask 3
  // gives 0 and is refused.
  if ((b->collision_layer() & mask) == 0) return false;
  if (exclude && std::find(exclude->begin(), exclude->end(), b->id()) != exclude->end()) return false;
  // Both lists are asked because a pair is stored only on the side that added it.
  if (self && (self->has_collision_exception_with(b->id()) || b->has_collision_exception_with(self->id())))
    return false;
  return true;
}

}  // namespace physics_detail

CollisionObject3D::CollisionObject3D(std::string name)
    : Node3D(std::move(name)), impl_(std::make_unique<BodyImpl>()) {
  impl_->object.setUserPointer(this);
}

// The copy gets its own BodyImpl and no space, so nothing in Bullet is shared with the original.
// Path links cannot be resolved here, as the copy's relatives may not be attached yet; the flag
// leaves that to later calls.
CollisionObject3D::CollisionObject3D(const CollisionObject3D& o)
    : Node3D(o), layer_(o.layer_), mask_(o.mask_), impl_(std::make_unique<BodyImpl>()) {
  impl_->object.setUserPointer(this);
  for (auto& l : o.exceptions_) exceptions_.push_back(copy_link(l));
  links_unresolved_ = !exceptions_.empty();
}

// space_ is null here if the body has already left the tree or its space has gone. Otherwise the
// world still points at impl_->object and must let go of it before impl_ is destroyed.
CollisionObject3D::~CollisionObject3D() {
  if (space_) {
    if (impl_->in_world) space_->_impl()->world.removeCollisionObject(&impl_->object);
    space_->_remove_body(this);
  }
}

// Layers -------------------------------------------------------------------------

void CollisionObject3D::set_collision_layer(std::uint32_t layer) {
  if (layer == layer_) return;
  layer_ = layer;
  // Only a change to or from layer 0 adds or removes the object. Between two non-zero layers
  // nothing is touched, as Filter::accepts reads the current layer each time.
  update_membership();
}

void CollisionObject3D::set_collision_mask(std::uint32_t mask) {
  if (mask == mask_) return;
  mask_ = mask;
  if (space_) space_->_bump_overlaps();  // it may now see what it stands in
}

// The range test runs before the shift, which keeps the shift count within 0 to 31. Layer 3 reads
// bit 2, the value 4.
bool CollisionObject3D::collision_layer_value(int n) const { return n >= 1 && n <= 32 && (layer_ >> (n - 1)) & 1u; }
bool CollisionObject3D::collision_mask_value(int n) const { return n >= 1 && n <= 32 && (mask_ >> (n - 1)) & 1u; }

void CollisionObject3D::set_collision_layer_value(int n, bool on) {
  if (n < 1 || n > 32) return;
  const std::uint32_t bit = 1u << (n - 1);
  set_collision_layer(on ? (layer_ | bit) : (layer_ & ~bit));
}

void CollisionObject3D::set_collision_mask_value(int n, bool on) {
  if (n < 1 || n > 32) return;
  const std::uint32_t bit = 1u << (n - 1);
  set_collision_mask(on ? (mask_ | bit) : (mask_ & ~bit));
}

// Exceptions ---------------------------------------------------------------------

void CollisionObject3D::add_collision_exception_with(const Node* body) {
  if (!body || body == this) return;
  // Copied links may still hold only a path, and the duplicate test below compares ids.
  resolve_links();
  for (auto& l : exceptions_)
    if (l.id == body->id()) return;
  exceptions_.push_back(make_link(this, body));
}

void CollisionObject3D::remove_collision_exception_with(const Node* body) {
  if (!body) return;
  resolve_links();
  std::erase_if(exceptions_, [&](const NodeLink& l) { return l.id == body->id(); });
  // The pair may be overlapping already, which was ignored until now.
  if (space_) space_->_bump_overlaps();
  // The other side may hold the pair too.
  if (auto* other = dynamic_cast<CollisionObject3D*>(const_cast<Node*>(body))) {
    other->resolve_links();
    std::erase_if(other->exceptions_, [&](const NodeLink& l) { return l.id == id(); });
  }
}

std::vector<ObjectId> CollisionObject3D::collision_exceptions() const {
  const_cast<CollisionObject3D*>(this)->resolve_links();
  std::vector<ObjectId> out;
  for (auto& l : exceptions_)
    if (l.id != kInvalidObjectId && object_db::is_alive(l.id)) out.push_back(l.id);
  return out;
}

bool CollisionObject3D::has_collision_exception_with(ObjectId other) const {
  // This runs for every candidate pair in a filter, so the flag spares a walk over the links once
  // all are resolved.
  if (links_unresolved_) const_cast<CollisionObject3D*>(this)->resolve_links();
  for (auto& l : exceptions_)
    if (l.id == other) return true;
  return false;
}

void CollisionObject3D::resolve_links() {
  if (!links_unresolved_) return;
  bool all = true;
  for (auto& l : exceptions_) {
    resolve_link(this, l);
    if (l.id == kInvalidObjectId) all = false;
  }
  // Links whose path finds nothing yet are retried once the copy is in place.
  links_unresolved_ = !all;
}

// Space --------------------------------------------------------------------------

bool CollisionObject3D::is_in_physics() const {
  if (space_ && (dirty_ || shapes_dirty_)) space_->flush();
  return impl_->in_world;
}

std::vector<CollisionShape3D*> CollisionObject3D::active_shapes() const {
  if (space_ && (dirty_ || shapes_dirty_)) space_->flush();
  std::vector<CollisionShape3D*> out;
  for (auto& e : impl_->entries) out.push_back(e.node);
  return out;
}

void CollisionObject3D::_enter_tree() {
  resolve_links();
  space_ = PhysicsSpace::of(this);
  if (space_) {
    shapes_dirty_ = true;
    space_->_add_body(this);
    // _mark_dirty queues the body only while dirty_ is clear, so it is cleared first to make sure
    // of a place in the queue.
    dirty_ = false;
    _mark_dirty(true);
  }
}

// Tries again the links that found nothing when the body entered the tree.
void CollisionObject3D::_ready() { resolve_links(); }

void CollisionObject3D::_exit_tree() {
  if (!space_) return;
  if (impl_->in_world) space_->_impl()->world.removeCollisionObject(&impl_->object);
  impl_->in_world = false;
  space_->_remove_body(this);
  space_ = nullptr;
  dirty_ = false;
  // Release the instances: a chunk that leaves may never come back.
  impl_->object.setCollisionShape(nullptr);
  impl_->compound.reset();
  impl_->entries.clear();
  impl_->has_shape = false;
  shapes_dirty_ = true;
}

// Same clean-up as _exit_tree, but it makes no call on the space or its world, which are going
// away.
void CollisionObject3D::_space_destroyed() {
  impl_->in_world = false;
  impl_->object.setCollisionShape(nullptr);
  impl_->compound.reset();
  impl_->entries.clear();
  impl_->has_shape = false;
  space_ = nullptr;
  dirty_ = false;
  shapes_dirty_ = true;
}

void CollisionObject3D::_transform_changed() { _mark_dirty(false); }

void CollisionObject3D::_child_added(Node* child) {
  if (dynamic_cast<CollisionShape3D*>(child)) _mark_dirty(true);
}

void CollisionObject3D::_child_removed(Node* child) {
  (void)child;  // already detached: it may not be a shape any more by type tests
  _mark_dirty(true);
}

// dirty_ doubles as "already queued": a body moved three times before a flush is queued once.
// Outside a space only the shape flag is kept, for the next entry.
void CollisionObject3D::_mark_dirty(bool shapes) {
  if (shapes) shapes_dirty_ = true;
  if (space_ && !dirty_) {
    dirty_ = true;
    space_->_mark_dirty(this);
  }
}

void CollisionObject3D::_sync(bool own_move) {
  dirty_ = false;
  if (!space_) return;
  BodyImpl& im = *impl_;
  // Nothing moved since the last sync (a mark from a layer or shape change only).
  if (im.has_last_good && im.synced_version == transform_version() && !shapes_dirty_) {
    update_membership();
    return;
  }
  Transform3D g = global_transform();
  if (!finite(g)) {
    if (!warned_bad_transform_) {
      std::fprintf(stderr, "physics: body \"%s\" got a non-finite transform; kept at its last valid place\n",
                   name().c_str());
      warned_bad_transform_ = true;
    }
    if (im.has_last_good) {
      set_global_transform(im.last_good);
      // Writing the transform can mark the body dirty again through _transform_changed, but this
      // sync already takes in the restored place.
      dirty_ = false;
      g = global_transform();
    }
    if (!finite(g)) return;  // an ancestor is broken too: the physics keeps the old place
  }
  // Recorded only after the finite check, so the fallback above never restores a bad transform.
  // The version is read after any restoring, so it matches what was synced.
  im.last_good = g;
  im.has_last_good = true;
  im.synced_version = transform_version();

  Mat3 rot;
  Vec3 scale;
  decompose(g.basis, rot, scale);
  // The rigid transform holds only rotation and origin, so scale has to be built into the shapes.
  // The tolerance ignores rounding from decompose: 1.0 to 1.000005 keeps the shapes, 1.0 to 1.01
  // rebuilds them.
  if (glm::any(glm::greaterThan(glm::abs(scale - im.body_scale), Vec3(1e-5f)))) {
    im.body_scale = scale;
    shapes_dirty_ = true;
  }
  const btTransform before = im.rigid;
  im.rigid = to_bt(rot, g.origin);
  bool placed = false;
  if (shapes_dirty_) placed = rebuild_shapes();
  if (!own_move && im.in_world) {
    // Turning about its own vertical axis moves nothing of a body of round shapes on it.
    const bool turned = !(before.getBasis() == im.rigid.getBasis());
    const bool axis_kept = (before.getBasis().getColumn(1) - im.rigid.getBasis().getColumn(1)).length2() < 1e-12f;
    // A capsule character turning on the spot causes no new overlap search, while a box doing the
    // same does. A body not in the world is skipped here, because update_membership reports it
    // when it is added.
    placed = placed || before.getOrigin() != im.rigid.getOrigin() || (turned && !(axis_kept && turns_freely()));
  }
  if (placed && space_) space_->_bump_overlaps();

  // With one shape the object uses it directly, so the shape's offset goes into the object's
  // transform. With several, the compound's children carry the offsets. This comes before
  // update_membership so that the object enters the world at its new place.
  if (im.has_shape) {
    if (im.entries.size() == 1)
      im.object.setWorldTransform(im.rigid * im.entries[0].instance.local);
    else
      im.object.setWorldTransform(im.rigid);
  }
  update_membership();
  if (im.in_world) space_->_impl()->world.updateSingleAabb(&im.object);
}

bool CollisionObject3D::turns_freely() const {
  // Round shapes on the body's vertical axis: turning about it changes nothing.
  for (auto& e : impl_->entries) {
    const auto k = e.kind;
    const bool round = k == Shape3D::Kind::Sphere || k == Shape3D::Kind::Capsule || k == Shape3D::Kind::Cylinder;
    // Height is left out of the test, since a shape moved up or down stays on the axis. A sphere
    // at x = 0.5 would swing round it, so it fails.
    if (!round || e.position.x != 0.0f || e.position.z != 0.0f || e.rotation != Vec3(0.0f)) return false;
  }
  return true;
}

// Returns true when the object's shapes were replaced, and false when every old instance could be
// kept.
bool CollisionObject3D::rebuild_shapes() {
  shapes_dirty_ = false;
  BodyImpl& im = *impl_;
  std::vector<ShapeEntry> fresh;
  bool changed = false;
  std::size_t slot = 0;
  for (auto& c : children()) {
    auto* cs = dynamic_cast<CollisionShape3D*>(c.get());
    if (!cs || cs->is_disabled_in_physics() || !cs->shape()) continue;
    const Shape3D* res = cs->shape().get();
    // Reuse the instance when nothing it was built from moved.
    if (slot < im.entries.size()) {
      // slot advances with each entry kept or built, so children are compared in order. With A, B
      // and C, disabling B keeps A, then compares C with B's old entry and builds C anew.
      ShapeEntry& old = im.entries[slot];
      if (old.node == cs && old.resource == res && old.version == res->version() && old.position == cs->position() &&
          old.rotation == cs->rotation() && old.scale == cs->scale() && old.body_scale == im.body_scale) {
        fresh.push_back(std::move(old));
        ++slot;
        continue;
      }
    }
    changed = true;
    ShapeEntry e;
    e.node = cs;
    e.resource = res;
    e.kind = res->kind();
    e.version = res->version();
    e.position = cs->position();
    e.rotation = cs->rotation();
    e.scale = cs->scale();
    e.body_scale = im.body_scale;
    const Transform3D local = cs->transform();
    // The body's scale is applied to the child's basis and origin alike: with a body scale of 2 on
    // x, a child at x = 3 ends up at x = 6.
    Mat3 s(1.0f);
    s[0][0] = im.body_scale.x;
    s[1][1] = im.body_scale.y;
    s[2][2] = im.body_scale.z;
    e.instance = build_instance(*res, s * local.basis, s * local.origin);
    if (!e.instance.shape) continue;
    fresh.push_back(std::move(e));
    ++slot;
  }
  // The size test catches shapes lost from the end: with A, B and C, removing C leaves A and B
  // reused and changed still false, but 2 is not 3. The entries were moved into fresh, so they are
  // moved back before returning.
  if (!changed && fresh.size() == im.entries.size()) {
    im.entries = std::move(fresh);
    return false;
  }
  // Out of the world and off the old shapes before the old instances go.
  if (im.in_world) {
    space_->_impl()->world.removeCollisionObject(&im.object);
    im.in_world = false;
  }
  im.object.setCollisionShape(nullptr);
  im.compound.reset();
  im.entries = std::move(fresh);
  im.has_shape = !im.entries.empty();
  if (im.entries.size() == 1) {
    im.object.setCollisionShape(im.entries[0].instance.shape);
  } else if (im.entries.size() > 1) {
    im.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(im.entries.size()));
    for (auto& e : im.entries) im.compound->addChildShape(e.instance.local, e.instance.shape);
    im.object.setCollisionShape(im.compound.get());
  } else {
    im.object.setCollisionShape(nullptr);
  }
  im.object.setCollisionFlags(_is_kinematic() ? btCollisionObject::CF_KINEMATIC_OBJECT
                                              : btCollisionObject::CF_STATIC_OBJECT);
  // The object is now out of the world; _sync places it and then update_membership adds it again.
  return true;
}

void CollisionObject3D::update_membership() {
  BodyImpl& im = *impl_;
  const bool want = space_ && im.has_shape && layer_ != 0;
  // Without a space, want is false and in_world has been cleared, so this return also guards the
  // use of space_ below.
  if (want == im.in_world) return;
  auto& world = space_->_impl()->world;
  if (want) {
    // Filtering is ours (Filter::accepts); the broadphase groups only mirror the layer.
    world.addCollisionObject(&im.object, static_cast<int>(layer_), -1);
    im.in_world = true;
    // Movers may be standing where this body appears. Removal needs no such notice, since it
    // cannot create an overlap.
    space_->_bump_overlaps();
  } else {
    world.removeCollisionObject(&im.object);
    im.in_world = false;
  }
}

}  // namespace engine
