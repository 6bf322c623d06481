#pragma once
#include "engine/scene/node3d.h"

namespace game {

class Player;

// The gameplay controller, the last child of the main scene root. It stands at the
// origin so its children's positions are world positions.
class Survival : public engine::Node3D {
  VM_NODE_CLASS(Survival)
public:
  Survival() : engine::Node3D("Survival") {}
  Player* player = nullptr;

protected:
  void _enter_tree() override;
};

}  // namespace game
