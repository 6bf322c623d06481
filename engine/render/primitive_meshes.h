#pragma once
// Primitive meshes built on the CPU with normals and UVs (counter-clockwise front
// faces, y up). The *_surface builders return one surface to combine freely; the
// *_mesh wrappers return a one-surface mesh.
#include <memory>
#include <vector>

#include "engine/render/mesh.h"

namespace engine {

// Axis-aligned box centred on the origin; each face subdivided `subdivide` times.
Surface box_surface(const Vec3& size = Vec3(1.0f), int subdivide = 0);
// A sphere of `radius`, squashed or stretched to `height` along y.
Surface sphere_surface(float radius = 0.5f, float height = 1.0f, int radial_segments = 64, int rings = 32);
// A cylinder (or a cone with one radius 0) along y, centred on the origin.
Surface cylinder_surface(float top_radius = 0.5f, float bottom_radius = 0.5f, float height = 2.0f,
                         int radial_segments = 64, int rings = 4, bool cap_top = true, bool cap_bottom = true);
Surface cone_surface(float bottom_radius = 0.5f, float height = 1.0f, int radial_segments = 16, bool cap = true);
// A torus lying in the xz plane.
Surface torus_surface(float inner_radius = 0.5f, float outer_radius = 1.0f, int rings = 64, int ring_segments = 32);
// A plane in xz facing +y, `size` = (x, z).
Surface plane_surface(const Vec2& size = Vec2(2.0f), int subdivide_width = 0, int subdivide_depth = 0);
// A quad in xy facing +z, `size` = (x, y).
Surface quad_surface(const Vec2& size = Vec2(1.0f), int subdivide_width = 0, int subdivide_height = 0);
// A surface from a triangle list (three corners per triangle). Missing normals are
// generated smooth over shared positions; missing UVs and colours stay empty.
Surface triangles_surface(std::vector<Vec3> positions, std::vector<Vec3> normals = {}, std::vector<Vec2> uvs = {},
                          std::vector<Vec4> colors = {});

std::shared_ptr<Mesh> mesh_from_surface(Surface s, std::shared_ptr<Material> material = nullptr);
std::shared_ptr<Mesh> box_mesh(const Vec3& size = Vec3(1.0f), std::shared_ptr<Material> material = nullptr);
std::shared_ptr<Mesh> sphere_mesh(float radius = 0.5f, float height = 1.0f, int radial_segments = 64, int rings = 32,
                                  std::shared_ptr<Material> material = nullptr);
std::shared_ptr<Mesh> cylinder_mesh(float top_radius = 0.5f, float bottom_radius = 0.5f, float height = 2.0f,
                                    int radial_segments = 64, std::shared_ptr<Material> material = nullptr);
std::shared_ptr<Mesh> cone_mesh(float bottom_radius = 0.5f, float height = 1.0f, int radial_segments = 16,
                                std::shared_ptr<Material> material = nullptr);
std::shared_ptr<Mesh> torus_mesh(float inner_radius = 0.5f, float outer_radius = 1.0f, int rings = 64,
                                 int ring_segments = 32, std::shared_ptr<Material> material = nullptr);
std::shared_ptr<Mesh> plane_mesh(const Vec2& size = Vec2(2.0f), int subdivide_width = 0, int subdivide_depth = 0,
                                 std::shared_ptr<Material> material = nullptr);
std::shared_ptr<Mesh> quad_mesh(const Vec2& size = Vec2(1.0f), std::shared_ptr<Material> material = nullptr);

}  // namespace engine
