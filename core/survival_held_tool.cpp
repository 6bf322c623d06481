// The tool in the player's hand: the first-person copy of the character with its
// held tool, the third-person tool in the character's hand socket, and the swing's
// facing and pose.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/player.h"
#include "core/survival.h"
#include "core/sword_combat.h"
#include "core/sword_design.h"
#include "engine/anim/animation_player.h"
#include "engine/assets/gltf_loader.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance3d.h"

namespace game {

namespace {

using engine::Vec3;

const char* const kPickaxeModel = "assets/models/IronPickaxe.glb";
const char* const kFirstPersonCopy = "FirstPersonArmAndEquipment";
const char* const kFirstPersonTool = "FirstPersonHeldTool";
const char* const kHandTool = "EquippedHandTool";

void free_node(engine::ObjectId& id) {
  if (auto* n = engine::node_by_id<engine::Node>(id)) n->queue_free();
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
  auto* copy = engine::node_by_id<engine::Node3D>(fp_copy_);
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
    auto* held = engine::node_by_id<engine::Node3D>(fp_tool_);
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
  auto* held = engine::node_by_id<engine::Node3D>(hand_tool_);
  // 1.
  if (player->camera_mode == 0 || tool == "bow") {
    if (held) held->hide();
    return;
  }
  // 2.
  engine::Node3D* character = character_of(*player);
  auto* socket = engine::node_by_id<engine::Node3D>(hand_socket_);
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
