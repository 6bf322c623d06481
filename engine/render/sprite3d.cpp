/*
 * Derives a quad mesh, a material and bounds from a texture and the sprite's public fields.
 * world_size turns texture pixels into metres, and both aabb and draw_mesh place the quad's lower
 * corner from it. Mesh and material are built on first use inside const methods and cached in
 * mutable members.
 */
#include "engine/render/sprite3d.h"

namespace engine {

// The cached mesh and material are left out, so a copy builds its own and its property changes
// cannot alter the source's material.
Sprite3D::Sprite3D(const Sprite3D& o)
    : VisualInstance3D(o),
      texture(o.texture),
      pixel_size(o.pixel_size),
      billboard(o.billboard),
      fixed_size(o.fixed_size),
      shaded(o.shaded),
      double_sided(o.double_sided),
      no_depth_test(o.no_depth_test),
      modulate(o.modulate),
      offset(o.offset),
      centered(o.centered) {}

Vec2 Sprite3D::world_size() const {
  if (!texture) return Vec2(0.0f);
  return Vec2(float(texture->width()), float(texture->height())) * pixel_size;
}

AABB Sprite3D::aabb() const {
  Vec2 s = world_size();
  Vec2 o = offset * pixel_size - (centered ? s * 0.5f : Vec2(0.0f));
  if (billboard) {
    // Any turn toward the camera stays inside this cube.
    float r = glm::length(glm::abs(o) + s);
    // A centred 100 x 50 texture at 0.01 gives o = (-0.5, -0.25), s = (1, 0.5) and r = length(1.5,
    // 0.75), about 1.68.
    return {Vec3(-r), Vec3(2.0f * r)};
  }
  return {Vec3(o, 0.0f), Vec3(s, 0.0f)};
}

std::shared_ptr<Mesh> Sprite3D::draw_mesh() const {
  Vec2 s = world_size();
  Vec2 o = offset * pixel_size - (centered ? s * 0.5f : Vec2(0.0f));
  // A change makes a new Mesh instead of editing the old one, so earlier holders keep their quad.
  if (!mesh_ || mesh_size_ != s || mesh_offset_ != o) {
    Surface q;
    q.positions = {Vec3(o.x, o.y, 0), Vec3(o.x + s.x, o.y, 0), Vec3(o.x + s.x, o.y + s.y, 0), Vec3(o.x, o.y + s.y, 0)};
    q.normals.assign(4, Vec3(0, 0, 1));
    q.uvs = {Vec2(0, 1), Vec2(1, 1), Vec2(1, 0), Vec2(0, 0)};
    q.indices = {0, 1, 2, 0, 2, 3};
    mesh_ = std::make_shared<Mesh>();
    mesh_->add_surface(std::move(q));
    mesh_size_ = s;
    mesh_offset_ = o;
  }
  return mesh_;
}

std::shared_ptr<StandardMaterial> Sprite3D::draw_material() const {
  if (!material_) material_ = std::make_shared<StandardMaterial>();
  auto& m = *material_;
  m.albedo = modulate;
  if (m.albedo_texture != texture) m.albedo_texture = texture;
  m.unshaded = !shaded;
  m.billboard = billboard;
  m.blend = Material::Blend::Alpha;
  m.cull = double_sided ? Material::Cull::Disabled : Material::Cull::Back;
  m.no_depth_test = no_depth_test;
  // Blended quads leave depth alone, so their transparent texels do not hide things drawn later.
  m.no_depth_write = true;
  m.fixed_size = fixed_size;
  return material_;
}

}  // namespace engine
