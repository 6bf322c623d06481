#include "core/resource_glow.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/environment_art.h"
#include "core/ore_catalog.h"
#include "engine/render/camera3d.h"
#include "engine/render/primitive_meshes.h"

namespace game {
using engine::Vec2;
using engine::Vec3;
using engine::Vec4;

const char* const ResourceGlow::RING_SHADER = "data/shaders/resource_ring.glsl";
const char* const ResourceGlow::EDGE_SHADER = "data/shaders/resource_edge.glsl";

namespace {


// The ring's circle has diameter 0.76 x extent; a vein's circle is at least 1.35
// times its footprint.
constexpr double kRingDiameter = 0.76;
constexpr double kVeinMargin = 1.35;

bool is_edge_pass(const engine::Material* m) {
  auto* sh = dynamic_cast<const engine::ShaderMaterial*>(m);
  return sh && sh->shader_path == ResourceGlow::EDGE_SHADER;
}

// A per-instance copy of `base` (a fresh default material for none) whose pass chain
// ends in `edge`. The chain's links are copied too, so nothing shared is changed;
// a chain that already carries an edge pass (a copied marker) is kept as it is.
std::shared_ptr<engine::Material> with_edge(const std::shared_ptr<engine::Material>& base,
                                            const std::shared_ptr<engine::Material>& edge) {
  for (auto* m = base.get(); m; m = m->next_pass.get())
    if (is_edge_pass(m)) return base;
  std::shared_ptr<engine::Material> head =
      base ? base->duplicate() : std::static_pointer_cast<engine::Material>(std::make_shared<engine::StandardMaterial>());
  engine::Material* tail = head.get();
  for (int depth = 0; tail->next_pass && depth < 6; ++depth) {
    tail->next_pass = tail->next_pass->duplicate();
    tail = tail->next_pass.get();
  }
  tail->next_pass = edge;
  head->touch();
  return head;
}

// Every mesh under `source` that is not part of `marker`.
void source_meshes(engine::Node* n, const engine::Node* marker, std::vector<engine::MeshInstance3D*>& out) {
  for (auto& c : n->children()) {
    if (c.get() == marker) continue;
    if (auto* mi = dynamic_cast<engine::MeshInstance3D*>(c.get())) out.push_back(mi);
    source_meshes(c.get(), marker, out);
  }
}

// The upward normal carried through `basis` (inverse transpose: scales stay honest).
Vec3 normal_through(const engine::Mat3& basis) {
  const Vec3 n = glm::transpose(glm::inverse(basis)) * Vec3(0.0f, 1.0f, 0.0f);
  const float len = glm::length(n);
  return len > 1e-12f ? n / len : Vec3(0.0f, 1.0f, 0.0f);
}

std::shared_ptr<engine::Mesh> mote_mesh() {
  static std::shared_ptr<engine::Mesh> mesh = engine::sphere_mesh(0.015f, 0.03f, 6, 4);
  return mesh;
}

}  // namespace

ResourceGlow::ResourceGlow() : engine::Node3D("ResourceGlow") { set_process(true); }

ResourceGlow::ResourceGlow(const ResourceGlow& o)
    : engine::Node3D(o), kind(o.kind), ground_offset(o.ground_offset) {
  set_process(true);
}

bool ResourceGlow::is_mineral() const { return ore_catalog::is_mineral(kind); }

engine::Color ResourceGlow::tint_for(std::string_view k) {
  if (k == "wood") return engine::Color::hex(0xe5b965);
  if (k == "herb") return engine::Color::hex(0x7be7a4);
  if (k == "gold") return engine::Color::hex(0xffd44d);
  if (k == "diamond") return engine::Color::hex(0x7ceaff);
  if (k == "ruby") return engine::Color::hex(0xff586b);
  if (k == "sapphire") return engine::Color::hex(0x6094ff);
  if (k == "jade") return engine::Color::hex(0x49e28a);
  return engine::Color::hex(0xaad6c3);
}

float ResourceGlow::brilliance_for(std::string_view k) { return ore_catalog::is_mineral(k) ? 2.8f : 1.0f; }

std::shared_ptr<engine::ShaderMaterial> ResourceGlow::marker_material(const char* shader) const {
  auto m = std::make_shared<engine::ShaderMaterial>();
  m->shader_path = shader;
  m->blend = engine::Material::Blend::Additive;
  m->no_depth_write = true;
  const Vec3 at = source_ ? source_->global_position() : global_position();
  m->set_uniform("tint", tint_for(kind));
  m->set_uniform("brilliance", brilliance_for(kind));
  // Neighbouring markers pulse out of step.
  m->set_uniform("phase", 0.13f * at.x + 0.09f * at.z);
  return m;
}

void ResourceGlow::_enter_tree() {
  set_name("ResourceGlow");
  source_ = dynamic_cast<engine::Node3D*>(parent());
  find_terrain();
  if (!built_) set_up();
  if (source_) {
    const engine::ObjectId self = id();
    visibility_connection_ = source_->visibility_changed.connect(self, [self] {
      if (auto* g = dynamic_cast<ResourceGlow*>(engine::object_db::get(self))) g->sync_visibility();
    });
  }
  fit_ring();
  sync_visibility();
}

void ResourceGlow::_exit_tree() {
  if (source_ && visibility_connection_) source_->visibility_changed.disconnect(visibility_connection_);
  visibility_connection_ = 0;
}

void ResourceGlow::find_terrain() {
  terrain_ = nullptr;
  // The nearest ancestor that is the terrain, or has it as a direct child (the main
  // scene root holds it as its first child, also seen from inside an offscreen view).
  for (engine::Node* n = parent(); n; n = n->parent()) {
    if (auto* t = dynamic_cast<EnvironmentArt*>(n)) {
      terrain_ = t;
      return;
    }
    for (auto& c : n->children()) {
      if (auto* t = dynamic_cast<EnvironmentArt*>(c.get())) {
        terrain_ = t;
        return;
      }
    }
  }
}

void ResourceGlow::set_up() {
  built_ = true;
  // A copied marker already carries its ring and motes.
  ring_ = find_child_of<engine::MeshInstance3D>("AnimatedResourceRing", false);
  if (!ring_) {
    ring_ = add<engine::MeshInstance3D>("AnimatedResourceRing");
    ring_->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
  }
  auto ring_material = marker_material(RING_SHADER);
  ring_material->cull = engine::Material::Cull::Disabled;
  ring_->material_override = ring_material;

  add_rim();

  const bool mineral = is_mineral();
  motes_ = find_child_of<engine::CPUParticles3D>("ResourceMotes", false);
  if (!motes_) motes_ = add<engine::CPUParticles3D>("ResourceMotes");
  motes_->set_position(Vec3(0.0f, mineral ? 0.42f : static_cast<float>(ground_offset + 0.12), 0.0f));
  motes_->amount = 4;
  motes_->lifetime = 1.8f;
  motes_->emission_shape = engine::CPUParticles3D::EmissionShape::Sphere;
  motes_->emission_sphere_radius = 0.28f;
  motes_->direction = Vec3(0.0f, 1.0f, 0.0f);
  motes_->spread = 12.0f;
  motes_->gravity = Vec3(0.0f);
  motes_->initial_velocity_min = 0.18f;
  motes_->initial_velocity_max = 0.38f;
  motes_->mesh = mote_mesh();
  auto mote = std::make_shared<engine::StandardMaterial>();
  mote->unshaded = true;
  mote->albedo = tint_for(kind);
  mote->emission_enabled = true;
  mote->emission = tint_for(kind);
  mote->emission_energy = brilliance_for(kind);
  motes_->material_override = mote;
  motes_->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
}

void ResourceGlow::add_rim() {
  if (!source_) return;
  // One rim material per kind: the pulse's phase comes from where each object
  // stands, so the rims of equal markers draw together.
  static std::map<std::string, std::weak_ptr<engine::ShaderMaterial>, std::less<>> shared_edges;
  auto& kept = shared_edges[kind];
  edge_material_ = kept.lock();
  if (!edge_material_) {
    edge_material_ = marker_material(EDGE_SHADER);
    edge_material_->uniforms.erase("phase");
    edge_material_->cull = engine::Material::Cull::Front;
    kept = edge_material_;
  }
  std::vector<engine::MeshInstance3D*> meshes;
  source_meshes(source_, this, meshes);
  // Models share their materials between instances: the pass goes on copies only.
  for (auto* mi : meshes) {
    if (!mi->mesh) continue;
    if (mi->material_override) {
      mi->material_override = with_edge(mi->material_override, edge_material_);
      continue;
    }
    for (std::size_t s = 0; s < mi->mesh->surfaces.size(); ++s)
      mi->set_surface_override_material(s, with_edge(mi->active_material(s), edge_material_));
  }
}

std::uint64_t ResourceGlow::terrain_revision() const { return terrain_ ? terrain_->marker_terrain_revision() : 0; }

void ResourceGlow::fit_ring() {
  if (!ring_ || !source_) return;
  ++fit_count_;
  const engine::Transform3D& src = source_->global_transform();
  extent_ = is_mineral() ? 3.0 : 1.25;
  if (is_mineral()) {
    std::vector<engine::MeshInstance3D*> meshes;
    source_meshes(source_, this, meshes);
    for (auto* mi : meshes) {
      if (!mi->mesh) continue;
      const engine::AABB box = mi->aabb().transformed(mi->global_transform());
      const double side = std::max(box.size.x, box.size.z);
      extent_ = std::max(extent_, kVeinMargin / kRingDiameter * side);
    }
  }
  fitted_transform_ = src;
  fitted_revision_ = terrain_revision();

  // The ring node stays at the marker's origin; its vertices carry the fit.
  ring_->set_transform(engine::Transform3D());
  const engine::Transform3D to_ring = ring_->global_transform().inverse();
  const float e = static_cast<float>(extent_);
  std::vector<Vec3> pos, nrm;
  std::vector<Vec2> uv;
  if (!terrain_) {
    // No ground below: a flat square at the ground offset, in the source's frame.
    const engine::Transform3D src_to_ring = to_ring * src;
    const float y = static_cast<float>(ground_offset + GROUND_CLEARANCE);
    const Vec3 up = normal_through(src_to_ring.basis);
    const Vec3 c[4] = {{-e / 2, y, -e / 2}, {-e / 2, y, e / 2}, {e / 2, y, -e / 2}, {e / 2, y, e / 2}};
    const Vec2 t[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int k : {0, 1, 2, 2, 1, 3}) {
      pos.push_back(src_to_ring.xform(c[k]));
      nrm.push_back(up);
      uv.push_back(t[k]);
    }
  } else {
    // Draped over the ground grid: every cell the square touches, split along the
    // same diagonal as the ground meshes, each corner 0.11 m above the drawn ground.
    const double cx = src.origin.x, cz = src.origin.z;
    const int ix0 = static_cast<int>(std::floor((cx - extent_ / 2) / TERRAIN_STEP));
    const int ix1 = static_cast<int>(std::ceil((cx + extent_ / 2) / TERRAIN_STEP));
    const int iz0 = static_cast<int>(std::floor((cz - extent_ / 2) / TERRAIN_STEP));
    const int iz1 = static_cast<int>(std::ceil((cz + extent_ / 2) / TERRAIN_STEP));
    const int nx = std::max(0, ix1 - ix0), nz = std::max(0, iz1 - iz0);
    std::vector<Vec3> corner(static_cast<std::size_t>((nx + 1) * (nz + 1)));
    std::vector<Vec2> corner_uv(corner.size());
    for (int j = 0; j <= nz; ++j)
      for (int i = 0; i <= nx; ++i) {
        const double X = (ix0 + i) * TERRAIN_STEP, Z = (iz0 + j) * TERRAIN_STEP;
        const double Y = terrain_->mesh_ground_height(X, Z) + GROUND_CLEARANCE;
        const auto k = static_cast<std::size_t>(j * (nx + 1) + i);
        corner[k] = to_ring.xform(Vec3(static_cast<float>(X), static_cast<float>(Y), static_cast<float>(Z)));
        corner_uv[k] = Vec2(static_cast<float>(0.5 + (X - cx) / extent_), static_cast<float>(0.5 + (Z - cz) / extent_));
      }
    const Vec3 up = normal_through(to_ring.basis);
    pos.reserve(static_cast<std::size_t>(nx * nz * 6));
    for (int j = 0; j < nz; ++j)
      for (int i = 0; i < nx; ++i) {
        const int a = j * (nx + 1) + i;       // (x0, z0)
        const int b = a + (nx + 1);           // (x0, z1)
        const int c = a + 1;                  // (x1, z0)
        const int d = b + 1;                  // (x1, z1)
        for (int k : {a, b, c, c, b, d}) {
          pos.push_back(corner[static_cast<std::size_t>(k)]);
          nrm.push_back(up);
          uv.push_back(corner_uv[static_cast<std::size_t>(k)]);
        }
      }
  }
  ring_->mesh = engine::mesh_from_surface(engine::triangles_surface(std::move(pos), std::move(nrm), std::move(uv)));
}

void ResourceGlow::sync_visibility() {
  if (!source_) return;
  bool show = source_->is_visible_in_tree();
  if (show) {
    if (auto* cam = engine::Camera3D::current_in(world_3d()))
      show = glm::distance(cam->global_position(), source_->global_position()) < CULL_DISTANCE;
  }
  set_visible(show);
  if (motes_) motes_->emitting = show;
}

void ResourceGlow::_process(double) {
  if (!source_) return;
  if (source_->global_transform() != fitted_transform_ || terrain_revision() != fitted_revision_) fit_ring();
  sync_visibility();
}

}  // namespace game
