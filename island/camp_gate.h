#pragma once
// A swinging gate in the camp walls: a static body as wide as the wall's gap that stops
// creatures and minions whether its leaves stand open or not, while the player, who has
// a collision exception with it, walks through. Its two plank leaves swing open as the
// player comes near and shut as the player leaves. The camp scenery places one at the
// middle of the north and of the south wall.
#include "engine/core/object_db.h"
#include "engine/physics/static_body_3d.h"

namespace game {

class Survival;

class CampGate : public engine::StaticBody3D {
  VM_NODE_CLASS(CampGate)
public:
  static constexpr float WIDTH = 5.0f, DEPTH = 0.4f;
  static constexpr float LEAF_WIDTH = 2.45f, LEAF_THICKNESS = 0.18f, CROSSBAR_HEIGHT = 0.16f;
  static constexpr float HINGE_X = 2.5f;
  static constexpr double NEAR = 5.0;
  // Openness per second: a quarter of a second from shut to open.
  static constexpr double SWING_SPEED = 4.0;

  explicit CampGate(std::string name = "CampGate");
  void setup(Survival& g, double wall_height);

  double openness = 0.0;
  engine::Node3D* left_leaf = nullptr;   // the hinge at x = -2.5
  engine::Node3D* right_leaf = nullptr;  // the hinge at x = +2.5

protected:
  void _physics_process(double delta) override;
  void _exit_tree() override;

private:
  void release_player();
  Survival* game_ = nullptr;
  // The body let through, held by id: it may be freed before the gate.
  engine::ObjectId player_ = engine::kInvalidObjectId;
};

}  // namespace game
