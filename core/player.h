#pragma once
// The player character: the root of the player scene. This is its interface as the
// controller and the modules see it; the character body itself lands with physics.
#include <memory>
#include <string>

#include "engine/scene/node3d.h"

namespace game {

class Player : public engine::Node3D {
  VM_NODE_CLASS(Player)
public:
  Player() : engine::Node3D("Player") {}

  std::string character_name = "male_vanguard";
  float sensitivity = 1.0f;
  bool invert_y = false;
  bool mobile_mode = false;
  engine::Vec2 touch_move{0.0f};
  bool touch_run = false;
  bool controls_locked = false;
  float stamina = 100.0f;
  float stamina_regen = 16.0f;
  bool exhausted = false;
  float exploration_speed = 1.0f;
  float yaw = 0.0f;
  float pitch = -0.22f;
  int camera_mode = 1;
  float zoom = 1.0f;
  bool network_controlled = false;
  bool needs_rock_check = true;
  float action_timer = 0.0f;
  bool focus_suspended = false;
  bool capture_needs_click = false;
  engine::Vec3 velocity{0.0f};

  virtual void set_mouse_capture(bool /*captured*/) {}
  virtual void play_action(const std::string& /*clip*/) { action_timer = 0.35f; }
  virtual bool is_swimming() const { return false; }
  virtual void _respawn() { set_position({0.0f, 2.0f, 5.0f}); velocity = engine::Vec3(0.0f); }
  virtual void _update_camera() {}
};

std::unique_ptr<engine::Node> make_player_scene();

}  // namespace game
