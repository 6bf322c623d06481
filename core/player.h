#pragma once
// The player character: the root of the player scene, a character body with floor
// snapping that walks, runs, jumps, swims, glides (through the travel tools) and
// carries the camera rig. The controller holds it as `player`; modules read and
// write the public members below (the lock, stamina, yaw, camera mode, touch input).
//
// The scene (make_player_scene): the body with a child "Model" (an empty 3D node
// for the character model, scaled 0.5) and a child "Collision" (the capsule, its
// foot at the body's origin). Set-up adds "Pivot" / "SpringArm" / "Camera".
//
// Input, in the tree's order (engine/scene/scene_tree.h):
//   * an input observer (before every handler, see SceneTree::on_input_observed): a
//     pressed Escape key frees the mouse and marks a click as pending, even when a
//     panel then takes the key to close itself.
//   * _unhandled_input: camera keys, wheel zoom, Escape, the capturing left click,
//     the camera cycle, mouse look and the reset key, in that order. The controller
//     is a later sibling, so it sees each event first: a click that arrives with a
//     free mouse never attacks, and only then captures the mouse here.
// Nothing is marked handled by the player.
//
// Network-controlled mode (set before the player enters the tree) leaves the body
// to the online client: no movement input, gravity, rock check or swimming; the
// camera, zoom and look input still work.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/character_body_3d.h"

namespace engine {
class AnimationPlayer;
class Camera3D;
class Environment;
class SpringArm3D;
}  // namespace engine

namespace game {

class EnvironmentArt;

// What the player needs of the glider and bow module. The module registers itself
// as the player's `travel_tools` when it is set up; until then the pointer is null
// and the player neither glides nor takes landing damage.
class PlayerTravelTools {
public:
  virtual ~PlayerTravelTools() = default;
  // Jump pressed in the air: opens the glider when it is owned; true when it opened.
  virtual bool open_glider() = 0;
  // Every movement tick, before the body moves.
  virtual void flight(double delta) = 0;
  // Every movement tick, after the body moved, with the downward speed it had before.
  virtual void land(float impact) = 0;
  // The player was sent back to the start point: the glider closes and hides.
  virtual void close_glider() = 0;
};

struct CharacterProfile {
  const char* id;
  const char* gender;  // "Male" or "Female"
  const char* title;
  const char* source;  // the older class name it grew from
};

// How the camera sees the sea from below.
struct UnderwaterLook {
  const char* background;  // plain background colour
  const char* ambient;     // ambient light colour
  float ambient_energy;
  const char* fog;
  float fog_density;
};

struct LegacyCharacter {
  const char* name;  // an older preference value
  const char* id;
};

class Player : public engine::CharacterBody3D {
  VM_NODE_CLASS(Player)
public:
  static constexpr float WALK_SPEED = 4.5f;
  static constexpr float RUN_SPEED = 7.5f;
  static constexpr float SWIM_SPEED = 3.5f;
  static constexpr float JUMP_SPEED = 6.5f;
  static constexpr float LOOK_SENSITIVITY = 0.0025f;  // radians per pixel
  static constexpr float ACCELERATION = 28.0f;        // m/s^2, per horizontal axis
  static constexpr float SPRINT_DRAIN = 22.0f;        // stamina per second
  static constexpr float RECOVERY_STAMINA = 25.0f;    // an exhausted player sprints again from here
  static constexpr float SWIM_VERTICAL_SPEED = 2.0f;
  static constexpr float SEA_START_Z = 20.0f;         // the sea lies beyond
  static constexpr float SWIM_DEPTH = -0.5f;          // swimming below this origin height
  static constexpr float SWIM_RISE_CAP = -1.05f;      // a swimmer rises no higher
  static constexpr float LOOKOUT_DECK_SPEED = 3.0f;   // touch cap on the lookout deck
  static inline const engine::Vec3 RESPAWN_POINT{0.0f, 2.0f, 5.0f};

  // Capsule of the scene's "Collision" child.
  static constexpr float CAPSULE_RADIUS = 0.35f;
  static constexpr float CAPSULE_HEIGHT = 1.8f;

  static constexpr CharacterProfile CHARACTER_PROFILES[] = {
      {"male_vanguard", "Male", "Diderezo Vanguard", "Knight"},
      {"male_wayfinder", "Male", "Wayfinder", "Rogue"},
      {"male_arcanist", "Male", "Arcanist", "Mage"},
      {"female_dawnwarden", "Female", "Dawnwarden", "Knight"},
      {"female_trailkeeper", "Female", "Trailkeeper", "Rogue"},
      {"female_runesinger", "Female", "Runesinger", "Mage"},
  };
  static constexpr LegacyCharacter LEGACY_CHARACTERS[] = {
      {"Knight", "male_vanguard"}, {"Rogue", "male_wayfinder"}, {"Mage", "male_arcanist"}};

  // Clip names of the character models.
  static constexpr const char* CLIP_IDLE = "Idle";
  static constexpr const char* CLIP_WALK = "Walking_A";
  static constexpr const char* CLIP_RUN = "Running_A";
  static constexpr const char* CLIP_AIR = "Jump_Idle";
  static constexpr const char* CLIP_MINE = "2H_Melee_Attack_Chop";
  static constexpr const char* CLIP_MINE_FALLBACK = "1H_Melee_Attack_Chop";
  static constexpr const char* CLIP_SWORD = "1H_Melee_Attack_Slice_Diagonal";

