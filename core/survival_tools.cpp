// The glider, the bow with its arrows and aim, and the sky dragon.
#include "core/survival_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>

#include "core/enemy_vitals.h"
#include "core/environment_art.h"
#include "core/stream_access.h"
#include "core/survival.h"
#include "core/wildlife_behavior.h"
#include "engine/math/mathf.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/spring_arm_3d.h"
#include "engine/render/camera3d.h"
#include "engine/render/label3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/ui/label.h"
#include "engine/ui/range.h"
#include "engine/ui/style_box.h"
#include "island/adventure_growth.h"
#include "island/island_survival.h"

namespace game {

namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

// shoot() and clear_shot() both measure from this height, so the line that is tested for cover is
// the line the arrow starts on. Changing it in one place alone would let locks form on targets the
// arrow cannot reach.
constexpr float kShotHeight = 0.7f;  // arrows leave the player this far up
// Metres added to a body's origin to aim above its base; target_point() chooses between them.
constexpr float kDragonAim = 1.0f, kCreatureAim = 0.5f;
// Share of the remaining turn closed per second in turn_view(): at 1/60 s a step closes 8 / 60,
// about 13 percent, so the view eases in and slows as it lines up.
constexpr double kFocusRate = 8.0;
// Peak wing angle in radians (about 20 degrees) and the phase speed in radians per second, which
// gives one full beat in 2 * pi / 3, about 2.1 seconds.
constexpr double kWingFlap = 0.35, kWingRate = 3.0;
// A box on the ground plane in world metres: x between -9 and 9, z between -182 and -18. Height is
// not part of the test in update_dragon().
constexpr double kCaveHalfWidth = 9.0, kCaveNorth = -182.0, kCaveSouth = -18.0;
// kHitXp is paid per hit, the killing one included, so a kill that also pays kDefeatXp here gives
// 3 + 20 = 23 combat experience on its last arrow.
constexpr double kHitXp = 3.0, kDefeatXp = 20.0;
// These shape the drawn ring alone. The strike is judged by DRAGON_STRIKE_RADIUS, so a change to
// either side has to be matched by the other for the ring to tell the truth. The lift keeps the
// ring off the surface it lies on.
constexpr float kRingInner = 2.85f, kRingOuter = 3.0f, kRingLift = 0.05f;
constexpr Color kGold = Color::hex(0xffd477);
constexpr Color kRing = Color::hex(0xef8b37);
constexpr Color kStrikeSparks = Color::hex(0xea8b36);
constexpr const char* kDragonName = "SkyDragon";

// Leaves out height, so a player on a ledge or in mid-jump counts as being at the same spot as one
// directly below. The camp, strike and view-turn tests rely on this.
float ground_distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Text beyond 159 bytes is cut off, not overrun. The arguments go through C varargs, so pass
// numbers and C strings that match the pattern, not std::string objects.
std::string format(const char* pattern, auto... values) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, values...);
  return buf;
}

// Rounds health and countdowns up, so a dragon with 0.2 health left reads 1 and the display shows
// 0 just when the value has really run out.
int whole_up(double v) { return static_cast<int>(std::ceil(v)); }
int nearest(double v) { return static_cast<int>(std::lround(v)); }

// Shows a body and puts it on layer 1, or hides it out of every collision.
void set_solid(engine::Node3D* body, bool solid) {
  if (!body) return;
  // Visibility and collision change together: a body that was hidden but left on its layer would
  // still stop arrows and block sight lines.
  body->set_visible(solid);
  if (auto* c = dynamic_cast<engine::CollisionObject3D*>(body)) c->set_collision_layer(solid ? 1u : 0u);
}

// Makes a new material per call, so recolouring one mesh later does not tint another.
std::shared_ptr<engine::StandardMaterial> flat(Color c, bool unshaded = false) {
  auto m = std::make_shared<engine::StandardMaterial>();
  m->albedo = c;
  m->roughness = 0.8f;
  m->unshaded = unshaded;
  return m;
}

engine::MeshInstance3D* mesh_child(engine::Node* parent, const char* name, std::shared_ptr<engine::Mesh> mesh,
                                   Color colour, bool unshaded = false) {
  auto* m = parent->add<engine::MeshInstance3D>(name);
  m->mesh = std::move(mesh);
  m->material_override = flat(colour, unshaded);
  return m;
}

}  // namespace

SurvivalTools::SurvivalTools() : engine::Node3D("SurvivalTools") {}

// Needs the player to exist already, because the wing and bow are built as its children and are
// skipped without one. The two process callbacks are switched on last, after the models and
// overlay they use are in place.
void SurvivalTools::setup(Survival& g) {
  game = &g;
  if (game->player) game->player->travel_tools = this;
  build_wing();
  build_bow();
  build_overlay();
  set_physics_process(true);
  set_process(true);
}

void SurvivalTools::_exit_tree() {
  // The player outlives a freed module: it must not call into it afterwards.
  if (game && game->player && game->player->travel_tools == this) game->player->travel_tools = nullptr;
}

bool SurvivalTools::owns(std::string_view kind) const { return game && game->adventure && game->adventure->owns(kind); }

// Models are kept as object ids and looked up at each use. If the node has been freed or is of
// another type the result is null, which callers must test, where a stored pointer would dangle.
engine::Node3D* SurvivalTools::player_child(engine::ObjectId id) const {
  return dynamic_cast<engine::Node3D*>(engine::object_db::get(id));
}

// Models -------------------------------------------------------------------------------

