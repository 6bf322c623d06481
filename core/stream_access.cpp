// The streamed world's reads for the travel tools and the hunter packs. The
// streamed world lands separately; until it exists nothing is loaded.
#include "core/stream_access.h"

#include "core/survival.h"

namespace game::stream_access {

bool cell_loaded(const Survival& game, const engine::Vec3& /*point*/) {
  (void)game.world_stream;
  return false;
}

std::vector<ChunkCreature> chunk_creatures(Survival& /*game*/) { return {}; }

EnemyState* living_creature_with_body(Survival& game, engine::ObjectId body) {
  if (body == engine::kInvalidObjectId) return nullptr;
  for (const ChunkCreature& c : chunk_creatures(game))
    if (c.record && c.record->alive() && (c.record->node == body || c.record->body == body)) return c.record;
  return nullptr;
}

void record_vitals(Survival& /*game*/, const EnemyState& /*record*/) {}

void record_defeat(Survival& /*game*/, const EnemyState& /*record*/) {}

}  // namespace game::stream_access
