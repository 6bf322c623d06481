#pragma once
// The travel tools: the glider, the bow with its arrows and auto-aim, and the sky
// dragon that circles the player from level 10 until arrows bring it down. A 3D
// node child of the controller at the origin (row 14, `travel_tools`); at set-up it
// registers itself as the player's travel tools, through which the player opens the
// glider and reports landings.
//
// Everything it aims at or turns the view to is held by object id: a creature of a
// chunk may be freed with its chunk at any tick.
#include <string_view>
#include <vector>

#include "core/player.h"
#include "engine/core/object_db.h"
#include "engine/scene/node3d.h"

namespace engine {
class Label3D;
namespace ui {
class Label;
class ProgressBar;
}  // namespace ui
}  // namespace engine

namespace game {

class Survival;

class SurvivalTools : public engine::Node3D, public PlayerTravelTools {
  VM_NODE_CLASS(SurvivalTools)
public:
  // Glider.
  static constexpr double GLIDE_FALL = 3.0;        // m/s, the most a glide sinks
  static constexpr double GLIDE_SPEED = 7.0;       // m/s forward
  static constexpr double GLIDE_STEER = 6.0;       // m/s² toward the forward speed
  static constexpr double AUTO_OPEN_FALL = 1.0;    // m/s downward
  static constexpr double AUTO_OPEN_HEIGHT = 2.4;  // m above the ground
  // Bow.
  static constexpr double SHOT_STAMINA = 8.0;
  static constexpr double SHOT_COOLDOWN = 0.8;
  static constexpr double ARROW_SPEED = 38.0;
  static constexpr double ARROW_LIFE = 2.0;
  static constexpr double ARROW_LENGTH = 0.6;
  static constexpr double AIM_DISTANCE = 45.0;
  static constexpr double AIM_RANGE = 40.0;
  static constexpr double AIM_HEIGHT = 0.38;    // of the view's height, from the top
  static constexpr double AIM_SCREEN = 0.42;    // of the view's height
  static constexpr double AIM_LOCK = 0.75;      // the locked target's score factor
  static constexpr double AIM_REFRESH = 0.12;
  static constexpr double FOCUS_SECONDS = 2.0;
  static constexpr double CLOSE_RANGE = 6.0, FAR_RANGE = 30.0;
  // Dragon.
  static constexpr int DRAGON_LEVEL = 10;
  static constexpr double DRAGON_HEALTH = 360.0;
  static constexpr double DRAGON_RADIUS = 10.0, DRAGON_ALTITUDE = 8.0, DRAGON_GROUND_GAP = 6.0;
  static constexpr double DRAGON_TURN = 0.22;  // rad/s around the player
  static constexpr double DRAGON_MARK = 8.0, DRAGON_STRIKE = 10.0;
  static constexpr double DRAGON_STRIKE_RADIUS = 3.0, DRAGON_DAMAGE = 22.0;
  static constexpr double DRAGON_REWARD = 150;
  static constexpr double CAMP_SAFE_RADIUS = 30.0;

  struct Arrow {
    engine::ObjectId node = engine::kInvalidObjectId;
    engine::Vec3 origin{0.0f};
    engine::Vec3 velocity{0.0f};
    double time = 0.0;
  };

  SurvivalTools();
  void setup(Survival& game);

  bool owns(std::string_view kind) const;

  // Glider (the player's hooks).
  bool open_glider() override;
  void flight(double delta) override;
  void land(float impact) override;
  void close_glider() override;
  static double fall_damage(double speed);

  // Bow.
  bool equip_bow();
  bool shoot();
  static double arrow_damage(double distance);
  // The best target near the aim point (also the new `aim_target`), or null.
  engine::Node3D* acquire_target();
  bool clear_shot(const engine::Node3D* body) const;
  engine::Vec3 target_point(const engine::Node3D* body) const;
  engine::Vec2 aim_screen() const;
  bool hit_target(engine::Node3D* body, double damage);

  // Dragon.
  void make_dragon();
  void update_dragon(double delta);
  void refresh_dragon_status();
  engine::Node3D* dragon_node() const;
  // "AHEAD", "RIGHT -->", "<-- LEFT" or "BEHIND" for a signed angle (right positive).
  static const char* direction_text(double angle);

  Survival* game = nullptr;
  bool gliding = false;
  engine::ObjectId wing = engine::kInvalidObjectId;
  engine::ObjectId bow = engine::kInvalidObjectId;
  std::vector<Arrow> arrows;
  engine::ObjectId dragon = engine::kInvalidObjectId;
  engine::ObjectId dragon_label = engine::kInvalidObjectId;
  double dragon_health = DRAGON_HEALTH;
  double dragon_clock = 0.0;
  double dragon_attack = 0.0;
  engine::Vec3 dragon_target{0.0f};
  engine::ObjectId dragon_warning = engine::kInvalidObjectId;
  engine::ui::Label* dragon_notice = nullptr;
  engine::ui::Label* dragon_status = nullptr;
  engine::ui::ProgressBar* dragon_bar = nullptr;
  engine::ObjectId focus_target = engine::kInvalidObjectId;
  double focus_timer = 0.0;
  engine::ObjectId aim_target = engine::kInvalidObjectId;
  double aim_refresh = 0.0;
  engine::ui::Label* reticle = nullptr;

protected:
  void _physics_process(double delta) override;
  void _process(double delta) override;
  void _exit_tree() override;

private:
  void build_wing();
  void build_bow();
  void build_overlay();
  void step_arrows(double delta);
  void show_dragon(bool shown);
  void hide_warning();
  void turn_view(double delta);
  void update_bow_display(double delta);
  void focus_on(const engine::Node3D* body);
  engine::Node3D* player_child(engine::ObjectId id) const;
};

}  // namespace game
