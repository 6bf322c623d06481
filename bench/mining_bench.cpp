// The island game's fixed tick with the player beside the gold vein, and the share
// of it that the mining and gathering checks take.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "core/player.h"
#include "core/survival.h"
#include "core/world.h"
#include "engine/io/files.h"
#include "engine/os/os.h"
#include "engine/scene/scene_tree.h"

namespace {

class BesideOre {
public:
  BesideOre() {
    char tmpl[] = "/tmp/vellmora-bench-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    engine::set_user_dir_override(dir_);
    os_.set_debug_build(true);
    os_.set_user_arguments({"--test-mode"});
    game::register_scenes();
    tree_ = std::make_unique<engine::SceneTree>();
    tree_->set_current_scene("scenes/main");
    game = tree_->current_scene()->find_child_of<game::Survival>("Survival", false);
    // Pickups spread around the player, as the valley lays them out near camp.
    const engine::Vec3 vein = game->deposits[0].node->global_position();
    for (std::size_t i = 0; i < game->gathers.size(); ++i)
      game->gathers[i].node->set_position(vein + engine::Vec3(3.0f + static_cast<float>(i), 0.0f, 3.0f));
    game->player->set_position(vein + engine::Vec3(1.0f, 0.3f, 0.0f));
    tree_->step_ticks(60);  // settled, pickaxe in hand
  }
  ~BesideOre() {
    tree_.reset();
    engine::set_user_dir_override(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  engine::SceneTree& tree() { return *tree_; }
  game::Survival* game = nullptr;

private:
  std::filesystem::path dir_;
  engine::OS os_;
  engine::ScopedOsOverride scoped_{os_};
  std::unique_ptr<engine::SceneTree> tree_;
};

void BM_IslandTickBesideOre(benchmark::State& state) {
  BesideOre f;
  for (auto _ : state) f.tree().step_tick();
}
BENCHMARK(BM_IslandTickBesideOre)->Unit(benchmark::kMicrosecond);

void BM_MiningChecksOfOneTick(benchmark::State& state) {
  BesideOre f;
  for (auto _ : state) {
    f.game->auto_gather();
    f.game->update_mining_tool();
    benchmark::DoNotOptimize(f.game->_nearest_resource());
  }
}
BENCHMARK(BM_MiningChecksOfOneTick)->Unit(benchmark::kMicrosecond);

}  // namespace
