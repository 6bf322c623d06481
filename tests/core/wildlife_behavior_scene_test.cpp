// Creature behaviour in the main scene: dry land, prey, sight, the step's decisions,
// the strike, and the encounter gate the controller creates.
#include "core/wildlife_behavior.h"

#include <cmath>
#include <limits>

#include "core/encounter_pacing.h"
#include "core/enemy_combat_fx.h"
#include "core/player.h"
#include "engine/physics/static_body_3d.h"
#include "tests/core/creature_fixture.h"

using namespace creature_test;
namespace wb = game::wildlife_behavior;
using game::EnvironmentArt;

namespace {
constexpr double kTick = 1.0 / 60.0;
// A vector with no horizontal part comes back as zero, because normalizing it would divide by zero
// and spread NaN into the comparisons.
Vec3 flat_dir(Vec3 v) {
  v.y = 0.0f;
  return glm::length(v) > 0.0f ? glm::normalize(v) : v;
}
}  // namespace

// The river bed is levelled at z = -100 and z = 42.9 so that low ground can't be the reason for a
// wet result there: position in the river band decides.
TEST_F(CreatureScene, DryLandAndSafePrey) {
  const double river_z = -100.0;
  const double rc = EnvironmentArt::river_center(river_z);
  flat(rc, river_z);
  flat(rc - 12.0, river_z);
  flat(EnvironmentArt::river_center(42.9), 42.9);
  flat(-16.0, 8.0);
  struct Case {
    const char* what;
    Vec3 at;
    bool dry;
  };
  const Case cases[] = {
      {"flattened field", ground(-40, -40), true},
      {"river, even where the ground is raised", Vec3(float(rc), 1.0f, float(river_z)), false},
      {"8.9 m beside the river's centre", Vec3(float(rc - 8.9), 1.0f, float(river_z)), false},
      {"12 m beside it", Vec3(float(rc - 12.0), 1.0f, float(river_z)), true},
      {"the river band ends before z = 43",
       Vec3(float(EnvironmentArt::river_center(43.0)), 1.0f, 43.0f), true},
      {"inside the band at z = 42.9", Vec3(float(EnvironmentArt::river_center(42.9)), 1.0f, 42.9f), false},
      {"open sea", Vec3(-10.0f, -4.0f, 80.0f), false},
  };
  for (const Case& c : cases) EXPECT_EQ(wb::dry(*art, c.at), c.dry) << c.what;

  // Safe prey: dry and outside the camp sanctuary (12 m around the camp).
  struct Prey {
    const char* what;
    Vec3 at;
    bool safe;
  };
  // The camp centre is at x = -4, z = 8, so x = -15.9 lies 11.9 m away and x = -16.5 lies 12.5 m
  // away. Both are on ground levelled above, which leaves the sanctuary to tell them apart.
  const Prey prey[] = {
      {"at the camp", Vec3(-4, 1, 8), false},
      {"11.9 m from camp", Vec3(-15.9f, 0.0f, 8.0f), false},
      {"12.5 m from camp", Vec3(-16.5f, 0.0f, 8.0f), true},
      {"swimming in the river", Vec3(float(rc), 0.0f, float(river_z)), false},
      {"swimming in the sea", Vec3(-10.0f, -1.0f, 80.0f), false},
      {"on the field", ground(-40, -40), true},
  };
  for (const Prey& p : prey) {
    put_player(p.at);
    EXPECT_EQ(wb::safe_prey(*g, g->player), p.safe) << p.what;
  }
  EXPECT_FALSE(wb::safe_prey(*g, nullptr));

  // A dry home: the point itself, else the nearest of 12, 20, 32, 48 m west then east.
  EXPECT_EQ(wb::safe_home(*art, Vec3(-40, 7, -40)), Vec3(-40.0f, 1.1f, -40.0f));
  // The river point is wet, so the search takes its first candidate, 12 m west, levelled above.
  // The height passed in is dropped: the result stands 0.1 m over the ground, 1.0 + 0.1 = 1.1.
  const Vec3 home = wb::safe_home(*art, Vec3(float(rc), 0.0f, float(river_z)));
  EXPECT_FLOAT_EQ(home.x, float(rc - 12.0));
  EXPECT_NEAR(home.y, 1.1, 1e-5);
  const Vec3 far_sea(0.0f, 0.0f, 400.0f);
  const Vec3 nowhere = wb::safe_home(*art, far_sea);
  EXPECT_EQ(Vec3(nowhere.x, 0, nowhere.z), far_sea) << "nothing dry: the point itself";
  EXPECT_NEAR(nowhere.y, art->height_at(0, 400) + 0.1, 1e-5);
}

