// The home island's fixed scenery, built once when the terrain node enters the tree:
// sky and sun, the editable ground, rocks and cliff boulders, palms, the crystal cave
// with its lanterns and signs, and the starter camp. Every random placement draws from
// one generator in a fixed order, so the palms (and their saved chop keys) fall in
// the same places on every run of a device class.
#include <cstdio>
#include <map>
#include <numbers>

#include "core/environment_art.h"
#include "core/tree_chopping_hook.h"
#include "core/world.h"
#include "engine/assets/gltf_loader.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/render/environment.h"
#include "engine/render/image_io.h"
#include "engine/render/label3d.h"
#include "engine/render/lights.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"

namespace game {

using engine::Color;
using engine::MeshInstance3D;
using engine::Vec3;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kWorkbenchX = -4.0, kWorkbenchZ = 8.0;

double plane_distance(double ax, double az, double bx, double bz) { return std::hypot(ax - bx, az - bz); }

void log_once(bool& said, const char* fmt, const char* what) {
  if (said) return;
  said = true;
  std::fprintf(stderr, fmt, what);
}

// A texture tinted grey, projected from the world axes (no mesh coordinates needed).
std::shared_ptr<engine::StandardMaterial> textured(const std::string& name, float scale) {
  auto m = std::make_shared<engine::StandardMaterial>();
  m->name = name;
  m->albedo = Color(0.68f, 0.68f, 0.68f);
  m->roughness = 0.95f;
  m->triplanar = true;
  m->triplanar_scale = scale;
  // Missing files log once in the loader; the tint alone then stands in.
  m->albedo_texture = engine::load_texture("assets/textures/" + name + "_Diffuse.jpg");
  if (auto normal = engine::load_texture("assets/textures/" + name + "_nor_gl.jpg")) {
    if (normal->srgb) {  // directions, not colours
      normal->srgb = false;
      normal->touch();
    }
    m->normal_texture = std::move(normal);
    m->normal_strength = 0.5f;
  }
  return m;
}

// Accumulated transform of a node through its 3D ancestors.
engine::Transform3D model_transform(const engine::Node3D* node) {
  engine::Transform3D t = node->transform();
  for (const engine::Node3D* p = node->parent_3d(); p; p = p->parent_3d()) t = p->transform() * t;
  return t;
}

// A squat, faceted boulder: what the rocks look like when the model is missing.
engine::Surface stand_in_boulder() {
  engine::Surface s = engine::sphere_surface(0.9f, 1.1f, 7, 4);
  for (Vec3& p : s.positions) {
    // Flatten the underside and bulge one flank a little so it does not read as a ball.
    if (p.y < 0.0f) p.y *= 0.55f;
    p.x *= 1.0f + 0.12f * std::sin(3.0f * p.z + 1.0f);
  }
  s.normals.clear();
  s.generate_normals();
  return s;
}

}  // namespace

// Per terrain node, not per process: GPU copies belong to one renderer's context.
struct EnvironmentArt::Kit {
  std::shared_ptr<engine::Mesh> unit_box = engine::box_mesh(Vec3(1.0f));
  std::shared_ptr<engine::Shape3D> unit_box_shape = std::make_shared<engine::BoxShape3D>(Vec3(1.0f));
  std::shared_ptr<engine::Mesh> lantern_glass = engine::cylinder_mesh(0.16f, 0.16f, 0.4f, 6);
  // The post runs from 0.3 m to 1 m above the point, narrowing to 40% at the top.
  std::shared_ptr<engine::Mesh> lantern_post =
      engine::mesh_from_surface(engine::cylinder_surface(0.035f * 0.4f, 0.035f, 0.7f, 8, 1));
  std::shared_ptr<engine::Mesh> lantern_cap = engine::sphere_mesh(0.2f, 0.15f, 8, 4);
  std::shared_ptr<engine::StandardMaterial> metal = plain(engine::color_hex("#493c2e"));
  // One unit cone (6 sides, point at the bottom once turned over), stretched to each
  // drawn height.
  std::shared_ptr<engine::Mesh> spike = engine::mesh_from_surface(engine::cylinder_surface(0.0f, 0.18f, 1.0f, 6, 1));
  std::shared_ptr<engine::Mesh> crystal = engine::cone_mesh(0.3f, 1.4f, 5);
  std::vector<std::pair<engine::Vec4, std::shared_ptr<engine::StandardMaterial>>> glow;  // (r, g, b, energy)
  std::map<const engine::Material*, std::shared_ptr<engine::Material>> double_sided;
  // Stand-ins for missing tree models, made on first need.
  std::shared_ptr<engine::Mesh> palm_trunk, palm_crown, pine_trunk, pine_crown;
  std::shared_ptr<engine::StandardMaterial> palm_green, pine_green;
  std::shared_ptr<engine::Texture> plain_soil;
};

