// The intro's tutorial clip: an offscreen view with its own small world (a patch of
// forest ground, the player's own character, a gold vein, the starter raptor, the
// pickaxe and the tier-1 sword), posed from the timeline every frame. Every prop
// comes from the game's own model and texture files; a missing one is left out.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/player.h"
#include "core/resource_art.h"
#include "core/sword_design.h"
#include "core/wildlife_models.h"
#include "engine/anim/animation_player.h"
#include "engine/assets/gltf_loader.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/image_io.h"
#include "engine/render/lights.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/sub_viewport.h"
#include "interface/game_intro.h"

namespace game {

using engine::Color;
using engine::Node3D;
using engine::Vec3;

namespace {

constexpr const char* kGround = "assets/textures/forest_ground_04_Diffuse.jpg";
constexpr const char* kPickaxe = "assets/models/IronPickaxe.glb";
constexpr float kPi = std::numbers::pi_v<float>;
const Vec3 kVeinAt(1.8f, 0.0f, 0.0f);
const Vec3 kRaptorAt(1.75f, 0.0f, -0.15f);
constexpr float kRaptorScale = 2.0f;
const Vec3 kHand(0.28f, 0.95f, 0.12f);  // the right hand, in the actor's frame

float smooth(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The yaw that turns a model facing -z (as the game's models do) along `d`.
float facing(const Vec3& d) { return std::atan2(-d.x, -d.z); }

// A model that did not load is an empty node: it counts as missing.
bool has_content(const engine::Node& n) { return n.child_count() > 0; }

}  // namespace

void GameIntro::build_clip() {
  auto view = std::make_unique<engine::SubViewport>("TutorialClip");
  clip = static_cast<engine::SubViewport*>(add_child(std::move(view)));
  clip->update_mode = engine::SubViewport::UpdateMode::Always;
  auto env = std::make_shared<engine::Environment>();
  env->background_color = Color::rgb8(0x12, 0x3a, 0x3f);
  env->ambient_light_color = Color::rgb8(0xa8, 0xc8, 0xc4);
  env->ambient_light_energy = 0.55f;
  clip->environment = env;

  stage = clip->add<Node3D>("Stage");
  auto* sun = stage->add<engine::DirectionalLight3D>("Sun");
  sun->light_energy = 1.25f;
  sun->light_color = Color::rgb8(0xff, 0xef, 0xd6);
  sun->set_rotation(Vec3(-0.9f, 0.6f, 0.0f));
  auto* fill = stage->add<engine::DirectionalLight3D>("Fill");
  fill->light_energy = 0.45f;
  fill->light_color = Color::rgb8(0x7f, 0xa8, 0xff);
  fill->set_rotation(Vec3(-0.4f, -2.4f, 0.0f));

  auto ground_material = std::make_shared<engine::StandardMaterial>();
  ground_material->albedo = Color(0.8f, 0.8f, 0.8f);
  ground_material->roughness = 0.95f;
  ground_material->albedo_texture = engine::load_texture(kGround);
  ground_material->triplanar = true;
  ground_material->triplanar_scale = 0.5f;
  auto* ground = stage->add<engine::MeshInstance3D>("TutorialGround");
  ground->mesh = engine::plane_mesh(engine::Vec2(10.0f), 0, 0, ground_material);

  clip_camera = stage->add<engine::Camera3D>("ClipCamera");
  clip_camera->fov = 48.0f;
  clip_camera->make_current();

  // The actor: a copy of the player's current character at the player model's scale.
  actor = stage->add<Node3D>("TutorialTraveler");
  if (game && game->player && game->player->model) {
    actor->set_scale(game->player->model->scale());
    if (game->player->character) {
      auto* copy = static_cast<Node3D*>(actor->add_child(game->player->character->duplicate()));
      copy->show();
      std::vector<engine::AnimationPlayer*> players;
      copy->find_all(players);
      if (!players.empty()) {
        actor_animator = players.front();
        actor_animator->set_process_mode(engine::Node::ProcessMode::Always);
        if (actor_animator->has_animation(Player::CLIP_IDLE)) actor_animator->play(Player::CLIP_IDLE);
      }
    }
  }

  if (auto v = resource_art::create("GoldVein"); v && v->child_count() > 0) {
    vein = static_cast<Node3D*>(stage->add_child(std::move(v)));
    vein->set_name("TutorialGoldVein");
    vein->set_position(kVeinAt);
    vein->set_scale(Vec3(1.12f));
    resource_art::mark_resource(vein, "gold");
    vein->hide();
  }
  if (auto r = engine::instantiate_model(wildlife_models::RAPTOR_MODEL); has_content(*r)) {
    raptor = stage->add<Node3D>("TutorialLowLevelRaptor");
    raptor->set_position(kRaptorAt);
    raptor->set_scale(Vec3(kRaptorScale));
    // The game's raptor model is made at world size: inside the node it keeps the
    // size it has next to the player in the game.
    auto* body = static_cast<Node3D*>(raptor->add_child(std::move(r)));
    body->set_scale(Vec3(1.0f / kRaptorScale));
    raptor->hide();
  }
  // The tools hang in the actor's right hand; their scale undoes the actor's.
  const float undo = 1.0f / std::max(0.01f, actor->scale().x);
  if (auto pk = engine::instantiate_model(kPickaxe); has_content(*pk)) {
    pickaxe = static_cast<Node3D*>(actor->add_child(std::move(pk)));
    pickaxe->set_name("TutorialPickaxe");
    pickaxe->set_scale(Vec3(2.2f * undo * 0.5f));
    pickaxe->set_position(kHand * undo);
    pickaxe->hide();
  }
  if (auto sw = sword_design::create(1)) {
    sword = static_cast<Node3D*>(actor->add_child(std::move(sw)));
    sword->set_name("TutorialSword");
    sword->set_scale(sword->scale() * undo);
    sword->set_position(kHand * undo);
    sword->hide();
  }
}

void GameIntro::pose_clip(int s, double td) {
  if (!stage) return;
  const float t = static_cast<float>(td);
  auto show = [](Node3D* n, bool on) {
    if (n) n->set_visible(on);
  };
  show(vein, s != 2);
  show(raptor, s == 2);
  show(pickaxe, s == 1);
  show(sword, s == 2);
  if (vein) vein->set_scale(Vec3(1.12f));
  Vec3 actor_at(0.0f), look(kVeinAt);
  float swing = 0.0f;

  if (s == 1) {
    // Walk up to the vein during the first 1/2.4 of the step, then swing at it.
    const float walk = smooth(t * 2.4f);
    actor_at = Vec3(-1.6f + walk * 2.3f, 0.0f, 0.55f);
    if (t * 2.4f >= 1.0f) {
      const float phase = std::fmod((t - 1.0f / 2.4f) * 14.0f / 0.9f, 1.0f);
      swing = std::sin(phase * kPi);
      if (vein) vein->set_scale(Vec3(1.12f * (1.0f + 0.06f * std::max(0.0f, std::sin(phase * kPi * 2.0f)))));
    }
  } else if (s == 2) {
    actor_at = Vec3(0.55f, 0.0f, 0.45f);
    look = kRaptorAt;
    const double since = elapsed - STEP_ONE_END;
    const int beat = static_cast<int>(std::floor(since / STRIKE_BEAT));
    const float phase = static_cast<float>(std::fmod(since, STRIKE_BEAT) / STRIKE_BEAT);
    if (beat != clip_last_attack) {
      clip_last_attack = beat;
      if (actor_animator && actor_animator->has_animation(Player::CLIP_IDLE)) {
        actor_animator->stop();
        actor_animator->play(Player::CLIP_IDLE);
      }
    }
    swing = phase < 0.45f ? std::sin(phase / 0.45f * kPi) : 0.0f;
    if (raptor) {
      const Vec3 to_actor = actor_at - kRaptorAt;
      float tip = 0.0f, shrink = 1.0f;
      if (t >= 0.82f) {
        const float fall = std::clamp((t - 0.82f) / 0.12f, 0.0f, 1.0f);
        tip = fall * kPi * 0.5f;
        shrink = std::max(0.001f, 1.0f - fall);
      }
      const float sway = t < 0.82f ? 0.12f * std::sin(static_cast<float>(elapsed) * 3.1f) : 0.0f;
      raptor->set_rotation(Vec3(0.0f, facing(to_actor) + sway, tip));
      raptor->set_scale(Vec3(kRaptorScale * shrink));
    }
  } else {
    actor_at = Vec3(0.9f, 0.0f, 0.9f);
  }

  if (actor) {
    actor->set_position(actor_at);
    const Vec3 d = look - actor_at;
    float yaw = facing(d);
    if (s == 3) yaw += 0.35f * std::sin(static_cast<float>(elapsed) * 0.9f);
    actor->set_rotation(Vec3(0.0f, yaw, 0.0f));
  }
  for (Node3D* tool : {pickaxe, sword})
    if (tool) tool->set_rotation(Vec3(-0.4f - swing * 1.6f, 0.0f, 0.0f));

  // The camera glides slowly toward the action.
  if (clip_camera) {
    const float glide = smooth(t);
    const Vec3 focus = (actor_at + look) * 0.5f + Vec3(0.0f, 0.7f, 0.0f);
    const Vec3 from = focus + Vec3(-1.2f + 0.5f * glide, 1.9f - 0.3f * glide, 4.6f - 1.1f * glide);
    clip_camera->set_position(from);
    clip_camera->look_at(focus);
  }
}

}  // namespace game
