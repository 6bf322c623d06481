#pragma once
// A main scene in a temporary user folder, with a debug-build OS, for the
// controller's scene tests; and a stand-in module that implements every contract.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/player.h"
#include "core/survival.h"
#include "core/tree_chopping.h"
#include "core/world_stream.h"
#include "core/world.h"
#include "interface/game_intro.h"
#include "island/island_survival.h"
#include "island/objective_modal.h"
#include "engine/io/files.h"
#include "engine/io/json.h"
#include "engine/os/os.h"
#include "engine/scene/scene_tree.h"
#include "tests/support/test_support.h"

namespace survival_test {

using engine::Json;

// A module with a panel, a save section and bought skills, recording what it was asked.
class FakeModule : public engine::Node, public game::MenuPanel, public game::SaveSection, public game::ProgressionSkills {
public:
  explicit FakeModule(std::string key) : engine::Node("Fake_" + key), key_(std::move(key)) {}
  void setup(game::Survival& g) { game = &g; }

  bool panel_open() const override { return open; }
  void close_panel() override { open = false; }
  std::string_view save_key() const override { return key_; }
  Json export_state() const override {
    ++exports;
    return state;
  }
  void restore(const Json& data) override {
    restored = data;
    ++restores;
    if (on_restore) on_restore(*this);
  }
  int bought_skill_points(std::string_view skill) const override {
    auto it = skills.find(std::string(skill));
    return it == skills.end() ? 0 : it->second;
  }

  game::Survival* game = nullptr;
  bool open = false;
  Json state = Json::object();
  Json restored;
  int restores = 0;
  mutable int exports = 0;
  std::map<std::string, int> skills;
  std::function<void(FakeModule&)> on_restore;

private:
  std::string key_;
};

class SurvivalScene : public ::testing::Test {
protected:
  void SetUp() override {
    game::register_scenes();
    os_.set_debug_build(true);
    engine::set_user_dir_override(dir_.path());
    game::tree_chopping::clear();  // the record of a new process
  }
  void TearDown() override {
    tree_.reset();
    engine::set_user_dir_override(std::nullopt);
    engine::fail_next_write_for_tests(engine::WriteStage::None);
  }

  // Starts (or restarts in a new tree, as a new process would) the main scene. The
  // controller's tests start with the intro out of the way (see put_intro_aside).
  game::Survival* start(std::vector<std::string> args = {}, bool keep_intro = false) {
    os_.set_user_arguments(std::move(args));
    tree_ = std::make_unique<engine::SceneTree>();
    EXPECT_TRUE(tree_->set_current_scene("scenes/main"));
    if (!keep_intro) put_intro_aside();
    // The current season counts as told, so the first tick does not replace a message.
    if (game() && game()->island) game()->island->last_season = game()->island->season_index();
    // Likewise the region the player starts in counts as discovered.
    if (game() && game()->world_stream && game()->player)
      game()->world_stream->discovered[game::WorldStream::region(game()->player->global_position())] = true;
    return game();
  }
  // Takes the island layer out, for tests of the controller on its own.
  void remove_island() {
    if (!game() || !game()->island) return;
    game()->island->free_now();
    game()->island = nullptr;
  }
  game::GameIntro* intro() const {
    return game() ? game()->find_child_of<game::GameIntro>("GameIntro", true) : nullptr;
  }
  // Undoes what the intro did (pause, auto-save off, hidden layers) without its
  // begin, which would choose a character and write the first save.
  void put_intro_aside() {
    game::GameIntro* i = intro();
    if (!i) return;
    for (engine::ObjectId id : i->hidden_layers)
      if (auto* l = dynamic_cast<engine::ui::CanvasLayer*>(engine::object_db::get(id))) l->show();
    tree_->set_paused(false);
    game()->auto_save = true;
    // The objective card's greeting would open the rewards hub on the first frame.
    if (game()->objectives) game()->objectives->greeted = true;
    i->parent()->free_now();
  }
  game::Survival* game() const {
    auto* w = tree_ ? tree_->current_scene() : nullptr;
    return w ? w->find_child_of<game::Survival>("Survival", false) : nullptr;
  }
  game::Player* player() const { return game()->player; }

  FakeModule* add_module(const std::string& key) {
    return game()->attach(std::make_unique<FakeModule>(key));
  }

  // The confirmations the controller asks for, in place of the dialogs.
  std::vector<game::ConfirmRequest>& capture_confirmations() {
    game()->confirm_hook = [this](game::ConfirmRequest r) { confirmations_.push_back(std::move(r)); };
    return confirmations_;
  }

  void press(int key) {
    tree_->push_input(engine::InputEvent::key_event(key, true));
    tree_->push_input(engine::InputEvent::key_event(key, false));
  }
  void ticks(int n) { tree_->step_ticks(n); }

  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
  // The names of the user folder's files that begin with `prefix`.
  std::vector<std::string> files_starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path().filename().string());
    return out;
  }
  std::string save_path() const { return path("survival_save_v1.json"); }
  bool has_save() const { return engine::file_exists(save_path()); }
  std::string read(const std::string& file) const {
    auto r = engine::read_file(file);
    return r ? *r : std::string();
  }
  Json saved() const {
    auto r = engine::parse_json(read(save_path()));
    return r ? *r : Json();
  }
  void write_save(const Json& doc) { ASSERT_TRUE(engine::write_file_atomic(save_path(), engine::write_json(doc))); }
  void write_save_text(const std::string& text) { ASSERT_TRUE(engine::write_file_atomic(save_path(), text)); }

  testing_support::TempDir dir_{"vellmora-survival"};
  engine::OS os_;
  engine::ScopedOsOverride scoped_{os_};
  std::unique_ptr<engine::SceneTree> tree_;
  std::vector<game::ConfirmRequest> confirmations_;
};

}  // namespace survival_test
