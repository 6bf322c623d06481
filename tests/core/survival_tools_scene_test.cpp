// The glider, the bow and the sky dragon in the main scene, stepped tick by tick.
#include <cmath>
#include <numbers>

#include "core/environment_art.h"
#include "core/survival_tools.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/spring_arm_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/render/camera3d.h"
#include "engine/render/label3d.h"
#include "engine/ui/label.h"
#include "engine/ui/range.h"
#include "island/adventure_growth.h"
#include "tests/core/survival_fixture.h"

namespace {

using engine::Vec3;
using game::SurvivalTools;

class TravelTools : public survival_test::SurvivalScene {
protected:
  void SetUp() override {
    SurvivalScene::SetUp();
    g = start();
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->travel_tools, nullptr);
    ASSERT_NE(g->adventure, nullptr);
    tools = g->travel_tools;
    ASSERT_EQ(player()->travel_tools, tools);
  }
  double ground(double x, double z) const { return g->terrain()->height_at(x, z); }
  // Keeps the player still at a point, looking along `yaw`, the camera behind.
  void hold(const Vec3& at, float yaw, float pitch = 0.0f) {
    game::Player* p = player();
    p->set_physics_process(false);
    p->velocity = Vec3(0.0f);
    p->teleport(at);
    p->yaw = yaw;
    p->pitch = pitch;
    if (p->model) p->model->set_rotation_y(yaw);
    p->_update_camera();
  }
  // A point `metres` ahead of the held player along its heading, on the ground.
  Vec3 ahead(float metres, float side = 0.0f) const {
    const Vec3 at = player()->global_position();
    const float yaw = player()->yaw;
    const Vec3 f(-std::sin(yaw), 0.0f, -std::cos(yaw)), r(std::cos(yaw), 0.0f, -std::sin(yaw));
    Vec3 p = at + f * metres + r * side;
    p.y = float(ground(p.x, p.z)) + 0.1f;
    return p;
  }
  // Island creatures stand where they are put (the island's step is off).
  game::EnemyState& creature(int index, const Vec3& at) {
    g->island->set_physics_process(false);
    // Every other creature out of sight, so only this one can be aimed at.
    for (std::size_t i = 0; i < g->island->enemies.size(); ++i)
      if (int(i) != index)
        if (engine::Node3D* b = g->island->enemies[i].body_node()) b->set_visible(false);
    if (g->animal && g->animal_health > 0.0) g->animal->set_visible(false);
    game::EnemyState& r = g->island->enemies[std::size_t(index)];
    auto* body = dynamic_cast<engine::CharacterBody3D*>(r.body_node());
    body->teleport(at);
    body->set_visible(true);
    body->set_collision_layer(1u);
    return r;
  }
  void give(const char* kind) { g->adventure->gear[kind] = true; }
  // The player's level; the island's creatures keep still meanwhile, so only the
  // dragon fights.
  void level(int value) {
    g->adventure->purchased_levels = value - 1;
    g->island->set_physics_process(false);
  }

  game::Survival* g = nullptr;
  SurvivalTools* tools = nullptr;
};

// Glider --------------------------------------------------------------------------------

TEST(TravelToolsRules, FallDamageAndArrowDamageBands) {
  struct Case {
    double value, fall, arrow;
  };
  for (const Case& c : {Case{5.9, 0, 20}, Case{6.0, 0, 42}, Case{9.0, 0, 42}, Case{12.0, 30, 42}, Case{19.0, 100, 42},
                        Case{30.0, 100, 42}, Case{30.1, 100, 28}, Case{80.0, 100, 28}}) {
    EXPECT_NEAR(SurvivalTools::fall_damage(c.value), c.fall, 1e-9) << c.value;
    EXPECT_EQ(SurvivalTools::arrow_damage(c.value), c.arrow) << c.value;
  }
  EXPECT_EQ(SurvivalTools::fall_damage(std::nan("")), 0.0);
  struct Dir {
    double angle;
    const char* text;
  };
  for (const Dir& d : {Dir{0.0, "AHEAD"}, Dir{0.45, "AHEAD"}, Dir{0.52, "RIGHT -->"}, Dir{-0.6, "<-- LEFT"},
                       Dir{2.4, "BEHIND"}, Dir{-3.1, "BEHIND"}})
    EXPECT_STREQ(SurvivalTools::direction_text(d.angle), d.text) << d.angle;
}

