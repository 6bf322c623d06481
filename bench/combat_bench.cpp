// One fixed tick of the island scene while the starter raptor hunts the player,
// who holds the sword in first person (the arm's copy and its tool posed every
// tick), and the sword swing itself.
#include <benchmark/benchmark.h>

#include "bench/island_scene.h"
#include "core/player.h"

namespace {

class FightFixture {
public:
  FightFixture() {
    game::Survival* g = scene_.game;
    g->select_tool("sword");
    g->player->camera_mode = 0;
    // Close enough to hunt, out of the camp's sanctuary.
    g->player->set_position(game::Survival::animal_home + engine::Vec3(3.0f, 0.5f, 0.0f));
    scene_.tree().step_ticks(30);
  }
  void tick() {
    game::Survival* g = scene_.game;
    // Held alive and unhurt so every tick runs the whole hunt.
    g->animal_health = g->animal_state.max_hp.value_or(40.0);
    g->health = 100.0;
    scene_.tree().step_tick();
  }
  game::Survival* game() { return scene_.game; }
  void ticks(int n) { scene_.tree().step_ticks(n); }

private:
  bench_support::IslandScene scene_;
};

void BM_IslandTickRaptorHunting(benchmark::State& state) {
  FightFixture f;
  for (auto _ : state) f.tick();
}
BENCHMARK(BM_IslandTickRaptorHunting)->Unit(benchmark::kMicrosecond);

void BM_SwordSwing(benchmark::State& state) {
  FightFixture f;
  game::Survival* g = f.game();
  for (auto _ : state) {
    g->cooldown = 0.0;
    g->player->stamina = 100.0f;
    g->animal_health = 1.0e6;  // struck every swing, never defeated
    benchmark::DoNotOptimize(g->attack());
    // Let the slash and the sparks fade and free themselves, untimed.
    state.PauseTiming();
    f.ticks(50);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SwordSwing)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
