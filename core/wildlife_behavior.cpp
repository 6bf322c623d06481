/*
 * Moves and fights one hostile creature per call of update, which recovers a stranded body, picks
 * prey, asks the pacing gate, ticks the attack timer, lands strikes, then walks and animates.
 * EnemyState carries what outlives a step: the timers, the target id and the attack direction.
 * Order matters, since prey choice reads the target id stored by the previous step, and movement
 * reads the wind-up and recovery that the timer has just changed. The terrain and line-of-sight
 * helpers serve prey choice, strikes and walking alike.
 */
#include "core/wildlife_behavior.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/combat_timing.h"
#include "core/encounter_pacing.h"
#include "core/enemy_combat_fx.h"
#include "core/environment_art.h"
#include "core/player.h"
#include "core/survival.h"
#include "island/minion_company.h"
#include "engine/os/os.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/scene/scene_tree.h"

namespace game::wildlife_behavior {

namespace {

constexpr double kPi = 3.14159265358979323846;

engine::Vec3 flat(engine::Vec3 v) {
  v.y = 0.0f;
  return v;
}

// Result lies in [-pi, pi). fmod keeps the sign of its dividend, so negative remainders need one
// more full turn. For a = 3.5 the sum 6.642 leaves 0.358, giving -2.783, the same heading the
// short way round.
double wrap_angle(double a) {
  a = std::fmod(a + kPi, 2.0 * kPi);
  if (a < 0.0) a += 2.0 * kPi;
  return a - kPi;
}

// Turns the body's heading the fraction `amount` of the shortest angle toward the
// direction (model space faces -z).
void turn_toward(engine::Node3D* body, const engine::Vec3& direction, double amount) {
  // A near-zero direction has no heading; without this return atan2 would still give an angle and
  // the body would swing to it.
  if (std::hypot(direction.x, direction.z) < 1e-4) return;
  const double want = std::atan2(-double(direction.x), -double(direction.z));
  const double now = body->rotation().y;
  // Wrapping the difference keeps turns short across the seam: from 3.0 to -3.0 the raw difference
  // is -6.0, wrapped 0.283, so half the turn ends near 3.142 instead of passing through 0.
  body->set_rotation_y(float(now + wrap_angle(want - now) * std::clamp(amount, 0.0, 1.0)));
}

bool starts_with(const std::string& name, std::string_view prefix) { return name.rfind(prefix, 0) == 0; }

// any_cast matches the stored type exactly, so double and float are each tried; any other type
// counts as phase 0.
double leg_phase(const engine::Node& leg) {
  if (auto* v = leg.meta_ptr(PHASE_META)) {
    if (auto* d = std::any_cast<double>(v)) return *d;
    if (auto* f = std::any_cast<float>(v)) return *f;
  }
  return 0.0;
}

}  // namespace

// The controller's parent is searched first, the tree's current scene only when it has none.
// Callers must accept null, which switches the terrain checks off.
const EnvironmentArt* terrain(const Survival& game) {
  const engine::Node* root = game.parent();
  if (!root && game.tree()) root = game.tree()->current_scene();
  return EnvironmentArt::of_scene(root);
}

bool dry(const EnvironmentArt& art, const engine::Vec3& at) {
  const double x = at.x, z = at.z;
  // The negated comparison also rejects a NaN height.
  if (!(art.height_at(x, z) > DRY_HEIGHT)) return false;
  const bool river = z > RIVER_Z_MIN && z < RIVER_Z_MAX && std::abs(x - EnvironmentArt::river_center(z)) < RIVER_HALF_WIDTH;
  return !river;
}

// Probes sideways along x only, because the river strip is bounded in x around its centre line.
// Each distance is tried on the -x side before +x, and the first dry point wins. When none is dry,
// the original point comes back, lifted.
engine::Vec3 safe_home(const EnvironmentArt& art, const engine::Vec3& at) {
  auto lifted = [&](engine::Vec3 p) {
    p.y = float(art.height_at(p.x, p.z) + HOME_LIFT);
    return p;
  };
  if (dry(art, at)) return lifted(at);
  for (double d : HOME_SEARCH) {
    for (double side : {-1.0, 1.0}) {
      const engine::Vec3 p = at + engine::Vec3(float(side * d), 0.0f, 0.0f);
      if (dry(art, p)) return lifted(p);
    }
  }
  return lifted(at);
}

bool in_sanctuary(const Survival& game, const engine::Vec3& at) {
  if (glm::distance(at, Survival::camp) <= CAMP_SANCTUARY) return true;
  const IslandQueries* isle = game.island_layer();
  const std::optional<engine::Vec3> site = isle ? isle->built_camp_site() : std::nullopt;
  return site && glm::distance(at, *site) <= SITE_SANCTUARY;
}

// Without a terrain only the sanctuaries protect prey.
bool safe_prey(const Survival& game, const engine::Node3D* node) {
  if (!node) return false;
  const engine::Vec3 at = node->global_position();
  if (in_sanctuary(game, at)) return false;
  const EnvironmentArt* art = terrain(game);
  return !art || dry(*art, at);
}

// The creature's own body is excluded from the ray, which starts inside it. Hitting the target
// itself counts as clear, and so does a body with no physics space.
bool line_clear_to(const engine::Node3D* body, const engine::Node3D* target) {
  if (!body || !target) return false;
  engine::PhysicsSpace* space = engine::physics_space(body);
  if (!space) return true;
  const engine::Vec3 from = body->global_position() + engine::Vec3(0.0f, EYE_HEIGHT, 0.0f);
  const engine::Vec3 to = target->global_position() + engine::Vec3(0.0f, TARGET_HEIGHT, 0.0f);
  const engine::RayHit hit = space->intersect_ray(from, to, SIGHT_MASK, {body->id()});
  return !hit || hit.collider_id == target->id();
}

bool line_clear(const Survival& game, const engine::Node3D* body) { return line_clear_to(body, game.player); }

PreyCandidate choose_prey(const Survival& game, const EnemyState& state, const engine::Node3D* body) {
  if (!body) return {};
  // Being hit or alerted can only widen the search, never shrink it below detect_range.
  double radius = state.detect_range;
  if (state.last_hit > 0.0) radius = std::max(radius, PROVOKED_SEARCH);
  if (state.pack && state.alert > 0.0) radius = std::max(radius, ALERT_SEARCH);

  // The player first, then the living minions in roster order.
  std::vector<PreyCandidate> candidates;
  if (game.player) candidates.push_back({game.player, nullptr});
  if (game.minions)
    for (MinionUnit& u : game.minions->units)
      if (u.alive())
        if (engine::Node3D* b = u.body_node()) candidates.push_back({b, &u});

  const engine::Vec3 at = body->global_position();
  PreyCandidate chosen;
  // Starting at the radius makes the strict comparison below do two jobs: prey exactly at the
  // radius is ignored, and on equal distances the earlier candidate stays, so the player wins
  // ties.
  double best = radius;
  for (const PreyCandidate& c : candidates) {
    if (!safe_prey(game, c.node)) continue;
    const engine::Vec3 p = c.node->global_position();
    if (std::abs(p.y - at.y) > MAX_PREY_HEIGHT) continue;
    // A wind-up keeps its prey while the prey stays valid, whatever the distance.
    if (state.windup > 0.0 && c.node->id() == state.target_body) return c;
    const double d = glm::distance(p, at);
    // Distance is tested first, so a ray is cast only for a candidate that would replace the
    // current choice.
    if (d < best && (d < SEEN_WITHOUT_SIGHT || line_clear_to(body, c.node))) {
      best = d;
      chosen = c;
    }
  }
  return chosen;
}

// Sets the timer rather than adding to it, so repeated alarms don't pile up. The longer reach
// shows in choose_prey while the timer runs.
void alert_pack(std::vector<EnemyState>& records, const EnemyState& state) {
  if (!state.pack) return;
  for (EnemyState& r : records)
    if (r.pack && r.pack_id == state.pack_id) r.alert = PACK_ALERT;
}

void animate_limbs(engine::Node3D* body, bool moving, bool winding_up, double msec) {
  if (!body) return;
  // Poses come from absolute time, not from accumulated steps: at 0.009 per millisecond a leg
  // cycle lasts about 698 ms whatever the frame rate.
  const double tail = moving ? 0.1 * std::sin(0.004 * msec) : 0.025 * std::sin(0.0015 * msec);
  // The lambda receives itself as an argument to recurse. It descends through unposed and non-3D
  // nodes too, so limbs at any depth are found.
  auto visit = [&](auto& self, engine::Node* n) -> void {
    for (auto& c : n->children()) {
      if (auto* limb = dynamic_cast<engine::Node3D*>(c.get())) {
        const std::string& name = limb->name();
        engine::Vec3 r = limb->rotation();
        bool posed = true;
        if (starts_with(name, LEG_PREFIXES[0]) || starts_with(name, LEG_PREFIXES[1]))
          r.x = moving ? float(0.3 * std::sin(0.009 * msec + leg_phase(*limb))) : 0.0f;
        else if (starts_with(name, ARM_PREFIX))
          r.x = winding_up ? ARM_WINDUP_PITCH : 0.0f;
        else if (starts_with(name, TAIL_PREFIX))
          r.x = float(tail);
        else
          posed = false;
        if (posed && r != limb->rotation()) limb->set_rotation(r);
      }
      self(self, c.get());
    }
  };
  visit(visit, body);
}

StepResult update(Survival& game, EnemyState& state, engine::CharacterBody3D* body, const engine::Vec3& home,
                  std::string_view kind, double delta) {
  StepResult result;
  if (!body) return result;
  // A NaN or negative delta would spread into the timers and velocity; as 0 the step still runs
  // but nothing moves.
  if (!std::isfinite(delta) || delta < 0.0) delta = 0.0;
  const EnvironmentArt* art = terrain(game);

  // 1. Back onto dry land near home; also a creature that fell out of the world
  // (over the island's edge, through a gap) more than FALLEN_DEPTH below the ground.
  engine::Vec3 at = body->global_position();
  if (art && (!dry(*art, at) || at.y < art->height_at(at.x, at.z) - FALLEN_DEPTH)) {
    body->teleport(safe_home(*art, home));
    // Read again after the teleport, or every distance below would use the old place.
    at = body->global_position();
  }

  // 2. Prey.
  const PreyCandidate prey = choose_prey(game, state, body);
  state.target_body = prey ? prey.node->id() : engine::kInvalidObjectId;
  engine::Vec3 offset(0.0f);
  float vertical = 0.0f;
  if (prey) {
    offset = prey.node->global_position() - at;
    vertical = offset.y;
    offset.y = 0.0f;
  }
  // Infinity makes each "closer than" test below fail when there is no prey.
  const double distance = prey ? double(glm::length(offset)) : std::numeric_limits<double>::infinity();
  state.target_distance = distance;

  // 3.
  const bool wolf = kind.find("Wolf") != std::string_view::npos;
  const bool provoked = state.last_hit > 0.0;
  state.alert = std::max(0.0, state.alert - delta);

  // 4. Engage within the leash, when the gate agrees.
  bool engage = prey && glm::distance(at, home) <= state.leash;
  if (engage && game.encounter_pacing) engage = game.encounter_pacing->allow(body, state, provoked, kind);
  state.engaged = engage;
  // Called even when not engaged, after the flag is written, so the gate sees the outcome.
  if (game.encounter_pacing) game.encounter_pacing->note(body, state);

  // 5. Pack mates hear it (they live in the island's list, once there is one).

  // 6. Movement intent.
  engine::Vec3 intent = flat(home - at);
  double speed = HOME_SPEED;
  if (engage) {
    intent = offset;
    speed = state.hunt_speed;
    if (wolf && distance > CIRCLE_MIN && distance < CIRCLE_MAX) {
      const engine::Vec3 unit = offset / float(distance);
      // Adds a sideways part to the approach: prey straight ahead at -z gives unit (0, 0, -1) and
      // side vector (1, 0, 0), so the wolf curves in toward +x.
      intent = unit + float(CIRCLE_SIDE) * engine::Vec3(-unit.z, 0.0f, unit.x);
    }
    if (distance < STOP_FRACTION * state.attack_range) intent = engine::Vec3(0.0f);
  }
  // Overrides both the hunt and the walk home, engaged or not; beyond the range it stands still.
  if (state.retreat) {
    intent = prey && distance < RETREAT_RANGE ? -offset : engine::Vec3(0.0f);
    speed = RETREAT_SPEED;
  }

  // 7. The attack timer.
  result.strike = combat_timing::tick(state, delta, engage, offset, state.beginner());

  // 8. Face the fixed direction while winding up and on the strike.
  if (state.windup > 0.0 || result.strike)
    turn_toward(body, state.attack_direction, std::min(1.0, STRIKE_TURN_RATE * delta));

  // 9. The strike.
  if (result.strike) {
    // Tested at the strike, not at the start of the wind-up, so prey that left the arc or found
    // cover meanwhile is missed. Height is checked apart because offset was flattened.
    result.landed = prey && combat_timing::in_arc(state, offset) && std::abs(vertical) < STRIKE_MAX_HEIGHT &&
                    line_clear_to(body, prey.node);
    // The controller's damage applies the armour and the player's level.
    if (result.landed && !prey.unit) game.damage(state.attack_damage);
    if (result.landed && prey.unit && game.minions) game.minions->hurt(*prey.unit, state.attack_damage);
    enemy_combat_fx::swing(game, body, state, prey.node, result.landed);
  }

  // 10.
  enemy_combat_fx::pose(body, state, delta);

  // 11. Standing while winding up or recovering; a short intent is dropped.
  if (state.windup > 0.0 || state.recovery > 0.0) intent = engine::Vec3(0.0f);
  engine::Vec3 direction(0.0f);
  // The threshold also keeps a zero vector out of normalize, which would yield NaN.
  if (glm::length(intent) >= MIN_INTENT) direction = glm::normalize(intent);

  // 12. Never into water or over a high step.
  if (art && direction != engine::Vec3(0.0f)) {
    // Looks at least PROBE_MIN ahead, since one step at walking speed may be too short to reveal a
    // bank.
    const engine::Vec3 probe = at + direction * float(std::max(PROBE_MIN, speed * delta));
    if (!dry(*art, probe) || std::abs(art->height_at(probe.x, probe.z) - art->height_at(at.x, at.z)) > MAX_STEP)
      direction = engine::Vec3(0.0f);
  }
  result.moved = direction != engine::Vec3(0.0f);

  // 13. Move with sliding collision.
  engine::Vec3 v = body->velocity();
  v.x = float(direction.x * speed);
  v.z = float(direction.z * speed);
  // Only the vertical speed carries over between steps; x and z are overwritten, so a stopped
  // creature still falls.
  v.y = float(std::max(-MAX_FALL, double(v.y) - GRAVITY * delta));
  body->set_velocity(v);
  if (delta > 0.0) body->move_and_slide(delta);

  // 14.
  if (result.moved) turn_toward(body, direction, std::min(1.0, WALK_TURN_RATE * delta));

  // 15.
  animate_limbs(body, result.moved, state.windup > 0.0, double(engine::os().ticks_msec()));
  return result;
}

}  // namespace game::wildlife_behavior
