/*
 * Turns input into the player's movement, camera and animation. Entering the tree hooks up the
 * focus and input observers once, and the first _ready builds the model and the camera rig. Each
 * physics step repairs bad numbers, looks for a body stuck in rock, picks a clip and, unless the
 * player is suspended, locked or steered over the network, runs move_step. The member velocity is
 * the working value: move_step hands it to the physics body and reads it back after the slide.
 * Camera mode, yaw, pitch and zoom reach the rig through _update_camera, so a change to them needs
 * that call.
 */
#include "core/player.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/environment_art.h"
#include "core/world.h"
#include "engine/anim/animation_player.h"
#include "engine/assets/gltf_loader.h"
#include "engine/render/environment.h"
#include "engine/render/image_io.h"
#include "engine/math/mathf.h"
#include "engine/os/project_settings.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/spring_arm_3d.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/scene/scene_tree.h"

namespace game {

using engine::InputEvent;
using engine::MouseMode;
using engine::Vec2;
using engine::Vec3;

namespace {

constexpr float kPivotHeightFirst = 1.5f;
constexpr float kPivotHeightOther = 0.8f;
constexpr float kOverheadPitch = -1.05f;
// Arm lengths before zoom: with zoom from 0.6 to 1.6 the third-person arm runs from 2.7 to 7.2 and
// the overhead arm from 7.2 to 19.2.
constexpr float kThirdPersonArm = 4.5f;
constexpr float kOverheadArm = 12.0f;
constexpr float kFieldOfView = 72.0f;
constexpr float kCameraNear = 0.08f;
constexpr float kArmMargin = 0.25f;
constexpr float kArmProbe = 0.2f;
constexpr float kZoomMin = 0.6f, kZoomMax = 1.6f, kZoomStep = 0.1f, kMobileZoom = 1.4f;
constexpr float kPitchMin = -1.15f, kPitchMax = 1.0f;
constexpr float kUnderwaterCameraY = -0.4f;
// The model hides once the arm is pulled this close to the head (0.7 m up).
constexpr float kHeadHeight = 0.7f, kHeadClearance = 0.85f;
constexpr float kLocomotionBlend = 0.18f, kMovingSpeed = 0.2f;
constexpr float kActionBlend = 0.06f, kActionSpeed = 1.45f;
constexpr float kActionMin = 0.38f, kActionMax = 0.85f, kActionWithoutClip = 0.35f;
constexpr float kFallBelowGround = 8.0f, kFallFloorWithoutTerrain = -12.0f;
constexpr float kRiverZMin = -263.0f, kRiverZMax = 43.0f, kRiverHalfWidth = 4.5f;
constexpr float kRockRadiusShrink = 0.92f, kRockHeightShrink = 0.94f, kRockLift = 0.03f, kRockGroundGap = 0.08f;
constexpr int kRockContacts = 8;
// Offsets in x and z, tried in this order when the body is stuck: the same spot first, then one
// unit to each side, then three along z.
constexpr float kRockOffsets[][2] = {{0, 0}, {0, 1}, {0, -1}, {1, 0}, {-1, 0}, {0, 3}, {0, -3}};
// The gender scale sits on the model instance and kModelScale on its holder, so they multiply:
// 0.98 * 0.5 = 0.49 and 0.78 * 0.5 = 0.39.
constexpr float kMaleScale = 0.98f, kFemaleScale = 0.78f, kModelScale = 0.5f;
constexpr const char* kModelFolder = "assets/models/characters/";
// Actions a focus loss lets go of, so nothing keeps walking while the window is away.
constexpr const char* kHeldActions[] = {"move_forward", "move_back", "move_left", "move_right", "sprint", "jump"};

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
void keep_finite(float& v, float fallback) {
  if (!std::isfinite(v)) v = fallback;
}
bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

Player::Player() : engine::CharacterBody3D("Player") {
  mobile_mode = is_mobile_mode();
  const double g = engine::project_settings().get_real("physics/3d/default_gravity", 9.8);
  gravity = static_cast<float>(g);
  set_floor_snap_length(0.3f);
  set_physics_process(true);
  set_process(true);
  set_process_unhandled_input(true);
}

// A copy keeps the state and re-finds its own nodes when it is set up.
Player::Player(const Player& o)
    : engine::CharacterBody3D(o),
      character_name(o.character_name),
      sensitivity(o.sensitivity),
      invert_y(o.invert_y),
      mobile_mode(o.mobile_mode),
      touch_move(o.touch_move),
      touch_run(o.touch_run),
      controls_locked(o.controls_locked),
      stamina(o.stamina),
      stamina_regen(o.stamina_regen),
      exhausted(o.exhausted),
      exploration_speed(o.exploration_speed),
      yaw(o.yaw),
      pitch(o.pitch),
      camera_mode(o.camera_mode),
      zoom(o.zoom),
      network_controlled(o.network_controlled),
      needs_rock_check(o.needs_rock_check),
      action_timer(o.action_timer),
      focus_suspended(o.focus_suspended),
      capture_needs_click(o.capture_needs_click),
      velocity(o.velocity),
      gravity(o.gravity),
      near_lookout_path(o.near_lookout_path),
      underwater_environment(o.underwater_environment) {}

// Profiles -------------------------------------------------------------------------

const CharacterProfile* Player::find_profile(const std::string& choice) {
  // An old character name is first turned into its profile id; anything else is taken as an id
  // already. The result is null when no profile has it.
  std::string id = choice;
  for (const LegacyCharacter& l : LEGACY_CHARACTERS)
    if (choice == l.name) id = l.id;
  for (const CharacterProfile& p : CHARACTER_PROFILES)
    if (id == p.id) return &p;
  return nullptr;
}

std::vector<std::string> Player::character_ids(const std::string& gender) {
  std::vector<std::string> out;
  for (const CharacterProfile& p : CHARACTER_PROFILES)
    if (gender == p.gender) out.emplace_back(p.id);
  return out;
}

// An unknown choice returns false and changes nothing. Before set_up there is no model holder yet,
// so just the name is stored and set_up builds the model from it.
bool Player::select_character(const std::string& choice) {
  const CharacterProfile* p = find_profile(choice);
  if (!p) return false;
  character_name = p->id;
  // Ends a running action, so step_animation can choose a clip for the new model right away.
  action_timer = 0.0f;
  build_character_model();
  _update_camera();
  return true;
}

engine::AnimationPlayer* Player::prepare_character_model(engine::Node3D& instance, bool female) {
  instance.set_scale(Vec3(female ? kFemaleScale : kMaleScale));
  // The half turn makes the model face -Z at rotation 0, the direction in which move_step walks at
  // yaw 0.
  instance.set_rotation_y(static_cast<float>(std::numbers::pi));
  std::vector<engine::MeshInstance3D*> meshes;
  instance.find_all(meshes);
  // Stray meshes are gathered first and freed after the loop, because freeing one here could take
  // away nodes that meshes still points to.
  std::vector<engine::MeshInstance3D*> stray;
  for (engine::MeshInstance3D* m : meshes) {
    if (contains(m->name(), "Icosphere"))
      stray.push_back(m);
    else if (contains(m->name(), "Sword") || contains(m->name(), "Shield"))
      m->hide();
  }
  // Depth-first order lists a parent before its children: free from the back so a
  // nested stray mesh goes before its holder.
  for (auto it = stray.rbegin(); it != stray.rend(); ++it) (*it)->free_now();

  std::vector<engine::AnimationPlayer*> players;
  instance.find_all(players);
  engine::AnimationPlayer* animator = players.empty() ? nullptr : players.front();
  // The locomotion clips must loop, as step_animation starts a clip once and leaves it running.
  // Clips the model lacks are passed over.
  if (animator)
    for (const char* clip : {CLIP_IDLE, CLIP_WALK, CLIP_RUN, CLIP_AIR})
      if (animator->has_animation(clip)) animator->set_animation_loop(clip, true);
  return animator;
}

void Player::build_character_model() {
  if (!model) return;
  // Both pointers lead into the old model, so they are cleared before it is freed; step_animation
  // and _process test them for null.
  animator = nullptr;
  character = nullptr;
  // Old models go at the end of the frame when the tree may be walking them.
  for (const auto& old : model->children()) {
    // Queued models live on until the frame ends, so they are hidden to keep old and new from
    // showing together.
    if (model->is_inside_tree()) {
      if (auto* n3 = dynamic_cast<engine::Node3D*>(old.get())) n3->hide();
      old->queue_free();
    }
  }
  if (!model->is_inside_tree())
    while (model->child_count() > 0) model->child(0)->free_now();
  const CharacterProfile* p = find_profile(character_name);
  // An unknown character_name falls back to the first profile, so there is a model to load in any
  // case.
  if (!p) p = &CHARACTER_PROFILES[0];
  std::unique_ptr<engine::Node3D> instance = engine::instantiate_model(std::string(kModelFolder) + p->id + ".glb");
  engine::AnimationPlayer* a = prepare_character_model(*instance, std::string(p->gender) == "Female");
  character = static_cast<engine::Node3D*>(model->add_child(std::move(instance)));
  animator = a;
  if (animator) animator->play(CLIP_IDLE);
}

// Set-up ----------------------------------------------------------------------------

void Player::_enter_tree() {
  engine::CharacterBody3D::_enter_tree();
  // A node can enter the tree more than once; the flag keeps the observers from being registered
  // twice. The copy constructor does not carry it over, so a copy registers its own.
  if (!listening_) {
    listening_ = true;
    tree()->on_focus_changed(id(), [this](bool in) { _focus_changed(in); });
    tree()->on_app_paused(id(), [this] { _focus_changed(false); });
    tree()->on_input_observed(id(), [this](const InputEvent& e) { _observe_input(e); });
  }
}

void Player::_ready() {
  engine::CharacterBody3D::_ready();
  if (!set_up_done_) {
    set_up_done_ = true;
    set_up();
  }
}

void Player::set_up() {
  if (mobile_mode) zoom = kMobileZoom;
  model = find_child_of<engine::Node3D>("Model", false);
  // Nodes already in the scene are reused and missing ones are made, here and in build_rig, so a
  // prepared scene and a bare Player both work.
  if (!model) model = add<engine::Node3D>("Model");
  model->set_scale(Vec3(kModelScale));
  build_character_model();
  build_rig();
  prepare_underwater_environment();
  set_mouse_capture(true);
  // Comes last because it writes to the model, pivot, arm and camera made above.
  _update_camera();
}

void Player::build_rig() {
  pivot = find_child_of<engine::Node3D>("Pivot", false);
  if (!pivot) pivot = add<engine::Node3D>("Pivot");
  arm = pivot->find_child_of<engine::SpringArm3D>("SpringArm", false);
  if (!arm) arm = pivot->add<engine::SpringArm3D>("SpringArm");
  arm->set_margin(kArmMargin);
  arm->set_probe_radius(kArmProbe);
  // The arm is stopped by what stops the body. The body itself is excluded, since the arm starts
  // inside its capsule and would be pulled in at once.
  arm->set_collision_mask(collision_mask());
  arm->add_excluded_object(this);
  camera = arm->find_child_of<engine::Camera3D>("Camera", false);
  if (!camera) camera = arm->add<engine::Camera3D>("Camera");
  camera->near = kCameraNear;
  camera->make_current();
}

void Player::prepare_underwater_environment() {
  auto env = std::make_shared<engine::Environment>();
  env->background = engine::Environment::Background::Color;
  env->background_color = engine::color_hex(UNDERWATER.background, env->background_color);
  env->ambient_light_color = engine::color_hex(UNDERWATER.ambient, env->ambient_light_color);
  env->ambient_light_energy = UNDERWATER.ambient_energy;
  env->fog_enabled = true;
  env->fog_light_color = engine::color_hex(UNDERWATER.fog, env->fog_light_color);
  env->fog_density = UNDERWATER.fog_density;
  underwater_environment = std::move(env);
}

void Player::set_underwater_view(bool underwater) {
  underwater_view = underwater;
  // Above water the camera carries no environment of its own.
  if (camera) camera->environment = underwater ? underwater_environment : nullptr;
}

// Camera ----------------------------------------------------------------------------

std::string Player::camera_name() const {
  switch (camera_mode) {
    case 0: return "FIRST PERSON";
    case 2: return "TOP DOWN";
    default: return "THIRD PERSON";
  }
}

// Applies the camera state to the rig and may be called at any time: each part is skipped while it
// does not exist.
void Player::_update_camera() {
  sanitize();
  const bool first = camera_mode == 0;
  if (model) {
    std::vector<engine::VisualInstance3D*> visuals;
    model->find_all(visuals);
    // In first person the body would block the view, so it is drawn as a shadow alone. Old models
    // waiting for deletion are left out.
    for (engine::VisualInstance3D* v : visuals)
      if (!v->is_queued_for_deletion()) v->cast_shadow = first ? engine::VisualInstance3D::ShadowCasting::ShadowsOnly
                             : engine::VisualInstance3D::ShadowCasting::On;
  }
  if (pivot) {
    pivot->set_position({0.0f, first ? kPivotHeightFirst : kPivotHeightOther, 0.0f});
    // The overhead view has a fixed pitch; the player's own pitch is kept and returns with the
    // other modes.
    pivot->set_rotation({camera_mode == 2 ? kOverheadPitch : pitch, yaw, 0.0f});
  }
  if (arm) {
    arm->set_length(first ? 0.0f : (camera_mode == 1 ? kThirdPersonArm : kOverheadArm) * zoom);
    // Updated at once, so the camera does not stay at the old length until the arm's next step.
    if (arm->is_inside_tree()) arm->update_arm();
  }
  if (camera) {
    camera->fov = kFieldOfView;
    camera->projection = engine::Camera3D::Projection::Perspective;
  }
}

void Player::_process(double) {
  if (!camera) return;
  const Vec3 eye = camera->global_position();
  // Tests the camera, not the body, and just on the sea side of SEA_START_Z: a camera low over the
  // river keeps its normal view.
  set_underwater_view(eye.y < kUnderwaterCameraY && eye.z > SEA_START_Z);
  if (character) {
    const Vec3 head = global_position() + Vec3(0.0f, kHeadHeight, 0.0f);
    // In first person the model stays visible, as a hidden one would lose the shadow that
    // _update_camera leaves it.
    character->set_visible(camera_mode == 0 || glm::length(eye - head) > kHeadClearance);
  }
}

// Mouse and input -------------------------------------------------------------------

void Player::set_mouse_capture(bool capture, bool explicit_click) {
  // Capture is a request: after a focus loss or Escape it is refused until a call with
  // explicit_click, so a menu that closes cannot grab the mouse by itself.
  if (explicit_click && !focus_suspended) capture_needs_click = false;
  if (!tree()) return;
  const bool captured = capture && !mobile_mode && !focus_suspended && !capture_needs_click;
  tree()->input().set_mouse_mode(captured ? MouseMode::Captured : MouseMode::Visible);
}

void Player::_focus_changed(bool has_focus) {
  if (has_focus) {
    // Back in the window, but the mouse stays free until a click in the game.
    focus_suspended = false;
    return;
  }
  focus_suspended = true;
  // Outlasts the return of the focus; the click handled in _unhandled_input clears it.
  capture_needs_click = true;
  velocity = Vec3(0.0f);
  set_velocity(velocity);
  // Touch input is state kept here and not in the engine's input, so it has to be cleared
  // separately from the held actions.
  touch_move = Vec2(0.0f);
  touch_run = false;
  if (tree()) {
    engine::Input& in = tree()->input();
    in.set_mouse_mode(MouseMode::Visible);
    for (const char* a : kHeldActions) in.action_release(a);
  }
}

void Player::_observe_input(const InputEvent& event) {
  // Escape by physical key, before any panel and whether or not one takes it: the
  // mouse stays free until the next click in the game, whatever the menus ask.
  if (event.type == InputEvent::Type::Key && event.pressed && !event.echo &&
      event.physical_key == engine::key::ESCAPE && tree()) {
    capture_needs_click = true;
    tree()->input().set_mouse_mode(MouseMode::Visible);
  }
}

void Player::_unhandled_input(InputEvent& event) {
  if (controls_locked || focus_suspended) return;
  engine::Input& in = tree()->input();
  // Key repeats are left out, so holding switch_camera does not run through the modes.
  auto pressed = [&](const char* action) { return event.pressed && !event.echo && in.event_is_action(event, action); };
  const bool button = event.type == InputEvent::Type::MouseButton && event.pressed;

  const char* modes[] = {"camera_0", "camera_1", "camera_2"};
  for (int i = 0; i < 3; ++i)
    if (pressed(modes[i])) {
      camera_mode = i;
      _update_camera();
    }
  // Wheel up shortens the arm and wheel down lengthens it. First person has an arm of length 0, so
  // zoom is left alone there.
  if (button && camera_mode != 0) {
    if (event.button == engine::mouse_button::WHEEL_UP) zoom = std::clamp(zoom - kZoomStep, kZoomMin, kZoomMax);
    if (event.button == engine::mouse_button::WHEEL_DOWN) zoom = std::clamp(zoom + kZoomStep, kZoomMin, kZoomMax);
    _update_camera();
  }
  if (pressed("release_mouse")) in.set_mouse_mode(MouseMode::Visible);
  if (button && event.button == engine::mouse_button::LEFT) set_mouse_capture(true, true);
  if (pressed("switch_camera")) {
    camera_mode = (camera_mode + 1) % 3;
    _update_camera();
  }
  if (event.type == InputEvent::Type::MouseMotion && in.mouse_mode() == MouseMode::Captured && !mobile_mode &&
      finite(event.relative)) {
    const float k = LOOK_SENSITIVITY * sensitivity;
    yaw -= event.relative.x * k;
    // Yaw turns in all modes, but pitch stays untouched in the overhead view, where the change
    // would go unseen until the mode is switched.
    if (camera_mode != 2) pitch = std::clamp(pitch - event.relative.y * k * (invert_y ? -1.0f : 1.0f), kPitchMin, kPitchMax);
    _update_camera();
  }
  if (pressed("reset_player")) _respawn();
}

// Actions and animation -------------------------------------------------------------

void Player::play_action(const std::string& action) {
  // "mining" and names containing "Chop" take the mining swing, other actions the sword clip.
  play_action(action == "mining" || contains(action, "Chop"));
}

void Player::play_action(bool mining) {
  const char* first = mining ? CLIP_MINE : CLIP_SWORD;
  const char* second = mining ? CLIP_MINE_FALLBACK : CLIP_IDLE;
  const char* clip = nullptr;
  if (animator && animator->has_animation(first))
    clip = first;
  else if (animator && animator->has_animation(second))
    clip = second;
  if (!clip) {
    // Without a clip the timer still runs, so the action lasts a short while.
    action_timer = kActionWithoutClip;
    return;
  }
  // A swing repeated while its clip still plays starts over.
  const bool again = animator->current_animation() == clip;
  animator->play(clip, kActionBlend, kActionSpeed);
  if (again) animator->seek(0.0);
  const engine::Animation* a = animator->get_animation(clip);
  const double length = a ? a->length : 0.0;
  // The timer holds off the locomotion clips for the swing's real duration within limits: a clip
  // of 1.0 s gives 1.0 / 1.45 = 0.69, one of 2.0 s is cut to 0.85 and one of 0.3 s raised to 0.38.
  action_timer = std::clamp(static_cast<float>(length / kActionSpeed), kActionMin, kActionMax);
}

float Player::horizontal_speed() const { return std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z); }

bool Player::sprint_input() const {
  return touch_run || (tree() && tree()->input().is_action_pressed("sprint"));
}

void Player::step_animation(double delta, bool airborne) {
  action_timer = std::max(0.0f, action_timer - static_cast<float>(delta));
  // While an action runs its clip is left alone; after that the next step blends back to
  // locomotion.
  if (action_timer > 0.0f || !animator) return;
  const char* clip = CLIP_IDLE;
  if (airborne)
    clip = CLIP_AIR;
  else if (horizontal_speed() > kMovingSpeed)
    clip = sprint_input() ? CLIP_RUN : CLIP_WALK;  // the run clip follows the input, not the sprint state
  // Started on a change alone, since playing the same clip each step would disturb the running
  // loop.
  if (animator->current_animation() != clip) animator->play(clip, kLocomotionBlend);
}

// Movement --------------------------------------------------------------------------

void Player::sanitize() {
  keep_finite(yaw, 0.0f);
  keep_finite(pitch, -0.22f);
  keep_finite(zoom, mobile_mode ? kMobileZoom : 1.0f);
  keep_finite(sensitivity, 1.0f);
  keep_finite(stamina_regen, 16.0f);
  keep_finite(exploration_speed, 1.0f);
  keep_finite(action_timer, 0.0f);
  keep_finite(stamina, 0.0f);
  stamina = std::clamp(stamina, 0.0f, 100.0f);
  if (camera_mode < 0 || camera_mode > 2) camera_mode = 1;
  if (!finite(velocity)) velocity = Vec3(0.0f);
  if (!finite(touch_move)) touch_move = Vec2(0.0f);
}

const EnvironmentArt* Player::terrain() const {
  return EnvironmentArt::of_scene(parent());
}

bool Player::is_swimming() const {
  if (network_controlled) return false;
  const Vec3 p = global_position();
  // Written as a negated comparison so that a NaN height counts as not swimming.
  if (!(p.y < SWIM_DEPTH)) return false;
  if (p.z > SEA_START_Z) return true;
  // The river is a band around a winding centre line: with the centre at x = 10 the water reaches
  // from 5.5 to 14.5.
  return p.z > kRiverZMin && p.z < kRiverZMax &&
         std::abs(p.x - EnvironmentArt::river_center(p.z)) <= kRiverHalfWidth;
}

void Player::_physics_process(double delta) {
  sanitize();
  if (focus_suspended) {
    velocity = Vec3(0.0f);
    set_velocity(velocity);
    return;
  }
  rock_clock_ += delta;
  if (rock_clock_ >= 1.0) {
    rock_clock_ = 0.0;
    needs_rock_check = true;
  }
  // A due check stays pending while the controls are locked and runs in the first step after the
  // lock ends.
  if (needs_rock_check && !controls_locked && !network_controlled) {
    needs_rock_check = false;
    recover_from_rock();
  }
  // Stepped before the early returns below, so a networked or locked player is animated too. A
  // networked one never counts as airborne, because its floor state is not worked out here.
  step_animation(delta, !network_controlled && !is_on_floor());
  if (network_controlled) {
    if (model) model->set_rotation_y(yaw);
    return;
  }
  if (controls_locked) {
    velocity = Vec3(0.0f);
    set_velocity(velocity);
    return;
  }
  move_step(delta);
}

void Player::move_step(double delta) {
  const float dt = static_cast<float>(delta);
  engine::Input& in = tree()->input();
  const bool water = is_swimming();
  const bool on_floor = is_on_floor();

  // Swimming has no gravity; the vertical speed is set again further down from jump and dive.
  if (water)
    velocity.y = 0.0f;
  else if (!on_floor)
    velocity.y -= gravity * dt;

  if (in.is_action_just_pressed("jump")) {
    if (!on_floor) {
      if (travel_tools) travel_tools->open_glider();
    } else {
      velocity.y = JUMP_SPEED;
    }
  }

  Vec2 axes = mobile_mode ? touch_move : in.get_vector("move_left", "move_right", "move_forward", "move_back");
  // Limits diagonals to full speed, while a touch stick pushed halfway still gives half speed.
  if (glm::length(axes) > 1.0f) axes = glm::normalize(axes);
  const float c = std::cos(yaw), s = std::sin(yaw);
  // Turns the stick axes by yaw: forward is (0, -1), which gives direction (0, 0, -1) at yaw 0 and
  // (-1, 0, 0) at a quarter turn.
  const Vec3 direction(axes.x * c + axes.y * s, 0.0f, -axes.x * s + axes.y * c);

  // Exhaustion starts at 0 and ends at RECOVERY_STAMINA. The gap stops a held sprint key from
  // flickering between running and walking as the first bit of stamina returns.
  if (exhausted && stamina >= RECOVERY_STAMINA) exhausted = false;
  const bool sprinting = sprint_input() && glm::length(axes) > 0.1f && !exhausted && on_floor;
  stamina = std::clamp(stamina + (sprinting ? -SPRINT_DRAIN : stamina_regen) * dt, 0.0f, 100.0f);
  if (stamina <= 0.0f) exhausted = true;

  float speed = water ? SWIM_SPEED : (sprinting ? RUN_SPEED : WALK_SPEED);
  speed *= exploration_speed;
  // The callback is optional; a cap by min leaves a player alone who is already slower.
  if (mobile_mode && near_lookout_path && near_lookout_path(global_position()))
    speed = std::min(speed, LOOKOUT_DECK_SPEED);

  const float step = ACCELERATION * dt;
  velocity.x = static_cast<float>(engine::mathf::move_toward(velocity.x, direction.x * speed, step));
  velocity.z = static_cast<float>(engine::mathf::move_toward(velocity.z, direction.z * speed, step));
  if (glm::dot(direction, direction) > 0.01f && model) {
    const double heading = std::atan2(-direction.x, -direction.z);
    // Share of the remaining turn made in this step: 0.2 at 60 steps a second, capped at 1 so that
    // a long step does not overshoot.
    const double w = std::min(1.0, 12.0 * delta);
    model->set_rotation_y(static_cast<float>(engine::mathf::lerp_angle(model->rotation().y, heading, w)));
  }

  if (water) {
    const bool dive = !mobile_mode && (in.is_key_pressed(engine::key::LEFT_CTRL) || in.is_key_pressed(engine::key::RIGHT_CTRL));
    if (in.is_action_pressed("jump"))
      velocity.y = SWIM_VERTICAL_SPEED;
    else if (dive)
      velocity.y = -SWIM_VERTICAL_SPEED;
    else
      velocity.y = 0.0f;
    // Stops the climb at the cap, so holding jump does not lift a swimmer out of the water.
    if (velocity.y > 0.0f && global_position().y >= SWIM_RISE_CAP) velocity.y = 0.0f;
  }

  // Comes after the walking and swimming speeds so that flight works on their result, and before
  // the finite check so that its result is checked too.
  if (travel_tools) travel_tools->flight(delta);
  if (!finite(velocity)) velocity = Vec3(0.0f);
  // Downward speed as a positive number, -12 giving 12. It must be taken before the slide, as
  // landing removes it from the velocity.
  const float impact = velocity.y < 0.0f ? -velocity.y : 0.0f;
  set_velocity(velocity);
  move_and_slide(delta);
  // Takes over what the slide left, so speed into a wall or the floor does not build up from step
  // to step.
  velocity = engine::CharacterBody3D::velocity();
  if (travel_tools) travel_tools->land(impact);

  const Vec3 p = global_position();
  const EnvironmentArt* ground = terrain();
  // Catches a fall through the ground: where the terrain is at height 5, the player respawns below
  // -3.
  const double floor = ground ? ground->height_at(p.x, p.z) - kFallBelowGround : kFallFloorWithoutTerrain;
  if (p.y < floor) _respawn();
}

// Recovery --------------------------------------------------------------------------

bool Player::is_clear_at(const Vec3& position) {
  engine::PhysicsSpace* sp = engine::PhysicsSpace::of(this);
  auto* shape_node = find_child_of<engine::CollisionShape3D>("Collision", false);
  auto* capsule = shape_node ? dynamic_cast<const engine::CapsuleShape3D*>(shape_node->shape().get()) : nullptr;
  if (!sp || !capsule || !finite(position)) return true;
  // The smaller, slightly raised probe ignores plain contact with floor and walls and reports real
  // overlap.
  auto probe = std::make_shared<engine::CapsuleShape3D>(capsule->radius() * kRockRadiusShrink,
                                                        capsule->height() * kRockHeightShrink);
  engine::Transform3D at = shape_node->global_transform();
  // The shape's offset from the body is carried over to the new position, as the position means
  // the body's origin and not the capsule's centre.
  at.origin = position + (at.origin - global_position()) + Vec3(0.0f, kRockLift, 0.0f);
  return sp->intersect_shape(*probe, at, collision_mask(), {id()}, kRockContacts).empty();
}

// Returns false when the body was free and nothing changed, true when it was moved to a nearby
// spot or, failing that, respawned.
bool Player::recover_from_rock() {
  if (is_clear_at(global_position())) return false;
  if (const EnvironmentArt* ground = terrain()) {
    const Vec3 p = global_position();
    for (const auto& o : kRockOffsets) {
      const float x = p.x + o[0], z = p.z + o[1];
      // Each spot takes the terrain height at its own x and z, so on a slope the body is not set
      // into the ground.
      const Vec3 spot(x, static_cast<float>(ground->height_at(x, z)) + kRockGroundGap, z);
      if (is_clear_at(spot)) {
        teleport(spot);
        velocity = Vec3(0.0f);
        return true;
      }
    }
  }
  _respawn();
  return true;
}

void Player::_respawn() {
  // An open glider is closed before the move, so the player does not arrive in flight.
  if (travel_tools) travel_tools->close_glider();
  teleport(RESPAWN_POINT);
  velocity = Vec3(0.0f);
}

// The names "Model" and "Collision" matter: set_up and is_clear_at look the nodes up by them. The
// camera rig is left to build_rig.
std::unique_ptr<engine::Node> make_player_scene() {
  auto player = std::make_unique<Player>();
  player->add<engine::Node3D>("Model");
  auto* collision = player->add<engine::CollisionShape3D>(
      "Collision", std::make_shared<engine::CapsuleShape3D>(Player::CAPSULE_RADIUS, Player::CAPSULE_HEIGHT));
  // The capsule stands on the body's origin: the origin is at the feet.
  collision->set_position({0.0f, Player::CAPSULE_HEIGHT * 0.5f, 0.0f});
  return player;
}

}  // namespace game