EnvironmentArt::Kit& EnvironmentArt::kit() {
  if (!kit_) kit_ = std::make_shared<Kit>();
  return *kit_;
}

// ---------------------------------------------------------------------------------
// Set-up

void EnvironmentArt::_ready() {
  // A copy of a built island arrives with its scenery already in place.
  if (find_child("EditableGround", false)) return;
  mobile = is_mobile_mode();
  scenery_rng_.seed(kScenerySeed);
  terrain_noise.set_seed(kNoiseSeed);
  terrain_noise.set_frequency(kNoiseFrequency);
  load_materials();
  make_rock_mesh();
  build_lighting();
  build_terrain();
  build_palms();
  build_cave();
  build_camp();
}

std::shared_ptr<engine::StandardMaterial> EnvironmentArt::plain(const Color& color) {
  auto m = std::make_shared<engine::StandardMaterial>();
  m->albedo = color;
  m->roughness = 0.8f;
  return m;
}

// Idempotent: the shared pieces may be asked for before the node enters the tree.
void EnvironmentArt::load_materials() {
  if (ground) return;
  ground = textured("forest_ground_04", 0.4f);
  stone = textured("rock_boulder_dry", 0.55f);
  bark = textured("bark_brown_01", 0.7f);
  leaf = plain(engine::color_hex("#3c955a"));
  // Loaded once here; every later instance comes from the loader's cache.
  engine::instantiate_model(kPalmModel);
  engine::instantiate_model(kPineModel);
}

void EnvironmentArt::make_rock_mesh() {
  if (rock_mesh) return;
  static bool warned = false;
  auto model = engine::instantiate_model(kRockModel);
  std::vector<MeshInstance3D*> found;
  model->find_all(found);
  const MeshInstance3D* source = nullptr;
  for (const MeshInstance3D* mi : found)
    if (mi->mesh && mi->mesh->triangle_count() > 0) {
      source = mi;
      break;
    }

  engine::Surface baked;
  if (source) {
    // Every surface in model space, halved about the origin, as one surface.
    const engine::Transform3D t = model_transform(source);
    const engine::Mat3 normal_basis = glm::transpose(glm::inverse(t.basis));
    for (const engine::Surface& s : source->mesh->surfaces) {
      if (s.primitive != engine::Surface::Primitive::Triangles) continue;
      const auto base = static_cast<std::uint32_t>(baked.positions.size());
      const bool normals = s.normals.size() == s.positions.size();
      for (std::size_t i = 0; i < s.positions.size(); ++i) {
        baked.positions.push_back(t.xform(s.positions[i]) * 0.5f);
        baked.normals.push_back(normals ? glm::normalize(normal_basis * s.normals[i]) : Vec3(0, 1, 0));
      }
      if (s.indices.empty())
        for (std::size_t i = 0; i < s.positions.size(); ++i) baked.indices.push_back(base + std::uint32_t(i));
      else
        for (std::uint32_t i : s.indices) baked.indices.push_back(base + i);
    }
  }
  if (baked.indices.empty()) {
    log_once(warned, "scenery: no rock mesh in \"%s\"; rocks use a plain boulder\n", kRockModel);
    baked = stand_in_boulder();
  }
  rock_mesh = engine::mesh_from_surface(std::move(baked));
  rock_mesh->name = "rock";

  // The hull needs each corner once; models split corners per face for flat shading.
  std::vector<Vec3> points;
  points.reserve(rock_mesh->surfaces[0].positions.size());
  for (const Vec3& p : rock_mesh->surfaces[0].positions) {
    bool dup = false;
    for (const Vec3& q : points)
      if (glm::all(glm::lessThan(glm::abs(p - q), Vec3(1e-4f)))) {
        dup = true;
        break;
      }
    if (!dup) points.push_back(p);
  }
  rock_collision = std::make_shared<engine::ConvexHullShape3D>(std::move(points));
}

