#include "engine/physics/character_body_3d.h"

#include <algorithm>
#include <cstdio>

#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_space.h"
#include "engine/scene/scene_tree.h"

namespace engine {

using namespace physics_detail;

namespace {

// Deepest overlap of the body with what its mask sees, as a push-out direction.
struct RecoverCallback : btCollisionWorld::ContactResultCallback {
  Filter filter;
  const btCollisionObject* self;
  btScalar deepest = 0;
  btVector3 normal{0, 0, 0};
  RecoverCallback(const Filter& f, const btCollisionObject* s) : filter(f), self(s) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    const btScalar d = cp.getDistance();
    if (d >= deepest) return 0;
    // The normal points from B to A: it pushes A out.
    btVector3 n = cp.m_normalWorldOnB;
    if (a->getCollisionObject() != self) n = -n;
    if (n.length2() < 1e-12f) return 0;
    deepest = d;
    normal = n.normalized();
    return 0;
  }
};

struct Mover {
  const btConvexShape* shape;
  btTransform local;
};

enum class Surface { Floor, Wall, Ceiling };

}  // namespace

float KinematicCollision::angle(const Vec3& up) const {
  const float len = glm::length(up);
  const Vec3 u = len > 1e-6f && std::isfinite(len) ? up / len : Vec3(0, 1, 0);
  const float c = std::clamp(glm::dot(normal, u), -1.0f, 1.0f);
  return std::acos(c);
}

CharacterBody3D::CharacterBody3D(std::string name) : CollisionObject3D(std::move(name)) {}

CharacterBody3D::CharacterBody3D(const CharacterBody3D& o)
    : CollisionObject3D(o),
      velocity_(o.velocity_),
      up_(o.up_),
      floor_max_angle_(o.floor_max_angle_),
      floor_snap_length_(o.floor_snap_length_),
      max_slides_(o.max_slides_),
      safe_margin_(o.safe_margin_) {}

CharacterBody3D::~CharacterBody3D() = default;

bool CharacterBody3D::set_velocity(const Vec3& v) {
  if (!finite(v)) {
    if (!warned_velocity_) {
      std::fprintf(stderr, "physics: body \"%s\" got a non-finite velocity; set to zero\n", name().c_str());
      warned_velocity_ = true;
    }
    velocity_ = Vec3(0.0f);
    return false;
  }
  velocity_ = v;
  return true;
}

bool CharacterBody3D::set_up_direction(const Vec3& up) {
  if (!finite(up) || glm::length(up) < 1e-6f) return false;
  up_ = glm::normalize(up);
  return true;
}

void CharacterBody3D::set_floor_max_angle(float r) {
  if (std::isfinite(r)) floor_max_angle_ = std::clamp(r, 0.0f, 3.14159265f);
}

void CharacterBody3D::set_floor_snap_length(float m) {
  if (std::isfinite(m)) floor_snap_length_ = std::max(0.0f, m);
}

void CharacterBody3D::set_max_slides(int n) { max_slides_ = std::clamp(n, 1, 16); }

void CharacterBody3D::set_safe_margin(float m) {
  if (std::isfinite(m)) safe_margin_ = std::clamp(m, 0.0001f, 0.1f);
}

void CharacterBody3D::clear_contacts() {
  on_floor_ = on_wall_ = on_ceiling_ = false;
  floor_normal_ = wall_normal_ = Vec3(0.0f);
  collisions_.clear();
}

bool CharacterBody3D::teleport(const Vec3& position) {
  if (!finite(position)) {
    std::fprintf(stderr, "physics: body \"%s\" refused a non-finite teleport\n", name().c_str());
    return false;
  }
  set_global_position(position);
  velocity_ = Vec3(0.0f);
  real_velocity_ = last_motion_ = Vec3(0.0f);
  clear_contacts();
  if (space()) _sync();
  return true;
}

