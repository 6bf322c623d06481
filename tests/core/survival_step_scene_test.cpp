// The controller's start-up, module wiring, shared services and fixed step.
#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;

// The start has no --test-mode argument here, unlike most other tests below, so the greeting for a
// start without a save is what the message shows.
TEST_F(SurvivalScene, StartsWithTheStartValues) {
  game::Survival* g = start();
  EXPECT_EQ(g->name(), "Survival");
  EXPECT_EQ(g->position(), engine::Vec3(0));
  // The sizes are checked before entries are read by key, because indexing a standard map adds a
  // missing key with the value zero. A size checked afterwards could count keys the test itself
  // had added.
  EXPECT_EQ(g->inventory.size(), 11u);
  EXPECT_EQ(g->inventory["medicine"], 1);
  EXPECT_EQ(g->inventory["gold"], 0);
  EXPECT_EQ(g->xp.size(), 4u);
  // Comparing the whole map also catches an extra or missing entry, which single lookups would
  // not.
  EXPECT_EQ(g->equipment, (std::map<std::string, int>{{"armor", 0}, {"pickaxe", 1}, {"sword", 1}}));
  EXPECT_EQ(g->tool, "pickaxe");
  EXPECT_EQ(g->deposits.size(), 12u);
  EXPECT_EQ(g->gathers.size(), 12u);
  EXPECT_EQ(g->gathers[0].kind, "herb");
  EXPECT_EQ(g->gathers[1].kind, "wood");
  EXPECT_EQ(g->gathers[9].kind, "herb");
  EXPECT_EQ(g->deposits[8].kind, "sapphire");
  EXPECT_FALSE(g->shelter->visible());
  EXPECT_EQ(g->camp, engine::Vec3(-4, 0, 8));
  EXPECT_TRUE(g->auto_save);
  EXPECT_TRUE(g->modules_created());
  EXPECT_EQ(g->item_mesh->parent(), g->player);
  // No save file: the new-adventure line replaces the trail hint.
  EXPECT_EQ(g->message, "New adventure. Gather precious gems in the cave and return to camp.");
  EXPECT_DOUBLE_EQ(g->message_time, 5.0);
}

TEST_F(SurvivalScene, TellReplacesTheMessageForFiveSeconds) {
  game::Survival* g = start({"--test-mode"});
  g->tell("first");
  g->tell("second");
  EXPECT_EQ(g->message, "second");
  // At 60 ticks a second this is 299 ticks, one short of five seconds, so the text must still
  // stand. The two ticks that follow reach 301, one past the limit, which leaves room for rounding
  // in the summed time.
  ticks(60 * 5 - 1);
  EXPECT_EQ(g->message_text, "second");
  ticks(2);
  EXPECT_EQ(g->message_text, "");
}

TEST_F(SurvivalScene, LevelAddsBoughtSkillPoints) {
  game::Survival* g = start({"--test-mode"});
  // A level takes 30 XP and counting starts at 1, so 89 XP gives 1 + 2 = 3, one point short of the
  // next level.
  g->xp["mining"] = 89;
  EXPECT_EQ(g->level("mining"), 3) << "no shop: nothing bought";
  FakeModule* shop = add_module("progression");
  shop->skills["mining"] = 2;
  // The two bought points are added to the level earned by XP: 3 + 2 = 5. Skills without XP or
  // purchases, and unknown names, stay at 1.
  EXPECT_EQ(g->level("mining"), 5);
  EXPECT_EQ(g->level("combat"), 1);
  EXPECT_EQ(g->level("no such skill"), 1);
}

TEST_F(SurvivalScene, MenuLockAsksEveryPanelAndCountsAbsentOnesClosed) {
  game::Survival* g = start({"--test-mode"});
  g->_menu_state();
  EXPECT_FALSE(player()->controls_locked);
  FakeModule* a = add_module("a");
  FakeModule* b = add_module("b");
  // Opening only the second panel, and later only the first, shows that the lock depends on
  // neither the order of the modules nor the last one asked.
  b->open = true;
  g->_menu_state();
  EXPECT_TRUE(player()->controls_locked);
  b->close_panel();
  a->open = true;
  g->_menu_state();
  EXPECT_TRUE(player()->controls_locked);
  a->open = false;
  g->_menu_state();
  EXPECT_FALSE(player()->controls_locked);
  g->controls_finished = true;
  g->_menu_state();
  EXPECT_TRUE(player()->controls_locked);
  // A module freed before the controller no longer counts.
  g->controls_finished = false;
  // The panel is freed while still open, so a lock that relied on its last known state would stay
  // on.
  b->open = true;
  b->free_now();
  g->_menu_state();
  EXPECT_FALSE(player()->controls_locked);
}