// ---------------------------------------------------------------------------------
// Pieces

MeshInstance3D* EnvironmentArt::add_rock(const Vec3& position, const Vec3& scale) {
  load_materials();
  make_rock_mesh();
  auto* rock = add<MeshInstance3D>("Rock");
  rock->mesh = rock_mesh;
  rock->material_override = stone;
  rock->set_position(position);
  rock->set_scale(scale);
  auto* body = rock->add<engine::StaticBody3D>("RockBody");
  body->add_to_group("solid_rocks");
  body->add<engine::CollisionShape3D>("Shape", rock_collision);
  return rock;
}

MeshInstance3D* EnvironmentArt::add_box(const Vec3& position, const Vec3& size,
                                        const std::shared_ptr<engine::Material>& material, bool solid, bool visible) {
  // One unit box scaled to size: the textures are projected in world space, and the
  // shape scales with the node.
  auto* box = add<MeshInstance3D>("Box");
  box->mesh = kit().unit_box;
  box->material_override = material;
  box->set_position(position);
  box->set_scale(size);
  box->set_visible(visible);
  if (solid) {
    auto* body = box->add<engine::StaticBody3D>("BoxBody");
    body->add<engine::CollisionShape3D>("Shape", kit().unit_box_shape);
  }
  return box;
}

std::shared_ptr<engine::StandardMaterial> EnvironmentArt::glow_material(const Color& color, float energy) {
  const engine::Vec4 key(color.r, color.g, color.b, energy);
  for (auto& [k, m] : kit().glow)
    if (k == key) return m;
  auto m = std::make_shared<engine::StandardMaterial>();
  m->albedo = color;
  m->roughness = 0.8f;
  m->emission_enabled = true;
  m->emission = color;
  m->emission_energy = energy;
  kit().glow.emplace_back(key, m);
  return m;
}

void EnvironmentArt::add_lantern(const Vec3& at, const Color& color) {
  Kit& k = kit();
  auto* body = add<MeshInstance3D>("Lantern");
  body->mesh = k.lantern_glass;
  body->material_override = glow_material(color, 2.0f);
  body->set_position(at);
  auto* stick = add<MeshInstance3D>("LanternPost");
  stick->mesh = k.lantern_post;
  stick->material_override = bark;
  stick->set_position(at + Vec3(0.0f, 0.65f, 0.0f));
  auto* top = add<MeshInstance3D>("LanternCap");
  top->mesh = k.lantern_cap;
  top->material_override = k.metal;
  top->set_position(at + Vec3(0.0f, 0.25f, 0.0f));
  auto* light = add<engine::OmniLight3D>("LanternLight");
  light->light_color = color;
  light->light_energy = 1.8f;
  light->omni_range = 5.0f;
  light->set_position(at);
}

// ---------------------------------------------------------------------------------
// Lighting

