// The settings screen: its launchers, its rows, opening and closing, and the
// service actions of its tool buttons.
#include "interface/player_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/player.h"
#include "engine/io/files.h"
#include "engine/os/os.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/format.h"
#include "interface/fantasy_ui.h"
#include "interface/hud_icon_button.h"
#include "interface/item_icons.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"
#include "services/background_music.h"
#include "services/cloud_account.h"
#include "services/release_update.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::Vec2;

namespace {

// At alpha 0.93 the game behind the open screen shows through only faintly.
const Color kShade(0.01f, 0.02f, 0.02f, 0.93f);
const Color kBackground(0.055f, 0.075f, 0.065f, 0.98f);
const Color kMuted = Color::rgb8(0xb9, 0xb2, 0xa0);

// Each entry becomes one wrapping label in build_screen, in this order. The camera line is two
// adjacent literals that the compiler joins, so a comma between them would split it into two
// labels, and a comma lost elsewhere would merge two entries.
constexpr const char* kHelp[] = {
    "WASD Move | Shift Run | Space Jump / Glider | E Interact",
    "1 Pickaxe | 2 Sword | Click Attack | H Heal",
    "V / F1-F3 Cameras | I Inventory | C / F Forge | J Rewards | O Goal | K Daily | Home: return to visited home | "
    "Esc Close",
    "3: Equip owned bow. Aim toward an enemy; gold marker locks the shot.",
    "Mobile: Attack shoots; Tool opens items. Tap Jump again in air to glide.",
    "Owned glider opens automatically during a dangerous fall.",
    "Desktop: P Shop | R Rotate | Esc Cancel.",
    "Shop > Home & Design: Buy, Place, Move.",
    "Mobile placement: drag preview. Place / Rotate / X.",
};

// The text is both the button's caption and its key in the tools map, while node is the name in
// the scene. The icon is tested by its first character, so it must point at a string and never be
// null.
struct Tool {
  const char* text;
  const char* node;
  const char* tooltip;
  const char* icon;
};
// The order here is the order in the two-column grid, so the eight entries fill four rows.
// build_tools looks the buttons up again by these exact texts, so a changed caption must be
// changed there too.
constexpr Tool kTools[] = {
    {"Save progress", "SaveProgress", "", ""},
    {"Load progress", "LoadProgress", "", ""},
    {"Backup save", "BackupSave", "", ""},
    {"Updates", "Updates", "", ""},
    {"Background music", "BackgroundMusicSettings",
     "Choose one of the built-in island tracks or import music from your device.", ""},
    {"Return to camp", "ReturnToCamp", "Keep all progress and return to clear ground", ""},
    {"Restart game", "RestartGame", "", "restart"},
    {"Exit game", "ExitGame", "Save progress and close the game", "exit"},
};

ui::Label* section_label(ui::Control* parent, const std::string& text) {
  ui::Label* l = FantasyUi::label(parent, text, 17);
  l->font_color = FantasyUi::GOLD;
  return l;
}

// The expand flag makes buttons in the same row share its width, so a caller gives no widths; only
// the height has a minimum here.
ui::Button* decorated(ui::Control* parent, const std::string& name, const std::string& text) {
  auto* b = parent->add<ui::Button>(name, text);
  FantasyUi::decorate(*b);
  b->font_size = 17;
  b->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  b->set_custom_minimum_size(Vec2(0.0f, 44.0f));
  return b;
}

}  // namespace

PlayerSettings::PlayerSettings() : ui::Control("PlayerSettings") {}

// Also answers false while the panel pointer is null, so it can be asked before setup has built
// the screen.
bool PlayerSettings::panel_open() const { return panel && panel->is_visible(); }

// Does nothing when the screen is already closed, so _menu_state is not run needlessly. It goes
// through set_open and not toggle, so it still closes the screen once controls_finished is set.
void PlayerSettings::close_panel() {
  if (panel_open()) set_open(false);
}

