// The streamed world's set-up, the sync of the chunks around the player, the two
// steps, the region display, mining a chunk deposit and the sword strike.
#include "core/world_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/enemy_levels.h"
#include "core/environment_art.h"
#include "core/ore_catalog.h"
#include "core/player.h"
#include "core/resource_art.h"
#include "core/sword_design.h"
#include "core/wildlife_behavior.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/render/label3d.h"
#include "engine/ui/control.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "interface/navigation_hud.h"
#include "island/adventure_growth.h"
#include "island/daily_quests.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"

namespace game {

namespace {

using engine::Vec3;

constexpr double kHitBase = 14.0, kHitPerTier = 7.0, kHitPerCombatLevel = 2.0;
constexpr double kHitXp = 3.0, kDefeatXp = 20.0;
constexpr double kMiningStamina = 8.0, kMiningXp = 4.0, kMineCooldown = 0.6, kSwingSeconds = 0.35;
constexpr double kImpactLift = 0.6;
constexpr double kVitalsBase = 230.0, kVitalsPerTier = 30.0;
const Vec3 kRaptorOffset(24.0f, 0.0f, 22.0f);

// Height is left out, so a creature uphill or downhill of the player is as easy to reach as one on
// the level.
float ground_distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

engine::Node3D* ChunkOre::node_ptr() const { return engine::node_by_id<engine::Node3D>(node); }
engine::Node3D* WorldChunk::node_ptr() const { return engine::node_by_id<engine::Node3D>(node); }

WorldStream::WorldStream() : engine::Node3D("WorldStream") {
  set_process(true);
  set_physics_process(true);
}

WorldStream::~WorldStream() = default;

// Cells, keys, tiers, regions ----------------------------------------------------------------

ChunkCell WorldStream::cell(const Vec3& at) {
  auto axis = [](double v) {
    // The half-size shift centres cells on multiples of CHUNK_SIZE: v = 0 gives floor(0.5) = 0,
    // and v = CHUNK_SIZE / 2 gives floor(1.0) = 1. Cell 0 therefore runs from minus half a chunk,
    // included, to plus half a chunk, excluded.
    const double c = std::floor((v + CHUNK_SIZE * 0.5) / CHUNK_SIZE);
    // Far outside the world (or not a number) still names a cell no chunk is built for.
    if (!(c > -1e6 && c < 1e6)) return 999999;
    // Converting a double outside int's range is undefined, so this cast depends on the range test
    // above it.
    return int(c);
  };
  return {axis(at.x), axis(at.z)};
}

std::string WorldStream::key_for(ChunkCell c) { return std::to_string(c.x) + ":" + std::to_string(c.z); }

// Inverse of cell() for a chunk's middle. The height is a plain 0 and not the terrain's, so
// anything placed from it still needs lifting to the ground.
Vec3 WorldStream::centre_of(ChunkCell c) {
  return {float(CHUNK_SIZE * c.x), 0.0f, float(CHUNK_SIZE * c.z)};
}

int WorldStream::tier(const Vec3& at) {
  const double d = std::hypot(double(at.x), double(at.z));
  // hypot never returns a negative number, so this negated test catches only NaN, which would
  // otherwise reach the int cast below.
  if (!(d >= 0.0)) return 1;
  // Tiers grow by one every 400 m from the origin: 399 m gives 1, 400 m gives 2, and 1600 m or
  // more stays at 5.
  return int(std::clamp(1.0 + std::floor(d / 400.0), 1.0, 5.0));
}

std::string WorldStream::region(const Vec3& at) {
  // The first match wins, so the order of the tests is part of the map: x = 700, z = -700 passes
  // both the third and the fourth test and gets REGIONS[2].
  if (at.z > 20.0f) return REGIONS[0];
  if (std::hypot(double(at.x), double(at.z)) < 120.0) return REGIONS[1];
  if (at.x > 650.0f) return REGIONS[2];
  if (at.z < -650.0f) return REGIONS[3];
  if (at.x < -450.0f) return REGIONS[4];
  return REGIONS[5];
}

bool WorldStream::has_highland_sentinel_site(ChunkCell c) {
  return c == ChunkCell{2, -2} || c == ChunkCell{-3, -3} || c == ChunkCell{4, 1} || c == ChunkCell{-2, 4};
}

// Set-up and the region display -----------------------------------------------------------------

void WorldStream::setup(Survival& owner_game) {
  // game, art and radius must be set before sync_position, which reads them and may build the
  // chunk under the player straight away.
  game = &owner_game;
  art = game->terrain();
  // A radius of 1 asks for a 3 x 3 block of cells, 9 in all, and 2 asks for 5 x 5, or 25. Without
  // a player the larger one applies.
  radius = game->player && game->player->mobile_mode ? 1 : 2;
  build_region_display();
  sync_position();
}

void WorldStream::build_region_display() {
  auto* layer = add<engine::ui::CanvasLayer>("RegionLayer", LAYER);
  auto make = [&](const char* name, int size) {
    auto* l = layer->add<engine::ui::Label>(name, "");
    l->font_size = size;
    l->font_color = engine::Color(0.96f, 0.93f, 0.84f, 1.0f);
    l->shadow_color = engine::Color(0.0f, 0.0f, 0.0f, 0.85f);
    l->shadow_offset = {1.5f, 1.5f};
    l->mouse_filter = engine::ui::MouseFilter::Ignore;
    return l;
  };
  region_label = make("RegionLabel", 17);
  season_clock = make("SeasonClock", 15);
}

void WorldStream::update_region_display() {
  if (!region_label || !season_clock || !game) return;
  const bool shown = game->player && !game->player->controls_locked;
  region_label->set_visible(shown);
  season_clock->set_visible(shown);
  if (!shown || !game->player) return;
  std::string line = region(game->player->global_position());
  std::string clock;
  if (game->island) {
    line += " | " + game->island->season_name();
    const std::string status = game->island->season_status();
    const auto bar = status.find(" | ");
    // Keeps what follows the first separator, as the season name is already on the region line;
    // the 3 skips the separator itself. A status without one is shown whole.
    clock = bar == std::string::npos ? status : status.substr(bar + 3);
  }
  if (game->adventure) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "Recommended Lv. %d", game->recommended_level());
    clock += clock.empty() ? buf : std::string("\n") + buf;
  }
  // This runs every frame, so texts and positions are compared first and set only when they
  // differ.
  if (region_label->text() != line) region_label->set_text(line);
  if (season_clock->text() != clock) season_clock->set_text(clock);
  // The place is worked out anew from the canvas size each time, which keeps both labels under the
  // level panel when the window changes.
  const engine::ui::Rect2 panel = NavigationHud::level_panel_rect(engine::ui::Gui::canvas_size_of(*region_label));
  const engine::Vec2 at(panel.position.x + 4.0f, panel.end().y + float(REGION_GAP));
  if (region_label->position() != at) region_label->set_position(at);
  if (const engine::Vec2 below = at + engine::Vec2(0.0f, 24.0f); season_clock->position() != below)
    season_clock->set_position(below);
}

