#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/enemy_levels.h"
#include "core/enemy_vitals.h"
#include "core/player.h"
#include "core/survival.h"
#include "core/wildlife_behavior.h"
#include "core/wildlife_models.h"
#include "core/world.h"
#include "engine/io/files.h"
#include "engine/os/os.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene/scene_tree.h"

namespace {

// The main scene (in a scratch user folder) with twenty creatures around the
// player, as a busy pack season has them: each with its model and capsule.
struct CreatureField {
  engine::OS os;
  engine::ScopedOsOverride scoped{os};
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "vellmora-creature-bench";
  std::unique_ptr<engine::SceneTree> tree;
  game::Survival* game = nullptr;
  struct Creature {
    engine::CharacterBody3D* body;
    game::EnemyState state;
    engine::Vec3 home;
  };
  std::vector<Creature> creatures;

  CreatureField() {
    std::filesystem::create_directories(dir);
    engine::set_user_dir_override(dir);
    game::register_scenes();
    os.set_user_arguments({"--test-mode"});
    tree = std::make_unique<engine::SceneTree>();
    tree->set_current_scene("scenes/main");
    game = tree->current_scene()->find_child_of<game::Survival>("Survival", false);
    game->player->set_global_position({-40.0f, 1.0f, -46.0f});
    for (int i = 0; i < 20; ++i) {
      auto* body = game->add<engine::CharacterBody3D>("Creature");
      auto* shape = body->add<engine::CollisionShape3D>("Collision", std::make_shared<engine::CapsuleShape3D>(0.32f, 1.3f));
      shape->set_position({0.0f, 0.65f, 0.0f});
      game::wildlife_models::build(game, body, i % 3 == 0);
      const engine::Vec3 home(-50.0f + 2.0f * float(i % 10), 1.0f, -40.0f - 3.0f * float(i / 10));
      body->set_global_position(home);
      game::EnemyState s;
      s.body = body->id();
      game::enemy_levels::apply(s, 3 + i % 5, i % 2 ? "wolf" : "raptor");
      creatures.push_back({body, s, home});
    }
  }
  ~CreatureField() {
    tree.reset();
    engine::set_user_dir_override(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

// The creature part of one fixed tick for twenty creatures hunting the player: the
// vitals, the behaviour step (prey, sight, gate, movement, limbs) and the display.
// Wind-ups are held off so that no strike effects pile up in an unstepped tree.
static void BM_CreatureStepTick20(benchmark::State& st) {
  CreatureField field;
  for (auto _ : st) {
    for (auto& c : field.creatures) {
      c.state.cooldown = 1e9;
      game::enemy_vitals::prepare(c.state);
      game::enemy_vitals::update(c.state, 1.0 / 60.0, c.state.target_distance);
      game::wildlife_behavior::update(*field.game, c.state, c.body, c.home, c.state.role.value_or(""), 1.0 / 60.0);
      game::enemy_vitals::display(c.body, c.state, "");
    }
  }
}
BENCHMARK(BM_CreatureStepTick20)->Unit(benchmark::kMicrosecond);
