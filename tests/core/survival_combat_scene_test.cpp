// The controller's side of a fight: sword swings and their combo, strikes on the
// starter raptor, damage with armour, protection and death, health recovery and
// the raptor's saved state.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <numbers>

#include "core/enemy_levels.h"
#include "core/sword_combat.h"
#include "core/sword_design.h"
#include "island/adventure_growth.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/render/camera3d.h"
#include "engine/render/image_io.h"
#include "engine/render/label3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "tests/core/creature_fixture.h"
#include "tests/core/survival_fixture.h"

namespace {

using engine::Vec3;
using survival_test::SurvivalScene;
namespace sc = game::sword_combat;

// The shop's points as recovery spends them.
class PointShop : public engine::Node, public game::ProgressionBalance {
public:
  PointShop() : engine::Node("PointShop") {}
  void setup(game::Survival&) {}
  int points() const override { return balance; }
  int rank(std::string_view) const override { return owned; }
  void add_owned_sword(int) override {}
  bool spend_points(int amount) override {
    if (balance < amount) return false;
    balance -= amount;
    return true;
  }
  int balance = 0;
  int owned = 1;  // the highest owned sword
};

class Combat : public SurvivalScene {
protected:
  void SetUp() override {
    SurvivalScene::SetUp();
    g = start({"--test-mode"});
    ASSERT_TRUE(g && g->player);
    g->tool = "sword";
  }
  // Moves the raptor away from the ore beside its home (where the pickaxe would
  // come to hand) and puts the player `offset` from it, standing still.
  void beside_raptor(const Vec3& offset) {
    g->animal->set_global_position({20.0f, 1.0f, 5.0f});
    g->player->set_global_position(g->animal->global_position() + offset);
    g->player->velocity = Vec3(0.0f);
  }
  // The newest slash trail under the main scene, or null.
  engine::MeshInstance3D* last_slash() const {
    engine::MeshInstance3D* found = nullptr;
    for (const auto& c : tree_->current_scene()->children())
      if (auto* m = dynamic_cast<engine::MeshInstance3D*>(c.get());
          m && m->name().starts_with(sc::SLASH_NAME) && !m->is_queued_for_deletion())
        found = m;
    return found;
  }
  bool raptor_solid() const {
    auto* shape = g->animal->find_child_of<engine::CollisionShape3D>("Collision", false);
    return shape && !shape->disabled();
  }
  game::Survival* g = nullptr;
};

TEST_F(Combat, SwingsRunTheComboAndDrawTheStepsSlash) {
  // Far from the raptor, in the camp, where nothing hunts the player.
  g->player->set_global_position(g->camp + Vec3(2, 1, 0));
  std::vector<int> steps;
  auto swing = [&] {
    ASSERT_TRUE(g->attack());  // a swing is an action even when it meets nothing
    steps.push_back(g->combo_step);
    engine::MeshInstance3D* trail = last_slash();
    ASSERT_TRUE(trail);
    auto* m = dynamic_cast<engine::StandardMaterial*>(trail->material_override.get());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->albedo, engine::color_hex(sc::SLASH_COLORS[g->combo_step]).with_alpha(sc::SLASH_OPACITY));
    EXPECT_DOUBLE_EQ(g->swing_time, 0.35);
    EXPECT_DOUBLE_EQ(g->cooldown, 0.28);
  };
  const float stamina = g->player->stamina;
  swing();
  EXPECT_FLOAT_EQ(g->player->stamina, stamina - 12.0f);
  EXPECT_GT(g->player->action_timer, 0.0f);
  // Inside the cooldown the click does nothing.
  EXPECT_FALSE(g->attack());
  for (int i = 0; i < 3; ++i) {
    ticks(60);
    swing();
  }
  ticks(72);
  swing();
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 0, 0}));
  EXPECT_EQ(g->tool, "sword");
}