void SurvivalTools::build_wing() {
  if (!game || !game->player) return;
  // Hung on the player so it follows the movement. The heading is kept in the player's yaw field,
  // so flight() has to turn the wing itself.
  auto* w = game->player->add<engine::Node3D>("GliderWing");
  w->set_position({0.0f, 2.15f, 0.0f});
  const Color canvas = Color::hex(0xd9643a), spar = Color::hex(0x5a4632);
  game->_piece(w, {0.0f, 0.0f, 0.0f}, {3.2f, 0.05f, 1.1f}, canvas);
  game->_piece(w, {0.0f, 0.06f, -0.1f}, {3.3f, 0.06f, 0.08f}, spar);
  game->_piece(w, {0.0f, 0.06f, 0.0f}, {0.08f, 0.06f, 1.2f}, spar);
  // Struts down to the harness.
  game->_piece(w, {-0.35f, -0.45f, 0.0f}, {0.04f, 0.9f, 0.04f}, spar);
  game->_piece(w, {0.35f, -0.45f, 0.0f}, {0.04f, 0.9f, 0.04f}, spar);
  // Starts folded away; flight() shows it once gliding begins.
  w->hide();
  wing = w->id();
}

void SurvivalTools::build_bow() {
  if (!game || !game->player) return;
  auto* b = game->player->add<engine::Node3D>("BowModel");
  b->set_position({0.0f, 1.05f, 0.0f});
  auto* holder = b->add<engine::Node3D>("Hand");
  holder->set_position({0.32f, 0.0f, -0.25f});
  const Color wood = Color::hex(0x7a4f2a), string = Color::hex(0xeee6d0);
  // A stave bent in five segments, and a straight string across its tips.
  for (int i = -2; i <= 2; ++i) {
    // With i from -2 to 2 the segments sit at heights -0.4 to 0.4. The middle one is pushed 0.1
    // forward and the tips not at all, which gives the bend; the tilt below grows to 0.7 radians
    // at the tips to follow it.
    auto* seg = game->_piece(holder, {0.0f, 0.2f * float(i), -0.05f * float(2 - std::abs(i))}, {0.05f, 0.22f, 0.05f},
                             wood);
    seg->set_rotation({0.35f * float(i), 0.0f, 0.0f});
  }
  // Centred on the grip and 0.92 long, so it spans -0.46 to 0.46 and just passes the outer
  // segments' centres at 0.4.
  game->_piece(holder, {0.0f, 0.0f, 0.02f}, {0.012f, 0.92f, 0.012f}, string);
  b->hide();
  bow = b->id();
}

// Builds all four widgets hidden and lets the mouse pass through them. The reticle gets no
// position here because update_bow_display() moves it per frame; the dragon widgets stay where
// they are put.
void SurvivalTools::build_overlay() {
  if (!game) return;
  engine::Node* layer = game->make_overlay(1);
  namespace ui = engine::ui;
  reticle = layer->add<ui::Label>("BowReticle", "+");
  reticle->font_size = 22;
  reticle->outline_size = 3;
  reticle->horizontal_alignment = ui::HAlign::Center;
  reticle->mouse_filter = ui::MouseFilter::Ignore;
  reticle->hide();

  dragon_notice = layer->add<ui::Label>("DragonAttackDirection", "");
  dragon_notice->font_size = 20;
  dragon_notice->outline_size = 4;
  dragon_notice->font_color = kRing;
  dragon_notice->horizontal_alignment = ui::HAlign::Center;
  dragon_notice->set_position({176.0f, 122.0f});
  dragon_notice->set_size({800.0f, 28.0f});
  dragon_notice->mouse_filter = ui::MouseFilter::Ignore;
  dragon_notice->hide();

  dragon_status = layer->add<ui::Label>("DragonHealthStatus", "");
  dragon_status->font_size = 16;
  dragon_status->outline_size = 3;
  dragon_status->horizontal_alignment = ui::HAlign::Center;
  dragon_status->set_position({426.0f, 72.0f});
  dragon_status->set_size({300.0f, 22.0f});
  dragon_status->mouse_filter = ui::MouseFilter::Ignore;
  dragon_status->hide();

  dragon_bar = layer->add<ui::ProgressBar>("DragonHealthBar");
  dragon_bar->show_percentage = false;
  dragon_bar->set_min(0.0);
  // The bar's range is the dragon's full health, so refresh_dragon_status() can hand it
  // dragon_health without scaling.
  dragon_bar->set_max(DRAGON_HEALTH);
  dragon_bar->set_step(0.0);
  dragon_bar->set_value(DRAGON_HEALTH);
  dragon_bar->set_position({446.0f, 98.0f});
  dragon_bar->set_size({260.0f, 10.0f});
  dragon_bar->mouse_filter = ui::MouseFilter::Ignore;
  auto track = std::make_shared<ui::StyleBoxFlat>(Color(0.05f, 0.05f, 0.06f, 0.85f));
  track->set_corner_radius_all(4);
  dragon_bar->background_style = track;
  auto fill = std::make_shared<ui::StyleBoxFlat>(Color::hex(0x4fc265));
  fill->set_corner_radius_all(4);
  dragon_bar->fill_style = fill;
  dragon_bar->hide();
}

// Glider ---------------------------------------------------------------------------------

bool SurvivalTools::open_glider() {
  Player* p = game ? game->player : nullptr;
  if (!p || !owns("glider") || p->is_on_floor() || p->is_swimming() || p->controls_locked) return false;
  gliding = true;
  game->tell("Gliding — steer to land safely");
  return true;
}

