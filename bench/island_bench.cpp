#include <benchmark/benchmark.h>

#include "bench/island_scene.h"
#include "core/player.h"
#include "island/island_survival.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"

// One fixed tick of the island layer with twenty creatures in its list (its own ten
// and ten active pack wolves), all awake around the player, plus the eighteen fish:
// the season check, the creature step and the fish. Goal: well under 10 % of a
// 60 Hz tick (1.67 ms). Wind-ups are held off so no strike effects pile up.
static void BM_IslandTick20Creatures(benchmark::State& st) {
  bench_support::IslandScene scene;
  game::IslandSurvival* island = scene.game->island;
  const engine::Vec3 centre(-10.0f, 1.0f, -20.0f);
  scene.game->player->set_global_position(centre);
  for (int i = 0; i < 10; ++i) {
    auto* body = island->add<engine::CharacterBody3D>("PackWolf");
    body->add<engine::CollisionShape3D>("Collision", std::make_shared<engine::CapsuleShape3D>(0.3f, 1.05f));
    const engine::Vec3 home = centre + engine::Vec3(float(i % 5) * 2.0f - 4.0f, 0.0f, float(i / 5) * 3.0f + 3.0f);
    body->set_global_position(home);
    game::EnemyState r;
    r.body = body->id();
    r.home = home;
    r.name = "Timber Wolf";
    r.pack = true;
    island->enemies.push_back(r);
  }
  for (std::size_t i = 0; i < 10; ++i)
    island->enemies[i].body_node()->set_global_position(centre + engine::Vec3(float(i) - 5.0f, 0.0f, -3.0f));
  for (auto _ : st) {
    for (auto& r : island->enemies) r.cooldown = 1e9;
    island->apply_season();
    island->step_creatures(1.0 / 60.0);
    island->step_fish(1.0 / 60.0);
  }
}
BENCHMARK(BM_IslandTick20Creatures)->Unit(benchmark::kMicrosecond);