void EnvironmentArt::build_lighting() {
  auto env = std::make_shared<engine::Environment>();
  env->background = engine::Environment::Background::Sky;
  env->sky_material = std::make_shared<engine::ShaderMaterial>();
  env->sky_material->shader_path = "data/shaders/valley_sky.glsl";
  env->ambient_light_color = engine::color_hex("#a3b6c7");
  env->ambient_light_energy = 0.5f;
  env->tonemap_mode = engine::Environment::Tonemap::Filmic;
  env->glow_enabled = true;
  env->glow_intensity = 0.72f;
  env->glow_bloom = 0.1f;
  env->glow_hdr_threshold = 1.0f;
  env->fog_enabled = true;
  env->fog_light_color = engine::color_hex("#a6bcc8");
  env->fog_density = 0.0004f;
  add<engine::WorldEnvironment>("WorldEnvironment")->environment = std::move(env);

  // A low sun in the east: light travelling toward -x, 15 degrees below the horizon.
  auto* sun = add<engine::DirectionalLight3D>("MorningSun");
  sun->light_color = engine::color_hex("#fff0d5");
  sun->light_energy = 0.85f;
  sun->set_rotation(Vec3(float(-15.0 * kPi / 180.0), float(kPi / 2.0), 0.0f));
  sun->shadow_enabled = true;
  sun->shadow_max_distance = kSunShadowDistance;
}

// ---------------------------------------------------------------------------------
// Ground and rocks

engine::Surface EnvironmentArt::ground_surface(double centre_x, double centre_z, double half, int cells) const {
  const int row = cells + 1;
  // Shared corners: every vertex is sampled once and the normals come out smooth.
  engine::Surface s;
  s.positions.reserve(std::size_t(row) * row);
  s.uvs.reserve(std::size_t(row) * row);
  for (int j = 0; j < row; ++j)
    for (int i = 0; i < row; ++i) {
      const double lx = -half + kGridCell * i, lz = -half + kGridCell * j;
      const double x = centre_x + lx, z = centre_z + lz;
      s.positions.emplace_back(float(lx), float(height_at(x, z)), float(lz));
      s.uvs.emplace_back(float(x * 0.3), float(z * 0.3));
    }
  s.indices.reserve(std::size_t(cells) * cells * 6);
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const std::uint32_t a = j * row + i, b = a + 1, c = a + row, d = c + 1;
      // (x0, z0), (x0, z1), (x1, z0) and (x1, z0), (x0, z1), (x1, z1): the diagonal of
      // mesh_ground_height, wound to face up.
      for (std::uint32_t v : {a, c, b, b, c, d}) s.indices.push_back(v);
    }
  s.generate_normals();
  return s;
}

void EnvironmentArt::rebuild_ground() {
  ++ground_rebuilds;
  // Replace in place so the ground keeps its slot among the scenery.
  std::size_t slot = child_count();
  if (Node* old = find_child("EditableGround", false)) {
    slot = static_cast<std::size_t>(old->index_in_parent());
    remove_child(old);  // destroyed here: only one ground may exist at a time
  }

  engine::Surface s = ground_surface(0.0, 0.0, 50.0, 40);
  auto mesh = engine::mesh_from_surface(std::move(s));
  auto* node = add<MeshInstance3D>("EditableGround");
  node->mesh = mesh;
  node->material_override = shoreline_material();
  auto* body = node->add<engine::StaticBody3D>("GroundBody");
  body->add<engine::CollisionShape3D>("Shape", std::make_shared<engine::TriangleMeshShape3D>(mesh->triangle_faces()));
  if (slot < child_count() - 1) move_child(node, slot);
}

void EnvironmentArt::build_terrain() {
  engine::Random& rng = scenery_rng_;
  rebuild_ground();

  // Small rocks over the island, off the trail, the shore and the workbench.
  for (int k = 0; k < 110; ++k) {
    const double x = rng.randf_range(-32, 32);
    const double z = rng.randf_range(-32, 30);
    if (z > 15 || std::abs(x) < 3 || plane_distance(x, z, kWorkbenchX, kWorkbenchZ) < 4) continue;
    const float s = float(rng.randf_range(0.2, 1.2));
    add_rock(Vec3(float(x), float(height_at(x, z)), float(z)), Vec3(s));
  }

  // Two rows of cliff boulders walling the approach to the cave.
  for (int side : {-1, 1})
    for (int i = 0; i < 6; ++i) {
      const double x = side * rng.randf_range(28, 43);
      const double sx = rng.randf_range(7, 12);
      const double sy = rng.randf_range(10, 20);
      add_rock(Vec3(float(x), 4.0f, float(-35 + 8 * i)), Vec3(float(sx), float(sy), 10.0f));
    }

  preserve_scenery_seed(mobile ? kPreserveIterationsMobile : kPreserveIterationsDesktop);
}