// During a swing the model turns to the camera's yaw; its pitch is 0 on every tick.
TEST_F(Combat, TheSwingFacesTheCameraAndTheModelNeverPitches) {
  g->player->set_global_position(g->camp + Vec3(2, 1, 0));
  engine::Node3D* model = g->player->model;
  ASSERT_TRUE(model);
  model->set_rotation({0.4f, 1.0f, 0.0f});
  g->player->yaw = 2.0f;
  ticks(1);
  EXPECT_FLOAT_EQ(model->rotation().x, 0.0f);
  EXPECT_FLOAT_EQ(model->rotation().y, 1.0f) << "no swing: the facing stays";
  ASSERT_TRUE(g->attack());
  ticks(1);
  EXPECT_FLOAT_EQ(model->rotation().y, 2.0f);
  ticks(30);
  g->player->yaw = 3.0f;
  model->set_rotation({0.2f, 2.0f, 0.0f});
  ticks(1);
  EXPECT_FLOAT_EQ(model->rotation().x, 0.0f);
  EXPECT_FLOAT_EQ(model->rotation().y, 2.0f) << "the swing is over";
}

// The equipped tier fights, whatever higher sword the shop holds.
TEST_F(Combat, SwingNeedsStaminaAndHeavierSwordsAreSlower) {
  g->attach(std::make_unique<PointShop>())->owned = 5;
  g->player->set_global_position(g->camp + Vec3(2, 1, 0));
  g->player->stamina = 11.5f;
  EXPECT_FALSE(g->attack());
  EXPECT_EQ(g->message, "Not enough stamina to attack.");
  EXPECT_EQ(g->combo_step, -1);
  const double cooldowns[] = {0.28, 0.36, 0.45, 0.58, 0.78};
  const double reaches[] = {1.0, 1.5, 2.0, 2.5, 3.0};
  for (int tier = 1; tier <= 5; ++tier) {
    SCOPED_TRACE(tier);
    g->equipment["sword"] = tier;
    g->player->stamina = 100.0f;
    g->cooldown = 0.0;
    EXPECT_DOUBLE_EQ(g->sword_reach(), reaches[tier - 1]);
    ASSERT_TRUE(g->attack());
    EXPECT_DOUBLE_EQ(g->cooldown, cooldowns[tier - 1]);
  }
  g->equipment["sword"] = 2;
  g->cooldown = 0.0;
  beside_raptor({1.0f, 0.0f, 0.0f});
  ASSERT_TRUE(g->attack());
  EXPECT_DOUBLE_EQ(g->animal_health, 10.0);  // 40 - (14 + 7 x 2 + 2)
  ticks(1);
  auto* character = dynamic_cast<engine::Node3D*>(g->player->model->child(0));
  engine::Node* hand = character ? character->find_child("EquippedHandTool", true) : nullptr;
  ASSERT_TRUE(hand);
  EXPECT_NEAR(static_cast<engine::Node3D*>(hand)->scale().x, game::sword_design::profile(2).size_scale * 0.92f, 1e-4)
      << "the tier 2 sword in the hand";
}

TEST_F(Combat, TheStarterRaptorFallsToTheSecondTierOneSwing) {
  ASSERT_TRUE(g->animal->visible());
  EXPECT_DOUBLE_EQ(g->animal_health, 40.0);
  EXPECT_DOUBLE_EQ(g->animal_state.detect_range, 10.0);
  EXPECT_EQ(g->animal_state.role, "raptor");
  ASSERT_TRUE(raptor_solid());
  // East of it, in reach: the swing turns the player to face it (west).
  beside_raptor({1.0f, 0.0f, 0.0f});
  g->player->yaw = 0.0f;
  ASSERT_TRUE(g->attack());
  EXPECT_NEAR(g->player->yaw, std::numbers::pi / 2, 1e-5);
  EXPECT_DOUBLE_EQ(g->animal_health, 17.0);  // 14 + 7 + 2
  EXPECT_DOUBLE_EQ(g->animal_state.hp, 17.0);
  EXPECT_EQ(g->message, "Hit! Raptor health: 17");
  EXPECT_DOUBLE_EQ(g->xp["combat"], 3.0);
  EXPECT_EQ(g->boars_defeated, 0);

  const int hide = g->inventory["hide"], herb = g->inventory["herb"];
  g->cooldown = 0.0;
  ASSERT_TRUE(g->attack());
  EXPECT_DOUBLE_EQ(g->animal_health, 0.0);
  EXPECT_EQ(g->message, "Raptor defeated! +2 hide, +2 herbs. It stays defeated in this world.");
  EXPECT_EQ(g->boars_defeated, 1);
  EXPECT_EQ(g->inventory["hide"], hide + 2);
  EXPECT_EQ(g->inventory["herb"], herb + 2);
  EXPECT_DOUBLE_EQ(g->xp["combat"], 26.0);
  EXPECT_FALSE(g->animal->visible());
  EXPECT_FALSE(raptor_solid());

  // A dead raptor is struck no more and stays down.
  g->cooldown = 0.0;
  ASSERT_TRUE(g->attack());
  EXPECT_EQ(g->boars_defeated, 1);
  ticks(30);
  EXPECT_FALSE(g->animal->visible());
  EXPECT_DOUBLE_EQ(g->animal_health, 0.0);
}

