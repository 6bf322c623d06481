// The attack timer's phases and timings, and the strike's arc.
#include "core/combat_timing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/enemy_vitals.h"

namespace {

using engine::Vec3;
namespace ct = game::combat_timing;
// One step at 60 Hz. 1/60 has no exact binary value, so the tests that compare run-down timers
// exactly step by 0.25 s instead.
constexpr double kTick = 1.0 / 60.0;

// Positive angles turn toward +x: 90 degrees at 1 m gives (1, 0, 0), and 0 degrees gives (0, 0,
// -1).
Vec3 at_angle(double degrees, double distance) {
  const double a = degrees * 3.14159265358979323846 / 180.0;
  // Angle measured from straight ahead (-z).
  return Vec3(float(distance * std::sin(a)), 0.0f, float(-distance * std::cos(a)));
}

// Ticks with fixed prey until a strike; returns the seconds it took (or -1).
double ticks_until_strike(game::EnemyState& s, const Vec3& offset, double limit = 10.0) {
  // Counting starts at kTick, so the result includes the tick that struck. The summed steps carry
  // rounding, which is why callers allow one tick of error.
  for (double t = kTick; t < limit; t += kTick)
    if (ct::tick(s, kTick, true, offset, s.beginner())) return t;
  return -1.0;
}

// Watches the record instead of the return value, because tick returns true for a strike and not
// for the start of a wind-up.
double ticks_until_windup(game::EnemyState& s, const Vec3& offset, double limit = 10.0) {
  for (double t = kTick; t < limit; t += kTick) {
    ct::tick(s, kTick, true, offset, s.beginner());
    if (s.windup > 0.0) return t;
  }
  return -1.0;
}

TEST(CombatTiming, FallbackTimingsOfBeginnerAndSeasonedCreatures) {
  struct Case {
    int level;
    double windup, cooldown;
  };
  // Level 0 shares the beginner timings of level 1; the seasoned ones start at level 2.
  for (const Case c : {Case{1, 1.2, 2.5}, Case{0, 1.2, 2.5}, Case{2, 0.8, 1.8}}) {
    SCOPED_TRACE(c.level);
    game::EnemyState s;
    s.level = c.level;
    const Vec3 prey(0.0f, 0.0f, -1.0f);
    // The tick that starts a wind-up takes nothing off it, so the full 1.2 s, or 72 ticks, still
    // lie ahead of the strike.
    ct::tick(s, kTick, true, prey, s.beginner());
    EXPECT_DOUBLE_EQ(s.windup, c.windup) << "a wind-up begins at once within reach";
    EXPECT_EQ(s.attack_direction, Vec3(0, 0, -1));
    EXPECT_NEAR(ticks_until_strike(s, prey), c.windup, kTick + 1e-9);
    EXPECT_DOUBLE_EQ(s.windup, -1.0);
    EXPECT_DOUBLE_EQ(s.cooldown, c.cooldown);
    EXPECT_DOUBLE_EQ(s.recovery, ct::RECOVERY);
    EXPECT_DOUBLE_EQ(s.stamina, 80.0);
    // The cooldown (longer than the recovery) keeps the next wind-up away.
    EXPECT_NEAR(ticks_until_windup(s, prey), c.cooldown, kTick + 1e-9);
  }
}

TEST(CombatTiming, RecordTimingsWinAndTheStrikeCostsStamina) {
  game::EnemyState s;
  s.level = 5;
  s.attack_windup = 0.5;
  s.attack_cooldown = 0.75;
  s.attack_recovery = 1.0;
  s.stamina = 30.0;
  s.counter_used = true;
  const Vec3 prey(1.0f, 0.0f, 0.0f);
  // The level 5 fallback would be 0.8 s; the record's 0.5 s is used, so the strike falls on the
  // second 0.25 s tick after this one.
  ct::tick(s, 0.25, true, prey, false);
  EXPECT_DOUBLE_EQ(s.windup, 0.5);
  EXPECT_FALSE(s.counter_used) << "a new wind-up makes the counter bonus available again";
  EXPECT_EQ(s.attack_direction, Vec3(1, 0, 0));
  EXPECT_FALSE(ct::tick(s, 0.25, true, prey, false));
  EXPECT_TRUE(ct::tick(s, 0.25, true, prey, false));
  EXPECT_DOUBLE_EQ(s.cooldown, 0.75);
  EXPECT_DOUBLE_EQ(s.recovery, 1.0) << "the recovery outlasts the cooldown here";
  EXPECT_DOUBLE_EQ(s.stamina, 10.0);
  // This step ends the cooldown and leaves 0.25 s of the recovery. A wind-up needs both at zero
  // and enough stamina as well.
  ct::tick(s, 0.75, true, prey, false);
  EXPECT_LT(s.windup, 0.0) << "still recovering";
  ct::tick(s, 0.25, true, prey, false);
  EXPECT_LT(s.windup, 0.0) << "recovered, but 10 stamina is not enough";
}

TEST(CombatTiming, LowStaminaWaitsForRegeneration) {
  game::EnemyState s;
  s.stamina = 15.0;
  const Vec3 prey(0.0f, 0.0f, -1.5f);
  // Stamina returns at 5 a second, so 59 ticks bring 15 to about 19.92, just short of the 20 a
  // strike costs.
  for (int i = 0; i < 59; ++i) {
    game::enemy_vitals::update(s, kTick, 1.5);
    ct::tick(s, kTick, true, prey, s.beginner());
    ASSERT_LT(s.windup, 0.0) << "tick " << i;
  }
  // A double step makes 61 ticks of regeneration, about 20.08, so rounding cannot leave the value
  // a hair under 20.
  game::enemy_vitals::update(s, 2 * kTick, 1.5);
  ct::tick(s, kTick, true, prey, s.beginner());
  EXPECT_GT(s.windup, 0.0) << "20 stamina after a second of regeneration";
}

TEST(CombatTiming, WindUpReachAndArcWithAShortRange) {
  game::EnemyState s;
  s.level = 3;
  s.attack_range = 1.8;
  ct::tick(s, kTick, true, Vec3(0, 0, -2.2f), false);
  EXPECT_LT(s.windup, 0.0) << "2.2 m is not below range + 0.4";
  // The wind-up may start up to 0.4 m beyond the strike's own range, so prey that stays at 2.19 m
  // is wound up for but lies outside the 1.8 m arc.
  ct::tick(s, kTick, true, Vec3(0, 0, -2.19f), false);
  EXPECT_GT(s.windup, 0.0);
  EXPECT_EQ(s.attack_direction, Vec3(0, 0, -1));

  struct Case {
    Vec3 offset;
    bool inside;
  };
  // The arc reaches 60 degrees to either side and includes its end at 1.8 m. Prey 0.005 m away
  // counts as inside even at 90 degrees, since so short an offset gives no usable direction.
  for (const Case c : {Case{at_angle(0, 1.8), true}, Case{at_angle(0, 1.81), false}, Case{at_angle(59, 1.7), true},
                       Case{at_angle(-59, 1.7), true}, Case{at_angle(61, 1.7), false}, Case{at_angle(180, 1.0), false},
                       Case{Vec3(0.005f, 0, 0.0f), true}}) {
    SCOPED_TRACE(testing::Message() << c.offset.x << ", " << c.offset.z);
    EXPECT_EQ(ct::in_arc(s, c.offset), c.inside);
  }
}

TEST(CombatTiming, DirectionIsFixedAtTheWindUpSoSteppingAsideDodges) {
  game::EnemyState s;
  s.level = 4;
  ct::tick(s, kTick, true, Vec3(0, 0, -1.5f), false);
  ASSERT_GT(s.windup, 0.0);
  // The prey steps to the creature's side during the wind-up.
  const Vec3 aside(1.5f, 0.0f, 0.0f);
  // tick reports the strike wherever the prey stands within the arc or not; in_arc is the separate
  // question of whether it lands.
  ASSERT_GT(ticks_until_strike(s, aside), 0.0);
  EXPECT_EQ(s.attack_direction, Vec3(0, 0, -1));
  EXPECT_FALSE(ct::in_arc(s, aside));
  EXPECT_TRUE(ct::in_arc(s, Vec3(0, 0, -1.5f)));
  // A very close prey gives the straight-ahead direction.
  game::EnemyState close;
  ct::tick(close, kTick, true, Vec3(0.001f, 0, 0.001f), false);
  EXPECT_EQ(close.attack_direction, Vec3(0, 0, -1));
}

TEST(CombatTiming, DisengagingRetreatingOrDyingCancelsTheWindUp) {
  for (int why = 0; why < 3; ++why) {
    SCOPED_TRACE(why);
    game::EnemyState s;
    s.cooldown = 0.0;
    ct::tick(s, kTick, true, Vec3(0, 0, -1), false);
    ASSERT_GT(s.windup, 0.0);
    // Set only after the wind-up has begun, because a running cooldown or recovery would have kept
    // it from starting.
    s.cooldown = 0.5;
    s.recovery = 0.5;
    bool engage = true;
    if (why == 0) engage = false;
    if (why == 1) s.retreat = true;
    if (why == 2) s.hp = 0.0;
    EXPECT_FALSE(ct::tick(s, 0.25, engage, Vec3(0, 0, -1), false));
    // The wind-up drops straight to -1, the idle value, and does not merely lose the 0.25 s of
    // this tick.
    EXPECT_DOUBLE_EQ(s.windup, -1.0);
    EXPECT_DOUBLE_EQ(s.cooldown, 0.25) << "the timers still run down";
    EXPECT_DOUBLE_EQ(s.recovery, 0.25);
  }
}

}  // namespace
