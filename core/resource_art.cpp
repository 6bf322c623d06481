/*
 * Supplies the models, markers, debris and hit reactions of harvestable resources. Single copies
 * and scattered batches both start from one cached prototype per asset name, so a file is loaded
 * once and its canopy material is already in place when either is made. Markers, batches and
 * debris emitters are handed to the parent node, and callers get plain pointers they do not own.
 * The caches are function statics without locks, filled on first use.
 */
#include "core/resource_art.h"

#include <cstdio>
#include <unordered_map>

#include "core/ore_catalog.h"
#include "core/resource_glow.h"
#include "engine/anim/tween.h"
#include "engine/assets/asset_paths.h"
#include "engine/assets/gltf_loader.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/scene/scene_tree.h"

namespace game::resource_art {
using engine::Vec3;

namespace {

constexpr const char* kFoliageShader = "data/shaders/foliage_sway.glsl";

// Asset name -> loaded model (a prototype that instances are copied from). Filled on
// first use and kept for the run; a missing file keeps its stand-in, so it is looked
// for (and reported) once.
std::unordered_map<std::string, std::unique_ptr<engine::Node3D>>& model_cache() {
  static std::unordered_map<std::string, std::unique_ptr<engine::Node3D>> cache;
  return cache;
}

// Tests the children and then recurses, so the node passed in is never given the material itself.
// Meshes are matched by the name prefix "Canopy"; renaming them in a model drops the foliage
// shader.
void apply_foliage(engine::Node* n) {
  for (auto& c : n->children()) {
    if (auto* mi = dynamic_cast<engine::MeshInstance3D*>(c.get()); mi && mi->name().starts_with("Canopy"))
      mi->material_override = foliage_material();
    apply_foliage(c.get());
  }
}

std::unique_ptr<engine::Node3D> stand_in(const std::string& asset) {
  static std::shared_ptr<engine::Mesh> mesh = [] {
    auto m = std::make_shared<engine::StandardMaterial>();
    m->albedo = engine::Color(0.55f, 0.55f, 0.53f);
    m->roughness = 0.95f;
    return engine::sphere_mesh(0.35f, 0.5f, 8, 5, m);
  }();
  auto root = std::make_unique<engine::Node3D>(asset);
  auto* mi = root->add<engine::MeshInstance3D>("MissingModel");
  mi->mesh = mesh;
  mi->set_position(Vec3(0.0f, 0.25f, 0.0f));
  return root;
}

const engine::Node3D& prototype(std::string_view asset) {
  auto& cache = model_cache();
  const std::string key(asset);
  auto it = cache.find(key);
  if (it != cache.end()) return *it->second;
  const std::string path = engine::resolve_data_path(ore_catalog::model_path(asset));
  std::string why;
  std::unique_ptr<engine::Node3D> model = engine::load_gltf(path, &why);
  if (!model) {
    std::fprintf(stderr, "resource art: model \"%s\" is missing (%s: %s); drawing a stand-in\n", key.c_str(),
                 path.c_str(), why.c_str());
    model = stand_in(key);
  }
  // Done before the model is cached, so copies and batches pick up the override from the
  // prototype.
  apply_foliage(model.get());
  // The map holds pointers, so a returned reference stays valid when later assets make the map
  // rehash. Nothing may erase entries while such references are in use.
  return *cache.emplace(key, std::move(model)).first->second;
}

struct DebrisLook {
  std::shared_ptr<engine::Mesh> mesh;
  int amount;
};

// An unrecognised kind gets the stone look. Colours are packed as 0xRRGGBB: 0x89633e splits into
// 137, 99 and 62.
const DebrisLook& debris_look(std::string_view kind) {
  // Leaves and fruit bits are flat flakes; wood chips and stone are chunkier.
  static const auto make = [](unsigned rgb, bool flat) {
    auto m = std::make_shared<engine::StandardMaterial>();
    m->albedo = engine::Color::rgb8(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xff),
                                    static_cast<int>(rgb & 0xff));
    m->roughness = 0.95f;
    return engine::sphere_mesh(0.035f, flat ? 0.025f : 0.065f, 6, 4, m);
  };
  static const DebrisLook wood{make(0x89633e, false), 8};
  static const DebrisLook herb{make(0x68844b, true), 12};
  static const DebrisLook fruit{make(0x6c8c45, true), 12};
  static const DebrisLook stone{make(0x8c8e88, false), 12};
  if (kind == "wood") return wood;
  if (kind == "herb") return herb;
  if (kind == "fruit") return fruit;
  return stone;
}

}  // namespace

// One material is shared by all canopies, so setting a uniform on it changes every one of them.
std::shared_ptr<engine::ShaderMaterial> foliage_material() {
  static std::shared_ptr<engine::ShaderMaterial> material = [] {
    auto m = std::make_shared<engine::ShaderMaterial>();
    m->shader_path = kFoliageShader;
    m->cull = engine::Material::Cull::Disabled;
    m->set_uniform("roughness", 0.92f);
    return m;
  }();
  return material;
}

std::unique_ptr<engine::Node3D> create(std::string_view asset) {
  std::unique_ptr<engine::Node> copy = prototype(asset).duplicate();
  return std::unique_ptr<engine::Node3D>(static_cast<engine::Node3D*>(copy.release()));
}

