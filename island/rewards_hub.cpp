/*
 * Shows the expeditions, objective stages and daily quests in one overlay and passes claims on to
 * the modules behind them; the hub itself keeps only widgets and the key of what it last drew.
 * setup() comes first, because it builds the launcher and the hidden panel that the other methods
 * use. While the panel is open, _process() fits it to the screen and calls refresh() each frame.
 * That call lets the expeditions and daily modules update themselves, but rebuilds the objective
 * rows only when objective_key() differs from signature. Claims made here clear signature to force
 * that rebuild.
 */
#include "island/rewards_hub.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/player.h"
#include "engine/render/image_io.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "interface/fantasy_ui.h"
#include "interface/hud_icon_button.h"
#include "interface/item_icons.h"
#include "interface/touch_scroll.h"
#include "island/daily_quests.h"
#include "island/expeditions.h"
#include "island/objective_modal.h"

namespace game {

namespace ui = engine::ui;
using engine::Vec2;

namespace {

const engine::Color kShade(0.0f, 0.02f, 0.06f, 0.78f);
constexpr float kTouchMargin = 10.0f;

ui::Label* heading(engine::Node* parent, const char* name, const std::string& text, int size) {
  ui::Label* l = FantasyUi::label(parent, text, size);
  l->set_name(name);
  l->font_color = FantasyUi::GOLD;
  return l;
}

}  // namespace

RewardsHub::RewardsHub() : ui::CanvasLayer("RewardsHub", LAYER) {}

// Keeps only the address of g, which must outlive the hub. game is set before build_panel(), which
// reads it without a test.
void RewardsHub::setup(Survival& g) {
  game = &g;
  set_layer(LAYER);
  launcher = add<ui::Button>("Rewards", "Rewards [J]");
  FantasyUi::decorate(*launcher);
  launcher->font_size = 15;
  launcher->icon = item_icons::get_icon("PLACE", 1, true);
  launcher->icon_max_width = 30.0f;
  launcher->tooltip_text = "Open objectives, expeditions and rewards (J)";
  launcher->cursor_shape = ui::CursorShape::PointingHand;
  launcher->pressed.connect(id(), [this] { open(); });
  // place_launcher() takes this same margin off both sides of the touch square to size the icon,
  // so the two uses of kTouchMargin belong together. Style boxes that are not set are skipped.
  if (g.player && g.player->mobile_mode)
    for (auto* box : {&launcher->style_normal, &launcher->style_hover, &launcher->style_pressed,
                      &launcher->style_disabled, &launcher->style_focus})
      if (*box) (*box)->set_content_margin_all(kTouchMargin);
  build_panel();
  // Processing is switched on last, because _process() uses launcher without testing it.
  set_process(true);
  set_process_unhandled_input(true);
}

void RewardsHub::build_panel() {
  // The panel is a child of the shade, so showing or hiding the shade does the same to the panel,
  // and is_open() needs to look at the shade alone.
  shade = add<ui::ColorRect>("RewardsShade", kShade);
  shade->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  panel = shade->add<ui::PanelContainer>("RewardsPanel");
  panel->style = FantasyUi::style(engine::color_hex("#122329"), engine::color_hex("#edcb81"));
  auto* column = panel->add<ui::VBoxContainer>("Column");
  column->separation = 8;
  auto* header = column->add<ui::HBoxContainer>("Header");
  header->separation = 10;
  ui::Label* title = heading(header, "Title", "CAMP & REWARDS", 26);
  title->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  title->size_flags_vertical = ui::SIZE_SHRINK_CENTER;
  claim_all_action = header->add<ui::Button>("ClaimAll", "Claim All");
  FantasyUi::decorate(*claim_all_action);
  claim_all_action->font_size = 16;
  claim_all_action->set_custom_minimum_size(Vec2(130.0f, 48.0f));
  claim_all_action->pressed.connect([this] { claim_all(); });
  close_action = header->add<ui::Button>("CloseRewards", "X");
  FantasyUi::decorate(*close_action);
  close_action->tooltip_text = "Close (J / Esc)";
  close_action->set_custom_minimum_size(Vec2(48.0f));
  close_action->pressed.connect([this] { close_menu(); });

  scroll = column->add<ui::ScrollContainer>("RewardsScroll");
  scroll->size_flags_vertical = ui::SIZE_EXPAND_FILL;
  list = scroll->add<ui::VBoxContainer>("RewardsList");
  list->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  list->separation = 8;
  TouchScroll::attach(*scroll);
  // The list is filled once, in screen order: expeditions, objectives, daily rows. A module that
  // is absent at this point is not added later.
  if (game->expeditions) game->expeditions->mount(*list);
  // The stages get a box of their own so that rebuild_objectives() can empty it without touching
  // the expeditions above or the daily rows below.
  objective_section = list->add<ui::VBoxContainer>("ObjectiveSection");
  objective_section->separation = 6;
  heading(list, "DailyHeading", "DAILY REWARDS", 20);
  if (DailyQuests* daily = game->daily_quests; daily && daily->rows) {
    // The rows move over from the daily quests' hidden panel.
    std::unique_ptr<engine::Node> rows = daily->rows->parent()->remove_child(daily->rows);
    // The list owns the rows from here on. They are the same node as before, so daily->rows still
    // points at them and the daily module can go on updating them in their new place.
    list->add_child(std::move(rows));
  }
  shade->hide();
}

bool RewardsHub::is_open() const { return shade && shade->is_visible(); }

// Hides without calling _menu_state(); close_menu() is the variant that does both.
void RewardsHub::close_panel() {
  if (shade) shade->hide();
}

void RewardsHub::open() {
  if (!game || !shade) return;
  // The lock is tested only when the hub is closed. Calling open() on an open hub fits and
  // refreshes it again, even with the controls locked.
  if (!is_open() && game->player && game->player->controls_locked) return;
  // The two older panels are hidden directly; the single _menu_state() call at the end covers them
  // and the hub together.
  if (game->objectives && game->objectives->shade) game->objectives->shade->hide();
  if (game->daily_quests && game->daily_quests->shade) game->daily_quests->shade->hide();
  shade->show();
  // Fitted here as well as in _process(), so the panel has its size before it is first drawn.
  if (tree()) fit(ui::Gui::of(*tree()).canvas_size());
  refresh();
  game->_menu_state();
}

void RewardsHub::close_menu() {
  if (!game || !shade) return;
  shade->hide();
  game->_menu_state();
}

// Claims -----------------------------------------------------------------------------------------

bool RewardsHub::available() const {
  if (!game) return false;
  if (const ObjectiveModal* o = game->objectives) {
    const int next = o->next_stage();
    // next can reach STAGES, so the range is tested before status() is asked about it. Only this
    // stage counts: one that is ready behind it cannot be claimed yet.
    if (next < ObjectiveModal::STAGES && o->status(next).ready) return true;
  }
  if (const DailyQuests* d = game->daily_quests) {
    for (int i = 0; i < static_cast<int>(DailyQuests::TASKS.size()); ++i)
      if (d->task_claimable(i)) return true;
    for (const DailyQuests::Bonus& b : DailyQuests::BONUSES)
      if (d->bonus_claimable(b.claims)) return true;
  }
  return false;
}

void RewardsHub::claim_all() {
  if (!game) return;
  DailyQuests* daily = game->daily_quests;
  // 1.
  if (daily) daily->reset_day();
  // 2. A ready stage that refuses (no home foundation) holds the stages behind it.
  if (ObjectiveModal* o = game->objectives) {
    // A refused claim leaves the same stage next and ready, so the bound on tries is what ends the
    // loop then. With stages 0 and 1 ready and 2 not, two passes claim and the third breaks out.
    for (int tries = 0; tries < ObjectiveModal::STAGES; ++tries) {
      const int next = o->next_stage();
      if (next >= ObjectiveModal::STAGES || !o->status(next).ready) break;
      o->claim_reward();
    }
  }
  if (daily) {
    // 3. and 4.: tasks first, so that they count toward the bonuses of the same press.
    for (int i = 0; i < static_cast<int>(DailyQuests::TASKS.size()); ++i) daily->claim_task(i);
    // Tasks and bonuses are all tried without asking whether they are claimable, so turning down
    // those not yet due is left to the daily module.
    for (const DailyQuests::Bonus& b : DailyQuests::BONUSES) daily->claim_bonus(b.claims);
  }
  // 5. Each claim asked for its own save; the controller writes once at the end of the frame.
  signature.clear();
  refresh();
}

// The panel ----------------------------------------------------------------------------------------

std::string RewardsHub::objective_key() const {
  // For two stages, the first claimed at 5 of 5 and no longer ready, the second ready at 3 of 3,
  // and two keys, the result is "0c5/5;1-3/3r;keys=2". Anything changeable that the rows show has
  // to be part of this text, or the panel would keep showing the old value.
  std::string key;
  const ObjectiveModal* o = game ? game->objectives : nullptr;
  if (!o) return key;
  for (int i = 0; i < ObjectiveModal::STAGES; ++i) {
    const ObjectiveModal::StageStatus s = o->status(i);
    key += std::to_string(i) + (o->is_claimed(i) ? "c" : "-") + std::to_string(s.value) + "/" +
           std::to_string(s.goal) + (s.ready ? "r" : "") + ";";
  }
  // find() leaves the inventory as it is, where [] would add an entry.
  auto keys = game->inventory.find("keys");
  key += "keys=" + std::to_string(keys == game->inventory.end() ? 0 : keys->second);
  return key;
}

void RewardsHub::rebuild_objectives() {
  // The rows are detached now but freed at the end of the frame, because a stage's own button can
  // be the caller: its handler runs refresh(), which leads here.
  while (!objective_section->children().empty()) {
    auto old = objective_section->remove_child(objective_section->children().back().get());
    if (tree()) tree()->free_at_end_of_frame(std::move(old));
  }
  const ObjectiveModal* o = game->objectives;
  if (!o) return;
  heading(objective_section, "ObjectiveHeading", "OBJECTIVE REWARDS", 20);
  auto keys = game->inventory.find("keys");
  char text[160];
  std::snprintf(text, sizeof text, "Home keys: %d", keys == game->inventory.end() ? 0 : keys->second);
  FantasyUi::label(objective_section, text, 15)->set_name("HomeKeys");
  const int next = o->next_stage();
  for (int i = 0; i < ObjectiveModal::STAGES; ++i) {
    const ObjectiveModal::StageStatus s = o->status(i);
    const bool claimed = o->is_claimed(i);
    auto* row = objective_section->add<ui::HBoxContainer>("Stage" + std::to_string(i));
    row->separation = 10;
    std::snprintf(text, sizeof text, "%s\n%d / %d | +%d coins", ObjectiveModal::TITLES[std::size_t(i)], s.value, s.goal,
                  ObjectiveModal::REWARDS[std::size_t(i)]);
    ui::Label* l = FantasyUi::label(row, text, 14);
    l->set_name("Text");
    l->autowrap = true;
    l->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
    auto* b = row->add<ui::Button>("Action", claimed ? "Claimed" : s.ready ? "Claim" : "In progress");
    FantasyUi::decorate(*b);
    b->font_size = 14;
    b->set_custom_minimum_size(Vec2(150.0f, 44.0f));
    b->size_flags_vertical = ui::SIZE_SHRINK_CENTER;
    // Only the next stage can be pressed. If stages 1 and 2 are both ready and 1 is next, both
    // read "Claim" but 2 stays disabled until 1 is claimed.
    b->set_disabled(!(i == next && s.ready && !claimed));
    // claim_reward() takes no stage number, which fits because only the next stage's button is
    // enabled. refresh() comes last, since it takes this very button out of the list.
    b->pressed.connect([this] {
      if (game && game->objectives) game->objectives->claim_reward();
      signature.clear();
      refresh();
    });
  }
}

void RewardsHub::refresh() {
  if (!game || !list) return;
  // 1.
  if (game->expeditions) game->expeditions->refresh();
  if (game->daily_quests) game->daily_quests->refresh();
  // 2.
  claim_all_action->set_disabled(!available());
  // 3. and 4.
  const std::string key = objective_key();
  // An open hub gets here each frame, so unchanged rows are kept; replacing them every time could
  // remove a button in the middle of a press. Without an objectives module the key is empty,
  // equals a cleared signature, and nothing is built.
  if (key == signature) return;
  signature = key;
  rebuild_objectives();
}

void RewardsHub::fit(Vec2 screen) {
  // A 1152 x 648 screen gives 720 x 616 at (216, 16). The lower bound of zero matters on screens
  // smaller than the two margins, where the difference turns negative.
  const Vec2 size(std::max(0.0f, std::min(PANEL_WIDTH, screen.x - 2.0f * SCREEN_MARGIN)),
                  std::max(0.0f, screen.y - 2.0f * SCREEN_MARGIN));
  panel->set_size(size);
  panel->set_position(Vec2(std::round((screen.x - size.x) * 0.5f), std::round((screen.y - size.y) * 0.5f)));
}

void RewardsHub::place_launcher(Vec2 /*screen*/) {
  // The free place beside the shop launcher, in the first row of the HUD launchers.
  const bool touch = game->player && game->player->mobile_mode;
  const float side = touch ? HudIconButton::TOUCH_SIDE : HudIconButton::DESKTOP_SIDE;
  const float column = touch ? side + HudIconButton::GAP : side + 18.0f;
  // On touch screens it is a square of the launchers' size showing its icon, as the
  // other launchers show no caption there: the bag button stands just past it.
  launcher->set_text(touch ? "" : "Rewards [J]");
  launcher->icon_max_width = touch ? side - 2.0f * kTouchMargin : 30.0f;
  // On desktop the minimum width is zero, so caption and icon decide it; on touch the button is a
  // square.
  launcher->set_custom_minimum_size(Vec2(touch ? side : 0.0f, side));
  launcher->set_position(Vec2(HudIconButton::SLOT_LEFT + column, HudIconButton::SLOT_TOP));
  // Has to follow the changes of text, icon width and minimum size, since the combined minimum
  // depends on them.
  launcher->set_size(launcher->combined_minimum_size());
}

void RewardsHub::_process(double /*delta*/) {
  if (!game) return;
  const bool locked = game->player && game->player->controls_locked;
  const Vec2 screen = tree() ? ui::Gui::of(*tree()).canvas_size() : Vec2(1152.0f, 648.0f);
  launcher->set_visible(!locked);
  place_launcher(screen);
  // A closed hub only keeps its launcher placed; no module is refreshed.
  if (!is_open()) return;
  fit(screen);
  refresh();
}

void RewardsHub::_unhandled_input(engine::InputEvent& event) {
  // Echo events are dropped so that holding J does not open and close the hub over and over.
  if (!game || event.handled || event.type != engine::InputEvent::Type::Key || !event.pressed || event.echo) return;
  if (game->controls_finished) return;
  if (event.physical_key == engine::key::J) {
    if (is_open())
      close_menu();
    else
      open();
  } else if (event.physical_key == engine::key::ESCAPE && is_open()) {
    close_menu();
  } else {
    // Other keys, and Escape while the hub is closed, leave unhandled for whoever listens next. J
    // is marked handled even when open() refuses because the controls are locked.
    return;
  }
  event.handled = true;
}

}  // namespace game
