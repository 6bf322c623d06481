// The streamed world's reads for the travel tools and the hunter packs.
#include "core/stream_access.h"

#include "core/survival.h"
#include "core/world_stream.h"

namespace game::stream_access {

bool cell_loaded(const Survival& game, const engine::Vec3& point) {
  const WorldStream* w = game.world_stream;
  return w && w->chunks.contains(WorldStream::cell(point));
}

std::vector<ChunkCreature> chunk_creatures(Survival& game) {
  std::vector<ChunkCreature> out;
  WorldStream* w = game.world_stream;
  if (!w) return out;
  // Chunks are walked by reference because the pointers handed out must outlast the loop. The flag
  // compares addresses, and `chunk.enemy` is tested first since it may be empty.
  for (auto& [cell, chunk] : w->chunks)
    for (EnemyState* r : WorldStream::chunk_enemies(chunk))
      out.push_back({r, chunk.enemy && r == &*chunk.enemy});
  return out;
}

EnemyState* living_creature_with_body(Survival& game, engine::ObjectId body) {
  // A record whose node or body is unset could hold this same id and would match by mistake.
  if (body == engine::kInvalidObjectId) return nullptr;
  // Either id finds the record. A defeated creature is passed over even if it still holds the id.
  for (const ChunkCreature& c : chunk_creatures(game))
    if (c.record && c.record->alive() && (c.record->node == body || c.record->body == body)) return c.record;
  return nullptr;
}

void record_vitals(Survival& game, const EnemyState& record) {
  // A record with an empty id is skipped silently, as changes are filed by id.
  if (game.world_stream && !record.id.empty()) game.world_stream->changes.set_vitals(record.id, enemy_vitals::snapshot(record));
}

void record_defeat(Survival& game, const EnemyState& record) {
  if (game.world_stream && !record.id.empty()) game.world_stream->changes.mark_defeated(record.id);
}

}  // namespace game::stream_access