TEST_F(TravelTools, HardLandingsHurtWithoutArmourAndAnEmptyingOneIsNotTold) {
  ticks(90);  // standing on the ground
  ASSERT_TRUE(player()->is_on_floor());
  g->equipment["armor"] = 3;  // landings ignore armour
  tools->land(9.0f);
  EXPECT_EQ(g->health, 100.0);
  tools->land(12.0f);
  EXPECT_NEAR(g->health, 70.0, 1e-6);
  EXPECT_EQ(g->message, "Hard landing: -30 health. Buy a glider for high drops.");
  g->tell("");
  g->health = 90.0;
  tools->land(25.0f);  // 100: back at camp at full health
  EXPECT_EQ(g->health, 100.0);
  EXPECT_EQ(g->message, "You fell and returned to camp. Your inventory is safe.");
}

TEST_F(TravelTools, TheGliderOpensOnALongFallAndSinksAtThreeMetresASecond) {
  const Vec3 start = player()->global_position();
  const double floor = ground(start.x, start.z);
  // Without the glider jumping in the air does nothing.
  player()->teleport({start.x, float(floor) + 20.0f, start.z});
  ticks(2);
  EXPECT_FALSE(tools->open_glider());
  // A 2 m drop never opens it, even when owned.
  give("glider");
  player()->velocity = Vec3(0.0f);
  player()->teleport({start.x, float(floor) + 2.0f, start.z});
  for (int i = 0; i < 90; ++i) {
    ticks(1);
    ASSERT_FALSE(tools->gliding) << "tick " << i;
  }
  ASSERT_TRUE(player()->is_on_floor());
  // From 25 m it opens once the fall passes 1 m/s, then sinks at most 3 m/s and is
  // carried forward at 7 m/s along the heading (here -z).
  player()->yaw = 0.0f;
  player()->teleport({start.x, float(floor) + 25.0f, start.z});
  int opened_at = -1;
  float lowest = 0.0f;
  for (int i = 0; i < 200 && !tools->gliding; ++i) {
    ticks(1);
    if (tools->gliding) opened_at = i;
  }
  ASSERT_GE(opened_at, 0);
  EXPECT_EQ(g->message, "Gliding — steer to land safely");
  EXPECT_TRUE(g->player->find_child_of<engine::Node3D>("GliderWing", false)->visible());
  for (int i = 0; i < 120 && tools->gliding; ++i) {
    ticks(1);
    lowest = std::min(lowest, player()->velocity.y);
  }
  EXPECT_GE(lowest, -3.0f - 1e-4f);
  EXPECT_LT(lowest, -2.9f);
  // The glide's own push: each horizontal part moves toward 7 m/s along the
  // heading by 6 m/s² (the walk's pull toward the stick acts before it).
  {
    const engine::Vec3 v = player()->velocity;
    player()->velocity = Vec3(0.0f, -10.0f, 0.0f);
    tools->flight(0.5);
    EXPECT_FLOAT_EQ(player()->velocity.y, -3.0f);
    EXPECT_NEAR(player()->velocity.z, -3.0f, 1e-5);
    tools->flight(1.0);
    EXPECT_NEAR(player()->velocity.z, -7.0f, 1e-5);
    EXPECT_NEAR(player()->velocity.x, 0.0f, 1e-5);
    player()->velocity = v;
  }
  // It lands without harm and the wing folds.
  for (int i = 0; i < 1200 && !player()->is_on_floor(); ++i) ticks(1);
  ASSERT_TRUE(player()->is_on_floor());
  ticks(1);
  EXPECT_FALSE(tools->gliding);
  EXPECT_EQ(g->health, 100.0);
  EXPECT_FALSE(g->player->find_child_of<engine::Node3D>("GliderWing", false)->visible());
}

// Bow --------------------------------------------------------------------------------------

