/*
 * Computes the matrices that carry bind-pose vertices to the posed skeleton, expressed in the mesh
 * instance's space.
 */
#include "engine/anim/skinning.h"

namespace engine {

Skeleton3D* skin_skeleton(const MeshInstance3D& mi) {
  if (mi.skeleton_path.empty()) return nullptr;
  return mi.get_node_as<Skeleton3D>(mi.skeleton_path);
}

bool skin_joint_matrices(const MeshInstance3D& mi, std::vector<Mat4>& out) {
  out.clear();
  Skeleton3D* sk = mi.skin ? skin_skeleton(mi) : nullptr;
  if (!sk) return false;
  const Skin& skin = *mi.skin;
  // The inverse cancels the instance's own transform when the renderer applies it later.
  const Transform3D to_mesh = mi.global_transform().inverse() * sk->global_transform();
  const Mat4 to_mesh_m = to_mesh.to_mat4();
  out.resize(skin.joint_bones.size(), Mat4(1.0f));
  for (std::size_t j = 0; j < skin.joint_bones.size(); ++j) {
    const int b = skin.joint_bones[j];
    // Leaves the identity set by resize().
    if (b < 0 || b >= sk->bone_count()) continue;
    // A joint without an inverse bind matrix uses the identity.
    const Mat4 ibm = j < skin.inverse_binds.size() ? skin.inverse_binds[j] : Mat4(1.0f);
    out[j] = to_mesh_m * sk->bone_global_pose(b).to_mat4() * ibm;
  }
  return true;
}

}  // namespace engine