TEST_F(Combat, RaptorStrikesScaleByTheLevelGapAndNeedReach) {
  game::enemy_levels::apply(g->animal_state, 3, "raptor");
  g->animal_level = 3;
  g->animal_health = g->animal_state.hp;
  const double full = g->animal_health;
  // Tier 1 reaches 1 m, and creatures forgive 0.45 m more.
  beside_raptor({1.5f, 0.0f, 0.0f});
  ASSERT_TRUE(g->attack());
  EXPECT_DOUBLE_EQ(g->animal_health, full);
  beside_raptor({1.4f, 0.0f, 0.0f});
  g->cooldown = 0.0;
  ASSERT_TRUE(g->attack());
  // Two levels above a level-1 player: 0.68 squared of the 23.
  EXPECT_NEAR(full - g->animal_health, 23.0 * 0.68 * 0.68, 1e-9);
}

TEST_F(Combat, DamageTakesTheCharmTheLevelScaleAndArmourAndIgnoresThemForHardLandings) {
  // The level scale is 0.45 at level 1, 0.45 + 0.55 * 3 / 7 at level 4, whole from level 8.
  struct Case {
    double amount;
    int armor;
    bool use_armor;
    int level;
    bool charm;
    double loss;
  } cases[] = {
      {4, 0, true, 1, false, 1.8},  {4, 2, true, 1, false, 1},   {10, 1, true, 1, false, 2.5},
      {0, 0, true, 1, false, 1},    {30, 2, false, 1, true, 30}, {-5, 0, false, 1, false, 0},
      {10, 0, true, 4, false, 10 * (0.45 + 0.55 * 3 / 7.0)}, {10, 1, true, 8, false, 8},
      {10, 1, true, 8, true, 6},    {2, 0, true, 8, true, 1},    {12, 0, true, 20, false, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.amount << " armour " << c.armor << " " << c.use_armor << " level "
                                    << c.level << " charm " << c.charm);
    g->adventure->purchased_levels = c.level - 1;
    g->adventure->gear["charm"] = c.charm;
    ASSERT_EQ(g->player_level(), c.level);
    g->health = 80.0;
    g->equipment["armor"] = c.armor;
    g->damage(c.amount, c.use_armor);
    EXPECT_NEAR(g->health, 80.0 - c.loss, 1e-9);
  }
  g->health = 80.0;
  g->damage(std::nan(""));
  EXPECT_DOUBLE_EQ(g->health, 80.0);
}

TEST_F(Combat, DeathReturnsThePlayerToCampProtectedAndKeepsTheInventory) {
  g->inventory["gold"] = 7;
  g->health = 5.0;
  g->warmth = 40.0;
  g->player->stamina = 10.0f;
  g->player->set_global_position({30.0f, 4.0f, -20.0f});
  g->animal->set_global_position({14.0f, 1.0f, -3.0f});
  g->damage(50.0);
  EXPECT_DOUBLE_EQ(g->health, 100.0);
  EXPECT_DOUBLE_EQ(g->warmth, 100.0);
  EXPECT_DOUBLE_EQ(g->respawn_protection, 3.0);
  EXPECT_FLOAT_EQ(g->player->stamina, 100.0f);
  EXPECT_EQ(g->player->global_position(), Vec3(0.0f, 2.0f, 5.0f));
  EXPECT_EQ(g->animal->global_position(), game::Survival::animal_home);
  EXPECT_EQ(g->message, "You fell and returned to camp. Your inventory is safe.");
  EXPECT_EQ(g->inventory["gold"], 7);
  // Hits within the protection are ignored, hard landings too.
  g->damage(30.0);
  g->damage(30.0, false);
  EXPECT_DOUBLE_EQ(g->health, 100.0);
  ticks(181);
  g->damage(30.0, false);
  EXPECT_DOUBLE_EQ(g->health, 70.0);
}