// First ends a glide that has touched ground or water, then considers opening by itself, then
// applies the glide. Ending first matters: a glide that carried on after touchdown would keep
// pushing the player forward.
void SurvivalTools::flight(double delta) {
  Player* p = game ? game->player : nullptr;
  if (!p) return;
  if (p->is_on_floor() || p->is_swimming()) gliding = false;
  // Opens unasked when the fall is faster than AUTO_OPEN_FALL and there is more than
  // AUTO_OPEN_HEIGHT of air left, so short hops are not caught. Downward speed is negative, hence
  // the sign. Without terrain the ground is taken as height 0.
  if (!gliding && owns("glider") && p->velocity.y < -AUTO_OPEN_FALL) {
    const EnvironmentArt* art = game->terrain();
    const Vec3 at = p->global_position();
    const double ground = art ? art->height_at(at.x, at.z) : 0.0;
    if (at.y - ground > AUTO_OPEN_HEIGHT) open_glider();
  }
  engine::Node3D* w = player_child(wing);
  if (gliding) {
    // Caps the descent alone: a velocity of -20 is raised to -GLIDE_FALL, while an upward or
    // slower speed passes unchanged.
    p->velocity.y = std::max(p->velocity.y, static_cast<float>(-GLIDE_FALL));
    // Yaw 0 faces -Z, so forward is (-sin, -cos). shoot() and turn_view() use the same convention,
    // and all three must agree.
    const double fx = -std::sin(p->yaw), fz = -std::cos(p->yaw);
    const double step = GLIDE_STEER * delta;
    // x and z approach the target separately by at most GLIDE_STEER * delta, so turning swings the
    // course round gradually instead of snapping to the new heading.
    p->velocity.x = static_cast<float>(engine::mathf::move_toward(p->velocity.x, fx * GLIDE_SPEED, step));
    p->velocity.z = static_cast<float>(engine::mathf::move_toward(p->velocity.z, fz * GLIDE_SPEED, step));
    if (w) {
      w->show();
      w->set_rotation_y(p->yaw);
    }
  } else if (w && w->visible()) {
    w->hide();
  }
}

// Free up to 9, then 10 health per unit of speed, capped at 100: a speed of 12 costs 30 and
// anything from 19 up costs 100. Slow or negative speeds clamp to 0, and a non-finite speed is
// ignored, not treated as fatal.
double SurvivalTools::fall_damage(double speed) {
  if (!std::isfinite(speed)) return 0.0;
  return std::clamp((speed - 9.0) * 10.0, 0.0, 100.0);
}

// Takes the impact speed as a positive number and does nothing until the player is on the floor.
// The glider is folded even for a harmless landing, before the early return.
void SurvivalTools::land(float impact) {
  Player* p = game ? game->player : nullptr;
  if (!p || !p->is_on_floor()) return;
  close_glider();
  const double hurt = fall_damage(impact);
  // Stops here for a soft landing, so neither damage() nor the message runs for zero.
  if (!(hurt > 0.0)) return;
  game->damage(hurt, false);
  // A fall that emptied the health has sent the player to camp at full health.
  if (game->health < 100.0)
    game->tell(format("Hard landing: -%d health. Buy a glider for high drops.", nearest(hurt)));
}

void SurvivalTools::close_glider() {
  gliding = false;
  if (engine::Node3D* w = player_child(wing)) w->hide();
}

// Bow --------------------------------------------------------------------------------------

bool SurvivalTools::equip_bow() {
  if (!game || !owns("bow")) return false;
  game->select_tool("bow");
  game->tell("Bow: strongest at 6-30 metres; weaker up close. Aim and Attack. 8 stamina per arrow.");
  return true;
}

// Three bands with both limits belonging to the middle one: exactly CLOSE_RANGE or FAR_RANGE still
// deals 42. Nearer gives 20, farther 28. The band words in update_bow_display() repeat these
// comparisons and must change with them.
double SurvivalTools::arrow_damage(double d) {
  if (d < CLOSE_RANGE) return 20.0;
  if (d <= FAR_RANGE) return 42.0;
  return 28.0;
}

// The aim spot in pixels: centred across, and AIM_HEIGHT of the way down from the top. It is
// shared by the reticle, the target search and the shot, so what is drawn is what is aimed at.
// Without a camera the default viewport size stands in.
Vec2 SurvivalTools::aim_screen() const {
  const engine::Camera3D* cam = game && game->player ? game->player->camera : nullptr;
  const Vec2 vp = cam ? cam->viewport_size() : engine::ViewportInfo{}.size;
  return {vp.x * 0.5f, vp.y * static_cast<float>(AIM_HEIGHT)};
}

Vec3 SurvivalTools::target_point(const engine::Node3D* body) const {
  // A null body gives the world origin, which is a valid-looking point, so callers check the body
  // first.
  if (!body) return Vec3(0.0f);
  const float lift = body->id() == dragon ? kDragonAim : kCreatureAim;
  return body->global_position() + Vec3(0.0f, lift, 0.0f);
}

// Demands two open lines to the target: one from where the arrow starts and one from the camera.
// The first alone would lock onto things the player cannot see, the second alone onto things the
// arrow cannot reach.
bool SurvivalTools::clear_shot(const engine::Node3D* body) const {
  Player* p = game ? game->player : nullptr;
  engine::PhysicsSpace* space = engine::PhysicsSpace::of(this);
  if (!p || !body || !space) return false;
  const Vec3 to = target_point(body);
  const std::vector<engine::ObjectId> skip{p->id()};
  auto clear_from = [&](const Vec3& from) {
    const engine::RayHit h = space->intersect_ray(from, to, engine::kAllLayers, skip);
    // Reaching nothing, or reaching the target itself first, both count as open; the player is
    // skipped so that their own body does not block the ray.
    return !h || h.collider_id == body->id();
  };
  if (!clear_from(p->global_position() + Vec3(0.0f, kShotHeight, 0.0f))) return false;
  return !p->camera || clear_from(p->camera->global_position());
}