// Sync ----------------------------------------------------------------------------------------

void WorldStream::free_chunk(std::map<ChunkCell, WorldChunk>::iterator it) {
  // The node goes first because the record holds the id that finds it. Erasing invalidates the
  // iterator, so a caller looping over chunks must have taken the next one already.
  if (engine::Node3D* n = it->second.node_ptr()) n->free_now();
  chunks.erase(it);
}

WorldChunk* WorldStream::chunk_at(ChunkCell c) {
  auto it = chunks.find(c);
  return it == chunks.end() ? nullptr : &it->second;
}

void WorldStream::sync_position(bool force) {
  if (!game || !game->player) return;
  // 1.
  const Vec3 at = game->player->global_position();
  const ChunkCell c = cell(at);
  // Most calls end here, which makes it cheap to call from both steps. force repeats the work for
  // an unchanged cell, though chunks already built and still wanted are kept.
  if (c == center && !force) return;
  // 2.
  center = c;
  std::set<ChunkCell> wanted;
  for (int dz = -radius; dz <= radius; ++dz)
    for (int dx = -radius; dx <= radius; ++dx) {
      const ChunkCell w{c.x + dx, c.z + dz};
      // Near the world's edge the block is cut off rather than shifted, so fewer chunks are wanted
      // there.
      if (std::abs(w.x) <= MAX_CELL && std::abs(w.z) <= MAX_CELL) wanted.insert(w);
    }
  // 3. Their vitals stay in the change record.
  for (auto it = chunks.begin(); it != chunks.end();) {
    auto next = std::next(it);
    if (!wanted.count(it->first)) free_chunk(it);
    it = next;
  }
  // 4.
  pending.clear();
  // Cell 0:0 is left out here and in step 5, so the stream never builds a chunk over the middle of
  // the map.
  for (const ChunkCell& w : wanted)
    if (w != ChunkCell{0, 0} && !chunks.count(w)) pending.push_back(w);
  // Squared distance in cells is enough for ordering: an offset of (1, 1) gives 2 and (2, 0) gives
  // 4. The stable sort leaves equal distances in the set's cell order, so the build order is
  // repeatable.
  auto d2 = [&](const ChunkCell& w) { return (w.x - c.x) * (w.x - c.x) + (w.z - c.z) * (w.z - c.z); };
  std::stable_sort(pending.begin(), pending.end(),
                   [&](const ChunkCell& a, const ChunkCell& b) { return d2(a) < d2(b); });
  // 5. The ground under the player is there at once.
  if (c != ChunkCell{0, 0} && wanted.count(c) && !chunks.count(c)) {
    build_chunk(c);
    // Left in the queue, this cell would use up a later frame's single build for nothing.
    std::erase(pending, c);
  }
  // 6. Not before the save is in: the saved game knows which regions it has seen.
  if (game->modules_created()) discover(at);
}

