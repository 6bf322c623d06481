#pragma once
// The feedback of a creature's attack: the lean while it winds up or recovers, the
// lunge and swipe of a strike, and the brief flash and debris of a landed hit. No
// instance; what a model must remember (its rest pose, its running lunge) and what
// a flashed mesh must remember (its own overlay, the flash counter) is node metadata.
#include <memory>

#include "core/enemy_state.h"
#include "core/enemy_vitals.h"
#include "engine/math/transform.h"

namespace engine {
class Mesh;
class Node3D;
class StandardMaterial;
}  // namespace engine

namespace game {

class Survival;

namespace enemy_combat_fx {

inline constexpr const char* MODEL_NAME = enemy_vitals::MODEL_NAME;
inline constexpr const char* PACK_MODEL_NAME = "PackModel";
inline constexpr const char* SWIPE_NAME = "EnemyAttackSwipe";
// Metadata.
inline constexpr const char* REST_POSITION_META = "attack_rest_position";
inline constexpr const char* REST_ROTATION_META = "attack_rest_rotation";
inline constexpr const char* LUNGE_META = "attack_lunge";
inline constexpr const char* FLASH_OVERLAY_META = "flash_overlay";
inline constexpr const char* FLASH_COUNT_META = "flash_count";

inline constexpr double FLASH_SECONDS = 0.11;
inline constexpr double SWIPE_FADE_SECONDS = 0.18;
inline constexpr int SWIPE_SEGMENTS = 12;
inline constexpr double SWIPE_MAX_RADIUS = 1.5;
inline constexpr double SWIPE_RADIUS_FACTOR = 0.65;  // of the attack range
inline constexpr double SWIPE_WIDTH = 0.07;
inline constexpr float SWIPE_HEIGHT = 0.75f;
inline constexpr float HIT_HEIGHT = 0.65f;

// The body's child "FantasyEnemyModel", else its child "PackModel", else null.
engine::Node3D* model(const engine::Node3D* body);
// Eases the model (and its arms) toward the lean of the record's attack phase.
void pose(engine::Node3D* body, const EnemyState& state, double delta);
// A strike: the lunge, the swipe arc, and for a landed one the flash, debris and the
// hit sound at the target.
void swing(Survival& game, engine::Node3D* body, const EnemyState& state, engine::Node3D* target, bool landed);
// A 0.11 s translucent overlay on every mesh under the body.
void flash(engine::Node3D* body);

// The inner radius of the swipe band for a reach.
double swipe_radius(double attack_range);
// The band (72 corners), in the swipe's own frame with its middle along -z.
std::shared_ptr<engine::Mesh> swipe_mesh(double radius);
// The overlay every flash shares, made on first use.
std::shared_ptr<engine::StandardMaterial> flash_material();

}  // namespace enemy_combat_fx
}  // namespace game