// One record is changed step by step, so each check rests on what earlier lines left in it. The
// distances are picked against the radii: 8 m fails 4.5 but fits 16, and 17 m fails 16 but fits
// 70.
TEST_F(CreatureScene, PreyRadiusGrowsWhenProvokedOrAlertedAndWindUpsKeepTheirPrey) {
  auto* body = creature(ground(-40, -40));
  game::EnemyState s;
  s.body = body->id();
  put_player(ground(-40, -48));
  EXPECT_FALSE(wb::choose_prey(*g, s, body)) << "8 m is beyond the default 4.5";
  s.last_hit = 1.0;
  EXPECT_EQ(wb::choose_prey(*g, s, body).node, g->player) << "provoked: at least 16 m";
  put_player(ground(-40, -57));
  EXPECT_FALSE(wb::choose_prey(*g, s, body));
  s.last_hit = 0.0;
  s.pack = true;
  s.alert = 2.0;
  // The player has not moved since the refusal at 17 m, so a clear line here also shows that the
  // radius, not the view, caused that refusal.
  ASSERT_TRUE(wb::line_clear(*g, body)) << "the field is open";
  EXPECT_EQ(wb::choose_prey(*g, s, body).node, g->player) << "an alerted pack member: 70 m";
  s.pack = false;
  EXPECT_FALSE(wb::choose_prey(*g, s, body)) << "alert counts only for pack members";

  // Prey more than 3 m above or below is ignored.
  s.detect_range = 20.0;
  // Heights 4.1 and 3.9 lie either side of the 3 m limit above the field at 1.0. The horizontal
  // gap of 4 m is well inside the 20 m range, so height alone decides.
  put_player(Vec3(-40.0f, 4.1f, -44.0f));
  EXPECT_FALSE(wb::choose_prey(*g, s, body));
  put_player(Vec3(-40.0f, 3.9f, -44.0f));
  EXPECT_TRUE(wb::choose_prey(*g, s, body));

  // A creature winding up at its prey keeps it whatever the distance...
  s.detect_range = 4.5;
  s.windup = 0.4;
  // The exception rests on a running wind-up and a target_body that names this player. With the
  // range back at 4.5, nothing else could keep prey 20 m away.
  s.target_body = g->player->id();
  put_player(ground(-40, -60));
  EXPECT_EQ(wb::choose_prey(*g, s, body).node, g->player);
  // ...but not once the prey is no longer valid (it walked into the camp clearing).
  put_player(Vec3(-4, 1, 8));
  EXPECT_FALSE(wb::choose_prey(*g, s, body));
}

// Creature, wall and player share x and height, so the sight line runs along z from -30 and meets
// the wall at -36. Moving the player from z = -44 to -41.5 keeps it behind the wall and shortens
// the distance from 14 m to 11.5 m.
TEST_F(CreatureScene, LineOfSightIsBlockedByAWallExceptAtCloseRange) {
  // High above the field, clear of the ground and the scenery.
  const float y = 12.0f;
  auto* body = creature(Vec3(-40.0f, y, -30.0f));
  game::EnemyState s;
  s.detect_range = 20.0;
  put_player(Vec3(-40.0f, y, -44.0f));
  ASSERT_TRUE(wb::line_clear(*g, body));
  EXPECT_EQ(wb::choose_prey(*g, s, body).node, g->player);

  auto* wall = g->add<engine::StaticBody3D>("Wall");
  wall->add<engine::CollisionShape3D>("Shape", std::make_shared<engine::BoxShape3D>(Vec3(6.0f, 4.0f, 0.5f)));
  wall->set_global_position(Vec3(-40.0f, y, -36.0f));
  EXPECT_FALSE(wb::line_clear(*g, body));
  EXPECT_FALSE(wb::line_clear_to(body, g->player));
  EXPECT_FALSE(wb::choose_prey(*g, s, body)) << "14 m away behind a wall";
  put_player(Vec3(-40.0f, y, -41.5f));
  EXPECT_FALSE(wb::line_clear(*g, body));
  EXPECT_EQ(wb::choose_prey(*g, s, body).node, g->player) << "closer than 12 m it is noticed anyway";
  // Sight looks at layers 1 and 3 only.
  wall->set_collision_layer(1u << 1);
  EXPECT_TRUE(wb::line_clear(*g, body));
  // Bit 0 is layer 1, so 1u << 2 is layer 3 and blocks sight, while 1u << 1 above was layer 2 and
  // did not.
  wall->set_collision_layer(1u << 2);
  EXPECT_FALSE(wb::line_clear(*g, body));
}

