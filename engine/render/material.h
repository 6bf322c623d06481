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
