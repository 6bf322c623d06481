// Hunter packs: sites, spawning, enabling by distance and the save section.
#include "core/hunter_packs.h"

#include <algorithm>
#include <cmath>

#include "core/enemy_levels.h"
#include "core/enemy_vitals.h"
#include "core/player.h"
#include "core/stream_access.h"
#include "core/wildlife_behavior.h"
#include "core/wildlife_models.h"
#include "engine/assets/gltf_loader.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/render/label3d.h"
#include "island/island_survival.h"

namespace game {

namespace {

using engine::Json;
using engine::Vec3;

// The capsule's centre height is half its height, so the capsule stands with its lower end on the
// body's origin.
constexpr float kRadius = 0.4f, kHeight = 1.4f, kCentre = 0.7f;
constexpr float kLeaderScale = 1.15f;
// Starting cooldown per member index: four wolves begin at 0, 0.45, 0.9 and 1.35, so their first
// attacks do not fall together.
constexpr double kStagger = 0.45;
constexpr int kLeaderReward = 35, kHunterReward = 18;
constexpr int kMinMembers = 3, kMaxMembers = 4;

// The pack's own combat values; they replace the level profile's.
struct PackValues {
  double detect_range, leash, attack_range, attack_windup, attack_recovery;
};
constexpr PackValues kLeader{55.0, 85.0, 3.2, 1.1, 1.3};
constexpr PackValues kHunter{42.0, 85.0, 2.5, 0.85, 1.0};

float ground_distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Shown and solid only while the member is alive and its pack hunts.
void show_member(engine::Node3D* body, bool solid) {
  if (!body) return;
  body->set_visible(solid);
  if (auto* c = dynamic_cast<engine::CollisionObject3D*>(body)) {
    // On layer 0 other bodies no longer find a hidden or dead wolf. The mask is left alone, except
    // that an empty one becomes 1 when the wolf is shown.
    c->set_collision_layer(solid ? 1u : 0u);
    if (solid && c->collision_mask() == 0) c->set_collision_mask(1u);
  }
}

// Checks the outer shape alone, not the snapshots inside. restore() skips an entry that fails, and
// its site then counts as never having raised a pack.
bool stored_pack(const Json& entry) {
  return entry.is_array() && entry.size() >= std::size_t(kMinMembers) && entry.size() <= std::size_t(kMaxMembers);
}

}  // namespace

const std::array<Vec3, HunterPacks::SITE_COUNT> HunterPacks::SITES = {
    Vec3(-95.0f, 0.0f, -285.0f), Vec3(145.0f, 0.0f, -140.0f), Vec3(-220.0f, 0.0f, -400.0f),
    Vec3(350.0f, 0.0f, -220.0f)};

HunterPacks::HunterPacks() : engine::Node("HunterPacks") {}

void HunterPacks::setup(Survival& g) {
  game = &g;
  set_physics_process(true);
  // Stepped just before the island: a pack whose chunk went away this tick is out
  // before the island moves its wolves over ground that is no longer there.
  if (game->island && parent() && game->island->parent() == parent())
    parent()->move_child(this, std::size_t(game->island->index_in_parent()));
}

// Walks the island's enemies afresh on each call. The pointer goes into that list, so it must not
// be kept across a spawn or a restore.
EnemyState* HunterPacks::record_of(engine::ObjectId body) const {
  if (!game || !game->island || body == engine::kInvalidObjectId) return nullptr;
  for (EnemyState& r : game->island->enemies)
    if (r.pack && r.body == body) return &r;
  return nullptr;
}

// Ids without a record are left out, so the result can be shorter than the pack; export_state
// compares the two sizes to notice that.
std::vector<EnemyState*> HunterPacks::members(int id) const {
  std::vector<EnemyState*> out;
  auto it = packs.find(id);
  if (it == packs.end()) return out;
  for (engine::ObjectId b : it->second.members)
    if (EnemyState* r = record_of(b)) out.push_back(r);
  return out;
}

// Counts packs, not wolves: the first member both active and alive settles its pack. A wiped-out
// pack takes no place under MAX_ACTIVE, even while its enabled flag is set.
int HunterPacks::active_count() const {
  int n = 0;
  for (const auto& [id, pack] : packs) {
    for (const EnemyState* r : members(id))
      if (r->pack_active && r->alive()) {
        ++n;
        break;
      }
  }
  return n;
}

bool HunterPacks::site_chunk_loaded(int id) const {
  return game && id >= 0 && id < SITE_COUNT && stream_access::cell_loaded(*game, SITES[std::size_t(id)]);
}

// The id must be a valid site index, as it goes straight into SITES. Without an island or with
// camp level 0 no site is near.
bool HunterPacks::near_camp(int id) const {
  const IslandSurvival* island = game ? game->island : nullptr;
  return island && island->camp_level() > 0 &&
         ground_distance(SITES[std::size_t(id)], island->auto_camp_site) <= CAMP_RANGE;
}

double HunterPacks::distance_to_site(int id) const {
  // Without a player the site lies beyond every range, so refresh_packs switches packs off and
  // raises none.
  if (!game || !game->player) return 1e9;
  return ground_distance(game->player->global_position(), SITES[std::size_t(id)]);
}

void HunterPacks::set_enabled(int id, bool enabled) {
  auto it = packs.find(id);
  if (it == packs.end()) return;
  it->second.enabled = enabled;
  for (EnemyState* r : members(id)) {
    r->pack_active = enabled;
    show_member(r->body_node(), enabled && r->alive());
    // An attack in preparation and the alertness are dropped, so a pack switched on again does not
    // resume them.
    if (!enabled) {
      r->windup = -1.0;
      r->alert = 0.0;
    }
  }
}

void HunterPacks::refresh_packs() {
  if (!game) return;
  const int level = game->player_level();
  // 2. and 3.
  int enabled_count = 0;
  // Walking in spawn order gives the older pack precedence when the places run out. A pack whose
  // members are all dead passes without using a place.
  for (int id : order) {
    bool on = level >= MIN_LEVEL && distance_to_site(id) <= ENABLE_RANGE && site_chunk_loaded(id) && !near_camp(id);
    if (on) {
      bool living = false;
      for (const EnemyState* r : members(id)) living = living || r->alive();
      if (living) {
        if (enabled_count < MAX_ACTIVE)
          ++enabled_count;
        else
          on = false;
      }
    }
    set_enabled(id, on);
  }
  // 4.
  if (level < MIN_LEVEL) return;
  for (int id = 0; id < SITE_COUNT; ++id) {
    // An entry in packs closes the site for this run, dead wolves included; this keeps a wiped-out
    // pack from being raised again.
    if (packs.contains(id)) continue;
    if (active_count() >= MAX_ACTIVE) break;
    if (near_camp(id)) continue;
    const double d = distance_to_site(id);
    const bool has_stored = stored.contains(std::to_string(id));
    // A new pack needs a player between 55 and 125 away: at 40 the site waits, but a saved pack is
    // put back even at 40.
    if ((d < SPAWN_NEAR && !has_stored) || d > SPAWN_FAR || !site_chunk_loaded(id)) continue;
    spawn_pack(id, level);
  }
}

void HunterPacks::spawn_pack(int id, int level) {
  if (!game || !game->island || level < MIN_LEVEL || id < 0 || id >= SITE_COUNT || packs.contains(id)) return;
  IslandSurvival& island = *game->island;
  // 1.
  const auto prev_it = stored.find(std::to_string(id));
  const Json previous = prev_it == stored.end() ? Json::array() : prev_it->second;
  // A saved pack keeps its size: three wolves saved at level 15 come back as three at level 22,
  // though pack_size(22) is 4.
  const int count =
      std::clamp(previous.empty() ? pack_size(level) : static_cast<int>(previous.size()), kMinMembers, kMaxMembers);
  // Wolf levels have two steps: players of level 10 to 19 meet hunters of 10 and an alpha of 12,
  // from 20 on it is 20 and 22.
  const int base = level >= BIG_PACK_LEVEL ? BIG_PACK_LEVEL : MIN_LEVEL;
  const EnvironmentArt* art = wildlife_behavior::terrain(*game);
  const Vec3 site = SITES[std::size_t(id)];
  const Vec3 centre = art ? wildlife_behavior::safe_home(*art, site) : site;
  Pack pack;
  bool any_alive = false;
  // Homes form a grid two wide: members 0 to 3 stand at x, z offsets (0, 0), (5, 0), (0, 5) and
  // (5, 5) from the centre.
  for (int i = 0; i < count; ++i) {
    // Index 0 is the leader here, in Pack::members and in the saved array, so the order must stay
    // the same in all three.
    const bool leader = i == 0;
    // 2.
    const Vec3 home = centre + Vec3(float((i % 2) * GRID), 0.0f, float((i / 2) * GRID));
    auto* body = island.add<engine::CharacterBody3D>(BODY_NAME);
    auto* shape = body->add<engine::CollisionShape3D>("Collision",
                                                      std::make_shared<engine::CapsuleShape3D>(kRadius, kHeight));
    shape->set_position({0.0f, kCentre, 0.0f});
    body->set_position(home);
    if (auto model = engine::instantiate_model(wildlife_models::WOLF_MODEL)) {
      model->set_name("PackModel");
      model->set_scale(Vec3(leader ? kLeaderScale : 1.0f));
      body->add_child(std::move(model));
    }
    auto* label = body->add<engine::Label3D>("Label", "");
    label->billboard = true;
    label->font_size = 24;
    label->set_position({0.0f, 1.0f, 0.0f});
    // 3.
    EnemyState r;
    r.body = body->id();
    r.label = label->id();
    r.home = home;
    r.hp = 1.0;
    r.respawn = 0.0;
    r.cooldown = kStagger * i;
    r.pack = true;
    r.pack_id = id;
    r.pack_active = true;
    r.name = leader ? LEADER_NAME : HUNTER_NAME;
    r.reward_points = leader ? kLeaderReward : kHunterReward;
    // The order matters: level profile first, saved vitals over it, and the pack's own ranges and
    // timings last so that they stand.
    enemy_levels::apply(r, base + (leader ? 2 : 0), leader ? "alpha" : "wolf");
    if (i < static_cast<int>(previous.size())) enemy_vitals::restore(r, previous[std::size_t(i)]);
    const PackValues& v = leader ? kLeader : kHunter;
    r.detect_range = v.detect_range;
    r.leash = v.leash;
    r.attack_range = v.attack_range;
    r.attack_windup = v.attack_windup;
    r.attack_recovery = v.attack_recovery;
    // 4.
    show_member(body, r.alive());
    // A member saved dead still gets a body and a record, hidden and without collision, so the
    // next save has the pack's full size and order.
    any_alive = any_alive || r.alive();
    pack.members.push_back(body->id());
    island.enemies.push_back(std::move(r));
  }
  // 5.
  packs[id] = std::move(pack);
  order.push_back(id);
  if (any_alive) game->tell(NEARBY);
}

// A pack whose chunk has gone would stand over nothing: it stops at once rather
// than at the next refresh.
void HunterPacks::drop_unloaded() {
  // The ids in order are also keys of packs, so the operator[] here adds no entry.
  for (int id : order)
    if (packs[id].enabled && !site_chunk_loaded(id)) set_enabled(id, false);
}

void HunterPacks::_physics_process(double delta) {
  // While the controls are locked or the focus is away, the clock stands still and packs stay as
  // they are.
  if (!game || !game->player || game->player->controls_locked || game->player->focus_suspended) return;
  drop_unloaded();
  clock += delta;
  if (clock >= REFRESH_SECONDS) {
    clock = 0.0;
    refresh_packs();
  }
}

// Save section -----------------------------------------------------------------------------

Json HunterPacks::export_state() const {
  Json out = Json::object();
  // Loaded entries go in first: a live pack then overwrites its own key, and a site not spawned
  // this run passes through unchanged.
  for (const auto& [key, entry] : stored) out[key] = entry;
  for (const auto& [id, pack] : packs) {
    const std::vector<EnemyState*> list = members(id);
    // A pack that lost members (its records were taken out) keeps what was loaded.
    if (list.size() != pack.members.size()) continue;
    Json saved = Json::array();
    for (const EnemyState* r : list) saved.push_back(enemy_vitals::snapshot_json(*r));
    out[std::to_string(id)] = std::move(saved);
  }
  return out;
}

void HunterPacks::restore(const Json& data) {
  // 1.
  if (game && game->island) {
    auto& list = game->island->enemies;
    // Bodies go before the records: they are the island's children and are found through the
    // record, so erasing first would leave them standing.
    for (const EnemyState& r : list)
      if (r.pack)
        if (engine::Node3D* b = r.body_node()) b->free_now();
    std::erase_if(list, [](const EnemyState& r) { return r.pack; });
  }
  packs.clear();
  order.clear();
  stored.clear();
  // 2.
  if (data.is_object())
    for (int id = 0; id < SITE_COUNT; ++id) {
      const std::string key = std::to_string(id);
      if (const Json* entry = engine::find_key(data, key); entry && stored_pack(*entry)) stored[key] = *entry;
    }
  // 3.
  clock = 0.0;
  // 4.
  if (!game) return;
  const int level = game->player_level();
  if (level < MIN_LEVEL) return;
  // Saved packs in range return at once instead of at the next refresh; the others wait in stored
  // for refresh_packs.
  for (int id = 0; id < SITE_COUNT; ++id)
    if (stored.contains(std::to_string(id)) && distance_to_site(id) <= ENABLE_RANGE && site_chunk_loaded(id))
      spawn_pack(id, level);
}

}  // namespace game
