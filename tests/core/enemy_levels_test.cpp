/*
 * Checks how a creature's level and role turn into combat numbers, and how those numbers reach the
 * state record that the game keeps for it. The profile function is held to fixed rows first, then
 * to its limits and to a role it does not know. After that, apply writes a profile into an
 * EnemyState, where health is carried over as a share and the other vitals stay as they were. Some
 * apply tests take their expected values from profile, so a wrong formula shows up in the fixed
 * rows and not there. The last test covers a record that no profile has touched.
 */
#include <gtest/gtest.h>

#include "core/enemy_levels.h"

using game::EnemyState;
namespace el = game::enemy_levels;

namespace {
// Absorbs rounding in the fractional values. Health and damage are whole numbers and are compared
// exactly.
constexpr double kEps = 1e-9;
}

TEST(EnemyLevels, ProfileRowsOfTheGamesCreatures) {
  struct Row {
    int level;
    const char* role;
    double max_hp, damage, scale, detect, leash, speed, range, windup, cooldown, recovery;
  };
  // Values change by a fixed step per level until a limit holds them. Attack range grows by 0.035
  // from 1.8, so level 10 has 1.8 + 9 x 0.035 = 2.115, while level 50 would reach 3.515 and is
  // held at 2.5.
  const Row rows[] = {
      {1, "raptor", 40, 4, 1.55, 40, 89, 4.63, 1.8, 1.25, 2.8, 1.1},
      {3, "raptor", 104, 9, 1.64, 45, 97, 4.79, 1.87, 1.16, 2.65, 1.05},
      {2, "thornback", 65, 7, 1.045, 42.5, 93, 4.4745, 1.835, 1.205, 2.725, 1.075},
      {7, "wolf", 260, 20, 1.27, 55, 113, 5.36, 2.01, 0.98, 2.35, 0.95},
      {10, "wolf", 367, 27, 1.405, 62.5, 125, 5.6, 2.115, 0.845, 2.125, 0.875},
      {12, "alpha", 568, 37, 1.495, 67.5, 133, 5.81, 2.185, 0.755, 1.975, 0.825},
      {15, "raptor", 488, 40, 2.18, 72, 145, 5.75, 2.29, 0.62, 1.75, 0.75},
      {8, "revenant", 216, 120, 1.315, 57.5, 117, 5.6, 2.045, 0.615, 0.945, 0.505},
      {11, "revenant", 295, 120, 1.45, 65, 129, 5.6, 2.15, 0.51, 0.84, 0.46},
      {50, "raptor", 1608, 65, 2.2, 72, 170, 6.8, 2.5, 0.42, 0.7, 0.48},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.level) + " " + r.role);
    el::LevelProfile p = el::profile(r.level, r.role);
    EXPECT_EQ(p.level, r.level);
    EXPECT_EQ(p.role, r.role);
    EXPECT_EQ(p.max_hp, r.max_hp);
    EXPECT_EQ(p.attack_damage, r.damage);
    EXPECT_NEAR(p.model_scale, r.scale, kEps);
    EXPECT_NEAR(p.detect_range, r.detect, kEps);
    EXPECT_NEAR(p.leash, r.leash, kEps);
    EXPECT_NEAR(p.hunt_speed, r.speed, kEps);
    EXPECT_NEAR(p.attack_range, r.range, kEps);
    EXPECT_NEAR(p.attack_windup, r.windup, kEps);
    EXPECT_NEAR(p.attack_cooldown, r.cooldown, kEps);
    EXPECT_NEAR(p.attack_recovery, r.recovery, kEps);
  }
}

TEST(EnemyLevels, LevelIsClampedAndUnknownRolesGetBaseValues) {
  // Out-of-range levels take the nearest end of 1..50.
  EXPECT_EQ(el::profile(-3, "wolf").level, 1);
  // Level 0 is raised to 1 before any formula runs, so it cannot produce values below the first
  // row.
  EXPECT_EQ(el::profile(0, "wolf").max_hp, el::profile(1, "wolf").max_hp);
  EXPECT_EQ(el::profile(999, "alpha").level, 50);
  EXPECT_EQ(el::profile(999, "alpha").max_hp, el::profile(50, "alpha").max_hp);

  // A role without a rule: the raptor's numbers but the ordinary model size.
  el::LevelProfile other = el::profile(15, "boar");
  el::LevelProfile raptor = el::profile(15, "raptor");
  EXPECT_EQ(other.role, "boar");
  EXPECT_EQ(other.max_hp, raptor.max_hp);
  EXPECT_EQ(other.attack_damage, raptor.attack_damage);
  EXPECT_NEAR(other.hunt_speed, raptor.hunt_speed, kEps);
  // The ordinary size at level 15 is 1 + 14 x 0.045 = 1.63; the raptor row above has 0.55 more,
  // 2.18.
  EXPECT_NEAR(other.model_scale, 1.63, kEps);
  // Late levels: the caps hold (revenant damage 120, base damage 65, speed 6.8 before the role).
  EXPECT_EQ(el::profile(1, "revenant").attack_damage, 78);
  EXPECT_EQ(el::profile(50, "alpha").attack_damage, 75);  // 65 x 1.15 = 74.75
  // The wolf's extra 0.25 is added after the speed limit of 6.8, so the result may exceed that
  // limit.
  EXPECT_NEAR(el::profile(50, "wolf").hunt_speed, 7.05, kEps);
  EXPECT_NEAR(el::profile(50, "revenant").attack_windup, 0.28, kEps);
}