TEST_F(SurvivalScene, KeysAreIgnoredWhileLockedUnlessTheForgeIsOpen) {
  game::Survival* g = start({"--test-mode"});
  FakeModule* panel = add_module("panel");
  panel->open = true;
  g->_menu_state();
  press(engine::key::F6);
  EXPECT_FALSE(has_save());
  FakeModule* forge = add_module("forge");
  // The controller recognises the forge by this pointer. The other panel stays open, so the
  // controls are still locked when the key gets through.
  g->craft_panel = forge;
  forge->open = true;
  player()->set_position(g->camp);
  press(engine::key::F6);
  EXPECT_TRUE(has_save());
  g->controls_finished = true;
  // An empty message makes any reply to the next key visible. The forge is still open, so this
  // also shows that the finished state outranks the forge exception.
  g->tell("");
  press(engine::key::F9);
  EXPECT_EQ(g->message, "") << "the chapter card silences every key";
}

// A menu open for two minutes: the play clock and the XP trickles stand still,
// the pines grow.
TEST_F(SurvivalScene, AnOpenMenuFreezesThePlayClockButNotThePines) {
  game::Survival* g = start({"--test-mode"});
  g->weather_time = 100;
  g->create_planted_pine(20, 20, 0, 0);
  FakeModule* panel = add_module("panel");
  panel->open = true;
  g->_menu_state();
  // 7200 ticks are 120 seconds, which is the age the pine must reach while the clock stays at 100.
  ticks(2 * 60 * 60);
  EXPECT_NEAR(g->weather_time, 100, 1e-6);
  EXPECT_DOUBLE_EQ(g->xp["survival"], 0);
  EXPECT_NEAR(g->planted_trees[0].age, 120, 1e-6);
  EXPECT_EQ(g->planted_trees[0].stage, 3);
  auto* model = g->planted_trees[0].node->find_child_of<engine::Node3D>("BlenderTree");
  EXPECT_FLOAT_EQ(model->scale().x, 1.12f);
  // Closed again: five seconds give one survival XP.
  panel->open = false;
  g->_menu_state();
  ticks(5 * 60);
  EXPECT_NEAR(g->weather_time, 105, 1e-6);
  EXPECT_DOUBLE_EQ(g->xp["survival"], 1);
}

TEST_F(SurvivalScene, SprintXpOnlyAboveFiveMetresPerSecond) {
  struct Case {
    engine::Vec3 velocity;
    bool sprint;
    double xp_per_second;
  };
  const Case cases[] = {
      {{0, 0, 0}, true, 0.0},
      {{5, 0, 0}, true, 0.0},
      {{7.5, 0, 0}, true, 0.5},
      {{7.5, 0, 0}, false, 0.0},
  };
  for (const Case& c : cases) {
    // Each case starts anew, so its XP counts from zero. The speed of exactly 5 earns nothing,
    // which makes the limit exclusive.
    game::Survival* g = start({"--test-mode"});
    if (c.sprint) tree_->input().action_press("sprint");
    // The rule reads the player's speed; hold it fixed instead of letting the body move.
    player()->set_physics_process(false);
    player()->velocity = c.velocity;
    ticks(60);
    EXPECT_NEAR(g->xp["stamina"], c.xp_per_second, 1e-9) << c.velocity.x << " sprint " << c.sprint;
    // Releasing the action keeps a held sprint from reaching the next case, which may expect none.
    tree_->input().action_release("sprint");
  }
}

