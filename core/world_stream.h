#pragma once
// The streamed outer world: a 4 km wilderness around the home island, cut into
// 100 m chunks that are built around the player as the player moves (one per frame,
// nearest first; the chunk under the player at once) and dropped behind. Each chunk
// comes from the world seed and its cell alone, so it always looks the same; what
// the player changes out there (deposits mined, creatures wounded or defeated) is
// kept in one change record, re-applied whenever a chunk is built again, and saved
// as the section "world". It also shows the region name and the season clock.
//
// A child of the controller at the origin, so its local positions are world ones.
// Topic files: world_stream.cpp (set-up, sync, the steps, mining and the strike),
// world_stream_build.cpp (building a chunk) and world_stream_save.cpp (the change
// record and the save section).
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/enemy_state.h"
#include "core/enemy_vitals.h"
#include "core/survival.h"
#include "engine/io/json.h"
#include "engine/scene/node3d.h"

namespace engine {
class StandardMaterial;
namespace ui {
class Label;
}
}  // namespace engine

namespace game {

class EnvironmentArt;

// A chunk's cell: the chunk of (x, z) is centred at (100 x, 0, 100 z).
struct ChunkCell {
  int x = 0;
  int z = 0;
  auto operator<=>(const ChunkCell&) const = default;
};

// One gem deposit of a chunk. The node is held by id: a chunk is freed when it
// unloads, and every reader tests the id first.
struct ChunkOre {
  std::string id;    // cell key + ":ore:" + 0..2
  std::string kind;  // a mineral of the ore catalogue
  engine::ObjectId node = engine::kInvalidObjectId;  // holds the model child "OreVisual"
  // The deposit's node while it lives, else null.
  engine::Node3D* node_ptr() const;
};

// A loaded chunk: its node ("Chunk_%d_%d" at the cell's centre) and the four
// values the rest of the game reads. Absent records are empty.
struct WorldChunk {
  ChunkCell cell;
  engine::ObjectId node = engine::kInvalidObjectId;
  std::vector<ChunkOre> ores;
  std::optional<EnemyState> enemy;     // the chunk raptor (id: key + ":boar")
  std::vector<EnemyState> patrols;     // ids key + ":patrol:" + 1..3
  std::optional<EnemyState> revenant;  // the Grave Raptor at a sentinel site
  engine::Node3D* node_ptr() const;
};

// Everything the player changed in the wilderness, by the keys of the saved map:
// units left in a deposit ("cx:cz:ore:n"), defeat marks ("cx:cz:boar",
// "cx:cz:patrol:n", "cx:cz:revenant") and creatures' vitals (their id +
// ":vitals"). A key that is absent means the thing is as generated. Held as typed
// records and turned into JSON only for the save.
class WorldChanges {
public:
  static constexpr int ORE_UNITS = 12;

  // Units left in a deposit (ORE_UNITS when never mined).
  int ore_units(const std::string& ore_id) const;
  void set_ore_units(const std::string& ore_id, int units);
  bool defeated(const std::string& key) const;
  void mark_defeated(const std::string& key);
  // A creature's last vitals by its id, or null.
  const VitalsSnapshot* vitals(const std::string& id) const;
  void set_vitals(const std::string& id, const VitalsSnapshot& snapshot);

  bool empty() const { return ores_.empty() && defeated_.empty() && vitals_.empty(); }
  std::size_t size() const { return ores_.size() + defeated_.size() + vitals_.size(); }

  // The saved map. The read is of outside data (a save may come from a cloud copy):
  // only keys of the three forms, for cells the world builds, count; an ore count
  // that is not a number is absent, counts are whole and clamped to 0..12, a defeat
  // mark counts only when it is exactly true, and vitals must be an object.
  engine::Json to_json() const;
  static WorldChanges from_json(const engine::Json& data);

private:
  std::map<std::string, int, std::less<>> ores_;
  std::set<std::string, std::less<>> defeated_;
  std::map<std::string, VitalsSnapshot, std::less<>> vitals_;
};

class WorldStream : public engine::Node3D, public SaveSection {
  VM_NODE_CLASS(WorldStream)
public:
  static constexpr double CHUNK_SIZE = 100.0;
  static constexpr double LIMIT = 2000.0;
  static constexpr double EDGE = 1998.0;  // where a player past the edge is put back
  static constexpr std::int64_t WORLD_SEED = 7381728;
  static constexpr int MAX_CELL = 20;  // cells beyond this on either axis are never built
  static constexpr int LAYER = 12;
  // The region display stands near the top left, under the level panel that stands
  // beside the minimap, so it covers neither.
  static constexpr float REGION_GAP = 10.0f;
  static constexpr double STEP_RANGE = 135.0;  // creatures farther away are not stepped
  static constexpr double ORE_REACH = 2.6;
  static constexpr double STRIKE_MARGIN = 0.45;
  static constexpr double REBUILD_RANGE = 160.0;
  static constexpr std::array<const char*, 6> REGIONS = {"Azure Lagoon",    "Diderezo", "Ashen Highlands",
                                                         "Frost Ridge", "Gemwood",  "Riverlands"};

