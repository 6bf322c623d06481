#pragma once
// Meshes as CPU data: surfaces of triangles with positions, normals, UVs, colours
// and skin weights. Primitive builders are in engine/render/primitive_meshes.h.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/transform.h"
#include "engine/render/material.h"
#include "engine/render/resource.h"

namespace engine {

struct AABB {
  Vec3 position{0.0f};  // minimum corner
  Vec3 size{0.0f};
  Vec3 end() const { return position + size; }
  Vec3 center() const { return position + size * 0.5f; }
  bool empty() const { return size.x <= 0 && size.y <= 0 && size.z <= 0; }
  AABB merged(const AABB& o) const;
  AABB expanded_to(const Vec3& p) const;
  AABB transformed(const Transform3D& t) const;
};

struct Surface {
  enum class Primitive { Triangles, Lines };
  Primitive primitive = Primitive::Triangles;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;             // empty: generated smooth on upload
  std::vector<Vec2> uvs;
  std::vector<Vec4> colors;              // vertex colours (linear)
  std::vector<glm::u16vec4> joints;      // skinning: up to four joints per vertex
  std::vector<Vec4> weights;
  std::vector<std::uint32_t> indices;    // empty: positions are a triangle list
  std::shared_ptr<Material> material;

  std::size_t triangle_count() const { return (indices.empty() ? positions.size() : indices.size()) / 3; }
  AABB aabb() const;
  // Fills `normals` with area-weighted smooth normals (shared vertices).
  void generate_normals();
};

class Mesh : public RenderResource {
public:
  std::vector<Surface> surfaces;

  Surface& add_surface(Surface s) {
    surfaces.push_back(std::move(s));
    touch();
    return surfaces.back();
  }
  AABB aabb() const;
  std::size_t triangle_count() const;
  // Every triangle's corners in mesh space (collision shapes are built from it).
  std::vector<Vec3> triangle_faces() const;
  std::shared_ptr<Material> surface_material(std::size_t i) const {
    return i < surfaces.size() ? surfaces[i].material : nullptr;
  }
  void set_surface_material(std::size_t i, std::shared_ptr<Material> m) {
    if (i < surfaces.size()) surfaces[i].material = std::move(m);
    touch();
  }
};

// Skin: which skeleton bones drive the mesh's joints, with their inverse bind matrices.
// The joint matrices and the space they live in: engine/anim/skinning.h.
struct Skin {
  std::vector<int> joint_bones;          // joint index -> bone index in the Skeleton3D
  std::vector<Mat4> inverse_binds;
};

}  // namespace engine
