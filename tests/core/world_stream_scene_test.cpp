// The streamed outer world in the running game: chunks that come and go as the
// player walks, one built per frame; deposits mined and creatures defeated out there
// that stay so across unloading, saving and loading; and a hostile "world" section.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/environment_art.h"
#include "core/world_stream.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/render/mesh_instance3d.h"
#include "island/daily_quests.h"
#include "tests/core/survival_fixture.h"

namespace {

using engine::Json;
using engine::Vec3;
using game::ChunkCell;
using game::WorldStream;
using survival_test::SurvivalScene;

class WorldStreamScene : public SurvivalScene {
protected:
  void SetUp() override {
    SurvivalScene::SetUp();
    g = start();
    ASSERT_TRUE(g && g->world_stream && g->player);
    w = g->world_stream;
  }
  // Puts the player on the ground at (x, z), standing still.
  void stand_at(double x, double z) {
    const game::EnvironmentArt* art = g->terrain();
    const double y = art ? art->height_at(x, z) + 0.2 : 0.5;
    g->player->teleport(Vec3(float(x), float(y), float(z)));
    g->player->velocity = Vec3(0.0f);
  }
  // Ticks until nothing is left to build.
  void settle() {
    for (int i = 0; i < 40 && !w->pending.empty(); ++i) ticks(1);
    ASSERT_TRUE(w->pending.empty());
  }
  std::set<ChunkCell> loaded() const {
    std::set<ChunkCell> out;
    for (const auto& [c, chunk] : w->chunks) out.insert(c);
    return out;
  }
  // The wanted square around a cell, as the world keeps it.
  static std::set<ChunkCell> square(ChunkCell c, int radius) {
    std::set<ChunkCell> out;
    for (int dz = -radius; dz <= radius; ++dz)
      for (int dx = -radius; dx <= radius; ++dx) {
        const ChunkCell n{c.x + dx, c.z + dz};
        if (n != ChunkCell{0, 0} && std::abs(n.x) <= 20 && std::abs(n.z) <= 20) out.insert(n);
      }
    return out;
  }

  // A save of this game whose world section holds `changes`.
  Json build_world(const Json& changes) {
    EXPECT_TRUE(g->save_now());
    Json doc = saved();
    doc["world"]["changes"] = changes;
    return doc;
  }