void WorldStream::discover(const Vec3& at) {
  const std::string name = region(at);
  // Safe to call on every step: a name is entered once, and later calls for the same region return
  // here without a message.
  if (discovered.count(name)) return;
  discovered[name] = true;
  char buf[160];
  const Vec3 d = at - Survival::camp;
  std::snprintf(buf, sizeof buf, "Discovered %s. Danger tier %d. Camp: %.0fm away.", name.c_str(), tier(at),
                double(glm::length(d)));
  game->tell(buf);
}

// Steps ---------------------------------------------------------------------------------------

void WorldStream::_process(double /*delta*/) {
  if (!game) return;
  // 1.
  sync_position();
  // 2. One chunk per frame, nearest first.
  if (!pending.empty()) {
    const ChunkCell next = pending.front();
    pending.erase(pending.begin());
    if (!chunks.count(next)) build_chunk(next);
  }
  // 3.
  update_region_display();
}

void WorldStream::_physics_process(double delta) {
  if (!game) return;
  // 1.
  sync_position();
  Player* player = game->player;
  // The region the game starts or loads in is told once the save is in.
  if (player && game->modules_created()) discover(player->global_position());
  // Locked controls also stop everything below: the edge check, revenant spawning and creature
  // steps.
  if (!player || player->controls_locked) return;
  // 2.
  Vec3 at = player->global_position();
  // Passing LIMIT on one axis clamps both to EDGE; the height is kept.
  if (std::abs(at.x) > LIMIT || std::abs(at.z) > LIMIT) {
    at.x = float(std::clamp(double(at.x), -EDGE, EDGE));
    at.z = float(std::clamp(double(at.z), -EDGE, EDGE));
    player->teleport(at);
    game->tell("You reached the edge of this 4 km wilderness.");
  }
  // 3.
  const bool flag = game->island && game->island->sentinel_defeated;
  for (auto& [c, chunk] : chunks)
    if (has_highland_sentinel_site(c) && !flag && !chunk.revenant) spawn_revenant(chunk, c);
  // 4.
  for (auto& [c, chunk] : chunks) {
    if (chunk.enemy) step_creature(chunk, *chunk.enemy, false, delta);
    if (chunk.revenant) step_creature(chunk, *chunk.revenant, true, delta);
    for (EnemyState& r : chunk.patrols) step_creature(chunk, r, false, delta);
  }
}

void WorldStream::step_creature(WorldChunk& chunk, EnemyState& r, bool revenant, double delta) {
  // Written as a negated test so that a NaN hp counts as dead too. Defeated creatures keep their
  // record in the chunk and are skipped here.
  if (!(r.hp > 0.0)) return;
  auto* body = engine::node_by_id<engine::CharacterBody3D>(r.node);
  if (!body) return;
  const Vec3 at = game->player->global_position();
  const double distance = glm::distance(at, body->global_position());
  // Beyond this range a creature stands still with its vitals as they were, and nothing new is
  // recorded for it.
  if (distance > STEP_RANGE) return;
  // Rank 1 gives 230 and rank 4 gives 230 + 3 * 30 = 320. strike uses the same formula, so it
  // makes no difference which of the two prepares a creature first.
  enemy_vitals::prepare(r, kVitalsBase + kVitalsPerTier * (r.rank - 1));
  // A zero vector marks a home not chosen yet. It is settled once, on the first step in range, as
  // a dry point near the chunk centre plus the offset, or as that bare point when there is no
  // terrain.
  if (r.home == Vec3(0.0f)) r.home = art ? wildlife_behavior::safe_home(*art, centre_of(chunk.cell) + kRaptorOffset)
                                         : centre_of(chunk.cell) + kRaptorOffset;
  enemy_vitals::update(r, delta, distance);
  wildlife_behavior::update(*game, r, body, r.home, revenant ? "Grave Raptor" : "Ember Raptor", delta);
  enemy_vitals::display(body, r, r.name);
  // Storing the vitals after every step is what lets sync_position drop a chunk without saving its
  // creatures first.
  changes.set_vitals(r.id, enemy_vitals::snapshot(r));
}

