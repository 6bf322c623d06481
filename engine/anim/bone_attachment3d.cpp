/*
 * Places a node on a bone, turning the skeleton path and bone name into a cached id and index that
 * are checked again at each lookup. The pose version last applied is remembered, so _process() can
 * skip a pose that has not changed.
 */
#include "engine/anim/bone_attachment3d.h"

namespace engine {

BoneAttachment3D::BoneAttachment3D(std::string name) : Node3D(std::move(name)) { set_process(true); }

BoneAttachment3D::BoneAttachment3D(const BoneAttachment3D& o)
    : Node3D(o), bone_name_(o.bone_name_), skeleton_path_(o.skeleton_path_) {}

void BoneAttachment3D::set_bone_name(std::string bone) {
  bone_name_ = std::move(bone);
  bone_ = -1;
  // Differs from any version the skeleton's counter will realistically reach, so the next
  // _process() moves the node.
  seen_version_ = UINT64_MAX;
}

void BoneAttachment3D::set_skeleton_path(std::string path) {
  skeleton_path_ = std::move(path);
  skeleton_id_ = kInvalidObjectId;
  bone_ = -1;
  seen_version_ = UINT64_MAX;
}

Skeleton3D* BoneAttachment3D::skeleton() const {
  if (skeleton_id_ != kInvalidObjectId) {
    Node* n = object_db::get(skeleton_id_);
    // The path is relative: a skeleton that is no longer where the path leads (the
    // node was moved) is looked up again.
    if (n && n == get_node(skeleton_path_)) return static_cast<Skeleton3D*>(n);
  }
  auto* s = get_node_as<Skeleton3D>(skeleton_path_);
  skeleton_id_ = s ? s->id() : kInvalidObjectId;
  // The index belonged to the skeleton found before.
  bone_ = -1;
  return s;
}

int BoneAttachment3D::bone_index() const {
  Skeleton3D* s = skeleton();
  if (!s) return -1;
  // An index in range may still name a different bone, so the name is compared too.
  if (bone_ < 0 || bone_ >= s->bone_count() || s->bone(bone_).name != bone_name_) bone_ = s->find_bone(bone_name_);
  return bone_;
}

void BoneAttachment3D::update_from_pose() {
  Skeleton3D* s = skeleton();
  int b = bone_index();
  if (!s || b < 0) return;
  seen_version_ = s->pose_version();
  const Transform3D& pose = s->bone_global_pose(b);
  // A bone's global pose is relative to the skeleton, which for a direct child is already its
  // local transform.
  if (parent() == s)
    set_transform(pose);
  else
    set_global_transform(s->global_transform() * pose);
}

void BoneAttachment3D::_process(double) {
  Skeleton3D* s = skeleton();
  if (s && s->pose_version() != seen_version_) update_from_pose();
}

void update_bone_attachments(Skeleton3D& skeleton) {
  for (auto& c : skeleton.children())
    if (auto* a = dynamic_cast<BoneAttachment3D*>(c.get())) a->update_from_pose();
}

}  // namespace engine
