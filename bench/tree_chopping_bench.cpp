// The chop record at the scale of a long game in the streamed world: thousands of
// choppable trees, many of them chopped. A load restores the record and registers
// every tree again (inside the load's budget); a sword strike searches the group.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/island_scene.h"
#include "core/player.h"
#include "core/tree_chopping.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/static_body_3d.h"

namespace {

namespace chop = game::tree_chopping;

// The main scene with `n` extra trees on a grid north of the cave, each with a trunk
// body; every other one chopped, every tenth felled.
class Forest : public bench_support::IslandScene {
public:
  explicit Forest(int n) {
    chop::clear();
    auto shape = std::make_shared<engine::CylinderShape3D>(0.2f, 3.0f);
    for (int i = 0; i < n; ++i) {
      auto* t = game->add<engine::Node3D>("Pine");
      t->set_position({-300.0f + 7.3f * (i % 80), 0.0f, -250.0f - 7.1f * (i / 80)});
      t->add<engine::StaticBody3D>("Trunk")->add<engine::CollisionShape3D>("Shape", shape);
      t->add_to_group(chop::GROUP);
      chop::register_tree(*t);
      if (i % 2 == 0) chop::saved_hits()[chop::key(*t)] = i % 10 == 0 ? chop::FELL_HITS : 3;
    }
    record = chop::export_record();
  }
  ~Forest() { chop::clear(); }

  engine::Json record;
};

void BM_ChopRecordRestore(benchmark::State& state) {
  Forest f(static_cast<int>(state.range(0)));
  for (auto _ : state) chop::restore(f.record, &f.tree());
  state.counters["trees"] = static_cast<double>(f.tree().get_nodes_in_group(chop::GROUP).size());
  state.counters["record"] = static_cast<double>(f.record.size());
}
BENCHMARK(BM_ChopRecordRestore)->Arg(500)->Arg(3000)->Unit(benchmark::kMillisecond);

// One strike at a tree in front of the player, the rest of the group out of reach.
void BM_StrikeAmongTrees(benchmark::State& state) {
  Forest f(static_cast<int>(state.range(0)));
  auto* target = f.game->add<engine::Node3D>("Target");
  target->set_position({0.0f, 0.0f, -6.5f});
  target->add_to_group(chop::GROUP);
  chop::register_tree(*target);
  f.game->player->set_position({0.0f, 1.0f, -5.0f});
  f.game->player->yaw = 0.0f;
  for (auto _ : state) {
    target->set_meta("hits", 0);  // never felled, so every strike does the same work
    benchmark::DoNotOptimize(chop::strike(*f.game, 2.0));
  }
}
BENCHMARK(BM_StrikeAmongTrees)->Arg(500)->Arg(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
