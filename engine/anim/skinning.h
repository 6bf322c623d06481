#pragma once
// What a skinned mesh instance needs from its skeleton.
//
// A vertex v weighted to joint j of a skin lands, in world space, at
//   skeleton.global_transform() * skeleton.bone_global_pose(skin.joint_bones[j]) * skin.inverse_binds[j] * v
// whatever the mesh instance's own transform (as in glTF, where the skinned node's
// transform is ignored). skin_joint_matrices gives these matrices in the mesh
// instance's own space, so a renderer can keep drawing with the instance's global
// transform: world = mesh_instance.global_transform() * out[j] * v.
#include <vector>

#include "engine/anim/skeleton3d.h"
#include "engine/render/mesh_instance3d.h"

namespace engine {

// The skeleton the instance's skeleton_path names, or nullptr.
Skeleton3D* skin_skeleton(const MeshInstance3D& mi);
// One matrix per joint of the instance's skin (identity for a joint whose bone is
// missing). False, with `out` cleared, when the instance has no skin or no skeleton.
bool skin_joint_matrices(const MeshInstance3D& mi, std::vector<Mat4>& out);

}  // namespace engine