// Each case runs one update on a fresh creature, then reads the record, the body's velocity and
// the encounter registry. Engaging and moving are separate results: the wolf at 1.5 m is engaged
// but stands, while the raptor out of its leash walks without being engaged.
TEST_F(CreatureScene, ChaseCircleStopAndReturnHome) {
  const Vec3 home = ground(-40, -40);
  struct Case {
    const char* what;
    const char* kind;
    double prey_distance;  // straight north of the creature; < 0: no prey nearby
    Vec3 creature_at;
    bool engaged;
    double speed;
    double side;  // sideways share of the motion (circling)
  };
  // A circling wolf adds 0.7 sideways to 1 forward. That vector has length sqrt(1 + 0.49) = 1.22,
  // so at a speed of 2 m/s the sideways share is 0.7 / 1.22 = 0.57. The leash case starts 28 m
  // from home, the last case 0.3 m from it.
  const Case cases[] = {
      {"a raptor chases straight", "Ember Raptor", 7.0, home, true, 2.0, 0.0},
      {"a wolf circles as it closes", "Dread Wolf Hunter", 4.0, home, true, 2.0, 0.7 / std::sqrt(1.49)},
      {"a wolf runs straight from afar", "Dread Wolf Hunter", 7.0, home, true, 2.0, 0.0},
      {"a wolf stops just outside its reach", "Great Timber Wolf", 1.5, home, true, 0.0, 0.0},
      {"out of its leash it walks home", "Ember Raptor", 5.0, ground(-40, -12), false, 1.0, 0.0},
      {"no prey: home at 1 m/s", "Ember Raptor", -1.0, ground(-40, -30), false, 1.0, 0.0},
      {"within 0.5 m of home it stands", "Ember Raptor", -1.0, ground(-40, -40.3), false, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* body = creature(c.creature_at);
    game::EnemyState s;
    s.level = 3;
    s.body = body->id();
    s.detect_range = 10.0;
    s.cooldown = 5.0;  // no wind-up gets in the way
    s.home = home;
    put_player(c.prey_distance > 0 ? c.creature_at + Vec3(0.0f, 0.0f, float(-c.prey_distance)) : ground(-40, 60));
    const wb::StepResult r = wb::update(*g, s, body, home, c.kind, kTick);
    EXPECT_EQ(s.engaged, c.engaged);
    const Vec3 v = body->velocity();
    EXPECT_NEAR(std::hypot(v.x, v.z), c.speed, 1e-4);
    EXPECT_EQ(r.moved, c.speed > 0.0);
    if (c.speed > 0.0) {
      const Vec3 goal = c.engaged ? Vec3(0, 0, -1) : flat_dir(home - c.creature_at);
      // The goal turned by 90 degrees on the ground; for prey to the north it is (1, 0, 0), east.
      // The sign of the dot product therefore also fixes which way round a wolf circles.
      const Vec3 side(-goal.z, 0.0f, goal.x);
      EXPECT_NEAR(glm::dot(flat_dir(v), side), c.side, 1e-4);
    }
    // The target is recorded even when the creature may not engage: the raptor out of its leash
    // still gets target_body and target_distance for prey at 5 m.
    if (c.prey_distance > 0) {
      EXPECT_EQ(s.target_body, g->player->id());
      EXPECT_NEAR(s.target_distance, c.prey_distance, 1e-3);
    } else {
      EXPECT_EQ(s.target_body, engine::kInvalidObjectId);
      EXPECT_EQ(s.target_distance, std::numeric_limits<double>::infinity());
    }
    EXPECT_EQ(g->encounter_pacing->active.count(body->id()), c.engaged ? 1u : 0u);
    // Several cases use the same spot, so the body goes at once, and clearing the registry drops
    // the entry an engaged case has made.
    body->free_now();
    g->encounter_pacing->active.clear();
  }
}

// The camp centre is at z = 8 on this line, so 1.5 m takes the player from 13 m to 11.5 m, inside
// the 12 m sanctuary. The first update has to start a wind-up, or the second would have nothing to
// cancel.
TEST_F(CreatureScene, PreyInTheCampBreaksOffAndCancelsTheWindUp) {
  flat(-4.0, -4.0);
  flat(-4.0, -12.0);
  const Vec3 home = ground(-4, -16);
  auto* body = creature(ground(-4, -7));
  game::EnemyState s;
  s.level = 3;
  s.detect_range = 20.0;
  put_player(ground(-4, -5));  // 13 m from camp
  wb::update(*g, s, body, home, "Ember Raptor", kTick);
  ASSERT_TRUE(s.engaged);
  ASSERT_GT(s.windup, 0.0) << "2 m: the wind-up begins";
  put_player(ground(-4, -3.5));  // 11.5 m from camp
  wb::update(*g, s, body, home, "Ember Raptor", kTick);
  EXPECT_FALSE(s.engaged);
  EXPECT_DOUBLE_EQ(s.windup, -1.0);
  const Vec3 v = body->velocity();
  EXPECT_NEAR(std::hypot(v.x, v.z), 1.0, 1e-4);
  EXPECT_LT(v.z, 0.0f) << "walking home";
}

TEST_F(CreatureScene, ACreatureOffDryLandGoesBackNearHome) {
  const double z = -100.0;
  const double rc = EnvironmentArt::river_center(z);
  flat(rc, z);
  auto* body = creature(Vec3(float(rc), 1.0f, float(z)));
  // A velocity is set so that a move without a reset would show: the body would arrive still
  // falling at about 5 m/s.
  body->set_velocity(Vec3(3, -5, 3));
  game::EnemyState s;
  const Vec3 home = ground(-40, -40);
  wb::update(*g, s, body, home, "Ember Raptor", kTick);
  const Vec3 at = body->global_position();
  EXPECT_NEAR(at.x, -40.0f, 0.05f);
  EXPECT_NEAR(at.z, -40.0f, 0.05f);
  EXPECT_GT(body->velocity().y, -0.5f) << "the fall was cleared";
}

// A creature more than 2 m below the ground under it (fallen over the island's edge)
// goes back to its dry home with no fall left; one a little lower stays.
TEST_F(CreatureScene, ACreatureFallenOutOfTheWorldGoesBackHome) {
  struct Case {
    double below;
    bool rescued;
  };
  const Vec3 home = ground(-40, -40);
  // 2.5 and 1.5 lie either side of the 2 m limit. The starting spot is about 22.6 m from home, so
  // a rescue can't be mistaken for staying put.
  for (const Case c : {Case{2.5, true}, Case{40.0, true}, Case{1.5, false}}) {
    SCOPED_TRACE(c.below);
    auto* body = creature(Vec3(-24.0f, float(kGround - c.below), -24.0f));
    body->set_velocity(Vec3(0, -12, 0));
    game::EnemyState s;
    wb::update(*g, s, body, home, "Ember Raptor", kTick);
    const Vec3 at = body->global_position();
    if (c.rescued) {
      EXPECT_LT(glm::distance(at, wb::safe_home(*art, home)), 0.05f);
      EXPECT_GT(body->velocity().y, -0.5f) << "the fall was cleared";
    } else {
      EXPECT_NEAR(at.x, -24.0f, 0.05f);
      EXPECT_LT(at.y, float(kGround) - 1.0f);
    }
    body->queue_free();
    ticks(1);
  }
}

TEST_F(CreatureScene, ACreatureNeverWalksIntoWater) {
  const double z = -100.0;
  const double rc = EnvironmentArt::river_center(z);
  flat(rc - 9.6, z);
  // At 9.6 m from the river's centre the creature itself is on dry land, so the rescue tested
  // above does not step in and the probe ahead decides.
  auto* body = creature(Vec3(float(rc - 9.6), 1.0f, float(z)));
  game::EnemyState s;
  // Home lies across the river: the probe ahead is in the band, so it stands.
  wb::update(*g, s, body, Vec3(float(rc + 20), 1.0f, float(z)), "Ember Raptor", kTick);
  EXPECT_NEAR(std::hypot(body->velocity().x, body->velocity().z), 0.0, 1e-6);
  wb::update(*g, s, body, ground(-40, -40), "Ember Raptor", kTick);
  EXPECT_NEAR(std::hypot(body->velocity().x, body->velocity().z), 1.0, 1e-4) << "away from the water it walks";
}

TEST_F(CreatureScene, TheStrikeLandsOnPreyInTheArcAndMissesPreyThatSteppedAside) {
  for (bool dodge : {false, true}) {
    SCOPED_TRACE(dodge ? "dodge" : "stand");
    const Vec3 at = ground(-40, -40);
    auto* body = creature(at);
    game::EnemyState s;
    s.level = 3;
    // A wind-up of 0.25 s takes about 15 steps of 1/60 s. The limit of 60 steps below ends the
    // loop if no strike comes, and the ASSERT after it reports that.
    s.attack_windup = 0.25;
    s.body = body->id();
    put_player(at + Vec3(1.5f, 0.0f, 0.0f));
    wb::update(*g, s, body, at, "Ember Raptor", kTick);
    ASSERT_GT(s.windup, 0.0);
    EXPECT_NEAR(s.attack_direction.x, 1.0f, 1e-5);
    // The dodge keeps the distance of 1.5 m and changes the bearing by 90 degrees.
    // attack_direction was fixed when the wind-up began, so the miss comes from the arc, not from
    // reach.
    if (dodge) put_player(at + Vec3(0.0f, 0.0f, -1.5f));
    wb::StepResult r;
    int steps = 0;
    while (!r.strike && steps++ < 60) {
      // The prey is pinned where the test puts it, whatever the physics did.
      put_player(at + (dodge ? Vec3(0.0f, 0.0f, -1.5f) : Vec3(1.5f, 0.0f, 0.0f)));
      r = wb::update(*g, s, body, at, "Ember Raptor", kTick);
      EXPECT_FALSE(r.moved) << "a winding-up creature stands";
    }
    ASSERT_TRUE(r.strike);
    EXPECT_EQ(r.landed, !dodge);
    // A yaw of 0 faces -z, so facing +x takes -pi/2 = -1.5708. The dodge case ends at the same
    // yaw: the creature does not turn after its prey during the wind-up.
    EXPECT_NEAR(body->rotation().y, -1.5708f, 0.05f) << "turned toward the fixed direction";
    EXPECT_DOUBLE_EQ(s.recovery, s.attack_recovery);
    EXPECT_NE(g->find_child(game::enemy_combat_fx::SWIPE_NAME, false), nullptr) << "the swipe shows either way";
    body->free_now();
  }
}

// Entries 0 and 1 form pack 1, entries 2 and 3 pack 2. Entry 4 shares the id 1 but has pack false,
// so a matching id must not be enough to receive an alert.
TEST(CreaturePacks, AnEngagedPackMemberAlertsItsMatesOnly) {
  std::vector<game::EnemyState> list(5);
  for (int i = 0; i < 4; ++i) {
    list[i].pack = true;
    list[i].pack_id = i < 2 ? 1 : 2;
  }
  list[4].pack_id = 1;  // not a pack member: never alerted
  wb::alert_pack(list, list[0]);
  EXPECT_DOUBLE_EQ(list[0].alert, 6.0);
  EXPECT_DOUBLE_EQ(list[1].alert, 6.0);
  EXPECT_DOUBLE_EQ(list[2].alert, 0.0);
  EXPECT_DOUBLE_EQ(list[4].alert, 0.0);
  wb::alert_pack(list, list[4]);
  EXPECT_DOUBLE_EQ(list[2].alert, 0.0) << "a lone creature alerts no one";
}

// The registry keeps body ids and a copy of the record, so an owner's list of
// records may grow (and move them) while their encounters run.
TEST_F(CreatureScene, TheEncounterRegistryOutlivesItsOwnersListGrowing) {
  std::vector<game::EnemyState> records(1);
  records[0].level = 7;
  records[0].detect_range = 20.0;
  auto* body = creature(ground(-40, -40));
  records[0].body = body->id();
  put_player(ground(-40, -44));
  wb::update(*g, records[0], body, ground(-40, -40), "Ember Raptor", kTick);
  ASSERT_EQ(g->encounter_pacing->active.count(body->id()), 1u);
  // Growing to 65 entries makes the vector reallocate, so a pointer to records[0] kept from the
  // first update would now dangle.
  for (int i = 0; i < 64; ++i) records.emplace_back();  // the first record moves
  records[0].level = 9;
  wb::update(*g, records[0], body, ground(-40, -40), "Ember Raptor", kTick);
  // The second update overwrites the stored copy, level 7 becoming 9. The controller is not given
  // this vector, so its recommended level of 9 comes by way of the registry.
  EXPECT_EQ(g->encounter_pacing->active[body->id()].record.level, 9);
  EXPECT_EQ(g->recommended_level(), 9);
  records.clear();
  g->encounter_pacing->step(kTick);
  EXPECT_EQ(g->encounter_pacing->active.count(body->id()), 1u) << "the body lives on";
}

// allow decides whether a creature may engage and, if so, stores a copy of its record; step ages
// that entry and note refreshes the copy. The refusals come first, while the registry is empty, so
// the entry can be traced to the one accepted call.
TEST_F(CreatureScene, EncounterGateRefusesTheCampAndAgesLostEncounters) {
  game::EncounterPacing* gate = g->encounter_pacing;
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->game, g);
  auto* body = creature(ground(-40, -40));
  game::EnemyState s;
  s.leash = 24.0;

  put_player(Vec3(-4, 1, 0));
  EXPECT_FALSE(gate->allow(body, s, false, "Ember Raptor")) << "prey in the sanctuary";
  EXPECT_TRUE(gate->active.empty());
  put_player(ground(-40, -45));
  s.retreat = true;
  EXPECT_FALSE(gate->allow(body, s, false, "Ember Raptor"));
  s.retreat = false;
  s.hp = 0.0;
  EXPECT_FALSE(gate->allow(body, s, true, "Ember Raptor"));
  s.hp = 50.0;
  EXPECT_TRUE(gate->allow(body, s, false, "Ember Raptor"));
  ASSERT_EQ(gate->active.count(body->id()), 1u);
  EXPECT_DOUBLE_EQ(gate->active[body->id()].record.hp, 50.0);

  // Prey 30 m away: lost for just over 5 seconds ends the encounter.
  put_player(ground(-40, -10));
  // 299 steps make 4.983 s, just under the limit, so the entry must still be there with its lost
  // time summed up.
  for (int i = 0; i < 299; ++i) gate->step(kTick);
  ASSERT_EQ(gate->active.count(body->id()), 1u);
  EXPECT_NEAR(gate->active[body->id()].lost, 299 * kTick, 1e-9);
  // Coming back within the leash resets it.
  put_player(ground(-40, -30));
  gate->step(kTick);
  EXPECT_DOUBLE_EQ(gate->active[body->id()].lost, 0.0);
  // Locked controls freeze the registry.
  put_player(ground(-40, -10));
  // 400 steps are 6.7 s, enough to end the encounter if its time were running.
  g->player->controls_locked = true;
  for (int i = 0; i < 400; ++i) gate->step(kTick);
  EXPECT_DOUBLE_EQ(gate->active[body->id()].lost, 0.0);
  g->player->controls_locked = false;
  // Counting starts from zero again. 302 steps are 5.03 s, far enough over the limit that rounding
  // in the summed ticks can't decide the result.
  for (int i = 0; i < 302; ++i) gate->step(kTick);
  EXPECT_EQ(gate->active.count(body->id()), 0u);

  // Death, hiding and a freed body end entries too; the controller's own tick ages them.
  auto* b2 = creature(ground(-40, -42), "Second");
  auto* b3 = creature(ground(-40, -44), "Third");
  game::EnemyState s2, s3;
  put_player(ground(-40, -45));
  ASSERT_TRUE(gate->allow(body, s, false, ""));
  ASSERT_TRUE(gate->allow(b2, s2, false, ""));
  ASSERT_TRUE(gate->allow(b3, s3, false, ""));
  // Zeroing s.hp does not reach the registry, which holds a copy, so note has to pass the death
  // on. The other two endings show in the body itself: hidden, or gone.
  s.hp = 0.0;
  gate->note(body, s);  // as the behaviour step does
  b2->hide();
  b3->free_now();
  ticks(1);
  EXPECT_TRUE(gate->active.empty());
}