bool CharacterBody3D::move_and_slide(double delta) {
  if (delta < 0.0) delta = tree() ? tree()->physics_delta() : 1.0 / 60.0;
  if (!std::isfinite(delta)) delta = 0.0;
  if (!finite(velocity_)) set_velocity(velocity_);  // reports and zeroes

  const bool was_on_floor = on_floor_;
  clear_contacts();
  last_motion_ = real_velocity_ = Vec3(0.0f);

  PhysicsSpace* sp = space();
  if (!sp) return false;
  sp->flush();
  BodyImpl& im = *_impl();
  if (!im.has_last_good) return false;

  std::vector<Mover> movers;
  for (auto& e : im.entries)
    if (e.instance.convex) movers.push_back({static_cast<const btConvexShape*>(e.instance.shape), e.instance.local});

  const btCollisionWorld& world = sp->_impl()->world;
  const btVector3 up = to_bt(up_);
  const btMatrix3x3 basis = im.rigid.getBasis();
  const btVector3 start = im.rigid.getOrigin();
  btVector3 pos = start;
  const Filter filter{mask_, nullptr, this};
  const bool collide = mask_ != 0 && !movers.empty();
  const float margin = safe_margin_;
  const float cos_floor = std::cos(std::min(floor_max_angle_ + 0.01f, 3.14159265f));

  auto classify = [&](const btVector3& n) {
    const float c = n.dot(up);
    if (c >= cos_floor) return Surface::Floor;
    if (-c >= cos_floor) return Surface::Ceiling;
    return Surface::Wall;
  };
  auto record = [&](const SweepResult& r, const btVector3& travel, const btVector3& remainder) {
    KinematicCollision kc;
    kc.position = from_bt(r.point);
    kc.normal = from_bt(r.normal);
    kc.collider = body_of(r.object);
    kc.collider_id = kc.collider ? kc.collider->id() : kInvalidObjectId;
    kc.travel = from_bt(travel);
    kc.remainder = from_bt(remainder);
    collisions_.push_back(kc);
  };
  auto sweep_all = [&](const btVector3& motion) {
    SweepResult best;
    for (auto& m : movers) {
      SweepResult r = sweep(world, m.shape, btTransform(basis, pos) * m.local, motion, filter);
      if (r.hit && (!best.hit || r.fraction < best.fraction)) best = r;
    }
    return best;
  };

  // 1. Recovery: push out of overlaps left by others moving, teleports or spawns.
  // Skipped while nothing was placed since this body last came out clean: its own
  // sweeps never end inside anything.
  if (collide && recovered_epoch_ != sp->_overlap_epoch()) {
    bool pushed = false;
    btCollisionObject& obj = im.object;
    const btTransform saved = obj.getWorldTransform();
    for (int i = 0; i < 4; ++i) {
      btTransform t(basis, pos);
      obj.setWorldTransform(im.entries.size() == 1 ? t * im.entries[0].instance.local : t);
      RecoverCallback cb(filter, &obj);
      sp->_impl()->world.contactTest(&obj, cb);
      if (cb.deepest > -1e-4f) break;
      pos += cb.normal * (-cb.deepest + margin);
      pushed = true;
    }
    obj.setWorldTransform(saved);
    // Pushed out, it may have gone into something else: look again next move.
    if (!pushed) recovered_epoch_ = sp->_overlap_epoch();
  }

  // 2. Slide.
  Vec3 vel = velocity_;
  btVector3 motion = to_bt(vel) * static_cast<float>(delta);
  bool hit_any = false;
  for (int i = 0; i < max_slides_ && motion.length2() > 1e-12f; ++i) {
    if (!collide) {
      pos += motion;
      break;
    }
    SweepResult r = sweep_all(motion);
    if (!r.hit) {
      pos += motion;
      break;
    }
    hit_any = true;
    const btVector3 n = r.normal;
    const Surface surface = classify(n);
    const btVector3 travel = motion * r.fraction;
    const btVector3 remainder = motion - travel;
    // Keep a gap: on floors straight up (sideways it would creep down slopes),
    // elsewhere away from the surface, so sweeps along it stay clear of it.
    pos += travel + (surface == Surface::Floor ? up : n) * margin;

    record(r, travel, remainder);

    const Vec3 nv = from_bt(n);
    const Vec3 upv = up_;
    switch (surface) {
      case Surface::Floor: {
        on_floor_ = true;
        floor_normal_ = nv;
        // Only the part across `up` goes on, along the floor: gravity pressing into a
        // walkable slope does not make the body creep down it.
        btVector3 across = remainder - up * remainder.dot(up);
        motion = across - n * across.dot(n);
        const float vu = glm::dot(vel, upv);
        if (vu < 0.0f) vel -= upv * vu;
        break;
      }
      case Surface::Ceiling: {
        on_ceiling_ = true;
        motion = remainder - n * remainder.dot(n);
        const float vu = glm::dot(vel, upv);
        if (vu > 0.0f) vel -= upv * vu;
        break;
      }
      case Surface::Wall: {
        on_wall_ = true;
        wall_normal_ = nv;
        btVector3 wn = n;
        if (on_floor_ || was_on_floor) {
          // Standing, a steep slope is a vertical wall: it cannot be walked up.
          btVector3 flat = n - up * n.dot(up);
          if (flat.length2() > 1e-6f) wn = flat.normalized();
        }
        btVector3 slid = remainder - wn * remainder.dot(wn);
        // Pushing into a steep slope must not lift the body more than it rose anyway.
        const float rise_cap = std::max(0.0f, static_cast<float>(remainder.dot(up)));
        const float rise = slid.dot(up);
        if (rise > rise_cap) slid -= up * (rise - rise_cap);
        motion = slid;
        const Vec3 wnv = from_bt(wn);
        const float into = glm::dot(vel, wnv);
        if (into < 0.0f) {
          const float vrise_cap = std::max(0.0f, glm::dot(vel, upv));
          vel -= wnv * into;
          const float vrise = glm::dot(vel, upv);
          if (vrise > vrise_cap) vel -= upv * (vrise - vrise_cap);
        }
        break;
      }
    }
  }

  // 3. Floor: find it under a body that ends touching it, and pull a body that
  // stood on the floor down onto ground within the snap length.
  if (collide && !on_floor_ && glm::dot(vel, up_) <= 1e-4f) {
    const float snap = was_on_floor ? floor_snap_length_ : 0.0f;
    const float probe = snap + 2.0f * margin + 0.002f;
    SweepResult r = sweep_all(-up * probe);
    if (r.hit && classify(r.normal) == Surface::Floor) {
      const btVector3 drop = up * (margin - r.fraction * probe);
      pos += drop;
      record(r, drop, btVector3(0, 0, 0));
      on_floor_ = true;
      floor_normal_ = from_bt(r.normal);
      const float vu = glm::dot(vel, up_);
      if (vu < 0.0f) vel -= up_ * vu;
    }
  }

  velocity_ = vel;
  const Vec3 moved = from_bt(pos - start);
  last_motion_ = moved;
  real_velocity_ = delta > 0.0 ? moved / static_cast<float>(delta) : Vec3(0.0f);
  if (moved != Vec3(0.0f)) {
    set_global_position(from_bt(pos));
    _sync(true);
  }
  return hit_any;
}

}  // namespace engine
