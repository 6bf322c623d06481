// The progression modules' costs: a rebuild of the shop panel's cards (with the
// layout that follows it), and one fixed tick of the whole island game with the
// shop and adventure growth present, the player on the lookout trail beside an
// activity. "of_60hz_tick" is the tick's share of a 16.7 ms tick (budget 0.10).
#include <benchmark/benchmark.h>

#include "bench/island_scene.h"
#include "core/player.h"
#include "engine/ui/gui.h"
#include "island/adventure_growth.h"
#include "island/lookout_trail.h"
#include "island/progression_shop.h"

namespace {

void BM_ShopPanelRebuild(benchmark::State& state) {
  bench_support::IslandScene scene;
  engine::ui::Gui::of(scene.tree()).set_canvas_size(engine::Vec2(1152, 648));
  game::ProgressionShop* shop = scene.game->progression;
  shop->points_value = 250;
  shop->toggle();
  scene.tree().step_ticks(2);
  for (auto _ : state) {
    shop->refresh();
    engine::ui::Gui::of(scene.tree()).layout();
  }
  state.counters["cards"] = static_cast<double>(shop->rows->child_count());
}
BENCHMARK(BM_ShopPanelRebuild)->Unit(benchmark::kMicrosecond);

void BM_IslandTickWithProgression(benchmark::State& state) {
  bench_support::IslandScene scene;
  game::Survival* g = scene.game;
  g->progression->points_value = 120;
  // On the deck at the rest stop: the prompt search finds an activity every tick.
  g->player->set_global_position(g->adventure->lookout_activities.front().at);
  scene.tree().step_ticks(30);
  for (auto _ : state) scene.tree().step_tick();
  state.counters["of_60hz_tick"] =
      benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IslandTickWithProgression)->Unit(benchmark::kMicrosecond);

}  // namespace