// Health is kept as a fraction of the old maximum: 30 of 40 is 0.75, and 0.75 x 104 = 78.
TEST(EnemyLevels, ApplyKeepsTheShareOfHealth) {
  struct Case {
    const char* what;
    double hp;
    std::optional<double> max_hp;
    bool claimed;
    int level;
    const char* role;
    double want_max, want_hp;
  };
  // Without a usable old maximum, hp itself is read as the share and clamped to 0..1, so 1 and 7
  // both start full and 0 starts defeated. A claimed reward overrides everything and forces 0,
  // even from full health.
  const Case cases[] = {
      {"three quarters stay three quarters", 30, 40, false, 3, "raptor", 104, 78},
      {"claimed stays at 0", 40, 40, true, 9, "wolf", el::profile(9, "wolf").max_hp, 0},
      {"claimed without a profile", 1, std::nullopt, true, 12, "alpha", 568, 0},
      {"seeded 1 starts full", 1, std::nullopt, false, 12, "alpha", 568, 568},
      {"seeded 0 starts defeated", 0, std::nullopt, false, 3, "raptor", 104, 0},
      {"overfull health clamps to full", 500, 40, false, 3, "raptor", 104, 104},
      {"negative health is defeated", -5, 40, false, 3, "raptor", 104, 0},
      {"a max_hp of 0 counts as no profile", 7, 0.0, false, 2, "thornback", 65, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnemyState s;
    s.hp = c.hp;
    s.max_hp = c.max_hp;
    s.reward_claimed = c.claimed;
    el::apply(s, c.level, c.role);
    // max_hp is optional, so it must be known to hold a value before it is dereferenced below.
    ASSERT_TRUE(s.max_hp);
    EXPECT_EQ(*s.max_hp, c.want_max);
    EXPECT_DOUBLE_EQ(s.hp, c.want_hp);
    EXPECT_EQ(s.level, c.level);
    EXPECT_EQ(s.role, std::optional<std::string>(c.role));
  }
}

TEST(EnemyLevels, ApplyReplacesEveryProfileFieldAndKeepsTheVitals) {
  EnemyState s;
  s.hp = 1;
  // Values that no profile yields, so a field that apply failed to overwrite would stand out.
  s.attack_damage = 999;
  s.detect_range = 999;
  s.attack_windup = 9;
  s.stamina = 35;
  s.retreat = true;
  s.last_hit = 2;
  el::apply(s, 7, "wolf");
  el::LevelProfile p = el::profile(7, "wolf");
  EXPECT_EQ(s.attack_damage, p.attack_damage);
  // This equality holds above the beginner level only; at level 1 apply stores a shorter range
  // than the profile gives.
  EXPECT_EQ(s.detect_range, p.detect_range);
  EXPECT_EQ(s.model_scale, p.model_scale);
  EXPECT_EQ(s.leash, p.leash);
  EXPECT_EQ(s.hunt_speed, p.hunt_speed);
  EXPECT_EQ(s.attack_range, p.attack_range);
  EXPECT_EQ(s.windup_time(), p.attack_windup);
  EXPECT_EQ(s.cooldown_time(), p.attack_cooldown);
  EXPECT_EQ(s.attack_recovery, p.attack_recovery);
  EXPECT_EQ(s.stamina, 35);
  EXPECT_TRUE(s.retreat);
  EXPECT_EQ(s.last_hit, 2);

  // A fresh record gets the fallback vitals.
  EnemyState fresh;
  el::apply(fresh, 3, "raptor");
  EXPECT_EQ(fresh.stamina, 100);
  EXPECT_FALSE(fresh.retreat);
  EXPECT_EQ(fresh.last_hit, 0);
}

TEST(EnemyLevels, BeginnerCreaturesNoticePreyOnlyClose) {
  struct Case {
    int level;
    double detect;
  };
  // The raptor profile has a detection range of 40 at level 1, but apply stores 10 for levels up
  // to 1. Level 2 takes the profile's 42.5, and level 30 is held at 72.
  for (Case c : {Case{-4, 10}, Case{0, 10}, Case{1, 10}, Case{2, 42.5}, Case{30, 72}}) {
    SCOPED_TRACE(c.level);
    EnemyState s;
    el::apply(s, c.level, "raptor");
    EXPECT_DOUBLE_EQ(s.detect_range, c.detect);
  }
}

TEST(EnemyState, FallbacksOfAnEmptyRecord) {
  EnemyState s;
  EXPECT_EQ(s.level, 1);
  // With no timing in the record these calls choose by level, so raising the level alone, as
  // below, shortens both.
  EXPECT_EQ(s.windup_time(), 1.2);
  EXPECT_EQ(s.cooldown_time(), 2.5);
  s.level = 2;
  EXPECT_EQ(s.windup_time(), 0.8);
  EXPECT_EQ(s.cooldown_time(), 1.8);
  EXPECT_EQ(s.attack_damage, 10);
  EXPECT_EQ(s.detect_range, 4.5);
  EXPECT_EQ(s.leash, 24);
  // -1 means that no wind-up is running; 0 is not used for it.
  EXPECT_EQ(s.windup, -1);
  EXPECT_EQ(s.attack_direction, engine::Vec3(0, 0, -1));
  EXPECT_TRUE(s.pack_active);
  EXPECT_FALSE(s.max_hp);
  EXPECT_EQ(s.body_node(), nullptr);
}
