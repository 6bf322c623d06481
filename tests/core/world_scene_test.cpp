/*
 * Boots the main scene in a fresh SceneTree and checks what a start leaves behind: the world's
 * children and their order, the input actions, the canvas settings and the choice between island
 * and online scene. The fixture sets up the OS values and a temporary user folder, then start()
 * passes the arguments and loads the scene. Arguments must be in place before loading, because the
 * world acts on them while it is being built. A scene change or reload needs a further tick before
 * its effect is checked.
 */
#include <gtest/gtest.h>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/survival.h"
#include "core/world.h"
#include "interface/game_intro.h"
#include "engine/io/files.h"
#include "tests/support/test_support.h"
#include "engine/os/os.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/render/camera3d.h"
#include "engine/scene/scene_tree.h"

using namespace engine;

namespace {

class WorldStart : public ::testing::Test {
protected:
  void SetUp() override {
    game::register_scenes();
    os_.set_debug_build(true);
    // A start that saves (the intro's "PLAY") must not leave a save for the next test.
    engine::set_user_dir_override(dir_.path());
  }
  void TearDown() override {
    // The tree goes first, while the user folder still points at the temporary directory, so
    // nothing it writes on the way out can land in the real one.
    tree_.reset();
    engine::set_user_dir_override(std::nullopt);
  }
  // Can be called repeatedly in one test; each call replaces the tree. A failed ASSERT here leaves
  // this function but not the test, which is why tests check world() for null before using it.
  void start(std::vector<std::string> args) {
    os_.set_user_arguments(std::move(args));
    tree_ = std::make_unique<SceneTree>();
    ASSERT_TRUE(tree_->set_current_scene("scenes/main"));
  }
  // Null when the current scene is not a World.
  game::World* world() { return dynamic_cast<game::World*>(tree_->current_scene()); }

  testing_support::TempDir dir_{"vellmora-world-start"};
  OS os_;
  // Declared after os_, which it refers to, and so destroyed before it.
  ScopedOsOverride scoped_{os_};
  std::unique_ptr<SceneTree> tree_;
};

}  // namespace

TEST_F(WorldStart, BuildsTerrainPlayerStatusThenController) {
  start({});
  game::World* w = world();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->child_count(), 4u);
  EXPECT_NE(dynamic_cast<game::EnvironmentArt*>(w->child(0)), nullptr) << "terrain must be the first child";
  EXPECT_EQ(w->child(1), w->player);
  EXPECT_NE(dynamic_cast<game::Player*>(w->child(1)), nullptr);
  EXPECT_EQ(w->player->position(), Vec3(0, 2, 5));
  EXPECT_NE(w->status, nullptr);
  auto* survival = dynamic_cast<game::Survival*>(w->child(3));
  ASSERT_NE(survival, nullptr);
  EXPECT_EQ(survival->name(), "Survival");
  EXPECT_EQ(survival->player, w->player) << "the controller takes the player from the root";
  EXPECT_EQ(tree_->max_fps(), 60);
  EXPECT_FALSE(tree_->canvas_settings().stretch);
}

TEST_F(WorldStart, GuaranteesTheTwelveActionsOnce) {
  start({});
  struct Want {
    const char* action;
    int key;
  };
  const Want want[] = {{"move_forward", key::W}, {"move_back", key::S},         {"move_left", key::A},
                       {"move_right", key::D},   {"jump", key::SPACE},          {"sprint", key::LEFT_SHIFT},
                       {"switch_camera", key::V}, {"release_mouse", key::ESCAPE}, {"reset_player", key::R},
                       {"camera_0", key::F1},    {"camera_1", key::F2},         {"camera_2", key::F3}};
  Input& in = tree_->input();
  for (auto& w : want) {
    ASSERT_TRUE(in.has_action(w.action)) << w.action;
    EXPECT_EQ(in.action_events(w.action).size(), 1u) << w.action;
    EXPECT_TRUE(in.action_has_event(w.action, InputEvent::key_event(w.key, true))) << w.action;
  }
  // A restart in the same process adds no second copy.
  tree_->reload_current_scene();
  // The reload is followed by a tick so that the world has been built a second time. The input map
  // belongs to the tree and outlives the scene, so adding bindings without a check would leave two
  // events for each action.
  tree_->step_tick();
  for (auto& w : want) EXPECT_EQ(in.action_events(w.action).size(), 1u) << w.action;
}

