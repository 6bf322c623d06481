#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/visual_instance3d.h"

namespace engine {

class MeshInstance3D : public VisualInstance3D {
  VM_NODE_CLASS(MeshInstance3D)
public:
  DrawKind draw_kind() const override { return DrawKind::Mesh; }
public:
  explicit MeshInstance3D(std::string name = "MeshInstance3D") : VisualInstance3D(std::move(name)) {}

  std::shared_ptr<Mesh> mesh;
  // Replaces every surface's material when set.
  std::shared_ptr<Material> material_override;
  // Per-surface overrides (index = surface); null entries fall back to the mesh's.
  std::vector<std::shared_ptr<Material>> surface_overrides;
  // Drawn once more over every surface, after its own material (hit flashes).
  std::shared_ptr<Material> material_overlay;

  // Skinning: the skeleton node (a relative path from this node) and the skin.
  std::string skeleton_path;
  std::shared_ptr<Skin> skin;

  void set_surface_override_material(std::size_t i, std::shared_ptr<Material> m) {
    if (surface_overrides.size() <= i) surface_overrides.resize(i + 1);
    surface_overrides[i] = std::move(m);
  }
  std::shared_ptr<Material> surface_override_material(std::size_t i) const {
    return i < surface_overrides.size() ? surface_overrides[i] : nullptr;
  }
  // The material a surface is drawn with: override, per-surface override, then the mesh's.
  std::shared_ptr<Material> active_material(std::size_t i) const {
    if (material_override) return material_override;
    if (auto m = surface_override_material(i)) return m;
    return mesh ? mesh->surface_material(i) : nullptr;
  }
  // The same without taking a reference (the renderer asks for every surface in every frame).
  Material* active_material_ptr(std::size_t i) const {
    if (material_override) return material_override.get();
    if (i < surface_overrides.size() && surface_overrides[i]) return surface_overrides[i].get();
    return mesh && i < mesh->surfaces.size() ? mesh->surfaces[i].material.get() : nullptr;
  }
  AABB aabb() const { return mesh ? mesh->aabb() : AABB{}; }
};

}  // namespace engine