// Places nothing: it only advances the generator, exactly as saved palm positions
// (and so their chop keys) expect.
void EnvironmentArt::preserve_scenery_seed(int iterations) {
  engine::Random& rng = scenery_rng_;
  for (int k = 0; k < iterations; ++k) {
    const double x = rng.randf_range(-35, 35);
    const double z = rng.randf_range(-32, 32);
    if (path_lane(x, z) || z > 14 || std::abs(x) < 2.4 || plane_distance(x, z, 0, -24) < 9 ||
        plane_distance(x, z, kWorkbenchX, kWorkbenchZ) < 3)
      continue;
    rng.randf_range(0.5, 1.4);
    rng.randf();
  }
}

// ---------------------------------------------------------------------------------
// Palms and trees

void EnvironmentArt::build_palms() {
  engine::Random& rng = scenery_rng_;
  for (int i = 0; i < 30; ++i) {
    const double x = (i % 2 == 0 ? -1.0 : 1.0) * (9 + 4 * (i % 5));
    const double z = i < 10 ? 17.0 : rng.randf_range(-12, 12);
    if (plane_distance(x, z, kWorkbenchX, kWorkbenchZ) < 7) continue;
    auto* holder = add<engine::Node3D>("Palm");
    holder->set_position(Vec3(float(x), float(height_at(x, z)), float(z)));
    const double size = rng.randf_range(0.8, 1.2);
    const double angle = rng.randf_range(0, 2 * kPi);
    add_blender_tree(holder, true, size, angle);
    holder->add_to_group("choppable_trees");
    tree_chopping_hook::register_tree(*holder);
  }
}

engine::Node3D* EnvironmentArt::add_blender_tree(engine::Node* parent, bool coastal, double size, double angle) {
  if (!parent) return nullptr;
  load_materials();
  static bool warned_palm = false, warned_pine = false;
  const char* path = coastal ? kPalmModel : kPineModel;
  std::unique_ptr<engine::Node3D> model = engine::instantiate_model(path);
  std::vector<MeshInstance3D*> meshes;
  model->find_all(meshes);
  const bool usable = std::any_of(meshes.begin(), meshes.end(), [](MeshInstance3D* m) { return m && m->mesh; });
  if (!usable) {
    log_once(coastal ? warned_palm : warned_pine, "scenery: no tree model in \"%s\"; a plain trunk and crown stand in\n",
             path);
    // Roughly the model's proportions: a tall thin palm trunk with a flat crown, or a
    // short pine trunk under a cone.
    Kit& k = kit();
    if (!k.palm_trunk) {
      k.palm_trunk = engine::cylinder_mesh(0.14f, 0.2f, 6.0f, 8);
      k.palm_crown = engine::sphere_mesh(1.8f, 1.0f, 10, 5);
      k.pine_trunk = engine::cylinder_mesh(0.18f, 0.25f, 2.0f, 8);
      k.pine_crown = engine::cone_mesh(1.7f, 6.0f, 10);
      k.palm_green = plain(engine::color_hex("#4f8f3a"));
      k.pine_green = plain(engine::color_hex("#2f6b3c"));
    }
    model = std::make_unique<engine::Node3D>();
    auto* trunk = model->add<MeshInstance3D>("Trunk");
    trunk->mesh = coastal ? k.palm_trunk : k.pine_trunk;
    trunk->material_override = bark;
    trunk->set_position(Vec3(0.0f, coastal ? 3.0f : 1.0f, 0.0f));
    auto* crown = model->add<MeshInstance3D>("Canopy");
    crown->mesh = coastal ? k.palm_crown : k.pine_crown;
    crown->material_override = coastal ? k.palm_green : k.pine_green;
    crown->set_position(Vec3(0.0f, coastal ? 6.2f : 5.0f, 0.0f));
    meshes = {trunk, crown};
  }

  const float range = mobile ? 95.0f : 190.0f;
  for (MeshInstance3D* mi : meshes) {
    mi->visibility_range_end = range;
    mi->visibility_range_end_margin = 12.0f;
    if (!mi->mesh || mi->material_override) continue;
    for (std::size_t s = 0; s < mi->mesh->surfaces.size(); ++s)
      if (auto m = double_sided(mi->active_material(s))) mi->set_surface_override_material(s, std::move(m));
  }

  model->set_name("BlenderTree");
  model->set_scale(Vec3(float(size)));
  model->set_rotation(Vec3(0.0f, float(angle), 0.0f));
  return static_cast<engine::Node3D*>(parent->add_child(std::move(model)));
}

