#pragma once
// The main scene for benchmarks: a temporary user folder, a debug-build OS started
// with --test-mode (no load, no automatic saves), and the controller.
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "core/survival.h"
#include "core/world.h"
#include "engine/io/files.h"
#include "engine/os/os.h"
#include "engine/scene/scene_tree.h"

namespace bench_support {

class MainScene {
public:
  MainScene() {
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
  ~MainScene() {
    tree_.reset();
    engine::set_user_dir_override(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  MainScene(const MainScene&) = delete;
  MainScene& operator=(const MainScene&) = delete;
  engine::SceneTree* tree() const { return tree_.get(); }

  game::Survival* game = nullptr;

private:
  std::filesystem::path dir_;
  engine::OS os_;
  engine::ScopedOsOverride scoped_{os_};
  std::unique_ptr<engine::SceneTree> tree_;
};

}  // namespace bench_support
