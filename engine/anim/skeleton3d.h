#pragma once
// A skeleton: bones with a parent, a rest transform and a pose (local to the parent
// bone). Skinned meshes read the bones' global poses; animation players write poses.
#include <string>
#include <vector>

#include "engine/scene/node3d.h"

namespace engine {

class Skeleton3D : public Node3D {
  VM_NODE_CLASS(Skeleton3D)
public:
  struct Bone {
    std::string name;
    int parent = -1;  // index of the parent bone, -1 for a root bone
    Transform3D rest;
    Vec3 pose_position{0.0f};
    Quat pose_rotation{1, 0, 0, 0};
    Vec3 pose_scale{1.0f};
  };

  explicit Skeleton3D(std::string name = "Skeleton3D") : Node3D(std::move(name)) {}

  // Parents must be added before their children.
  int add_bone(const std::string& name, int parent, const Transform3D& rest);
  int bone_count() const { return static_cast<int>(bones_.size()); }
  int find_bone(const std::string& name) const;
  const Bone& bone(int i) const { return bones_[i]; }

  void set_bone_pose_position(int i, const Vec3& p);
  void set_bone_pose_rotation(int i, const Quat& q);
  void set_bone_pose_scale(int i, const Vec3& s);
  // Puts every bone back to its rest transform.
  void reset_pose();
  Transform3D bone_pose(int i) const;
  // Pose relative to the skeleton node, recomputed lazily after pose changes.
  const Transform3D& bone_global_pose(int i) const;
  std::uint64_t pose_version() const { return pose_version_; }

private:
  void dirty() {
    globals_dirty_ = true;
    ++pose_version_;
  }
  std::vector<Bone> bones_;
  mutable std::vector<Transform3D> globals_;
  mutable bool globals_dirty_ = true;
  std::uint64_t pose_version_ = 0;
};

}  // namespace engine
