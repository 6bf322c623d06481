#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/static_body_3d.h"
#include "engine/scene/scene_tree.h"
#include "tests/support/physics_fixtures.h"

namespace {

// Walks in circles so a long run stays on the ground.
class CircleWalker : public test_support::Walker {
public:
  float phase = 0.0f;
  using Walker::Walker;
  void _physics_process(double dt) override {
    phase += 0.6f * static_cast<float>(dt);
    walk = engine::Vec3(4.0f * std::cos(phase), 0.0f, 4.0f * std::sin(phase));
    Walker::_physics_process(dt);
  }
};

}  // namespace

// One fixed tick of 100 walking character bodies on a ground mesh the size of the
// island (320 x 320 m in 2.5 m cells, 32,768 triangles), spread over it.
static void BM_CharacterBodies100(benchmark::State& state) {
  engine::SceneTree tree;
  auto* world = tree.root()->add<engine::Node3D>("World");
  auto* ground = world->add<engine::StaticBody3D>("Ground");
  ground->add<engine::CollisionShape3D>(
      "Shape", std::make_shared<engine::TriangleMeshShape3D>(test_support::grid_triangles(
                   -160.0f, -160.0f, 128, 128, 2.5f, test_support::rolling_height)));
  for (int i = 0; i < 100; ++i) {
    auto w = std::make_unique<CircleWalker>("Walker");
    const float x = -135.0f + 27.0f * static_cast<float>(i % 10);
    const float z = -135.0f + 27.0f * static_cast<float>(i / 10);
    w->set_position({x, test_support::rolling_height(x, z) + 0.05f, z});
    w->phase = 0.37f * static_cast<float>(i);
    world->add_child(std::move(w));
  }
  tree.step_ticks(30);  // everyone lands first
  for (auto _ : state) tree.step_tick();
  state.counters["on_floor"] = [&] {
    int n = 0;
    for (auto& c : world->children())
      if (auto* w = dynamic_cast<CircleWalker*>(c.get())) n += w->is_on_floor();
    return static_cast<double>(n);
  }();
}
BENCHMARK(BM_CharacterBodies100)->Unit(benchmark::kMicrosecond);

// The physics part of building one streamed 100 m chunk: its 40 x 40 cell ground
// as a triangle mesh body (3,200 triangles), ready for the first query, then gone.
static void BM_ChunkGroundBody(benchmark::State& state) {
  engine::SceneTree tree;
  auto* world = tree.root()->add<engine::Node3D>("World");
  const auto faces = test_support::grid_triangles(100.0f, 100.0f, 40, 40, 2.5f, test_support::rolling_height);
  for (auto _ : state) {
    auto* ground = world->add<engine::StaticBody3D>("Ground");
    ground->add<engine::CollisionShape3D>("Shape", std::make_shared<engine::TriangleMeshShape3D>(faces));
    auto hit = engine::PhysicsSpace::of(world)->intersect_ray({150.0f, 50.0f, 150.0f}, {150.0f, -50.0f, 150.0f});
    benchmark::DoNotOptimize(hit);
    ground->free_now();
  }
}
BENCHMARK(BM_ChunkGroundBody)->Unit(benchmark::kMicrosecond);

// 100 line-of-sight rays of 20 m over the island-sized ground (what creatures ask
// for their prey each tick).
static void BM_SightRays100(benchmark::State& state) {
  engine::SceneTree tree;
  auto* world = tree.root()->add<engine::Node3D>("World");
  auto* ground = world->add<engine::StaticBody3D>("Ground");
  ground->add<engine::CollisionShape3D>(
      "Shape", std::make_shared<engine::TriangleMeshShape3D>(test_support::grid_triangles(
                   -160.0f, -160.0f, 128, 128, 2.5f, test_support::rolling_height)));
  engine::PhysicsSpace* space = engine::PhysicsSpace::of(world);
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      const float x = -135.0f + 27.0f * static_cast<float>(i % 10);
      const float z = -135.0f + 27.0f * static_cast<float>(i / 10);
      const engine::Vec3 from(x, test_support::rolling_height(x, z) + 0.6f, z);
      const engine::Vec3 to(x + 14.0f, test_support::rolling_height(x + 14.0f, z + 14.0f) + 0.55f, z + 14.0f);
      hits += space->intersect_ray(from, to, 1u | 4u).hit;
    }
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SightRays100)->Unit(benchmark::kMicrosecond);
