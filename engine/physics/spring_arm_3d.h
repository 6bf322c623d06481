#pragma once
// A camera boom. Each fixed tick it sweeps a sphere (probe_radius) from its global
// origin along its local +Z axis by `length`; where the sphere hits something on
// its collision mask, the arm shortens to the hit distance minus `margin` (never
// below 0). Every Node3D child is then placed on the arm's +Z axis at that
// distance (its local position becomes (0, 0, current_length); its rotation and
// scale are kept). A probe_radius of 0 casts a ray instead of a sphere.
//
// Bodies added with add_excluded_object are ignored (the player's own body); an
// excluded ancestor or descendant follows copies made by duplicate().
#include <cstdint>
#include <vector>

#include "engine/physics/collision_object_3d.h"
#include "engine/scene/node3d.h"

namespace engine {

class SpringArm3D : public Node3D {
  VM_NODE_CLASS(SpringArm3D)
public:
  explicit SpringArm3D(std::string name = "SpringArm3D");

  float length() const { return length_; }
  void set_length(float metres);  // negative or non-finite becomes 0
  float margin() const { return margin_; }
  void set_margin(float metres);
  float probe_radius() const { return probe_radius_; }
  void set_probe_radius(float metres);
  std::uint32_t collision_mask() const { return mask_; }
  void set_collision_mask(std::uint32_t mask) { mask_ = mask; }

  void add_excluded_object(const Node* body);
  void remove_excluded_object(const Node* body);
  void clear_excluded_objects() { excluded_.clear(); }

  // The distance at which the children stand after the last update.
  float current_length() const { return current_length_; }
  // Sweeps and places the children now (the fixed tick does it too).
  void update_arm();

protected:
  SpringArm3D(const SpringArm3D& other);
  void _ready() override;
  void _physics_process(double delta) override;

private:
  float length_ = 1.0f;
  float margin_ = 0.01f;
  float probe_radius_ = 0.2f;
  std::uint32_t mask_ = 1;
  float current_length_ = 0.0f;
  std::vector<physics_detail::NodeLink> excluded_;
};

}  // namespace engine