// The order matters: game is set first because build_screen reads the player's sensitivity and
// invert_y for its starting values, and the widgets must exist before the name, designs and
// quality are written into them at the end.
void PlayerSettings::setup(Survival& g) {
  game = &g;
  set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  mouse_filter = ui::MouseFilter::Ignore;
  const bool mobile = g.player && g.player->mobile_mode;
  // 1. The launchers.
  settings_launcher = add<HudIconButton>("SettingsLauncher");
  settings_launcher->pressed.connect([this] { toggle(); });
  settings_launcher->setup("settings", mobile);
  // The view launcher is created only when the player is not in mobile mode at this moment;
  // cycle_camera tests the mode again on each press.
  if (!mobile) {
    view_launcher = add<HudIconButton>("ViewLauncher");
    view_launcher->pressed.connect([this] { cycle_camera(); });
    view_launcher->setup("view", false);
  }
  // 2. The shade and the screen, hidden, and the account panel on its own layer.
  build_screen();
  cloud_account = add<CloudAccount>();
  cloud_account->setup(g);
  // Connected after build_screen because the handler writes to updates_button, which build_tools
  // creates.
  if (g.release_updates) g.release_updates->state_changed.connect(id(), [this] { refresh_updates_label(); });
  // Hidden directly instead of through set_open, so setup does not call game->_menu_state().
  shade->hide();
  panel->hide();
  // 3. The file, only when the game saves by itself.
  if (g.auto_save) load_preferences();
  // 4.
  name_field->set_text(player_name);
  _refresh_character_designs();
  // The indices follow the order of the add_item calls in build_screen: "Low" is 1, and every
  // other value falls back to 0, Balanced.
  graphics_selector->select(quality == "Low" ? 1 : 0);
  set_process(true);
}

// Steps through modes 0, 1, 2 and back to 0: from 2, (2 + 1) % 3 gives 0. Without a player, or in
// mobile mode, nothing changes. The camera is updated at once, so the new mode does not wait for
// another update.
void PlayerSettings::cycle_camera() {
  Player* p = game ? game->player : nullptr;
  if (!p || p->mobile_mode) return;
  p->camera_mode = (p->camera_mode + 1) % 3;
  p->_update_camera();
}

// The screen ----------------------------------------------------------------------------------------

