#pragma once
// A node that follows one bone of a skeleton, so other nodes (a held tool, a
// weapon mesh) can hang from a hand or a head. The model loader makes one for every
// bone, named after it, as a direct child of its Skeleton3D: finding "hand.r" by
// name in a model finds the node that follows that bone.
//
// It follows the bone's pose at once when an animation player moves the skeleton
// (the player calls update_bone_attachments), and on the next frame after any other
// change of the pose.
#include <string>

#include "engine/anim/skeleton3d.h"
#include "engine/scene/node3d.h"

namespace engine {

class BoneAttachment3D : public Node3D {
  VM_NODE_CLASS(BoneAttachment3D)
public:
  explicit BoneAttachment3D(std::string name = "BoneAttachment3D");

  const std::string& bone_name() const { return bone_name_; }
  void set_bone_name(std::string bone);
  // The skeleton, relative to this node; ".." (the parent) by default.
  const std::string& skeleton_path() const { return skeleton_path_; }
  void set_skeleton_path(std::string path);

  Skeleton3D* skeleton() const;
  int bone_index() const;
  // Moves onto the bone's current pose now.
  void update_from_pose();

protected:
  BoneAttachment3D(const BoneAttachment3D& o);
  void _enter_tree() override { update_from_pose(); }
  void _process(double) override;

private:
  std::string bone_name_;
  std::string skeleton_path_ = "..";
  mutable ObjectId skeleton_id_ = kInvalidObjectId;
  mutable int bone_ = -1;
  std::uint64_t seen_version_ = UINT64_MAX;
};

// Puts every BoneAttachment3D directly under `skeleton` onto its bone.
void update_bone_attachments(Skeleton3D& skeleton);

}  // namespace engine
