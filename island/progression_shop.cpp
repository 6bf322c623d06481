// The shop's points, ranks and purchases, the owned swords, its keys and its save
// section.
#include "island/progression_shop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/player.h"
#include "core/ore_catalog.h"
#include "core/tree_chopping.h"
#include "engine/scene/scene_tree.h"
#include "interface/fantasy_ui.h"
#include "island/adventure_growth.h"
#include "island/camp_customization.h"

namespace game {

namespace {

// Text beyond 255 characters is cut off. The arguments must match the printf specifiers in fmt, so
// pass C strings and not std::string.
std::string format(const char* fmt, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

bool is_skill(std::string_view kind) {
  return std::find(ProgressionShop::SKILLS.begin(), ProgressionShop::SKILLS.end(), kind) !=
         ProgressionShop::SKILLS.end();
}

// A sword costs this times its tier, so tier 3 costs 60. The same figure comes out of
// price("sword") for the next tier, and the two must stay in step.
constexpr int kSwordPrice = 20;
constexpr int kLevelPrice = 100;
constexpr int kSeedPrice = 12;
// The pack sizes are also written out in the texts "Pine seeds x3", "Bought 3 pine seeds" and "
// x4", so a change here needs those texts changed too.
constexpr int kSeedCount = 3;
constexpr int kMaterialCount = 4;

// Zero means the kind is not sold; buy_material refuses it on that basis.
int material_price(std::string_view kind) { return kind == "planks" ? 4 : kind == "blocks" ? 6 : 0; }

}  // namespace

ProgressionShop::ProgressionShop() : engine::ui::CanvasLayer("ProgressionShop", LAYER) {
  // Giving each skill an entry from the start means export_state writes them all, even those at
  // rank 0.
  for (const char* s : SKILLS) skills[s] = 0;
}

void ProgressionShop::setup(Survival& g) {
  game = &g;
  set_layer(LAYER);
  launcher = add<HudIconButton>("ShopLauncher");
  launcher->pressed.connect(id(), [this] { toggle(); });
  launcher->setup("shop", g.player && g.player->mobile_mode);
  build_panel();
  build_level_dialog();
  set_process(true);
  set_process_unhandled_input(true);
}

// Out-of-range tiers are pulled to the nearest end, so tier 0 gives the first title instead of
// reading outside the table.
const char* ProgressionShop::title(int tier) {
  return TITLES[static_cast<std::size_t>(std::clamp(tier, 1, MAX_TIER) - 1)];
}

// The text is kept even while no label exists.
void ProgressionShop::set_feedback(const std::string& text) {
  feedback = text;
  if (feedback_label) feedback_label->set_text(text);
}

void ProgressionShop::ask_save() {
  if (game && game->auto_save) game->save_game(false);
}

// Points ------------------------------------------------------------------------------------

void ProgressionShop::add_points(int amount) {
  // Adds to the balance without recording a task or announcing new purchases, which earn does.
  // Zero and negative amounts are ignored; spending goes through spend_points.
  if (amount <= 0) return;
  points_value = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{points_value} + amount, 0, MAX_POINTS));
}

void ProgressionShop::earn(const std::string& kind, int quantity) {
  // Does nothing before setup, and then no points are credited either.
  if (!game || quantity <= 0) return;
  // 1. The island counts the task first (daily quests, expeditions, the seasonal goal).
  if (IslandQueries* island = game->island_layer()) island->record_task(kind, quantity);
  // 2 to 4.
  const std::vector<std::string> before = affordable_item_names();
  // Summed in 64 bits so that a large quantity cannot overflow before the result is held to 0 to
  // MAX_POINTS.
  const std::int64_t sum = std::int64_t{points_value} + std::int64_t{quantity} * ore_catalog::points(kind);
  points_value = static_cast<int>(std::clamp<std::int64_t>(sum, 0, MAX_POINTS));
  std::string fresh;
  // Announces only names that were absent before the gain. Going from 35 to 45 points newly
  // affords the tier 2 sword at 40, while anything already affordable at 35 is not repeated.
  for (const std::string& name : affordable_item_names()) {
    if (std::find(before.begin(), before.end(), name) != before.end()) continue;
    if (!fresh.empty()) fresh += ", ";
    fresh += name;
  }
  if (!fresh.empty()) game->tell("You can now afford: " + fresh);
  // 5.
  if (panel_open()) refresh();
}

