#include <benchmark/benchmark.h>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/world.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/scene/scene_tree.h"
#include "tests/support/physics_fixtures.h"

namespace {

// The player on the island's drawn ground around the start (160 x 160 m of the
// 2.5 m grid), the terrain node first, as in the main scene.
struct IslandPlayer {
  engine::SceneTree tree;
  game::Player* player = nullptr;
  IslandPlayer() {
    for (const auto& a : game::World::default_actions()) {
      tree.input().add_action(a.action);
      tree.input().action_add_event(a.action, engine::InputEvent::key_event(a.physical_key, true));
    }
    auto* main = tree.root()->add<engine::Node3D>("Main");
    auto* art = main->add<game::EnvironmentArt>();
    auto* ground = main->add<engine::StaticBody3D>("Ground");
    ground->add<engine::CollisionShape3D>(
        "Shape", std::make_shared<engine::TriangleMeshShape3D>(test_support::grid_triangles(
                     -80, -80, 64, 64, 2.5f, [art](float x, float z) { return static_cast<float>(art->mesh_ground_height(x, z)); })));
    auto p = game::make_player_scene();
    static_cast<engine::Node3D*>(p.get())->set_position({0, 2, 5});
    player = static_cast<game::Player*>(main->add_child(std::move(p)));
    tree.step_ticks(120);
  }
};

}  // namespace

// One fixed tick with the player running in a wide circle over the island (move,
// slide, floor snap, the camera arm's sweep, stamina, the once-a-second rock check).
static void BM_PlayerTickRunning(benchmark::State& state) {
  IslandPlayer s;
  s.tree.input().action_press("move_forward");
  s.tree.input().action_press("sprint");
  for (auto _ : state) {
    s.player->yaw += 0.004f;
    s.player->stamina = 100.0f;
    s.tree.step_tick();
  }
}
BENCHMARK(BM_PlayerTickRunning);

// The same tick with the player standing still: the floor of the player's cost.
static void BM_PlayerTickIdle(benchmark::State& state) {
  IslandPlayer s;
  for (auto _ : state) s.tree.step_tick();
}
BENCHMARK(BM_PlayerTickIdle);

// One rock test: the shrunk capsule's overlap query where the player stands.
static void BM_PlayerRockClearTest(benchmark::State& state) {
  IslandPlayer s;
  const engine::Vec3 at = s.player->global_position();
  for (auto _ : state) benchmark::DoNotOptimize(s.player->is_clear_at(at));
}
BENCHMARK(BM_PlayerRockClearTest);