TEST_F(TravelTools, TheBowRefusesWithoutGearStaminaOrWhileCoolingDown) {
  ticks(5);
  EXPECT_FALSE(tools->equip_bow());
  EXPECT_FALSE(tools->shoot());
  give("bow");
  press(engine::key::NUM_3);
  ticks(1);
  EXPECT_EQ(g->tool, "bow");
  EXPECT_EQ(g->message, "Bow: strongest at 6-30 metres; weaker up close. Aim and Attack. 8 stamina per arrow.");
  g->cooldown = 0.0;
  player()->stamina = 7.0f;
  EXPECT_FALSE(g->attack());
  EXPECT_EQ(g->message, "Rest to recover stamina before shooting.");
  EXPECT_FLOAT_EQ(player()->stamina, 7.0f);
  player()->stamina = 100.0f;
  EXPECT_TRUE(g->attack());
  EXPECT_EQ(tools->arrows.size(), 1u);
  EXPECT_FLOAT_EQ(player()->stamina, 92.0f);
  g->tell("");
  ticks(30);  // 0.5 s later
  EXPECT_FALSE(g->attack());
  EXPECT_EQ(g->message, "");
}

TEST_F(TravelTools, ArrowsHitWhatTheyAimAtAndScaleByTheLevelGap) {
  give("bow");
  tools->equip_bow();
  ticks(5);
  const Vec3 at = player()->global_position();
  hold({at.x, float(ground(at.x, at.z)) + 0.05f, at.z}, -std::numbers::pi_v<float> * 0.5f);
  g->xp["combat"] = 100.0;  // player level 2
  ASSERT_EQ(g->player_level(), 2);
  // The Cobalt Thornback (level 6) 20 m ahead: 42 scaled by a gap of 4.
  game::EnemyState& cobalt = creature(8, ahead(20.0f));
  ASSERT_EQ(cobalt.level, 6);
  const double before = cobalt.hp;
  ticks(10);  // the reticle locks on
  EXPECT_EQ(tools->aim_target, cobalt.body);
  EXPECT_EQ(tools->reticle->text(), "[+] 20m");
  ASSERT_TRUE(tools->shoot());
  ticks(40);
  EXPECT_TRUE(tools->arrows.empty());
  EXPECT_NEAR(before - cobalt.hp, 42.0 * 0.2138, 0.01);
  EXPECT_EQ(tools->focus_target, cobalt.body);

  // The starter raptor takes the whole 42 at 12 m.
  creature(8, ahead(40.0f, 30.0f));
  auto* raptor = dynamic_cast<engine::CharacterBody3D*>(g->animal);
  raptor->set_physics_process(false);
  g->set_physics_process(false);  // the raptor's own step stays still
  raptor->teleport(ahead(12.0f));
  raptor->set_visible(true);
  g->animal_health = 60.0;
  g->cooldown = 0.0;
  ticks(10);
  ASSERT_TRUE(tools->shoot());
  for (int i = 0; i < 30; ++i) ticks(1);
  EXPECT_NEAR(g->animal_health, 18.0, 1e-9);
}

TEST_F(TravelTools, AnArrowAimedAwayMissesAndStopsAfterTwoSeconds) {
  give("bow");
  tools->equip_bow();
  ticks(5);
  const Vec3 at = player()->global_position();
  hold({at.x, float(ground(at.x, at.z)) + 0.05f, at.z}, -std::numbers::pi_v<float> * 0.5f, 0.1f);
  // Far to the side: outside the view, never locked, never hit.
  game::EnemyState& r = creature(0, ahead(5.0f, 20.0f));
  const double before = r.hp;
  g->animal->set_visible(false);
  g->animal_health = 0.0;
  ticks(10);
  EXPECT_EQ(tools->aim_target, engine::kInvalidObjectId);
  EXPECT_EQ(tools->reticle->text(), "+");
  ASSERT_TRUE(tools->shoot());
  const Vec3 origin = tools->arrows.front().origin;
  ticks(1);
  // Up in the air, the arrow meets nothing for its whole flight.
  Vec3 last(0.0f);
  int flying = 0;
  while (!tools->arrows.empty() && flying < 200) {
    last = dynamic_cast<engine::Node3D*>(engine::object_db::get(tools->arrows.front().node))->global_position();
    ticks(1);
    ++flying;
  }
  EXPECT_EQ(r.hp, before);
  EXPECT_NEAR(glm::distance(origin, last), 76.0, 1.0);
  EXPECT_NEAR(flying, 120, 1);
}

