#pragma once
// Many copies of one mesh, drawn in one instanced call per surface. Transforms and
// colours stay editable after creation.
#include <memory>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/visual_instance3d.h"

namespace engine {

class MultiMesh : public RenderResource {
public:
  std::shared_ptr<Mesh> mesh;
  // Per-instance colours multiply the material's albedo when on.
  bool use_colors = false;

  // Resizing keeps existing instances; new ones are at the origin, white.
  void set_instance_count(int count);
  int instance_count() const { return static_cast<int>(transforms_.size()); }
  // -1 draws all; otherwise only the first n.
  void set_visible_instance_count(int n) {
    visible_ = n;
    touch();
  }
  int visible_instance_count() const;

  void set_instance_transform(int i, const Transform3D& t);
  Transform3D instance_transform(int i) const;
  void set_instance_color(int i, Color c);
  Color instance_color(int i) const;
  const std::vector<Transform3D>& transforms() const { return transforms_; }
  const std::vector<Color>& colors() const { return colors_; }

  // Bounds of every visible instance's mesh bounds, in the multimesh's space.
  AABB aabb() const;

private:
  std::vector<Transform3D> transforms_;
  std::vector<Color> colors_;
  int visible_ = -1;
  mutable AABB aabb_;
  mutable std::uint64_t aabb_version_ = UINT64_MAX;
  mutable std::uint64_t aabb_mesh_version_ = UINT64_MAX;
};

class MultiMeshInstance3D : public VisualInstance3D {
  VM_NODE_CLASS(MultiMeshInstance3D)
public:
  DrawKind draw_kind() const override { return DrawKind::MultiMesh; }
public:
  explicit MultiMeshInstance3D(std::string name = "MultiMeshInstance3D") : VisualInstance3D(std::move(name)) {}
  std::shared_ptr<MultiMesh> multimesh;
  std::shared_ptr<Material> material_override;
  AABB aabb() const { return multimesh ? multimesh->aabb() : AABB{}; }
};

}  // namespace engine
