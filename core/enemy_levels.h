#pragma once
// Creature profiles by level (1 to 50) and role, and their application to a record
// without losing the creature's share of health.
#include <string>
#include <string_view>

#include "core/enemy_state.h"

namespace game::enemy_levels {

inline constexpr int MIN_LEVEL = 1;
inline constexpr int MAX_LEVEL = 50;
// A beginner creature (given level 1 or below) notices prey only this close.
inline constexpr double BEGINNER_DETECT_RANGE = 10.0;

// The twelve profile fields of one level and role.
struct LevelProfile {
  int level = 1;
  std::string role;
  double max_hp = 0.0;
  double attack_damage = 0.0;
  double model_scale = 1.0;
  double detect_range = 0.0;
  double leash = 0.0;
  double hunt_speed = 0.0;
  double attack_range = 0.0;
  double attack_windup = 0.0;
  double attack_cooldown = 0.0;
  double attack_recovery = 0.0;
};

// Roles are "raptor", "thornback", "wolf", "alpha" and "revenant"; any other role
// gets the raptor's base values (but not its larger model).
LevelProfile profile(int level, std::string_view role);

// Gives the record the profile of `level` and `role`, replacing every profile field,
// and keeps its share of health (a claimed creature stays at 0).
void apply(EnemyState& state, int level, std::string_view role);

}  // namespace game::enemy_levels