  game::Survival* g = nullptr;
  WorldStream* w = nullptr;
};

TEST_F(WorldStreamScene, ChunksComeAndGoAsThePlayerWalksOutAndBackOnePerFrame) {
  ASSERT_EQ(w->radius, 2);
  settle();
  EXPECT_EQ(loaded(), square({0, 0}, 2));
  // 600 m east along z = -60 and back, 4 m a tick.
  std::vector<double> path;
  for (double x = 0; x <= 600; x += 4) path.push_back(x);
  for (double x = 600; x >= 0; x -= 4) path.push_back(x);
  std::set<ChunkCell> seen;
  for (double x : path) {
    const ChunkCell before = w->center;
    const bool centre_loaded = w->chunks.count(WorldStream::cell(Vec3(float(x), 0.0f, -60.0f))) != 0;
    const std::uint64_t built = w->built_count;
    stand_at(x, -60.0);
    ticks(1);
    const ChunkCell now = w->center;
    ASSERT_EQ(now, WorldStream::cell(g->player->global_position()));
    // One chunk a frame from the queue, and the cell under the player at once.
    const std::uint64_t allowed = 1 + (now != before && !centre_loaded && now != ChunkCell{0, 0} ? 1 : 0);
    ASSERT_LE(w->built_count - built, allowed) << "at x " << x;
    if (now != ChunkCell{0, 0}) ASSERT_TRUE(w->chunks.count(now)) << "no ground under the player at x " << x;
    // Nothing outside the wanted square stays loaded.
    for (const ChunkCell& c : loaded()) {
      ASSERT_LE(std::abs(c.x - now.x), 2);
      ASSERT_LE(std::abs(c.z - now.z), 2);
      seen.insert(c);
    }
    // The queue is nearest first.
    for (std::size_t i = 1; i < w->pending.size(); ++i) {
      auto d2 = [&](ChunkCell c) { return (c.x - now.x) * (c.x - now.x) + (c.z - now.z) * (c.z - now.z); };
      ASSERT_LE(d2(w->pending[i - 1]), d2(w->pending[i]));
    }
  }
  EXPECT_TRUE(seen.count({6, -1}));
  EXPECT_TRUE(seen.count({8, 1}));
  settle();
  EXPECT_EQ(loaded(), square({0, -1}, 2));
  // Each chunk node is a child of the world; the unloaded ones are gone from the tree.
  std::size_t nodes = 0;
  for (const auto& child : w->children())
    if (child->name().starts_with("Chunk_")) ++nodes;
  EXPECT_EQ(nodes, w->chunks.size());
}

TEST_F(WorldStreamScene, TheSameCellIsBuiltTheSameAndCellOneZeroHoldsItsThreeDeposits) {
  game::WorldChunk* chunk = w->build_chunk({1, 0});
  ASSERT_TRUE(chunk);
  ASSERT_EQ(chunk->ores.size(), 3u);
  const struct {
    const char* id;
    const char* kind;
    float x, z;
  } expected[] = {{"1:0:ore:0", "ruby", -4, -22}, {"1:0:ore:1", "sapphire", 19, 15}, {"1:0:ore:2", "jade", -28, -18}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(chunk->ores[i].id, expected[i].id);
    EXPECT_EQ(chunk->ores[i].kind, expected[i].kind);
    const Vec3 p = chunk->ores[i].node_ptr()->position();
    EXPECT_FLOAT_EQ(p.x, expected[i].x);
    EXPECT_FLOAT_EQ(p.z, expected[i].z);
  }
  // Rebuilding yields the same scenery.
  auto layout = [&](ChunkCell c) {
    std::vector<std::string> out;
    for (const auto& child : w->chunk_at(c)->node_ptr()->children()) {
      const auto* n = dynamic_cast<const engine::Node3D*>(child.get());
      char buf[96];
      std::snprintf(buf, sizeof buf, "%s %.3f %.3f %.3f", child->name().c_str(), n ? n->position().x : 0.f,
                    n ? n->position().y : 0.f, n ? n->position().z : 0.f);
      out.push_back(buf);
    }
    return out;
  };
  w->build_chunk({2, -2});
  const auto first = layout({2, -2});
  w->build_chunk({2, -2});
  EXPECT_EQ(layout({2, -2}), first);
  // A land chunk at tier 1: the raptor is level 3 and its patrols "Ember Raptor"s.
  game::WorldChunk* land = w->chunk_at({2, -2});
  ASSERT_TRUE(land->enemy);
  EXPECT_EQ(land->enemy->level, 3);
  EXPECT_EQ(land->enemy->id, "2:-2:boar");
  EXPECT_LE(land->patrols.size(), 3u);
  for (const game::EnemyState& p : land->patrols) EXPECT_EQ(p.name, "Ember Raptor");
  // The sentinel site's Grave Raptor: level 8 at tier 1.
  ASSERT_TRUE(land->revenant);
  EXPECT_EQ(land->revenant->level, 8);
  // Copies of the starter raptor stand and collide on layer 1, with their base scales kept.
  for (const game::EnemyState* r : WorldStream::chunk_enemies(*land)) {
    auto* body = dynamic_cast<engine::CollisionObject3D*>(r->body_node());
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->is_visible_in_tree());
    EXPECT_EQ(body->collision_layer(), 1u);
    EXPECT_EQ(body->collision_mask(), 1u);
    for (const auto& c : body->children())
      if (auto* shape = dynamic_cast<engine::CollisionShape3D*>(c.get())) {
        EXPECT_FALSE(shape->disabled());
        EXPECT_TRUE(shape->has_meta(game::enemy_vitals::BASE_SCALE_META));
        EXPECT_TRUE(shape->has_meta(game::enemy_vitals::BASE_OFFSET_META));
      }
  }
  // The sea side holds ground only.
  game::WorldChunk* sea = w->build_chunk({4, 1});
  EXPECT_TRUE(sea->ores.empty());
  EXPECT_TRUE(WorldStream::chunk_enemies(*sea).empty());
}

