// The player's side of a fight: the attack action, sword strikes on the starter
// raptor, damage taken with death and the respawn at camp, paid health recovery,
// the recommended level and the starter raptor itself. The tool in the hand is in
// survival_held_tool.cpp.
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
#include "core/survival_tools.h"
#include "core/tree_chopping.h"
#include "core/verdant_valley.h"
#include "core/wildlife_behavior.h"
#include "core/wildlife_models.h"
#include "core/world_stream.h"
#include "island/island_survival.h"
#include "island/adventure_growth.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/render/label3d.h"
#include "engine/scene/scene_tree.h"

namespace game {

namespace {

using engine::Vec3;

// Runs the player's side of a fight, from the swing to the healing afterwards. attack() checks
// what may replace or block a swing, pays for it, turns the player with aim_sword(), then offers
// the hit to island enemies, streamed enemies, strike_raptor() and tree chopping until one takes
// it. The raptor's health is held in both animal_health and animal_state.hp:
// prepare_raptor_record() copies the first into the second, and the callers copy the result back.
// damage() lowers the player's health, and step_health_recovery() restores it for spent points at
// a rate that falls when recommended_level() exceeds the player's level.
constexpr const char* kRaptorKind = "Ember Raptor";
constexpr const char* kRaptorLabel = "Label";
constexpr float kLabelHeight = 1.6f;
constexpr float kCapsuleRadius = 0.32f, kCapsuleHeight = 1.3f;
constexpr float kFloorSnap = 0.4f;
constexpr double kNoVitalsMaximum = 230.0, kNoVitalsPerLevel = 30.0;
constexpr double kHitBase = 14.0, kHitPerTier = 7.0, kHitPerCombatLevel = 2.0;
constexpr double kHitXp = 3.0, kDefeatXp = 20.0;
constexpr double kCombatRange = 55.0;
constexpr double kStarterRadius = 120.0;
constexpr double kCampLevelRadius = 12.0, kHomeLevelRadius = 18.0;
constexpr double kHealDelay = 0.8, kHealPerPoint = 10.0, kHealRate = 10.0;
constexpr double kLegSwing = 0.3, kLegRate = 10.0, kMovingSpeed = 0.2;


// Height is ignored, so a target uphill or downhill is judged by its horizontal gap alone.
float ground_distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

// The attack action ----------------------------------------------------------------------

bool Survival::attack() {
  // 1. With the bow in hand the shot is all the attack does.
  if (tool == "bow" && travel_tools) return travel_tools->shoot();
  // 2.
  update_mining_tool();
  // 3.
  if (cooldown > 0.0 || (player && player->controls_locked)) return false;
  // 4.
  if (valley && valley->catch_fish()) return true;
  // Fishing and sea harvesting return before the stamina and cooldown steps, so neither is charged
  // here.
  if (island && player && player->is_swimming() && island->harvest_sea()) return true;
  // 5.
  if (tool == "pickaxe") return interact();
  if (!player) return false;
  // 6.
  if (player->stamina < SWORD_STAMINA) {
    tell("Not enough stamina to attack.");
    return false;
  }
  // Paid before any target is looked for, so a swing that meets nothing costs the same as a hit.
  player->stamina = static_cast<float>(player->stamina - SWORD_STAMINA);
  // 7.
  const int tier = equipped_sword_tier();
  // Tier 1 reads the first entry. The index relies on equipped_sword_tier() returning at least 1,
  // because a tier of 0 would wrap to a huge index.
  cooldown = SWORD_COOLDOWNS[static_cast<std::size_t>(tier - 1)];
  // 8.
  combo_step = sword_combat::next_step(combo_step, combo_window);
  // Reopened only after next_step() has read the old window; setting it earlier would hide how
  // much time was left since the previous swing.
  combo_window = sword_combat::COMBO_WINDOW;
  // 9.
  aim_sword();
  // 10.
  sword_combat::slash(*this, combo_step);
  // While this is above 0, sync_held_tool() keeps the model facing the camera's yaw and the
  // first-person sword follows the pose for combo_step.
  swing_time = sword_combat::SWING_SECONDS;
  player->play_action(false);
  // 11. The island's enemies, the streamed world's, then the raptor.
  // A swing is an action even when it meets nothing.
  if (!(island && island->strike()) && !(world_stream && world_stream->strike()) && !strike_raptor())
    tree_chopping::strike(*this, sword_reach());
  // 12.
  _refresh_ui();
  return true;
}

double Survival::sword_reach() const { return sword_design::profile(equipped_sword_tier()).reach; }

// Turns the player towards the first target within reach, in the order island, streamed world,
// raptor, rather than the nearest one. With no target in reach it returns false and the yaw stays
// as it was.
bool Survival::aim_sword() {
  if (!player) return false;
  std::vector<Vec3> targets;
  if (island)
    for (const EnemyState& r : island->enemies)
      if (island->targetable(r)) targets.push_back(r.body_node()->global_position());
  if (world_stream)
    for (const auto& [cell, chunk] : world_stream->chunks)
      for (const EnemyState* r : WorldStream::chunk_enemies(chunk))
        if (const engine::Node3D* body = WorldStream::live_body(*r)) targets.push_back(body->global_position());
  if (animal && animal_health > 0.0) targets.push_back(animal->global_position());
  const Vec3 at = player->global_position();
  const double reach = sword_reach();
  for (const Vec3& t : targets) {
    const float d = ground_distance(at, t);
    // A target almost exactly on the player's spot gives no usable direction, so it is passed
    // over.
    if (d > reach || d <= 0.01f) continue;
    // Yaw 0 faces -Z, hence both signs are flipped: a target straight along -Z gives 0, and one
    // straight along +X gives -pi/2.
    player->yaw = std::atan2(-(t.x - at.x), -(t.z - at.z));
    if (player->model) player->model->set_rotation_y(player->yaw);
    player->_update_camera();
    return true;
  }
  return false;
}

// Sword strikes on the raptor --------------------------------------------------------------

void Survival::prepare_raptor_record() {
  // The maximum passed in grows with level: level 1 gives 230 and level 3 gives 230 + 30 * 2 =
  // 290.
  enemy_vitals::prepare(animal_state, kNoVitalsMaximum + kNoVitalsPerLevel * (animal_level - 1));
  // animal_health is the authority here and overwrites whatever hp the record held, so a change
  // made only to animal_state.hp between steps is lost.
  animal_state.hp = animal_health;
}

// Reach includes a margin that aim_sword() does not use, so a raptor slightly beyond the sword's
// own reach can be hit without the player being turned to it. The negated comparison also rejects
// a NaN health.
bool Survival::strike_raptor() {
  if (!animal || !player || !(animal_health > 0.0)) return false;
  const Vec3 at = animal->global_position();
  if (ground_distance(player->global_position(), at) > sword_reach() + sword_design::CREATURE_REACH_MARGIN)
    return false;
  // 1.
  prepare_raptor_record();
  // 2.
  const double amount = kHitBase + kHitPerTier * equipped_sword_tier() + kHitPerCombatLevel * level("combat");
  // The base amount for a tier 2 sword at combat level 3 is 14 + 7 * 2 + 2 * 3 = 34. The combat
  // level is read before this hit's experience is added.
  const double dealt = enemy_vitals::melee_hit(animal_state, amount, player_level());
  animal_health = animal_state.hp;
  // 3.
  if (IslandQueries* isl = island_layer()) isl->effect(at, std::to_string(static_cast<int>(dealt)), "hit");
  xp["combat"] += kHitXp;
  _burst(at + Vec3(0.0f, 1.0f, 0.0f), engine::Color::hex(0xd4ac64));
  char buf[64];
  std::snprintf(buf, sizeof buf, "Hit! Raptor health: %d", std::max(0, static_cast<int>(animal_health)));
  tell(buf);
  // 4. The saved vitals hold it at 0 health: it never comes back.
  if (animal_health <= 0.0) {
    // This branch pays out once per defeat, since the check at the top refuses a raptor with no
    // health left. The save comes last so that it includes the loot, the count and the experience.
    show_raptor(false);
    animal_timer = 0.0;
    inventory["hide"] += 2;
    inventory["herb"] += 2;
    // finish_chapter() requires this count to be at least 1.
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
  // Armour applies even without the adventure module. A hit of 20 at level 1 without the charm is
  // scaled to 9, and rank 3 armour takes 6 off, leaving 3. The floor of 1 means that high armour
  // never cancels such a hit completely.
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
  // While this lasts, damage() returns at its first check, so the refilled health cannot be taken
  // straight away.
  respawn_protection = RESPAWN_PROTECTION;
  if (player) {
    player->_respawn();
    player->stamina = 100.0f;
  }
  // The raptor is sent home but its health is not touched, so wounds dealt before the player fell
  // remain.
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
  // Updated before the early returns below, so one loss restarts the delay once, even when it
  // happens while the controls are locked. The delay itself does not run down during a lock.
  r.previous = health;
  // 2.
  if (player && player->controls_locked) return;
  // 3.
  if (health >= 99.999 || health <= 0.0) {
    // Credit already bought is kept at full health and used up first after the next wound.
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
    // A point is spent only when the previous credit is used up, and it buys 10 health to be paid
    // out over the following ticks.
    r.credit += kHealPerPoint;
  }
  // 6.
  const double factor = recovery_factor();
  // At full speed a 0.1 s tick heals 1 health, but never more than the remaining credit or the
  // health still missing.
  const double healed = std::max(0.0, std::min({kHealRate * factor * delta, r.credit, 100.0 - health}));
  health += healed;
  r.credit = std::max(0.0, r.credit - healed);
  // Without this, a hit smaller than the amount just healed would look like a gain next tick and
  // would not restart the delay.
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
  // 1. The starter camp, and the island's home camp once it is built.
  if (ground_distance(at, camp) <= kCampLevelRadius) return 1;
  if (const IslandQueries* isle = island_layer())
    if (const auto site = isle->built_camp_site(); site && ground_distance(at, *site) <= kHomeLevelRadius) return 1;
  // 2. Beyond the starter area the streamed world's tier decides; without that world
  // the whole island is starter ground.
  int result = 1;
  // The distance is measured from the world origin, not from the camp. Past 120 units a tier of 2
  // gives level 6, which nearby enemies can raise but not lower.
  if (world_stream && std::hypot(at.x, at.z) > kStarterRadius) result = 3 * WorldStream::tier(at);
  // 3.
  if (animal && animal_health > 0.0 && glm::distance(at, animal->global_position()) <= kCombatRange)
    result = std::max(result, animal_state.level);
  if (world_stream)
    for (const auto& [cell, chunk] : world_stream->chunks)
      for (const EnemyState* r : WorldStream::chunk_enemies(chunk)) {
        const engine::Node3D* body = r->body_node();
        if (body && r->hp > 0.0 && glm::distance(at, body->global_position()) <= kCombatRange)
          result = std::max(result, r->level);
      }
  // 4.
  if (encounter_pacing) {
    for (const auto& [body_id, entry] : encounter_pacing->active) {
      const EncounterPacing::Seen& s = entry.record;
      auto* body = engine::node_by_id<engine::Node3D>(body_id);
      if (!body || !s.engaged || !s.alive()) continue;
      // An engaged enemy that targets the player counts at any distance; other engaged ones count
      // only within combat range.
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
  // A gap of 2 levels gives 1 / 1.36, about 74% speed. From a gap of 11 the lower limit of 0.35
  // applies, so healing slows but never stops.
  return std::clamp(1.0 / (1.0 + 0.18 * gap), 0.35, 1.0);
}

// The starter raptor ----------------------------------------------------------------------------

void Survival::build_raptor() {
  auto* body = add<engine::CharacterBody3D>("StarterRaptor");
  body->set_floor_snap_length(kFloorSnap);
  auto* shape = body->add<engine::CollisionShape3D>(
      "Collision", std::make_shared<engine::CapsuleShape3D>(kCapsuleRadius, kCapsuleHeight));
  // Lifted by half its height, 0.65, so that the body's origin lies at the feet instead of the
  // middle.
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
  // Read after the level has been applied, because the record's hp is taken from there as the
  // starting health.
  animal_health = animal_state.hp;
}

// Visibility and collision change together, so a hidden raptor does not block the way. Only shapes
// that are direct children of the body are switched.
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
    // Also covers health that reached 0 outside strike_raptor(). The visibility check avoids
    // switching the shapes again on every step.
    if (animal->visible()) show_raptor(false);
    animal_timer = 0.0;
    return;
  }
  // 3.
  const double distance = player ? glm::distance(player->global_position(), animal->global_position())
                                 : std::numeric_limits<double>::infinity();
  // Without a player the distance is infinite, so the raptor is not treated as having someone
  // beside it.
  enemy_vitals::update(animal_state, delta, distance);
  animal_health = animal_state.hp;
  // 4.
  auto* body = dynamic_cast<engine::CharacterBody3D*>(animal);
  if (body) wildlife_behavior::update(*this, animal_state, body, animal_home, kRaptorKind, delta);
  animal_health = animal_state.hp;
  // 5.
  const Vec3 v = body ? body->velocity() : Vec3(0.0f);
  // Only horizontal speed counts, so falling does not swing the legs.
  const bool moving = std::hypot(v.x, v.z) > kMovingSpeed;
  for (std::size_t i = 0; i < animal_legs.size(); ++i) {
    engine::Node3D* leg = animal_legs[i];
    if (!leg) continue;
    // Each leg is half a cycle from the next, so legs 0 and 2 swing together against 1 and 3.
    // Standing still sets them straight.
    const double swing = moving ? kLegSwing * std::sin(kLegRate * weather_time + double(i) * std::numbers::pi) : 0.0;
    Vec3 r = leg->rotation();
    r.x = static_cast<float>(swing);
    leg->set_rotation(r);
  }
  // 6.
  if (auto* label = engine::node_by_id<engine::Label3D>(animal_state.label)) label->text.clear();
  enemy_vitals::display(animal, animal_state, animal_title());
}

}  // namespace game