TEST_F(TravelTools, AShotWhoseAimLiesBehindTheStartFliesAlongTheCamera) {
  give("bow");
  tools->equip_bow();
  ticks(5);
  const Vec3 at = player()->global_position();
  hold({at.x, float(ground(at.x, at.z)) + 0.05f, at.z}, 0.0f, 0.0f);
  g->animal_health = 0.0;
  // A wall right behind the player, across the camera's ray: the ray's first hit
  // lies behind the arrow's start.
  auto* wall = g->add<engine::StaticBody3D>("Wall");
  wall->add<engine::CollisionShape3D>("Shape", std::make_shared<engine::BoxShape3D>(Vec3(6.0f, 6.0f, 0.2f)));
  const Vec3 cam = player()->camera->global_position();
  wall->set_global_position(cam + (player()->global_position() - cam) * 0.5f);
  ASSERT_TRUE(tools->shoot());
  const Vec3 v = tools->arrows.front().velocity;
  const Vec3 f = -player()->camera->global_transform().basis[2];
  EXPECT_NEAR(glm::dot(glm::normalize(v), glm::normalize(f)), 1.0f, 1e-4f);
}

// The sky dragon ------------------------------------------------------------------------------

TEST_F(TravelTools, TheDragonWaitsForLevelTenAndCirclesAboveThePlayer) {
  ticks(5);
  EXPECT_EQ(tools->dragon_node(), nullptr);
  level(10);
  ticks(1);
  engine::Node3D* d = tools->dragon_node();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->visible());
  const Vec3 p = player()->global_position(), q = d->global_position();
  EXPECT_NEAR(std::hypot(q.x - p.x, q.z - p.z), 10.0, 0.05);
  EXPECT_GE(q.y, p.y + 6.0f);
  EXPECT_TRUE(tools->dragon_status->is_visible());
  EXPECT_EQ(tools->dragon_status->text(), "SKY DRAGON  360 / 360");
  EXPECT_EQ(dynamic_cast<engine::Label3D*>(d->find_child("Label", false))->text, "SKY DRAGON  360 / 360");
  // The camera's arm does not shorten for it.
  const Vec3 cam = player()->camera->global_position();
  auto* body = dynamic_cast<engine::CharacterBody3D*>(d);
  body->teleport(cam + (player()->global_position() + Vec3(0, 1.5f, 0) - cam) * 0.5f);
  const float before = player()->arm->current_length();
  player()->arm->update_arm();
  EXPECT_FLOAT_EQ(player()->arm->current_length(), before);
}

TEST_F(TravelTools, TheStrikeMarksTheSpotAtEightSecondsAndHitsAtTen) {
  level(10);
  ticks(2);
  // At camp the dragon circles but never marks.
  for (int i = 0; i < 11 * 60; ++i) ticks(1);
  EXPECT_EQ(tools->dragon_attack, 0.0);
  EXPECT_EQ(g->health, 100.0);
  // Out on open ground, 40 m from camp.
  const Vec3 spot(40.0f, 0.0f, -10.0f);
  hold({spot.x, float(ground(spot.x, spot.z)) + 0.05f, spot.z}, 0.0f);
  ticks(8 * 60 - 1);
  EXPECT_FALSE(tools->dragon_notice->is_visible());
  ticks(2);
  EXPECT_TRUE(tools->dragon_notice->is_visible());
  EXPECT_EQ(g->message, "Sky dragon attack! Follow the direction cue and leave the orange ring.");
  auto* ring = dynamic_cast<engine::Node3D*>(engine::object_db::get(tools->dragon_warning));
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->visible());
  EXPECT_NEAR(ring->global_position().y, player()->global_position().y + 0.05f, 1e-3);
  EXPECT_NE(tools->dragon_notice->text().find("|  MOVE OUT OF THE ORANGE RING  |  2s"), std::string::npos)
      << tools->dragon_notice->text();
  ticks(2 * 60);
  EXPECT_FALSE(ring->visible());
  EXPECT_NEAR(g->health, 78.0, 1e-6);

  // Next cycle: stepping 3 m out of the ring takes nothing.
  g->health = 100.0;
  ticks(8 * 60 + 2);
  ASSERT_TRUE(ring->visible());
  hold(player()->global_position() + Vec3(3.2f, 0.0f, 0.0f), 0.0f);
  ticks(2 * 60 + 2);
  EXPECT_EQ(g->health, 100.0);
}

