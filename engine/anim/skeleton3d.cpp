/*
 * Keeps bones in a flat list and derives their skeleton-space poses on demand. Pose changes go
 * through dirty(), which marks the cached globals stale and raises the version that attachments
 * compare. A parent's index is lower than its child's, and the recomputation depends on it.
 */
#include "engine/anim/skeleton3d.h"

namespace engine {

int Skeleton3D::add_bone(const std::string& name, int parent, const Transform3D& rest) {
  Bone b;
  b.name = name;
  // An unknown or later parent makes the bone a root, which keeps parents ahead of children.
  b.parent = (parent >= 0 && parent < bone_count()) ? parent : -1;
  b.rest = rest;
  Vec3 s = rest.scale();
  Mat3 r = rest.basis;
  // Dividing out the scale leaves a plain rotation for quat_cast. A column with near-zero scale is
  // left alone to avoid dividing by zero.
  for (int k = 0; k < 3; ++k)
    if (s[k] > 1e-12f) r[k] /= s[k];
  b.pose_position = rest.origin;
  b.pose_rotation = glm::quat_cast(r);
  b.pose_scale = s;
  bones_.push_back(b);
  dirty();
  return bone_count() - 1;
}

int Skeleton3D::find_bone(const std::string& name) const {
  for (int i = 0; i < bone_count(); ++i)
    if (bones_[i].name == name) return i;
  return -1;
}

void Skeleton3D::set_bone_pose_position(int i, const Vec3& p) {
  if (i < 0 || i >= bone_count()) return;
  bones_[i].pose_position = p;
  dirty();
}

void Skeleton3D::set_bone_pose_rotation(int i, const Quat& q) {
  if (i < 0 || i >= bone_count()) return;
  bones_[i].pose_rotation = q;
  dirty();
}

void Skeleton3D::set_bone_pose_scale(int i, const Vec3& s) {
  if (i < 0 || i >= bone_count()) return;
  bones_[i].pose_scale = s;
  dirty();
}

void Skeleton3D::reset_pose() {
  for (auto& b : bones_) {
    Vec3 s = b.rest.scale();
    Mat3 r = b.rest.basis;
    for (int k = 0; k < 3; ++k)
      if (s[k] > 1e-12f) r[k] /= s[k];
    b.pose_position = b.rest.origin;
    b.pose_rotation = glm::quat_cast(r);
    b.pose_scale = s;
  }
  dirty();
}

Transform3D Skeleton3D::bone_pose(int i) const {
  if (i < 0 || i >= bone_count()) return {};
  const Bone& b = bones_[i];
  Mat3 m = glm::mat3_cast(b.pose_rotation);
  // Scaling the columns equals rotation times scale, so scale acts first.
  m[0] *= b.pose_scale.x;
  m[1] *= b.pose_scale.y;
  m[2] *= b.pose_scale.z;
  return {m, b.pose_position};
}

const Transform3D& Skeleton3D::bone_global_pose(int i) const {
  static const Transform3D identity;
  if (i < 0 || i >= bone_count()) return identity;
  if (globals_dirty_) {
    globals_.resize(bones_.size());
    // One pass is enough: globals_[p] is already up to date because p is less than k.
    for (int k = 0; k < bone_count(); ++k) {
      Transform3D local = bone_pose(k);
      int p = bones_[k].parent;
      globals_[k] = p >= 0 ? globals_[p] * local : local;
    }
    globals_dirty_ = false;
  }
  return globals_[i];
}

}  // namespace engine
