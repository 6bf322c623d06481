#include "core/enemy_vitals.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/enemy_levels.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/render/camera3d.h"

namespace game {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kHuge = std::numeric_limits<double>::max();

// A finite number at `key` clamped into lo..hi, or nothing when absent or not a number.
std::optional<double> saved_real(const engine::Json& data, std::string_view key, double lo, double hi) {
  const engine::Json* v = engine::find_key(data, key);
  if (!v) return std::nullopt;
  double d = engine::as_real(*v, kNan, lo, hi);
  if (std::isnan(d)) return std::nullopt;
  return d;
}

// A flag, also when stored as a number (a missing record field is saved as 0).
std::optional<bool> saved_flag(const engine::Json& data, std::string_view key) {
  const engine::Json* v = engine::find_key(data, key);
  if (!v || !(v->is_boolean() || v->is_number())) return std::nullopt;
  if (v->is_number() && !std::isfinite(v->get<double>())) return std::nullopt;
  return engine::as_bool_lenient(*v, false);
}

std::optional<int> saved_level(const engine::Json& data) {
  auto d = saved_real(data, "level", enemy_levels::MIN_LEVEL, enemy_levels::MAX_LEVEL);
  if (!d) return std::nullopt;
  return static_cast<int>(*d);  // within 1..50 by now
}

double meta_real(const engine::Node& node, const char* key, double fallback) {
  const std::any* v = node.meta_ptr(key);
  if (!v) return fallback;
  double d = fallback;
  if (auto* p = std::any_cast<double>(v))
    d = *p;
  else if (auto* f = std::any_cast<float>(v))
    d = *f;
  else if (auto* i = std::any_cast<int>(v))
    d = *i;
  return std::isfinite(d) ? d : fallback;
}

template <class T>
T& child_named(engine::Node& parent, const char* name) {
  if (auto* c = dynamic_cast<T*>(parent.find_child(name, false))) return *c;
  return *parent.add<T>(name);
}

// The Vec3 stored under `key`, remembered from `now` on first use.
engine::Vec3 remembered(engine::Node& node, const char* key, const engine::Vec3& now) {
  const std::any* meta = node.meta_ptr(key);
  if (const engine::Vec3* base = meta ? std::any_cast<engine::Vec3>(meta) : nullptr) return *base;
  node.set_meta(key, now);
  return now;
}

// Colliders keep the scale and the offset they were built with as metadata, so
// every display scales from that base (never from the last result) and copies of
// the body keep it. The offset scales with the shape: a capsule raised by half its
// height keeps its bottom at the body's feet.
void scale_colliders(engine::Node& node, float scale) {
  for (const auto& c : node.children()) {
    if (auto* shape = dynamic_cast<engine::CollisionShape3D*>(c.get())) {
      const engine::Vec3 base_scale = remembered(*shape, enemy_vitals::BASE_SCALE_META, shape->scale());
      const engine::Vec3 base_offset = remembered(*shape, enemy_vitals::BASE_OFFSET_META, shape->position());
      // Only a real change: a new shape scale rebuilds the body's physics shape.
      if (const engine::Vec3 scaled = base_scale * scale; shape->scale() != scaled) shape->set_scale(scaled);
      if (const engine::Vec3 offset = base_offset * scale; shape->position() != offset) shape->set_position(offset);
    }
    scale_colliders(*c, scale);
  }
}

// The title for the view it is drawn in: one text pixel per screen pixel (sharp, at
// the same size at any distance) and a line of TITLE_SCREEN_SHARE of the view's height.
void fit_title(engine::Label3D& title, const engine::Node3D& body) {
  const engine::Camera3D* camera = engine::Camera3D::current_in(body.world_3d());
  engine::Vec2 view = engine::ViewportInfo{}.size;
  if (camera)
    view = camera->viewport_size();
  else if (const engine::World3D* w = body.world_3d(); w && w->find<engine::ViewportInfo>())
    view = w->find<engine::ViewportInfo>()->size;
  const float height = std::max(view.y, 1.0f);
  const float fov = camera && camera->projection == engine::Camera3D::Projection::Perspective ? camera->fov : 75.0f;
  const int pixels = std::max(8, static_cast<int>(std::floor(enemy_vitals::TITLE_SCREEN_SHARE * height)));
  const float pixel_size = 2.0f * std::tan(glm::radians(fov) * 0.5f) / height;
  if (title.font_size != pixels) title.font_size = pixels;
  if (title.outline_size != std::max(2, pixels / 6)) title.outline_size = std::max(2, pixels / 6);
  if (title.pixel_size != pixel_size) title.pixel_size = pixel_size;
}

float bar_width(double share, float scale) {
  return static_cast<float>(std::max(0.001, share)) * scale;
}

// One white image for every bar: its GPU copy is made once.
const std::shared_ptr<engine::Texture>& bar_texture() {
  static const std::shared_ptr<engine::Texture> t = [] {
    auto tex = engine::Texture::from_image(
        engine::Image(enemy_vitals::BAR_PIXEL_WIDTH, enemy_vitals::BAR_PIXEL_HEIGHT, engine::Color(1, 1, 1, 1)));
    tex->mipmaps = false;
    tex->repeat = false;
    return tex;
  }();
  return t;
}

void set_bar(engine::Sprite3D& bar, float y, float width) {
  if (!bar.texture) bar.texture = bar_texture();
  bar.billboard = true;
  const engine::Vec3 p = bar.position();
  if (p != engine::Vec3(0.0f, y, 0.0f)) bar.set_position({0.0f, y, 0.0f});
  const engine::Vec3 s = bar.scale();
  if (s.x != width) bar.set_scale({width, s.y, s.z});
}

}  // namespace

