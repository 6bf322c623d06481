#pragma once
// How a world looks around its objects: background (colour or a sky shader), ambient
// light, fog, tone mapping and bloom. A WorldEnvironment node sets it for its world;
// a camera's own environment replaces it while that camera is current.
#include <memory>

#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/resource.h"
#include "engine/scene/node.h"
#include "engine/scene/world3d.h"

namespace engine {

class Environment : public RenderResource {
public:
  enum class Background { ClearColor, Color, Sky };
  enum class Tonemap { Linear, Filmic, Aces };

  Background background = Background::ClearColor;
  Color background_color{0.3f, 0.3f, 0.3f, 1.0f};  // sRGB
  // A sky shader: a GLSL file whose `void sky()` writes COLOR (linear HDR) from
  // EYEDIR, SUN_DIRECTION, SUN_COLOR, SUN_ENERGY, TIME, SCREEN_UV (see
  // engine/render/shaders/default_sky.glsl, also drawn when this one is missing).
  std::shared_ptr<ShaderMaterial> sky_material;

  Color ambient_light_color{0.0f, 0.0f, 0.0f, 1.0f};  // sRGB
  float ambient_light_energy = 1.0f;

  bool fog_enabled = false;
  Color fog_light_color{0.52f, 0.55f, 0.6f, 1.0f};  // sRGB
  // Exponential fog: the share of the surface colour kept at distance d is exp(-density * d).
  float fog_density = 0.01f;
  // How much the fog takes the sun's colour when looking toward the sun (0..1).
  float fog_sun_scatter = 0.0f;

  Tonemap tonemap_mode = Tonemap::Linear;
  float tonemap_exposure = 1.0f;
  float tonemap_white = 1.0f;

  bool glow_enabled = false;
  float glow_intensity = 0.8f;
  float glow_strength = 1.0f;
  float glow_bloom = 0.0f;
  float glow_hdr_threshold = 1.0f;

  std::shared_ptr<Environment> duplicate() const { return std::make_shared<Environment>(*this); }
};

class WorldEnvironment : public Node {
  VM_NODE_CLASS(WorldEnvironment)
public:
  explicit WorldEnvironment(std::string name = "WorldEnvironment") : Node(std::move(name)) {}
  std::shared_ptr<Environment> environment;

  // The environment set by the world's WorldEnvironment (the latest to enter), or null.
  static std::shared_ptr<Environment> current_in(const World3D* world);

protected:
  WorldEnvironment(const WorldEnvironment& o) : Node(o), environment(o.environment) {}
  void _enter_tree() override;
  void _exit_tree() override;
};

}  // namespace engine
