#pragma once
// The main scene in a temporary user folder, under a debug-build OS started with
// --test-mode (no load, no automatic saves), for the controller's benchmarks.
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "core/survival.h"
#include "core/world.h"
#include "engine/io/files.h"
#include "engine/os/os.h"
#include "engine/scene/scene_tree.h"

namespace bench_support {

class IslandScene {
public:
  IslandScene() {
    char tmpl[] = "/tmp/vellmora-bench-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    engine::set_user_dir_override(dir_);
    os_.set_debug_build(true);
    os_.set_user_arguments({"--test-mode"});
    game::register_scenes();
    tree_ = std::make_unique<engine::SceneTree>();
    tree_->set_current_scene("scenes/main");
    game = tree_->current_scene()->find_child_of<game::Survival>("Survival", false);
  }
  ~IslandScene() {
    tree_.reset();
    engine::set_user_dir_override(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  IslandScene(const IslandScene&) = delete;
  IslandScene& operator=(const IslandScene&) = delete;

  engine::SceneTree& tree() { return *tree_; }
  game::Survival* game = nullptr;

private:
  std::filesystem::path dir_;
  engine::OS os_;
  engine::ScopedOsOverride scoped_{os_};
  std::unique_ptr<engine::SceneTree> tree_;
};

}  // namespace bench_support