// Snapshot ------------------------------------------------------------------------------

engine::Json VitalsSnapshot::to_json() const {
  engine::Json out = engine::Json::object();
  out["hp"] = hp.value_or(0.0);
  out["max_hp"] = max_hp.value_or(0.0);
  out["stamina"] = stamina.value_or(0.0);
  if (retreat)
    out["retreat"] = *retreat;
  else
    out["retreat"] = 0;
  out["last_hit"] = last_hit.value_or(0.0);
  if (reward_claimed)
    out["reward_claimed"] = *reward_claimed;
  else
    out["reward_claimed"] = 0;
  out["level"] = level.value_or(1);
  return out;
}

VitalsSnapshot VitalsSnapshot::from_json(const engine::Json& data) {
  VitalsSnapshot s;
  if (!data.is_object()) return s;
  s.hp = saved_real(data, "hp", 0.0, kHuge);
  // A full health of 0 or below would divide by nothing: it counts as 1.
  s.max_hp = saved_real(data, "max_hp", 1.0, kHuge);
  s.stamina = saved_real(data, "stamina", 0.0, enemy_vitals::MAX_STAMINA);
  s.retreat = saved_flag(data, "retreat");
  s.last_hit = saved_real(data, "last_hit", 0.0, enemy_vitals::PROVOKED_TIME);
  s.reward_claimed = saved_flag(data, "reward_claimed");
  s.level = saved_level(data);
  return s;
}

namespace enemy_vitals {

void prepare(EnemyState& state, double maximum) {
  if (state.max_hp) return;
  const bool defeated = state.reward_claimed || !(state.hp > 0.0);
  state.max_hp = maximum;
  state.hp = defeated ? 0.0 : maximum;
  state.stamina = MAX_STAMINA;
  state.retreat = false;
  state.last_hit = 0.0;
}

void hit(EnemyState& state, double damage) {
  if (!(damage > 0.0)) damage = 0.0;
  state.hp = std::max(0.0, state.hp - damage);
  state.last_hit = PROVOKED_TIME;
  state.retreat = false;
}

double level_factor(int creature_level, int attacker_level) {
  const int gap = std::max(0, creature_level - attacker_level);
  return std::max(MIN_LEVEL_FACTOR, std::pow(LEVEL_FACTOR_BASE, gap));
}

double level_scaled_damage(const EnemyState& state, double damage, int attacker_level) {
  return damage * level_factor(state.level, attacker_level);
}

double melee_hit(EnemyState& state, double damage, int attacker_level) {
  if (state.recovery > 0.0 && !state.counter_used) {
    damage *= COUNTER_BONUS;
    state.counter_used = true;
  }
  const double dealt = level_scaled_damage(state, damage, attacker_level);
  hit(state, dealt);
  return dealt;
}

double player_hit(EnemyState& state, double damage, int attacker_level) {
  const double dealt = level_scaled_damage(state, damage, attacker_level);
  hit(state, dealt);
  return dealt;
}

void update(EnemyState& state, double delta, double /*distance*/) {
  if (!(delta > 0.0)) return;
  state.last_hit = std::max(0.0, state.last_hit - delta);
  if (state.hp > 0.0) {
    double st = std::min(MAX_STAMINA, state.stamina + STAMINA_REGEN * delta);
    // Many small steps add up a hair short of a whole number (240 steps of 1/60 s give
    // 19.99999...), which would make a creature wait a tick longer for its strike.
    const double whole = std::round(st);
    if (std::abs(st - whole) < 1e-9) st = whole;
    state.stamina = st;
  }
}

double health_share(const EnemyState& state) {
  if (!state.max_hp || !(*state.max_hp > 0.0)) return 0.0;
  const double share = state.hp / *state.max_hp;
  return std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 1.0);
}