  // Colours and fog of the underwater view.
  static constexpr UnderwaterLook UNDERWATER{"#176174", "#82bcc7", 0.8f, "#267b89", 0.065f};

  Player();

  // State ----------------------------------------------------------------------
  std::string character_name = "male_vanguard";
  float sensitivity = 1.0f;
  bool invert_y = false;
  bool mobile_mode = false;  // set from the platform when created
  engine::Vec2 touch_move{0.0f};
  bool touch_run = false;
  bool controls_locked = false;
  float stamina = 100.0f;
  float stamina_regen = 16.0f;
  bool exhausted = false;
  float exploration_speed = 1.0f;
  float yaw = 0.0f;
  float pitch = -0.22f;
  int camera_mode = 1;  // 0 first person, 1 third person, 2 overhead
  float zoom = 1.0f;
  bool network_controlled = false;
  bool needs_rock_check = true;
  float action_timer = 0.0f;
  bool focus_suspended = false;
  bool capture_needs_click = false;
  // The body's velocity as the game reads and writes it; handed to the physics
  // (non-finite parts refused) on each move.
  engine::Vec3 velocity{0.0f};
  // The project's gravity, read once when the player is created.
  float gravity = 9.8f;

  // Hooks of modules that land later; null until they set themselves.
  PlayerTravelTools* travel_tools = nullptr;
  // Whether a point lies on the lookout trail's deck (touch speed cap there).
  std::function<bool(const engine::Vec3&)> near_lookout_path;

  // Nodes (set up when the player enters the tree) ----------------------------------
  engine::Node3D* model = nullptr;           // the scene's child "Model"
  engine::Node3D* character = nullptr;       // the character model under it
  engine::AnimationPlayer* animator = nullptr;
  engine::Node3D* pivot = nullptr;
  engine::SpringArm3D* arm = nullptr;
  engine::Camera3D* camera = nullptr;
  // The camera's environment while it is under the sea. Stays null until the
  // renderer's Environment exists (prepare_underwater_environment is the seam).
  std::shared_ptr<engine::Environment> underwater_environment;
  // Whether the camera currently uses the underwater view.
  bool underwater_view = false;

  // Operations -------------------------------------------------------------------
  // Captures the mouse exactly when asked, outside touch mode, with focus and no
  // pending click; otherwise frees it. An explicit click with focus clears the
  // pending click first.
  virtual void set_mouse_capture(bool capture, bool explicit_click = false);
  // Plays the mining or the sword clip and sets the action timer.
  virtual void play_action(bool mining);
  // "mining" (or a chop clip's name) plays the mining clip; anything else the sword.
  virtual void play_action(const std::string& action);
  void play_action(const char* action) { play_action(std::string(action ? action : "")); }
  // A legacy name or a profile identifier: stores it, rebuilds the model, reapplies
  // the camera (true). Anything else changes nothing (false).
  bool select_character(const std::string& choice);
  // The identifiers of a gender ("Male", "Female"), in table order.
  static std::vector<std::string> character_ids(const std::string& gender);
  // The profile of an identifier or legacy name, or null.
  static const CharacterProfile* find_profile(const std::string& choice);
  std::string camera_name() const;
  // Reapplies camera mode, pitch, yaw and zoom to the rig.
  virtual void _update_camera();
  virtual bool is_swimming() const;
  // Frees a body wedged in something (a rock): false when it stands clear.
  bool recover_from_rock();
  // Back to the start point with zero velocity; the glider closes.
  virtual void _respawn();
  // Whether the body's capsule (slightly shrunk, raised 0.03 m) fits at `position`.
  bool is_clear_at(const engine::Vec3& position);
  // Rebuilds the character model under "Model" from its file.
  void build_character_model();
  // Trims a freshly loaded character model (stray meshes out, weapons hidden),
  // scales and turns it, and returns its animation player (or null).
  static engine::AnimationPlayer* prepare_character_model(engine::Node3D& instance, bool female);
  // Window or application focus changed.
  void _focus_changed(bool has_focus);
  // Every input event, before any handler.
  void _observe_input(const engine::InputEvent& event);
  // The environment switch of the camera, applied every frame.
  void set_underwater_view(bool underwater);
  void prepare_underwater_environment();

protected:
  Player(const Player& other);
  void _enter_tree() override;
  void _ready() override;
  void _process(double delta) override;
  void _physics_process(double delta) override;
  void _unhandled_input(engine::InputEvent& event) override;

private:
  void set_up();
  void build_rig();
  void sanitize();
  void step_animation(double delta, bool airborne);
  void move_step(double delta);
  float horizontal_speed() const;
  // The terrain: the first child of the player's parent, when it is one.
  const EnvironmentArt* terrain() const;
  bool sprint_input() const;

  bool set_up_done_ = false;
  bool listening_ = false;
  double rock_clock_ = 0.0;
};

std::unique_ptr<engine::Node> make_player_scene();

}  // namespace game
