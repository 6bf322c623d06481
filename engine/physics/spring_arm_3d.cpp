/*
 * Keeps a spring arm's children at the end of a sphere sweep. update_arm() runs once when the node
 * is ready and then on every physics tick: it casts along the arm's global +Z axis, shortens the
 * distance on a hit, and converts the result to local units for the children. Excluded objects are
 * stored as links and resolved to ids anew for each cast.
 */
#include "engine/physics/spring_arm_3d.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_space.h"

namespace engine {

using namespace physics_detail;

namespace {
float non_negative(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }
}  // namespace

SpringArm3D::SpringArm3D(std::string name) : Node3D(std::move(name)) {}

SpringArm3D::SpringArm3D(const SpringArm3D& o)
    : Node3D(o),
      length_(o.length_),
      margin_(o.margin_),
      probe_radius_(o.probe_radius_),
      mask_(o.mask_),
      current_length_(o.current_length_) {
  // Links go through copy_link() one by one, since each belongs to the node that holds it.
  for (auto& l : o.excluded_) excluded_.push_back(copy_link(l));
}

void SpringArm3D::set_length(float m) { length_ = non_negative(m); }
void SpringArm3D::set_margin(float m) { margin_ = non_negative(m); }
void SpringArm3D::set_probe_radius(float m) { probe_radius_ = non_negative(m); }

void SpringArm3D::add_excluded_object(const Node* body) {
  if (!body) return;
  for (auto& l : excluded_)
    if (resolve_link(this, l) == body) return;
  excluded_.push_back(make_link(this, body));
}

void SpringArm3D::remove_excluded_object(const Node* body) {
  if (!body) return;
  std::erase_if(excluded_, [&](NodeLink& l) { return resolve_link(this, l) == body; });
}

void SpringArm3D::_ready() {
  set_physics_process(true);
  update_arm();
}

void SpringArm3D::_physics_process(double) { update_arm(); }

void SpringArm3D::update_arm() {
  float dist = length_;
  const Transform3D g = global_transform();
  PhysicsSpace* sp = PhysicsSpace::of(this);
  const float axis_len = glm::length(g.basis[2]);
  if (sp && dist > 0.0f && finite(g) && axis_len > 1e-6f) {
    std::vector<ObjectId> ids;
    ids.reserve(excluded_.size());
    // Links that no longer resolve to a node are skipped but stay in the list.
    for (auto& l : excluded_)
      if (Node* n = resolve_link(this, l)) ids.push_back(n->id());
    const Vec3 dir = g.basis[2] / axis_len;
    const Vec3 from = g.origin;
    MotionCast c = sp->cast_sphere(probe_radius_, from, from + dir * length_, mask_, ids);
    // The cast reports a fraction of the sweep: with length 4, unsafe 0.5 and margin 0.01 the arm
    // becomes 1.99.
    if (c.hit) dist = std::max(0.0f, c.unsafe * length_ - margin_);
  }
  current_length_ = dist;
  // Children sit in the arm's local frame, whose units carry the arm's scale.
  const float local = axis_len > 1e-6f ? dist / axis_len : dist;
  for (auto& c : children())
    if (auto* n3 = dynamic_cast<Node3D*>(c.get()))
      if (n3->position() != Vec3(0.0f, 0.0f, local)) n3->set_position(Vec3(0.0f, 0.0f, local));
}

}  // namespace engine
