#pragma once
// What the travel tools and the hunter packs read of the streamed outer world: the
// loaded chunks, their creature records and the change record. One small seam, so
// these modules never keep a chunk or a record pointer across ticks (a chunk is
// freed when it unloads): callers hold a body's object id and come back here.
//
// Without the streamed world nothing is loaded and there are no chunk creatures.
#include <vector>

#include "core/enemy_state.h"
#include "engine/core/object_db.h"
#include "engine/math/transform.h"

namespace game {

class Survival;

namespace stream_access {

// A chunk creature record of a loaded chunk. `chunk_raptor` marks the chunk's own
// raptor (not a patrol or a Grave Raptor). The pointer is valid this tick only.
struct ChunkCreature {
  EnemyState* record = nullptr;
  bool chunk_raptor = false;
};

// Whether the chunk of the cell holding `point` is loaded.
bool cell_loaded(const Survival& game, const engine::Vec3& point);
// The creature records of every loaded chunk, living or not.
std::vector<ChunkCreature> chunk_creatures(Survival& game);
// The living chunk creature whose body is `body`, or null.
EnemyState* living_creature_with_body(Survival& game, engine::ObjectId body);
// Writes a wounded chunk creature's vitals into the change record.
void record_vitals(Survival& game, const EnemyState& record);
// Marks a chunk creature defeated in the change record.
void record_defeat(Survival& game, const EnemyState& record);

}  // namespace stream_access
}  // namespace game