// Gathers the living targets, drops those that are hidden, too far, off screen or covered, and
// picks the one nearest the aim spot on screen. The choice is also stored in aim_target, so
// calling this changes the lock that the reticle shows.
engine::Node3D* SurvivalTools::acquire_target() {
  Player* p = game ? game->player : nullptr;
  engine::Camera3D* cam = p ? p->camera : nullptr;
  if (!p || !cam) {
    aim_target = engine::kInvalidObjectId;
    return nullptr;
  }
  std::vector<engine::Node3D*> candidates;
  if (game->animal && game->animal_health > 0.0) candidates.push_back(game->animal);
  if (game->island)
    for (const EnemyState& r : game->island->enemies)
      if (game->island->targetable(r)) candidates.push_back(r.body_node());
  for (const stream_access::ChunkCreature& c : stream_access::chunk_creatures(*game))
    if (c.chunk_raptor && c.record && c.record->alive())
      if (engine::Node3D* b = c.record->body_node()) candidates.push_back(b);
  if (engine::Node3D* d = dragon_node(); d && dragon_health > 0.0) candidates.push_back(d);

  const Vec2 vp = cam->viewport_size();
  const Vec2 aim = aim_screen();
  const Vec3 at = p->global_position();
  engine::Node3D* best = nullptr;
  double best_score = std::numeric_limits<double>::infinity();
  for (engine::Node3D* body : candidates) {
    if (!body || !body->is_visible_in_tree()) continue;
    const Vec3 tp = target_point(body);
    // A point behind the camera can still project to plausible screen coordinates, so it has to be
    // thrown out before the projection.
    if (glm::distance(at, tp) > AIM_RANGE || cam->is_position_behind(tp)) continue;
    const Vec2 s = cam->unproject_position(tp);
    // Written as a negated in-range test so that a NaN coordinate fails it and the body is
    // skipped.
    if (!(s.x >= 0.0f && s.y >= 0.0f && s.x <= vp.x && s.y <= vp.y)) continue;
    const double screen = glm::distance(s, aim);
    // The radius scales with the view height, so the aim help feels alike at any resolution.
    // clear_shot() comes last because it casts rays, and the cheaper test spares it for bodies
    // already out.
    if (screen > AIM_SCREEN * vp.y || !clear_shot(body)) continue;
    // The current lock's distance is multiplied by AIM_LOCK. With a factor of 0.5, say, a locked
    // body 40 pixels away scores 20 and beats a new one at 30, so the lock does not flicker
    // between neighbours.
    const double score = screen * (body->id() == aim_target ? AIM_LOCK : 1.0);
    if (score < best_score) {
      best_score = score;
      best = body;
    }
  }
  // Also clears the lock when nothing qualified.
  aim_target = best ? best->id() : engine::kInvalidObjectId;
  return best;
}

// Returns false with nothing spent when the shot is refused. Once past the checks, stamina and
// cooldown are charged whether or not there is a target. Survival::_physics_process runs the
// cooldown down.
bool SurvivalTools::shoot() {
  Player* p = game ? game->player : nullptr;
  if (!p || game->cooldown > 0.0 || p->controls_locked || !owns("bow")) return false;
  if (p->stamina < SHOT_STAMINA) {
    game->tell("Rest to recover stamina before shooting.");
    return false;
  }
  p->stamina = static_cast<float>(p->stamina - SHOT_STAMINA);
  game->cooldown = SHOT_COOLDOWN;
  const Vec3 start = p->global_position() + Vec3(0.0f, kShotHeight, 0.0f);
  // Level forward from the yaw, used when there is no camera to aim with.
  Vec3 forward(-std::sin(p->yaw), 0.0f, -std::cos(p->yaw));
  Vec3 aim = start + forward * static_cast<float>(AIM_DISTANCE);
  if (engine::Camera3D* cam = p->camera) {
    const Vec2 s = aim_screen();
    // The arrow leaves the player but the player aims through the camera. Finding the first thing
    // under the reticle and flying towards that point joins the two lines; flying parallel to the
    // view would land off to the side.
    const Vec3 origin = cam->project_ray_origin(s);
    const Vec3 normal = cam->project_ray_normal(s);
    forward = -cam->global_transform().basis[2];
    aim = origin + normal * static_cast<float>(AIM_DISTANCE);
    if (engine::PhysicsSpace* space = engine::PhysicsSpace::of(this))
      if (const engine::RayHit h = space->intersect_ray(origin, aim, engine::kAllLayers, {p->id()})) aim = h.point;
  }
  // Searches afresh instead of using aim_target, which may be up to AIM_REFRESH old. A lock
  // replaces the point under the reticle.
  if (engine::Node3D* locked = acquire_target()) aim = target_point(locked);
  // An aim point at or behind the start (a wall hugging the camera) would send the
  // arrow backwards: it flies along the camera's forward instead.
  Vec3 direction = aim - start;
  if (!(glm::dot(direction, forward) > 1e-3f) || !std::isfinite(direction.x + direction.y + direction.z)) direction = forward;
  // Last resort for a forward of zero length or NaN, either of which would spoil the normalize
  // below.
  if (!(glm::length(direction) > 1e-6f)) direction = Vec3(0.0f, 0.0f, -1.0f);
  direction = glm::normalize(direction);

  auto* shaft = add<engine::Node3D>("Arrow");
  shaft->set_position(start);
  // A nearly vertical shot is parallel to the usual up vector, which leaves the roll undefined, so
  // X serves as up there. look_at() turns -Z towards the target, which is why the tip sits at
  // negative z.
  shaft->look_at(start + direction, std::abs(direction.y) > 0.99f ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.0f, 1.0f, 0.0f));
  auto* stick = mesh_child(shaft, "Shaft",
                           engine::box_mesh({0.025f, 0.025f, static_cast<float>(ARROW_LENGTH)}),
                           Color::hex(0x8b6a44));
  stick->set_position({0.0f, 0.0f, 0.0f});
  auto* tip = mesh_child(shaft, "Tip", engine::box_mesh({0.05f, 0.05f, 0.08f}), Color::hex(0xc9ced6));
  tip->set_position({0.0f, 0.0f, -static_cast<float>(ARROW_LENGTH) * 0.5f});
  // Keeps the start point because damage depends on the distance flown from it, not on where the
  // player stands at impact.
  arrows.push_back({shaft->id(), start, direction * static_cast<float>(ARROW_SPEED), 0.0});
  return true;
}

