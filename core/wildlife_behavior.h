#pragma once
// One behaviour step of a living creature, taken by its owner on every fixed tick
// (after the vitals' prepare and update, before their display): stay on dry land,
// pick prey among the player and the minions, chase, circle or return home, run the
// attack timer and its effects, and swing the limbs. No instance.
//
// The terrain is the main scene root's first child; a run without one skips the
// dry-land tests. Absent modules (the encounter gate, the minion company, the island
// layer) gate nothing, hunt nothing and alert nothing.
#include <string_view>
#include <vector>

#include "core/enemy_state.h"
#include "engine/math/transform.h"

namespace engine {
class CharacterBody3D;
class Node3D;
}  // namespace engine

namespace game {

class EnvironmentArt;
class Survival;
struct MinionUnit;

namespace wildlife_behavior {

// Dry ground and the sanctuary.
inline constexpr double DRY_HEIGHT = -0.2;
inline constexpr double RIVER_Z_MIN = -267.0, RIVER_Z_MAX = 43.0;
inline constexpr double RIVER_HALF_WIDTH = 9.0;
inline constexpr double CAMP_SANCTUARY = 12.0;
inline constexpr double SITE_SANCTUARY = 18.0;
inline constexpr double HOME_LIFT = 0.1;
// A creature this far below the ground under it has fallen out of the world.
inline constexpr double FALLEN_DEPTH = 2.0;
inline constexpr double HOME_SEARCH[] = {12.0, 20.0, 32.0, 48.0};
// Prey.
inline constexpr double PROVOKED_SEARCH = 16.0;
inline constexpr double ALERT_SEARCH = 70.0;
inline constexpr double PACK_ALERT = 6.0;
inline constexpr double MAX_PREY_HEIGHT = 3.0;
inline constexpr double SEEN_WITHOUT_SIGHT = 12.0;  // closer prey is noticed through cover
// Line of sight: layers 1 (terrain, scenery, player, creatures) and 3 (minions).
inline constexpr unsigned SIGHT_MASK = (1u << 0) | (1u << 2);
inline constexpr float EYE_HEIGHT = 0.6f, TARGET_HEIGHT = 0.55f;
// Movement.
inline constexpr double HOME_SPEED = 1.0;
inline constexpr double CIRCLE_MIN = 2.2, CIRCLE_MAX = 6.0, CIRCLE_SIDE = 0.7;
inline constexpr double STOP_FRACTION = 0.75;  // of the attack range
inline constexpr double RETREAT_RANGE = 12.0, RETREAT_SPEED = 2.8;
inline constexpr double MIN_INTENT = 0.5;
inline constexpr double PROBE_MIN = 1.2, MAX_STEP = 1.2;
inline constexpr double GRAVITY = 9.8, MAX_FALL = 12.0;
inline constexpr double STRIKE_TURN_RATE = 12.0, WALK_TURN_RATE = 6.0;
inline constexpr double STRIKE_MAX_HEIGHT = 3.0;
// Limbs: name prefixes, and the leg's stored walk-cycle offset.
inline constexpr const char* LEG_PREFIXES[] = {"WolfLeg", "EnemyLeg"};
inline constexpr const char* ARM_PREFIX = "EnemyArm";
inline constexpr const char* TAIL_PREFIX = "EnemyTail";
inline constexpr const char* PHASE_META = "phase";
inline constexpr float ARM_WINDUP_PITCH = -0.7f;

// Prey: its body and, for a minion, its record (null for the player).
struct PreyCandidate {
  engine::Node3D* node = nullptr;
  MinionUnit* unit = nullptr;
  explicit operator bool() const { return node != nullptr; }
};

// What one step did, for owners and tests.
struct StepResult {
  bool strike = false;  // the wind-up ran out this step
  bool landed = false;  // and the strike reached its prey
  bool moved = false;
};

// The terrain module: the main scene root's first child (null when there is none).
const EnvironmentArt* terrain(const Survival& game);

bool dry(const EnvironmentArt& art, const engine::Vec3& at);
// A dry point near `at` (west, then east, at 12, 20, 32 and 48 m), 0.1 m above the
// terrain; `at` itself at that height when none is dry.
engine::Vec3 safe_home(const EnvironmentArt& art, const engine::Vec3& at);
// Within 12 m of the camp, or 18 m of the island's camp site once it is built.
bool in_sanctuary(const Survival& game, const engine::Vec3& at);
// A body may be hunted: outside the sanctuary and on dry ground.
bool safe_prey(const Survival& game, const engine::Node3D* node);

// A ray from the creature (raised 0.6 m) to the target (raised 0.55 m) on layers 1
// and 3, ignoring the creature: clear when it hits nothing or the target first.
bool line_clear_to(const engine::Node3D* body, const engine::Node3D* target);
bool line_clear(const Survival& game, const engine::Node3D* body);

// The prey the creature should hunt, or an empty candidate.
PreyCandidate choose_prey(const Survival& game, const EnemyState& state, const engine::Node3D* body);

// Gives every pack mate of `state` (a pack member with the same pack_id) the alert.
void alert_pack(std::vector<EnemyState>& records, const EnemyState& state);

// One step of a creature. `kind` is its name ("Wolf" in it makes it circle).
StepResult update(Survival& game, EnemyState& state, engine::CharacterBody3D* body, const engine::Vec3& home,
                  std::string_view kind, double delta);

// Limb poses for one step: legs swing while moving, arms rise while winding up,
// the tail sways. `msec` is the game's clock in milliseconds.
void animate_limbs(engine::Node3D* body, bool moving, bool winding_up, double msec);

}  // namespace wildlife_behavior
}  // namespace game
