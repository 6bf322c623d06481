#pragma once
// Shared by the tests that load the generated models through the engine: the model
// rows of the asset table, a walk over an instance, and where its meshes really lie
// (skinned meshes through their skeleton's current pose).
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/anim/skinning.h"
#include "engine/render/mesh_instance3d.h"
#include "tools/assetgen/asset_table.h"

namespace loaded_model {

inline std::vector<assetgen::AssetSpec> model_rows() {
  std::vector<assetgen::AssetSpec> rows;
  for (auto& s : assetgen::build_asset_table())
    if (s.kind == assetgen::AssetKind::Model) rows.push_back(std::move(s));
  return rows;
}

// "assets/models/world/GoldVein.glb" -> "GoldVein".
inline std::string stem(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
  return file.substr(0, file.rfind('.'));
}

inline void walk(engine::Node* n, const std::function<void(engine::Node*)>& f) {
  f(n);
  for (const auto& c : n->children()) walk(c.get(), f);
}

// The instance's tree, one node a line, for failure messages.
inline std::string dump(engine::Node* n, int depth = 0) {
  std::ostringstream s;
  s << std::string(depth * 2, ' ') << n->name() << "\n";
  for (const auto& c : n->children()) s << dump(c.get(), depth + 1);
  return s.str();
}

// Every vertex of `mi` where the renderer would put it, in world space.
inline void for_each_world_vertex(const engine::MeshInstance3D& mi,
                                  const std::function<void(const engine::Vec3&)>& f) {
  if (!mi.mesh) return;
  std::vector<engine::Mat4> joints;
  const bool skinned = mi.skin && engine::skin_joint_matrices(mi, joints);
  const engine::Mat4 global = mi.global_transform().to_mat4();
  for (const auto& s : mi.mesh->surfaces) {
    for (size_t i = 0; i < s.positions.size(); ++i) {
      engine::Vec4 p(s.positions[i], 1.0f);
      if (skinned && i < s.joints.size() && i < s.weights.size()) {
        engine::Mat4 blend(0.0f);
        for (int k = 0; k < 4; ++k)
          if (s.weights[i][k] > 0 && s.joints[i][k] < joints.size())
            blend += joints[s.joints[i][k]] * s.weights[i][k];
        p = blend * p;
      }
      f(engine::Vec3(global * p));
    }
  }
}

struct Bounds {
  engine::Vec3 lo{1e30f}, hi{-1e30f};
  size_t triangles = 0;
  bool empty() const { return lo.x > hi.x; }
  engine::Vec3 size() const { return hi - lo; }
  engine::Vec3 center() const { return (lo + hi) * 0.5f; }
};

// The visible meshes below `root` as they stand now.
inline Bounds world_bounds(engine::Node* root) {
  Bounds b;
  walk(root, [&](engine::Node* n) {
    auto* mi = dynamic_cast<engine::MeshInstance3D*>(n);
    if (!mi || !mi->mesh || !mi->is_visible_in_tree()) return;
    b.triangles += mi->mesh->triangle_count();
    for_each_world_vertex(*mi, [&](const engine::Vec3& p) {
      b.lo = glm::min(b.lo, p);
      b.hi = glm::max(b.hi, p);
    });
  });
  return b;
}

}  // namespace loaded_model