// Moves arrows by casting a ray over the whole step, so a fast one cannot jump through a thin
// body: at 60 metres per second a 1/60 s step covers 1 metre. The caller must have checked game.
void SurvivalTools::step_arrows(double delta) {
  engine::PhysicsSpace* space = engine::PhysicsSpace::of(this);
  const std::vector<engine::ObjectId> skip{game->player ? game->player->id() : engine::kInvalidObjectId};
  // Newest first; a hit may append nothing here, so the walk by index stays valid.
  for (std::size_t n = arrows.size(); n-- > 0;) {
    Arrow& a = arrows[n];
    auto* node = dynamic_cast<engine::Node3D*>(engine::object_db::get(a.node));
    // The node was freed elsewhere; its record is dropped, and erasing at n shifts down just the
    // entries already visited.
    if (!node) {
      arrows.erase(arrows.begin() + static_cast<std::ptrdiff_t>(n));
      continue;
    }
    const Vec3 from = node->global_position();
    const Vec3 to = from + a.velocity * static_cast<float>(delta);
    a.time += delta;
    const engine::RayHit h = space ? space->intersect_ray(from, to, engine::kAllLayers, skip) : engine::RayHit{};
    // Age is judged after the ray, so an arrow in its last step can still hit.
    bool done = a.time > ARROW_LIFE;
    if (h) {
      const Vec3 point = h.point;
      const double flown = glm::distance(a.origin, point);
      const engine::ObjectId hit_id = h.collider_id;
      done = true;
      // The hit may free nodes and save; the arrow's own fields are read first.
      node->queue_free();
      // From here on the reference a no longer names this arrow, so the code below works from the
      // copied point, distance and collider id.
      arrows.erase(arrows.begin() + static_cast<std::ptrdiff_t>(n));
      if (auto* body = dynamic_cast<engine::Node3D*>(engine::object_db::get(hit_id)))
        hit_target(body, arrow_damage(flown));
      // Shown for walls and ground as well as creatures, since hit_target() simply returns false
      // for those.
      if (IslandQueries* isl = game->island_layer()) isl->effect(point, "ARROW HIT", "hit");
      continue;
    }
    if (done) {
      node->queue_free();
      arrows.erase(arrows.begin() + static_cast<std::ptrdiff_t>(n));
      continue;
    }
    node->set_global_position(to);
  }
}

// Starts the view turn that turn_view() carries out; another hit restarts the time and may switch
// the target.
void SurvivalTools::focus_on(const engine::Node3D* body) {
  focus_target = body ? body->id() : engine::kInvalidObjectId;
  focus_timer = FOCUS_SECONDS;
}

// Matches the body against the dragon, the island's enemies, the starter raptor and the loaded
// chunks, in that order, and stops at the first match. True means a living creature took the hit;
// false covers scenery, the dead, and non-finite damage, which would otherwise poison a health
// value.
bool SurvivalTools::hit_target(engine::Node3D* body, double damage) {
  if (!game || !body || !std::isfinite(damage)) return false;
  const engine::ObjectId id = body->id();
  // a. The dragon.
  if (id == dragon) {
    if (!(dragon_health > 0.0)) return false;
    // Clamped at zero, so overkill does not leave negative health for the label and bar.
    dragon_health = std::max(0.0, dragon_health - damage);
    focus_on(body);
    refresh_dragon_status();
    if (IslandQueries* isl = game->island_layer()) isl->effect(body->global_position(), format("-%d", nearest(damage)), "hit");
    game->tell(format("Dragon hit: %d damage | HP %d / 360", nearest(damage), whole_up(dragon_health)));
    if (!(dragon_health > 0.0)) {
      // Set before the status refresh and the save: the refresh asks owns() about this very key,
      // and the save comes after the points so that the reward and the defeat are stored together.
      if (game->adventure) game->adventure->gear["dragon_defeated"] = true;
      refresh_dragon_status();
      game->add_progression_points(static_cast<int>(DRAGON_REWARD));
      game->tell("Dragon defeated! +150 points.");
      if (game->auto_save) game->save_game(false);
    }
    return true;
  }
  // b. An island creature.
  if (IslandSurvival* island = game->island) {
    for (std::size_t i = 0; i < island->enemies.size(); ++i) {
      EnemyState& r = island->enemies[i];
      // Dead entries are passed over, so a body belonging to a defeated enemy is not rewarded
      // twice.
      if (!r.alive() || r.body_node() != body) continue;
      focus_on(body);
      enemy_vitals::player_hit(r, damage, game->player_level());
      game->xp["combat"] += kHitXp;
      if (!r.alive()) island->reward_enemy(island->enemies[i]);
      return true;
    }
  }
  // c. The starter raptor.
  if (body == game->animal && game->animal_health > 0.0) {
    focus_on(body);
    game->animal_health = std::max(0.0, game->animal_health - damage);
    // The raptor's health is held in two places, and both must be written together or they drift
    // apart.
    game->animal_state.hp = game->animal_health;
    game->animal_state.last_hit = 3.0;
    game->xp["combat"] += kHitXp;
    if (!(game->animal_health > 0.0)) {
      // Hidden before the rewards are given; the health test above then keeps further arrows from
      // paying out again.
      game->show_raptor(false);
      game->animal_timer = 0.0;
      game->inventory["hide"] += 2;
      game->inventory["herb"] += 2;
      ++game->boars_defeated;
      game->xp["combat"] += kDefeatXp;
      if (game->adventure) game->adventure->season_event("hunt", 1);
      if (game->auto_save) game->save_game(false);
    }
    return true;
  }
  // d. A creature of a loaded chunk.
  if (EnemyState* r = stream_access::living_creature_with_body(*game, id)) {
    focus_on(body);
    enemy_vitals::player_hit(*r, damage, game->player_level());
    game->xp["combat"] += kHitXp;
    // Recorded on each hit, not just at death, so that a wounded creature's state reaches the
    // chunk's record.
    stream_access::record_vitals(*game, *r);
    if (!r->alive()) {
      // Takes the body off its collision layer, so later arrows fly through the spot where it
      // fell.
      set_solid(body, false);
      stream_access::record_defeat(*game, *r);
      game->inventory["hide"] += 2;
      ++game->boars_defeated;
      game->xp["combat"] += kDefeatXp;
      if (game->adventure) game->adventure->season_event("hunt", 1);
      if (game->auto_save) game->save_game(false);
    }
    return true;
  }
  return false;
}

