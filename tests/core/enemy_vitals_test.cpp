/*
 * Checks the rules for a creature's health, stamina and overhead display, and how they are saved
 * and restored. An EnemyState gets its first vitals from prepare or apply, then hits and updates
 * change its numbers. display copies those numbers onto nodes under a body, while snapshot_json
 * and restore carry them through JSON. Health is restored as a share of the maximum, so the
 * expected numbers depend on the level and role given to the record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/enemy_levels.h"
#include "core/enemy_vitals.h"
#include "engine/physics/collision_shape_3d.h"

using game::EnemyState;
using game::VitalsSnapshot;
namespace el = game::enemy_levels;
namespace ev = game::enemy_vitals;

namespace {

EnemyState creature(int level, const char* role) {
  EnemyState s;
  // Health is set to 1 before apply, which then raises it to the full amount for the level and
  // role, such as 104 for a level-3 raptor.
  s.hp = 1;
  el::apply(s, level, role);
  return s;
}

// A level-3 raptor (104 health) half hurt, tired and recently hit.
EnemyState wounded_raptor() {
  EnemyState s = creature(3, "raptor");
  s.hp = 52;
  s.stamina = 30;
  s.last_hit = 1;
  return s;
}

engine::Json doc(const char* text) {
  auto r = engine::parse_json(text);
  EXPECT_TRUE(r) << text;
  // A text that does not parse fails the test but still yields a default value, so the caller can
  // run on.
  return r ? *r : engine::Json();
}

// A body with the things display resizes: a model found by name, a collider directly under the
// body and one a level deeper. The direct collider starts with an uneven scale, so a lost or
// overwritten axis shows.
struct Body {
  engine::Node3D root{"Body"};
  engine::Node3D* model;
  engine::Node3D* shape;
  engine::Node3D* nested_shape;
  Body() {
    model = root.add<engine::Node3D>("FantasyEnemyModel");
    shape = root.add<engine::CollisionShape3D>("Shape");
    shape->set_scale({1.0f, 2.0f, 0.5f});
    auto* holder = root.add<engine::Node3D>("Legs");
    nested_shape = holder->add<engine::CollisionShape3D>();
  }
};

engine::Node3D* vitals_of(engine::Node& body) { return body.find_child_of<engine::Node3D>("EnemyVitals", false); }

}  // namespace

TEST(EnemyVitals, PrepareGivesFirstVitalsOnlyOnce) {
  struct Case {
    const char* what;
    double hp;
    bool claimed;
    double maximum;
    double want_hp;
  };
  const Case cases[] = {
      {"fresh creature starts full", 1, false, 120, 120},
      {"seeded 0 starts defeated", 0, false, 230, 0},
      {"claimed starts defeated", 50, true, 230, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnemyState s;
    s.hp = c.hp;
    s.reward_claimed = c.claimed;
    s.stamina = 3;
    s.retreat = true;
    s.last_hit = 2;
    // The leftovers set above must be wiped: a record with no max_hp yet gets full stamina, no
    // retreat and no recent hit, even when it starts defeated.
    ev::prepare(s, c.maximum);
    EXPECT_EQ(s.max_hp, c.maximum);
    EXPECT_EQ(s.hp, c.want_hp);
    EXPECT_EQ(s.stamina, 100);
    EXPECT_FALSE(s.retreat);
    EXPECT_EQ(s.last_hit, 0);
  }
  // This record already has its max_hp from apply, so prepare must keep the 17 health and 4
  // stamina instead of refilling them.
  EnemyState s = creature(3, "raptor");
  s.hp = 17;
  s.stamina = 4;
  ev::prepare(s);
  EXPECT_EQ(s.max_hp, 104);
  EXPECT_EQ(s.hp, 17);
  EXPECT_EQ(s.stamina, 4);
  EnemyState d;
  ev::prepare(d);
  EXPECT_EQ(d.max_hp, 230);
}

TEST(EnemyVitals, LevelGapScaling) {
  struct Case {
    int creature, attacker;
    double factor;
  };
  // Each level the creature stands above the attacker multiplies the damage by 0.68, down to a
  // floor of 0.12: three levels give 0.68 x 0.68 x 0.68 = 0.314432, while six would give about
  // 0.099 and stop at 0.12. A creature below the attacker's level takes plain damage, with no
  // bonus.
  const Case cases[] = {
      {5, 5, 1.0},        {1, 50, 1.0},          {6, 5, 0.68},     {7, 5, 0.4624},  {8, 5, 0.314432},
      {9, 5, 0.21381376}, {10, 5, 0.1453933568}, {11, 5, 0.12},    {50, 1, 0.12},   {12, 0, 0.12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.creature) + " vs " + std::to_string(c.attacker));
    EXPECT_NEAR(ev::level_factor(c.creature, c.attacker), c.factor, 1e-12);
    EnemyState s = creature(c.creature, "wolf");
    EXPECT_NEAR(ev::level_scaled_damage(s, 20, c.attacker), 20 * c.factor, 1e-9);
    const double before = s.hp;
    // player_hit returns the scaled damage and takes the same amount off the health: at level 8
    // against 5, a blow of 20 costs 6.28864.
    EXPECT_NEAR(ev::player_hit(s, 20, c.attacker), 20 * c.factor, 1e-9);
    EXPECT_NEAR(s.hp, before - 20 * c.factor, 1e-9);
  }
}

TEST(EnemyVitals, CounterBonusOncePerRecoveryWindow) {
  EnemyState s = creature(10, "wolf");
  EXPECT_DOUBLE_EQ(ev::melee_hit(s, 30, 10), 30);  // not recovering: no bonus
  EXPECT_FALSE(s.counter_used);

  s.recovery = 0.5;
  // In recovery the blow counts one and a half times, 30 x 1.5 = 45, and counter_used then holds
  // the next one to 30.
  EXPECT_DOUBLE_EQ(ev::melee_hit(s, 30, 12), 45);
  EXPECT_TRUE(s.counter_used);
  EXPECT_DOUBLE_EQ(ev::melee_hit(s, 30, 12), 30);
  // The next wind-up clears the flag and the bonus is there again.
  s.counter_used = false;
  // With no attacker level given, no level gap reduces the blow.
  EXPECT_DOUBLE_EQ(ev::melee_hit(s, 30), 45);
  EXPECT_DOUBLE_EQ(s.hp, 367 - 45 - 30 - 45 - 30);

  // Arrows and minions never counter.
  s.counter_used = false;
  EXPECT_DOUBLE_EQ(ev::player_hit(s, 30, 10), 30);
  EXPECT_FALSE(s.counter_used);

  // The bonus comes before the level gap.
  EnemyState high = creature(13, "wolf");
  high.recovery = 0.2;
  // Both rules act on one blow: 30 becomes 45, and the gap of three levels cuts that to about
  // 14.15.
  EXPECT_NEAR(ev::melee_hit(high, 30, 10), 45 * 0.314432, 1e-9);
}

TEST(EnemyVitals, HitsNeverGoBelowZeroNorHeal) {
  EnemyState s = creature(3, "raptor");
  s.retreat = true;
  ev::hit(s, 10);
  EXPECT_EQ(s.hp, 94);
  EXPECT_EQ(s.last_hit, 3);
  EXPECT_FALSE(s.retreat);

  // A negative amount must not heal, and NaN must not get into the health, where later comparisons
  // with it would fail.
  for (double bad : {-50.0, std::numeric_limits<double>::quiet_NaN()}) {
    ev::hit(s, bad);
    EXPECT_EQ(s.hp, 94);
  }
  EXPECT_DOUBLE_EQ(ev::melee_hit(s, 500), 500);  // the dealt damage is what was struck
  EXPECT_EQ(s.hp, 0.0);
  EXPECT_FALSE(s.alive());
  // Infinite damage to a creature already at 0 must leave it at 0, not below.
  ev::hit(s, std::numeric_limits<double>::infinity());
  EXPECT_EQ(s.hp, 0.0);
}

TEST(EnemyVitals, UpdateCountsDownAndRegeneratesStamina) {
  EnemyState s = creature(3, "raptor");
  s.stamina = 0;
  s.last_hit = 3;
  // Adding 240 small steps gathers rounding error, which could leave the stamina just under the
  // strike cost, so the check below asks for equality. The 3 seconds of last_hit run out on the
  // way and stop at 0.
  for (int i = 0; i < 240; ++i) ev::update(s, 1.0 / 60.0, 5.0);  // four seconds at 60 Hz
  EXPECT_EQ(s.stamina, ev::STRIKE_STAMINA);  // exactly enough for a strike, not a hair short
  EXPECT_EQ(s.last_hit, 0);
  // One huge step must not overshoot: stamina stops at 100.
  ev::update(s, 100, 0);
  EXPECT_EQ(s.stamina, 100);

  // A defeated creature does not regain stamina; its provocation still runs out.
  EnemyState dead = creature(3, "raptor");
  dead.hp = 0;
  dead.stamina = 10;
  dead.last_hit = 1;
  ev::update(dead, 0.5, 0);
  EXPECT_EQ(dead.stamina, 10);
  EXPECT_EQ(dead.last_hit, 0.5);
}

TEST(EnemyVitals, DisplayBuildsTheOverheadVitalsOnce) {
  Body b;
  EnemyState s = creature(12, "alpha");  // model scale 1.495
  // 284 is half of this creature's full health, so the health bar's x scale below is 0.5 times the
  // model scale.
  s.hp = 284;
  s.stamina = 40;
  ev::display(&b.root, s, "Dread Wolf Alpha");

  engine::Node3D* vitals = vitals_of(b.root);
  ASSERT_NE(vitals, nullptr);
  auto* title = vitals->find_child_of<engine::Label3D>("Title", false);
  auto* health = vitals->find_child_of<engine::Sprite3D>("Health", false);
  auto* stamina = vitals->find_child_of<engine::Sprite3D>("Stamina", false);
  ASSERT_TRUE(title && health && stamina);
  EXPECT_EQ(title->text, "Lv. 12");  // the title argument is not shown
  EXPECT_TRUE(title->fixed_size);
  EXPECT_TRUE(title->billboard);
  EXPECT_EQ(title->vertical_alignment, engine::Label3D::VAlign::Bottom);
  EXPECT_EQ(title->visibility_range_end, 60.0f);
  EXPECT_TRUE(vitals->visible());
  // The default height grows with the model: 2.1 x 1.495 = 3.1395.
  EXPECT_NEAR(vitals->position().y, 2.1 * 1.495, 1e-5);
  EXPECT_NEAR(health->scale().x, 0.5 * 1.495, 1e-5);
  EXPECT_TRUE(health->billboard && stamina->billboard);
  ASSERT_TRUE(health->texture && health->texture->image());
  EXPECT_EQ(health->texture->width(), 100);
  EXPECT_EQ(health->texture->height(), 7);
  EXPECT_EQ(health->texture->image()->get_pixel(50, 3), engine::Color(1, 1, 1, 1));
  EXPECT_NEAR(stamina->scale().x, 0.4 * 1.495, 1e-5);
  // The gap between the bars is not multiplied by the model scale.
  EXPECT_NEAR(stamina->position().y, health->position().y - 0.12f, 1e-6);
  // The stamina bar's width is kept up to date even while the bar is hidden.
  EXPECT_FALSE(stamina->visible());
  EXPECT_EQ(b.model->scale(), engine::Vec3(1.495f));

  // Later displays update the same nodes.
  b.root.set_meta("vitals_height", 3.0);
  // A height stored on the body replaces the default at the next display. Only the level number
  // changes here; without apply the model scale stays 1.495, so the result is 3 x 1.495 = 4.485.
  s.level = 13;
  ev::display(&b.root, s, "");
  // Model, shape, legs and one vitals node make four; a second vitals node would make five.
  EXPECT_EQ(b.root.child_count(), 4u);
  EXPECT_EQ(vitals->child_count(), 3u);
  EXPECT_EQ(vitals_of(b.root), vitals);
  EXPECT_EQ(title->text, "Lv. 13");
  EXPECT_NEAR(vitals->position().y, 3.0 * 1.495, 1e-5);

  ev::display(nullptr, s, "");  // a missing body is ignored
}

TEST(EnemyVitals, KillingBlowHidesTheDisplay) {
  Body b;
  EnemyState s = creature(3, "raptor");
  ev::display(&b.root, s, "");
  ASSERT_TRUE(vitals_of(b.root)->visible());
  ev::melee_hit(s, s.hp + 25);
  EXPECT_EQ(s.hp, 0.0);
  ev::display(&b.root, s, "");
  EXPECT_FALSE(vitals_of(b.root)->visible());
  // The bar keeps a sliver of width rather than collapsing to nothing.
  EXPECT_NEAR(vitals_of(b.root)->find_child_of<engine::Sprite3D>("Health")->scale().x, 0.001f * 1.64f, 1e-6);
}

TEST(EnemyVitals, ColliderScaleNeverCompounds) {
  Body b;
  EnemyState s = creature(15, "raptor");  // 2.18
  // Scaling the last result again would give 2 x 2.18 x 2.18, about 9.5, on the y axis after two
  // calls. The base scale kept as metadata holds it at 4.36.
  for (int i = 0; i < 5; ++i) ev::display(&b.root, s, "");
  EXPECT_NEAR(b.shape->scale().x, 2.18f, 1e-5);
  EXPECT_NEAR(b.shape->scale().y, 4.36f, 1e-5);
  EXPECT_NEAR(b.shape->scale().z, 1.09f, 1e-5);
  EXPECT_NEAR(b.nested_shape->scale().y, 2.18f, 1e-5);
  EXPECT_EQ(b.shape->get_meta<engine::Vec3>("base_scale"), engine::Vec3(1.0f, 2.0f, 0.5f));

  // Re-levelled smaller: scaled from the remembered base, not from the last result.
  el::apply(s, 1, "wolf");  // 1.0
  ev::display(&b.root, s, "");
  EXPECT_EQ(b.shape->scale(), engine::Vec3(1.0f, 2.0f, 0.5f));

  // Sizes outside 1..2.2 are clamped.
  struct Case {
    double model_scale;
    float want;
  };
  // The scale is written directly, past apply, so that display's own limits are tested. NaN
  // compares false with every number, so a plain range check could let it through; it must land on
  // 1.
  for (Case c : {Case{0.2, 1.0f}, Case{9.0, 2.2f}, Case{std::nan(""), 1.0f}}) {
    s.model_scale = c.model_scale;
    ev::display(&b.root, s, "");
    EXPECT_NEAR(b.model->scale().x, c.want, 1e-6) << c.model_scale;
    EXPECT_NEAR(b.shape->scale().y, 2.0f * c.want, 1e-6) << c.model_scale;
  }
}

TEST(EnemyVitals, CopiedBodyKeepsItsBaseScale) {
  Body b;
  EnemyState s = creature(50, "raptor");  // 2.2
  ev::display(&b.root, s, "");
  // The copy is taken after a display, when the collider already stands at 4.4. It has to bring
  // the stored base scale with it, or 4.4 would be taken for the base and grow to 9.68.
  std::unique_ptr<engine::Node> copy = b.root.duplicate();
  auto* copy3d = dynamic_cast<engine::Node3D*>(copy.get());
  ASSERT_NE(copy3d, nullptr);
  for (int i = 0; i < 3; ++i) ev::display(copy3d, s, "");
  auto* shape = copy->find_child_of<engine::Node3D>("Shape", false);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->class_name(), std::string("CollisionShape3D"));
  EXPECT_NEAR(shape->scale().y, 4.4f, 1e-5);
  // The copy reuses its copied overhead display instead of adding a second one.
  EXPECT_EQ(copy->child_count(), b.root.child_count());
  ASSERT_NE(vitals_of(*copy), nullptr);
  EXPECT_NE(vitals_of(*copy)->find_child_of<engine::Label3D>("Title", false), nullptr);
}

TEST(EnemyVitals, PackWolfModelUnderAnotherNameKeepsItsSize) {
  engine::Node3D body("Wolf");
  auto* model = body.add<engine::Node3D>("WolfModel");
  model->set_scale(engine::Vec3(0.8f));
  // The model is found by its name, so a child called WolfModel is not resized.
  ev::display(&body, creature(10, "wolf"), "");
  EXPECT_EQ(model->scale(), engine::Vec3(0.8f));
}

TEST(EnemyVitals, RecordHoldsBodiesById) {
  EnemyState s;
  {
    engine::Node3D body("Raptor");
    s.body = body.id();
    EXPECT_EQ(s.body_node(), &body);
  }
  EXPECT_EQ(s.body_node(), nullptr);  // freed: gone, not dangling
  engine::Node3D chunk_enemy("ChunkRaptor");
  // The body id no longer leads to a node, so body_node falls back to the node id.
  s.node = chunk_enemy.id();
  EXPECT_EQ(s.body_node(), &chunk_enemy);
}

TEST(VitalsSnapshot, WritesExactlyTheSavedKeys) {
  EnemyState s = creature(7, "wolf");
  s.hp = 130;
  s.stamina = 55;
  s.last_hit = 1.5;
  s.retreat = true;
  engine::Json j = ev::snapshot_json(s);
  EXPECT_EQ(j, doc(R"({"hp":130,"max_hp":260,"stamina":55,"retreat":true,"last_hit":1.5,
                       "reward_claimed":false,"level":7})"));

  // A record without full health writes 0 for it; the flag written as 0 reads back false.
  EnemyState bare;
  j = ev::snapshot_json(bare);
  EXPECT_EQ(j["max_hp"], 0.0);
  EXPECT_EQ(j["level"], 1);
  VitalsSnapshot zero_flags = VitalsSnapshot::from_json(doc(R"({"retreat":0,"reward_claimed":0})"));
  EXPECT_EQ(zero_flags.retreat, false);
  EXPECT_EQ(zero_flags.reward_claimed, false);
  // An unset claim is written as the number 0, not as false, which is why reading has to accept a
  // number for a flag.
  EXPECT_EQ(VitalsSnapshot{}.to_json()["reward_claimed"], 0);
}

TEST(VitalsSnapshot, RoundTrip) {
  EnemyState s = creature(12, "raptor");
  s.hp = 98;
  s.stamina = 12.5;
  s.last_hit = 2.25;
  s.reward_claimed = false;
  // Going through text tests the written form too, not just the Json value in memory.
  std::string text = engine::write_json(ev::snapshot_json(s));

  EnemyState fresh = creature(12, "raptor");
  ev::restore(fresh, doc(text.c_str()));
  EXPECT_DOUBLE_EQ(fresh.hp, 98);
  EXPECT_EQ(fresh.stamina, 12.5);
  EXPECT_EQ(fresh.last_hit, 2.25);
  EXPECT_FALSE(fresh.retreat);
  EXPECT_FALSE(fresh.reward_claimed);
  EXPECT_EQ(fresh.level, 12);
}

TEST(VitalsSnapshot, RestoreKeepsTheShareAndTheSavedLevel) {
  const char* saved = R"({"hp":50,"max_hp":200,"level":12})";
  EnemyState same = creature(12, "raptor");
  ASSERT_EQ(same.max_hp, 392);
  // Health comes back as a share of the record's own maximum: 50 / 200 is a quarter, and a quarter
  // of 392 is 98.
  ev::restore(same, doc(saved));
  EXPECT_DOUBLE_EQ(same.hp, 98);

  // Spawned at another level: re-levelled to the saved one first, then given its share.
  EnemyState other = creature(4, "raptor");
  ev::restore(other, doc(saved));
  EXPECT_EQ(other.level, 12);
  EXPECT_EQ(other.max_hp, 392);
  EXPECT_DOUBLE_EQ(other.hp, 98);
  // The detection range shows that the whole profile was applied again, not just the level number.
  EXPECT_EQ(other.detect_range, el::profile(12, "raptor").detect_range);

  // Without a role the record cannot be re-levelled and keeps its own profile.
  EnemyState roleless;
  ev::prepare(roleless, 230);
  ev::restore(roleless, doc(saved));
  EXPECT_EQ(roleless.level, 1);
  // A quarter of the record's own 230.
  EXPECT_DOUBLE_EQ(roleless.hp, 57.5);
}

TEST(VitalsSnapshot, RestoreChecksEverySavedValue) {
  // Each case restores onto wounded_raptor().
  struct Case {
    const char* what;
    const char* json;
    double hp, stamina, last_hit;
    bool retreat, claimed;
    int level;
  };
  // As soon as one saved key is usable, missing ones take defaults: stamina 100, no last hit, no
  // retreat. Health instead stays at 52 of 104, and a missing claim becomes true only when health
  // ends at 0. Values out of range are pulled in: level 900 becomes 50, a last hit of 99 becomes
  // 3, and a share of 3 / 1 becomes the full 104.
  const Case cases[] = {
      {"all absent but one key", R"({"last_hit":2})", 52, 100, 2, false, false, 3},
      {"overfull share", R"({"hp":500,"max_hp":100})", 104, 100, 0, false, false, 3},
      {"negative health", R"({"hp":-20,"max_hp":100})", 0, 100, 0, false, true, 3},
      {"max_hp 0 counts as 1", R"({"hp":0.5,"max_hp":0})", 52, 100, 0, false, false, 3},
      {"max_hp negative counts as 1", R"({"hp":3,"max_hp":-8})", 104, 100, 0, false, false, 3},
      {"stamina and last_hit clamped", R"({"stamina":250,"last_hit":-4})", 52, 100, 0, false, false, 3},
      {"stamina below 0", R"({"stamina":-1,"last_hit":99})", 52, 0, 3, false, false, 3},
      {"level clamped high", R"({"level":900,"hp":1,"max_hp":1})", 1608, 100, 0, false, false, 50},
      {"level clamped low", R"({"level":-7,"hp":1,"max_hp":2})", 20, 100, 0, false, false, 1},
      {"level as a real", R"({"level":12.0,"hp":1,"max_hp":4})", 98, 100, 0, false, false, 12},
      {"flags stored as numbers", R"({"retreat":1,"reward_claimed":0})", 52, 100, 0, true, false, 3},
      {"claimed stays claimed", R"({"hp":10,"max_hp":10,"reward_claimed":true})", 104, 100, 0, false, true, 3},
      {"absent claim follows health", R"({"hp":0,"max_hp":10})", 0, 100, 0, false, true, 3},
      {"wrong types are absent", R"({"hp":"10","max_hp":[1],"stamina":true,"retreat":"yes","last_hit":null,
          "reward_claimed":{},"level":3})", 52, 100, 0, false, false, 3},
      {"wrong-typed level", R"({"level":"12","stamina":40})", 52, 40, 0, false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new record for each case keeps one case from leaking into the next.
    EnemyState s = wounded_raptor();
    ev::restore(s, doc(c.json));
    EXPECT_DOUBLE_EQ(s.hp, c.hp);
    EXPECT_EQ(s.stamina, c.stamina);
    EXPECT_EQ(s.last_hit, c.last_hit);
    EXPECT_EQ(s.retreat, c.retreat);
    EXPECT_EQ(s.reward_claimed, c.claimed);
    EXPECT_EQ(s.level, c.level);
  }
}

TEST(VitalsSnapshot, EmptyOrUnusableSnapshotLeavesTheRecord) {
  // Not an object, no saved key, or no saved key of a usable type: nothing to restore.
  for (const char* text : {"{}", "null", "[]", "5", "\"hp\"", R"({"unknown":1})",
                           R"({"hp":"x","stamina":null,"retreat":"true","level":[12]})"}) {
    SCOPED_TRACE(text);
    EnemyState s = wounded_raptor();
    // With no usable key even the defaults stay away: stamina must remain 30, where a single
    // usable key would have reset it to 100. Retreat is set so that a reset to false would show.
    s.retreat = true;
    ev::restore(s, doc(text));
    EXPECT_EQ(s.hp, 52);
    EXPECT_EQ(s.stamina, 30);
    EXPECT_EQ(s.last_hit, 1);
    EXPECT_TRUE(s.retreat);
    EXPECT_FALSE(s.reward_claimed);
  }
}