void PlayerSettings::build_screen() {
  shade = add<ui::ColorRect>("Shade", kShade);
  shade->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);

  panel = add<ui::PanelContainer>("SettingsPanel");
  panel->style = FantasyUi::style(kBackground, FantasyUi::GOLD);
  panel->set_custom_minimum_size(Vec2(MAX_WIDTH, 0.0f));
  // A starting size only: while the panel is visible, _process replaces it every frame with one
  // fitted to the canvas.
  panel->set_size(Vec2(MAX_WIDTH, 600.0f));
  scroll = panel->add<ui::ScrollContainer>("Scroll");
  scroll->size_flags_vertical = ui::SIZE_EXPAND_FILL;
  auto* column = scroll->add<ui::VBoxContainer>("Column");
  column->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  column->separation = 10;

  // 1. The heading, with the close button at its right.
  auto* header = column->add<ui::HBoxContainer>("Header");
  auto* titles = header->add<ui::VBoxContainer>("Titles");
  titles->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  heading = FantasyUi::label(titles, "PLAYER SETTINGS", 28);
  heading->font_color = FantasyUi::GOLD;
  ui::Label* sub = FantasyUi::label(titles, "Vellmora | Local profile and cloud account", 15);
  sub->font_color = kMuted;
  close_button = header->add<ui::Button>("CloseMenu", "X");
  FantasyUi::decorate(*close_button);
  close_button->set_custom_minimum_size(Vec2(48.0f));
  close_button->size_flags_vertical = ui::SIZE_SHRINK_BEGIN;
  close_button->pressed.connect([this] { toggle(); });

  // 2. The name.
  name_field = column->add<ui::LineEdit>("PlayerName");
  name_field->placeholder_text = "Player name";
  name_field->max_length = NAME_LENGTH;
  name_field->font = FantasyUi::serif();
  name_field->font_size = 18;
  name_field->set_custom_minimum_size(Vec2(0.0f, 42.0f));

  // 3. The character.
  build_character_rows(column);

  // 4. and 5. Mouse.
  sensitivity_label = FantasyUi::label(column, "Mouse sensitivity", 16);
  sensitivity_slider = column->add<ui::HSlider>("Sensitivity");
  sensitivity_slider->set_min(SENSITIVITY_MIN);
  sensitivity_slider->set_max(SENSITIVITY_MAX);
  sensitivity_slider->set_step(SENSITIVITY_STEP);
  // Falls back to 1.0 without a player. The value is set without a signal and before the handler
  // is connected, so the caption stays plain "Mouse sensitivity" until the slider reports a
  // change.
  sensitivity_slider->set_value_no_signal(game && game->player ? game->player->sensitivity : 1.0);
  sensitivity_slider->set_custom_minimum_size(Vec2(0.0f, 28.0f));
  // Takes effect on the player as the slider moves, without waiting for APPLY & SAVE. The caption
  // shows one decimal, so 1.0 reads "Mouse sensitivity: 1.0".
  sensitivity_slider->value_changed.connect([this](double v) {
    if (game && game->player) game->player->sensitivity = static_cast<float>(v);
    sensitivity_label->set_text(engine::text::format("Mouse sensitivity: %.1f", v));
  });
  invert_toggle = column->add<ui::CheckButton>("InvertLook", "Invert vertical mouse look");
  FantasyUi::decorate(*invert_toggle);
  invert_toggle->font_size = 16;
  invert_toggle->set_pressed_no_signal(game && game->player && game->player->invert_y);
  invert_toggle->toggled.connect([this](bool on) {
    if (game && game->player) game->player->invert_y = on;
  });

  // 6. Graphics.
  graphics_selector = column->add<ui::OptionButton>("Graphics");
  FantasyUi::decorate(*graphics_selector);
  graphics_selector->font_size = 16;
  graphics_selector->add_item("Graphics: Balanced");
  graphics_selector->add_item("Graphics: Low (shadows off)");
  graphics_selector->select(0);
  // Index 1 must stay the Low item: setup maps the stored quality to the same index when it
  // selects an item.
  graphics_selector->item_selected.connect([this](int i) { set_quality(i == 1 ? "Low" : "Balanced"); });

  // 7. The controls help.
  section_label(column, "CONTROLS");
  for (const char* line : kHelp) {
    ui::Label* l = FantasyUi::label(column, line, 14);
    l->autowrap = true;
    l->font_color = kMuted;
  }

  // 8. and 9.
  build_tools(column);
  feedback = FantasyUi::label(column, "", 16);
  feedback->set_name("Feedback");
  feedback->autowrap = true;
  // The minimum height keeps a line free while there is no message, so a one-line message does not
  // push the action buttons down.
  feedback->set_custom_minimum_size(Vec2(0.0f, 22.0f));

  // 10.
  auto* row = column->add<ui::HBoxContainer>("Actions");
  row->separation = 10;
  apply_button = decorated(row, "ApplySave", "APPLY & SAVE");
  apply_button->pressed.connect([this] { apply_profile(); });
  account_button = decorated(row, "OnlineAccount", "ONLINE ACCOUNT");
  account_button->pressed.connect([this] { open_account(); });
  return_button = decorated(row, "ReturnToGame", "RETURN TO GAME");
  return_button->pressed.connect([this] { toggle(); });
}