// The per-frame step: view focus, the bow and the reticle ----------------------------------

void SurvivalTools::turn_view(double delta) {
  Player* p = game ? game->player : nullptr;
  if (!p || !(focus_timer > 0.0)) return;
  focus_timer -= delta;
  auto* target = dynamic_cast<engine::Node3D*>(engine::object_db::get(focus_target));
  if (!target || !target->is_inside_tree()) {
    focus_timer = 0.0;
    focus_target = engine::kInvalidObjectId;
    return;
  }
  const Vec3 a = p->global_position(), t = target->global_position();
  // Directly above or below the target there is no meaningful heading, and the yaw would jump
  // about.
  if (ground_distance(a, t) < 0.01f) return;
  // The inverse of forward = (-sin yaw, -cos yaw). A target 5 metres along +X gives atan2(-5, 0),
  // or -pi/2, and that yaw does face +X.
  const double heading = std::atan2(-(t.x - a.x), -(t.z - a.z));
  // The cap at 1 matters for frames longer than 1/8 second, which would otherwise swing past the
  // target. lerp_angle takes the short way round across the -pi/pi seam.
  p->yaw = static_cast<float>(engine::mathf::lerp_angle(p->yaw, heading, std::min(1.0, kFocusRate * delta)));
  // The model and the camera do not follow a bare change of yaw, so both are updated here.
  if (p->model) p->model->set_rotation_y(p->yaw);
  p->_update_camera();
  if (focus_timer <= 0.0) focus_target = engine::kInvalidObjectId;
}

void SurvivalTools::update_bow_display(double delta) {
  Player* p = game->player;
  const bool with_bow = game->tool == "bow";
  if (engine::Node3D* b = player_child(bow)) {
    b->set_visible(with_bow);
    if (with_bow && p) b->set_rotation_y(p->yaw);
  }
  // The bow has its own model, so the ordinary held-item mesh is put away to avoid drawing both.
  if (with_bow && game->item_mesh) game->item_mesh->hide();
  if (!reticle) return;
  if (!with_bow || !p || p->controls_locked) {
    reticle->hide();
    // Dropping the lock here means that a bow drawn again later starts without a preference for an
    // old target.
    aim_target = engine::kInvalidObjectId;
    return;
  }
  reticle->show();
  aim_refresh -= delta;
  // The search may cast two rays per candidate, so it runs at intervals; between searches the
  // reticle follows the stored target.
  if (aim_refresh <= 0.0) {
    aim_refresh = AIM_REFRESH;
    acquire_target();
  }
  // Looked up again each frame because the target may have been freed since the last search.
  auto* locked = dynamic_cast<engine::Node3D*>(engine::object_db::get(aim_target));
  Vec2 at = aim_screen();
  if (locked && locked->is_visible_in_tree() && p->camera && !p->camera->is_position_behind(target_point(locked))) {
    const double d = glm::distance(p->global_position(), locked->global_position());
    const char* band = d < CLOSE_RANGE ? " CLOSE" : d > FAR_RANGE ? " FAR" : "";
    // The distance is cut to whole metres, so 29.9 reads 29, while the band word is chosen from
    // the exact value.
    reticle->set_text(format("[+] %dm%s", static_cast<int>(d), band));
    reticle->font_color = kGold;
    at = p->camera->unproject_position(target_point(locked));
  } else {
    reticle->set_text("+");
    reticle->font_color = Color(1.0f, 1.0f, 1.0f, 1.0f);
  }
  const Vec2 size(160.0f, 28.0f);
  reticle->set_size(size);
  // Positions refer to the top-left corner; half of 160 by 28 is taken off to centre the text on
  // the aim point.
  reticle->set_position(at - size * 0.5f);
}

void SurvivalTools::_process(double delta) {
  if (!game) return;
  // Turned first, because it moves the camera through which the reticle is then projected.
  turn_view(delta);
  update_bow_display(delta);
}

// The fixed step: arrows, then the dragon ----------------------------------------------------

void SurvivalTools::_physics_process(double delta) {
  // An open menu freezes arrows in flight, their age, the dragon's orbit and its attack count; all
  // resume where they stopped.
  if (!game || !game->player || game->player->controls_locked) return;
  step_arrows(delta);
  update_dragon(delta);
}

engine::Node3D* SurvivalTools::dragon_node() const {
  return dynamic_cast<engine::Node3D*>(engine::object_db::get(dragon));
}

