#pragma once
// The record that drives one hostile creature. Owners create it with the creature,
// the behaviour step, the attack timer and every weapon change it in place.
//
// Each field starts at the value a reader falls back to, so a record an owner never
// filled in behaves as if it held the fallback. Fields whose absence changes what a
// function does are optional. Nodes are held by id: a freed body reads as gone
// instead of dangling.
#include <limits>
#include <optional>
#include <string>

#include "engine/core/object_db.h"
#include "engine/math/transform.h"

namespace engine {
class Node3D;
}

namespace game {

struct EnemyState {
  // Spawner fields --------------------------------------------------------------
  engine::ObjectId body = engine::kInvalidObjectId;   // the creature's character body
  engine::ObjectId node = engine::kInvalidObjectId;   // a chunk enemy's body (in place of `body`)
  std::string id;                                      // streamed world: key of its world changes
  int rank = 1;                                        // danger tier 1..5 of a chunk
  engine::ObjectId label = engine::kInvalidObjectId;  // the owner's billboard label on the body
  engine::Vec3 home{0.0f};                             // leash distances are measured from here
  std::string name;                                    // display name and creature kind
  double respawn = 0.0;
  bool pack = false;
  int pack_id = 0;
  bool pack_active = true;
  std::optional<int> reward_points;  // the owner pays its own default when absent

  // Profile fields (enemy_levels::apply) -----------------------------------------
  int level = 1;
  std::optional<std::string> role;  // "raptor", "thornback", "wolf", "alpha", "revenant"
  std::optional<double> max_hp;     // absent until the first profile or first vitals
  double attack_damage = 10.0;
  double model_scale = 1.0;
  double detect_range = 4.5;
  double leash = 24.0;
  double hunt_speed = 2.0;
  double attack_range = 2.1;
  std::optional<double> attack_windup;    // see windup_time()
  std::optional<double> attack_cooldown;  // see cooldown_time()
  double attack_recovery = 0.9;

  // Vitals -------------------------------------------------------------------------
  double hp = 1.0;  // alive while above 0
  double stamina = 100.0;
  bool retreat = false;
  double last_hit = 0.0;  // provoked while above 0
  bool reward_claimed = false;

  // Attack timer ---------------------------------------------------------------------
  double windup = -1.0;  // -1 when idle, else seconds before the strike
  double cooldown = 0.0;
  double recovery = 0.0;
  engine::Vec3 attack_direction{0.0f, 0.0f, -1.0f};
  bool counter_used = false;

  // Behaviour --------------------------------------------------------------------------
  engine::ObjectId target_body = engine::kInvalidObjectId;
  double target_distance = std::numeric_limits<double>::infinity();
  double alert = 0.0;
  bool engaged = false;

  bool alive() const { return hp > 0.0; }
  // A creature of level 1 or below is a beginner: slower to wind up and recover.
  bool beginner() const { return level <= 1; }
  double windup_time() const { return attack_windup.value_or(beginner() ? 1.2 : 0.8); }
  double cooldown_time() const { return attack_cooldown.value_or(beginner() ? 2.5 : 1.8); }

  // The creature's body: `body`, else `node`; nullptr when neither is alive.
  engine::Node3D* body_node() const;
};

}  // namespace game