// Bodies ----------------------------------------------------------------------------------------

engine::Node3D* WorldStream::live_body(const EnemyState& r) {
  if (!(r.hp > 0.0)) return nullptr;
  engine::Node3D* body = r.body_node();
  return body && body->is_visible_in_tree() ? body : nullptr;
}

void WorldStream::show_body(const EnemyState& r, bool alive) {
  engine::Node3D* body = r.body_node();
  if (!body) return;
  body->set_visible(alive);
  // Hiding alone would leave a solid body behind. With layer and mask at 0 it no longer blocks
  // movement or the sight rays that test layer 1.
  if (auto* c = dynamic_cast<engine::CollisionObject3D*>(body)) {
    c->set_collision_layer(alive ? 1u : 0u);
    c->set_collision_mask(alive ? 1u : 0u);
  }
  // Only direct children are switched; a shape nested deeper keeps its state.
  for (const auto& child : body->children())
    if (auto* shape = dynamic_cast<engine::CollisionShape3D*>(child.get())) shape->set_disabled(!alive);
}

// strike takes the first match, so this order decides who is hit within a chunk. The pointers lead
// into the chunk itself and hold only until it is freed or its patrols list changes.
std::vector<EnemyState*> WorldStream::chunk_enemies(WorldChunk& chunk) {
  std::vector<EnemyState*> out;
  if (chunk.enemy) out.push_back(&*chunk.enemy);
  if (chunk.revenant) out.push_back(&*chunk.revenant);
  for (EnemyState& r : chunk.patrols) out.push_back(&r);
  return out;
}

std::vector<const EnemyState*> WorldStream::chunk_enemies(const WorldChunk& chunk) {
  std::vector<const EnemyState*> out;
  if (chunk.enemy) out.push_back(&*chunk.enemy);
  if (chunk.revenant) out.push_back(&*chunk.revenant);
  for (const EnemyState& r : chunk.patrols) out.push_back(&r);
  return out;
}

// Mining ----------------------------------------------------------------------------------------

const ChunkOre* WorldStream::nearest_ore() const {
  if (!game || !game->player) return nullptr;
  const Vec3 at = game->player->global_position();
  const ChunkOre* best = nullptr;
  // Starting from the reach makes one comparison do both jobs. It is strict, so a deposit exactly
  // at ORE_REACH is not found, and of two equally near the earlier one stays.
  float best_distance = float(ORE_REACH);
  for (const auto& [c, chunk] : chunks)
    for (const ChunkOre& ore : chunk.ores) {
      const engine::Node3D* n = ore.node_ptr();
      // Mined-out deposits keep their record and hidden node, so the remaining units decide and
      // not the node's presence.
      if (!n || changes.ore_units(ore.id) <= 0) continue;
      const float d = glm::distance(at, n->global_position());
      if (d < best_distance) {
        best = &ore;
        best_distance = d;
      }
    }
  return best;
}