// Does nothing if the body already exists, so update_dragon() can call it per step. The model
// faces -Z, which lets look_at() point the head at the player.
void SurvivalTools::make_dragon() {
  if (dragon_node()) return;
  auto* body = add<engine::CharacterBody3D>(kDragonName);
  auto* shape = body->add<engine::CollisionShape3D>("Collision", std::make_shared<engine::CapsuleShape3D>(1.5f, 4.0f));
  // Lying along the body: the capsule runs head to tail.
  shape->set_rotation({std::numbers::pi_v<float> * 0.5f, 0.0f, 0.0f});
  // The body is placed by hand and should not be pushed by anything. Its own layer is set by
  // show_dragon(), so arrows still find it.
  body->set_collision_mask(0u);
  auto* look = body->add<engine::Node3D>("DragonModel");
  const Color scales = Color::hex(0x7a2f3b), belly = Color::hex(0xc98b5a), horn = Color::hex(0xe8dcc0);
  const Color membrane = Color::hex(0x9a3d4c);
  game->_piece(look, {0.0f, 0.0f, 0.0f}, {1.6f, 1.3f, 3.4f}, scales, true);          // body
  game->_piece(look, {0.0f, -0.35f, 0.1f}, {1.2f, 0.7f, 2.6f}, belly, true);         // belly
  game->_piece(look, {0.0f, 0.55f, -2.0f}, {0.55f, 0.55f, 1.2f}, scales);            // neck
  game->_piece(look, {0.0f, 0.85f, -2.8f}, {0.9f, 0.75f, 1.1f}, scales, true);       // head
  game->_piece(look, {0.0f, 0.7f, -3.45f}, {0.5f, 0.35f, 0.6f}, scales);             // snout
  game->_piece(look, {-0.28f, 1.35f, -2.55f}, {0.12f, 0.6f, 0.12f}, horn);           // horns
  game->_piece(look, {0.28f, 1.35f, -2.55f}, {0.12f, 0.6f, 0.12f}, horn);
  game->_piece(look, {-0.25f, 1.0f, -3.25f}, {0.12f, 0.12f, 0.12f}, Color::hex(0xffd84a), true);  // eyes
  game->_piece(look, {0.25f, 1.0f, -3.25f}, {0.12f, 0.12f, 0.12f}, Color::hex(0xffd84a), true);
  game->_piece(look, {0.0f, 0.1f, 2.6f}, {0.45f, 0.4f, 2.0f}, scales);               // tail
  game->_piece(look, {0.0f, 0.1f, 3.7f}, {0.7f, 0.1f, 0.5f}, horn);                  // tail tip
  for (int side : {-1, 1}) {
    auto* pivot = look->add<engine::Node3D>(side < 0 ? "WingPivotL" : "WingPivotR");
    // The pivot sits at the shoulder and the spar is shifted out by half its length of 4.2, so
    // turning the pivot beats the wing from its root and not about its middle.
    pivot->set_position({0.7f * float(side), 0.45f, -0.4f});
    game->_piece(pivot, {2.1f * float(side), 0.0f, 0.0f}, {4.2f, 0.08f, 0.12f}, horn);  // spar
    // The sail hangs back and down from the spar, so it reads from ahead too.
    auto* sail = pivot->add<engine::Node3D>("Sail");
    sail->set_rotation({0.9f, 0.0f, 0.0f});
    game->_piece(sail, {2.1f * float(side), -0.03f, 0.9f}, {4.0f, 0.1f, 1.9f}, membrane);
    game->_piece(sail, {3.4f * float(side), -0.03f, 1.6f}, {1.4f, 0.1f, 1.2f}, membrane);  // trailing tip
  }
  auto* label = body->add<engine::Label3D>("Label", "");
  label->billboard = true;
  label->font_size = 40;
  label->pixel_size = 0.012f;
  label->set_position({0.0f, 2.0f, 0.0f});
  dragon_label = label->id();
  dragon = body->id();
  // The camera's arm never shortens for the dragon passing behind the player.
  if (game->player && game->player->arm) game->player->arm->add_excluded_object(body);
}

void SurvivalTools::show_dragon(bool shown) { set_solid(dragon_node(), shown); }

// Hiding the ring also cancels the marked state: update_dragon() refreshes the direction cue just
// while the ring is visible.
void SurvivalTools::hide_warning() {
  if (auto* ring = dynamic_cast<engine::Node3D*>(engine::object_db::get(dragon_warning))) ring->hide();
  if (dragon_notice) dragon_notice->hide();
}

const char* SurvivalTools::direction_text(double angle) {
  // The angle is in radians with 0 ahead and positive to the right. Behind has to be tested first:
  // 3.0 is also above 0.45 and would otherwise read as right. The limits are about 135 and 26
  // degrees.
  if (std::abs(angle) > 2.35) return "BEHIND";
  if (angle > 0.45) return "RIGHT -->";
  if (angle < -0.45) return "<-- LEFT";
  return "AHEAD";
}

