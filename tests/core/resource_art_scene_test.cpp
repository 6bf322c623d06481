/*
 * Checks resource models, the ResourceGlow marker put on them, and the scatter, debris and recoil
 * helpers, using real scene trees. Most marker tests build a small island, hang a model under a
 * deposit node, mark that node and step the tree where the marker has to react to a change.
 * Instances of one asset share their meshes and the materials on them, and canopies share one
 * foliage material, so many checks compare pointers to show that marking one deposit leaves the
 * rest alone. The ring tests recompute the expected ground height or extent and compare it with
 * the fitted geometry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/environment_art.h"
#include "core/ore_catalog.h"
#include "core/resource_art.h"
#include "core/resource_glow.h"
#include "engine/assets/asset_paths.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/sub_viewport.h"
#include "engine/scene/scene_tree.h"
#include "tests/support/test_support.h"

using namespace engine;
using game::EnvironmentArt;
using game::ResourceGlow;
namespace art = game::resource_art;

namespace {

std::vector<MeshInstance3D*> meshes_of(Node* n) {
  std::vector<MeshInstance3D*> out;
  n->find_all(out);
  return out;
}

// Meshes of a resource root outside its marker.
std::vector<MeshInstance3D*> model_meshes(Node* root) {
  std::vector<MeshInstance3D*> out;
  for (auto& c : root->children()) {
    // Drops the marker's whole subtree, because its ring is a mesh too and would otherwise be
    // taken for a part of the model.
    if (c->name() == "ResourceGlow") continue;
    if (auto* mi = dynamic_cast<MeshInstance3D*>(c.get())) out.push_back(mi);
    // The function never looks at the root it is given, so the child itself is added above and the
    // recursion brings in only what lies below it.
    for (auto* mi : model_meshes(c.get())) out.push_back(mi);
  }
  return out;
}

// Recognises the rim by its shader path. A null pointer comes out of the dynamic_cast as null, so
// a missing next pass simply reads as false.
bool is_edge(const Material* m) {
  auto* sh = dynamic_cast<const ShaderMaterial*>(m);
  return sh && sh->shader_path == ResourceGlow::EDGE_SHADER;
}

// Counts matches in the whole subtree, leaving out n itself. A duplicate at any depth raises the
// count, where a lookup by name would still find just one node.
int count_named(const Node* n, const std::string& name) {
  int c = 0;
  for (auto& ch : n->children()) c += (ch->name() == name) + count_named(ch.get(), name);
  return c;
}

// Ring corners in world space.
std::vector<Vec3> ring_world_vertices(const ResourceGlow& g) {
  std::vector<Vec3> out;
  // Positions are stored in the ring's own frame, hence the transform below. at(0) throws if the
  // ring has no surface, instead of reading past the end.
  const auto& s = g.ring()->mesh->surfaces.at(0);
  for (const Vec3& p : s.positions) out.push_back(g.ring()->global_transform().xform(p));
  return out;
}

// A stand-in for the main scene: a root whose first child is the terrain.
struct IslandTree {
  // The tree owns the nodes; world and terrain are plain pointers that are good only while the
  // tree holds them.
  SceneTree tree;
  Node3D* world = nullptr;
  EnvironmentArt* terrain = nullptr;
  IslandTree() {
    auto w = std::make_unique<Node3D>("World");
    world = w.get();
    // Added before any resource, so the terrain stays the first child of the world.
    terrain = world->add<EnvironmentArt>();
    tree.root()->add_child(std::move(w));
  }
  // Makes a holder node with the model below it as "OreVisual". Tests mark, move, scale or hide
  // the holder, not the model. The world keeps ownership of the returned node.
  Node3D* add_resource(const std::string& asset, Vec3 at) {
    auto* node = world->add<Node3D>(asset + "Node");
    node->set_position(at);
    auto visual = art::create(asset);
    visual->set_name("OreVisual");
    node->add_child(std::move(visual));
    return node;
  }
};

}  // namespace

// --- models -------------------------------------------------------------------------

TEST(ResourceModels, EveryAssetLoadsByNameAndInstancesShareItsMeshes) {
  const char* assets[] = {"GoldVein",  "DiamondVein", "RubyVein",     "SapphireVein",  "JadeVein",
                          "FallenWood", "WildHerb",   "OrchardApple", "BerryBush",     "MeadowFlowers",
                          "CoastalPalm", "HighlandPine", "GraniteBoulder"};
  for (const char* asset : assets) {
    SCOPED_TRACE(asset);
    auto a = art::create(asset), b = art::create(asset);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->find_child("MissingModel"), nullptr) << "the model file should be found";
    auto ma = meshes_of(a.get()), mb = meshes_of(b.get());
    ASSERT_FALSE(ma.empty());
    ASSERT_EQ(ma.size(), mb.size());
    for (std::size_t i = 0; i < ma.size(); ++i) {
      EXPECT_NE(ma[i], mb[i]);
      // Nodes are separate for each instance, but the mesh pointer is the same, so geometry is
      // held once per asset.
      EXPECT_EQ(ma[i]->mesh, mb[i]->mesh) << ma[i]->name();
      // The comparison below is against this flag, so it fails both when a canopy lacks the shared
      // foliage material and when some other part has it.
      const bool canopy = ma[i]->name().starts_with("Canopy");
      EXPECT_EQ(ma[i]->material_override == art::foliage_material(), canopy) << ma[i]->name();
    }
  }
  // The fruit trees hold their fruit in one node the cave gardens regrow by scale.
  for (const char* asset : {"OrchardApple", "BerryBush"}) EXPECT_NE(art::create(asset)->find_child("FruitCluster"), nullptr);
}

TEST(ResourceModels, FoliageMaterialIsSharedDoubleSidedAndSways) {
  auto m = art::foliage_material();
  EXPECT_EQ(m, art::foliage_material());
  EXPECT_EQ(m->cull, Material::Cull::Disabled);
  EXPECT_TRUE(m->has_uniform("roughness")) << "the shader file should be found: " << m->shader_path;
  // Checked before the dereference below; std::get would also throw if the uniform held something
  // other than a float.
  ASSERT_NE(m->uniform("roughness"), nullptr);
  EXPECT_FLOAT_EQ(std::get<float>(*m->uniform("roughness")), 0.92f);
}

TEST(ResourceModels, FileIsReadOncePerAssetName) {
  // The model is copied to a private folder, loaded, and the file removed: a second
  // instance still comes from the cache.
  testing_support::TempDir dir("resource-art");
  // Mirrors the relative folder layout of the real models, because the resolver set below changes
  // only the folder in front of the path.
  const auto world = dir.path() / "assets/models/world";
  std::filesystem::create_directories(world);
  // Has to be resolved before the resolver is replaced; afterwards the same path would lead into
  // the temporary folder, which has no such file.
  const auto real = resolve_data_path(game::ore_catalog::model_path("GoldVein"));
  // The copy gets an asset name used nowhere else here, so an earlier load of GoldVein cannot
  // already have put it in the cache.
  std::filesystem::copy_file(real, world / "CacheProbeVein.glb");
  // The lambda holds dir by reference and the resolver is global. It is reset below before the
  // first ASSERT that could leave the test early, so it neither outlives dir nor reaches other
  // tests.
  set_data_path_resolver([&dir](const std::string& p) { return (dir.path() / p).string(); });
  auto first = art::create("CacheProbeVein");
  std::filesystem::remove(world / "CacheProbeVein.glb");
  auto second = art::create("CacheProbeVein");
  set_data_path_resolver(nullptr);
  EXPECT_EQ(first->find_child("MissingModel"), nullptr);
  ASSERT_NE(second->find_child("Rock"), nullptr) << "the second instance must not read the file again";
  EXPECT_EQ(first->find_child_of<MeshInstance3D>("Rock")->mesh, second->find_child_of<MeshInstance3D>("Rock")->mesh);
}

TEST(ResourceModels, MissingAssetGivesAStandInAndOneLogLine) {
  testing::internal::CaptureStderr();
  auto a = art::create("NoSuchVein");
  // The second request for the same missing name must stay silent: the log is expected to hold
  // exactly one newline after both calls.
  auto b = art::create("NoSuchVein");
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name(), "NoSuchVein");
  EXPECT_NE(a->find_child_of<MeshInstance3D>("MissingModel"), nullptr);
  EXPECT_NE(b->find_child_of<MeshInstance3D>("MissingModel"), nullptr);
  EXPECT_NE(log.find("\"NoSuchVein\""), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  // It can still be marked, scattered and hit.
  SceneTree tree;
  auto* root = tree.root()->add<Node3D>("Root");
  // Ownership moves to the tree here, so a is empty from this point on.
  root->add_child(std::move(a));
  ASSERT_NE(art::mark_resource(root, "gold"), nullptr);
  EXPECT_EQ(art::scatter(root, "NoSuchVein", {Transform3D()}).size(), 1u);
  tree.step_ticks(3);
}

// --- rim and idempotent marking --------------------------------------------------------

TEST(ResourceGlowMarker, RimGoesOnPerInstanceCopiesOnly) {
  IslandTree island;
  Node3D* marked = island.add_resource("RubyVein", Vec3(-3, 0, -40));
  Node3D* plain = island.add_resource("RubyVein", Vec3(3, 0, -40));
  Node3D* tree = island.add_resource("OrchardApple", Vec3(6, 0, -40));
  art::mark_resource(marked, "ruby");
  art::mark_resource(tree, "herb");

  // Created after the marking, so a rim that had leaked into the cached model would show up on
  // this fresh instance.
  auto pristine = art::create("RubyVein");
  for (auto* mi : model_meshes(marked)) {
    SCOPED_TRACE(mi->name());
    ASSERT_TRUE(mi->mesh);
    for (std::size_t s = 0; s < mi->mesh->surfaces.size(); ++s) {
      auto active = mi->active_material(s);
      ASSERT_NE(active, nullptr);
      // The mesh and its materials are shared through the cache. Putting the rim on the mesh's own
      // material would light every vein of this asset, including the unmarked one beside it.
      EXPECT_NE(active, mi->mesh->surface_material(s)) << "a copy, not the model's material";
      ASSERT_TRUE(is_edge(active->next_pass.get()));
      EXPECT_EQ(active->next_pass->next_pass, nullptr);
      EXPECT_EQ(mi->mesh->surface_material(s)->next_pass, nullptr) << "the cached model's material is untouched";
    }
  }
  for (auto* mi : model_meshes(plain))
    for (std::size_t s = 0; s < mi->mesh->surfaces.size(); ++s) {
      EXPECT_EQ(mi->active_material(s), mi->mesh->surface_material(s)) << "the other instance is unaffected";
      EXPECT_EQ(mi->active_material(s)->next_pass, nullptr);
    }
  // A mesh drawn through an override (the shared foliage material) gets a copy of it.
  auto* canopy = tree->find_child_of<MeshInstance3D>("CanopyLeaves");
  ASSERT_NE(canopy, nullptr);
  // One foliage material serves all canopies, so the marked tree needs its own copy; a rim on the
  // shared one would appear on every tree and bush.
  EXPECT_NE(canopy->material_override, art::foliage_material());
  EXPECT_TRUE(is_edge(canopy->material_override->next_pass.get()));
  EXPECT_EQ(art::foliage_material()->next_pass, nullptr);
  for (auto* mi : meshes_of(pristine.get()))
    for (std::size_t s = 0; s < mi->mesh->surfaces.size(); ++s) EXPECT_EQ(mi->active_material(s)->next_pass, nullptr);
}

TEST(ResourceGlowMarker, SecondMarkAddsNothingBeforeOrAfterEnteringTheTree) {
  // A deposit may be marked before or after it joins the tree, and both orders must end with the
  // same single marker, ring, set of motes and rim.
  for (const bool mark_in_tree : {false, true}) {
    SCOPED_TRACE(mark_in_tree ? "marked inside the tree" : "marked before entering");
    IslandTree island;
    auto node = std::make_unique<Node3D>("Deposit");
    node->add_child(art::create("GoldVein"));
    // Taken before the unique_ptr is moved into the world. Only ownership moves, so the pointer
    // still names the same node afterwards.
    Node3D* deposit = node.get();
    ResourceGlow* first = nullptr;
    if (!mark_in_tree) {
      first = art::mark_resource(deposit, "gold");
      EXPECT_EQ(art::mark_resource(deposit, "gold"), first);
      // A second mark with another kind and offset changes nothing: the first marker comes back,
      // and its kind is still "gold" further down.
      EXPECT_EQ(art::mark_resource(deposit, "ruby", 2.0), first);
    }
    island.world->add_child(std::move(node));
    if (mark_in_tree) first = art::mark_resource(deposit, "gold");
    EXPECT_EQ(art::mark_resource(deposit, "gold"), first);
    island.tree.step_ticks(2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, "gold");
    EXPECT_EQ(count_named(deposit, "ResourceGlow"), 1);
    EXPECT_EQ(count_named(deposit, "AnimatedResourceRing"), 1);
    EXPECT_EQ(count_named(deposit, "ResourceMotes"), 1);
    for (auto* mi : model_meshes(deposit))
      for (std::size_t s = 0; s < mi->mesh->surfaces.size(); ++s) {
        ASSERT_TRUE(is_edge(mi->active_material(s)->next_pass.get()));
        // Marking twice without a guard would chain a second rim behind the first, which this null
        // check would catch.
        EXPECT_EQ(mi->active_material(s)->next_pass->next_pass, nullptr) << "one rim pass only";
      }
  }
}

TEST(ResourceGlowMarker, LeavingAndReenteringTheTreeBuildsNothingTwice) {
  IslandTree island;
  Node3D* deposit = island.add_resource("JadeVein", Vec3(2, 0, -50));
  art::mark_resource(deposit, "jade");
  // remove_child hands over ownership, so held keeps the deposit alive and the raw pointer usable
  // until it is added back.
  auto held = island.world->remove_child(deposit);
  island.world->add_child(std::move(held));
  island.tree.step_ticks(2);
  EXPECT_EQ(count_named(deposit, "AnimatedResourceRing"), 1);
  EXPECT_EQ(count_named(deposit, "ResourceMotes"), 1);
  for (auto* mi : model_meshes(deposit))
    EXPECT_EQ(mi->active_material(0)->next_pass->next_pass, nullptr);

  // A deep copy of a marked deposit (the streamed world copies its templates) works
  // on its own: one ring, one set of motes, one rim pass, its own terrain and fit.
  auto copy = deposit->duplicate();
  auto* moved = static_cast<Node3D*>(copy.get());
  moved->set_position(Vec3(12, 0, -50));
  island.world->add_child(std::move(copy));
  island.tree.step_tick();
  auto* g = moved->find_child_of<ResourceGlow>("ResourceGlow", false);
  ASSERT_NE(g, nullptr);
  // The marker's pointers must be found afresh in the copy. Values carried over from the template
  // would still name the old deposit and its ring, and the copy would follow the wrong node.
  EXPECT_EQ(g->source(), moved);
  EXPECT_EQ(g->terrain(), island.terrain);
  EXPECT_EQ(count_named(moved, "AnimatedResourceRing"), 1);
  EXPECT_EQ(count_named(moved, "ResourceMotes"), 1);
  EXPECT_EQ(g->ring(), moved->find_child("AnimatedResourceRing"));
  for (auto* mi : model_meshes(moved)) EXPECT_EQ(mi->active_material(0)->next_pass->next_pass, nullptr);
  // The margin of 4 is half of a 3 m ring plus one 2.5 m ground cell, since corners snap outwards
  // to the grid. A ring left at the template's x = 2 would reach no further than 6 and fail.
  for (const Vec3& p : ring_world_vertices(*g)) EXPECT_NEAR(p.x, 12.0f, 2.5f + 1.5f);
}

TEST(ResourceGlowMarker, TintAndBrillianceByKind) {
  struct Case {
    const char* kind;
    Color tint;
    float brilliance;
  };
  const Case cases[] = {{"wood", Color::rgb8(0xe5, 0xb9, 0x65), 1.0f},  {"herb", Color::rgb8(0x7b, 0xe7, 0xa4), 1.0f},
                        {"gold", Color::rgb8(0xff, 0xd4, 0x4d), 2.8f},  {"diamond", Color::rgb8(0x7c, 0xea, 0xff), 2.8f},
                        {"ruby", Color::rgb8(0xff, 0x58, 0x6b), 2.8f},  {"sapphire", Color::rgb8(0x60, 0x94, 0xff), 2.8f},
                        {"jade", Color::rgb8(0x49, 0xe2, 0x8a), 2.8f},  {"fruit", Color::rgb8(0xaa, 0xd6, 0xc3), 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(ResourceGlow::tint_for(c.kind), c.tint);
    EXPECT_FLOAT_EQ(ResourceGlow::brilliance_for(c.kind), c.brilliance);
  }
}

// --- ring fitting ------------------------------------------------------------------------

TEST(ResourceGlowRing, DrapesOverTheGroundAndRefitsWhenAPlotChanges) {
  IslandTree island;
  // A slope east of the camp.
  const double x = 21.3, z = -7.6;
  auto* herb = island.world->add<Node3D>("Herb");
  // Uses the height of the ground mesh, the same function the ring's corners are compared with
  // below.
  herb->set_position(Vec3(x, static_cast<float>(island.terrain->mesh_ground_height(x, z)), z));
  herb->add_child(art::create("WildHerb"));
  ResourceGlow* g = art::mark_resource(herb, "herb");
  ASSERT_EQ(g->terrain(), island.terrain);
  EXPECT_DOUBLE_EQ(g->ring_extent(), 1.25);

  // Reads the herb's position and the ring's vertices anew on each call, so one check serves
  // before and after every refit.
  const auto check_draped = [&](const char* when) {
    SCOPED_TRACE(when);
    const double cx = herb->global_position().x, cz = herb->global_position().z;
    const auto v = ring_world_vertices(*g);
    ASSERT_FALSE(v.empty());
    // The ring is a plain triangle list, three positions to a triangle, which the loop over
    // centroids relies on.
    ASSERT_EQ(v.size() % 3, 0u);
    float min_x = 1e9f, max_x = -1e9f, min_z = 1e9f, max_z = -1e9f;
    for (const Vec3& p : v) {
      EXPECT_NEAR(p.y, island.terrain->mesh_ground_height(p.x, p.z) + 0.11, 2e-3);
      // std::remainder gives the signed distance to the nearest multiple: 22.4999 reads as
      // -0.0001, where fmod would give 2.4999 and fail on a harmless rounding error.
      EXPECT_NEAR(std::remainder(p.x, 2.5f), 0.0f, 1e-3f) << "corners lie on the ground grid";
      min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
      min_z = std::min(min_z, p.z), max_z = std::max(max_z, p.z);
    }
    // Each triangle follows the ground inside too (the same diagonal as the ground).
    for (std::size_t k = 0; k < v.size(); k += 3) {
      // The corners alone cannot show how a cell is split. On an uneven cell the other diagonal
      // would pass the corner checks but give a different height at the centroid.
      const Vec3 c = (v[k] + v[k + 1] + v[k + 2]) / 3.0f;
      EXPECT_NEAR(c.y, island.terrain->mesh_ground_height(c.x, c.z) + 0.11, 2e-3);
    }
    // The cells cover the ring's square and no more than one cell beyond it.
    EXPECT_LE(min_x, cx - 0.625);
    // 0.625 is half of the 1.25 m ring extent.
    EXPECT_GE(max_x, cx + 0.625);
    EXPECT_LE(min_z, cz - 0.625);
    EXPECT_GE(max_z, cz + 0.625);
    // Allows the ring's width plus one 2.5 m cell on either side. At x = 21.3 the ring spans
    // 20.675 to 21.925 and fits the cell from 20 to 22.5; after the move to 25.3 it spans 24.675
    // to 25.925 and needs the two cells from 22.5 to 27.5.
    EXPECT_LT(max_x - min_x, 1.25 + 5.0);
  };
  check_draped("on the slope");
  // Confirms the ring starts above zero, so levelling the plot to -0.5 is a real change for it to
  // follow.
  EXPECT_GT(ring_world_vertices(*g).front().y, 0.0f);

  // Nothing changes: no refit.
  const int fits = g->fit_count();
  island.tree.step_ticks(3);
  EXPECT_EQ(g->fit_count(), fits);

  // A plot levelled under it: the ring follows on the next frame.
  island.terrain->set_terrain_patches({{x, -0.5, z}});
  island.tree.step_tick();
  // Exactly one more fit: the change is noticed once, not on every frame that follows.
  EXPECT_EQ(g->fit_count(), fits + 1);
  check_draped("after levelling");
  for (const Vec3& p : ring_world_vertices(*g)) EXPECT_NEAR(p.y, -0.5 + 0.11, 2e-3) << "the plot is flat near its centre";

  // Moving the source refits too.
  herb->set_position(herb->position() + Vec3(4.0f, 0, 0));
  island.tree.step_tick();
  EXPECT_EQ(g->fit_count(), fits + 2);
  check_draped("after moving");
}

TEST(ResourceGlowRing, MineralRingIsAtLeastOneAndAThirdTimesTheVein) {
  IslandTree island;
  Node3D* small = island.add_resource("GoldVein", Vec3(0, 0, -40));
  Node3D* big = island.add_resource("GoldVein", Vec3(0, 0, -60));
  // Scaled before marking, and the extent is read without stepping the tree, so the vein's size
  // must already count when the marker is first fitted.
  big->set_scale(Vec3(1.6f));
  ResourceGlow* gs = art::mark_resource(small, "gold");
  ResourceGlow* gb = art::mark_resource(big, "gold");
  // At its normal size the vein is small enough for the 3.0 minimum to apply.
  EXPECT_DOUBLE_EQ(gs->ring_extent(), 3.0);
  double side = 0.0;
  for (auto* mi : model_meshes(big)) {
    // Measured in world space so that the 1.6 scale counts. The result is the longest horizontal
    // side of any single mesh, not of all of them merged.
    const AABB box = mi->aabb().transformed(mi->global_transform());
    side = std::max(side, static_cast<double>(std::max(box.size.x, box.size.z)));
  }
  // Guards the test itself. The minimum wins up to a side of 3.0 * 0.76 / 1.35, about 1.689, so a
  // smaller vein would never reach the scaled case checked below.
  ASSERT_GT(side, 1.69);
  EXPECT_GT(gb->ring_extent(), 3.0);
  // The extent is side * 1.35 / 0.76; a side of 2.0 would give about 3.55.
  EXPECT_NEAR(gb->ring_extent() * 0.76, 1.35 * side, 1e-4);
}

TEST(ResourceGlowRing, WithoutTerrainItIsAFlatSquareAtTheGroundOffset) {
  SceneTree tree;
  // No EnvironmentArt is anywhere in this tree, so the marker has no ground to drape over and its
  // terrain stays null.
  auto* holder = tree.root()->add<Node3D>("Island");
  auto* wood = holder->add<Node3D>("Wood");
  wood->set_position(Vec3(5, 3, 2));
  wood->set_rotation_y(0.7f);
  wood->add_child(art::create("FallenWood"));
  ResourceGlow* g = art::mark_resource(wood, "wood", 0.4);
  EXPECT_EQ(g->terrain(), nullptr);
  const auto& s = g->ring()->mesh->surfaces.at(0);
  // Two triangles make the flat square.
  ASSERT_EQ(s.positions.size(), 6u);
  // Takes the ring's corners into the wood's own frame. That cancels its position and its 0.7 rad
  // turn, so each corner can be compared with plain plus or minus 0.625.
  const Transform3D to_source = wood->global_transform().inverse() * g->ring()->global_transform();
  for (const Vec3& p : s.positions) {
    const Vec3 q = to_source.xform(p);
    // The offset of 0.4 plus the same 0.11 lift that the draped ring has above the ground.
    EXPECT_NEAR(q.y, 0.51f, 1e-5f);
    EXPECT_NEAR(std::abs(q.x), 0.625f, 1e-5f);
    EXPECT_NEAR(std::abs(q.z), 0.625f, 1e-5f);
  }
  EXPECT_NEAR(g->motes()->position().y, 0.52f, 1e-5f);
}

TEST(ResourceGlowRing, FindsTheTerrainFromInsideAnOffscreenView) {
  IslandTree island;
  // The terrain is the viewport's sibling and not part of the stage, so the search has to climb
  // out past the viewport. The vein holds no model, which shows that marking also works on a bare
  // node.
  auto* view = island.world->add<SubViewport>("IntroClip");
  auto* stage = view->add<Node3D>("Stage");
  auto* vein = stage->add<Node3D>("Vein");
  ResourceGlow* g = art::mark_resource(vein, "diamond");
  EXPECT_EQ(g->terrain(), island.terrain);
  EXPECT_NEAR(g->motes()->position().y, 0.42f, 1e-6f);
}

// --- visibility ---------------------------------------------------------------------------

TEST(ResourceGlowMarker, HidesWithTheSourceAtOnceAndBeyondFortyFiveMetres) {
  IslandTree island;
  Node3D* deposit = island.add_resource("SapphireVein", Vec3(0, 0, -40));
  ResourceGlow* g = art::mark_resource(deposit, "sapphire");
  island.tree.step_tick();
  EXPECT_TRUE(g->visible());
  EXPECT_TRUE(g->motes()->emitting);

  deposit->hide();  // mined out: no frame needed
  // Read without a tick in between, so hiding the source must reach the marker directly and not
  // through its per-frame update.
  EXPECT_FALSE(g->visible());
  EXPECT_FALSE(g->motes()->emitting);
  deposit->show();
  EXPECT_TRUE(g->visible());

  auto* cam = island.world->add<Camera3D>("Camera");
  cam->make_current();
  // The camera stands 46 m away along z and 2 m up, just over the 45 m limit; further down it
  // comes to 20 m.
  cam->set_position(Vec3(0, 2, -40 + 46));
  // Distance, unlike hiding the source, is only expected to take effect once a frame has run.
  island.tree.step_tick();
  EXPECT_FALSE(g->visible());
  EXPECT_FALSE(g->motes()->emitting);
  cam->set_position(Vec3(0, 2, -40 + 20));
  island.tree.step_tick();
  EXPECT_TRUE(g->visible());
  EXPECT_TRUE(g->motes()->emitting);
  // The rim stays on the materials whatever the marker shows.
  for (auto* mi : model_meshes(deposit)) EXPECT_TRUE(is_edge(mi->active_material(0)->next_pass.get()));
}

// --- scatter, debris and recoil ----------------------------------------------------------------

TEST(ResourceArt, ScatterDrawsOneBatchPerMeshPart) {
  SceneTree tree;
  auto* valley = tree.root()->add<Node3D>("Valley");
  std::vector<Transform3D> where;
  for (int i = 0; i < 5; ++i)
    where.push_back(Transform3D::from_trs(Vec3(i * 3.0f, 0.01f, -i * 2.0f), Vec3(0, 0.4f * i, 0), Vec3(0.65f + 0.1f * i)));
  // Five transforms with different turns and scales, so a batch that kept only positions would not
  // pass.
  auto batches = art::scatter(valley, "MeadowFlowers", where);
  auto model = art::create("MeadowFlowers");
  const auto parts = meshes_of(model.get());
  ASSERT_EQ(batches.size(), parts.size());
  // Scattering needs the model's parts as a pattern, but the pattern must not be left behind as an
  // extra child.
  EXPECT_EQ(valley->child_count(), parts.size()) << "only the batches stay";
  for (std::size_t b = 0; b < batches.size(); ++b) {
    EXPECT_EQ(batches[b]->name(), "MeadowFlowerBatch");
    EXPECT_FLOAT_EQ(batches[b]->visibility_range_end, 80.0f);
    ASSERT_EQ(batches[b]->multimesh->instance_count(), 5);
    // Batches come in the order in which find_all lists the model's parts, so index b means the
    // same part in both lists.
    EXPECT_EQ(batches[b]->multimesh->mesh, parts[b]->mesh);
    // The mesh's transform relative to the model root, under each given transform.
    Transform3D rel;
    // Gathers transforms from the mesh upwards and stops before the model root, whose own
    // transform does not count. Plain nodes on the way have no transform and are passed over.
    for (const Node* n = parts[b]; n && n != model.get(); n = n->parent())
      if (auto* n3 = dynamic_cast<const Node3D*>(n)) rel = n3->transform() * rel;
    for (int i = 0; i < 5; ++i) {
      // The order matters: the part is first placed within the model, then the whole model is
      // placed in the valley.
      const Transform3D want = where[static_cast<std::size_t>(i)] * rel;
      const Transform3D got = batches[b]->multimesh->instance_transform(i);
      EXPECT_NEAR(glm::distance(got.origin, want.origin), 0.0f, 1e-5f);
      EXPECT_NEAR(glm::length(got.basis[0] - want.basis[0]) + glm::length(got.basis[2] - want.basis[2]), 0.0f, 1e-5f);
    }
  }
  // Canopies keep their foliage material in a batch.
  auto bush = art::scatter(valley, "BerryBush", {Transform3D()});
  // It is enough that one batch has the foliage material, since a bush also has parts that are not
  // canopy.
  bool foliage = false;
  for (auto* b : bush) foliage = foliage || b->material_override == art::foliage_material();
  EXPECT_TRUE(foliage);
  EXPECT_TRUE(art::scatter(valley, "MeadowFlowers", {}).empty());
}

TEST(ResourceArt, DebrisBurstsAreCappedAtTwelveAlive) {
  SceneTree tree;
  auto* parent = tree.root()->add<Node3D>("Controller");
  parent->set_position(Vec3(1, 2, 3));
  auto* first = art::burst(parent, Vec3(4, 5, 6), "wood");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name(), "HarvestDebris");
  EXPECT_TRUE(first->is_in_group("harvest_debris"));
  // The point is in world space and the burst starts 0.2 above it. The parent stands away from the
  // origin to prove this: taken as local, the burst would land at (5, 7.2, 9).
  EXPECT_NEAR(glm::distance(first->global_position(), Vec3(4, 5.2f, 6)), 0.0f, 1e-5f);
  EXPECT_EQ(first->amount, 8);
  EXPECT_TRUE(first->one_shot);
  EXPECT_FLOAT_EQ(first->explosiveness, 1.0f);
  const char* kinds[] = {"herb", "fruit", "stone", "impact"};
  // Starts at 1 because the wood burst above is already alive; eleven more bring the count to the
  // limit of twelve.
  for (int i = 1; i < 12; ++i) {
    auto* p = art::burst(parent, Vec3(0.0f), kinds[i % 4]);
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->amount, 12);
  }
  tree.step_tick();
  EXPECT_EQ(first->live_count(), 8) << "all particles at once";
  // Past the limit the call returns null, so callers must check the result before using it.
  EXPECT_EQ(art::burst(parent, Vec3(0.0f), "wood"), nullptr) << "the 13th is dropped";
  EXPECT_EQ(tree.get_nodes_in_group("harvest_debris").size(), 12u);
  // At 60 ticks a second, 48 ticks come to 0.8 s. Spent bursts leave the parent on their own,
  // which makes room under the limit again; first must not be used after this.
  tree.step_ticks(48);  // 0.8 s after the first twelve
  EXPECT_EQ(tree.get_nodes_in_group("harvest_debris").size(), 0u);
  EXPECT_EQ(parent->child_count(), 0u);
  EXPECT_NE(art::burst(parent, Vec3(0.0f), "herb"), nullptr) << "bursts go off again";
  EXPECT_EQ(art::burst(nullptr, Vec3(0.0f), "herb"), nullptr);
}

TEST(ResourceArt, RepeatedRecoilsReturnExactlyToTheFirstRest) {
  SceneTree tree;
  auto* node = tree.root()->add<Node3D>("OreVisual");
  node->set_position(Vec3(1, 0.5f, -2));
  art::recoil(node);
  tree.step_ticks(2);
  EXPECT_NE(node->position(), Vec3(1, 0.5f, -2)) << "knocked back";
  art::recoil(node);  // mid-way: the rest stays the first one
  tree.step_tick();
  art::recoil(node);
  tree.step_ticks(20);
  // Compared exactly, not within a tolerance. If each hit took the node's current place as its
  // rest, a hit in mid-recoil would store the knocked-back spot and the node would creep away with
  // every strike.
  EXPECT_EQ(node->position(), Vec3(1, 0.5f, -2));
  // The first rest is kept as metadata on the node, which is how later recoils find it.
  EXPECT_EQ(node->get_meta<Vec3>("rest_position"), Vec3(1, 0.5f, -2));
  // A null node must be accepted without a crash; there is no result to check.
  art::recoil(nullptr);
}