TEST_F(WorldStart, KeepsAnExistingBindingBesideTheDefault) {
  // start() is not used here because it creates the tree and loads the scene in one go, and the J
  // binding has to exist before the world adds its defaults.
  os_.set_user_arguments({});
  tree_ = std::make_unique<SceneTree>();
  tree_->input().action_add_event("jump", InputEvent::key_event(key::J, true));
  ASSERT_TRUE(tree_->set_current_scene("scenes/main"));
  Input& in = tree_->input();
  EXPECT_TRUE(in.action_has_event("jump", InputEvent::key_event(key::J, true)));
  EXPECT_TRUE(in.action_has_event("jump", InputEvent::key_event(key::SPACE, true)));
  in.update(InputEvent::key_event(key::J, true));
  EXPECT_TRUE(in.is_action_pressed("jump"));
}

TEST_F(WorldStart, MobilePreviewStretchesTheDesignCanvas) {
  start({"--mobile-preview"});
  EXPECT_TRUE(tree_->canvas_settings().stretch);
  EXPECT_EQ(tree_->canvas_settings().base_size, Vec2(1152, 648));
  EXPECT_TRUE(game::is_mobile_mode());
}

// Which switches hand over to the online scene, and which build nothing of the island.
TEST_F(WorldStart, OnlineSwitches) {
  struct Case {
    std::vector<std::string> args;
    bool debug;
    bool android;
    bool online;
  };
  const Case cases[] = {
      {{"--server"}, true, false, true},
      {{"--server"}, false, false, true},
      {{"--server"}, true, true, false},  // ignored on Android
      {{"--network-probe"}, true, false, true},
      {{"--network-probe"}, false, false, false},  // debug builds only
      {{}, true, false, false},
  };
  // The OS object is shared by the cases, so both flags are set each time; otherwise the Android
  // case would carry over into the probe cases.
  for (const Case& c : cases) {
    os_.set_debug_build(c.debug);
    os_.set_feature("android", c.android);
    start(c.args);
    game::World* w = world();
    ASSERT_NE(w, nullptr);
    if (c.online) {
      // The world is still the current scene here, but empty; the change to the online scene shows
      // after the next tick. Reading args[0] is valid because the case without arguments takes the
      // other branch.
      EXPECT_EQ(w->child_count(), 0u) << "no island with " << c.args[0];
      tree_->step_tick();
      EXPECT_EQ(tree_->current_scene_name(), "scenes/online");
    } else {
      EXPECT_EQ(w->child_count(), 4u);
      tree_->step_tick();
      EXPECT_EQ(tree_->current_scene_name(), "scenes/main");
    }
  }
}

TEST_F(WorldStart, MainScenePlayerIsTheCharacterBodyAtTheStart) {
  start({});
  auto* p = dynamic_cast<game::Player*>(world()->player);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(dynamic_cast<CharacterBody3D*>(p), nullptr);
  EXPECT_EQ(p->global_position(), Vec3(0, 2, 5));
  EXPECT_EQ(p->global_position(), game::Player::RESPAWN_POINT);
  auto* model = p->find_child_of<Node3D>("Model", false);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(p->model, model);
  auto* collision = p->find_child_of<CollisionShape3D>("Collision", false);
  ASSERT_NE(collision, nullptr);
  EXPECT_NE(dynamic_cast<CapsuleShape3D*>(collision->shape().get()), nullptr);
  EXPECT_TRUE(p->camera->is_current());
  // The terrain is the player's parent's first child: the fall floor follows it.
  EXPECT_EQ(p->parent()->child(0), world()->child(0));
  // The intro holds the game until "PLAY".
  auto* intro = world()->find_child_of<game::GameIntro>("GameIntro", true);
  ASSERT_NE(intro, nullptr);
  // The same ten ticks are run before and after begin(), so the fall seen afterwards shows that
  // they are long enough for gravity to act and that the intro was what held the player at y = 2.
  tree_->step_ticks(10);
  EXPECT_FLOAT_EQ(p->global_position().y, 2.0f);
  intro->begin();
  tree_->step_ticks(10);
  EXPECT_LT(p->global_position().y, 2.0f) << "falls under gravity";
}
