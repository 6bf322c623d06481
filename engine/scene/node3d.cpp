/*
 * Holds a local transform as position, rotation and scale and derives the global one lazily.
 * Setters mark this node and its 3D descendants dirty, and global_transform() recomputes on the
 * next read, climbing until it meets a clean cache. Global setters convert into the parent's space
 * and go through the local setters, so they mark dirty the same way.
 */
#include "engine/scene/node3d.h"

#include <cmath>

namespace engine {

Node3D::Node3D(const Node3D& o)
    : Node(o), position_(o.position_), rotation_(o.rotation_), scale_(o.scale_), visible_(o.visible_) {}

void Node3D::set_position(const Vec3& p) {
  position_ = p;
  local_changed();
}

void Node3D::set_rotation(const Vec3& e) {
  rotation_ = e;
  local_changed();
}

void Node3D::set_scale(const Vec3& s) {
  scale_ = s;
  local_changed();
}

Transform3D Node3D::transform() const { return Transform3D::from_trs(position_, rotation_, scale_); }

void Node3D::set_transform(const Transform3D& t) {
  position_ = t.origin;
  Vec3 s = t.scale();
  Mat3 r = t.basis;
  // An axis scaled to almost zero is left undivided, which avoids dividing by zero.
  for (int i = 0; i < 3; ++i)
    if (s[i] > 1e-12f) r[i] /= s[i];
  // A mirrored basis keeps its handedness in the scale.
  if (glm::determinant(r) < 0.0f) {
    // Scale and column flip together, so their product keeps the basis while the remaining
    // rotation has a positive determinant.
    s.z = -s.z;
    r[2] = -r[2];
  }
  scale_ = s;
  rotation_ = euler_from_basis(r);
  local_changed();
}

Node3D* Node3D::parent_3d() const { return dynamic_cast<Node3D*>(parent()); }

const Transform3D& Node3D::global_transform() const {
  if (global_dirty_) {
    Transform3D local = transform();
    if (Node3D* p = parent_3d())
      global_ = p->global_transform() * local;
    else
      global_ = local;
    global_dirty_ = false;
  }
  return global_;
}

void Node3D::set_global_transform(const Transform3D& t) {
  if (Node3D* p = parent_3d())
    set_transform(p->global_transform().inverse() * t);
  else
    set_transform(t);
}

void Node3D::set_global_position(const Vec3& pos) {
  if (Node3D* p = parent_3d())
    set_position(p->global_transform().inverse().xform(pos));
  else
    set_position(pos);
}

void Node3D::look_at(const Vec3& target, const Vec3& up) {
  Transform3D g = global_transform();
  set_global_transform(g.looking_at(target, up));
}

void Node3D::set_visible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  mark_subtree_changed();
  _visibility_changed();
  visibility_changed.emit();
}

bool Node3D::is_visible_in_tree() const {
  if (!is_inside_tree()) return false;
  for (const Node* n = this; n; n = n->parent()) {
    if (auto* n3 = dynamic_cast<const Node3D*>(n))
      if (!n3->visible_) return false;
  }
  return true;
}

void Node3D::local_changed() { mark_global_dirty(); }

// Runs in full even when already dirty, because transform_version_ and _transform_changed() must
// report each move.
void Node3D::mark_global_dirty() {
  global_dirty_ = true;
  ++transform_version_;
  _transform_changed();
  // Descendants (through plain nodes too) follow.
  struct Rec {
    static void go(Node* n) {
      for (auto& c : n->children()) {
        if (auto* c3 = dynamic_cast<Node3D*>(c.get())) {
          c3->mark_global_dirty();
        } else {
          // A Node3D child recurses by itself; a plain child has nothing to mark, so the walk goes
          // through it.
          go(c.get());
        }
      }
    }
  };
  Rec::go(this);
}

}  // namespace engine
