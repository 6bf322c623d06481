#pragma once
// The encounter gate: no creature engages prey standing in the camp sanctuary, and
// every creature allowed to engage is kept in a registry of active encounters (the
// controller's recommended level reads it). A plain node the controller creates
// late in its start-up; its set-up only takes the controller as `game`.
//
// Entries hold the creature's body by object id and a copy of what the registry
// reads of its record, refreshed by every allow() and every behaviour step: no
// pointer into an owner's list of records, which may grow and move them.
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

  // What the registry and the recommended level read of a creature's record.
  struct Seen {
    double hp = 0.0;
    bool retreat = false;
    double leash = 24.0;
    int level = 1;
    bool engaged = false;
    engine::ObjectId target_body = engine::kInvalidObjectId;
    bool alive() const { return hp > 0.0; }
  };
  struct Entry {
    engine::ObjectId body = engine::kInvalidObjectId;
    Seen record;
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
  bool allow(const engine::Node3D* body, const EnemyState& state, bool provoked, std::string_view kind);
  // Refreshes the registered copy of the creature's record, if it has an entry.
  void note(const engine::Node3D* body, const EnemyState& state);
  // Ages the registry by one tick (nothing while the player's controls are locked).
  void step(double delta);

protected:
  // A copy starts with no game and an empty registry.
  EncounterPacing(const EncounterPacing& o) : engine::Node(o) {}
  void _physics_process(double delta) override { step(delta); }

private:
  // The record's prey, or the player when it has none that still exists.
  bool prey_point(engine::ObjectId target_body, engine::Vec3& at) const;
};

}  // namespace game