  WorldStream();
  ~WorldStream() override;

  // Keeps the controller and the terrain, sets the radius, builds the region
  // display and syncs at once.
  void setup(Survival& owner_game);

  // Cells, keys, tiers and regions.
  static ChunkCell cell(const engine::Vec3& at);
  static std::string region(const engine::Vec3& at);
  static int tier(const engine::Vec3& at);
  static std::string key_for(ChunkCell cell);
  static engine::Vec3 centre_of(ChunkCell cell);
  static bool has_highland_sentinel_site(ChunkCell cell);

  // Recomputes the wanted cells when the player's cell changed (or when forced).
  void sync_position(bool force = false);
  // Builds and registers the chunk of a cell (an existing one is freed first).
  WorldChunk* build_chunk(ChunkCell cell);
  // Frees and builds again every loaded chunk whose centre lies within `range` of
  // the point (the ground was levelled there).
  void rebuild_chunks_near(const engine::Vec3& point, double range = REBUILD_RANGE);
  void spawn_patrols(WorldChunk& chunk, ChunkCell cell);
  void spawn_revenant(WorldChunk& chunk, ChunkCell cell);

  // The chunk of a cell while it is loaded, else null.
  WorldChunk* chunk_at(ChunkCell cell);
  // The chunk's creature records: chunk raptor, Grave Raptor, patrols (absent ones skipped).
  static std::vector<EnemyState*> chunk_enemies(WorldChunk& chunk);
  static std::vector<const EnemyState*> chunk_enemies(const WorldChunk& chunk);
  // A record's body while it lives and is shown and the creature is alive.
  static engine::Node3D* live_body(const EnemyState& record);

  // The nearest deposit with units left within 2.6 m of the player, or null.
  const ChunkOre* nearest_ore() const;
  // Whether a deposit was in reach (and handles it).
  bool mine();
  // Whether a sword strike hit a chunk creature.
  bool strike();

  // The save section "world".
  std::string_view save_key() const override { return "world"; }
  engine::Json export_state() const override;
  void restore(const engine::Json& data) override { restore_state(data); }
  void restore_state(const engine::Json& data);

  Survival* game = nullptr;
  EnvironmentArt* art = nullptr;
  std::map<ChunkCell, WorldChunk> chunks;
  std::vector<ChunkCell> pending;
  WorldChanges changes;
  std::map<std::string, bool, std::less<>> discovered;
  ChunkCell center{9999, 9999};
  int radius = 2;
  engine::ui::Label* region_label = nullptr;
  engine::ui::Label* season_clock = nullptr;
  // Chunks built since start-up (tests and the benchmarks count them).
  std::uint64_t built_count = 0;

protected:
  void _process(double delta) override;
  void _physics_process(double delta) override;

private:
  void build_region_display();
  void update_region_display();
  void free_chunk(std::map<ChunkCell, WorldChunk>::iterator it);
  void discover(const engine::Vec3& at);
  // A copy of the starter raptor's body under the chunk node, shown and solid, or null.
  engine::Node3D* raptor_copy(engine::Node3D& chunk_node, const std::string& name, const engine::Vec3& at);
  // Shows the body and makes it solid, or hides it and takes it out of collisions.
  static void show_body(const EnemyState& record, bool alive);
  std::shared_ptr<engine::StandardMaterial> frost_stone_;
  void step_creature(WorldChunk& chunk, EnemyState& record, bool revenant, double delta);
};

}  // namespace game
