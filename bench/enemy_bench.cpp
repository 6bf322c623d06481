#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/enemy_levels.h"
#include "core/enemy_vitals.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"

// The vitals part of one fixed tick for the island's creature count (twenty, a
// generous pack season): prepare, update and display of each, bodies with a model and
// a collider, outside a tree (the physics rebuild of a changed shape is not counted).
static void BM_EnemyVitalsTick20(benchmark::State& st) {
  struct Creature {
    std::unique_ptr<engine::CharacterBody3D> body;
    game::EnemyState state;
  };
  std::vector<Creature> creatures(20);
  for (std::size_t i = 0; i < creatures.size(); ++i) {
    auto& c = creatures[i];
    c.body = std::make_unique<engine::CharacterBody3D>("Creature");
    c.body->add<engine::Node3D>("FantasyEnemyModel");
    c.body->add<engine::CollisionShape3D>("Collision", std::make_shared<engine::CapsuleShape3D>(0.4f, 1.8f));
    game::enemy_levels::apply(c.state, static_cast<int>(i) + 1, i % 2 ? "wolf" : "raptor");
  }
  for (auto _ : st) {
    for (auto& c : creatures) {
      game::enemy_vitals::prepare(c.state);
      game::enemy_vitals::update(c.state, 1.0 / 60.0, 3.0);
      game::enemy_vitals::display(c.body.get(), c.state, "");
    }
  }
}
BENCHMARK(BM_EnemyVitalsTick20);

// Writing and restoring one creature's saved vitals through JSON text.
static void BM_VitalsSnapshotRoundTrip(benchmark::State& st) {
  game::EnemyState s;
  game::enemy_levels::apply(s, 12, "alpha");
  for (auto _ : st) {
    std::string text = engine::write_json(game::enemy_vitals::snapshot_json(s));
    auto doc = engine::parse_json(text);
    game::enemy_vitals::restore(s, *doc);
    benchmark::DoNotOptimize(s.hp);
  }
}
BENCHMARK(BM_VitalsSnapshotRoundTrip);
