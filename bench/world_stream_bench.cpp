// The streamed outer world: one chunk built, one whole tick with the wilderness
// loaded around the player, and the save of a game that has walked 2 km out there.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/island_scene.h"
#include "core/environment_art.h"
#include "core/player.h"
#include "core/world_stream.h"
#include "engine/io/files.h"

namespace {

// Puts the player on the ground at (x, z), safe from the creatures around.
void stand_at(game::Survival& g, double x, double z) {
  const game::EnvironmentArt* art = g.terrain();
  const double y = art ? art->height_at(x, z) + 0.2 : 0.5;
  g.player->teleport(engine::Vec3(float(x), float(y), float(z)));
  g.player->velocity = engine::Vec3(0.0f);
  g.respawn_protection = 1e9;
}

void settle(bench_support::IslandScene& scene) {
  for (int i = 0; i < 60 && !scene.game->world_stream->pending.empty(); ++i) scene.tree().step_tick();
}

}  // namespace

// One land chunk of tier 1 with its ground, rocks, pines, ponds, deposits and four
// raptors (the one built before it freed first). Goal: under 4 ms (25 % of a frame).
static void BM_WorldChunkBuild(benchmark::State& st) {
  bench_support::IslandScene scene;
  game::WorldStream* w = scene.game->world_stream;
  const game::ChunkCell cells[] = {{3, -3}, {-2, -1}, {1, -4}, {-4, -2}};
  std::size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(w->build_chunk(cells[i++ % 4]));
  st.counters["chunks"] = double(w->chunks.size());
}
BENCHMARK(BM_WorldChunkBuild)->Unit(benchmark::kMillisecond);

// One whole fixed tick and frame of the game with the 25 chunks around the player
// loaded (their creatures within 135 m stepped). Goal: under 10 % of a 60 Hz tick.
static void BM_TickWithOuterWorldLoaded(benchmark::State& st) {
  bench_support::IslandScene scene;
  stand_at(*scene.game, 250.0, -250.0);
  scene.tree().step_tick();
  settle(scene);
  int stepped = 0;
  for (const auto& [c, chunk] : scene.game->world_stream->chunks)
    for (const game::EnemyState* r : game::WorldStream::chunk_enemies(chunk))
      if (r->body_node() && glm::distance(r->body_node()->global_position(), scene.game->player->global_position()) <=
                                game::WorldStream::STEP_RANGE)
        ++stepped;
  for (auto _ : st) {
    scene.game->health = 100.0;
    scene.game->respawn_protection = 1e9;
    scene.tree().step_tick();
  }
  st.counters["chunks"] = double(scene.game->world_stream->chunks.size());
  st.counters["stepped"] = stepped;
  std::vector<engine::Node*> all, streamed;
  scene.tree().root()->find_all(all);
  scene.game->world_stream->find_all(streamed);
  st.counters["nodes"] = double(all.size());
  st.counters["streamed_nodes"] = double(streamed.size());
}
BENCHMARK(BM_TickWithOuterWorldLoaded)->Unit(benchmark::kMicrosecond);

// The flushed save of a game that walked 2 km east through the wilderness (every
// creature met keeps its vitals in the change record). Goal: under 5 ms.
static void BM_SaveAfterWalking2Km(benchmark::State& st) {
  bench_support::IslandScene scene;
  game::Survival& g = *scene.game;
  for (double x = 0.0; x <= 2000.0; x += 4.0) {
    stand_at(g, x, -60.0);
    scene.tree().step_tick();
  }
  for (auto _ : st) benchmark::DoNotOptimize(g.save_now());
  std::error_code ec;
  const auto path = engine::resolve_path(game::Survival::SAVE_PATH);
  st.counters["save_bytes"] = path ? double(std::filesystem::file_size(*path, ec)) : 0.0;
  st.counters["changes"] = double(g.world_stream->changes.size());
}
BENCHMARK(BM_SaveAfterWalking2Km)->Unit(benchmark::kMillisecond);
