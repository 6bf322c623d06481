#include <benchmark/benchmark.h>

#include <vector>

#include "core/environment_art.h"
#include "core/resource_art.h"
#include "core/resource_glow.h"
#include "engine/scene/scene_tree.h"

namespace {

// A root holding the terrain first, and `n` marked veins spread over the camp.
struct MarkedIsland {
  engine::SceneTree tree;
  game::EnvironmentArt* terrain = nullptr;
  std::vector<engine::Node3D*> veins;
  explicit MarkedIsland(int n) {
    auto* world = tree.root()->add<engine::Node3D>("World");
    terrain = world->add<game::EnvironmentArt>();
    for (int i = 0; i < n; ++i) {
      auto* node = world->add<engine::Node3D>("Deposit");
      node->set_position(engine::Vec3(-30.0f + 6.0f * (i % 10), 0.0f, -30.0f - 6.0f * (i / 10)));
      node->add_child(game::resource_art::create("GoldVein"));
      game::resource_art::mark_resource(node, "gold");
      veins.push_back(node);
    }
  }
};

}  // namespace

// A frame of 50 idle markers: what the world pays for their upkeep.
static void BM_GlowMarkersIdleTick(benchmark::State& state) {
  MarkedIsland island(50);
  for (auto _ : state) island.tree.step_tick();
}
BENCHMARK(BM_GlowMarkersIdleTick);

// The same tree without markers, for the ratio.
static void BM_UnmarkedVeinsTick(benchmark::State& state) {
  engine::SceneTree tree;
  auto* world = tree.root()->add<engine::Node3D>("World");
  world->add<game::EnvironmentArt>();
  for (int i = 0; i < 50; ++i) world->add<engine::Node3D>("Deposit")->add_child(game::resource_art::create("GoldVein"));
  for (auto _ : state) tree.step_tick();
}
BENCHMARK(BM_UnmarkedVeinsTick);

// A plot change: every marker drapes its ring again on the next frame.
static void BM_GlowMarkersRefitAfterPlotChange(benchmark::State& state) {
  MarkedIsland island(50);
  double y = 0.0;
  for (auto _ : state) {
    y = y > 1.0 ? 0.0 : y + 0.1;
    island.terrain->set_terrain_patches({{-4.0, y, 8.0}});
    island.tree.step_tick();
  }
}
BENCHMARK(BM_GlowMarkersRefitAfterPlotChange);

// Creating one vein from the cache (copying its nodes; no file read).
static void BM_CreateCachedModel(benchmark::State& state) {
  benchmark::DoNotOptimize(game::resource_art::create("GoldVein"));
  for (auto _ : state) benchmark::DoNotOptimize(game::resource_art::create("GoldVein"));
}
BENCHMARK(BM_CreateCachedModel);
