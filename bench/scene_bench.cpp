#include <benchmark/benchmark.h>

#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"

// One fixed tick of a tree of 10,000 idle 3D nodes: the floor cost of the walk.
static void BM_SceneTreeTick10k(benchmark::State& state) {
  engine::SceneTree tree;
  auto* parent = tree.root()->add<engine::Node3D>("Parent");
  for (int i = 0; i < 10000; ++i) parent->add<engine::Node3D>("N");
  for (auto _ : state) tree.step_tick();
}
BENCHMARK(BM_SceneTreeTick10k);
