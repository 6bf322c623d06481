/*
 * Computes a creature's combat numbers from its level and role, and writes them into its record.
 * profile() is a pure calculation: linear growth per level, bent by role and held by caps and
 * floors. apply() measures the share of health first, then replaces the profile fields and
 * rebuilds hp from that share.
 */
#include "core/enemy_levels.h"

#include <algorithm>
#include <cmath>

namespace game::enemy_levels {

LevelProfile profile(int level, std::string_view role) {
  const int l = std::clamp(level, MIN_LEVEL, MAX_LEVEL);
  const double steps = l - 1;  // levels above the first
  const bool revenant = role == "revenant";
  // Revenants sharpen only from level 6 on.
  const double late = std::max(0, l - 5);

  // A level 10 wolf has 9 steps: 40 + 288 = 328, times 1.12 is 367.36, rounded to 367.
  double health = 40.0 + 32.0 * steps;
  // The cap applies before the role factor, so a high alpha still reaches 65 * 1.15 = 74.75,
  // rounded to 75.
  double damage = std::min(65.0, 4.0 + 2.6 * steps);
  double speed = std::min(6.8, 4.55 + 0.08 * l);
  if (role == "thornback") {
    health *= 0.9;
    speed *= 0.95;
  } else if (role == "wolf") {
    health *= 1.12;
    speed += 0.25;
  } else if (role == "alpha") {
    health *= 1.45;
    damage *= 1.15;
    speed += 0.3;
  } else if (revenant) {
    health *= 0.82;
    // Damage and speed replace the base values here, while health only scales them.
    damage = std::min(120.0, 78.0 + 12.0 * steps);
    speed = 5.6;
  }

  LevelProfile p;
  p.level = l;
  p.role = std::string(role);
  p.max_hp = std::round(health);
  p.attack_damage = std::round(damage);
  p.model_scale = role == "raptor" ? 1.55 + std::min(0.65, 0.045 * steps) : 1.0 + std::min(1.0, 0.045 * steps);
  if (revenant) {
    p.attack_windup = std::max(0.28, 0.72 - 0.035 * late);
    p.attack_cooldown = std::max(0.48, 1.05 - 0.035 * late);
    p.attack_recovery = std::max(0.38, 0.55 - 0.015 * late);
  } else {
    p.attack_windup = std::max(0.42, 1.25 - 0.045 * steps);
    p.attack_cooldown = std::max(0.7, 2.8 - 0.075 * steps);
    p.attack_recovery = std::max(0.48, 1.1 - 0.025 * steps);
  }
  p.detect_range = std::min(72.0, 40.0 + 2.5 * steps);
  p.leash = std::min(170.0, 85.0 + 4.0 * l);
  p.hunt_speed = speed;
  p.attack_range = 1.8 + std::min(0.7, 0.035 * steps);
  return p;
}

void apply(EnemyState& state, int level, std::string_view role) {
  // The share must be taken before max_hp is overwritten below: 50 of 100 becomes 0.5, and a new
  // maximum of 367 then gives 183.5.
  double share;
  if (state.max_hp && *state.max_hp > 0.0)
    share = std::clamp(state.hp / *state.max_hp, 0.0, 1.0);
  else
    share = state.hp > 0.0 ? 1.0 : 0.0;
  // NaN health (a corrupted record) counts as defeated rather than spreading.
  if (std::isnan(share) || state.reward_claimed) share = 0.0;

  LevelProfile p = profile(level, role);
  // This replaces the 40 that profile() returns for the first level.
  if (level <= MIN_LEVEL) p.detect_range = BEGINNER_DETECT_RANGE;

  state.level = p.level;
  state.role = std::move(p.role);
  state.max_hp = p.max_hp;
  state.attack_damage = p.attack_damage;
  state.model_scale = p.model_scale;
  state.detect_range = p.detect_range;
  state.leash = p.leash;
  state.hunt_speed = p.hunt_speed;
  state.attack_range = p.attack_range;
  state.attack_windup = p.attack_windup;
  state.attack_cooldown = p.attack_cooldown;
  state.attack_recovery = p.attack_recovery;
  state.hp = p.max_hp * share;
  // stamina, retreat and last_hit are kept: a record without them already holds
  // their fallbacks (100, false, 0).
}

}  // namespace game::enemy_levels
