// Adventure growth's level, gear, seasonal goals and story, its frame and tick
// steps and the save section "adventure".
#include "island/adventure_growth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/player.h"
#include "core/survival_tools.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/ui.h"
#include "interface/fantasy_ui.h"
#include "interface/item_icons.h"
#include "island/lookout_trail.h"
#include "island/minion_company.h"
#include "island/progression_shop.h"

namespace game {

namespace ui = engine::ui;

namespace {

// Text beyond 255 characters is cut off. The arguments go straight to snprintf, so each must match
// its conversion, and a std::string can't be passed.
std::string format(const char* fmt, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// step_farmer pays out under these two limits. rebuild_camp and rebuild_key write the same numbers
// out, so a change here has to be made there too, or the figure and its food part ways.
constexpr int kFarmerLevel = 10;
constexpr int kFarmerCampLevel = 3;
constexpr int kStoryCampLevel = 3;
constexpr int kStoryMiningLevel = 3;
constexpr double kStoryReach = 4.0;
constexpr int kStoryPlanks = 8;
constexpr int kStoryPoints = 30;

// A skill without an entry counts as 0. The clamp bounds the sum that player_level converts to
// int.
double xp_of(const Survival& g, const char* skill) {
  auto it = g.xp.find(skill);
  return it == g.xp.end() ? 0.0 : std::clamp(it->second, 0.0, save_document::MAX_XP);
}

}  // namespace

// The kind is the key into `gear` and is also passed to the icon lookup. A new piece must be
// listed in GEAR_FLAGS as well, because export_state and restore go through that list.
const std::array<AdventureGrowth::GearPiece, 4> AdventureGrowth::GEAR_SHOP = {{
    {"boots", 60, "Trail boots: +15% movement"},
    {"charm", 80, "Guardian charm: blocks 2 damage"},
    {"glider", 100, "Glider: slow descent | Jump again in air; auto-opens on long falls"},
    {"bow", 90, "Hunting bow: aim + Attack | 8 stamina per arrow"},
}};

AdventureGrowth::AdventureGrowth() : engine::Node3D("AdventureGrowth") {
  for (const char* f : GEAR_FLAGS) gear[f] = false;
  for (const char* m : LOOKOUT_MARKS) lookout_repairs[m] = false;
}

void AdventureGrowth::setup(Survival& g) {
  game = &g;
  build_trail();
  build_activities();
  if (Player* p = g.player) {
    // The callback keeps the object's id instead of a pointer. If the lookup finds no such object,
    // the answer is simply false.
    const engine::ObjectId self = id();
    p->near_lookout_path = [self](const engine::Vec3& point) {
      auto* a = dynamic_cast<AdventureGrowth*>(engine::object_db::get(self));
      return a && a->near_lookout_path(point);
    };
  }
  // Set after the trail and activities are built, because the frame and tick steps return at once
  // until then.
  ready_ = true;
  set_process(true);
  set_physics_process(true);
}

// Level ------------------------------------------------------------------------------------

int AdventureGrowth::player_level() const {
  if (!game) return 1 + purchased_levels;
  // Both skills share one pool, at 100 per level. With 150 combat, 80 mining and 1 purchased
  // level, 230 earned gives 1 + 2 + 1 = 4.
  const double earned = xp_of(*game, "combat") + xp_of(*game, "mining");
  return 1 + static_cast<int>(std::floor(earned / 100.0)) + purchased_levels;
}

int AdventureGrowth::level_progress() const {
  if (!game) return 0;
  const double earned = xp_of(*game, "combat") + xp_of(*game, "mining");
  // The part of the current hundred that is filled: 230.7 earned gives 30. Purchased levels don't
  // move it.
  return static_cast<int>(std::fmod(std::floor(earned), 100.0));
}

void AdventureGrowth::update_level_hud(double delta) {
  level_notice_time = std::max(0.0, level_notice_time - delta);
  const int level = player_level();
  // restore sets the observed level to -1, so the first frame after a load only records the level.
  // A rise is announced from the next frame on.
  if (observed_level >= 1 && level > observed_level) {
    level_notice = format("LEVEL UP!  Level %d", level);
    level_notice_time = LEVEL_NOTICE_SECONDS;
  }
  observed_level = level;
}

bool AdventureGrowth::owns(std::string_view flag) const {
  auto it = gear.find(flag);
  return it != gear.end() && it->second;
}

// The frame and the tick --------------------------------------------------------------------

void AdventureGrowth::_process(double delta) {
  if (!ready_ || !game) return;
  // 1.
  update_level_hud(delta);
  // 2.
  claim_level_five();
  // 3.
  if (const std::string key = rebuild_key(); key != signature) {
    // Rebuilding replaces every camp node, so it runs only when the key differs from the last one
    // built.
    signature = key;
    rebuild_camp();
  }
  // 4.
  if (game->player) game->player->exploration_speed = static_cast<float>(owns("boots") ? BOOTS_SPEED : 1.0);
}

void AdventureGrowth::claim_level_five() {
  if (level_five_minion_claimed || player_level() < LEVEL_FIVE) return;
  // The minion company spawns the free unit once it exists; until then the reward
  // waits unclaimed. It is handed out only while the company has fewer than 3
  // units, so a full company keeps it for when a place is free and no unit is
  // lost at the next load.
  if (!game->minions || !game->player || int(game->minions->units.size()) >= MinionCompany::MAX_MINIONS) return;
  // Marked before save_game, so the saved section already holds the claim; otherwise the next load
  // would hand out a second minion.
  level_five_minion_claimed = true;
  game->minions->spawn(game->player->global_position() + engine::Vec3(2.0f, 0.0f, 2.0f));
  game->tell("Level 5 reward: one minion joined your team!");
  if (game->auto_save) game->save_game(false);
}

void AdventureGrowth::_physics_process(double delta) {
  if (!ready_ || !game) return;
  update_lookout_prompt();
  // Locked controls stop the farmer's clock, the story and the harvest, while the lookout prompt
  // above still updates.
  if (game->player && game->player->controls_locked) return;
  step_farmer(delta);
  advance_story();
  harvest_farms();
}

void AdventureGrowth::step_farmer(double delta) {
  IslandQueries* island = game->island_layer();
  // While a condition fails the clock stands still and keeps its value, so the farmer later goes
  // on from there.
  if (!island || player_level() < kFarmerLevel || island->camp_level() < kFarmerCampLevel) return;
  farmer_time += delta;
  // Sums of 1/60 s ticks fall a hair short of whole seconds.
  if (farmer_time + 1e-6 >= FARMER_SECONDS) {
    // The remainder is carried over, so late ticks don't lose time. The tolerance can make the
    // difference slightly negative, which max turns into 0. One call gives at most one food.
    farmer_time = std::max(0.0, farmer_time - FARMER_SECONDS);
    island->add_material("food", 1);
  }
}

void AdventureGrowth::harvest_farms() {
  // The island layer's farm buildings ("age", position) are harvested here once that
  // layer exists: age 90 s and within 2.5 m give 3 + the editor's farm level food,
  // count season_event("harvest", 3) and tell "Farm harvested: +3 food.".
}

void AdventureGrowth::advance_story() {
  // The flag makes the reward a single event, and restore brings it back, so a loaded game doesn't
  // pay again.
  if (workshop_built) return;
  IslandQueries* island = game->island_layer();
  if (!island || !game->player || island->camp_level() < kStoryCampLevel ||
      game->level("mining") < kStoryMiningLevel ||
      glm::distance(game->player->global_position(), Survival::camp) > kStoryReach)
    return;
  // Setting the flag also changes rebuild_key, so _process draws the workshop on its next run.
  workshop_built = true;
  story_step = 4;
  int& pick = game->equipment["pickaxe"];
  // The pickaxe rises one level and stops at 5.
  pick = std::min(5, pick + 1);
  island->add_material("planks", kStoryPlanks);
  if (game->progression) game->progression->points_value = std::min(ProgressionShop::MAX_POINTS,
                                                                     game->progression->points_value + kStoryPoints);
  game->tell("Workshop built! Improved pickaxe, +8 planks and +30 points.");
  // Saving comes last so that the file holds the workshop together with all its rewards.
  if (game->auto_save) game->save_game(false);
}

// Seasonal goal ------------------------------------------------------------------------------

void AdventureGrowth::season_event(const std::string& kind, int amount) {
  if (!game) return;
  // 1. The daily quests record hunts and fish first, whatever the season, once they exist.
  // 2.
  const auto cycle = static_cast<std::int64_t>(std::floor(std::max(0.0, game->weather_time) / Survival::SEASON_SECONDS));
  // The four goals repeat, so cycle 5 uses goal 1. The full cycle number is what gets stored, so
  // the same season a year later starts again from zero.
  const SeasonGoal& goal = SEASON_GOALS[static_cast<std::size_t>(cycle % 4)];
  // 3.
  if (seasonal.season != cycle) seasonal = {cycle, 0, false};
  // 4.
  if (kind != goal.kind || seasonal.claimed || amount <= 0) return;
  // 5.
  seasonal.count = static_cast<int>(std::min<std::int64_t>(std::int64_t{seasonal.count} + amount, 1'000'000));
  if (seasonal.count < goal.goal) return;
  // From here further events of this kind are ignored until the cycle changes.
  seasonal.claimed = true;
  if (game->progression)
    game->progression->points_value = std::min(ProgressionShop::MAX_POINTS, game->progression->points_value + SEASON_REWARD);
  game->tell("Seasonal adventure complete! +25 adventure points.");
  if (game->auto_save) game->save_game(false);
}

// Gear ----------------------------------------------------------------------------------------

bool AdventureGrowth::equip_bow_tool() {
  // Needs `game` to be set; buy_gear checks that before calling.
  if (game->travel_tools) return game->travel_tools->equip_bow();
  return game->select_tool("bow");
}

bool AdventureGrowth::buy_gear(const std::string& kind) {
  if (!game) return false;
  const GearPiece* piece = nullptr;
  for (const GearPiece& g : GEAR_SHOP)
    if (kind == g.kind) piece = &g;
  // An unknown kind is refused before any points or flags are touched.
  if (!piece) return false;
  // 1. The travel tools take the bow into hand; without them the controller's
  // select_tool stands in.
  if (owns(kind)) {
    // For an owned bow the result tells whether it was taken into hand, not whether something was
    // bought.
    if (kind == "bow") return equip_bow_tool();
    game->tell("Already owned and equipped.");
    return false;
  }
  ProgressionShop* shop = game->progression;
  // Without a shop the balance counts as 0, so the message below names the full price, 60 for the
  // boots.
  const int have = shop ? shop->points_value : 0;
  // 2.
  if (!shop || have < piece->price) {
    game->tell(format("Need %d more adventure points.", piece->price - have));
    return false;
  }
  // 3.
  shop->points_value -= piece->price;
  // The balance was checked above, so paying can't take it below 0. The flag is set before the bow
  // is equipped, the shop refreshed and the game saved, so they all work with the new ownership.
  gear[kind] = true;
  game->tell("Equipped " + kind + ".");
  if (kind == "bow") equip_bow_tool();
  shop->refresh();
  if (game->auto_save) game->save_game(false);
  return true;
}

void AdventureGrowth::gear_cards(engine::Node& list) {
  const int have = game && game->progression ? game->progression->points_value : 0;
  for (const GearPiece& g : GEAR_SHOP) {
    // A copy of its own for each card, because the click handler keeps it after the loop has moved
    // on.
    const std::string kind = g.kind;
    const bool owned = owns(kind);
    const bool affordable = have >= g.price;
    std::string state;
    if (owned)
      state = kind == "bow" ? "EQUIP" : "OWNED";
    else
      state = affordable ? format("BUY \u2014 %d points", g.price)
                         : format("LOCKED \u2014 need %d more points", g.price - have);
    auto* b = list.add<ui::Button>("Gear_" + kind, std::string(g.line) + "\n" + state);
    FantasyUi::decorate(*b);
    b->font_size = 16;
    b->alignment = ui::HAlign::Left;
    // Boots and charm borrow the stamina and armor icons; the other kinds use an icon of their own
    // name.
    const std::string icon = kind == "boots" ? "stamina" : kind == "charm" ? "armor" : kind;
    b->icon = owned ? item_icons::get_icon(icon) : item_icons::purchase_icon(kind == "charm" ? "armor" : kind, affordable);
    b->icon_max_width = 40.0f;
    // An owned bow stays clickable because buy_gear then equips it. Other owned pieces are closed,
    // and unowned ones open only when the points suffice: with 70 points the boots can be bought
    // and the charm can't.
    b->set_disabled(owned ? kind != "bow" : !affordable);
    b->pressed.connect([this, kind] { buy_gear(kind); });
  }
}

// Save section -----------------------------------------------------------------------------------

engine::Json AdventureGrowth::export_state() const {
  // restore reads the same keys, so a renamed key would fall back to its default or held value on
  // older saves. The level notice is left out on purpose of state: it belongs to the running
  // session.
  engine::Json s = engine::Json::object();
  s["story_step"] = story_step;
  s["workshop_built"] = workshop_built;
  s["farmer_time"] = farmer_time;
  s["collected"] = collected;
  engine::Json g = engine::Json::object();
  // Going through the fixed list writes every known flag, with false for one that has no entry.
  for (const char* f : GEAR_FLAGS) g[f] = owns(f);
  s["gear"] = std::move(g);
  s["seasonal"] = {{"season", seasonal.season}, {"count", seasonal.count}, {"claimed", seasonal.claimed}};
  s["level_five_minion_claimed"] = level_five_minion_claimed;
  s["purchased_levels"] = purchased_levels;
  engine::Json r = engine::Json::object();
  for (const auto& [id, done] : lookout_repairs) r[id] = done;
  s["lookout_repairs"] = std::move(r);
  return s;
}

void AdventureGrowth::restore(const engine::Json& data) {
  // Loading never announces a level-up.
  level_notice.clear();
  level_notice_time = 0.0;
  observed_level = -1;
  story_step = engine::read_int(data, "story_step", 0, 0, 4);
  // The camp isn't rebuilt here; _process sees a changed key on its next run and does it.
  workshop_built = engine::read_bool(data, "workshop_built", false);
  farmer_time = engine::read_real(data, "farmer_time", 0.0, 0.0, FARMER_SECONDS);
  // Kept as a copy: an object of at most a few entries; anything else counts as missing.
  const engine::Json* c = engine::find_key(data, "collected");
  // An oversized or wrongly typed value is replaced by an empty object, so export_state always
  // writes an object.
  collected = c && c->is_object() && c->size() <= engine::kJsonMaxArray ? *c : engine::Json::object();
  const engine::Json& g = engine::read_object(data, "gear");
  // A missing flag becomes false, so gear held before loading doesn't survive into the loaded
  // game. The seasonal goal and the trail marks below keep their held values instead.
  for (const char* f : GEAR_FLAGS) gear[f] = engine::read_bool(g, f, false);
  // The seasonal goal: each value type-checked; a wrong or missing one keeps the value held.
  if (const engine::Json* s = engine::find_key(data, "seasonal"); s && s->is_object()) {
    // The lower limit of -1 matches no real cycle, since they count from 0, so a goal stored with
    // it starts afresh at the next season_event.
    seasonal.season = engine::read_int64(*s, "season", seasonal.season, -1, std::int64_t{1} << 40);
    seasonal.count = engine::read_int(*s, "count", seasonal.count, 0, 1'000'000);
    seasonal.claimed = engine::read_bool(*s, "claimed", seasonal.claimed);
  }
  level_five_minion_claimed = engine::read_bool(data, "level_five_minion_claimed", false);
  purchased_levels = engine::read_int(data, "purchased_levels", 0, 0, MAX_PURCHASED_LEVELS);
  // The trail's marks: booleans by known id; a wrong or missing one keeps the mark held.
  if (const engine::Json* r = engine::find_key(data, "lookout_repairs"); r && r->is_object())
    for (const char* m : LOOKOUT_MARKS) lookout_repairs[m] = engine::read_bool(*r, m, lookout_repairs[m]);
  // Has to come after the marks are read, because it works from the restored state.
  reapply_lookout();
}

}  // namespace game