// The design selector gets no items here; setup and toggle call _refresh_character_designs once
// these widgets exist.
void PlayerSettings::build_character_rows(ui::Control* column) {
  section_label(column, "CHARACTER APPEARANCE");
  auto* row = column->add<ui::HBoxContainer>("Character");
  row->separation = 14;
  portrait = row->add<ui::TextureRect>("Portrait");
  // With the texture's own size ignored, the 96-pixel minimum governs the portrait's space, and
  // the picture keeps its proportions inside it.
  portrait->ignore_texture_size = true;
  portrait->stretch_mode = ui::TextureRect::Stretch::KeepAspectCentered;
  portrait->set_custom_minimum_size(Vec2(96.0f));
  auto* selectors = row->add<ui::VBoxContainer>("Selectors");
  selectors->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  // Each caption stands over its selector: modal closing makes every label wrap,
  // and a wrapping label beside a control would shrink to nothing.
  auto selector = [&](const char* name, const char* title) {
    ui::Label* l = FantasyUi::label(selectors, title, 15);
    l->font_color = kMuted;
    auto* o = selectors->add<ui::OptionButton>(name);
    FantasyUi::decorate(*o);
    o->font_size = 16;
    o->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
    return o;
  };
  gender_selector = selector("Gender", "Gender");
  // The item's index is handed to select_gender as it is, 0 for Male and 1 for Female, so the
  // order of these two calls is part of the meaning.
  gender_selector->add_item("Male");
  gender_selector->add_item("Female");
  gender_selector->item_selected.connect([this](int i) { select_gender(i); });
  design_selector = selector("Design", "Design");
  design_selector->item_selected.connect([this](int i) { select_design(i); });
  design_caption = FantasyUi::label(selectors, "", 14);
  design_caption->autowrap = true;
  design_caption->font_color = kMuted;
}

// Creates all the buttons from kTools first and then connects each by its caption. The handlers
// test their game pointers when pressed, not here, so a service that is absent makes its button do
// nothing.
void PlayerSettings::build_tools(ui::Control* column) {
  section_label(column, "PROGRESS AND GAME");
  auto* grid = column->add<ui::GridContainer>("Tools", 2);
  grid->h_separation = 10;
  grid->v_separation = 8;
  for (const Tool& t : kTools) {
    ui::Button* b = decorated(grid, t.node, t.text);
    b->tooltip_text = t.tooltip;
    if (*t.icon) {
      b->icon = item_icons::get_icon(t.icon);
      b->icon_max_width = 26.0f;
    }
    tools[t.text] = b;
  }
  // Kept separately because refresh_updates_label changes this button's caption; its key in the
  // map remains "Updates".
  updates_button = tools["Updates"];
  tools["Save progress"]->pressed.connect([this] { profile_tool("save"); });
  tools["Load progress"]->pressed.connect([this] { profile_tool("load"); });
  tools["Backup save"]->pressed.connect([this] { profile_tool("backup"); });
  // A check the player asked for opens the update panel.
  updates_button->pressed.connect([this] {
    if (game && game->release_updates) game->release_updates->check(true);
  });
  tools["Background music"]->pressed.connect([this] {
    if (game && game->music) game->music->show_panel();
  });
  tools["Return to camp"]->pressed.connect([this] { return_to_camp(); });
  tools["Restart game"]->pressed.connect([this] {
    if (game) game->request_restart();
  });
  tools["Exit game"]->pressed.connect([this] {
    if (game) game->request_quit();
  });
}

void PlayerSettings::open_account() {
  if (cloud_account) cloud_account->open();
}

// A non-empty download_url is what counts as a new release. The caption is worked out afresh on
// every state_changed, so it returns to plain "Updates" when the address is empty again.
void PlayerSettings::refresh_updates_label() {
  const bool fresh = game && game->release_updates && !game->release_updates->download_url.empty();
  updates_button->set_text(fresh ? "Updates (new)" : "Updates");
}