int ProgressionShop::limit(std::string_view kind) const { return kind == "construction" ? 1 : MAX_TIER; }

// The price grows with the current level: level 7 costs 700 points to leave. Without a game it
// counts as level 1.
int ProgressionShop::character_level_price() const {
  return kLevelPrice * (game ? game->player_level() : 1);
}

// The names double as identities, because earn compares the lists before and after a gain by text.
// A tiered item carries its next tier in the name, so a further tier counts as a new item.
std::vector<std::string> ProgressionShop::affordable_item_names() const {
  std::vector<std::string> names;
  const int have = points_value;
  // 1.
  if (const int p = character_level_price(); p > 0 && have >= p) names.emplace_back("Character level-up");
  // 2. The island's camp designs join here once the island layer exists.
  // 3.
  for (int tier = 2; tier <= MAX_TIER; ++tier)
    if (!owns_sword(tier) && have >= kSwordPrice * tier) names.push_back(std::string(title(tier)) + " Sword");
  // 4.
  for (const char* kind : TIERED) {
    const int r = rank(kind);
    // The limit is tested as well as the price, since price still returns a figure for a tier
    // beyond the last one.
    if (r >= limit(kind) || have < price(kind)) continue;
    if (std::string_view(kind) == "construction")
      names.emplace_back("Construction unlock");
    else
      names.push_back(FantasyUi::capitalised(kind) + format(" tier %d", r + 1));
  }
  // 5.
  if (const CampCustomization* editor = game ? game->camp_editor : nullptr)
    for (std::string& n : editor->affordable_item_names(have)) names.push_back(std::move(n));
  // 6. The list calls the charm "Lucky charm", as players have always read it.
  if (const AdventureGrowth* a = game ? game->adventure : nullptr) {
    struct Named {
      const char* kind;
      const char* name;
      int price;
    };
    static constexpr Named kGear[] = {{"glider", "Glider", 100}, {"bow", "Bow", 90}, {"boots", "Trail boots", 60},
                                      {"charm", "Lucky charm", 80}};
    for (const Named& g : kGear)
      if (!a->owns(g.kind) && have >= g.price) names.emplace_back(g.name);
  }
  // 7.
  if (game && game->island_layer()) {
    // Materials already at MAX_STOCK are left out of the list, however many points there are.
    for (const char* kind : {"planks", "blocks"})
      if (have >= material_price(kind) && material_stock(kind) < MAX_STOCK)
        names.push_back(FantasyUi::capitalised(kind) + " x4");
    if (have >= kSeedPrice) names.emplace_back("Pine seeds x3");
  }
  return names;
}

// A quick yes or no that stops at the first match and builds no names. It looks at levels, swords,
// tiered items and gear; camp editor items, materials and seeds do not count here.
bool ProgressionShop::has_affordable_item() const {
  const int have = points_value;
  if (have >= character_level_price()) return true;
  for (int tier = 1; tier <= MAX_TIER; ++tier)
    if (!owns_sword(tier) && have >= kSwordPrice * tier) return true;
  for (const char* kind : TIERED)
    if (rank(kind) < limit(kind) && have >= price(kind)) return true;
  if (const AdventureGrowth* a = game ? game->adventure : nullptr)
    for (const auto& g : AdventureGrowth::GEAR_SHOP)
      if (!a->owns(g.kind) && have >= g.price) return true;
  return false;
}

// Ranks and prices ----------------------------------------------------------------------------

int ProgressionShop::rank(std::string_view kind) const {
  // owned_swords is kept sorted, so the last entry is the highest tier owned, which may differ
  // from the equipped one. The suit and skills live in this class, while the remaining kinds are
  // read from the game's equipment.
  if (kind == "sword") return owned_swords.empty() ? 1 : owned_swords.back();
  if (kind == "suit") return suit;
  if (is_skill(kind)) return bought_skill_points(kind);
  if (!game) return 0;
  auto it = game->equipment.find(std::string(kind));
  return it == game->equipment.end() ? 0 : it->second;
}

