// The starter deposits and pickups, the use action, mining, gathering and the
// automatic pickaxe beside ore.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/environment_art.h"
#include "core/ore_catalog.h"
#include "core/player.h"
#include "core/resource_art.h"
#include "core/starter_deposits.h"
#include "core/verdant_valley.h"
#include "core/world_stream.h"
#include "core/survival.h"
#include "island/island_survival.h"
#include "island/adventure_growth.h"
#include "island/progression_shop.h"
#include "engine/render/lights.h"
#include "engine/ui/control.h"

namespace game {

namespace sdp = starter_deposits;

namespace {

// The deposit's model, named "OreVisual".
std::unique_ptr<engine::Node3D> ore_model(std::string_view kind) {
  auto model = resource_art::create(ore_catalog::asset(kind));
  // mining_impact finds the model by this name to make it recoil, so the two strings must stay the
  // same.
  model->set_name("OreVisual");
  return model;
}

// Straight-line distance in world space, so height counts as well as ground distance; auto_gather
// measures the two separately instead.
float distance_to(const engine::Node3D& a, const engine::Node3D& b) {
  return glm::distance(a.global_position(), b.global_position());
}

// Accepts null, and also turns false when a parent of the node is hidden.
bool shown(const engine::Node3D* node) { return node && node->is_visible_in_tree(); }

}  // namespace

// Building ------------------------------------------------------------------------------

void Survival::build_deposits_and_gathers() {
  // Without terrain the ground height falls back to 0, so deposits and pickups are still created.
  const EnvironmentArt* art = terrain();
  for (const sdp::Place& d : sdp::DEPOSITS) {
    auto* node = add<engine::Node3D>("OreDeposit");
    const double x = sdp::placed_x(d.x, d.z);
    // On the ground as the meshes draw it, so the vein never floats or sinks.
    const double ground = art ? art->mesh_ground_height(x, d.z) : 0.0;
    node->set_position({static_cast<float>(x), static_cast<float>(ground + sdp::DEPOSIT_LIFT), static_cast<float>(d.z)});
    node->add_child(ore_model(d.kind));
    resource_art::mark_resource(node, d.kind, 0.0);
    // The position in this list is the deposit's identity in the save: units are written and
    // restored by index. Reordering DEPOSITS would give old saves' units to the wrong veins.
    deposits.push_back({std::string(d.kind), node, sdp::START_UNITS, 0.0, node->id()});
  }
  // The pickups along the trail, dressed as the valley dresses them (it lays them
  // out again, the same way, when it is set up).
  for (int i = 0; i < sdp::GATHER_COUNT; ++i) {
    auto* node = add<engine::Node3D>("GatherSpot");
    const std::string kind(sdp::gather_kind(i));
    const sdp::Point at = sdp::gather_point(i);
    const double ground = art ? art->height_at(at.x, at.z) : 0.0;
    node->set_position({static_cast<float>(at.x), static_cast<float>(ground + sdp::GATHER_LIFT), static_cast<float>(at.z)});
    // Every kind other than wood gets the herb model.
    auto visual = resource_art::create(kind == "wood" ? "FallenWood" : "WildHerb");
    visual->set_name("PickupVisual");
    node->add_child(std::move(visual));
    resource_art::mark_resource(node, kind, -sdp::GATHER_LIFT);
    // Collected flags are saved by index too, so the order of the pickups has to stay stable.
    gathers.push_back({kind, node, 0.0, false});
  }
  cave_light = add<engine::OmniLight3D>("CaveLight");
  cave_light->set_position({0.0f, 2.0f, -25.0f});
  cave_light->light_color = engine::Color::rgb8(0xa1, 0xc6, 0xdd);
  cave_light->light_energy = 1.5f;
  cave_light->omni_range = 9.0f;
}

// Queries ---------------------------------------------------------------------------------

int Survival::_nearest_resource() const {
  if (!player) return -1;
  int best = -1;
  // Starting from the search reach makes it the limit as well: a deposit exactly at that distance
  // is not strictly nearer and is not found.
  float best_distance = static_cast<float>(sdp::ORE_SEARCH_REACH);
  for (std::size_t i = 0; i < deposits.size(); ++i) {
    const OreDeposit& d = deposits[i];
    // Emptied deposits stay in the list, hidden, and are passed over here.
    if (d.remaining <= 0 || !d.node) continue;
    const float dist = distance_to(*player, *d.node);
    // Strictly nearer: on a tie the earlier deposit stays.
    if (dist < best_distance) {
      best = static_cast<int>(i);
      best_distance = dist;
    }
  }
  return best;
}

// Looks for an enemy within THREAT_REACH among the streamed chunks, the island's enemies and the
// raptor, stopping at the first hit. update_mining_tool uses the answer to choose between pickaxe
// and sword.
bool Survival::mining_threat_nearby() const {
  if (!player) return false;
  if (world_stream)
    for (const auto& [cell, chunk] : world_stream->chunks)
      for (const EnemyState* r : WorldStream::chunk_enemies(chunk))
        if (const engine::Node3D* body = WorldStream::live_body(*r);
            body && distance_to(*player, *body) <= static_cast<float>(sdp::THREAT_REACH))
          return true;
  if (island)
    for (const EnemyState& r : island->enemies)
      if (island->targetable(r) && distance_to(*player, *r.body_node()) <= static_cast<float>(sdp::THREAT_REACH))
        return true;
  // The raptor counts only while it has health and is visible; animal_health is the controller's
  // own copy, which the save treats as the authority.
  return animal && animal_health > 0.0 && shown(animal) &&
         distance_to(*player, *animal) <= static_cast<float>(sdp::THREAT_REACH);
}

// The use action --------------------------------------------------------------------------

bool Survival::interact() {
  // 1.
  if (cooldown > 0.0 || !player || player->controls_locked) return false;
  // 2. Fishing in the valley.
  if (valley && valley->catch_fish()) return true;
  // 3. The sea harvest while swimming.
  if (island && player->is_swimming() && island->harvest_sea()) return true;
  // 4. A streamed deposit in reach.
  if (world_stream && world_stream->mine()) return true;
  // 5. A deposit in reach answers, even with a silent refusal.
  const int ore = _nearest_resource();
  // While a vein with units left is within search reach, the pickups and the workbench below are
  // not reached, whatever mine() returns.
  if (ore >= 0) return mine(ore);
  // 6.
  for (GatherSpot& g : gathers) {
    if (!g.node || distance_to(*player, *g.node) > static_cast<float>(sdp::GATHER_REACH)) continue;
    // A spot already collected or hidden returns false, and the loop goes on to the next one in
    // reach.
    if (collect_gather(g)) {
      cooldown = sdp::GATHER_COOLDOWN;
      return true;
    }
  }
  // 7. The workbench: finishing the chapter comes before the forge.
  if (at_forge() && finish_chapter()) return true;
  if (at_forge() && craft_panel) {
    // The panel must be shown before _menu_state(), which asks the panels whether they are open to
    // decide the lock.
    if (auto* panel = dynamic_cast<engine::ui::Control*>(craft_panel)) panel->show();
    _menu_state();
    return true;
  }
  // 8.
  tell("Move near a precious gem vein, fallen wood, herbs, or the camp workbench.");
  return false;
}

// Mining ----------------------------------------------------------------------------------

bool Survival::mine(int index) {
  // 1. Silent refusals: a deposit found by the wider search but not in strike reach
  // says nothing.
  if (index < 0 || static_cast<std::size_t>(index) >= deposits.size() || cooldown > 0.0 || !player) return false;
  // A reference, so the changes below reach the stored deposit; nothing may add to or remove from
  // the list while it is in use.
  OreDeposit& d = deposits[static_cast<std::size_t>(index)];
  if (!d.node || d.remaining <= 0 || distance_to(*player, *d.node) > static_cast<float>(sdp::MINE_REACH))
    return false;
  // 2.
  if (tool != "pickaxe") {
    tell("Press 1 to equip your pickaxe.");
    return false;
  }
  // 3.
  if (player->stamina < sdp::MINING_STAMINA) {
    tell("Recover stamina before mining.");
    return false;
  }
  // 4.
  const int rank = std::clamp(equipment["pickaxe"], 1, 5);
  // A missing pickaxe entry reads as 0 and is clamped to rank 1. The mining level is taken before
  // this strike's XP is added, while the message at the end asks for it again afterwards.
  const int quantity = sdp::strike_quantity(d.remaining, rank, level("mining"));
  // 5. The progression shop's earn() pays the points (and counts the island task).
  d.remaining -= quantity;
  int& held = inventory[d.kind];
  // The sum is made in 64 bits and then capped, so it cannot overflow an int. With the count
  // already at MAX_COUNT, a strike of 3 leaves it there, yet earn() below still receives 3.
  held = static_cast<int>(std::min<std::int64_t>(std::int64_t{held} + quantity, save_document::MAX_COUNT));
  if (progression) progression->earn(d.kind, quantity);
  // 6. The starter chapter's goals.
  if (d.kind == "gold" || d.kind == "diamond" || d.kind == "ruby") quest_mined[d.kind] = true;
  // 7.
  mining_impact(d.node->global_position() + engine::Vec3(0.0f, static_cast<float>(sdp::IMPACT_LIFT), 0.0f));
  // 8.
  xp["mining"] = std::min(xp["mining"] + sdp::MINING_XP, save_document::MAX_XP);
  player->stamina = std::max(0.0f, player->stamina - static_cast<float>(sdp::MINING_STAMINA));
  // Both interact() and mine() refuse until this has run down, which limits the strike rate.
  cooldown = sdp::MINE_COOLDOWN;
  swing_time = sdp::SWING_SECONDS;
  player->play_action(true);
  // 9. Deposits never refill.
  if (d.remaining <= 0) {
    d.remaining = 0;
    d.timer = 0.0;
    // Loading applies the same rule, showing a deposit only when its remaining units are above
    // zero.
    d.node->hide();
  }
  // 10.
  if (auto_save) save_game(false);
  // 11.
  char line[96];
  std::snprintf(line, sizeof line, "Mined %d %s. Mining level %d", quantity, d.kind.c_str(), level("mining"));
  tell(line);
  _refresh_ui();
  return true;
}

// Recoils every deposit within IMPACT_REACH of the point, not just the struck one. mine() passes a
// point IMPACT_LIFT above the vein, so the reach must be at least that lift or the struck vein
// itself stays still.
void Survival::mining_impact(const engine::Vec3& point) {
  // Debris and the mining sound.
  if (IslandQueries* isle = island_layer()) isle->effect(point, "GEMS + POINTS", "mine");
  for (OreDeposit& d : deposits) {
    if (!d.node || glm::distance(d.node->global_position(), point) > static_cast<float>(sdp::IMPACT_REACH)) continue;
    if (auto* model = d.node->find_child_of<engine::Node3D>("OreVisual", false)) resource_art::recoil(model);
  }
}

// Gathering -------------------------------------------------------------------------------

bool Survival::collect_gather(GatherSpot& g) {
  // 1.
  if (g.collected || !g.node || !g.node->visible()) return false;
  // 2.
  if (island) island->record_task(g.kind, sdp::GATHER_UNITS);
  int& held = inventory[g.kind];
  held = static_cast<int>(std::min<std::int64_t>(std::int64_t{held} + sdp::GATHER_UNITS, save_document::MAX_COUNT));
  // 3.
  g.collected = true;
  g.timer = 0.0;
  // Hiding matters beyond looks: the save also counts a hidden spot as collected.
  g.node->hide();
  // 4. A debris burst of the kind and the gathering sound.
  if (IslandQueries* isle = island_layer()) isle->effect(g.node->global_position(), "+2 " + g.kind, "gather");
  // 5.
  tell("Collected 2 " + g.kind);
  _refresh_ui();
  // This only queues a write for the end of the frame, so several pickups taken in one pass share
  // a single save.
  if (auto_save) save_game(false);
  return true;
}

// Collects wood and herbs as the player walks past. Unlike interact(), it neither checks nor sets
// the cooldown, so several spots can be taken in one call.
void Survival::auto_gather() {
  if (!player || player->controls_locked) return;
  const engine::Vec3 at = player->global_position();
  for (GatherSpot& g : gathers) {
    if ((g.kind != "wood" && g.kind != "herb") || g.collected || !g.node) continue;
    const engine::Vec3 p = g.node->global_position();
    // Ground distance only: offsets of 3 in x and 4 in z give 5 at any height difference, which is
    // tested on its own below.
    const float flat = glm::length(engine::Vec2(p.x - at.x, p.z - at.z));
    if (flat <= static_cast<float>(sdp::AUTO_GATHER_REACH) &&
        std::abs(p.y - at.y) <= static_cast<float>(sdp::AUTO_GATHER_HEIGHT))
      collect_gather(g);
  }
}

// Tools -----------------------------------------------------------------------------------

void Survival::update_mining_tool() {
  // 1. Only in free play, once the start-up has created the modules (the island
  // layer and the streamed world among them).
  if (!player || player->controls_locked || !modules_created() || !island || !world_stream) return;
  // 2.
  const bool ore_nearby = _nearest_resource() >= 0 || world_stream->nearest_ore();
  // 3.
  if (ore_nearby) {
    // The previous tool is stored only on arrival at the ore. Storing it on every call would
    // replace it with "pickaxe" and lose the tool to return to.
    if (!auto_mining_tool) {
      mining_previous_tool = tool;
      auto_mining_tool = true;
    }
    // The message sits inside this test so that it is not repeated on every call beside the ore.
    if (tool != "pickaxe") {
      tool = "pickaxe";
      tell("Pickaxe equipped. Attack to mine.");
    }
    // Ore outranks a manual choice. If the player picks the sword beside a vein, select_tool
    // clears the automatic flag, and the next call remembers "sword" and equips the pickaxe again.
    manual_tool_override = false;
    return;
  }
  // 4. The bow comes back only while adventure growth's bow gear is owned.
  if (auto_mining_tool) {
    // For example, a remembered bow returns as the bow while owned and as the sword otherwise;
    // other tools return unchanged.
    tool = mining_previous_tool == "bow" && !owns_bow() ? "sword" : mining_previous_tool;
    auto_mining_tool = false;
    return;
  }
  // 5.
  if (manual_tool_override) {
    // A manual choice holds for as long as a threat stays near. Once none is, the choice lapses,
    // and the next threat can turn a pickaxe into the sword.
    if (!mining_threat_nearby()) manual_tool_override = false;
    return;
  }
  // 6.
  if (tool == "pickaxe" && mining_threat_nearby()) tool = "sword";
}

// Without the adventure module the bow counts as not owned.
bool Survival::owns_bow() const { return adventure && adventure->owns("bow"); }

bool Survival::select_tool(const std::string& kind) {
  const char* hint = nullptr;
  if (kind == "pickaxe")
    hint = "Pickaxe: strike precious gem veins to collect gems and Mining XP.";
  else if (kind == "sword")
    hint = "Sword: strike just after an enemy attacks for a +50% counter.";
  else if (kind == "bow" && owns_bow())
    hint = "Bow: aim and Attack. Strongest at 6-30 metres.";
  // A null hint means an unknown kind or a bow that is not owned; the current tool and both flags
  // stay as they were.
  if (!hint) return false;
  tool = kind;
  // Dropping the automatic state also drops the remembered tool, so walking away from ore does not
  // undo this choice.
  auto_mining_tool = false;
  manual_tool_override = true;
  tell(hint);
  return true;
}

}  // namespace game