TEST_F(WorldStreamScene, FarGroundIsDrawnCoarserWhileCollisionAndShadowKeepTheFullGrid) {
  const struct {
    ChunkCell cell;
    std::vector<const char*> levels;  // drawn beyond the full grid, nearest first
  } cases[] = {
      {{1, 1}, {"GroundFar"}},  // the flat sea floor: nothing to lose, the coarsest at once
      {{1, 0}, {"GroundMid", "GroundFar"}},
      {{-2, -2}, {}},  // rough hills keep nearly every square: no level is worth it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cell.x << "," << c.cell.z);
    engine::Node3D* node = w->build_chunk(c.cell)->node_ptr();
    ASSERT_TRUE(node);
    auto* ground = node->find_child_of<engine::MeshInstance3D>("Ground", false);
    ASSERT_TRUE(ground && ground->mesh);
    EXPECT_EQ(ground->mesh->triangle_count(), 3200u);
    EXPECT_EQ(ground->cast_shadow, engine::VisualInstance3D::ShadowCasting::On);
    EXPECT_EQ(ground->visibility_range_begin, 0.0f);
    auto* shape = ground->find_child("GroundBody", false)->find_child_of<engine::CollisionShape3D>("Shape", false);
    ASSERT_TRUE(shape);
    EXPECT_EQ(static_cast<const engine::TriangleMeshShape3D&>(*shape->shape()).triangle_count(), 3200u);
    // Each level takes over where the nearer one ends, past the sun's shadow, and
    // casts none itself; the last is drawn to any distance.
    const float reach = glm::length(Vec3(50.0f, 0.0f, 50.0f));
    const engine::MeshInstance3D* nearer = ground;
    std::size_t found = 0;
    for (const auto& child : node->children()) {
      auto* level = dynamic_cast<engine::MeshInstance3D*>(child.get());
      if (!level || level == ground || !level->name().starts_with("Ground")) continue;
      ASSERT_LT(found, c.levels.size());
      EXPECT_EQ(level->name(), c.levels[found++]);
      EXPECT_EQ(level->visibility_range_begin, nearer->visibility_range_end);
      EXPECT_GE(level->visibility_range_begin, reach + game::EnvironmentArt::kSunShadowDistance);
      EXPECT_LT(level->mesh->triangle_count(), nearer->mesh->triangle_count());
      EXPECT_EQ(level->cast_shadow, engine::VisualInstance3D::ShadowCasting::Off);
      EXPECT_EQ(level->material_override, ground->material_override);
      EXPECT_TRUE(level->children().empty()) << "only the full grid collides";
      nearer = level;
    }
    EXPECT_EQ(found, c.levels.size());
    EXPECT_EQ(nearer->visibility_range_end, 0.0f);
  }
  // The flat sea floor's coarse level starts as near as the shadow allows.
  const auto* sea = w->chunk_at({1, 1})->node_ptr()->find_child_of<engine::MeshInstance3D>("GroundFar", false);
  EXPECT_NEAR(sea->visibility_range_begin, glm::length(Vec3(50.0f, 0.0f, 50.0f)) + 45.0f, 2.0f);
}

TEST_F(WorldStreamScene, CopiesOfADefeatedStarterRaptorStandAndCollide) {
  // The starter raptor defeated: hidden, out of collisions.
  g->animal_health = 0.0;
  ticks(1);
  ASSERT_FALSE(g->animal->visible());
  game::WorldChunk* chunk = w->build_chunk({-2, -1});
  ASSERT_TRUE(chunk->enemy);
  auto* body = dynamic_cast<engine::CollisionObject3D*>(chunk->enemy->body_node());
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->visible());
  EXPECT_EQ(body->collision_layer(), 1u);
  EXPECT_EQ(body->collision_mask(), 1u);
  EXPECT_TRUE(body->is_in_physics());
}