int ProgressionShop::price(std::string_view kind) const {
  // Price of the next tier, not the current one: armour at rank 2 costs 3 x 20 = 60, and a skill
  // at rank 2 costs 3 x 30 = 90.
  return (rank(kind) + 1) * (is_skill(kind) ? 30 : 20);
}

int ProgressionShop::bought_skill_points(std::string_view skill) const {
  auto it = skills.find(skill);
  return it == skills.end() ? 0 : it->second;
}

// A missing entry counts as tier 1, the sword that restore grants to everyone.
int ProgressionShop::equipped_sword() const {
  if (!game) return 1;
  auto it = game->equipment.find("sword");
  return it == game->equipment.end() ? 1 : it->second;
}

bool ProgressionShop::owns_sword(int tier) const {
  return std::find(owned_swords.begin(), owned_swords.end(), tier) != owned_swords.end();
}

bool ProgressionShop::spend_points(int amount) {
  // A negative amount is refused because subtracting it would add points. Zero succeeds and
  // changes nothing.
  if (amount < 0 || points_value < amount) return false;
  points_value -= amount;
  return true;
}

// Keeps the list in range, sorted and free of duplicates. rank depends on the order for its
// highest tier, and next_owned_sword for its cycle.
void ProgressionShop::add_owned_sword(int tier) {
  if (tier < 1 || tier > MAX_TIER || owns_sword(tier)) return;
  owned_swords.push_back(tier);
  std::sort(owned_swords.begin(), owned_swords.end());
}

// Tiered purchases ----------------------------------------------------------------------------

void ProgressionShop::report_missing(const std::string& kind) {
  // The limit takes precedence: at the last tier the player hears that it is the highest, even
  // when points are short too.
  const int r = rank(kind);
  const bool at_limit = r >= limit(kind);
  const std::string text = at_limit ? HIGHEST_TIER : format(NEED_POINTS, std::max(0, price(kind) - points_value));
  set_feedback(text);
  if (game) game->tell(text);
}

bool ProgressionShop::buy(const std::string& kind) {
  if (!game) return false;
  // 1.
  if (kind == "sword") {
    // Continues from the highest owned tier, so a player who owns 1 and 4 is offered 5, not 2. At
    // the last tier it returns false without a message.
    const int next = rank("sword") + 1;
    return next <= MAX_TIER && buy_sword(next);
  }
  // 2.
  if (kind != "armor" && kind != "suit" && !is_skill(kind)) return false;
  // "survival" is saved but never sold.
  if (kind == "survival") return false;
  // 3.
  const int r = rank(kind);
  // Both refusals come before any points are taken, and report_missing works out which one
  // applies.
  if (r >= limit(kind) || points_value < price(kind)) {
    report_missing(kind);
    return false;
  }
  // 4.
  points_value -= price(kind);
  // The rank rises only after the price is taken, because price depends on it. Armour going from
  // rank 1 to 2 costs 40; charging after the increase would take 60.
  if (kind == "suit")
    ++suit;
  else if (is_skill(kind))
    ++skills[kind];
  else
    game->equipment[kind] = r + 1;
  // 5.
  game->show_upgrade(kind);
  // By now the points and rank are both updated, so the menu, the save and the redrawn panel see
  // the finished purchase.
  game->_menu_state();
  ask_save();
  refresh();
  return true;
}

// Swords -----------------------------------------------------------------------------------------

bool ProgressionShop::buy_sword(int tier) {
  if (!game || tier < 1 || tier > MAX_TIER) return false;
  // Choosing an owned tier equips it at no cost. Tiers may be bought out of order: tier 4 costs 80
  // whether or not 2 and 3 are owned.
  if (owns_sword(tier)) return equip_sword(tier);
  const int cost = kSwordPrice * tier;
  if (points_value < cost) {
    set_feedback(format(NEED_POINTS, cost - points_value));
    return false;
  }
  points_value -= cost;
  add_owned_sword(tier);
  // The equipment entry sets which tier is used, and the tool puts the sword in hand; equip_sword
  // changes the same pair.
  game->equipment["sword"] = tier;
  game->tool = "sword";
  refresh();
  const std::string text = std::string("Equipped ") + title(tier) + ".";
  set_feedback(text);
  game->tell(text);
  ask_save();
  return true;
}

