// The navigation HUD's two costs: the 0.5 s rebuild (2,304 terrain samples and the
// sorted resource list) and the per-frame drawing of the minimap, pins and labels.
#include <benchmark/benchmark.h>

#include "bench/island_scene.h"
#include "core/player.h"
#include "engine/ui/gui.h"
#include "interface/fantasy_ui.h"
#include "interface/navigation_hud.h"

namespace {

game::NavigationHud* navigation(bench_support::IslandScene& scene) {
  return dynamic_cast<game::NavigationHud*>(scene.game->presentation->navigation);
}

void BM_NavigationRebuild(benchmark::State& state) {
  bench_support::IslandScene scene;
  game::NavigationHud* nav = navigation(scene);
  for (auto _ : state) {
    nav->refresh_resources();
    nav->refresh_map();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NavigationRebuild)->Unit(benchmark::kMicrosecond);

// One frame of the HUD's drawing at the start point (a gem label and pins in view).
void BM_NavigationFrameDraw(benchmark::State& state) {
  bench_support::IslandScene scene;
  game::NavigationHud* nav = navigation(scene);
  engine::ui::Gui::of(scene.tree()).set_canvas_size(engine::Vec2(1152, 648));
  scene.tree().step_ticks(2);
  engine::ui::DrawList list;
  for (auto _ : state) {
    list.clear();
    engine::ui::Painter p(list, engine::Vec2(0.0f), engine::Color(1, 1, 1, 1));
    nav->_draw(p);
    benchmark::DoNotOptimize(list.commands().size());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NavigationFrameDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