TEST_F(WorldStreamScene, AMinedOreAndADefeatedCreatureStaySoAcrossUnloadSaveAndLoad) {
  const ChunkCell cell{1, -1};
  stand_at(100, -100);
  settle();
  game::WorldChunk* chunk = w->chunk_at(cell);
  ASSERT_TRUE(chunk);
  // Mine the first deposit: the prompt names it, the use action mines it.
  const game::ChunkOre ore = chunk->ores[0];
  const Vec3 at = ore.node_ptr()->global_position();
  stand_at(at.x + 1.0, at.z);
  g->tool = "pickaxe";
  g->cooldown = 0.0;
  g->player->stamina = 100.0f;
  ticks(1);
  ASSERT_EQ(w->nearest_ore(), &w->chunk_at(cell)->ores[0]);
  EXPECT_EQ(g->prompt_text, "[USE / E] Collect " + std::string(1, char(std::toupper(ore.kind[0]))) +
                                ore.kind.substr(1) + " gems (12 left)");
  g->cooldown = 0.0;
  g->tool = "pickaxe";
  ASSERT_TRUE(g->interact());
  const int left = w->changes.ore_units(ore.id);
  EXPECT_LT(left, 12);
  EXPECT_EQ(g->message, "Collected " + std::to_string(12 - left) + " " + ore.kind +
                            ". This deposit stays depleted when you leave.");
  // Defeat the chunk raptor with one sword strike.
  ASSERT_TRUE(chunk->enemy);
  const std::string raptor = chunk->enemy->id;
  chunk->enemy->hp = 0.5;
  const Vec3 r = chunk->enemy->body_node()->global_position();
  stand_at(r.x + 0.6, r.z);
  g->tool = "sword";
  const int hunts = g->daily_quests->count("hunt");
  ASSERT_TRUE(w->strike());
  EXPECT_TRUE(w->changes.defeated(raptor));
  EXPECT_EQ(g->message, "Regional raptor defeated. +2 hide.");
  EXPECT_EQ(g->daily_quests->count("hunt"), hunts + 1) << "the daily quests count the hunt";
  EXPECT_EQ(g->inventory["hide"], 2);

  // Walk far away: the chunk unloads; back: it comes back as changed.
  stand_at(600, -100);
  ticks(2);
  ASSERT_FALSE(w->chunk_at(cell));
  stand_at(100, -100);
  settle();
  ASSERT_TRUE(w->chunk_at(cell));
  EXPECT_FALSE(w->chunk_at(cell)->enemy);
  EXPECT_EQ(w->changes.ore_units(ore.id), left);

  // Save, and start again as a new process would.
  ASSERT_TRUE(g->save_now());
  const Json section = saved()["world"];
  EXPECT_EQ(section["seed"], 7381728);
  EXPECT_EQ(section["changes"][raptor], true);
  EXPECT_EQ(section["changes"][ore.id], left);
  EXPECT_EQ(section["discovered"]["Riverlands"], true);
  g = start();
  w = g->world_stream;
  ASSERT_TRUE(w);
  EXPECT_EQ(w->changes.ore_units(ore.id), left);
  EXPECT_TRUE(w->changes.defeated(raptor));
  stand_at(100, -100);
  settle();
  ASSERT_TRUE(w->chunk_at(cell));
  EXPECT_FALSE(w->chunk_at(cell)->enemy);
  // Riverlands was told in the first run: not again.
  EXPECT_EQ(g->message.find("Discovered"), std::string::npos);
}

TEST_F(WorldStreamScene, ARegionIsDiscoveredOnceAndTheEdgePutsThePlayerBack) {
  stand_at(-700, -300);  // Gemwood
  ticks(1);
  EXPECT_EQ(g->message.rfind("Discovered Gemwood. Danger tier 2. Camp: ", 0), 0u) << g->message;
  g->tell("other");
  stand_at(-20, -20);
  ticks(1);
  stand_at(-700, -300);
  ticks(1);
  EXPECT_EQ(g->message, "other");
  stand_at(2010, -100);
  ticks(1);
  EXPECT_LE(std::abs(g->player->global_position().x), 1998.01f);
  EXPECT_EQ(g->message, "You reached the edge of this 4 km wilderness.");
}