bool WorldStream::mine() {
  // 1.
  const ChunkOre* found = nearest_ore();
  // False means there was no deposit to act on. Once one is found the result is true, even when
  // the tool or stamina check below refuses.
  if (!found || !game || !game->player) return false;
  const ChunkOre ore = *found;  // a save below may not move it, but keep a copy anyway
  engine::Node3D* node = ore.node_ptr();
  Player& player = *game->player;
  // 2.
  if (game->tool != "pickaxe" || player.stamina < kMiningStamina) {
    game->tell("Equip pickaxe and recover stamina to mine.");
    return true;
  }
  // 3.
  const int remaining = changes.ore_units(ore.id);
  const int rank = std::clamp(game->equipment["pickaxe"], 1, 5);
  // Rank 2 with mining level 7 yields 2 + 7 / 3 = 4, the division dropping the remainder. If only
  // 3 units remain it yields 3, so the count never falls below zero.
  const int amount = std::min(remaining, rank + game->level("mining") / 3);
  changes.set_ore_units(ore.id, remaining - amount);
  // 4.
  int& held = game->inventory[ore.kind];
  // The sum is made in 64 bits so that a nearly full stack cannot overflow before the cap applies.
  held = int(std::min<std::int64_t>(std::int64_t{held} + amount, save_document::MAX_COUNT));
  if (game->progression) game->progression->earn(ore.kind, amount);
  if (ore.kind == "gold" || ore.kind == "diamond" || ore.kind == "ruby") game->quest_mined[ore.kind] = true;
  game->xp["mining"] = std::min(game->xp["mining"] + kMiningXp, save_document::MAX_XP);
  player.stamina = std::max(0.0f, player.stamina - float(kMiningStamina));
  game->cooldown = kMineCooldown;
  game->swing_time = kSwingSeconds;
  player.play_action(true);
  if (node) {
    game->mining_impact(node->global_position() + Vec3(0.0f, float(kImpactLift), 0.0f));
    if (auto* model = node->find_child_of<engine::Node3D>("OreVisual", false)) resource_art::recoil(model);
    // 5.
    if (remaining - amount <= 0) node->hide();
  }
  // Deposit, inventory and experience have all changed by now, so an automatic save sees the
  // finished result.
  if (game->auto_save) game->save_game(false);
  char buf[128];
  std::snprintf(buf, sizeof buf, "Collected %d %s. This deposit stays depleted when you leave.", amount,
                ore.kind.c_str());
  game->tell(buf);
  game->_refresh_ui();
  return true;
}

// The sword -------------------------------------------------------------------------------------

bool WorldStream::strike() {
  if (!game || !game->player) return false;
  const Vec3 at = game->player->global_position();
  const double reach = game->sword_reach() + STRIKE_MARGIN;
  // 1. The first living creature in reach, in chunk order.
  EnemyState* hit = nullptr;
  bool revenant = false;
  for (auto& [c, chunk] : chunks) {
    for (EnemyState* r : chunk_enemies(chunk)) {
      engine::Node3D* body = live_body(*r);
      if (!body || ground_distance(at, body->global_position()) > reach) continue;
      hit = r;
      // chunk_enemies returns plain pointers, so comparing addresses is how the revenant is told
      // apart from the others.
      revenant = chunk.revenant && r == &*chunk.revenant;
      break;
    }
    if (hit) break;
  }
  if (!hit) return false;
  EnemyState& r = *hit;
  engine::Node3D* body = r.body_node();
  const Vec3 p = body->global_position();
  // 2.
  enemy_vitals::prepare(r, kVitalsBase + kVitalsPerTier * (r.rank - 1));
  // Sword tier 2 at combat level 5 passes 14 + 2 * 7 + 5 * 2 = 38 to melee_hit.
  const double amount =
      kHitBase + kHitPerTier * game->equipped_sword_tier() + kHitPerCombatLevel * game->level("combat");
  enemy_vitals::melee_hit(r, amount, game->player_level());
  changes.set_vitals(r.id, enemy_vitals::snapshot(r));
  if (IslandQueries* isl = game->island_layer()) isl->effect(p, "HIT", "hit");
  game->xp["combat"] += kHitXp;
  game->_burst(p + Vec3(0.0f, 1.0f, 0.0f), engine::Color::hex(0xd8b36b));
  // 3.
  if (!(r.hp > 0.0)) {
    // The record remains with no hp left, which keeps live_body and step_creature away from it,
    // while show_body takes the body out of sight and collision.
    changes.mark_defeated(r.id);
    show_body(r, false);
    if (revenant && game->island) game->island->sentinel_defeated = true;
    game->inventory["hide"] += 2;
    ++game->boars_defeated;
    if (game->daily_quests) game->daily_quests->record("hunt");
    // Comes on top of the experience for the hit, so the finishing blow earns 3 + 20 = 23.
    game->xp["combat"] += kDefeatXp;
    const std::string name = r.name.empty() ? "Regional raptor" : r.name;
    game->tell(name + " defeated. +2 hide.");
  }
  // 4.
  if (game->auto_save) game->save_game(false);
  game->_refresh_ui();
  return true;
}

}  // namespace game
