#pragma once
// The main scene's root: caps the frame rate, lays the window out for touch screens,
// guarantees the keyboard actions, decides between the island and the online world,
// and builds the island in a fixed order: terrain, player, status layer, controller.
#include <string>
#include <vector>

#include "engine/scene/node3d.h"

namespace game {

class EnvironmentArt;

class World : public engine::Node3D {
  VM_NODE_CLASS(World)
public:
  World() : engine::Node3D("World") {}

  // The player character, held so the controller can take it over at start-up.
  engine::Node3D* player = nullptr;
  // The status layer's text line (never visible in play: the HUD hides the layer).
  engine::Node* status = nullptr;

  // The twelve actions and their physical keys, in the order they are guaranteed.
  struct ActionKey {
    const char* action;
    int physical_key;
  };
  static const std::vector<ActionKey>& default_actions();

  // The start point; also where the player returns on a fall, death or reset.
  static constexpr float START_X = 0.0f, START_Y = 2.0f, START_Z = 5.0f;

protected:
  void _enter_tree() override;

private:
  void ensure_actions();
  bool wants_online_scene() const;
  void build_status_layer();
};

// Touch layout in force: a mobile device or --mobile-preview.
bool is_mobile_mode();

// Registers "scenes/main", "scenes/player" and "scenes/online" with the scene tree.
void register_scenes();

}  // namespace game