// Repeated calls return the first marker and leave its kind and offset as they were. The result is
// null for a null root, or when a child of that name is of another type.
ResourceGlow* mark_resource(engine::Node* root, std::string_view kind, double ground_offset) {
  if (!root) return nullptr;
  // The marker carries its name from birth, so this holds before root enters the tree.
  if (engine::Node* existing = root->find_child("ResourceGlow", false)) return dynamic_cast<ResourceGlow*>(existing);
  auto glow = std::make_unique<ResourceGlow>();
  glow->kind = std::string(kind);
  glow->ground_offset = ground_offset;
  return static_cast<ResourceGlow*>(root->add_child(std::move(glow)));
}

// Makes one batch per mesh part, not per placement: a model with two mesh parts and 50 transforms
// gives two batches of 50 instances.
std::vector<engine::MultiMeshInstance3D*> scatter(engine::Node* parent, std::string_view asset,
                                                  const std::vector<engine::Transform3D>& transforms) {
  std::vector<engine::MultiMeshInstance3D*> batches;
  if (!parent || transforms.empty()) return batches;
  const engine::Node3D& source = prototype(asset);
  // Each mesh part's transform relative to the model root, through its ancestors.
  struct Part {
    const engine::MeshInstance3D* mesh;
    engine::Transform3D relative;
  };
  std::vector<Part> parts;
  const auto walk = [&parts](const auto& self, const engine::Node* n, const engine::Transform3D& above) -> void {
    for (auto& c : n->children()) {
      engine::Transform3D here = above;
      // A node without a 3D transform passes its parent's transform on unchanged.
      if (auto* n3 = dynamic_cast<const engine::Node3D*>(c.get())) here = above * n3->transform();
      if (auto* mi = dynamic_cast<const engine::MeshInstance3D*>(c.get()); mi && mi->mesh) parts.push_back({mi, here});
      self(self, c.get(), here);
    }
  };
  walk(walk, &source, engine::Transform3D());
  for (const Part& part : parts) {
    auto multi = std::make_shared<engine::MultiMesh>();
    multi->mesh = part.mesh->mesh;
    multi->set_instance_count(static_cast<int>(transforms.size()));
    // The part's own offset applies first, then the placement: a part 0.3 up in the model, placed
    // unrotated at (5, 0, 2), lands at (5, 0.3, 2).
    for (std::size_t i = 0; i < transforms.size(); ++i)
      multi->set_instance_transform(static_cast<int>(i), transforms[i] * part.relative);
    auto* batch = parent->add<engine::MultiMeshInstance3D>("MeadowFlowerBatch");
    batch->multimesh = std::move(multi);
    // Carries over the canopy material, which sits on the mesh node and not in the mesh.
    batch->material_override = part.mesh->material_override;
    batch->visibility_range_end = SCATTER_RANGE;
    batches.push_back(batch);
  }
  return batches;
}

engine::CPUParticles3D* burst(engine::Node* parent, const engine::Vec3& at, std::string_view kind) {
  if (!parent || !parent->tree()) return nullptr;
  engine::SceneTree* tree = parent->tree();
  // Over the cap a burst is dropped, not queued.
  if (tree->get_nodes_in_group(DEBRIS_GROUP).size() >= static_cast<std::size_t>(MAX_DEBRIS)) return nullptr;
  const DebrisLook& look = debris_look(kind);
  auto* p = parent->add<engine::CPUParticles3D>("HarvestDebris");
  p->add_to_group(DEBRIS_GROUP);
  p->set_global_position(at + Vec3(0.0f, 0.2f, 0.0f));
  p->amount = look.amount;
  p->one_shot = true;
  p->explosiveness = 1.0f;
  p->lifetime = 0.55f;
  p->direction = Vec3(0.0f, 1.0f, 0.0f);
  p->spread = 65.0f;
  p->initial_velocity_min = 0.55f;
  p->initial_velocity_max = 1.5f;
  p->gravity = Vec3(0.0f, -4.0f, 0.0f);
  p->angular_velocity_min = -90.0f;
  p->angular_velocity_max = 90.0f;
  p->mesh = look.mesh;
  p->restart();
  // The timer keeps the id, not the pointer, because the emitter may be freed with its parent
  // before 0.8 s pass. That delay outlasts the 0.55 s particle lifetime; callers should not keep
  // the returned pointer beyond it.
  const engine::ObjectId id = p->id();
  tree->create_timer(
      0.8,
      [id] {
        if (engine::Node* n = engine::object_db::get(id)) n->queue_free();
      },
      false, id);
  return p;
}

void recoil(engine::Node3D* node) {
  if (!node) return;
  // A copied node carries its original's tween in its meta: stop only our own.
  if (auto running = node->get_meta<std::shared_ptr<engine::Tween>>("impact_tween");
      running && running->bound_node() == node->id())
    running->kill();
  // The first hit records the resting position and later hits reuse it, so hits in quick
  // succession do not make the node drift. With rest at x = 2, a second hit at x = 2.01 still
  // peaks at 2.018 and ends at 2. Code that moves the node for good must update this value too.
  const Vec3 rest = node->get_meta<Vec3>("rest_position", node->position());
  node->set_meta("rest_position", rest);
  auto tween = engine::Tween::create(node);
  tween->tween_position(node, rest + Vec3(0.018f, 0.0f, 0.012f), 0.045);
  tween->tween_position(node, rest, 0.14).set_trans(engine::Tween::Trans::Sine);
  // Stored so that the next hit can stop this tween before starting its own.
  node->set_meta("impact_tween", tween);
}

}  // namespace game::resource_art
