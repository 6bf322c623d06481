#pragma once
// Materials: the standard lit/unlit material and shader materials from GLSL files.
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "engine/math/transform.h"
#include "engine/render/image.h"
#include "engine/render/resource.h"
#include "engine/render/texture.h"

namespace engine {

class Material : public RenderResource {
public:
  enum class Cull { Back, Front, Disabled };
  enum class Blend { Opaque, Alpha, Additive };

  // Drawn again with this material after the first pass (outlines, rims).
  std::shared_ptr<Material> next_pass;
  int render_priority = 0;
  Cull cull = Cull::Back;
  Blend blend = Blend::Opaque;
  bool no_depth_test = false;
  bool no_depth_write = false;

  virtual std::shared_ptr<Material> duplicate() const = 0;

protected:
  Material() = default;
  Material(const Material&) = default;
};

// Colours are sRGB, as designers pick them; the renderer converts to linear.
class StandardMaterial : public Material {
public:
  Color albedo{1, 1, 1, 1};
  std::shared_ptr<Texture> albedo_texture;
  bool vertex_color_as_albedo = false;
  float roughness = 1.0f;
  float metallic = 0.0f;
  bool emission_enabled = false;
  Color emission{0, 0, 0, 1};
  float emission_energy = 1.0f;
  std::shared_ptr<Texture> normal_texture;
  float normal_strength = 1.0f;
  // World-space triplanar mapping of the textures, repeated every 1/scale metres.
  bool triplanar = false;
  float triplanar_scale = 1.0f;
  Vec2 uv_scale{1.0f, 1.0f};
  bool unshaded = false;
  // Faces the camera (particles, sprites).
  bool billboard = false;
  // With billboard: keeps its size on screen at any distance (as seen from 1 m).
  bool fixed_size = false;

  std::shared_ptr<Material> duplicate() const override { return std::make_shared<StandardMaterial>(*this); }
};

// A material drawn by a GLSL file (GLSL 330 with the engine's values predeclared,
// see engine/render/shaders/spatial_globals.glsl and common.glsl):
//   void vertex()   optional: move VERTEX / NORMAL (model space); reads TIME,
//                   MODEL_MATRIX, VIEW_MATRIX, PROJECTION_MATRIX, UV, COLOR.
//   void fragment() writes ALBEDO, ALPHA, EMISSION, ROUGHNESS, METALLIC, NORMAL from
//                   WORLD_POSITION, NORMAL, VIEW, UV, COLOR, TIME, SCREEN_UV.
//   #define RENDER_UNSHADED  skips lighting.
// `uniform` declarations in the file take their values from `uniforms` (colours are
// passed as given, unconverted). A missing or broken file draws with the default
// material and logs why.
class ShaderMaterial : public Material {
public:
  using Uniform = std::variant<float, int, Vec2, Vec3, Vec4, Color, std::shared_ptr<Texture>>;

  // A GLSL file under engine/render/shaders/ or data/, e.g. "shaders/sky.glsl".
  std::string shader_path;
  std::map<std::string, Uniform> uniforms;

  void set_uniform(const std::string& key, Uniform v) {
    uniforms[key] = std::move(v);
    touch();
  }
  const Uniform* uniform(const std::string& key) const {
    auto it = uniforms.find(key);
    return it == uniforms.end() ? nullptr : &it->second;
  }
  // Whether the shader declares this uniform (parsed from the shader source; false
  // when the file is missing).
  bool has_uniform(const std::string& key) const;

  std::shared_ptr<Material> duplicate() const override { return std::make_shared<ShaderMaterial>(*this); }
};

}  // namespace engine
