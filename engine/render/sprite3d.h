#pragma once
// A textured quad in 3D, sized from its texture (pixel_size metres per pixel),
// facing the camera when billboarded.
#include <memory>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/render/visual_instance3d.h"

namespace engine {

class Sprite3D : public VisualInstance3D {
  VM_NODE_CLASS(Sprite3D)
public:
  DrawKind draw_kind() const override { return DrawKind::Sprite; }
public:
  explicit Sprite3D(std::string name = "Sprite3D") : VisualInstance3D(std::move(name)) { cast_shadow = ShadowCasting::Off; }

  std::shared_ptr<Texture> texture;
  float pixel_size = 0.01f;
  bool billboard = true;
  // Keeps the same size on screen at any distance (as seen from 1 m away).
  bool fixed_size = false;
  bool shaded = false;
  bool double_sided = true;
  bool no_depth_test = false;
  Color modulate{1, 1, 1, 1};
  Vec2 offset{0.0f};  // pixels
  bool centered = true;

  // The quad's size in metres.
  Vec2 world_size() const;
  AABB aabb() const;
  // The material it is drawn with (rebuilt by the renderer when the properties change).
  std::shared_ptr<StandardMaterial> draw_material() const;
  // The quad it is drawn with, in the node's space.
  std::shared_ptr<Mesh> draw_mesh() const;

protected:
  Sprite3D(const Sprite3D& o);

private:
  mutable std::shared_ptr<StandardMaterial> material_;
  mutable std::shared_ptr<Mesh> mesh_;
  mutable Vec2 mesh_size_{0.0f}, mesh_offset_{0.0f};
};

}  // namespace engine
