// The island game's fixed tick with the player beside the gold vein, and the share
// of it that the mining and gathering checks take.
#include <benchmark/benchmark.h>

#include "bench/island_scene.h"
#include "core/player.h"

namespace {

class BesideOre : public bench_support::IslandScene {
public:
  BesideOre() {
    // Pickups spread around the player, as the valley lays them out near camp.
    const engine::Vec3 vein = game->deposits[0].node->global_position();
    for (std::size_t i = 0; i < game->gathers.size(); ++i)
      game->gathers[i].node->set_position(vein + engine::Vec3(3.0f + static_cast<float>(i), 0.0f, 3.0f));
    game->player->set_position(vein + engine::Vec3(1.0f, 0.3f, 0.0f));
    tree().step_ticks(60);  // settled, pickaxe in hand
  }
};

void BM_IslandTickBesideOre(benchmark::State& state) {
  BesideOre f;
  for (auto _ : state) f.tree().step_tick();
}
BENCHMARK(BM_IslandTickBesideOre)->Unit(benchmark::kMicrosecond);

void BM_MiningChecksOfOneTick(benchmark::State& state) {
  BesideOre f;
  for (auto _ : state) {
    f.game->auto_gather();
    f.game->update_mining_tool();
    benchmark::DoNotOptimize(f.game->_nearest_resource());
  }
}
BENCHMARK(BM_MiningChecksOfOneTick)->Unit(benchmark::kMicrosecond);

}  // namespace
