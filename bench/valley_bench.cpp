#include <benchmark/benchmark.h>

#include <memory>

#include "core/environment_art.h"
#include "core/survival.h"
#include "core/verdant_valley.h"
#include "engine/os/os.h"
#include "engine/physics/physics_space.h"
#include "engine/scene/scene_tree.h"

// One valley dressed headless over the island (desktop draws: 80 flower tries): the
// pickups, seven routes laid and cleared twice, the river strip and its fish, the
// grove with its trunk bodies, both bridges with their solid pieces and the
// sanctuary, with every new body taken into the physics space. The island and the
// controller are built once outside the timing; each iteration adds one valley and
// frees it untimed.
static void BM_Valley(benchmark::State& state) {
  engine::OS os;
  os.set_debug_build(true);
  os.set_user_arguments({"--test-mode"});  // no save file read or written
  engine::ScopedOsOverride scoped(os);
  engine::SceneTree tree;
  auto* main = tree.root()->add<engine::Node3D>("Main");
  main->add<game::EnvironmentArt>();
  auto* controller = main->add<game::Survival>();
  engine::PhysicsSpace* space = engine::PhysicsSpace::of(controller);
  space->flush();
  for (auto _ : state) {
    auto* valley = controller->add<game::VerdantValley>();
    valley->setup(*controller);
    space->flush();
    state.PauseTiming();
    valley->free_now();
    state.ResumeTiming();
  }
  state.SetLabel("budget 4 ms");
}
BENCHMARK(BM_Valley)->Unit(benchmark::kMillisecond);
