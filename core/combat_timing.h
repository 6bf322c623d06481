#pragma once
// A creature's attack timer: a visible wind-up, one strike, then a cooldown and a
// recovery window; and the arc a strike covers. No instance; the record holds it all.
//
// Cycle: idle (windup -1) -> winding up (windup counts down, the direction is fixed)
// -> strike (one step) -> recovery (the creature stands and can be countered) -> idle,
// with the cooldown keeping the next wind-up away. Losing the engagement or retreating
// cancels a wind-up at once.
#include "core/enemy_state.h"
#include "engine/math/transform.h"

namespace game::combat_timing {

inline constexpr double RANGE = 2.1;     // reach when a record has no attack_range
inline constexpr double RECOVERY = 0.9;  // recovery when a record has no attack_recovery
inline constexpr double REACH_MARGIN = 0.4;  // a wind-up begins this far beyond the reach
inline constexpr double STRIKE_STAMINA = 20.0;
inline constexpr double BEGINNER_WINDUP = 1.2, WINDUP = 0.8;
inline constexpr double BEGINNER_COOLDOWN = 2.5, COOLDOWN = 1.8;
inline constexpr double ARC_COS = 0.5;  // 60 degrees either side of the direction
inline constexpr double MIN_OFFSET = 0.01;

// One step. `offset` is the horizontal vector from the creature to its prey and
// `beginner` whether the creature's level is 1 or below. True on the step in which
// a strike happens.
bool tick(EnemyState& state, double delta, bool engage, const engine::Vec3& offset, bool beginner);

// Whether prey at `offset` (horizontal) lies inside the arc fixed at the wind-up.
bool in_arc(const EnemyState& state, const engine::Vec3& offset);

}  // namespace game::combat_timing