TEST_F(Combat, RecoveryWaitsAfterAHitThenSpendsPointsForHealth) {
  g->player->set_global_position(g->camp + Vec3(2, 1, 0));
  g->damage(50.0, false);
  ASSERT_DOUBLE_EQ(g->health, 50.0);
  ticks(30);
  EXPECT_EQ(g->health_recovery.status, "Healing soon");
  ticks(30);
  // No shop, no points: nothing heals.
  EXPECT_EQ(g->health_recovery.status, "Gather gems to heal");
  EXPECT_DOUBLE_EQ(g->health, 50.0);

  auto* shop = g->attach(std::make_unique<PointShop>());
  shop->balance = 2;
  ticks(60);  // one point buys 10 health at 10 per second
  EXPECT_NEAR(g->health, 60.0, 1e-6);
  EXPECT_EQ(shop->balance, 1);
  EXPECT_EQ(g->health_recovery.status, "Healing: 1 MP / 10 HP");
  // A new hit restarts the wait.
  g->damage(5.0, false);
  ticks(6);
  EXPECT_EQ(g->health_recovery.status, "Healing soon");
  EXPECT_NEAR(g->health, 55.0, 1e-6);
  // The rest of the wait, the last point's 10 health, then an empty shop.
  ticks(42 + 60 + 30);
  EXPECT_NEAR(g->health, 65.0, 1e-6);
  EXPECT_EQ(shop->balance, 0);
  EXPECT_EQ(g->health_recovery.status, "Gather gems to heal");
  g->health = 100.0;
  ticks(1);
  EXPECT_EQ(g->health_recovery.status, "");
}

TEST_F(Combat, RecommendedLevelFollowsCampAndNearbyCreatures) {
  EXPECT_DOUBLE_EQ(g->recovery_factor(), 1.0);
  g->player->set_global_position(g->camp + Vec3(13, 1, 0));
  g->animal->set_global_position({200.0f, 1.0f, 0.0f});
  EXPECT_EQ(g->recommended_level(), 1);
  game::enemy_levels::apply(g->animal_state, 7, "raptor");
  g->animal_health = g->animal_state.hp;
  g->animal->set_global_position(g->player->global_position() + Vec3(50, 0, 0));
  EXPECT_EQ(g->recommended_level(), 7);
  // Dead or within the camp's 12 m it counts for nothing.
  g->player->set_global_position(g->camp + Vec3(11, 1, 0));
  EXPECT_EQ(g->recommended_level(), 1);
  g->player->set_global_position(g->camp + Vec3(13, 1, 0));
  g->animal_health = 0.0;
  EXPECT_EQ(g->recommended_level(), 1);
}

TEST_F(Combat, TheRaptorsStateSurvivesSaveAndLoad) {
  beside_raptor({1.0f, 0.0f, 0.0f});
  ASSERT_TRUE(g->attack());
  ASSERT_DOUBLE_EQ(g->animal_health, 17.0);
  const double last_hit = g->animal_state.last_hit;
  EXPECT_GT(last_hit, 0.0);
  ASSERT_TRUE(g->save_game());

  g = start({"--test-mode"});
  EXPECT_DOUBLE_EQ(g->animal_health, 40.0);
  ASSERT_TRUE(g->load_game());
  EXPECT_DOUBLE_EQ(g->animal_health, 17.0);
  EXPECT_DOUBLE_EQ(g->animal_state.hp, 17.0);
  EXPECT_EQ(g->animal_state.max_hp, 40.0);
  EXPECT_EQ(g->animal_state.level, 1);
  EXPECT_DOUBLE_EQ(g->animal_state.last_hit, last_hit);
  EXPECT_EQ(g->animal_state.body, g->animal->id());
  EXPECT_TRUE(g->animal->visible());

  // Defeated, it stays down through the next load.
  g->tool = "sword";
  beside_raptor({1.0f, 0.0f, 0.0f});
  ASSERT_TRUE(g->attack());
  ASSERT_DOUBLE_EQ(g->animal_health, 0.0);
  ASSERT_TRUE(g->save_game());
  g = start({"--test-mode"});
  ASSERT_TRUE(g->load_game());
  EXPECT_DOUBLE_EQ(g->animal_health, 0.0);
  EXPECT_EQ(g->boars_defeated, 1);
  ticks(5);
  EXPECT_FALSE(g->animal->visible());
  EXPECT_FALSE(raptor_solid());
  EXPECT_DOUBLE_EQ(g->animal_health, 0.0);
}

}  // namespace

