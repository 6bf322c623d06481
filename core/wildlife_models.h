#pragma once
// Puts the right creature model on a body and prepares its legs for the walk cycle.
// No instance. Models face -z; legs, arms and tails are pivot nodes whose names
// begin with "EnemyLeg", "EnemyArm" and "EnemyTail".
#include <vector>

#include "core/enemy_vitals.h"

namespace engine {
class Node3D;
}

namespace game {

class Survival;

namespace wildlife_models {

inline constexpr const char* RAPTOR_MODEL = "assets/models/world/EmberRaptor.glb";
inline constexpr const char* THORNBACK_MODEL = "assets/models/world/ThornbackHatchling.glb";
inline constexpr const char* COBALT_MODEL = "assets/models/world/CobaltThornback.glb";
inline constexpr const char* WOLF_MODEL = "assets/models/world/DreadWolf.glb";
// The creature model node the vitals display scales.
inline constexpr const char* MODEL_NAME = enemy_vitals::MODEL_NAME;
inline constexpr const char* LEG_PREFIX = "EnemyLeg";
inline constexpr double RAPTOR_VITALS_HEIGHT = 1.7;
inline constexpr double THORNBACK_VITALS_HEIGHT = 1.3;

// The raptor, the thornback when `sentinel`, the Cobalt Thornback when `rare`.
const char* model_path(bool sentinel, bool rare);

// Loads the model under `root` as "FantasyEnemyModel", stores the display height
// ("vitals_height") on root, and gives leg i (in tree order) the walk-cycle phase
// i * pi ("phase" on the leg). Returns the legs. `game` may be null.
std::vector<engine::Node3D*> build(Survival* game, engine::Node3D* root, bool sentinel, bool rare = false);

// Every node under `n` whose name begins with "EnemyLeg", in tree order.
std::vector<engine::Node3D*> legs(const engine::Node3D* n);

}  // namespace wildlife_models
}  // namespace game
