// The player's side of a fight: the attack action, sword strikes on the starter
// raptor, damage taken with death and the respawn at camp, paid health recovery,
// the recommended level, the starter raptor itself and the tool in the hand.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "core/encounter_pacing.h"
#include "core/enemy_levels.h"
#include "core/enemy_vitals.h"
#include "core/player.h"
#include "core/survival.h"
#include "core/sword_combat.h"
#include "core/sword_design.h"
#include "core/tree_chopping.h"
#include "core/verdant_valley.h"
#include "core/wildlife_behavior.h"
#include "core/wildlife_models.h"
#include "island/adventure_growth.h"
#include "engine/anim/animation_player.h"
#include "engine/assets/gltf_loader.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/render/camera3d.h"
#include "engine/render/label3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/scene/scene_tree.h"

namespace game {

namespace {

using engine::Vec3;

constexpr const char* kRaptorKind = "Ember Raptor";
constexpr const char* kRaptorLabel = "Label";
constexpr float kLabelHeight = 1.6f;
constexpr float kCapsuleRadius = 0.32f, kCapsuleHeight = 1.3f;
constexpr float kFloorSnap = 0.4f;
constexpr double kNoVitalsMaximum = 230.0, kNoVitalsPerLevel = 30.0;
constexpr double kHitBase = 14.0, kHitPerTier = 7.0, kHitPerCombatLevel = 2.0;
constexpr double kHitXp = 3.0, kDefeatXp = 20.0;
constexpr double kCombatRange = 55.0;
constexpr double kCampLevelRadius = 12.0;
constexpr double kStarterRadius = 120.0;
constexpr double kHealDelay = 0.8, kHealPerPoint = 10.0, kHealRate = 10.0;
constexpr double kLegSwing = 0.3, kLegRate = 10.0, kMovingSpeed = 0.2;
const char* const kPickaxeModel = "assets/models/IronPickaxe.glb";
const char* const kFirstPersonCopy = "FirstPersonArmAndEquipment";
const char* const kFirstPersonTool = "FirstPersonHeldTool";
const char* const kHandTool = "EquippedHandTool";

engine::Color hex(int rgb) { return engine::Color::rgb8((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff); }

float ground_distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

template <class T>
T* alive_node(engine::ObjectId id) {
  return id == engine::kInvalidObjectId ? nullptr : dynamic_cast<T*>(engine::object_db::get(id));
}

void free_node(engine::ObjectId& id) {
  if (auto* n = alive_node<engine::Node>(id)) n->queue_free();
  id = engine::kInvalidObjectId;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The hand socket: the first "handslot.r" (case ignored), else the last "hand.r".
void find_socket(engine::Node& n, engine::Node3D*& slot, engine::Node3D*& hand) {
  if (auto* n3 = dynamic_cast<engine::Node3D*>(&n)) {
    const std::string name = lower(n.name());
    if (name == "handslot.r" && !slot) slot = n3;
    if (name == "hand.r") hand = n3;
  }
  for (const auto& c : n.children()) find_socket(*c, slot, hand);
}

engine::Node3D* socket_of(engine::Node& n) {
  engine::Node3D *slot = nullptr, *hand = nullptr;
  find_socket(n, slot, hand);
  return slot ? slot : hand;
}

// The character model: the first 3D child of the player's model not being removed.
engine::Node3D* character_of(const Player& p) {
  if (!p.model) return nullptr;
  for (const auto& c : p.model->children())
    if (auto* n = dynamic_cast<engine::Node3D*>(c.get()); n && !n->is_queued_for_deletion()) return n;
  return nullptr;
}

engine::AnimationPlayer* first_animator(engine::Node& n) {
  if (auto* a = dynamic_cast<engine::AnimationPlayer*>(&n)) return a;
  for (const auto& c : n.children())
    if (auto* a = first_animator(*c)) return a;
  return nullptr;
}

void hide_meshes(engine::Node& n) {
  if (auto* m = dynamic_cast<engine::MeshInstance3D*>(&n)) {
    m->hide();
    m->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
  }
  for (const auto& c : n.children()) hide_meshes(*c);
}

// The held tool's model: the tier's sword, or the pickaxe (null when it fails to load).
std::unique_ptr<engine::Node3D> tool_model(const std::string& tool, int tier, float sword_scale, float pick_scale,
                                           float pick_roll) {
  if (tool == "pickaxe") {
    auto model = engine::instantiate_model(kPickaxeModel);
    if (!model) return nullptr;
    model->set_scale(Vec3(pick_scale));
    model->set_position({0.0f, -0.08f, 0.0f});
    model->set_rotation({0.0f, 0.0f, pick_roll});
    return model;
  }
  auto sword = sword_design::create(tier);
  sword->set_scale(sword->scale() * sword_scale);
  sword->set_position({0.0f, -0.11f, 0.0f});
  return sword;
}

}  // namespace

// The attack action ----------------------------------------------------------------------

bool Survival::attack() {
  // 1. The bow's shot belongs to the travel tools, which this build does not hold.
  // 2.
  update_mining_tool();
  // 3.
  if (cooldown > 0.0 || (player && player->controls_locked)) return false;
  // 4. The reef harvest comes with the island layer's sea.
  if (valley && valley->catch_fish()) return true;
  // 5.
  if (tool == "pickaxe") return interact();
  if (!player) return false;
  // 6.
  if (player->stamina < SWORD_STAMINA) {
    tell("Not enough stamina to attack.");
    return false;
  }
  player->stamina = static_cast<float>(player->stamina - SWORD_STAMINA);
  // 7.
  const int tier = equipped_sword_tier();
  cooldown = SWORD_COOLDOWNS[static_cast<std::size_t>(tier - 1)];
  // 8.
  combo_step = sword_combat::next_step(combo_step, combo_window);
  combo_window = sword_combat::COMBO_WINDOW;
  // 9.
  aim_sword();
  // 10.
  sword_combat::slash(*this, combo_step);
  swing_time = sword_combat::SWING_SECONDS;
  player->play_action(false);
  // 11. The island layer's and the streamed world's enemies come first once they exist.
  const bool hit = strike_raptor() || tree_chopping::strike(*this, sword_reach());
  (void)hit;  // a swing is an action even when it meets nothing
  // 12.
  _refresh_ui();
  return true;
}

double Survival::sword_reach() const { return sword_design::profile(equipped_sword_tier()).reach; }

bool Survival::aim_sword() {
  if (!player) return false;
  std::vector<Vec3> targets;
  if (animal && animal_health > 0.0) targets.push_back(animal->global_position());
  const Vec3 at = player->global_position();
  const double reach = sword_reach();
  for (const Vec3& t : targets) {
    const float d = ground_distance(at, t);
    if (d > reach || d <= 0.01f) continue;
    player->yaw = std::atan2(-(t.x - at.x), -(t.z - at.z));
    if (player->model) player->model->set_rotation_y(player->yaw);
    player->_update_camera();
    return true;
  }
  return false;
}

// Sword strikes on the raptor --------------------------------------------------------------

void Survival::prepare_raptor_record() {
  enemy_vitals::prepare(animal_state, kNoVitalsMaximum + kNoVitalsPerLevel * (animal_level - 1));
  animal_state.hp = animal_health;
}

bool Survival::strike_raptor() {
  if (!animal || !player || !(animal_health > 0.0)) return false;
  const Vec3 at = animal->global_position();
  if (ground_distance(player->global_position(), at) > sword_reach() + sword_design::CREATURE_REACH_MARGIN)
    return false;
  // 1.
  prepare_raptor_record();
  // 2.
  const double amount = kHitBase + kHitPerTier * equipped_sword_tier() + kHitPerCombatLevel * level("combat");
  const double dealt = enemy_vitals::melee_hit(animal_state, amount, player_level());
  animal_health = animal_state.hp;
  // 3.
  if (IslandQueries* isl = island_layer()) isl->effect(at, std::to_string(static_cast<int>(dealt)), "hit");
  xp["combat"] += kHitXp;
  _burst(at + Vec3(0.0f, 1.0f, 0.0f), hex(0xd4ac64));
  char buf[64];
  std::snprintf(buf, sizeof buf, "Hit! Raptor health: %d", std::max(0, static_cast<int>(animal_health)));
  tell(buf);
  // 4. The saved vitals hold it at 0 health: it never comes back.
  if (animal_health <= 0.0) {
    show_raptor(false);
    animal_timer = 0.0;
    inventory["hide"] += 2;
    inventory["herb"] += 2;
    ++boars_defeated;
    // The daily quests count the hunt once that module exists.
    xp["combat"] += kDefeatXp;
    tell("Raptor defeated! +2 hide, +2 herbs. It stays defeated in this world.");
    if (auto_save) save_game(false);
  }
  return true;
}

// Damage, death and recovery ------------------------------------------------------------------

void Survival::damage(double amount, bool use_armor) {
  // 1.
  if (respawn_protection > 0.0) return;
  // A broken amount never reaches health.
  if (!std::isfinite(amount)) return;
  // 2. Armour-using hits: nothing inside the walled camp, the charm takes 2, and the
  // player's level scales the rest (0.45 at level 1, full from level 8).
  if (use_armor && adventure) {
    if (player && adventure->protected_at(player->global_position())) return;
    if (adventure->owns("charm")) amount = std::max(1.0, amount - 2.0);
    const double t = std::clamp((player_level() - 1) / 7.0, 0.0, 1.0);
    amount *= 0.45 + 0.55 * t;
  }
  // 3.
  double loss = std::max(0.0, amount);
  if (use_armor) {
    auto it = equipment.find("armor");
    const int rank = std::max(0, it == equipment.end() ? 0 : it->second);
    loss = std::max(1.0, amount - 2.0 * rank);
  }
  health = std::max(0.0, health - loss);
  // 4. Nothing is lost.
  if (health > 0.0) return;
  health = 100.0;
  warmth = 100.0;
  respawn_protection = RESPAWN_PROTECTION;
  if (player) {
    player->_respawn();
    player->stamina = 100.0f;
  }
  if (animal) {
    if (auto* body = dynamic_cast<engine::CharacterBody3D*>(animal))
      body->teleport(animal_home);
    else
      animal->set_global_position(animal_home);
  }
  tell("You fell and returned to camp. Your inventory is safe.");
}

void Survival::step_health_recovery(double delta) {
  HealthRecovery& r = health_recovery;
  // 1.
  if (health < r.previous - 0.001) r.delay = kHealDelay;
  r.previous = health;
  // 2.
  if (player && player->controls_locked) return;
  // 3.
  if (health >= 99.999 || health <= 0.0) {
    r.status.clear();
    return;
  }
  // 4. Sums of ticks fall a hair short of the delay; it counts as over within 1e-9 s.
  r.delay = std::max(0.0, r.delay - delta);
  if (r.delay > 1e-9) {
    r.status = "Healing soon";
    return;
  }
  // 5.
  if (r.credit <= 0.001) {
    ProgressionBalance* shop = balance_.get();
    if (!shop || shop->points() < 1 || !shop->spend_points(1)) {
      r.status = "Gather gems to heal";
      return;
    }
    r.credit += kHealPerPoint;
  }
  // 6.
  const double factor = recovery_factor();
  const double healed = std::max(0.0, std::min({kHealRate * factor * delta, r.credit, 100.0 - health}));
  health += healed;
  r.credit = std::max(0.0, r.credit - healed);
  r.previous = health;
  // 7.
  r.status = "Healing: 1 MP / 10 HP";
  if (factor < 1.0) {
    char buf[80];
    std::snprintf(buf, sizeof buf, " | %.0f%% recovery - recommended Lv. %d", factor * 100.0, recommended_level());
    r.status += buf;
  }
}

int Survival::player_level() const {
  // The adventure module keeps the player's level; before it exists every player is level 1.
  return adventure ? adventure->player_level() : 1;
}


int Survival::recommended_level() const {
  if (!player) return 1;
  const Vec3 at = player->global_position();
  // 1. The island's camp site counts once the island layer exposes it.
  if (ground_distance(at, camp) <= kCampLevelRadius) return 1;
  // 2. Beyond the starter area the streamed world's tier decides; without that world
  // the whole island is starter ground.
  int result = 1;
  (void)kStarterRadius;
  // 3.
  if (animal && animal_health > 0.0 && glm::distance(at, animal->global_position()) <= kCombatRange)
    result = std::max(result, animal_state.level);
  // 4.
  if (encounter_pacing) {
    for (const auto& [body_id, entry] : encounter_pacing->active) {
      const EncounterPacing::Seen& s = entry.record;
      auto* body = alive_node<engine::Node3D>(body_id);
      if (!body || !s.engaged || !s.alive()) continue;
      const bool hunting = s.target_body == player->id();
      if (hunting || glm::distance(at, body->global_position()) <= kCombatRange) result = std::max(result, s.level);
    }
  }
  return result;
}

double Survival::recovery_factor() const {
  // Without the adventure module there is no player level: recovery runs at full speed.
  if (!adventure) return 1.0;
  const int gap = std::max(0, recommended_level() - player_level());
  return std::clamp(1.0 / (1.0 + 0.18 * gap), 0.35, 1.0);
}

// The starter raptor ----------------------------------------------------------------------------

void Survival::build_raptor() {
  auto* body = add<engine::CharacterBody3D>("StarterRaptor");
  body->set_floor_snap_length(kFloorSnap);
  auto* shape = body->add<engine::CollisionShape3D>(
      "Collision", std::make_shared<engine::CapsuleShape3D>(kCapsuleRadius, kCapsuleHeight));
  shape->set_position({0.0f, kCapsuleHeight * 0.5f, 0.0f});
  body->set_position(animal_home);
  animal = body;
  animal_legs = wildlife_models::build(this, body, false);
  auto* label = body->add<engine::Label3D>(kRaptorLabel, "");
  label->billboard = true;
  label->font_size = 32;
  label->pixel_size = 0.007f;
  label->set_position({0.0f, kLabelHeight, 0.0f});
  animal_state = EnemyState{};
  animal_state.body = body->id();
  animal_state.label = label->id();
  animal_state.home = animal_home;
  animal_state.name = kRaptorKind;
  enemy_levels::apply(animal_state, animal_level, "raptor");
  animal_health = animal_state.hp;
}

void Survival::show_raptor(bool alive) {
  if (!animal) return;
  animal->set_visible(alive);
  for (const auto& c : animal->children())
    if (auto* shape = dynamic_cast<engine::CollisionShape3D*>(c.get())) shape->set_disabled(!alive);
}

std::string Survival::animal_title() const { return "Lv. " + std::to_string(animal_state.level); }

void Survival::step_raptor(double delta) {
  if (!animal) return;
  // 1.
  prepare_raptor_record();
  // 2.
  if (!(animal_health > 0.0)) {
    if (animal->visible()) show_raptor(false);
    animal_timer = 0.0;
    return;
  }
  // 3.
  const double distance = player ? glm::distance(player->global_position(), animal->global_position())
                                 : std::numeric_limits<double>::infinity();
  enemy_vitals::update(animal_state, delta, distance);
  animal_health = animal_state.hp;
  // 4.
  auto* body = dynamic_cast<engine::CharacterBody3D*>(animal);
  if (body) wildlife_behavior::update(*this, animal_state, body, animal_home, kRaptorKind, delta);
  animal_health = animal_state.hp;
  // 5.
  const Vec3 v = body ? body->velocity() : Vec3(0.0f);
  const bool moving = std::hypot(v.x, v.z) > kMovingSpeed;
  for (std::size_t i = 0; i < animal_legs.size(); ++i) {
    engine::Node3D* leg = animal_legs[i];
    if (!leg) continue;
    const double swing = moving ? kLegSwing * std::sin(kLegRate * weather_time + double(i) * std::numbers::pi) : 0.0;
    Vec3 r = leg->rotation();
    r.x = static_cast<float>(swing);
    leg->set_rotation(r);
  }
  // 6.
  if (auto* label = alive_node<engine::Label3D>(animal_state.label)) label->text.clear();
  enemy_vitals::display(animal, animal_state, animal_title());
}

// The tool in the hand ------------------------------------------------------------------------------

void Survival::sync_held_tool() {
  // The held-item node never shows; the first- and third-person tools replace it.
  if (item_mesh) item_mesh->hide();
  if (!player) return;
  // A swing faces where the camera looks; the model never pitches.
  if (player->model) {
    Vec3 r = player->model->rotation();
    if (swing_time > 0.0) r.y = player->yaw;
    r.x = 0.0f;
    player->model->set_rotation(r);
  }
  sync_first_person_tool();
  sync_third_person_tool();
}

void Survival::sync_first_person_tool() {
  auto* copy = alive_node<engine::Node3D>(fp_copy_);
  // 1.
  if (player->camera_mode != 0) {
    if (copy) copy->hide();
    return;
  }
  // 2.
  engine::Node3D* character = character_of(*player);
  if (!copy || fp_character_ != (character ? character->id() : engine::kInvalidObjectId)) {
    free_node(fp_copy_);
    fp_tool_ = engine::kInvalidObjectId;
    fp_key_.clear();
    copy = nullptr;
    if (!character || !player->camera) return;
    std::unique_ptr<engine::Node> dup = character->duplicate();
    auto* dup3 = dynamic_cast<engine::Node3D*>(dup.get());
    if (!dup3) return;
    dup3->set_name(kFirstPersonCopy);
    dup3->set_scale(Vec3(0.78f));
    dup3->set_position({0.38f, -0.82f, -1.12f});
    dup3->set_rotation(Vec3(0.0f));
    // The third-person tool in the hand is not part of the arm's copy.
    while (engine::Node* stale = dup3->find_child(kHandTool, true)) stale->parent()->remove_child(stale);
    hide_meshes(*dup3);
    copy = static_cast<engine::Node3D*>(player->camera->add_child(std::move(dup)));
    fp_copy_ = copy->id();
    fp_character_ = character->id();
    if (auto* anim = first_animator(*copy); anim && anim->has_animation(Player::CLIP_IDLE))
      anim->play(Player::CLIP_IDLE);
  } else {
    copy->show();
  }
  // 3.
  if (auto* anim = first_animator(*copy)) {
    if (player->action_timer > 0.0f) {
      const char* clip = tool == "pickaxe" ? Player::CLIP_MINE : Player::CLIP_SWORD;
      if (anim->current_animation() != clip) anim->play(clip, 0.06, 1.45);
    } else if (anim->current_animation() != Player::CLIP_IDLE) {
      anim->play(Player::CLIP_IDLE, 0.08);
    }
  }
  // 4.
  const int tier = equipped_sword_tier();
  const std::string key = tool + ":" + std::to_string(tier);
  if (key == fp_key_) {
    auto* held = alive_node<engine::Node3D>(fp_tool_);
    if (!held) return;
    const double progress = 1.0 - std::min(1.0, swing_time / sword_combat::SWING_SECONDS);
    const float slash = swing_time > 0.0 ? static_cast<float>(std::sin(progress * std::numbers::pi)) : 0.0f;
    if (tool == "pickaxe") {
      held->set_position({0.0f, -0.08f + 0.07f * slash, -0.09f * slash});
      held->set_rotation({-0.35f - 0.85f * slash, 0.0f, -0.45f - 0.38f * slash});
    } else if (swing_time > 0.0) {
      // The sword's own swing pose drives the blade through the swing; the hand
      // already turns with the camera, so the pose's yaw is 0 here.
      const engine::Mat3 basis = sword_combat::pose(combo_step, sword_combat::swing_progress(swing_time), 0.0);
      const Vec3 s = held->scale();
      const engine::Mat3 scaled = basis * engine::Mat3(s.x, 0.0f, 0.0f, 0.0f, s.y, 0.0f, 0.0f, 0.0f, s.z);
      held->set_transform(engine::Transform3D(scaled, held->position()));
    } else {
      // At rest the blade leans back by the hand's roll.
      held->set_rotation({0.0f, 0.0f, -0.18f - 1.15f * slash});
    }
    return;
  }
  // 5.
  free_node(fp_tool_);
  fp_key_ = key;
  if (tool == "bow") return;
  engine::Node3D* socket = socket_of(*copy);
  if (!socket) socket = copy;
  auto model = tool_model(tool, tier, 0.72f, 0.62f, -0.45f);
  if (!model) return;
  model->set_name(kFirstPersonTool);
  fp_tool_ = socket->add_child(std::move(model))->id();
}

void Survival::sync_third_person_tool() {
  auto* held = alive_node<engine::Node3D>(hand_tool_);
  // 1.
  if (player->camera_mode == 0 || tool == "bow") {
    if (held) held->hide();
    return;
  }
  // 2.
  engine::Node3D* character = character_of(*player);
  auto* socket = alive_node<engine::Node3D>(hand_socket_);
  if (!socket || hand_character_ != (character ? character->id() : engine::kInvalidObjectId)) {
    free_node(hand_tool_);
    held = nullptr;
    hand_key_.clear();
    hand_socket_ = engine::kInvalidObjectId;
    hand_character_ = engine::kInvalidObjectId;
    socket = character ? socket_of(*character) : nullptr;
    if (!socket) return;
    hand_socket_ = socket->id();
    hand_character_ = character->id();
  }
  // 3.
  const int tier = equipped_sword_tier();
  const std::string key = tool + ":" + std::to_string(tier);
  if (key != hand_key_) {
    free_node(hand_tool_);
    held = nullptr;
    hand_key_ = key;
    auto model = tool_model(tool, tier, 0.92f, 0.9f, -0.32f);
    if (!model) return;
    model->set_name(kHandTool);
    held = static_cast<engine::Node3D*>(socket->add_child(std::move(model)));
    hand_tool_ = held->id();
  }
  if (held) held->show();
}

}  // namespace game
