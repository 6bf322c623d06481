/*
 * Shows a creature's attack on its model and around it. pose() eases the model toward a lean
 * chosen from the attack timers, while swing() plays a strike: a lunge tween on the model, a
 * fading swipe arc in the world and, when the strike landed, a flash, debris and sound at the
 * target. Tweens and timers outlive the calls that start them, so they reach nodes they must free
 * or restore by object id, and the state they need later sits in node metadata.
 */
#include "core/enemy_combat_fx.h"

#include <algorithm>
#include <any>
#include <functional>
#include <cmath>
#include <vector>

#include "core/resource_art.h"
#include "core/survival.h"
#include "island/island_survival.h"
#include "engine/anim/tween.h"
#include "engine/os/os.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/scene/scene_tree.h"

namespace game::enemy_combat_fx {

namespace {

constexpr double kPi = 3.14159265358979323846;
const engine::Color kSwipeColour{0.75f, 0.88f, 0.85f, 0.55f};
const engine::Color kFlashColour{0.82f, 0.94f, 0.93f, 0.25f};

// The clamp stops a long step from overshooting: at a rate of 14 the target is reached in one go
// from about 0.071 s upward.
float ease_toward(float now, float target, double amount) {
  return now + (target - now) * float(std::clamp(amount, 0.0, 1.0));
}

void each_arm(engine::Node* n, const std::function<void(engine::Node3D&)>& fn) {
  for (auto& c : n->children()) {
    if (auto* arm = dynamic_cast<engine::Node3D*>(c.get()); arm && arm->name().rfind("EnemyArm", 0) == 0) fn(*arm);
    each_arm(c.get(), fn);
  }
}

void collect_meshes(engine::Node* n, std::vector<engine::MeshInstance3D*>& out) {
  if (auto* mi = dynamic_cast<engine::MeshInstance3D*>(n)) out.push_back(mi);
  for (auto& c : n->children()) collect_meshes(c.get(), out);
}

void lunge(engine::Node3D& m) {
  if (auto* running = m.meta_ptr(LUNGE_META))
    if (auto* t = std::any_cast<std::shared_ptr<engine::Tween>>(running))
      // A copied model carries its original's tween; only its own is stopped.
      if (*t && (*t)->bound_node() == m.id()) (*t)->kill();
  // The rest pose is stored on the first lunge and reused, so a lunge that interrupts another
  // still ends where the first began instead of drifting further each time.
  if (!m.has_meta(REST_POSITION_META) || !m.has_meta(REST_ROTATION_META)) {
    m.set_meta(REST_POSITION_META, m.position());
    m.set_meta(REST_ROTATION_META, m.rotation());
  }
  const engine::Vec3 rest = m.get_meta<engine::Vec3>(REST_POSITION_META, m.position());
  const engine::Vec3 turn = m.get_meta<engine::Vec3>(REST_ROTATION_META, m.rotation());
  using T = engine::Tween;
  auto t = T::create(&m);
  // Each parallel() rotation runs beside the position step before it, so three stages follow one
  // another, 0.07 + 0.1 + 0.24 = 0.41 s, and the last returns to the stored pose.
  t->tween_position(&m, rest + engine::Vec3(0.0f, 0.06f, -0.12f), 0.07).set_trans(T::Trans::Back).set_ease(T::Ease::In);
  t->parallel().tween_rotation(&m, turn + engine::Vec3(0.18f, 0.0f, -0.18f), 0.07);
  t->tween_position(&m, rest + engine::Vec3(0.0f, -0.08f, -0.52f), 0.1).set_trans(T::Trans::Cubic).set_ease(T::Ease::Out);
  t->parallel().tween_rotation(&m, turn + engine::Vec3(-0.12f, 0.0f, 0.22f), 0.1);
  t->tween_position(&m, rest, 0.24).set_trans(T::Trans::Back).set_ease(T::Ease::Out);
  t->parallel().tween_rotation(&m, turn, 0.24).set_trans(T::Trans::Sine).set_ease(T::Ease::InOut);
  m.set_meta(LUNGE_META, t);
}

void swipe(Survival& game, const engine::Node3D& body, const EnemyState& state) {
  // Each swipe needs its own material because the fade below lowers its alpha; a shared one would
  // fade every swipe at once.
  auto material = std::make_shared<engine::StandardMaterial>();
  material->albedo = kSwipeColour;
  material->unshaded = true;
  material->cull = engine::Material::Cull::Disabled;
  material->blend = engine::Material::Blend::Alpha;
  material->no_depth_write = true;
  auto* arc = game.add<engine::MeshInstance3D>(SWIPE_NAME);
  arc->mesh = swipe_mesh(swipe_radius(state.attack_range));
  arc->material_override = material;
  arc->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
  arc->set_global_position(body.global_position() + engine::Vec3(0.0f, SWIPE_HEIGHT, 0.0f));
  const engine::Vec3& d = state.attack_direction;
  // The band's middle lies along -z, and a turn by this angle brings it onto d: for d = (1, 0, 0)
  // the angle is -90 degrees. A direction of almost no length leaves the arc unturned.
  if (std::hypot(d.x, d.z) > 1e-4f) arc->set_rotation_y(std::atan2(-d.x, -d.z));
  const engine::ObjectId id = arc->id();
  auto t = engine::Tween::create(arc);
  t->tween_float([material](float a) { material->albedo.a = a; }, kSwipeColour.a, 0.0f, SWIPE_FADE_SECONDS);
  // The id is captured rather than the pointer, since the arc may be freed before the fade ends.
  t->tween_callback([id] {
    if (auto* n = engine::object_db::get(id)) n->queue_free();
  });
  if (!arc->is_inside_tree()) arc->free_now();
}

}  // namespace

engine::Node3D* model(const engine::Node3D* body) {
  if (!body) return nullptr;
  if (auto* m = body->find_child_of<engine::Node3D>(MODEL_NAME, false)) return m;
  return body->find_child_of<engine::Node3D>(PACK_MODEL_NAME, false);
}

void pose(engine::Node3D* body, const EnemyState& state, double delta) {
  engine::Node3D* m = model(body);
  // A NaN delta would pass through the clamp in ease_toward() and stay in the rotation for good.
  if (!m || !std::isfinite(delta)) return;
  const bool winding = state.windup > 0.0;
  const bool recovering = state.recovery > 0.0;
  engine::Vec3 r = m->rotation();
  // Winding up takes precedence over recovering; with neither, the lean eases back to zero.
  r.x = ease_toward(r.x, winding ? -0.2f : recovering ? 0.1f : 0.0f, 14.0 * delta);
  r.z = ease_toward(r.z, winding ? 0.1f : 0.0f, 12.0 * delta);
  if (r != m->rotation()) m->set_rotation(r);
  each_arm(m, [&](engine::Node3D& arm) {
    // The side mirrors the raise: an arm at positive x turns toward 0.22, one at negative x toward
    // -0.22, and a centred one stays level.
    const float side = arm.position().x > 0.0f ? 1.0f : arm.position().x < 0.0f ? -1.0f : 0.0f;
    engine::Vec3 a = arm.rotation();
    a.z = ease_toward(a.z, winding ? 0.22f * side : 0.0f, 12.0 * delta);
    if (a != arm.rotation()) arm.set_rotation(a);
  });
}

void swing(Survival& game, engine::Node3D* body, const EnemyState& state, engine::Node3D* target, bool landed) {
  if (!body) return;
  if (engine::Node3D* m = model(body)) lunge(*m);
  swipe(game, *body, state);
  // A miss still shows the lunge and the swipe; only the effects at the target depend on landing.
  if (!landed || !target) return;
  flash(target);
  const engine::Vec3 at = target->global_position() + engine::Vec3(0.0f, HIT_HEIGHT, 0.0f);
  resource_art::burst(&game, at, "impact");
  // The hit sound is the island layer's; without it (or without a display) the hit is silent.
  if (IslandQueries* isle = game.island_layer(); isle && engine::os().has_display()) isle->play_effect_sound(at, "hit");
}

void flash(engine::Node3D* body) {
  if (!body || !body->tree()) return;
  std::vector<engine::MeshInstance3D*> meshes;
  collect_meshes(body, meshes);
  if (meshes.empty()) return;
  const auto overlay = flash_material();
  std::vector<std::pair<engine::ObjectId, int>> flashed;
  flashed.reserve(meshes.size());
  for (auto* mi : meshes) {
    // The mesh's own overlay is saved only when none is stored yet; during an overlapping flash
    // the current overlay is the flash itself, and saving that would make it permanent.
    if (!mi->has_meta(FLASH_OVERLAY_META))
      mi->set_meta(FLASH_OVERLAY_META, std::shared_ptr<engine::Material>(mi->material_overlay));
    // The count marks the latest flash. With flashes at 0 and 0.05 s, the first timer at 0.11 s
    // finds 2 instead of its own 1 and leaves the mesh alone; the second restores it at 0.16 s.
    // The count is kept afterwards, so an old timer can't match a later flash.
    const int count = mi->get_meta<int>(FLASH_COUNT_META, 0) + 1;
    mi->set_meta(FLASH_COUNT_META, count);
    mi->material_overlay = overlay;
    flashed.emplace_back(mi->id(), count);
  }
  body->tree()->create_timer(FLASH_SECONDS, [flashed] {
    for (const auto& [id, count] : flashed) {
      auto* mi = dynamic_cast<engine::MeshInstance3D*>(engine::object_db::get(id));
      if (!mi || mi->get_meta<int>(FLASH_COUNT_META, 0) != count) continue;
      mi->material_overlay = mi->get_meta<std::shared_ptr<engine::Material>>(FLASH_OVERLAY_META, nullptr);
      mi->remove_meta(FLASH_OVERLAY_META);
    }
  });
}

// A reach of 2.1 gives 1.365; the cap of 1.5 takes over from a reach of about 2.31.
double swipe_radius(double attack_range) { return std::min(SWIPE_MAX_RADIUS, SWIPE_RADIUS_FACTOR * attack_range); }

std::shared_ptr<engine::Mesh> swipe_mesh(double radius) {
  engine::Surface s;
  s.positions.reserve(SWIPE_SEGMENTS * 6);
  // Zero degrees points along -z and positive angles toward +x. The height follows the sine, so
  // the band tilts from about -0.10 at one end to +0.10 at the other.
  auto corner = [](double degrees, double d) {
    const double a = degrees * kPi / 180.0;
    return engine::Vec3(float(d * std::sin(a)), float(0.12 * std::sin(a)), float(-d * std::cos(a)));
  };
  const double outer = radius + SWIPE_WIDTH;
  for (int i = 0; i < SWIPE_SEGMENTS; ++i) {
    // Twelve steps of 10 degrees run from -60 to 60, the same spread that ARC_COS gives the
    // strike; a change to SWIPE_SEGMENTS alone would shift the far end.
    const double a0 = -60.0 + 10.0 * i, a1 = a0 + 10.0;
    // Two triangles share the edge from a1 at the inner radius to a0 at the outer one, six corners
    // per segment.
    for (auto [a, d] : {std::pair{a0, radius}, {a0, outer}, {a1, radius}, {a1, radius}, {a0, outer}, {a1, outer}})
      s.positions.push_back(corner(a, d));
  }
  return engine::mesh_from_surface(std::move(s));
}

std::shared_ptr<engine::StandardMaterial> flash_material() {
  static const std::shared_ptr<engine::StandardMaterial> shared = [] {
    auto m = std::make_shared<engine::StandardMaterial>();
    m->albedo = kFlashColour;
    m->unshaded = true;
    m->blend = engine::Material::Blend::Alpha;
    m->no_depth_write = true;
    return m;
  }();
  return shared;
}

}  // namespace game::enemy_combat_fx
