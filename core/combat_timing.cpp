/*
 * Advances a creature's attack through timers kept in its EnemyState, with no state of its own.
 * tick() counts them down and returns true on the step a wind-up ends. in_arc() judges prey
 * against the direction tick() stored when that wind-up began, so prey can sidestep a strike.
 */
#include "core/combat_timing.h"

#include <algorithm>
#include <cmath>

namespace game::combat_timing {

namespace {
double horizontal_length(const engine::Vec3& v) { return std::hypot(double(v.x), double(v.z)); }
}  // namespace

bool tick(EnemyState& state, double delta, bool engage, const engine::Vec3& offset, bool beginner) {
  // NaN, infinite and negative steps count as zero, so no timer grows.
  if (!std::isfinite(delta) || delta < 0.0) delta = 0.0;
  state.cooldown = std::max(0.0, state.cooldown - delta);
  state.recovery = std::max(0.0, state.recovery - delta);
  if (!engage || state.retreat || state.hp <= 0.0) {
    state.windup = -1.0;
    return false;
  }
  if (state.windup > 0.0) {
    state.windup = std::max(0.0, state.windup - delta);
    if (state.windup > 0.0) return false;
    state.windup = -1.0;
    // The countdown above has already run, so these new values first shrink on the next step.
    state.cooldown = state.attack_cooldown.value_or(beginner ? BEGINNER_COOLDOWN : COOLDOWN);
    state.recovery = state.attack_recovery;
    state.stamina = std::max(0.0, state.stamina - STRIKE_STAMINA);
    return true;
  }
  const double distance = horizontal_length(offset);
  // With a reach of 2.1 a wind-up begins below 2.5, but in_arc() accepts at most 2.1, so prey
  // still at 2.3 is missed.
  if (state.cooldown <= 0.0 && state.recovery <= 0.0 && distance < state.attack_range + REACH_MARGIN &&
      state.stamina >= STRIKE_STAMINA) {
    state.windup = state.attack_windup.value_or(beginner ? BEGINNER_WINDUP : WINDUP);
    state.attack_direction = distance < MIN_OFFSET
                                 ? engine::Vec3(0.0f, 0.0f, -1.0f)
                                 : engine::Vec3(float(offset.x / distance), 0.0f, float(offset.z / distance));
    state.counter_used = false;
  }
  return false;
}

bool in_arc(const EnemyState& state, const engine::Vec3& offset) {
  const double distance = horizontal_length(offset);
  // The negated test also rejects a NaN distance.
  if (!(distance <= state.attack_range)) return false;
  if (distance < MIN_OFFSET) return true;
  const engine::Vec3& d = state.attack_direction;
  const double dl = horizontal_length(d);
  if (dl < 1e-6) return false;
  const double dot = (double(d.x) * offset.x + double(d.z) * offset.z) / (dl * distance);
  return dot >= ARC_COS;
}

}  // namespace game::combat_timing