TEST_F(WorldStreamScene, AHostileWorldSectionLoadsSafely) {
  Json changes = {
      {"1:-1:ore:0", "7"},          // not a number: absent
      {"1:-1:ore:1", -5},           // clamped to 0
      {"1:-1:ore:2", 1e300},        // clamped to 12
      {"2:-1:ore:0", 7.9},          // whole
      {"2:-1:boar", 1},             // only exactly true counts
      {"2:-1:patrol:1", "true"},
      {"2:-1:patrol:2", true},
      {"2:-1:patrol:9", true},      // no such patrol
      {"0:0:boar", true},           // the island has no chunk
      {"99:0:boar", true},          // beyond the world
      {"2:-1:boar:vitals", Json::array({1, 2})},  // vitals must be an object
      {"2:-1:patrol:3:vitals", {{"hp", 30}, {"max_hp", 104}, {"level", 3}}},
      {"junk", {{"deep", {{"er", 1}}}}},
  };
  Json doc = build_world(changes);
  write_save(doc);
  g = start();
  w = g->world_stream;
  ASSERT_TRUE(w);
  EXPECT_EQ(w->changes.ore_units("1:-1:ore:0"), 12);
  EXPECT_EQ(w->changes.ore_units("1:-1:ore:1"), 0);
  EXPECT_EQ(w->changes.ore_units("1:-1:ore:2"), 12);
  EXPECT_EQ(w->changes.ore_units("2:-1:ore:0"), 7);
  EXPECT_FALSE(w->changes.defeated("2:-1:boar"));
  EXPECT_FALSE(w->changes.defeated("2:-1:patrol:1"));
  EXPECT_TRUE(w->changes.defeated("2:-1:patrol:2"));
  EXPECT_EQ(w->changes.vitals("2:-1:boar"), nullptr);
  ASSERT_NE(w->changes.vitals("2:-1:patrol:3"), nullptr);
  const Json written = w->changes.to_json();
  for (const char* gone : {"2:-1:patrol:9", "0:0:boar", "99:0:boar", "junk", "1:-1:ore:0"})
    EXPECT_FALSE(written.contains(gone)) << gone;
  // The chunk builds with them: the patrol restored at 30 of 104 health stands at 30.
  stand_at(200, -100);
  settle();
  game::WorldChunk* chunk = w->chunk_at({2, -1});
  ASSERT_TRUE(chunk);
  ASSERT_EQ(chunk->patrols.size(), 2u);
  EXPECT_NEAR(chunk->patrols[1].hp, 30.0, 0.01);
  EXPECT_EQ(chunk->patrols[1].id, "2:-1:patrol:3");
  // Sections of the wrong shape load as empty.
  for (const Json& bad : {Json(5), Json::array(), Json("x"), Json{{"changes", 3}, {"discovered", Json::array()}}}) {
    w->restore_state(bad);
    EXPECT_TRUE(w->changes.empty());
    EXPECT_TRUE(w->discovered.empty() || w->discovered.size() == 1);
  }
}

TEST_F(WorldStreamScene, TheControllerSeesChunkCreaturesForLevelThreatAndAim) {
  stand_at(450, -100);  // tier 2, cell (5, -1)
  settle();
  game::WorldChunk* chunk = w->chunk_at({5, -1});
  ASSERT_TRUE(chunk && chunk->enemy);
  // Nothing alive around: the tier decides (3 x 2).
  for (auto& [c, ch] : w->chunks)
    for (game::EnemyState* r : WorldStream::chunk_enemies(ch)) r->hp = 0.0;
  if (g->island)
    for (game::EnemyState& r : g->island->enemies) r.hp = 0.0;
  g->animal_health = 0.0;
  EXPECT_EQ(g->recommended_level(), 6);
  EXPECT_FALSE(g->mining_threat_nearby());
  // A strong chunk raptor 5 m away: it raises the level, counts as a threat, and the
  // sword turns toward it once it is within reach.
  game::EnemyState& r = *chunk->enemy;
  r.hp = 50.0;
  r.level = 12;
  const Vec3 at = r.body_node()->global_position();
  stand_at(at.x + 5.0, at.z);
  EXPECT_EQ(g->recommended_level(), 12);
  EXPECT_TRUE(g->mining_threat_nearby());
  stand_at(at.x + 0.8, at.z);
  ASSERT_TRUE(g->aim_sword());
  EXPECT_NEAR(g->player->yaw, std::atan2(0.8, 0.0), 0.05);
  // A freed chunk leaves nothing behind for them to read.
  w->restore_state(w->export_state());
  EXPECT_FALSE(w->chunk_at({5, -1})->enemy && w->chunk_at({5, -1})->enemy->level == 12);
  EXPECT_NO_FATAL_FAILURE(g->recommended_level());
}

}  // namespace