bool ProgressionShop::equip_sword(int tier) {
  if (!game || !owns_sword(tier)) return false;
  game->equipment["sword"] = tier;
  game->tool = "sword";
  refresh();
  const std::string text = std::string("Equipped ") + title(tier) + ". Press T to cycle owned swords.";
  set_feedback(text);
  game->tell(text);
  ask_save();
  return true;
}

// Cycles upwards and wraps: with 1, 3 and 5 owned, 3 leads to 5 and 5 leads to 1. An equipped tier
// that is not owned restarts at the lowest.
int ProgressionShop::next_owned_sword() const {
  if (owned_swords.empty()) return 1;
  const int equipped = equipped_sword();
  auto at = std::find(owned_swords.begin(), owned_swords.end(), equipped);
  // The second test advances the iterator, so the return below reads the following sword. The
  // first test must come first, as an end iterator may not be advanced.
  if (at == owned_swords.end() || ++at == owned_swords.end()) return owned_swords.front();
  return *at;
}

// Materials, seeds and levels ----------------------------------------------------------------------

int ProgressionShop::material_stock(const std::string& kind) const {
  const IslandQueries* island = game ? game->island_layer() : nullptr;
  return island ? island->material(kind) : 0;
}

bool ProgressionShop::buy_material(const std::string& kind) {
  const int cost = material_price(kind);
  IslandQueries* island = game ? game->island_layer() : nullptr;
  // The materials belong to the island layer: without it there is nowhere to put them.
  if (!island || cost == 0 || points_value < cost) return false;
  points_value -= cost;
  island->add_material(kind, kMaterialCount);
  ask_save();
  refresh();
  return true;
}

bool ProgressionShop::buy_tree_seeds() {
  if (!game || points_value < kSeedPrice) return false;
  points_value -= kSeedPrice;
  int& seeds = game->inventory["tree_seeds"];
  // Added in 64 bits and held to the largest count a save document allows.
  seeds = static_cast<int>(std::min<std::int64_t>(std::int64_t{seeds} + kSeedCount, save_document::MAX_COUNT));
  ask_save();
  refresh();
  set_feedback("Bought 3 pine seeds. Press G on suitable open ground to plant one.");
  return true;
}

// Spends nothing: it reports the shortfall or fills in the confirmation dialog. At level 4 the
// dialog offers level 5 for 400 points.
void ProgressionShop::request_character_level() {
  if (!game) return;
  const int cost = character_level_price();
  if (points_value < cost) {
    set_feedback(format("Need %d more points. Gather precious gems, defeat enemies or claim rewards.",
                        cost - points_value));
    return;
  }
  const int level = game->player_level();
  if (!level_dialog) return;
  level_dialog->set_text(format(
      "Spend %d points to instantly raise your character from level %d to level %d? This purchase cannot be refunded.",
      cost, level, level + 1));
  level_dialog->popup_centered(engine::Vec2(460.0f, 200.0f));
}

bool ProgressionShop::buy_character_level() {
  AdventureGrowth* growth = game ? game->adventure : nullptr;
  // Taken before the level rises, since the price follows the player's level. The balance is
  // checked here again, as it can change after the dialog was shown.
  const int cost = character_level_price();
  // Levels are kept by adventure growth: without it none can be bought.
  if (!growth || points_value < cost) {
    set_feedback("Not enough points for a character level-up.");
    return false;
  }
  points_value -= cost;
  growth->purchased_levels = std::min(growth->purchased_levels + 1, AdventureGrowth::MAX_PURCHASED_LEVELS);
  // Runs before the level is read again below, so the level display and the messages follow the
  // purchase.
  growth->update_level_hud(0.0);
  game->_refresh_ui();
  const int level = game->player_level();
  game->tell(format("Character level increased to %d.", level));
  ask_save();
  refresh();
  set_feedback(format("Character level %d purchased. Your progress is saved.", level));
  return true;
}