TEST_F(SurvivalScene, StepCountsTimersDownAndSetsStaminaRegeneration) {
  game::Survival* g = start({"--test-mode"});
  g->cooldown = 0.5;
  g->swing_time = 0.35;
  g->respawn_protection = 3;
  g->combo_window = 1.15;
  g->warmth = 10;
  g->xp["stamina"] = 30 * 20;  // stamina level 21: the bonus stops at 8
  // One second passes: the cooldown of 0.5 and the swing of 0.35 stop at zero instead of going
  // negative, while the longer timers lose exactly 1.
  ticks(60);
  EXPECT_DOUBLE_EQ(g->cooldown, 0);
  EXPECT_DOUBLE_EQ(g->swing_time, 0);
  EXPECT_NEAR(g->respawn_protection, 2, 1e-9);
  EXPECT_NEAR(g->combo_window, 0.15, 1e-9);
  EXPECT_DOUBLE_EQ(g->warmth, 100);
  // Regeneration is 16 plus one for each level above the first, up to 8. Level 21 gives 16 + 8 =
  // 24, and level 4 further down gives 16 + 3 = 19.
  EXPECT_FLOAT_EQ(player()->stamina_regen, 24);
  g->xp["stamina"] = 30 * 3;
  ticks(1);
  EXPECT_FLOAT_EQ(player()->stamina_regen, 19);
}

TEST_F(SurvivalScene, WalkingAwayFromTheForgeClosesIt) {
  game::Survival* g = start({"--test-mode"});
  FakeModule* forge = add_module("forge");
  g->craft_panel = forge;
  // 2.9 and 3.1 metres lie on either side of the closing distance.
  player()->set_position(g->camp + engine::Vec3(2.9f, 0, 0));
  forge->open = true;
  g->_menu_state();
  ticks(1);
  EXPECT_TRUE(forge->open);
  player()->set_position(g->camp + engine::Vec3(3.1f, 0, 0));
  ticks(1);
  EXPECT_FALSE(forge->open);
  // The test does not refresh the menu state after the forge closes, so the step itself must
  // release the controls.
  EXPECT_FALSE(player()->controls_locked);
}

TEST_F(SurvivalScene, PieceBuildsAPlainMeshUnderTheParent) {
  game::Survival* g = start({"--test-mode"});
  // The last argument selects a sphere; without it the piece is a box.
  auto* p = dynamic_cast<engine::MeshInstance3D*>(g->_piece(g, {1, 2, 3}, {0.5f, 1, 2}, engine::Color(1, 0, 0), true));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->parent(), g);
  EXPECT_EQ(p->position(), engine::Vec3(1, 2, 3));
  EXPECT_EQ(p->scale(), engine::Vec3(0.5f, 1, 2)) << "a sphere is scaled by the size";
  auto* mat = dynamic_cast<engine::StandardMaterial*>(p->material_override.get());
  ASSERT_NE(mat, nullptr);
  EXPECT_EQ(mat->albedo, engine::Color(1, 0, 0));
  EXPECT_FLOAT_EQ(mat->roughness, 0.85f);
  auto* box = dynamic_cast<engine::MeshInstance3D*>(g->_piece(g->shelter, {0, 0, 0}, {1, 2, 3}, engine::Color(0, 1, 0)));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->parent(), g->shelter);
  EXPECT_EQ(box->scale(), engine::Vec3(1.0f)) << "a box is built at its size";
  EXPECT_NEAR(box->aabb().size.z, 3.0f, 1e-5f);
}

TEST_F(SurvivalScene, BurstEmitsTwentyFourSparksThenGoes) {
  game::Survival* g = start({"--test-mode"});
  // The old child count doubles as the index of the new emitter, which is appended last.
  const std::size_t before = g->child_count();
  g->_burst({0, 1, 0}, engine::Color(1, 1, 0));
  ASSERT_EQ(g->child_count(), before + 1);
  auto* sparks = dynamic_cast<engine::CPUParticles3D*>(g->child(before));
  ASSERT_NE(sparks, nullptr);
  // The id is kept because the pointer must not be used once the emitter is gone.
  const engine::ObjectId id = sparks->id();
  ticks(1);
  EXPECT_EQ(sparks->live_count(), 24);
  // 31 ticks are about 0.52 seconds: the sparks have died, but the emitter still exists, so
  // reading it is valid. The next 20 ticks bring the total to 0.85 seconds, past its removal.
  ticks(30);
  EXPECT_EQ(sparks->live_count(), 0) << "sparks live 0.45 s";
  ticks(20);
  EXPECT_FALSE(engine::object_db::is_alive(id)) << "the emitter is removed after 0.8 s";
}

TEST_F(SurvivalScene, LeavingTheSceneGivesTheCloseRequestBack) {
  start();
  // While the scene runs, a close request does not quit by itself. Freeing the controller must
  // restore that, or the window could no longer be closed the default way.
  EXPECT_FALSE(tree_->auto_accept_quit());
  game()->free_now();
  EXPECT_TRUE(tree_->auto_accept_quit());
}
