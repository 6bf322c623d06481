// Building one chunk of the streamed world: ground, rocks, pines, ponds, the three
// gem deposits and the creatures, all from the world seed, the cell and the change
// record, so the same cell always comes out the same.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/enemy_levels.h"
#include "core/environment_art.h"
#include "core/ground_detail.h"
#include "core/ore_catalog.h"
#include "core/resource_art.h"
#include "core/starter_deposits.h"
#include "core/tree_chopping_hook.h"
#include "core/wildlife_behavior.h"
#include "core/wildlife_models.h"
#include "core/world_stream.h"
#include "engine/assets/gltf_loader.h"
#include "engine/math/random.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/render/label3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "island/island_survival.h"

namespace game {

namespace {

using engine::Vec3;

// Forty squares over the 100 m side give the 2.5 m grid. The steps 2 and 4 below divide 40 evenly,
// leaving 20 and 10 squares a side, so a new step should divide it too.
constexpr int kGroundCells = 40;
// The ground's drawn levels beyond the full grid: squares `step` times as wide where
// that keeps the ground within a pixel or two seen from `nearest` metres.
struct GroundLevel {
  int step;
  float nearest;
  const char* name;
};
constexpr std::array<GroundLevel, 2> kGroundLevels = {GroundLevel{2, 45.0f, "GroundMid"},
                                                      GroundLevel{4, 130.0f, "GroundFar"}};
// Half of CHUNK_SIZE; the two must change together or neighbouring grounds overlap or leave gaps.
constexpr double kHalf = 50.0;
constexpr int kSpots = 36;
// Keeps rocks and pines at least 4 m inside the chunk's border.
constexpr double kSpotReach = 46.0;
constexpr float kPondHeight = -0.75f;
constexpr float kCapsuleRadius = 0.36f, kCapsuleHeight = 1.4f, kFloorSnap = 0.4f;
// Offsets from the chunk's centre; patrol n uses entry n - 1.
constexpr std::array<Vec3, 3> kPatrolOffsets = {Vec3(-32, 0, -30), Vec3(4, 0, -38), Vec3(34, 0, -8)};
const Vec3 kRaptorOffset(24.0f, 0.0f, 22.0f);
const Vec3 kRevenantOffset(-25.0f, 0.0f, -24.0f);
// Steps from the first home tried, not from the chunk's centre.
constexpr std::array<Vec3, 4> kRevenantRetries = {Vec3(36, 0, 0), Vec3(-36, 0, 0), Vec3(0, 0, 36), Vec3(0, 0, -36)};

double plane_distance(double ax, double az, double bx, double bz) { return std::hypot(ax - bx, az - bz); }

// The pond sheet's look, shared by every chunk.
std::shared_ptr<engine::StandardMaterial> pond_material() {
  // Made on the first call and then handed out again, so changing it at one pond changes it at the
  // others too.
  static const auto m = [] {
    auto p = std::make_shared<engine::StandardMaterial>();
    p->albedo = engine::Color(0.12f, 0.3f, 0.36f, 0.48f);
    p->blend = engine::Material::Blend::Alpha;
    p->cull = engine::Material::Cull::Disabled;
    p->roughness = 0.2f;
    return p;
  }();
  return m;
}

// The Grave Raptor's ghostly overlay.
std::shared_ptr<engine::StandardMaterial> pallor_material() {
  static const auto m = [] {
    auto p = std::make_shared<engine::StandardMaterial>();
    p->albedo = engine::Color(0.18f, 0.28f, 0.22f, 0.38f);
    p->blend = engine::Material::Blend::Alpha;
    // Unshaded, so the tint keeps its strength in shadow and at night.
    p->unshaded = true;
    return p;
  }();
  return m;
}

// Empties every text label under the body (the overhead vitals carry the level).
void empty_labels(engine::Node& body) {
  std::vector<engine::Label3D*> labels;
  // The search may return labels at any depth; the parent test below limits the clearing to the
  // body's direct children.
  body.find_all(labels);
  for (engine::Label3D* l : labels)
    if (l->parent() == &body) l->text.clear();
}

}  // namespace

// The returned pointer leads into the chunks map. It survives the building of other cells, but not
// the freeing or rebuilding of this one.
WorldChunk* WorldStream::build_chunk(ChunkCell c) {
  if (auto it = chunks.find(c); it != chunks.end()) free_chunk(it);
  // The terrain is looked up again here because it may not have been known when the stream was set
  // up.
  if (!art && game) art = game->terrain();
  const Vec3 centre = centre_of(c);
  const std::string key = key_for(c);
  // 1.
  char name[48];
  std::snprintf(name, sizeof name, "Chunk_%d_%d", c.x, c.z);
  auto* node = add<engine::Node3D>(name);
  node->set_position(centre);
  // A std::map never moves its entries, so this reference stays good while the chunk is filled in.
  WorldChunk& chunk = chunks[c];
  chunk = WorldChunk{};
  chunk.cell = c;
  chunk.node = node->id();
  ++built_count;
  // Without terrain the cell still counts as loaded: it has a node and a record, but no ground,
  // deposits or creatures.
  if (!art) return &chunk;

  // 2. Ground on the terrain's 2.5 m grid, with its collision. Farther away it is
  // drawn from coarser copies, each from where its error is under a pixel or so.
  {
    engine::Surface grid = art->ground_surface(centre.x, centre.z, kHalf, kGroundCells);
    std::shared_ptr<engine::Material> look;
    const std::string where = region(centre);
    if (where == REGIONS[2]) {
      look = art->stone;
    } else if (where == REGIONS[3]) {
      // The tint goes on a duplicate, because the original stone is shared with the highland
      // ground and the rocks. The copy is kept in the member, so later frost chunks reuse it.
      if (!frost_stone_ && art->stone) {
        auto tinted = std::static_pointer_cast<engine::StandardMaterial>(art->stone->duplicate());
        tinted->albedo = engine::Color(tinted->albedo.r * 1.2f, tinted->albedo.g * 1.3f, tinted->albedo.b * 1.4f,
                                       tinted->albedo.a);
        frost_stone_ = tinted;
      }
      look = frost_stone_;
    } else {
      look = art->shoreline_material();
    }
    const float reach = ground_detail::reach(grid);
    std::vector<engine::Surface> coarse;
    std::vector<float> from;
    for (const GroundLevel& level : kGroundLevels) {
      // Squares fanned to a finer neighbour stray a little farther than they were
      // cut for: cut for three quarters of what is allowed.
      const float allowed = ground_detail::allowed_error(level.nearest);
      engine::Surface s = ground_detail::coarser(grid, kGroundCells, level.step, 0.75f * allowed);
      const float error = ground_detail::surface_error(grid, kGroundCells, s);
      // The running maximum keeps the start distances from falling as the levels get coarser. If
      // the levels on their own would begin at 60 m and 50 m, the list becomes 60, 60, and the
      // loop below then drops the middle one.
      from.push_back(std::max(from.empty() ? 0.0f : from.back(),
                              ground_detail::level_begin(error, reach, EnvironmentArt::kSunShadowDistance)));
      coarse.push_back(std::move(s));
    }
    // The grid is moved away here, so the coarser copies and their errors have to be worked out
    // before this line.
    auto mesh = engine::mesh_from_surface(std::move(grid));
    auto* ground = node->add<engine::MeshInstance3D>("Ground");
    ground->mesh = mesh;
    ground->material_override = look;
    auto* body = ground->add<engine::StaticBody3D>("GroundBody");
    // Collision is cut from the full grid whatever level is drawn, so bodies stand on the same
    // ground at any distance.
    body->add<engine::CollisionShape3D>("Shape", std::make_shared<engine::TriangleMeshShape3D>(mesh->triangle_faces()));
    // Each level from its distance to the next one's; a level that a coarser one can
    // take over from the same distance, or that saves under one triangle in fifty
    // (rough ground keeps most of its squares), is left out. The full ground keeps
    // the shadow.
    engine::MeshInstance3D* nearer = ground;
    for (std::size_t k = 0; k < coarse.size(); ++k) {
      if (k + 1 < coarse.size() && from[k] >= from[k + 1]) continue;
      // Integer form of the one-in-fifty rule: against a nearer mesh of 3200 triangles, a level is
      // drawn only with 3136 or fewer.
      if (coarse[k].triangle_count() * 50 > nearer->mesh->triangle_count() * 49) continue;
      auto* drawn = node->add<engine::MeshInstance3D>(kGroundLevels[k].name);
      drawn->mesh = engine::mesh_from_surface(std::move(coarse[k]));
      drawn->material_override = look;
      drawn->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
      drawn->visibility_range_begin = from[k];
      // The last level actually drawn ends exactly where this one begins. Tracking that one,
      // rather than level k - 1, leaves no gap when a level was skipped.
      nearer->visibility_range_end = from[k];
      nearer = drawn;
    }
  }

  // 3. The sea side keeps its ground only.
  if (c.z >= 1) return &chunk;

  // 4.
  engine::Random rng(static_cast<std::uint64_t>(WORLD_SEED + std::int64_t{c.x} * 73856093LL +
                                                std::int64_t{c.z} * 19349663LL));

  // 5. Candidate spots.
  struct Spot {
    // The height in y is a world height, which also works locally because the chunk's node stands
    // at y = 0.
    Vec3 local;
    Vec3 scale;
  };
  std::vector<Spot> rocks, pines;
  // Both offsets are drawn before any test, but a rock's height only once its spot is accepted.
  // Adding, removing or reordering a draw, or changing a test that rocks pass through, shifts the
  // scenery that follows in the chunk.
  for (int i = 0; i < kSpots; ++i) {
    const double lx = rng.randf_range(-kSpotReach, kSpotReach);
    const double lz = rng.randf_range(-kSpotReach, kSpotReach);
    const double x = centre.x + lx, z = centre.z + lz;
    const double h = art->height_at(x, z);
    // These tests keep scenery out of a 100 m circle around (0, -182), a strip 6 m wide beside the
    // river, ground below height 0 and an 18 m corridor along x = 0. A refused spot is not
    // replaced, so chunks there hold fewer rocks and pines.
    if (plane_distance(x, z, 0.0, -182.0) < 100.0) continue;
    if (z > -200.0 && z < 20.0 && std::abs(x - (EnvironmentArt::river_center(z) - 16.0)) < 3.0) continue;
    if (h < 0.0) continue;
    if (std::abs(x) < 9.0 && z > -205.0 && z < -18.0) continue;
    const Vec3 local{float(lx), float(h), float(lz)};
    // Every third spot is for a rock: at most 12 rocks and 24 pines from the 36 spots.
    if (i % 3 == 0) {
      const double tall = rng.randf_range(2.0, 5.0);
      rocks.push_back(Spot{local, Vec3(2.5f, float(tall), 3.0f)});
    } else if (region(Vec3(float(x), 0.0f, float(z))) != REGIONS[2]) {
      // The region is asked at the spot itself, not at the chunk's centre, so a chunk across the
      // highland border can grow pines on one part only.
      pines.push_back(Spot{local, Vec3(1.0f)});
    }
  }

  // 6. Rocks: one batched draw, each with its own body.
  if (!rocks.empty() && art->rock_mesh) {
    auto mm = std::make_shared<engine::MultiMesh>();
    mm->mesh = art->rock_mesh;
    mm->set_instance_count(int(rocks.size()));
    for (std::size_t i = 0; i < rocks.size(); ++i) {
      const engine::Mat3 basis(glm::scale(engine::Mat4(1.0f), rocks[i].scale));
      // The instance order follows the rocks list, and the bodies below use the same positions and
      // scales, so what is drawn and what is solid agree.
      mm->set_instance_transform(int(i), engine::Transform3D(basis, rocks[i].local));
    }
    auto* batch = node->add<engine::MultiMeshInstance3D>("Rocks");
    batch->multimesh = mm;
    batch->material_override = art->stone;
    batch->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
    for (const Spot& r : rocks) {
      auto* body = node->add<engine::StaticBody3D>("RockBody");
      body->set_position(r.local);
      body->set_scale(r.scale);
      body->add_to_group("solid_rocks");
      body->add<engine::CollisionShape3D>("Shape", art->rock_collision);
    }
  }

  // 7. Pines, registered with the tree chopping (a pine felled earlier stays felled).
  for (const Spot& p : pines) {
    auto* holder = node->add<engine::Node3D>("Pine");
    holder->set_position(p.local);
    // Size and heading continue the sequence begun by the spots, so they also depend on how many
    // draws were made before.
    const double size = rng.randf_range(0.75, 1.2);
    const double heading = rng.randf_range(0.0, 2.0 * std::numbers::pi);
    art->add_blender_tree(holder, false, size, heading);
    holder->add_to_group("choppable_trees");
    tree_chopping_hook::register_tree(*holder);
  }

  // 8. Ponds: one flat translucent sheet where the ground dips below it.
  {
    engine::Surface s;
    for (int j = 0; j < 10; ++j)
      for (int i = 0; i < 10; ++i) {
        // Tile centres run from -45 to 45 in steps of 10, and with corners 5 m out the hundred
        // tiles cover the chunk exactly. The exclusions test only a tile's centre, so the sheet's
        // edge moves in whole 10 m tiles. Ground height is not tested: where the ground is higher,
        // it simply hides the sheet.
        const double lx = -45.0 + 10.0 * i, lz = -45.0 + 10.0 * j;
        const double x = centre.x + lx, z = centre.z + lz;
        if (plane_distance(x, z, 0.0, -182.0) < 135.0) continue;
        if (z > -270.0 && z < 45.0 && std::abs(x - EnvironmentArt::river_center(z)) < 18.0) continue;
        if (std::abs(x) < 10.0 && z > -205.0 && z < -15.0) continue;
        // Index of this tile's first corner; tiles share no vertices.
        const auto base = std::uint32_t(s.positions.size());
        for (auto [dx, dz] : {std::pair{-5.0, -5.0}, {-5.0, 5.0}, {5.0, -5.0}, {5.0, 5.0}}) {
          s.positions.emplace_back(float(lx + dx), kPondHeight, float(lz + dz));
          s.normals.emplace_back(0.0f, 1.0f, 0.0f);
        }
        // Two triangles sharing the edge 1-2, both wound so that they face up like the normals.
        for (std::uint32_t v : {0u, 1u, 2u, 2u, 1u, 3u}) s.indices.push_back(base + v);
      }
    if (!s.positions.empty()) {
      auto* pond = node->add<engine::MeshInstance3D>("Ponds");
      pond->mesh = engine::mesh_from_surface(std::move(s));
      pond->material_override = pond_material();
      pond->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
    }
  }

  // 9. Gem deposits.
  for (int n = 0; n < 3; ++n) {
    // Deposits come from cell arithmetic, not from the random sequence, so changes to the scenery
    // draws never move them. The absolute value is taken before the remainder, which keeps offsets
    // within -35..34 for negative cells too. Cell (2, -1) with n = 0 gives 45 and 3, hence local
    // (10, -32).
    const double lx = -35.0 + std::abs(31 * c.x + 17 * c.z + 23 * n) % 70;
    const double lz = -35.0 + std::abs(29 * c.z + 13 * c.x + 37 * n) % 70;
    // Consecutive n pick three different entries of the table: cell (2, -1) takes 3, 4 and 0.
    const std::string kind(ore_catalog::TYPES[std::size_t((std::abs(7 * c.x + 11 * c.z) + n) % 5)]);
    const double x = centre.x + lx, z = centre.z + lz;
    auto* ore = node->add<engine::Node3D>("ChunkOre");
    // On the ground as the chunk draws it, as the starter deposits stand.
    const double ground = art->mesh_ground_height(x, z) + starter_deposits::DEPOSIT_LIFT;
    ore->set_position(Vec3(float(lx), float(ground), float(lz)));
    auto model = resource_art::create(ore_catalog::asset(kind));
    model->set_name("OreVisual");
    ore->add_child(std::move(model));
    resource_art::mark_resource(ore, kind, 0.0);
    ChunkOre record{key + ":ore:" + std::to_string(n), kind, ore->id()};
    // An emptied deposit is still built, only hidden, so its record is there and the numbering
    // 0..2 holds.
    ore->set_visible(changes.ore_units(record.id) > 0);
    chunk.ores.push_back(std::move(record));
  }

  const int rank = tier(centre);
  // 10. The chunk raptor.
  if (const std::string id = key + ":boar"; !changes.defeated(id)) {
    // The offset is only a wish; safe_home has the final say on where the body stands.
    const Vec3 at = wildlife_behavior::safe_home(*art, centre + kRaptorOffset);
    if (engine::Node3D* body = raptor_copy(*node, "ChunkRaptor", at)) {
      EnemyState r;
      r.id = id;
      r.node = body->id();
      r.hp = 1.0;
      r.rank = rank;
      r.cooldown = 0.0;
      enemy_levels::apply(r, 3 * rank, "raptor");
      // Saved vitals go on after the level values, so they have the last word, and show_body then
      // acts on the resulting health.
      if (const VitalsSnapshot* v = changes.vitals(id)) enemy_vitals::restore(r, *v);
      show_body(r, r.hp > 0.0);
      // Vitals saved at zero health become a defeat mark, so the next build skips this creature.
      // The negated test also catches a health that is not a number.
      if (!(r.hp > 0.0)) changes.mark_defeated(id);
      chunk.enemy = std::move(r);
    }
  }
  // 11.
  spawn_patrols(chunk, c);
  // 12.
  if (has_highland_sentinel_site(c) && !(game && game->island && game->island->sentinel_defeated))
    spawn_revenant(chunk, c);
  return &chunk;
}

// Duplicates the starter raptor under the given parent and undoes the state it may have been
// copied in. Returns null while there is no game or no starter raptor, and callers then make no
// record.
engine::Node3D* WorldStream::raptor_copy(engine::Node3D& parent, const std::string& name, const Vec3& at) {
  engine::Node3D* source = game ? game->animal : nullptr;
  if (!source) return nullptr;
  // Colliders keep their base scale and offset as metadata, so the copy scales from
  // the raptor as built, never from its last display.
  for (const auto& child : source->children())
    if (auto* shape = dynamic_cast<engine::CollisionShape3D*>(child.get())) {
      // Written to the source before it is duplicated, and only once: a second write would store
      // the scale of its current display as the base.
      if (!shape->has_meta(enemy_vitals::BASE_SCALE_META))
        shape->set_meta(enemy_vitals::BASE_SCALE_META, shape->scale());
      if (!shape->has_meta(enemy_vitals::BASE_OFFSET_META))
        shape->set_meta(enemy_vitals::BASE_OFFSET_META, shape->position());
    }
  auto* body = static_cast<engine::Node3D*>(parent.add_child(source->duplicate()));
  body->set_name(name);
  // Set after the body has joined the parent, since a global position is turned into a local one
  // through the parent.
  body->set_global_position(at);
  body->show();
  // A copy of a defeated starter raptor comes hidden and out of collisions: both its
  // layer and its mask come back.
  if (auto* c = dynamic_cast<engine::CollisionObject3D*>(body)) {
    c->set_collision_layer(1u);
    c->set_collision_mask(1u);
  }
  for (const auto& child : body->children())
    if (auto* shape = dynamic_cast<engine::CollisionShape3D*>(child.get())) shape->set_disabled(false);
  empty_labels(*body);
  return body;
}

// Makes up to three patrols. Each keeps its own number, so with patrol 2 defeated the others are
// still 1 and 3 and find their own saved vitals.
void WorldStream::spawn_patrols(WorldChunk& chunk, ChunkCell c) {
  engine::Node3D* node = chunk.node_ptr();
  if (!node || !art) return;
  const Vec3 centre = centre_of(c);
  const int rank = tier(centre);
  const std::string key = key_for(c);
  chunk.patrols.clear();
  for (int n = 1; n <= 3; ++n) {
    const std::string id = key + ":patrol:" + std::to_string(n);
    if (changes.defeated(id)) continue;
    char name[64];
    std::snprintf(name, sizeof name, "DiderezoRaptor_%d_%d_%d", c.x, c.z, n);
    const Vec3 at = wildlife_behavior::safe_home(*art, centre + kPatrolOffsets[std::size_t(n - 1)]);
    engine::Node3D* body = raptor_copy(*node, name, at);
    // Ends the loop instead of skipping one: without a source raptor the remaining copies would
    // fail as well.
    if (!body) return;
    EnemyState r;
    r.id = id;
    r.node = body->id();
    r.hp = 1.0;
    r.rank = rank;
    r.home = at;
    r.cooldown = 0.0;
    r.name = "Ember Raptor";
    enemy_levels::apply(r, 3 * rank, "raptor");
    if (const VitalsSnapshot* v = changes.vitals(id)) enemy_vitals::restore(r, *v);
    show_body(r, r.hp > 0.0);
    chunk.patrols.push_back(std::move(r));
  }
}

// Makes the chunk's single Grave Raptor. It builds its own body rather than copying the starter
// raptor, so it does not depend on that one being there. A second call changes nothing while the
// record exists.
void WorldStream::spawn_revenant(WorldChunk& chunk, ChunkCell c) {
  const Vec3 centre = centre_of(c);
  const std::string id = key_for(c) + ":revenant";
  // 1.
  engine::Node3D* node = chunk.node_ptr();
  if (!node || !art || !game || c.z >= 1 || changes.defeated(id) || chunk.revenant) return;
  // 2.
  auto* body = node->add<engine::CharacterBody3D>("GraveRaptor");
  body->set_floor_snap_length(kFloorSnap);
  Vec3 home = wildlife_behavior::safe_home(*art, centre + kRevenantOffset);
  body->set_global_position(home);
  // safe_prey is asked about the body itself, so the body has to be moved to a place before that
  // place can be judged.
  if (!wildlife_behavior::safe_prey(*game, body)) {
    // Tries 36 m along +x, -x, +z and -z and stops at the first place that passes. Each step
    // starts from the same home, so they do not add up. If none passes, the body stays at the last
    // one.
    for (const Vec3& step : kRevenantRetries) {
      body->set_global_position(wildlife_behavior::safe_home(*art, home + step));
      if (wildlife_behavior::safe_prey(*game, body)) break;
    }
    // Read back from the body, because safe_home may have shifted the place that was asked for.
    home = body->global_position();
  }
  // 3.
  auto* shape = body->add<engine::CollisionShape3D>(
      "Collision", std::make_shared<engine::CapsuleShape3D>(kCapsuleRadius, kCapsuleHeight));
  // Puts the capsule's middle 0.7 m above the body's origin. This comes before the metadata below,
  // which must store the raised offset.
  shape->set_position({0.0f, kCapsuleHeight * 0.5f, 0.0f});
  shape->set_meta(enemy_vitals::BASE_SCALE_META, shape->scale());
  shape->set_meta(enemy_vitals::BASE_OFFSET_META, shape->position());
  body->set_meta(enemy_vitals::VITALS_HEIGHT_META, wildlife_models::RAPTOR_VITALS_HEIGHT);
  // If the model does not load, the creature still exists with its collision and record, just
  // without a visible shape.
  if (auto model = engine::instantiate_model(wildlife_models::RAPTOR_MODEL)) {
    model->set_name(enemy_vitals::MODEL_NAME);
    std::vector<engine::MeshInstance3D*> meshes;
    model->find_all(meshes);
    // The overlay is set while the model is still owned here; add_child takes it over afterwards.
    for (engine::MeshInstance3D* m : meshes) m->material_overlay = pallor_material();
    body->add_child(std::move(model));
  }
  body->set_collision_layer(1u);
  body->set_collision_mask(1u);
  // 4.
  EnemyState r;
  r.id = id;
  r.node = body->id();
  r.hp = 1.0;
  r.rank = tier(centre);
  r.home = home;
  r.pack = true;
  r.name = "Grave Raptor";
  r.cooldown = 0.0;
  r.windup = -1.0;
  // The level never falls below 8: ranks 0 and 1 give 8, rank 2 gives 11.
  enemy_levels::apply(r, std::max(8, 3 * r.rank + 5), "revenant");
  if (const VitalsSnapshot* v = changes.vitals(id)) enemy_vitals::restore(r, *v);
  show_body(r, r.hp > 0.0);
  chunk.revenant = std::move(r);
}

void WorldStream::rebuild_chunks_near(const Vec3& point, double range) {
  // Cells are collected first because build_chunk erases and inserts map entries, which would
  // break a loop running over the map.
  std::vector<ChunkCell> near;
  for (const auto& [c, chunk] : chunks) {
    const Vec3 centre = centre_of(c);
    // Height is ignored. With the default 160 m and a point at a chunk's centre, the diagonal
    // neighbours at about 141 m count and cells 200 m away do not, so a block of 3 by 3 is
    // rebuilt.
    if (glm::distance(Vec3(centre.x, 0.0f, centre.z), Vec3(point.x, 0.0f, point.z)) < range) near.push_back(c);
  }
  for (const ChunkCell& c : near) build_chunk(c);
}

}  // namespace game
