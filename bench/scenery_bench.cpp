#include <benchmark/benchmark.h>

#include <memory>

#include "core/environment_art.h"
#include "engine/assets/gltf_loader.h"
#include "engine/os/os.h"
#include "engine/physics/physics_space.h"
#include "engine/scene/scene_tree.h"

// The whole island scenery built headless as the game builds it on entering the tree
// (desktop draws, so the 7,500-iteration loop), with every body, the ground's triangle
// mesh included, taken into the physics space. Models and textures are parsed once
// per run, like the game's caches; the first iteration pays for them outside the
// timing loop.
static void BM_IslandScenery(benchmark::State& state) {
  engine::OS os;
  engine::ScopedOsOverride scoped(os);
  auto build = [] {
    auto tree = std::make_unique<engine::SceneTree>();
    auto* art = tree->root()->add<game::EnvironmentArt>();
    engine::PhysicsSpace::of(art)->flush();
    // A query builds the ground's acceleration structure.
    benchmark::DoNotOptimize(engine::PhysicsSpace::of(art)->intersect_ray({1, 30, 1}, {1, -30, 1}));
    return tree;
  };
  build();
  for (auto _ : state) {
    auto tree = build();
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  state.SetLabel("budget 50 ms");
}
BENCHMARK(BM_IslandScenery)->Unit(benchmark::kMillisecond);
