// The goal modules' costs: one fixed tick of the whole island game with the rewards
// hub open (every section refreshed each frame, rows rebuilt only when their keys
// change), and a rebuild of the daily rows and the objective section after a claim.
// "of_60hz_tick" is the tick's share of a 16.7 ms tick (budget 0.10).
#include <benchmark/benchmark.h>

#include "bench/island_scene.h"
#include "core/player.h"
#include "engine/ui/gui.h"
#include "island/daily_quests.h"
#include "island/expeditions.h"
#include "island/rewards_hub.h"

namespace {

void BM_IslandTickWithRewardsHubOpen(benchmark::State& state) {
  bench_support::IslandScene scene;
  engine::ui::Gui::of(scene.tree()).set_canvas_size(engine::Vec2(1152, 648));
  game::Survival* g = scene.game;
  g->expeditions->active = true;
  g->daily_quests->counts = {{"wood", 4}, {"gold", 3}, {"walk", 40}};
  g->rewards_hub->open();
  scene.tree().step_ticks(30);
  for (auto _ : state) scene.tree().step_tick();
  state.counters["of_60hz_tick"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IslandTickWithRewardsHubOpen)->Unit(benchmark::kMicrosecond);

void BM_RewardsHubRebuildAfterAClaim(benchmark::State& state) {
  bench_support::IslandScene scene;
  engine::ui::Gui::of(scene.tree()).set_canvas_size(engine::Vec2(1152, 648));
  game::Survival* g = scene.game;
  g->rewards_hub->open();
  scene.tree().step_ticks(2);
  int n = 0;
  for (auto _ : state) {
    // A new count changes both keys, as a claim does.
    g->daily_quests->counts["walk"] = ++n;
    g->rewards_hub->signature.clear();
    g->rewards_hub->refresh();
    engine::ui::Gui::of(scene.tree()).layout();
  }
}
BENCHMARK(BM_RewardsHubRebuildAfterAClaim)->Unit(benchmark::kMicrosecond);

}  // namespace