namespace {

class RaptorScene : public creature_test::CreatureScene {};

TEST_F(RaptorScene, ItsBiteReachesThePlayersDamage) {
  // Flat dry ground far from the camp; the raptor and the player close together.
  g->animal->set_global_position(ground(-40, -40));
  put_player(ground(-40, -38.5));
  g->tool = "sword";
  ASSERT_DOUBLE_EQ(g->health, 100.0);
  ASSERT_FALSE(g->animal_legs.empty());
  int t = 0;
  while (g->health >= 100.0 && t < 600) {
    ticks(1);
    ++t;
  }
  // A level-1 bite is 4; without armour, a level-1 player takes 0.45 of it.
  EXPECT_DOUBLE_EQ(g->health, 100.0 - 4.0 * 0.45);
  EXPECT_EQ(g->animal_state.target_body, g->player->id());
  EXPECT_EQ(g->animal->find_child_of<engine::Label3D>("Label", false)->text, "");
  EXPECT_TRUE(g->animal->find_child("EnemyVitals", false));
}

TEST_F(RaptorScene, TheHeldToolFollowsTheToolTierAndCamera) {
  put_player(ground(-40, -40));
  g->animal->set_global_position(ground(-20, -20));
  game::Player* p = g->player;
  auto* character = p->model ? dynamic_cast<engine::Node3D*>(p->model->child(0)) : nullptr;
  ASSERT_TRUE(character);
  g->select_tool("pickaxe");
  ticks(1);
  engine::Node* hand = character->find_child("EquippedHandTool", true);
  ASSERT_TRUE(hand);
  std::string socket = hand->parent()->name();
  for (char& c : socket) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(socket, "handslot.r");
  EXPECT_FALSE(hand->find_child("Blade", true));  // the pickaxe model

  g->select_tool("sword");
  g->equipment["sword"] = 3;
  ticks(1);
  hand = character->find_child("EquippedHandTool", true);
  ASSERT_TRUE(hand);
  EXPECT_TRUE(hand->find_child("Blade", true));
  EXPECT_TRUE(static_cast<engine::Node3D*>(hand)->visible());

  // First person: a copy of the character under the camera shows only the tool.
  p->camera_mode = 0;
  ticks(1);
  EXPECT_FALSE(static_cast<engine::Node3D*>(character->find_child("EquippedHandTool", true))->visible());
  ASSERT_TRUE(p->camera);
  auto* copy = p->camera->find_child_of<engine::Node3D>("FirstPersonArmAndEquipment", false);
  ASSERT_TRUE(copy);
  EXPECT_FLOAT_EQ(copy->scale().x, 0.78f);
  EXPECT_FALSE(copy->find_child("EquippedHandTool", true));
  engine::Node* held = copy->find_child("FirstPersonHeldTool", true);
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->find_child("Blade", true));
  int shown_meshes = 0;
  std::function<void(engine::Node&, bool)> walk = [&](engine::Node& n, bool in_tool) {
    in_tool = in_tool || &n == held;
    if (auto* m = dynamic_cast<engine::MeshInstance3D*>(&n); m && m->visible() && !in_tool) ++shown_meshes;
    for (const auto& c : n.children()) walk(*c, in_tool);
  };
  walk(*copy, false);
  EXPECT_EQ(shown_meshes, 0);

  // A swing moves the first-person sword by its swing pose, and it comes back to rest.
  auto* sword = static_cast<engine::Node3D*>(held);
  const Vec3 size = sword->scale();
  g->tool = "sword";
  ASSERT_TRUE(g->attack());
  ticks(5);
  const engine::Mat3 want = sc::pose(g->combo_step, sc::swing_progress(g->swing_time), 0.0);
  const engine::Transform3D now = sword->transform();
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(now.basis[c][r], want[c][r] * size[c], 1e-4) << c << "," << r;
  ticks(30);
  EXPECT_NEAR(sword->rotation().z, -0.18f, 1e-5);
  EXPECT_NEAR(sword->rotation().x, 0.0f, 1e-5);
  EXPECT_NEAR(sword->scale().y, size.y, 1e-4);

  // Back in third person the copy hides.
  p->camera_mode = 1;
  ticks(1);
  EXPECT_FALSE(copy->visible());
}

}  // namespace
