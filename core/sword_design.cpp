/*
 * Builds the model of a sword for a given tier. create takes the tier's profile, turns it into an
 * outline in grid units, and makes the blade as an extruded pentagon and the hilt and highlights
 * as boxes. Grid coordinates become metres through point and GRID_UNIT, so the pieces meet without
 * further offsets, and the tier's size is applied once, as the root's scale. Nothing is kept
 * between calls.
 */
#include "core/sword_design.h"

#include <string>
#include <vector>

#include "engine/render/image_io.h"
#include "engine/render/primitive_meshes.h"

namespace game::sword_design {
using engine::Vec3;

namespace {

Vec3 grid_center(const GridRect& r, float z) {
  const GridPoint c = r.center();
  return point(c.x, c.y, z);
}
Vec3 grid_size(const GridRect& r, float depth) { return {r.width() * GRID_UNIT, r.height() * GRID_UNIT, depth}; }

// The outline extruded between the two blade faces, with flat normals so the
// bevel-less edges stay crisp.
std::shared_ptr<engine::Mesh> blade_mesh(const Outline& o) {
  std::array<Vec3, 5> front, back;
  for (std::size_t i = 0; i < 5; ++i) {
    front[i] = point(o.blade[i].x, o.blade[i].y, BLADE_HALF_DEPTH);
    back[i] = point(o.blade[i].x, o.blade[i].y, -BLADE_HALF_DEPTH);
  }
  std::vector<Vec3> positions, normals;
  // Sixteen triangles of three corners: 3 for each face of the pentagon and 2 for each of its 5
  // sides.
  positions.reserve(48);
  normals.reserve(48);
  auto tri = [&](const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 n = glm::normalize(glm::cross(b - a, c - a));
    positions.insert(positions.end(), {a, b, c});
    normals.insert(normals.end(), {n, n, n});
  };
  // The corners run clockwise seen from the front (+z): fan the front face in
  // reverse so it faces out, the back face as listed.
  for (std::size_t i = 1; i + 1 < 5; ++i) tri(front[0], front[i + 1], front[i]);
  for (std::size_t i = 1; i + 1 < 5; ++i) tri(back[0], back[i], back[i + 1]);
  for (std::size_t i = 0; i < 5; ++i) {
    // Wraps round so that the last side joins the bottom right corner to the bottom left and
    // closes the base.
    const std::size_t j = (i + 1) % 5;
    tri(back[i], front[i], front[j]);
    tri(back[i], front[j], back[j]);
  }
  return engine::mesh_from_surface(engine::triangles_surface(std::move(positions), std::move(normals)));
}

}  // namespace

std::shared_ptr<engine::StandardMaterial> material(std::string_view color) {
  auto m = std::make_shared<engine::StandardMaterial>();
  m->albedo = engine::color_hex(color, engine::Color(1, 1, 1, 1));
  m->roughness = ROUGHNESS;
  m->cull = engine::Material::Cull::Disabled;
  return m;
}

engine::MeshInstance3D* bar(engine::Node* root, std::string_view title, const Vec3& at, const Vec3& size,
                            std::string_view color) {
  if (!root) return nullptr;
  auto piece = std::make_unique<engine::MeshInstance3D>(std::string(title));
  piece->mesh = engine::box_mesh(size, material(color));
  piece->set_position(at);
  // The root owns the piece from here on; the returned pointer only borrows it.
  return static_cast<engine::MeshInstance3D*>(root->add_child(std::move(piece)));
}

std::unique_ptr<engine::Node3D> create(int tier) {
  const Profile& p = profile(tier);
  const Outline o = outline(p);
  auto root = std::make_unique<engine::Node3D>("EquippedSword");
  // A tier of 9 is clamped to 5 and gets (2, 2.7, 2), the height being 2.0 x 1.35.
  root->set_scale(model_scale(p.tier));

  auto blade = std::make_unique<engine::MeshInstance3D>("Blade");
  blade->mesh = blade_mesh(o);
  blade->mesh->surfaces[0].material = material(p.color);
  root->add_child(std::move(blade));

  bar(root.get(), "Guard", grid_center(o.guard, 0.0f), grid_size(o.guard, HILT_DEPTH), GOLD);
  bar(root.get(), "Grip", grid_center(o.grip, 0.0f), grid_size(o.grip, HILT_DEPTH), GOLD);
  // Each strip spans 0.0345 to 0.0375 m from the middle, so it is sunk 0.5 mm into the blade face
  // at 0.035 and stands 2.5 mm out of it.
  for (float z : {-HIGHLIGHT_DEPTH, HIGHLIGHT_DEPTH})
    bar(root.get(), "BladeHighlight", grid_center(o.highlight, z), grid_size(o.highlight, HIGHLIGHT_THICKNESS),
        HIGHLIGHT);
  return root;
}

}  // namespace game::sword_design