TEST_F(TravelTools, TheNoticeNamesTheDragonsSideFromTheCamera) {
  level(10);
  const Vec3 spot(40.0f, 0.0f, -10.0f);
  hold({spot.x, float(ground(spot.x, spot.z)) + 0.05f, spot.z}, 0.0f);
  ticks(8 * 60 + 2);
  ASSERT_TRUE(tools->dragon_notice->is_visible());
  // Turn the camera so the dragon lies straight behind, then 30 degrees right.
  const Vec3 d = tools->dragon_node()->global_position(), p = player()->global_position();
  const float toward = std::atan2(-(d.x - p.x), -(d.z - p.z));
  hold(p, toward + std::numbers::pi_v<float>);
  ticks(1);
  EXPECT_EQ(tools->dragon_notice->text().rfind("SKY DRAGON BEHIND  |", 0), 0u) << tools->dragon_notice->text();
  // In first person the camera turns about the player: 0.6 rad to the left puts
  // the dragon 0.6 rad to the right.
  player()->camera_mode = 0;
  const Vec3 d2 = tools->dragon_node()->global_position();
  hold(p, std::atan2(-(d2.x - p.x), -(d2.z - p.z)) + 0.6f);
  ticks(1);
  EXPECT_EQ(tools->dragon_notice->text().rfind("SKY DRAGON RIGHT -->  |", 0), 0u) << tools->dragon_notice->text();
}

TEST_F(TravelTools, NineArrowsDefeatTheDragonOnceAndForGood) {
  level(10);
  ticks(2);
  const int points = g->progression_points();
  engine::Node3D* d = tools->dragon_node();
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(tools->hit_target(d, SurvivalTools::arrow_damage(20.0)));
  EXPECT_EQ(g->message, "Dragon hit: 42 damage | HP 24 / 360");
  EXPECT_EQ(tools->dragon_status->text(), "SKY DRAGON  24 / 360");
  EXPECT_NEAR(tools->dragon_bar->value(), 24.0, 1e-9);
  EXPECT_EQ(g->progression_points(), points);
  ASSERT_TRUE(tools->hit_target(d, 42.0));
  EXPECT_EQ(g->message, "Dragon defeated! +150 points.");
  EXPECT_EQ(g->progression_points(), points + 150);
  EXPECT_TRUE(g->adventure->owns("dragon_defeated"));
  EXPECT_FALSE(tools->dragon_status->is_visible());
  EXPECT_FALSE(tools->hit_target(d, 42.0));
  EXPECT_EQ(g->progression_points(), points + 150);
  ticks(1);
  EXPECT_FALSE(d->visible());
  ASSERT_TRUE(g->save_game(true));
  // A new run of the same save: no dragon.
  g = start();
  ticks(5);
  EXPECT_TRUE(g->adventure->owns("dragon_defeated"));
  EXPECT_GE(g->player_level(), 10);
  engine::Node3D* again = g->travel_tools->dragon_node();
  EXPECT_TRUE(again == nullptr || !again->visible());
}

TEST_F(TravelTools, AnArrowBringsTheDragonsHealthDown) {
  give("bow");
  tools->equip_bow();
  level(10);
  const Vec3 at = player()->global_position();
  hold({at.x, float(ground(at.x, at.z)) + 0.05f, at.z}, -std::numbers::pi_v<float> * 0.5f);
  ticks(1);
  // Look up at the dragon and shoot: the aim locks on and the arrow meets it.
  const Vec3 d = tools->dragon_node()->global_position(), p = player()->global_position();
  hold(p, std::atan2(-(d.x - p.x), -(d.z - p.z)), 0.15f);
  ASSERT_TRUE(tools->shoot());
  EXPECT_EQ(tools->aim_target, tools->dragon);
  for (int i = 0; i < 40 && !tools->arrows.empty(); ++i) ticks(1);
  EXPECT_TRUE(tools->arrows.empty());
  EXPECT_LT(tools->dragon_health, 360.0);
  EXPECT_EQ(g->message.rfind("Dragon hit: ", 0), 0u) << g->message;
}

}  // namespace
