/*
 * Decides whether a creature may engage its prey and tracks the running encounters by body id.
 * allow() creates or refreshes an entry, note() only refreshes one, and step(), run on each
 * physics tick, removes those that have ended. Both allow() and step() find the prey through
 * prey_point().
 */
#include "core/encounter_pacing.h"

#include <cmath>

#include "core/player.h"
#include "core/survival.h"
#include "core/wildlife_behavior.h"

namespace game {

EncounterPacing::EncounterPacing() : engine::Node("EncounterPacing") { set_physics_process(true); }

namespace {
EncounterPacing::Seen seen(const EnemyState& s) { return {s.hp, s.retreat, s.leash, s.level, s.engaged, s.target_body}; }
}  // namespace

bool EncounterPacing::prey_point(engine::ObjectId target_body, engine::Vec3& at) const {
  if (auto* prey = dynamic_cast<engine::Node3D*>(engine::object_db::get(target_body))) {
    at = prey->global_position();
    return true;
  }
  if (game && game->player) {
    at = game->player->global_position();
    return true;
  }
  return false;
}

bool EncounterPacing::allow(const engine::Node3D* body, const EnemyState& state, bool /*provoked*/,
                            std::string_view /*kind*/) {
  engine::Vec3 prey;
  if (game && prey_point(state.target_body, prey) && wildlife_behavior::in_sanctuary(*game, prey)) return false;
  // Refusals return before the registry is touched, so an existing entry stays and keeps ageing in
  // step().
  if (state.hp <= 0.0 || state.retreat) return false;
  // Without a body there is no key to register under, so the creature may engage untracked.
  if (!body) return true;
  Entry& e = active[body->id()];
  if (e.body == engine::kInvalidObjectId) e.body = body->id();
  e.record = seen(state);
  return true;
}

void EncounterPacing::note(const engine::Node3D* body, const EnemyState& state) {
  if (!body) return;
  if (auto it = active.find(body->id()); it != active.end()) it->second.record = seen(state);
}

void EncounterPacing::step(double delta) {
  if (game && game->player && game->player->controls_locked) return;
  if (!std::isfinite(delta) || delta < 0.0) delta = 0.0;
  for (auto it = active.begin(); it != active.end();) {
    Entry& e = it->second;
    auto* body = dynamic_cast<engine::Node3D*>(engine::object_db::get(e.body));
    bool ended = !body || !e.record.alive() || !body->is_visible_in_tree();
    if (!ended) {
      engine::Vec3 prey;
      const bool lost = !prey_point(e.record.target_body, prey) ||
                        glm::distance(body->global_position(), prey) > e.record.leash ||
                        (game && wildlife_behavior::in_sanctuary(*game, prey));
      // One step in contact resets the count: 4.9 s lost, then a step within the leash, starts
      // again from 0.
      e.lost = lost ? e.lost + delta : 0.0;
      ended = e.lost > LOST_LIMIT;
    }
    // erase() returns the next entry, which keeps the walk valid while entries are removed.
    it = ended ? active.erase(it) : std::next(it);
  }
}

}  // namespace game
