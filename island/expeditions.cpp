/*
 * Runs a chain of camp-to-camp errands as a small state machine over `stage`, `active` and
 * `progress`. A route begins in start(), fills through record(), which other modules or the
 * walking measure in _physics_process() call, and ends in claim(), which pays out and moves to the
 * next stage. Provisions and the stash share the same camp test but work independently of the
 * route. Successful actions end in commit(), so message, block and save follow the changed state.
 * The block is optional: until mount() has built it, refresh() does nothing and the rules still
 * run.
 */
#include "island/expeditions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/ore_catalog.h"
#include "core/player.h"
#include "engine/ui/ui.h"
#include "interface/fantasy_ui.h"

namespace game {

namespace ui = engine::ui;
using engine::Vec3;

namespace {

// Text beyond 511 characters is cut off, because the buffer is fixed. Arguments go straight to
// snprintf, so a std::string must be passed as c_str().
std::string format(const char* fmt, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// Whatever is not "walk", "ore" or "hunt" falls through to "fish", so a new route kind needs its
// own case here and in instruction_of().
const char* unit_of(std::string_view kind) {
  if (kind == "walk") return "metres outside camp";
  if (kind == "ore") return "gems";
  return kind == "hunt" ? "hunt" : "fish";
}

const char* instruction_of(std::string_view kind) {
  if (kind == "walk") return "Close this menu and walk outside camp. Distance adds up automatically; teleporting does not count.";
  if (kind == "ore") return "Close this menu and collect gold, diamond, ruby, sapphire or jade gems.";
  if (kind == "hunt") return "Close this menu and defeat an enemy.";
  return "Close this menu and catch freshwater fish in the river.";
}

// The button starts with no text; mount() or refresh() supplies it. The callback is moved into the
// signal connection.
ui::Button* block_action(ui::VBoxContainer* list, const char* name, std::function<void()> on_press) {
  auto* b = list->add<ui::Button>(name, "");
  FantasyUi::decorate(*b);
  b->font_size = 15;
  b->set_custom_minimum_size(engine::Vec2(0.0f, 44.0f));
  b->pressed.connect(std::move(on_press));
  return b;
}

ui::Label* block_line(ui::VBoxContainer* list, const char* name, int size) {
  ui::Label* l = FantasyUi::label(list, "", size);
  l->set_name(name);
  l->autowrap = true;
  l->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  return l;
}

}  // namespace

Expeditions::Expeditions() : engine::Node("Expeditions") {}

// Taking the current position as `previous` keeps the first tick from measuring a step from the
// world origin.
void Expeditions::setup(Survival& g) {
  game = &g;
  previous = player_position();
  set_physics_process(true);
}

// Gives the origin when there is no game or player, so callers that need a real position check for
// the player first.
Vec3 Expeditions::player_position() const {
  return game && game->player ? game->player->global_position() : Vec3(0.0f);
}

int Expeditions::camp_level() const {
  const IslandQueries* isle = game ? game->island_layer() : nullptr;
  return isle ? isle->camp_level() : 0;
}

// The workbench test needs neither an island layer nor a built camp, so routes with camp level 0
// can be started and delivered before any camp stands.
bool Expeditions::at_camp() const {
  if (!game || !game->player) return false;
  const Vec3 at = player_position();
  if (glm::distance(at, Survival::camp) <= WORKBENCH_REACH) return true;
  // The camp site the island layer shares with the walls and the protected area.
  const IslandQueries* isle = game->island_layer();
  return isle && isle->camp_level() > 0 && glm::distance(at, isle->unified_camp_site()) <= CAMP_SITE_REACH;
}

// Needs `active` as well as enough progress, and is false once the last route is delivered,
// because route() is then null.
bool Expeditions::reached() const {
  const ExpeditionRoute* r = route();
  return r && active && progress >= r->target;
}

// Call this after the state has changed: the block is redrawn and the save is written from the
// fields as they stand now. Without auto_save the change stays in memory until another save.
void Expeditions::commit(const std::string& text) {
  if (game) game->tell(text);
  refresh();
  if (game && game->auto_save) game->save_game(false);
}

// Progress -----------------------------------------------------------------------------------

void Expeditions::record(const std::string& kind, double amount) {
  const ExpeditionRoute* r = route();
  // Written as a negated comparison so that NaN is rejected along with zero and negative amounts.
  if (!r || !active || !(amount > 0.0)) return;
  // Maps a mineral such as "ruby" to "ore" before comparing with the route. The view borrows from
  // `kind` or a literal, and both outlive this call.
  const std::string_view counted = ore_catalog::is_mineral(kind) ? std::string_view("ore") : std::string_view(kind);
  if (counted != r->kind || progress >= r->target) return;
  // Progress stops at the target: on the 6-gem route, 5 plus a report of 3 gives 6, not 8.
  progress = std::min<double>(r->target, progress + amount);
  // Runs once per route, since later reports return at the target check above. Smaller gains are
  // not committed, because walking reports on physics ticks and would otherwise send a message and
  // ask for a save each time.
  if (progress >= r->target) commit("Expedition complete! Return to camp, then open Rewards to collect supplies.");
}

void Expeditions::_physics_process(double delta) {
  if (!game || !game->player) return;
  const Vec3 now = player_position();
  const double step = glm::distance(now, previous);
  // Updated before the early return below, so movement while controls are locked is dropped
  // instead of being counted as one long step after unlocking.
  previous = now;
  if (game->player->controls_locked || game->player->focus_suspended) return;
  // The provision timer stands still while controls are locked or focus is suspended, and stops at
  // zero.
  provisions = std::max(0.0, provisions - delta);
  // Both limits apply per tick: a step of 14.9 outside camp counts, while one of 15 or any step
  // that ends inside camp adds nothing.
  if (step < MAX_STEP && !at_camp()) record("walk", step);
}

// Actions ----------------------------------------------------------------------------------

bool Expeditions::start() {
  const ExpeditionRoute* r = route();
  // Refuses a second start, which would otherwise wipe the progress of the route under way.
  if (!r || active || !at_camp() || camp_level() < r->camp_level) return false;
  active = true;
  progress = 0.0;
  previous = player_position();
  commit(format("Expedition started: %s. Return to camp for your reward.", r->name));
  return true;
}

bool Expeditions::claim() {
  const ExpeditionRoute* r = route();
  if (!r || !reached() || !at_camp()) return false;
  // `r` points into the static route table, so its rewards can still be read for the message after
  // `stage` has moved on.
  game->add_progression_points(r->points);
  if (IslandQueries* isle = game->island_layer()) {
    isle->add_material("planks", r->planks);
    isle->add_material("blocks", r->blocks);
  }
  ++stage;
  active = false;
  progress = 0.0;
  commit(format("Expedition delivered: +%d points, +%d planks, +%d blocks.", r->points, r->planks, r->blocks));
  return true;
}

bool Expeditions::pack_provisions() {
  if (!game || !at_camp()) return false;
  IslandQueries* isle = game->island_layer();
  // Both ingredients are checked before either is taken, so a failed attempt costs nothing.
  if (!isle || isle->material("food") < 1 || game->inventory["herb"] < 1) return false;
  isle->add_material("food", -1);
  game->inventory["herb"] -= 1;
  // A new pack replaces what is left.
  provisions = PROVISION_SECONDS;
  commit("Packed for 5 minutes: faster stamina recovery and protection from the rain penalty.");
  return true;
}

// The cases exclude each other in this order: provisions give +4 even in a storm, shelter gives +4
// without adding to provisions, and the -2 applies only to a player with neither.
double Expeditions::stamina_bonus() const {
  if (provisions > 0.0) return PROVISION_BONUS;
  if (game && game->sheltered()) return SHELTER_BONUS;
  return game && game->storm_active() ? STORM_PENALTY : 0.0;
}

// Camp storage -----------------------------------------------------------------------------

int Expeditions::storage_capacity() const { return CAPACITY_PER_LEVEL * std::max(0, camp_level()); }

int Expeditions::stored_total() const {
  long long total = 0;
  // Summed in a wider type and capped at 8 x 999,999 = 7,999,992, which fits an int.
  for (const auto& [kind, count] : stash) total += count;
  return static_cast<int>(std::min<long long>(total, MAX_STORED * static_cast<long long>(RESOURCES.size())));
}

bool Expeditions::store_resources() {
  if (!game || !at_camp() || storage_capacity() <= 0) return false;
  // The stash can hold more than the capacity, for instance after loading a save, and free space
  // is then 0 instead of negative.
  int free = std::max(0, storage_capacity() - stored_total());
  int moved = 0;
  for (const char* kind : RESOURCES) {
    int& bag = game->inventory[kind];
    // Earlier kinds in RESOURCES fill the space first. With 95 of 100 stored and a bag of 3 wood
    // and 10 herbs, all 3 wood and 2 herbs move, and the gems stay in the bag.
    const int take = std::min(free, std::max(0, bag));
    if (take <= 0) continue;
    bag -= take;
    stash[kind] += take;
    free -= take;
    moved += take;
  }
  // With nothing moved there is no message and no save, and the caller gets false.
  if (moved == 0) return false;
  commit(format("Stored %d resources at camp.", moved));
  return true;
}

bool Expeditions::withdraw_resources() {
  if (!game || !at_camp() || stored_total() <= 0) return false;
  // Everything returns at once and is added to what the bag holds; the stash is emptied only
  // afterwards.
  for (const auto& [kind, count] : stash) game->inventory[kind] += count;
  stash.clear();
  commit("Camp resources returned to your bag.");
  return true;
}

// The block ------------------------------------------------------------------------------------

void Expeditions::mount(engine::Node& list) {
  // `route_label` doubles as the "already mounted" mark, which also makes a second call with
  // another list do nothing.
  if (route_label) return;
  auto* box = list.add<ui::VBoxContainer>("ExpeditionBlock");
  box->separation = 6;
  box->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  ui::Label* heading = FantasyUi::label(box, "EXPEDITIONS & CAMP", 20);
  heading->set_name("ExpeditionHeading");
  heading->font_color = FantasyUi::GOLD;
  route_label = block_line(box, "RouteText", 15);
  // The choice is made when the button is pressed, so one button serves both ends of a route.
  // start() and claim() repeat their own checks and do not rely on the disabled state.
  route_action = block_action(box, "RouteAction", [this] {
    if (active)
      claim();
    else
      start();
  });
  provisions_label = block_line(box, "ProvisionsText", 14);
  provisions_action = block_action(box, "PackProvisions", [this] { pack_provisions(); });
  provisions_action->set_text("Pack provisions: 1 food + 1 herb");
  storage_label = block_line(box, "StorageText", 14);
  store_action = block_action(box, "StoreResources", [this] { store_resources(); });
  store_action->set_text("Store gathered resources");
  take_action = block_action(box, "TakeResources", [this] { withdraw_resources(); });
  take_action->set_text("Take all stored resources");
  refresh();
}

std::string Expeditions::route_text() const {
  const ExpeditionRoute* r = route();
  if (!r) return "All five expeditions delivered. Keep improving your camp and explore freely.";
  std::string rewards = format("%d points", r->points);
  if (r->planks > 0) rewards += format(", %d planks", r->planks);
  if (r->blocks > 0) rewards += format(", %d blocks", r->blocks);
  const bool camp = at_camp();
  std::string instruction;
  // The order decides the text: completion comes first, then a camp level that is too low, which
  // is reported even while standing at camp, and only then the hints for an active or waiting
  // route.
  if (reached())
    instruction = camp ? "Task complete. Collect your reward here." : "Task complete. Return to camp to collect your reward.";
  else if (!active && camp_level() < r->camp_level)
    instruction = format("Upgrade your camp to level %d to unlock this expedition.", r->camp_level);
  else if (active)
    instruction = instruction_of(r->kind);
  else if (camp)
    instruction = "Select Start expedition, then leave camp to complete the task.";
  else
    instruction = "Return to camp and start this expedition.";
  // Progress is rounded down, so 119.9 of 120 metres shows 119 and the target number appears only
  // when the route is complete.
  return format("%s\nProgress: %d / %d %s\nReward: %s\n%s", r->name, static_cast<int>(std::floor(progress)), r->target,
                unit_of(r->kind), rewards.c_str(), instruction.c_str());
}

void Expeditions::refresh() {
  if (!route_label) return;
  const bool camp = at_camp();
  route_label->set_text(route_text());
  if (const ExpeditionRoute* r = route()) {
    route_action->set_text(reached() ? "Collect expedition supplies"
                           : active  ? "Exploring - close menu to continue"
                                     : "Start expedition");
    // While a route is under way the button stays disabled until the target is reached, so
    // pressing it can only start or collect.
    route_action->set_disabled(!camp || camp_level() < r->camp_level || (active && !reached()));
  } else {
    route_action->set_text("Expeditions completed");
    route_action->set_disabled(true);
  }
  provisions_label->set_text(
      format("Provisions: %ds left | +4 stamina recovery/sec. Rain outdoors: -2 without provisions; shelter: +4.\n"
             "Sword: punish recovery for a counter. Bow: strongest at 6-30m. Pickaxe: collect precious gems.",
             static_cast<int>(std::ceil(provisions))));
  const IslandQueries* isle = game ? game->island_layer() : nullptr;
  // Looks the herb up without operator[], so redrawing adds no empty entry to the inventory.
  const int herbs = game && game->inventory.count("herb") ? game->inventory.at("herb") : 0;
  provisions_action->set_disabled(!camp || !isle || isle->material("food") < 1 || herbs < 1);
  std::string kinds;
  for (const char* kind : RESOURCES) {
    auto it = stash.find(kind);
    if (it == stash.end() || it->second <= 0) continue;
    if (!kinds.empty()) kinds += ", ";
    kinds += format("%d %s", it->second, kind);
  }
  const int total = stored_total(), capacity = storage_capacity();
  storage_label->set_text(format("Camp storage: %d / %d (100 per camp level)\n%s\n%s", total, capacity,
                                 kinds.empty() ? "Empty" : kinds.c_str(),
                                 camp ? "Camp services available."
                                      : "Return to your camp or the starting workbench for services."));
  store_action->set_disabled(!camp || total >= capacity);
  take_action->set_disabled(!camp || total <= 0);
}

// Save section ---------------------------------------------------------------------------------

engine::Json Expeditions::export_state() const {
  engine::Json s = engine::Json::object();
  s["stage"] = stage;
  s["active"] = active;
  s["progress"] = progress;
  s["provisions"] = provisions;
  engine::Json kinds = engine::Json::object();
  for (const auto& [kind, count] : stash) kinds[kind] = count;
  s["stash"] = std::move(kinds);
  return s;
}

// Replaces the whole state. Progress is bounded by the restored route's target, so `stage` and
// `active` must be read first; an inactive route comes back with 0.
void Expeditions::restore(const engine::Json& data) {
  stage = engine::read_int(data, "stage", 0, 0, STAGES);
  active = engine::read_bool(data, "active", false) && stage < STAGES;
  const ExpeditionRoute* r = route();
  progress = active && r ? engine::read_real(data, "progress", 0.0, 0.0, r->target) : 0.0;
  provisions = engine::read_real(data, "provisions", 0.0, 0.0, PROVISION_SECONDS);
  stash.clear();
  if (const engine::Json* saved = engine::find_key(data, "stash"); saved && saved->is_object()) {
    for (const char* kind : RESOURCES) stash[kind] = engine::read_int(*saved, kind, 0, 0, MAX_STORED);
    // Older saves kept the retired metals; they count as their successors.
    stash["gold"] = std::min(MAX_STORED, stash["gold"] + engine::read_int(*saved, "copper", 0, 0, MAX_STORED));
    // For example, 30 saved diamonds and 5 iron become 35 diamonds. Two capped values add up to at
    // most 1,999,998, so the sum cannot overflow before the limit is applied.
    stash["diamond"] = std::min(MAX_STORED, stash["diamond"] + engine::read_int(*saved, "iron", 0, 0, MAX_STORED));
    // The loop above creates an entry for each kind, so the empty ones are removed again.
    std::erase_if(stash, [](const auto& kv) { return kv.second <= 0; });
  }
  // Walking is measured from the player's current place, not from a position held before the load.
  previous = player_position();
  refresh();
}

}  // namespace game
