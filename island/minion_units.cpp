// The company's units: their bodies, derived values, recruiting, orders, building
// orders, recovering, upgrading and being hurt.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/environment_art.h"
#include "core/player.h"
#include "engine/anim/animation_player.h"
#include "engine/assets/gltf_loader.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/render/image_io.h"
#include "engine/render/label3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "island/island_survival.h"
#include "island/minion_company.h"
#include "island/progression_shop.h"

namespace game {

namespace {

using engine::Vec3;

constexpr float kCapsuleRadius = 0.3f, kCapsuleHeight = 1.3f, kCapsuleCentre = 0.7f;
constexpr float kFloorSnap = 0.4f;
constexpr float kModelScale = 0.34f;
constexpr float kTintShare = 0.28f;
constexpr float kLabelHeight = 1.65f;

// The arguments go straight to snprintf, so they must match the format, and a std::string cannot
// be passed. Text beyond 159 characters is cut off.
std::string format(const char* fmt, auto... args) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

}  // namespace

engine::CharacterBody3D* MinionUnit::body_node() const {
  auto* b = dynamic_cast<engine::CharacterBody3D*>(engine::object_db::get(body));
  // A body queued for deletion still exists until it is freed. Treating it as gone keeps callers
  // from steering or measuring it in the meantime.
  return b && !b->is_queued_for_deletion() ? b : nullptr;
}

engine::AnimationPlayer* MinionUnit::animator_node() const {
  return dynamic_cast<engine::AnimationPlayer*>(engine::object_db::get(animator));
}

MinionCompany::MinionCompany() : engine::ui::CanvasLayer("MinionCompany", LAYER) {}

// Derived values ---------------------------------------------------------------------------

int MinionCompany::max_hp(const MinionUnit& u) {
  // A rank 2 Guard has 20 + 10 above the base. The clamp keeps an upgrade outside 0 to 3 from
  // changing the result.
  return MINION_MAX_HP + 10 * std::clamp(u.upgrade, 0, 3) + (u.role == "Guard" ? 10 : 0);
}

// Going from rank 0 to 3 costs 60, 120 and 180 points in turn.
int MinionCompany::upgrade_price(int rank) { return 60 + 60 * rank; }

double MinionCompany::mining_interval(const MinionUnit& u) {
  // A rank 3 Miner reaches 2.0 - 0.75 - 0.55 = 0.7, exactly the lower limit; other roles at that
  // rank take 1.25.
  return std::max(0.7, 2.0 - 0.25 * std::clamp(u.upgrade, 0, 3) - (u.role == "Miner" ? 0.55 : 0.0));
}

// The price grows with the units held, downed ones included: 150, then 250, then 350. It has to be
// read before spawn() lengthens the list.
int MinionCompany::recruit_price() const { return 150 + 100 * int(units.size()); }

const char* MinionCompany::tint(std::string_view role) {
  // ROLES and TINTS are matched by position, so a change to the order of one needs the same change
  // in the other. An unknown role gives null and build_body() leaves its materials as they are.
  for (std::size_t i = 0; i < ROLES.size(); ++i)
    if (role == ROLES[i]) return TINTS[i];
  return nullptr;
}

int MinionCompany::index_of(const MinionUnit* unit) const {
  // Units are compared by address, so a copy of a unit is not found and gives -1.
  for (std::size_t i = 0; i < units.size(); ++i)
    if (&units[i] == unit) return int(i);
  return -1;
}

void MinionCompany::ask_save() {
  // Marks the document dirty: the controller writes once at the end of the frame.
  if (game && game->auto_save) game->save_game(false);
}

// Bodies ---------------------------------------------------------------------------------

void MinionCompany::build_body(MinionUnit& u, const Vec3& at) {
  // spawn() has already added the unit to the list, so the first body is named Minion1, in step
  // with the number on its label.
  auto body_owned = std::make_unique<engine::CharacterBody3D>("Minion" + std::to_string(units.size()));
  // The game node takes ownership; the raw pointer serves only for the setup here, and the unit
  // keeps the id.
  auto* body = static_cast<engine::CharacterBody3D*>(game->add_child(std::move(body_owned)));
  ++made;
  body->set_collision_layer(BODY_LAYER);
  body->set_collision_mask(1u);
  body->set_floor_snap_length(kFloorSnap);
  auto* shape = body->add<engine::CollisionShape3D>(
      "Collision", std::make_shared<engine::CapsuleShape3D>(kCapsuleRadius, kCapsuleHeight));
  shape->set_position({0.0f, kCapsuleCentre, 0.0f});
  body->set_global_position(at);
  u.body = body->id();

  // If the model cannot be loaded, the unit still gets its collision shape and label, and play()
  // does nothing for want of an animator.
  if (auto model = engine::instantiate_model(MODEL)) {
    model->set_name("Model");
    model->set_scale(Vec3(kModelScale));
    model->set_rotation_y(static_cast<float>(std::numbers::pi));
    // Each unit gets its own copies of the colour materials, moved toward its tint.
    if (const char* t = tint(u.role)) {
      const engine::Color target = engine::color_hex(t);
      std::vector<engine::MeshInstance3D*> meshes;
      model->find_all(meshes);
      for (engine::MeshInstance3D* m : meshes) {
        if (!m->mesh) continue;
        for (std::size_t i = 0; i < m->mesh->surfaces.size(); ++i) {
          auto standard = std::dynamic_pointer_cast<engine::StandardMaterial>(m->active_material(i));
          if (!standard) continue;
          auto copy = std::static_pointer_cast<engine::StandardMaterial>(standard->duplicate());
          // A channel at 1.0 with a tint of 0.5 becomes 0.86. The blend would shift alpha as well,
          // so the original value is put back.
          copy->albedo = copy->albedo.lerp(target, kTintShare).with_alpha(copy->albedo.a);
          m->set_surface_override_material(i, copy);
        }
      }
    }
    auto* placed = static_cast<engine::Node3D*>(body->add_child(std::move(model)));
    std::vector<engine::AnimationPlayer*> players;
    placed->find_all(players);
    if (!players.empty()) {
      engine::AnimationPlayer* a = players.front();
      // The walking and working clips must loop because play() starts a clip once and then leaves
      // it running.
      for (const char* clip : {CLIP_IDLE, CLIP_WALK, CLIP_CHOP, CLIP_SLICE})
        if (a->has_animation(clip)) a->set_animation_loop(clip, true);
      a->play(CLIP_IDLE);
      u.animator = a->id();
    }
  }
  auto* label = body->add<engine::Label3D>("OrderLabel", "");
  label->billboard = true;
  label->font_size = 32;
  label->pixel_size = 0.006f;
  label->set_position({0.0f, kLabelHeight, 0.0f});
  u.label = label->id();
}

// The units and their ids stay in the list, so the caller has to clear it, as restore() does.
void MinionCompany::remove_bodies() {
  for (MinionUnit& u : units)
    if (auto* b = u.body_node()) {
      // Off every layer at once: a creature or a ray this frame must not find it.
      b->set_collision_layer(0u);
      b->set_collision_mask(0u);
      b->hide();
      // Freeing is deferred, but body_node() returns null for this body from here on.
      b->queue_free();
    }
}

MinionUnit& MinionCompany::spawn(const Vec3& at, const std::string& role) {
  Vec3 p = at;
  // With terrain present, the height passed in is replaced by the ground's plus a lift, so a saved
  // or guessed y cannot leave the unit buried or in the air.
  if (const EnvironmentArt* art = game ? game->terrain() : nullptr)
    p.y = static_cast<float>(art->height_at(p.x, p.z) + SPAWN_LIFT);
  MinionUnit u;
  u.role = role;
  u.at = p;
  // The role has to be set by now, as a Guard starts with 10 more.
  u.hp = max_hp(u);
  units.push_back(std::move(u));
  // The reference is taken after the insertion and holds only until the list next grows or is
  // cleared; a later spawn() may move the units.
  MinionUnit& added = units.back();
  if (game) build_body(added, p);
  return added;
}

// Recruiting ----------------------------------------------------------------------------------

bool MinionCompany::can_recruit() const {
  // The null test comes first because the later conditions use game.
  return game && int(units.size()) < MAX_MINIONS && game->player_level() >= UNLOCK_LEVEL &&
         game->progression_points() >= recruit_price() && at_camp();
}

bool MinionCompany::recruit(const std::string& role) {
  if (!can_recruit() || !game->player) return false;
  // An unknown role is refused before any points are spent.
  if (std::find(ROLES.begin(), ROLES.end(), role) == ROLES.end()) return false;
  ProgressionBalance* balance = game->progression;
  const int price = recruit_price();
  if (!balance || !balance->spend_points(price)) return false;
  // Each recruit appears one unit farther along x than the last: 2 for the first, 3 for the
  // second.
  const Vec3 at = game->player->global_position() + Vec3(2.0f + float(units.size()), 1.0f, 2.0f);
  spawn(at, role);
  ask_save();
  show_roster();
  return true;
}

// Orders ------------------------------------------------------------------------------------

bool MinionCompany::order(int index, const std::string& task, int target) {
  if (index < 0 || index >= int(units.size()) || !game) return false;
  MinionUnit& u = units[std::size_t(index)];
  if (!u.alive()) return false;
  const char* status = nullptr;
  if (task == "follow") {
    status = "Following";
  } else if (task == "wait") {
    status = "Waiting";
  } else if (task == "mine") {
    // Only the index is checked. An order to mine a used-up deposit is accepted, and the next tick
    // looks for another one nearby.
    if (target < 0 || target >= int(game->deposits.size())) return false;
    status = "Mining";
  } else if (task == "attack") {
    if (!game->island || !game->island->enemy_at(target)) return false;
    status = "Attacking";
  } else {
    return false;
  }
  // All refusals come before this point, so a rejected order leaves the unit's current task
  // untouched.
  u.task = task;
  u.target = target;
  u.return_follow = false;
  u.cooldown = 0.0;
  u.blocked = 0.0;
  u.status = status;
  close_menu();
  ask_save();
  return true;
}

bool MinionCompany::queue_build(const std::string& kind, const Vec3& at, double angle) {
  if (pending_builder < 0 || pending_builder >= int(units.size()) || !game) return false;
  MinionUnit& u = units[std::size_t(pending_builder)];
  engine::CharacterBody3D* body = u.body_node();
  // The range is a straight line that includes height and is checked only now; afterwards the unit
  // walks to the site, however long that takes.
  if (!u.alive() || !body || glm::distance(body->global_position(), at) > BUILD_RANGE) {
    game->tell("Bring an available minion within 30m of the building site.");
    return false;
  }
  u.task = "build";
  u.at = at;
  u.kind = kind;
  u.angle = angle;
  u.cooldown = 0.0;
  u.work = BUILD_WORK;
  u.blocked = 0.0;
  u.return_follow = false;
  u.status = "Building " + kind;
  ask_save();
  return true;
}

void MinionCompany::stop(MinionUnit& u, const std::string& reason) {
  u.task = "wait";
  u.status = reason;
  // The message is not repeated each tick, because the unit is now waiting and the task branches
  // that call this no longer run.
  if (game) game->tell("Minion: " + reason);
}

bool MinionCompany::recover(int index) {
  if (index < 0 || index >= int(units.size()) || !game) return false;
  MinionUnit& u = units[std::size_t(index)];
  if (u.alive()) return false;
  ProgressionBalance* balance = game->progression;
  // Payment is the last condition, so a failed recovery leaves the unit down and unchanged.
  if (!balance || balance->points() < REVIVE_COST || !balance->spend_points(REVIVE_COST)) return false;
  u.hp = max_hp(u);
  u.rest = 0.0;
  u.task = "follow";
  u.target = -1;
  u.return_follow = false;
  u.blocked = 0.0;
  u.status = "Recovered - following";
  ask_save();
  show_roster();
  return true;
}

bool MinionCompany::upgrade(int index) {
  if (index < 0 || index >= int(units.size()) || !game) return false;
  MinionUnit& u = units[std::size_t(index)];
  if (u.upgrade >= 3) return false;
  ProgressionBalance* balance = game->progression;
  const int price = upgrade_price(u.upgrade);
  if (!balance || balance->points() < price || !balance->spend_points(price)) return false;
  u.upgrade += 1;
  u.hp = std::min(u.hp + 10.0, double(max_hp(u)));
  u.status = format("Upgraded to rank %d", u.upgrade);
  ask_save();
  show_unit(index);
  return true;
}

void MinionCompany::hurt(MinionUnit& u, double damage) {
  if (!u.alive()) return;
  // NaN or infinite damage counts as none, and a negative amount cannot heal.
  const double d = std::isfinite(damage) ? std::max(0.0, damage) : 0.0;
  u.hp = std::max(0.0, u.hp - d);
  if (!u.alive()) {
    u.hp = 0.0;
    u.task = "wait";
    u.rest = 0.0;
    u.return_follow = false;
    u.status = format("Downed - recover for %d points", REVIVE_COST);
  }
  ask_save();
}

}  // namespace game
