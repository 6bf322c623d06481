#pragma once
// Lights. One directional light (the sun) may cast shadows; omni lights are culled
// per object by distance and range, and each object takes its nearest few.
#include "engine/render/image.h"
#include "engine/render/visual_instance3d.h"

namespace engine {

class Light3D : public VisualInstance3D {
  VM_NODE_CLASS(Light3D)
public:
  explicit Light3D(std::string name = "Light3D") : VisualInstance3D(std::move(name)) {}
  Color light_color{1, 1, 1, 1};  // sRGB
  float light_energy = 1.0f;
  bool shadow_enabled = false;
};

// Shines along its -Z axis. One per world is the sun (the first with shadows, else
// the first); up to three more light the scene unshadowed.
class DirectionalLight3D : public Light3D {
  VM_NODE_CLASS(DirectionalLight3D)
public:
  DrawKind draw_kind() const override { return DrawKind::DirectionalLight; }
public:
  explicit DirectionalLight3D(std::string name = "DirectionalLight3D") : Light3D(std::move(name)) {}
  // The shadow map covers the view from the camera up to this distance.
  float shadow_max_distance = 100.0f;
  float shadow_bias = 0.05f;
  // The direction the light travels, in world space.
  Vec3 direction() const { return glm::normalize(global_transform().forward()); }
};

class OmniLight3D : public Light3D {
  VM_NODE_CLASS(OmniLight3D)
public:
  DrawKind draw_kind() const override { return DrawKind::OmniLight; }
public:
  explicit OmniLight3D(std::string name = "OmniLight3D") : Light3D(std::move(name)) {}
  float omni_range = 5.0f;
  // Falloff exponent: 1 is linear to zero at the range, larger is sharper.
  float omni_attenuation = 1.0f;
  // Light reaching a point at `distance` (before colour and energy), 0 beyond the range.
  float attenuation_at(float distance) const;
};

}  // namespace engine
