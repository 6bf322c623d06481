// One fixed tick of the island scene while it rains over the player and forty planted
// pines grow, beside the same tick in clear weather: the weather's share of a tick.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/island_scene.h"
#include "core/player.h"

namespace {

// The island layer's answers: no home, no roof, no campfire.
class OpenIsland : public engine::Node, public game::IslandQueries {
public:
  OpenIsland() : engine::Node("OpenIsland") {}
  void setup(game::Survival&) {}
  int camp_level() const override { return 0; }
  bool home_visited() const override { return false; }
  bool has_roof(const engine::Vec3&) const override { return false; }
  bool near_building(std::string_view, const engine::Vec3&, double) const override { return false; }
  void effect(const engine::Vec3&, const std::string&, std::string_view) override {}
};

class WeatherFixture {
public:
  explicit WeatherFixture(bool raining) {
    game::Survival* g = scene_.game;
    if (raining) g->attach(std::make_unique<OpenIsland>());
    for (int i = 0; i < 40; ++i) g->create_planted_pine(20 + i, -10 - i, 0.0, 0.1 * i);
    g->player->set_position({30.0f, 2.0f, -5.0f});
    scene_.tree().step_ticks(60);
  }
  void tick() {
    // Spring's first minutes, held there so every tick rains.
    scene_.game->weather_time = 10.0;
    scene_.tree().step_tick();
  }

private:
  bench_support::IslandScene scene_;
};

void BM_IslandTickRaining(benchmark::State& state) {
  WeatherFixture f(true);
  for (auto _ : state) f.tick();
}
BENCHMARK(BM_IslandTickRaining)->Unit(benchmark::kMicrosecond);

void BM_IslandTickClear(benchmark::State& state) {
  WeatherFixture f(false);
  for (auto _ : state) f.tick();
}
BENCHMARK(BM_IslandTickClear)->Unit(benchmark::kMicrosecond);

}  // namespace