void PlayerSettings::_process(double /*delta*/) {
  // The same fit as modal closing's, so the screen is right before and without it.
  if (!panel || !panel->is_visible() || !tree()) return;
  const Vec2 screen = ui::Gui::of(*tree()).canvas_size();
  // Leaves 20 pixels on each side: a 360 x 640 canvas allows at most 320 x 600. The outer max
  // keeps a canvas smaller than 40 pixels from giving a negative size.
  const Vec2 s(std::max(0.0f, std::min(MAX_WIDTH, screen.x - 40.0f)), std::max(0.0f, screen.y - 40.0f));
  panel->set_size(s);
  // Centred across, with a fixed top margin of 20. Rounding keeps the left edge on a whole pixel:
  // 100.5 becomes 101.
  panel->set_global_position(Vec2(std::round((screen.x - s.x) * 0.5f), 20.0f));
}

// Opening and closing ---------------------------------------------------------------------------------

void PlayerSettings::set_open(bool open) {
  // Only switches visibility; the refreshing of fields and the closing of other panels belong to
  // toggle. _menu_state comes last, so panel_open() already gives the new answer when it runs.
  shade->set_visible(open);
  panel->set_visible(open);
  if (game) game->_menu_state();
}

void PlayerSettings::toggle() {
  // Once controls_finished is set, the launcher, the close button and RETURN TO GAME all do
  // nothing, since they share this method.
  if (!game || game->controls_finished) return;
  const bool opening = !panel_open();
  shade->set_visible(opening);
  panel->set_visible(opening);
  if (opening) {
    // The shop's and the island's panels close, and a placement ends.
    if (game->progression) game->progression->close_panel();
    // The island is optional, like the other panels closed here, so each is tested before use.
    if (game->island) {
      game->island->close_panel();
      game->island->cancel_placement();
    }
    // Puts back the stored name, so text typed earlier but never applied is dropped when the
    // screen is opened again.
    name_field->set_text(player_name);
    _refresh_character_designs();
    feedback->set_text("");
    if (game->inventory_panel) game->inventory_panel->close_panel();
    if (game->craft_panel) game->craft_panel->close_panel();
    scroll->set_scroll_vertical(0);
  }
  // Runs for both opening and closing, and after the other panels have been closed, so the menu
  // state is worked out from the final set of open panels.
  game->_menu_state();
}

// Tools ------------------------------------------------------------------------------------------------

void PlayerSettings::profile_tool(std::string_view action) {
  // An action other than save, load or backup passes through without effect or message.
  if (!game) return;
  if (action == "save") {
    // The result of the call picks the message, so a failed save is reported on the screen and not
    // passed over.
    feedback->set_text(game->save_game() ? SAVED : SAVE_FAILED);
  } else if (action == "load") {
    feedback->set_text(game->load_game() ? LOADED : NO_SAVE);
  } else if (action == "backup") {
    // An explicit write now, so the copy is of this moment's state.
    if (!game->save_now()) {
      // Stops before the copy: otherwise an older save file could be copied and reported as a
      // backup of the present state.
      feedback->set_text(BACKUP_NOT_SAVED);
      return;
    }
    // Rounded down to whole seconds for the file name: a time of 1000.9 gives
    // survival_backup_1000.json.
    const long stamp = static_cast<long>(std::floor(engine::os().unix_time()));
    const std::string backup = "user://survival_backup_" + std::to_string(stamp) + ".json";
    feedback->set_text(engine::copy_file(Survival::SAVE_PATH, backup) ? BACKUP_DONE : BACKUP_FAILED);
  }
}

void PlayerSettings::return_to_camp() {
  if (game && game->player) {
    Player& p = *game->player;
    // Places the player beside the camp point and one unit above it: a camp at (10, 3, 10) gives
    // (12, 4, 12).
    p.set_global_position(Survival::camp + engine::Vec3(2.0f, 1.0f, 2.0f));
    // Without this, the speed of a run or a fall would carry on from the new place.
    p.velocity = engine::Vec3(0.0f);
    // Raised after the move, so the check it asks for applies to the new position and not the old
    // one.
    p.needs_rock_check = true;
  }
  // The button sits inside the open panel, so toggling here closes the screen and updates the menu
  // state. This happens even when there is no player to move.
  toggle();
}

}  // namespace game