// Keys and the frame ------------------------------------------------------------------------------

void ProgressionShop::_unhandled_input(engine::InputEvent& event) {
  // Echo events are ignored, so holding P does not flicker the panel open and shut.
  if (!game || event.handled || event.type != engine::InputEvent::Type::Key || !event.pressed || event.echo) return;
  if (game->controls_finished) return;
  const bool locked = game->player && game->player->controls_locked;
  switch (event.physical_key) {
    case engine::key::T:
      // A locked player cannot change swords, and the event is left unhandled for whoever holds
      // the controls.
      if (locked) return;
      equip_sword(next_owned_sword());
      break;
    case engine::key::P:
      // Another panel holds the lock: P belongs to it (the shop opens one menu at a time).
      if (locked && !panel_open()) return;
      toggle();
      break;
    case engine::key::ESCAPE:
      // With the shop closed, Escape is passed on so that another panel can use it.
      if (!panel_open()) return;
      toggle();
      break;
    default:
      return;
  }
  // Reached only for a key acted on here; the other paths return early and leave the event to
  // other listeners.
  event.handled = true;
}

void ProgressionShop::_process(double /*delta*/) {
  if (!game) return;
  // Most launchers hide while a menu holds the controls.
  if (launcher) launcher->set_visible(!(game->player && game->player->controls_locked));
  // Another module changed the balance while the panel is open.
  if (panel_open() && points_value != displayed_points) refresh();
  // Called each frame, but the visual is rebuilt only when its key changes or the node is gone.
  // Other frames just update its rotation and visibility.
  sync_outfit();
}

// Save section ---------------------------------------------------------------------------------

engine::Json ProgressionShop::export_state() const {
  engine::Json s = engine::Json::object();
  // The health credit belongs to the game but travels in this section, so restore hands it back
  // there.
  s["health_credit"] = game ? game->health_recovery.credit : 0.0;
  s["tree_hits"] = tree_chopping::export_record();
  s["owned_swords"] = owned_swords;
  s["points"] = points_value;
  engine::Json k = engine::Json::object();
  for (const auto& [name, value] : skills) k[name] = value;
  s["skills"] = std::move(k);
  s["suit"] = suit;
  return s;
}

void ProgressionShop::restore(const engine::Json& data) {
  if (game)
    game->health_recovery.credit = engine::read_real(data, "health_credit", 0.0, 0.0, MAX_HEALTH_CREDIT);
  // Every choppable tree takes its saved hits (an absent record: none).
  tree_chopping::restore(engine::read_object(data, "tree_hits"), tree());
  // The equipped tier lives in the game's equipment, not in this section, so the loaded equipment
  // must already be in place when this runs.
  const int equipped = equipped_sword();
  // Tier 1 is owned whatever the save says; add_owned_sword then drops duplicates of it.
  owned_swords = {1};
  if (const engine::Json* list = engine::find_key(data, "owned_swords"); list && list->is_array()) {
    // A value that is not a number counts as missing.
    for (const engine::Json& v : engine::as_array(*list))
      if (v.is_number()) add_owned_sword(engine::as_int(v, 1, 1, MAX_TIER));
  } else {
    // Without a saved list, ownership is inferred from the equipped sword: tier 4 equipped gives
    // tiers 1 to 4.
    for (int tier = 2; tier <= std::clamp(equipped, 1, MAX_TIER); ++tier) add_owned_sword(tier);
  }
  // Keeps the rule that the equipped sword is an owned one, falling back to tier 1.
  if (game && !owns_sword(equipped)) game->equipment["sword"] = 1;
  points_value = engine::read_int(data, "points", 0, 0, MAX_POINTS);
  if (const engine::Json* k = engine::find_key(data, "skills"); k && k->is_object())
    for (const char* s : SKILLS) skills[s] = engine::read_int(*k, s, 0, 0, MAX_TIER);
  suit = engine::read_int(data, "suit", 0, 0, MAX_TIER);
  // An empty signature never equals the key built for a present player, so the next sync_outfit
  // rebuilds the visual from the restored state.
  signature.clear();
  if (panel_open()) refresh();
}

}  // namespace game
