/*
 * Counts what the player does in a day, lets reached goals be claimed for points, and lets a
 * number of claimed tasks unlock milestone bonuses. Game events arrive through record, while
 * walking and the summit are measured per frame. Counts, claims and bonuses belong to the stored
 * day and are wiped together when the date changes, so the methods that count, claim or draw call
 * reset_day first; the skin flags outlast the day. The rows are redrawn by refresh when a text key
 * of this state differs from the last one drawn.
 */
#include "island/daily_quests.h"

#include <algorithm>
#include <cstdio>

#include "core/ore_catalog.h"
#include "core/player.h"
#include "engine/render/image_io.h"
#include "engine/scene/scene_tree.h"
#include "interface/fantasy_ui.h"
#include "interface/item_icons.h"
#include "island/adventure_growth.h"
#include "island/expeditions.h"
#include "island/island_survival.h"
#include "island/lookout_trail.h"
#include "island/progression_shop.h"
#include "island/rewards_hub.h"

namespace game {

namespace ui = engine::ui;
using engine::Vec2;
using engine::Vec3;

namespace {

std::string format(const char* fmt, auto... args) {
  // Text longer than 255 characters is cut off, not overrun.
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// Null when no bonus stands at that number of claims. claim_bonus dereferences the result without
// a test because bonus_claimable has already refused such a number.
const DailyQuests::Bonus* bonus_of(int required) {
  for (const DailyQuests::Bonus& b : DailyQuests::BONUSES)
    if (b.claims == required) return &b;
  return nullptr;
}

// One row: the icon, the text and the action at the right.
ui::Button* quest_row(ui::VBoxContainer* rows, const std::string& name, const char* icon, const std::string& text,
                      const std::string& action, bool enabled, std::function<void()> on_press) {
  auto* frame = rows->add<ui::PanelContainer>(name);
  frame->style = FantasyUi::style(engine::color_hex("#183038"), engine::color_hex("#3f6f70"));
  frame->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  auto* row = frame->add<ui::HBoxContainer>("Row");
  row->separation = 10;
  auto* picture = row->add<ui::TextureRect>("Icon");
  picture->texture = item_icons::get_icon(icon, 1, true);
  picture->ignore_texture_size = true;
  picture->stretch_mode = ui::TextureRect::Stretch::KeepAspectCentered;
  picture->mouse_filter = ui::MouseFilter::Ignore;
  picture->set_custom_minimum_size(Vec2(40.0f));
  ui::Label* label = FantasyUi::label(row, text, 14);
  label->set_name("Text");
  label->autowrap = true;
  label->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  label->size_flags_vertical = ui::SIZE_SHRINK_CENTER;
  auto* b = row->add<ui::Button>("Action", action);
  FantasyUi::decorate(*b);
  b->font_size = 14;
  b->set_custom_minimum_size(Vec2(150.0f, 44.0f));
  b->size_flags_vertical = ui::SIZE_SHRINK_CENTER;
  b->set_disabled(!enabled);
  if (on_press) b->pressed.connect(std::move(on_press));
  return b;
}

}  // namespace

DailyQuests::DailyQuests() : ui::CanvasLayer("DailyQuests", LAYER) {}

void DailyQuests::setup(Survival& g) {
  game = &g;
  set_layer(LAYER);
  launcher = add<HudIconButton>("DailyLauncher");
  launcher->pressed.connect(id(), [this] { open(); });
  launcher->setup("daily", g.player && g.player->mobile_mode);
  build_panel();
  reset_day();
  // Starting from the player's present place keeps the first frame from measuring a step from the
  // origin.
  previous = g.player ? g.player->global_position() : Vec3(0.0f);
  // Until this is set _process does nothing, so no frame runs on a half-built panel.
  ready_ = true;
  refresh();
  set_process(true);
  set_process_unhandled_input(true);
}

void DailyQuests::build_panel() {
  // The shade and panel that modal closing and the hub expect; never shown.
  shade = add<ui::ColorRect>("DailyShade", engine::Color(0.0f, 0.02f, 0.05f, 0.78f));
  shade->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  panel = shade->add<ui::PanelContainer>("DailyPanel");
  panel->style = FantasyUi::style(engine::color_hex("#122329"), engine::color_hex("#edcb81"));
  panel->set_custom_minimum_size(Vec2(640.0f, 0.0f));
  panel->set_size(Vec2(640.0f, 560.0f));
  auto* column = panel->add<ui::VBoxContainer>("Column");
  auto* header = column->add<ui::HBoxContainer>("Header");
  ui::Label* title = FantasyUi::label(header, "DAILY QUESTS", 24);
  title->font_color = FantasyUi::GOLD;
  title->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  auto* close = header->add<ui::Button>("CloseMenu", "\u00d7");
  FantasyUi::decorate(*close);
  close->pressed.connect([this] { close_menu(); });
  scroll = column->add<ui::ScrollContainer>("Scroll");
  scroll->size_flags_vertical = ui::SIZE_EXPAND_FILL;
  rows = scroll->add<ui::VBoxContainer>("DailyRows");
  rows->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  rows->separation = 6;
  shade->hide();
}

// Hides the panel and also lets the game bring its menu state up to date; close_panel does the
// hiding alone.
void DailyQuests::close_menu() {
  if (shade) shade->hide();
  if (game) game->_menu_state();
}

void DailyQuests::close_panel() {
  if (shade) shade->hide();
}

// The launcher and the K key both end here, and what opens is the rewards hub, not the panel built
// above.
void DailyQuests::open() {
  if (game && game->rewards_hub) game->rewards_hub->open();
}

// Counting -------------------------------------------------------------------------------------

void DailyQuests::reset_day() {
  // The day is compared as text for equality, so a clock set back starts a new day just as
  // midnight does. On the same day nothing is touched, which makes the call cheap enough for every
  // frame.
  const std::string today = IslandSurvival::today();
  if (day == today) return;
  day = today;
  counts.clear();
  claimed.clear();
  bonuses.clear();
  // The unfinished metre goes too, so no part of yesterday's walk counts today.
  walk_remainder = 0.0;
}

void DailyQuests::record(const std::string& kind, int amount) {
  // 1. The expeditions keep what their current route counts.
  if (kind != "walk" && game && game->expeditions) game->expeditions->record(kind, amount);
  // 2.
  reset_day();
  // 3.
  auto add = [this, amount](const std::string& k) {
    // The sum is made in long long, so a large amount cannot overflow before the cap is applied. A
    // negative amount adds 0, so a count never falls here.
    int& c = counts[k];
    c = static_cast<int>(std::min<long long>(MAX_COUNT, static_cast<long long>(c) + std::max(0, amount)));
  };
  add(kind);
  // 4.
  if (ore_catalog::is_mineral(kind)) add("ore");
}

int DailyQuests::count(std::string_view kind) const {
  // Looked up with find so that asking about a kind does not create an entry, which would also
  // change the row key.
  auto it = counts.find(kind);
  return it == counts.end() ? 0 : it->second;
}

int DailyQuests::claimed_count() const {
  int n = 0;
  // Entries can hold false, so the map's size would not do.
  for (const auto& [id, yes] : claimed) n += yes ? 1 : 0;
  return n;
}

bool DailyQuests::task_claimable(int index) const {
  // An index outside the task table is refused here, which lets claim_task use it unchecked
  // afterwards.
  if (index < 0 || index >= static_cast<int>(TASKS.size())) return false;
  const DailyTask& t = TASKS[static_cast<std::size_t>(index)];
  auto it = claimed.find(t.id);
  return !(it != claimed.end() && it->second) && count(t.id) >= t.goal;
}

bool DailyQuests::bonus_claimable(int required) const {
  const Bonus* b = bonus_of(required);
  if (!b) return false;
  auto it = bonuses.find(b->key);
  // Claimed tasks are what counts: with three goals reached and two of them claimed, the bonus at
  // 3 stays shut.
  return !(it != bonuses.end() && it->second) && claimed_count() >= required;
}

void DailyQuests::_process(double /*delta*/) {
  if (!ready_ || !game || !game->player) return;
  Player& p = *game->player;
  // 1.
  if (launcher) launcher->set_visible(!p.controls_locked);
  reset_day();
  // 2.
  const Vec3 now = p.global_position();
  const double step = glm::distance(now, previous);
  // Updated before the return for locked controls, so a move made while they are locked is dropped
  // rather than counted as one step afterwards.
  previous = now;
  if (p.controls_locked) return;
  // 3. Larger jumps (a teleport, a respawn) count nothing.
  if (step < MAX_WALK_STEP) {
    // Steps are far shorter than a metre, so fractions are carried over: 0.7 kept plus a step of
    // 0.5 makes 1.2, which records 1 and keeps 0.2.
    walk_remainder += step;
    if (walk_remainder >= 1.0) {
      const int whole = static_cast<int>(walk_remainder);
      walk_remainder -= whole;
      record("walk", whole);
    }
  }
  // Tested by place and not by step, so standing still near the trail's last point counts as well.
  if (glm::distance(now, lookout_trail::TRAIL.back()) <= SUMMIT_REACH) record("summit", 1);
}

void DailyQuests::_unhandled_input(engine::InputEvent& event) {
  // Key repeats are ignored, so holding the key opens the hub once.
  if (!game || event.handled || event.type != engine::InputEvent::Type::Key || !event.pressed || event.echo) return;
  if (game->controls_finished || event.physical_key != engine::key::K || !game->rewards_hub) return;
  open();
  event.handled = true;
}

// Claims --------------------------------------------------------------------------------------

void DailyQuests::persist() {
  // An empty key makes the next refresh rebuild the rows. The save depends on auto_save; without
  // it the claim stays in memory until the game is next saved.
  rows_key.clear();
  if (game && game->auto_save) game->save_game(false);
}

bool DailyQuests::claim_task(int index) {
  // A row drawn before midnight can still be pressed after it. Resetting first tests that press
  // against the new day's empty counts, and it is refused.
  reset_day();
  if (!game || !task_claimable(index)) return false;
  const DailyTask& t = TASKS[static_cast<std::size_t>(index)];
  // Marked before the reward is paid and before the save, so a second press is refused and the
  // save holds the mark and the points together.
  claimed[t.id] = true;
  game->add_progression_points(t.reward);
  game->tell(format("Quest reward: +%d adventure points!", t.reward));
  persist();
  return true;
}

bool DailyQuests::claim_bonus(int required) {
  reset_day();
  if (!game || !bonus_claimable(required)) return false;
  const Bonus& b = *bonus_of(required);
  bonuses[b.key] = true;
  if (required == 3) {
    // The inventory entry is created at 0 if the player has none yet.
    game->inventory["medicine"] += 2;
  } else if (required == 6) {
    AdventureGrowth* growth = game->adventure;
    // The boots are given once. A player who owns them, or a game without the adventure part, gets
    // points instead, so the milestone always pays something.
    if (growth && !growth->owns("boots"))
      growth->gear["boots"] = true;
    else
      game->add_progression_points(BOOTS_POINTS);
  } else if (skin_owned) {
    // The skin outlasts the day while the bonus mark does not, so a later day can reach this
    // milestone again; it then pays points.
    game->add_progression_points(SKIN_POINTS);
  } else {
    skin_owned = skin_equipped = true;
    // The shop's signature is cleared wherever the skin flags change: here, in toggle_skin and in
    // restore. A new place that changes them needs the same.
    if (game->progression) game->progression->signature.clear();
  }
  game->tell("Daily milestone reward claimed!");
  persist();
  return true;
}

void DailyQuests::toggle_skin() {
  // Refusing here keeps the rule that an equipped skin is an owned one.
  if (!skin_owned) return;
  skin_equipped = !skin_equipped;
  if (game && game->progression) game->progression->signature.clear();
  persist();
}

// The rows ------------------------------------------------------------------------------------

std::string DailyQuests::key() const {
  // Holds what the rows show: the day, the counts, the marks that are true and the skin flags. A
  // walk count of 12 adds "|walk=12". Anything new shown in a row must be added here, or a change
  // to it will not redraw the list.
  std::string k = day;
  for (const auto& [kind, c] : counts) k += "|" + kind + "=" + std::to_string(c);
  for (const auto& [id, yes] : claimed) k += yes ? "|c:" + id : "";
  for (const auto& [id, yes] : bonuses) k += yes ? "|b:" + id : "";
  k += skin_owned ? "|owned" : "";
  k += skin_equipped ? "|on" : "";
  return k;
}

void DailyQuests::refresh() {
  reset_day();
  // The rows exist from setup on; a restore that runs earlier still loads its data and just draws
  // nothing.
  if (!rows) return;
  const std::string now = key();
  if (now == rows_key) return;
  rows_key = now;
  // Out of the layout at once, freed at the end of the frame: the press that
  // rebuilt the list may still be running in one of these rows.
  while (!rows->children().empty()) {
    auto old = rows->remove_child(rows->children().back().get());
    if (tree()) tree()->free_at_end_of_frame(std::move(old));
  }
  for (std::size_t i = 0; i < TASKS.size(); ++i) {
    const DailyTask& t = TASKS[i];
    auto c = claimed.find(t.id);
    const bool done = c != claimed.end() && c->second;
    // The shown progress stops at the goal: 130 counted toward a goal of 100 reads "100 / 100",
    // though the stored count goes on.
    const int have = count(t.id);
    const char* state = done ? "CLAIMED" : have >= t.goal ? "CLAIM" : "IN PROGRESS";
    // Copied for the button's handler, which runs long after the loop variable is gone.
    const int index = static_cast<int>(i);
    quest_row(rows, format("Quest_%s", t.id), t.icon,
              format("%s\n%d / %d | Reward: %d adventure points", t.text, std::min(have, t.goal), t.goal, t.reward),
              state, !done && have >= t.goal, [this, index] { claim_task(index); });
  }
  // Taken once for all the bonuses, since nothing in this loop can change the claims.
  const int claims = claimed_count();
  for (const Bonus& b : BONUSES) {
    auto c = bonuses.find(b.key);
    const bool done = c != bonuses.end() && c->second;
    const char* state = done ? "CLAIMED" : claims >= b.claims ? "CLAIM BONUS" : "Complete and claim more quests";
    const int required = b.claims;
    // The disabled state is for show; claim_bonus tests the claim again when pressed.
    quest_row(rows, format("Bonus_%d", b.claims), b.icon, format("%d QUESTS: %s\n%s", b.claims, b.text, state),
              done ? "CLAIMED" : "CLAIM BONUS", !done && claims >= b.claims, [this, required] { claim_bonus(required); });
  }
  if (skin_owned) {
    auto* toggle = rows->add<ui::Button>("SunriseSkin", skin_equipped ? "SUNRISE SKIN: ON - tap to remove"
                                                                      : "EQUIP SUNRISE SKIN");
    FantasyUi::decorate(*toggle);
    toggle->font_size = 15;
    toggle->set_custom_minimum_size(Vec2(0.0f, 44.0f));
    toggle->pressed.connect([this] { toggle_skin(); });
  }
}

// Save section ----------------------------------------------------------------------------------

engine::Json DailyQuests::export_state() const {
  engine::Json s = engine::Json::object();
  s["day"] = day;
  engine::Json c = engine::Json::object(), t = engine::Json::object(), b = engine::Json::object();
  // All counted kinds are written, but restore reads back just those that are a task's id. The
  // fraction of a metre walked is not saved.
  for (const auto& [kind, n] : counts) c[kind] = n;
  for (const auto& [id, yes] : claimed)
    if (yes) t[id] = true;
  for (const auto& [id, yes] : bonuses)
    if (yes) b[id] = true;
  s["counts"] = std::move(c);
  s["claimed"] = std::move(t);
  s["bonuses"] = std::move(b);
  s["skin_owned"] = skin_owned;
  s["skin_equipped"] = skin_equipped;
  return s;
}

void DailyQuests::restore(const engine::Json& data) {
  day = engine::read_string(data, "day", "", 32);
  counts.clear();
  claimed.clear();
  bonuses.clear();
  // Only the kinds the tasks count are kept: whole numbers, 0 to the cap.
  const engine::Json& c = engine::read_object(data, "counts");
  for (const DailyTask& t : TASKS)
    if (const engine::Json* v = engine::find_key(c, t.id); v && v->is_number())
      counts[t.id] = engine::as_int(*v, 0, 0, MAX_COUNT);
  // Only the boolean true marks a claim.
  const engine::Json& t = engine::read_object(data, "claimed");
  for (const DailyTask& task : TASKS)
    if (const engine::Json* v = engine::find_key(t, task.id); v && v->is_boolean() && v->get<bool>())
      claimed[task.id] = true;
  const engine::Json& b = engine::read_object(data, "bonuses");
  for (const Bonus& bonus : BONUSES)
    if (const engine::Json* v = engine::find_key(b, bonus.key); v && v->is_boolean() && v->get<bool>())
      bonuses[bonus.key] = true;
  skin_owned = engine::read_bool(data, "skin_owned", false);
  // A save that says equipped but not owned loads as not equipped.
  skin_equipped = skin_owned && engine::read_bool(data, "skin_equipped", false);
  walk_remainder = 0.0;
  // Runs after the day and its maps are loaded: a save from today keeps its progress, one from
  // another day loses counts, claims and bonuses but keeps the skin.
  reset_day();
  // Cleared so that refresh redraws even when the loaded state gives the same key as the rows on
  // show.
  rows_key.clear();
  if (game && game->progression) game->progression->signature.clear();
  refresh();
}

}  // namespace game