// The model's own materials are shared through the loader's cache: the double-sided
// copy is made once per material and kept here.
std::shared_ptr<engine::Material> EnvironmentArt::double_sided(const std::shared_ptr<engine::Material>& m) {
  auto* standard = dynamic_cast<engine::StandardMaterial*>(m.get());
  if (!standard || m->cull == engine::Material::Cull::Disabled) return nullptr;
  auto& copy = kit().double_sided[m.get()];
  if (!copy) {
    copy = m->duplicate();
    copy->cull = engine::Material::Cull::Disabled;
  }
  return copy;
}

// ---------------------------------------------------------------------------------
// Cave

void EnvironmentArt::build_cave() {
  engine::Random& rng = scenery_rng_;

  // The mouth: invisible, solid walls and roof.
  add_box(Vec3(-4.5f, 2.0f, -24.0f), Vec3(3.0f, 4.0f, 12.0f), stone, true, false)->set_name("CaveMouthWall");
  add_box(Vec3(4.5f, 2.0f, -24.0f), Vec3(3.0f, 4.0f, 12.0f), stone, true, false)->set_name("CaveMouthWall");
  add_box(Vec3(0.0f, 4.5f, -24.0f), Vec3(12.0f, 1.0f, 12.0f), stone, true, false)->set_name("CaveMouthRoof");

  // The deep passage, one 2 m slice at a time, lit and signed every fifth slice.
  for (int s = 0; s < 76; ++s) {
    const double z = -29.0 - 2.0 * s;
    const float f = float(cave_floor(z)), w = float(cave_half_width(z)), zf = float(z);
    add_box(Vec3(-(w + 0.6f), f + 2.4f, zf), Vec3(1.2f, 5.4f, 2.2f), stone, true, true)->set_name("CaveWall");
    add_box(Vec3(w + 0.6f, f + 2.4f, zf), Vec3(1.2f, 5.4f, 2.2f), stone, true, true)->set_name("CaveWall");
    add_box(Vec3(0.0f, f + 5.0f, zf), Vec3(2 * w + 2.4f, 1.2f, 2.2f), stone, true, true)->set_name("CaveCeiling");
    if (s % 5 != 0) continue;
    add_lantern(Vec3(-w + 0.35f, f + 2.0f, zf), engine::color_hex("#ffbb72"));
    auto* sign = add<engine::Label3D>("ExitSign", s <= 35 ? "SOUTH EXIT: camp" : "NORTH EXIT: orchard");
    sign->font_size = 28;
    sign->pixel_size = 0.008f;
    sign->billboard = true;
    sign->set_position(Vec3(-w + 0.4f, f + 2.6f, zf));
  }

  // Entrance rocks along the sides and over the mouth.
  for (int side : {-1, 1})
    for (int i = 0; i < 7; ++i) add_rock(Vec3(side * 4.8f, 2.0f, -18.0f - 1.8f * i), Vec3(4.0f, 5.5f, 3.6f));
  for (int i = 0; i < 6; ++i) add_rock(Vec3(0.0f, 5.1f, -19.0f - 2.0f * i), Vec3(11.0f, 3.5f, 4.0f));

  // Lanterns and hanging stalactites at the entrance.
  const auto spike = kit().spike;
  for (int side : {-1, 1}) {
    add_lantern(Vec3(side * 2.7f, 2.2f, -18.0f), engine::color_hex("#ffb35d"));
    for (int i = 0; i < 7; ++i) {
      const double height = rng.randf_range(0.5, 1.2);
      const double offset = rng.randf_range(1, 3);
      auto* st = add<MeshInstance3D>("Stalactite");
      st->mesh = spike;
      st->material_override = stone;
      st->set_position(Vec3(float(side * offset), 3.8f, -19.0f - 1.4f * i));
      st->set_rotation(Vec3(float(kPi), 0.0f, 0.0f));
      st->set_scale(Vec3(1.0f, float(height), 1.0f));
    }
  }

  // Crystals glowing at the mouth.
  const auto crystal = kit().crystal;
  const auto crystal_glow = std::make_shared<engine::StandardMaterial>();
  crystal_glow->albedo = engine::color_hex("#398fbb");
  crystal_glow->roughness = 0.8f;
  crystal_glow->emission_enabled = true;
  crystal_glow->emission = engine::color_hex("#1d89ba");
  crystal_glow->emission_energy = 1.2f;
  for (int i = 0; i < 5; ++i) {
    auto* c = add<MeshInstance3D>("Crystal");
    c->mesh = crystal;
    c->material_override = crystal_glow;
    c->set_position(Vec3(2.8f, 0.7f, -21.0f - 1.2f * i));
    c->set_rotation(Vec3(0.0f, 0.0f, -0.3f));
  }

  auto* light = add<engine::OmniLight3D>("CaveLight");
  light->light_color = engine::color_hex("#39a6d9");
  light->light_energy = 2.8f;
  light->omni_range = 9.0f;
  light->set_position(Vec3(0.0f, 2.5f, -25.0f));
}