void display(engine::Node3D* body, const EnemyState& state, std::string_view /*title*/) {
  if (!body) return;
  double s = state.model_scale;
  if (!std::isfinite(s)) s = 1.0;
  const float scale = static_cast<float>(std::clamp(s, MIN_DISPLAY_SCALE, MAX_DISPLAY_SCALE));

  if (auto* model = dynamic_cast<engine::Node3D*>(body->find_child(MODEL_NAME, false)))
    model->set_scale(engine::Vec3(scale));
  scale_colliders(*body, scale);

  auto& vitals = child_named<engine::Node3D>(*body, VITALS_NAME);
  auto& title = child_named<engine::Label3D>(vitals, "Title");
  auto& health = child_named<engine::Sprite3D>(vitals, "Health");
  auto& stamina = child_named<engine::Sprite3D>(vitals, "Stamina");

  const float height = static_cast<float>(meta_real(*body, VITALS_HEIGHT_META, DEFAULT_VITALS_HEIGHT));
  vitals.set_position({0.0f, height * scale, 0.0f});
  vitals.set_visible(state.hp > 0.0);

  if (title.position().y != TITLE_OFFSET) title.set_position({0.0f, TITLE_OFFSET, 0.0f});
  title.billboard = true;
  title.fixed_size = true;
  title.vertical_alignment = engine::Label3D::VAlign::Bottom;
  title.visibility_range_end = TITLE_RANGE;
  fit_title(title, *body);
  std::string text = "Lv. " + std::to_string(state.level);
  if (title.text != text) title.text = std::move(text);

  set_bar(health, 0.0f, bar_width(health_share(state), scale));
  const double st = std::isnan(state.stamina) ? 0.0 : std::clamp(state.stamina / MAX_STAMINA, 0.0, 1.0);
  set_bar(stamina, -STAMINA_BAR_OFFSET, bar_width(st, scale));
  stamina.set_visible(false);
}

// Snapshot and restore --------------------------------------------------------------------

VitalsSnapshot snapshot(const EnemyState& state) {
  VitalsSnapshot s;
  s.hp = state.hp;
  s.max_hp = state.max_hp;
  s.stamina = state.stamina;
  s.retreat = state.retreat;
  s.last_hit = state.last_hit;
  s.reward_claimed = state.reward_claimed;
  s.level = state.level;
  return s;
}

engine::Json snapshot_json(const EnemyState& state) { return snapshot(state).to_json(); }

void restore(EnemyState& state, const VitalsSnapshot& data) {
  if (data.empty()) return;
  // The saved level wins over the one the spawner gave.
  if (state.role && data.level && *data.level != state.level)
    enemy_levels::apply(state, std::clamp(*data.level, enemy_levels::MIN_LEVEL, enemy_levels::MAX_LEVEL),
                        *state.role);

  // Health comes back as a share, so a changed profile keeps the creature's share.
  const double saved_hp = data.hp.value_or(state.hp);
  if (state.max_hp) {
    const double saved_max = std::max(1.0, data.max_hp.value_or(*state.max_hp));
    const double share = saved_hp / saved_max;
    state.hp = std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 1.0) * *state.max_hp;
  } else {
    // No full health to take a share of yet: keep the points, within the saved full health.
    double hp = std::isnan(saved_hp) ? 0.0 : std::max(0.0, saved_hp);
    if (data.max_hp) hp = std::min(hp, std::max(1.0, *data.max_hp));
    state.hp = hp;
  }

  state.stamina = std::clamp(data.stamina.value_or(MAX_STAMINA), 0.0, MAX_STAMINA);
  state.retreat = data.retreat.value_or(false);
  state.last_hit = std::clamp(data.last_hit.value_or(0.0), 0.0, PROVOKED_TIME);
  state.reward_claimed = data.reward_claimed.value_or(!(state.hp > 0.0));
}

void restore(EnemyState& state, const engine::Json& data) { restore(state, VitalsSnapshot::from_json(data)); }

}  // namespace enemy_vitals
}  // namespace game