// Runs the dragon for one step: whether it appears, its orbit, then an attack count that marks a
// spot at DRAGON_MARK and hits it at DRAGON_STRIKE. The mark must come before the strike, or there
// would be no warning.
void SurvivalTools::update_dragon(double delta) {
  Player* p = game ? game->player : nullptr;
  if (!p) return;
  // 1.
  if (game->player_level() < DRAGON_LEVEL || owns("dragon_defeated")) {
    show_dragon(false);
    hide_warning();
    refresh_dragon_status();
    return;
  }
  // 2.
  make_dragon();
  auto* body = dynamic_cast<engine::CharacterBody3D*>(dragon_node());
  if (!body) return;
  show_dragon(true);
  if (auto* l = dynamic_cast<engine::Label3D*>(engine::object_db::get(dragon_label)))
    l->text = format("SKY DRAGON  %d / 360", whole_up(dragon_health));
  refresh_dragon_status();
  // 3.
  dragon_clock += delta;
  const Vec3 at = p->global_position();
  const double c = DRAGON_TURN * dragon_clock;
  // The circle is centred on the player's present position, so the dragon keeps pace and cannot be
  // outrun. At clock 0 it stands DRAGON_RADIUS along +X.
  Vec3 spot = at + Vec3(static_cast<float>(DRAGON_RADIUS * std::cos(c)), static_cast<float>(DRAGON_ALTITUDE),
                        static_cast<float>(DRAGON_RADIUS * std::sin(c)));
  // Over high ground the flight height above the player may lie inside a hill; the spot is raised
  // to keep its gap from the terrain there.
  if (const EnvironmentArt* art = game->terrain())
    spot.y = std::max(spot.y, static_cast<float>(art->height_at(spot.x, spot.z) + DRAGON_GROUND_GAP));
  body->set_global_position(spot);
  const Vec3 face = at + Vec3(0.0f, 1.0f, 0.0f);
  // look_at() needs two distinct points to have a direction.
  if (glm::distance(face, spot) > 0.01f) body->look_at(face);
  if (auto* look = body->find_child_of<engine::Node3D>("DragonModel", false)) {
    // The pivots get opposite signs because the wings point opposite ways; that makes both rise
    // and fall together.
    const float flap = static_cast<float>(kWingFlap * std::sin(kWingRate * dragon_clock));
    if (auto* l = look->find_child_of<engine::Node3D>("WingPivotL", false)) l->set_rotation({0.0f, 0.0f, -flap});
    if (auto* r = look->find_child_of<engine::Node3D>("WingPivotR", false)) r->set_rotation({0.0f, 0.0f, flap});
  }
  // 4.
  const bool near_camp = ground_distance(at, Survival::camp) <= CAMP_SAFE_RADIUS;
  const bool in_cave = std::abs(at.x) < kCaveHalfWidth && at.z > kCaveNorth && at.z < kCaveSouth;
  // Shelter sets the count back to zero rather than pausing it, and calls off a strike already
  // marked. Coming out again starts a full wait.
  if (near_camp || in_cave) {
    dragon_attack = 0.0;
    hide_warning();
    return;
  }
  // 5.
  const double before = dragon_attack;
  dragon_attack += delta;
  // True in the single step that crosses the mark: with a mark of 5.0, the step from 4.99 to 5.01
  // fires and the next does not. The target is fixed here, so the player can run out of the ring.
  if (before < DRAGON_MARK && dragon_attack >= DRAGON_MARK) {
    dragon_target = at;
    auto* ring = dynamic_cast<engine::Node3D*>(engine::object_db::get(dragon_warning));
    // Made at the first attack and then reused by id.
    if (!ring) {
      ring = mesh_child(this, "DragonWarning", engine::torus_mesh(kRingInner, kRingOuter, 48, 8), kRing, true);
      dragon_warning = ring->id();
    }
    ring->set_global_position(dragon_target + Vec3(0.0f, kRingLift, 0.0f));
    ring->show();
    game->tell("Sky dragon attack! Follow the direction cue and leave the orange ring.");
    if (IslandQueries* isl = game->island_layer()) isl->effect(dragon_target, "DRAGON STRIKE — MOVE", "hit");
  }
  // 6.
  auto* ring = dynamic_cast<engine::Node3D*>(engine::object_db::get(dragon_warning));
  if (ring && ring->visible() && dragon_notice) {
    double angle = 0.0;
    if (engine::Camera3D* cam = p->camera) {
      Vec3 f = -cam->global_transform().basis[2];
      f.y = 0.0f;
      const Vec3 to = body->global_position() - cam->global_position();
      // Looking straight up or down leaves no level direction to normalize; the angle then stays 0
      // and the cue reads AHEAD.
      if (glm::length(f) > 1e-5f) {
        f = glm::normalize(f);
        // Forward turned a quarter to the right: (0, 0, -1) gives (1, 0, 0). Both vectors are
        // level, so the dragon's height has no effect on the angle.
        const Vec3 right(-f.z, 0.0f, f.x);
        angle = std::atan2(glm::dot(to, right), glm::dot(to, f));
      }
    }
    // Rounded up, so 1.2 seconds shows as 2; the floor at 0 covers the step in which the strike
    // time is passed.
    const int left = std::max(0, whole_up(DRAGON_STRIKE - dragon_attack));
    dragon_notice->set_text(format("SKY DRAGON %s  |  MOVE OUT OF THE ORANGE RING  |  %ds", direction_text(angle), left));
    dragon_notice->show();
  }
  // 7.
  if (dragon_attack >= DRAGON_STRIKE) {
    // Count and warning are reset before the damage is dealt, so the next cycle starts clean
    // whatever damage() does to the player.
    dragon_attack = 0.0;
    hide_warning();
    game->_burst(dragon_target, kStrikeSparks);
    // Measured from the marked spot, not from the dragon, and regardless of height. A player
    // inside the ring still escapes harm if line_clear() reports no open line.
    if (ground_distance(at, dragon_target) < DRAGON_STRIKE_RADIUS && wildlife_behavior::line_clear(*game, body))
      game->damage(DRAGON_DAMAGE);
  }
}

void SurvivalTools::refresh_dragon_status() {
  // Before make_dragon() has run there is no node, so the bar and text stay hidden below the
  // required level.
  const bool shown = dragon_node() && dragon_health > 0.0 && !owns("dragon_defeated");
  if (dragon_status) {
    dragon_status->set_text(format("SKY DRAGON  %d / %d", whole_up(dragon_health), static_cast<int>(DRAGON_HEALTH)));
    dragon_status->set_visible(shown);
  }
  if (dragon_bar) {
    dragon_bar->set_value(dragon_health);
    dragon_bar->set_visible(shown);
  }
}

}  // namespace game
