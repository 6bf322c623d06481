#pragma once
// A kinematic body moved by code: the player, creatures, minions.
//
// Each fixed tick the owner sets `velocity` (adding gravity itself) and calls
// move_and_slide(), which
//   1. pushes the body out of anything it overlaps (recovery),
//   2. sweeps its convex shapes along velocity * delta, sliding along what it
//      hits, for up to max_slides() segments,
//   3. keeps it on the floor: a body that stood on the floor and is not moving up
//      is pulled down onto ground within floor_snap_length (walking down slopes
//      and steps), and
//   4. updates the contact flags, the slide collisions and `velocity` (the part
//      that went into a surface is removed: landing zeroes the fall, a wall stops
//      the push into it, a ceiling stops the rise).
//
// Contacts are classified against up_direction: a surface whose normal is within
// floor_max_angle of up is floor, within floor_max_angle of down is ceiling, and
// anything else is wall. On the floor, a slope steeper than floor_max_angle acts
// as a vertical wall, so the body cannot walk up it and gravity slides it down;
// the pull of gravity along a walkable slope does not make a standing body creep.
//
// Only convex shapes (box, sphere, capsule, cylinder, hull) move the body; a
// triangle mesh child is ignored for motion. The body moves by its mask; a body
// on mask 0, or without a convex shape, moves freely through everything. Only
// translation is swept: turning the node turns the shapes in place.
//
// Typical use in _physics_process (what creatures do):
//   Vec3 v = body->velocity();
//   v.x = dir.x * speed; v.z = dir.z * speed;
//   v.y = std::max(-12.0f, v.y - 9.8f * dt);
//   body->set_velocity(v);
//   body->move_and_slide();
//   if (body->is_on_floor()) ...
//
// Non-finite input never reaches the physics: a non-finite velocity is replaced by
// zero, and a non-finite position puts the body back where it was last valid.
// Each such event is reported once per body on stderr.
#include <vector>

#include "engine/physics/collision_object_3d.h"

namespace engine {

// One contact met during the last move_and_slide().
struct KinematicCollision {
  Vec3 position{0.0f};   // contact point, world space
  Vec3 normal{0.0f};     // surface normal, pointing toward the body
  CollisionObject3D* collider = nullptr;  // valid while collider_id is alive
  ObjectId collider_id = kInvalidObjectId;
  Vec3 travel{0.0f};     // motion done before the contact in that segment
  Vec3 remainder{0.0f};  // motion left at the contact
  // Angle between the normal and `up`, in radians.
  float angle(const Vec3& up = Vec3(0, 1, 0)) const;
};

class CharacterBody3D : public CollisionObject3D {
  VM_NODE_CLASS(CharacterBody3D)
public:
  explicit CharacterBody3D(std::string name = "CharacterBody3D");
  ~CharacterBody3D() override;

  // Motion ----------------------------------------------------------------------
  const Vec3& velocity() const { return velocity_; }
  // A non-finite velocity is refused: velocity becomes zero (returns false).
  bool set_velocity(const Vec3& v);
  // Moves by velocity * delta (delta defaults to the tree's physics tick, else
  // 1/60 s). Returns true when the body hit something during the slide.
  bool move_and_slide(double delta = -1.0);
  // Puts the body at `position` (global) with zero velocity and no floor contact
  // (the next move finds the floor again). Non-finite positions are refused.
  bool teleport(const Vec3& position);

  // Contact state of the last move_and_slide ------------------------------------
  bool is_on_floor() const { return on_floor_; }
  bool is_on_wall() const { return on_wall_; }
  bool is_on_ceiling() const { return on_ceiling_; }
  bool is_on_floor_only() const { return on_floor_ && !on_wall_ && !on_ceiling_; }
  // Zero when not on the floor / wall.
  const Vec3& get_floor_normal() const { return floor_normal_; }
  const Vec3& get_wall_normal() const { return wall_normal_; }
  const std::vector<KinematicCollision>& slide_collisions() const { return collisions_; }
  std::size_t get_slide_collision_count() const { return collisions_.size(); }
  // The motion actually done by the last move, divided by its delta.
  const Vec3& get_real_velocity() const { return real_velocity_; }
  const Vec3& get_last_motion() const { return last_motion_; }

  // Tuning ------------------------------------------------------------------------
  const Vec3& up_direction() const { return up_; }
  // Normalised; a zero or non-finite vector is refused.
  bool set_up_direction(const Vec3& up);
  float floor_max_angle() const { return floor_max_angle_; }  // radians, default 45 degrees
  void set_floor_max_angle(float radians);
  float floor_snap_length() const { return floor_snap_length_; }  // metres, default 0.1
  void set_floor_snap_length(float metres);
  int max_slides() const { return max_slides_; }  // default 4
  void set_max_slides(int n);
  // Gap kept between the body and what it touches, default 0.004 m.
  float safe_margin() const { return safe_margin_; }
  void set_safe_margin(float metres);

  bool _is_kinematic() const override { return true; }

protected:
  CharacterBody3D(const CharacterBody3D& other);

private:
  void clear_contacts();

  Vec3 velocity_{0.0f};
  Vec3 up_{0.0f, 1.0f, 0.0f};
  float floor_max_angle_ = 0.785398163f;
  float floor_snap_length_ = 0.1f;
  int max_slides_ = 4;
  float safe_margin_ = 0.004f;

  bool on_floor_ = false;
  bool on_wall_ = false;
  bool on_ceiling_ = false;
  Vec3 floor_normal_{0.0f};
  Vec3 wall_normal_{0.0f};
  Vec3 real_velocity_{0.0f};
  Vec3 last_motion_{0.0f};
  std::vector<KinematicCollision> collisions_;
  bool warned_velocity_ = false;
  std::uint64_t recovered_epoch_ = 0;
};

}  // namespace engine
