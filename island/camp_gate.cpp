/*
 * Turns the player's distance into a gate's openness, a value from 0 to 1 that grows while the
 * player is near and shrinks otherwise, and applies it to two hinges on each physics tick. setup
 * builds the blocking box and the leaves and lets the player through the box; leaving the tree
 * takes that exception back.
 */
#include "island/camp_gate.h"

#include <algorithm>
#include <memory>
#include <numbers>

#include "core/player.h"
#include "core/survival.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"

namespace game {

namespace {

const engine::Color kPlank = engine::Color::hex(0x7a5532);
const engine::Color kCrossbar = engine::Color::hex(0xb08a5e);

}  // namespace

CampGate::CampGate(std::string name) : engine::StaticBody3D(std::move(name)) {}

void CampGate::setup(Survival& g, double wall_height) {
  game_ = &g;
  // The floor of 0.1 keeps the box and the leaves from getting a zero or negative height.
  const float h = float(std::max(0.1, wall_height));
  add<engine::CollisionShape3D>("Shape", std::make_shared<engine::BoxShape3D>(engine::Vec3(WIDTH, h, DEPTH)))
      ->set_position({0.0f, h * 0.5f, 0.0f});
  if (Player* player = g.player) {
    player->add_collision_exception_with(this);
    player_ = player->id();
  }
  // Each leaf reaches from its hinge toward the middle, a light crossbar on its -z
  // face.
  for (const float side : {-1.0f, 1.0f}) {
    auto* hinge = add<engine::Node3D>(side < 0 ? "LeftHinge" : "RightHinge");
    hinge->set_position({side * HINGE_X, 0.0f, 0.0f});
    // The leaf's centre lies half a leaf inward from its hinge: the left one spans -2.5 to -0.05,
    // so the shut pair leaves a slit of 0.1.
    const float x = -side * LEAF_WIDTH * 0.5f;
    g._piece(hinge, {x, h * 0.5f, 0.0f}, {LEAF_WIDTH, h, LEAF_THICKNESS}, kPlank)->set_name("Leaf");
    g._piece(hinge, {x, h * 0.5f, -LEAF_THICKNESS * 0.5f - 0.03f}, {LEAF_WIDTH, CROSSBAR_HEIGHT, 0.06f}, kCrossbar)
        ->set_name("Crossbar");
    (side < 0 ? left_leaf : right_leaf) = hinge;
  }
  set_physics_process(true);
}

void CampGate::_physics_process(double delta) {
  const auto* player = engine::node_by_id<engine::Node3D>(player_);
  const bool near = player && glm::distance(player->global_position(), global_position()) < NEAR;
  // At 60 ticks a second a step is 4 / 60, so 15 ticks open the gate. With no player found, near
  // is false and the gate shuts.
  const double step = SWING_SPEED * std::max(0.0, delta);
  openness = std::clamp(openness + (near ? step : -step), 0.0, 1.0);
  // Rounding in the sum of ticks must not leave a sliver open for another tick.
  if (openness < 1e-9) openness = 0.0;
  if (openness > 1.0 - 1e-9) openness = 1.0;
  const float turn = float(openness * std::numbers::pi / 2);
  // The leaves point in opposite directions from their hinges, so opposite signs swing both to the
  // same side.
  if (left_leaf) left_leaf->set_rotation_y(-turn);
  if (right_leaf) right_leaf->set_rotation_y(turn);
}

void CampGate::release_player() {
  if (auto* player = engine::node_by_id<engine::CollisionObject3D>(player_))
    player->remove_collision_exception_with(this);
  player_ = engine::kInvalidObjectId;
}

void CampGate::_exit_tree() {
  release_player();
  engine::StaticBody3D::_exit_tree();
}

}  // namespace game
