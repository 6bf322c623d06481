// The island's creatures and the wolf: set-up, the fixed step, the sword strike and
// the one payout of a defeated record.
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/enemy_levels.h"
#include "core/enemy_vitals.h"
#include "core/environment_art.h"
#include "core/player.h"
#include "core/wildlife_behavior.h"
#include "core/wildlife_models.h"
#include "engine/assets/gltf_loader.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/render/label3d.h"
#include "island/adventure_growth.h"
#include "island/island_survival.h"

namespace game {

namespace {

using engine::Vec3;

// prepare() picks between these by exact name, so the Cobalt Thornback and the wolf take the
// second value.
constexpr double kHatchlingVitals = 120.0, kOtherVitals = 230.0;
// Strike damage before enemy_vitals::melee_hit() has its say: sword tier 2 at combat level 5 gives
// 14 + 7 * 2 + 2 * 5 = 38.
constexpr double kHitBase = 14.0, kHitPerTier = 7.0, kHitPerCombatLevel = 2.0;
// Each hit earns the first, and a paid defeat adds the second, so a killing sword blow brings 3 +
// 20 = 23.
constexpr double kHitXp = 3.0, kDefeatXp = 20.0;
constexpr int kRewardFood = 2;
constexpr float kWolfRadius = 0.3f, kWolfHeight = 1.05f, kWolfCentre = 0.52f;
constexpr float kWolfScale = 0.85f;
constexpr int kWolfLevel = 7;

// Ignores height, so a creature up or down a slope from the player is still judged by its
// horizontal distance.
float ground_distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Both the creature step and strike() run this before they use a record's vitals, so a hit does
// not depend on a step having come first.
void prepare(EnemyState& r) {
  enemy_vitals::prepare(r, r.name == "Thornback Hatchling" ? kHatchlingVitals : kOtherVitals);
}

// The billboard label a creature carries 1 m up (the vitals display shows its level).
engine::ObjectId add_label(engine::Node3D& body) {
  auto* label = body.add<engine::Label3D>("Label", "");
  label->billboard = true;
  label->font_size = 24;
  label->set_position({0.0f, 1.0f, 0.0f});
  return label->id();
}

}  // namespace

// The body's origin stays at `at` and the capsule is raised by `centre`. Callers pass about half
// the height, which puts the origin near the creature's feet.
engine::Node3D* IslandSurvival::creature_body(const Vec3& at, float radius, float height, float centre) {
  auto* body = add<engine::CharacterBody3D>("IslandCreature");
  auto* shape = body->add<engine::CollisionShape3D>("Collision",
                                                    std::make_shared<engine::CapsuleShape3D>(radius, height));
  shape->set_position({0.0f, centre, 0.0f});
  body->set_position(at);
  return body;
}

// Needs `game` set, and must run before build_wolf(): the nine records appended here take indices
// 0 to 8, which leaves WOLF_INDEX (9) for the wolf.
void IslandSurvival::build_creatures() {
  const EnvironmentArt* art = wildlife_behavior::terrain(*game);
  for (int i = 0; i < CREATURE_COUNT; ++i) {
    const bool thornback = i % 2 == 0, rare = i == 8;
    // Five columns 9 m apart, with odd indices 25 m further back and indices from 5 on another 24
    // m. For i = 7, x is -19 + 9 * 2 = -1 and z is -8 - 25 - 24 = -57.
    Vec3 start(float(-19 + 9 * (i % 5)), 0.0f, float(-8 - (i % 2 ? 25 : 0) - (i >= 5 ? 24 : 0)));
    const Vec3 home = art ? wildlife_behavior::safe_home(*art, start) : start;
    const float radius = thornback ? 0.43f : 0.32f, height = thornback ? 0.9f : 1.3f;
    engine::Node3D* body = creature_body(home, radius, height, height * 0.5f);
    wildlife_models::build(game, body, thornback, rare);
    const engine::ObjectId label = add_label(*body);
    EnemyState r;
    r.body = body->id();
    r.label = label;
    r.home = home;
    r.name = rare ? "Cobalt Thornback" : thornback ? "Thornback Hatchling" : "Ember Raptor";
    r.hp = 60.0;
    // Levels rise in pairs, 1, 1, 2, 2 up to 4, 4 for indices 0 to 7; the rare one at index 8 gets
    // 6.
    enemy_levels::apply(r, rare ? 6 : 1 + i / 2, thornback ? "thornback" : "raptor");
    enemies.push_back(std::move(r));
  }
}

void IslandSurvival::build_wolf() {
  const EnvironmentArt* art = wildlife_behavior::terrain(*game);
  Vec3 start(42.0f, 0.0f, -45.0f);
  if (art) start.y = float(art->height_at(start.x, start.z)) + 1.0f;
  const Vec3 home = art ? wildlife_behavior::safe_home(*art, start) : start;
  engine::Node3D* body = creature_body(home, kWolfRadius, kWolfHeight, kWolfCentre);
  // If the model does not load, the wolf still gets its body, label and record, so the list order
  // holds.
  if (auto model = engine::instantiate_model(wildlife_models::WOLF_MODEL)) {
    model->set_name("PackModel");
    model->set_scale(Vec3(kWolfScale));
    body->add_child(std::move(model));
  }
  engine::ObjectId label = add_label(*body);
  EnemyState r;
  r.body = body->id();
  r.label = label;
  r.home = home;
  r.name = "Great Timber Wolf";
  enemy_levels::apply(r, kWolfLevel, "wolf");
  enemy_vitals::display(body, r, "");
  enemies.push_back(std::move(r));
}

EnemyState* IslandSurvival::enemy_at(int index) {
  return index >= 0 && index < int(enemies.size()) ? &enemies[std::size_t(index)] : nullptr;
}

// True also guarantees a live body node, which strike() relies on when it reads the position
// without a null test.
bool IslandSurvival::targetable(const EnemyState& r) const {
  if (r.pack && !r.pack_active) return false;
  const engine::Node3D* body = r.body_node();
  return r.hp > 0.0 && body && body->visible();
}

void IslandSurvival::show_body(const EnemyState& r, bool alive) {
  engine::Node3D* body = r.body_node();
  if (!body) return;
  body->set_visible(alive);
  if (auto* c = dynamic_cast<engine::CollisionObject3D*>(body)) {
    c->set_collision_layer(alive ? 1u : 0u);
    // A creature shown again gets back the mask it collides with as well.
    if (alive && c->collision_mask() == 0) c->set_collision_mask(1u);
  }
}

// Expects a non-null `game`, which _physics_process() tests first. The loop holds references into
// `enemies`, so appending to the list from inside it would invalidate them.
void IslandSurvival::step_creatures(double delta) {
  const Vec3 at = game->player ? game->player->global_position() : Vec3(0.0f);
  for (EnemyState& r : enemies) {
    // Inactive or defeated pack members are passed over before prepare(), so the hiding and
    // respawn reset below apply to the island's own creatures.
    if (r.pack && (!r.pack_active || !(r.hp > 0.0))) continue;
    prepare(r);
    // Written as a negated comparison so that a NaN counts as defeated too. The record stays in
    // the list, which keeps the indices stable.
    if (!(r.hp > 0.0)) {
      if (engine::Node3D* b = r.body_node(); b && b->visible()) show_body(r, false);
      r.respawn = 0.0;
      continue;
    }
    auto* body = dynamic_cast<engine::CharacterBody3D*>(r.body_node());
    if (!body) continue;
    enemy_vitals::update(r, delta, glm::distance(at, body->global_position()));
    wildlife_behavior::update(*game, r, body, r.home, r.name, delta);
    // enemy_vitals::display() below is given the name, so any text left on the plain label is
    // cleared.
    if (auto* l = dynamic_cast<engine::Label3D*>(engine::object_db::get(r.label)); l && !l->text.empty())
      l->text.clear();
    enemy_vitals::display(body, r, r.name);
  }
}

// Returns true when at least one creature was hit. The walk follows list order, so a single-target
// sword hits the first record in reach, not the nearest.
bool IslandSurvival::strike() {
  if (!game || !game->player) return false;
  const Vec3 at = game->player->global_position();
  const int tier = game->equipped_sword_tier();
  const double reach = game->sword_reach() + STRIKE_MARGIN;
  bool any = false;
  // Walk by index: a payout may save, and a pack may append while we walk.
  for (std::size_t i = 0; i < enemies.size(); ++i) {
    EnemyState& r = enemies[i];
    // A disabled pack member is out of the fight: it can be neither hit nor paid.
    if (!targetable(r)) continue;
    prepare(r);
    const Vec3 p = r.body_node()->global_position();
    if (ground_distance(at, p) > reach) continue;
    const double amount = kHitBase + kHitPerTier * tier + kHitPerCombatLevel * game->level("combat");
    const double dealt = enemy_vitals::melee_hit(r, amount, game->player_level());
    char text[32];
    // Shows what melee_hit() returned rather than the amount asked for, with the fraction cut off:
    // 38.9 reads "-38".
    std::snprintf(text, sizeof text, "-%d", int(dealt));
    effect(p, text, "hit");
    game->xp["combat"] += kHitXp;
    if (!(r.hp > 0.0)) reward_enemy(enemies[i]);
    any = true;
    // Below tier 4 one hit ends the swing; from tier 4 on it goes through every targetable
    // creature in reach.
    if (tier < 4) break;
  }
  return any;
}

void IslandSurvival::reward_enemy(EnemyState& r, bool grant_combat_xp) {
  // Pays a record once. The flag is set before anything else, so a second call for the same
  // defeat, or a save made during the payout, finds it already claimed.
  if (r.reward_claimed) return;
  r.reward_claimed = true;
  show_body(r, false);
  r.respawn = 0.0;
  // Food is the island's own material, so it is added even without a controller; the rewards below
  // need `game`.
  add_material("food", kRewardFood);
  if (!game) return;
  game->inventory["hide"] += 1;
  game->inventory["herb"] += 1;
  // A record's own reward_points wins, even when it is 0; otherwise the name decides between 25
  // and 8.
  game->add_progression_points(r.reward_points.value_or(r.name == "Cobalt Thornback" ? COBALT_REWARD : DEFAULT_REWARD));
  if (grant_combat_xp) {
    game->xp["combat"] += kDefeatXp;
    if (game->adventure) game->adventure->update_level_hud(0.0);
  }
  if (game->adventure) game->adventure->season_event("hunt", 1);
  if (r.name == "Ember Raptor") ++game->boars_defeated;
  // Saving comes last so that the file holds the whole payout.
  if (game->auto_save) game->save_game(false);
}

}  // namespace game
