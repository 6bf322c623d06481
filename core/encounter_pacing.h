#pragma once
// The encounter gate: no creature engages prey standing in the camp sanctuary, and
// every creature allowed to engage is kept in a registry of active encounters (the
// controller's recommended level reads it). A plain node the controller creates
// late in its start-up; its set-up only takes the controller as `game`.
//
// Entries hold their creature's record by reference. Every allow() refreshes that
// reference, and an entry whose body is gone ends before its record is read, so an
// owner keeps each record alive (and in place) as long as the creature's body lives.
#include <map>
#include <string_view>

#include "core/enemy_state.h"
#include "engine/scene/node3d.h"

namespace game {

class Survival;

class EncounterPacing : public engine::Node {
  VM_NODE_CLASS(EncounterPacing)
public:
  // An encounter lost (prey beyond the leash, or in the sanctuary) this long ends.
  static constexpr double LOST_LIMIT = 5.0;

  struct Entry {
    engine::ObjectId body = engine::kInvalidObjectId;
    EnemyState* state = nullptr;
    double lost = 0.0;  // seconds the encounter has been lost
  };

  EncounterPacing();
  // All the controller hands over is itself.
  void setup(Survival& g) { game = &g; }

  Survival* game = nullptr;
  // By the identity of the creature's body.
  std::map<engine::ObjectId, Entry> active;

  // Whether the creature may engage now; enters it in the registry when it may.
  // `provoked` and `kind` do not change the answer.
  bool allow(const engine::Node3D* body, EnemyState& state, bool provoked, std::string_view kind);
  // Ages the registry by one tick (nothing while the player's controls are locked).
  void step(double delta);

protected:
  // A copy starts with no game and an empty registry.
  EncounterPacing(const EncounterPacing& o) : engine::Node(o) {}
  void _physics_process(double delta) override { step(delta); }

private:
  // The record's prey, or the player when it has none that still exists.
  bool prey_point(const EnemyState& state, engine::Vec3& at) const;
};

}  // namespace game
