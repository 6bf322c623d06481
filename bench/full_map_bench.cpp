// The full map's picture: one whole rebuild (147,456 pixels, one or two terrain
// height queries each) on the main thread, and a frame that receives 100 pointer
// moves, which must cost one rebuild, not a hundred.
#include <benchmark/benchmark.h>

#include "bench/island_scene.h"
#include "core/player.h"
#include "engine/ui/gui.h"
#include "interface/full_map.h"

namespace {

game::FullMap* open_map(bench_support::IslandScene& scene) {
  engine::ui::Gui::of(scene.tree()).set_canvas_size(engine::Vec2(1152, 648));
  scene.tree().step_ticks(1);
  engine::ui::Gui::of(scene.tree()).ensure_layout();
  game::FullMap* map = scene.game->full_map;
  map->open();
  scene.tree().step_ticks(1);
  return map;
}

void BM_FullMapRebuild(benchmark::State& state) {
  bench_support::IslandScene scene;
  game::FullMap* map = open_map(scene);
  float x = 0.0f;
  for (auto _ : state) {
    map->origin.x = (x += 0.5f);  // a new view each time
    map->rebuild_if_needed();
  }
  state.counters["pixels"] = game::FullMap::PICTURE_SIZE * game::FullMap::PICTURE_SIZE;
}
BENCHMARK(BM_FullMapRebuild)->Unit(benchmark::kMillisecond);

// 100 mouse moves during a drag and then the frame: one rebuild per iteration.
void BM_FullMapHundredMovesOneFrame(benchmark::State& state) {
  bench_support::IslandScene scene;
  game::FullMap* map = open_map(scene);
  const engine::Vec2 at = map->map_rect.center();
  scene.tree().push_input(engine::InputEvent::mouse_button_event(engine::mouse_button::LEFT, true, at));
  const int before = map->rebuild_count;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) scene.tree().push_input(engine::InputEvent::mouse_motion(at, engine::Vec2(1, 0)));
    scene.tree().step_ticks(1);
  }
  state.counters["rebuilds_per_frame"] =
      static_cast<double>(map->rebuild_count - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FullMapHundredMovesOneFrame)->Unit(benchmark::kMillisecond);

}  // namespace
