// The world pointer's interface hit test in the whole game: every panel built so far,
// 300 more buttons on a hidden layer, and the streamed world with 25 chunks loaded.
// The query walks only the interface layers, so the chunks cost it nothing.
#include <benchmark/benchmark.h>

#include "bench/island_scene.h"
#include "core/survival.h"
#include "core/world_stream.h"
#include "engine/ui/ui.h"
#include "island/world_interaction.h"

namespace {

namespace ui = engine::ui;

struct PointerScene {
  bench_support::IslandScene scene;
  game::WorldInteraction* pointer = nullptr;

  explicit PointerScene(bool with_chunks) {
    game::Survival* g = scene.game;
    pointer = g->world_interaction;
    auto* hidden = g->add<ui::CanvasLayer>("HiddenBench", 120);
    for (int i = 0; i < 300; ++i) {
      auto* b = hidden->add<ui::Button>("B" + std::to_string(i), "Button");
      b->set_position({float(i % 20) * 50.0f, float(i / 20) * 40.0f});
      b->set_size({48.0f, 38.0f});
    }
    hidden->hide();
    // The streamed world builds one chunk a frame around the player.
    if (with_chunks && g->world_stream)
      for (int i = 0; i < 600 && g->world_stream->chunks.size() < 25; ++i) scene.tree().step_tick();
    scene.tree().step_tick();
  }
};

// A point over the world: nothing interactive there, so the whole interface is walked.
void BM_GuiHitOverTheWorld(benchmark::State& state) {
  PointerScene s(state.range(0) != 0);
  const engine::Vec2 at(700.0f, 400.0f);
  state.counters["chunks"] = double(s.scene.game->world_stream ? s.scene.game->world_stream->chunks.size() : 0);
  for (auto _ : state) benchmark::DoNotOptimize(s.pointer->gui_hit(at));
}
BENCHMARK(BM_GuiHitOverTheWorld)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first query of a frame also lays the interface out.
void BM_GuiHitFirstInAFrame(benchmark::State& state) {
  PointerScene s(true);
  const engine::Vec2 at(700.0f, 400.0f);
  for (auto _ : state) {
    state.PauseTiming();
    s.scene.tree().step_tick();
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.pointer->gui_hit(at));
  }
}
BENCHMARK(BM_GuiHitFirstInAFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
