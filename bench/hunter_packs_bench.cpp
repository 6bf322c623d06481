// One whole tick of the game with the outer world loaded around the player and a
// hunter pack hunting nearby (the sky dragon circling too, from level 10).
#include <benchmark/benchmark.h>

#include "bench/island_scene.h"
#include "core/environment_art.h"
#include "core/hunter_packs.h"
#include "core/player.h"
#include "core/survival_tools.h"
#include "core/world_stream.h"
#include "island/adventure_growth.h"

// Goal: the whole tick under 10 % of a 60 Hz tick (1.7 ms).
static void BM_TickWithPackActive(benchmark::State& st) {
  bench_support::IslandScene scene;
  game::Survival& g = *scene.game;
  g.adventure->purchased_levels = 9;  // level 10: packs and the dragon
  const engine::Vec3 site = game::HunterPacks::SITES[1];
  const double x = site.x - 80.0, z = site.z;
  g.player->teleport(engine::Vec3(float(x), float(g.terrain()->height_at(x, z) + 0.2), float(z)));
  g.player->velocity = engine::Vec3(0.0f);
  for (int i = 0; i < 180; ++i) {
    g.respawn_protection = 1e9;
    scene.tree().step_tick();
  }
  for (auto _ : st) {
    g.health = 100.0;
    g.respawn_protection = 1e9;
    scene.tree().step_tick();
  }
  st.counters["packs_active"] = g.hunter_packs->active_count();
  st.counters["chunks"] = double(g.world_stream->chunks.size());
  st.counters["dragon"] = g.travel_tools->dragon_node() ? 1.0 : 0.0;
}
BENCHMARK(BM_TickWithPackActive)->Unit(benchmark::kMicrosecond);