// ---------------------------------------------------------------------------------
// Camp

void EnvironmentArt::build_camp() {
  add_box(Vec3(-4.0f, 0.7f, 8.0f), Vec3(2.4f, 0.18f, 1.1f), bark, true, true)->set_name("Workbench");
  for (float x : {-4.9f, -3.1f})
    add_box(Vec3(x, 0.3f, 8.0f), Vec3(0.18f, 0.6f, 0.9f), bark, true, true)->set_name("WorkbenchLeg");
  for (int i = 0; i < 10; ++i) {
    const double a = 2 * kPi * i / 10;
    add_rock(Vec3(float(-7 + 0.8 * std::sin(a)), 0.2f, float(7 + 0.8 * std::cos(a))), Vec3(0.5f, 0.45f, 0.5f));
  }
  add_lantern(Vec3(-7.0f, 0.55f, 7.0f), engine::color_hex("#ff8b36"));
  add_lantern(Vec3(-4.0f, 1.4f, 8.4f), engine::color_hex("#ffc479"));
}

// ---------------------------------------------------------------------------------
// Shoreline material

std::shared_ptr<engine::ShaderMaterial> EnvironmentArt::shoreline_material() {
  if (shoreline_) return shoreline_;
  load_materials();
  shoreline_ = std::make_shared<engine::ShaderMaterial>();
  shoreline_->name = "shoreline";
  shoreline_->shader_path = "data/shaders/shoreline.glsl";
  shoreline_->set_uniform("season_tint", season_tint);
  shoreline_->set_uniform("winter_snow", winter_snow);
  std::shared_ptr<engine::Texture> soil = ground ? ground->albedo_texture : nullptr;
  if (!soil) {
    // Without the soil picture the ground still shows its soil and sand colours.
    Kit& k = kit();
    if (!k.plain_soil) k.plain_soil = engine::Texture::from_image(engine::Image(1, 1, Color(0.62f, 0.58f, 0.5f, 1.0f)));
    soil = k.plain_soil;
  }
  shoreline_->set_uniform("soil", soil);
  return shoreline_;
}

}  // namespace game
