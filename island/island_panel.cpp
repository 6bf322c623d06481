// The island's screen controls on its own layer: the "HOME & DESIGN" panel (the
// camp's rows go into its scrolling list) and, while a piece is placed, the hint
// box and the row of placement controls.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/player.h"
#include "engine/render/image_io.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/format.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll_container.h"
#include "interface/fantasy_ui.h"
#include "interface/item_icons.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"

namespace game {

namespace ui = engine::ui;
using engine::Vec2;

namespace {

const engine::Color kPanelBg = engine::color_hex("#0d2a2b");      // dark teal
const engine::Color kPanelBorder = engine::color_hex("#d6b36a");  // sand gold
const engine::Color kHintBg = engine::Color(0.04f, 0.05f, 0.06f, 0.82f);
constexpr float kPanelWidth = 720.0f;
constexpr float kControlSide = 100.0f, kControlHeight = 60.0f;
constexpr float kHintWidth = 520.0f;
// Both are measured up from the bottom of the screen. The 60 high row thus ends 16 above the edge,
// and the hint starts 74 above the row.
constexpr float kRowTop = 76.0f, kHintTop = 150.0f;
constexpr const char* kHomeBuilt = "Your home is built. Visit or upgrade it here.";

// Turns a kind into a title for the hint: "move_home" becomes "Move Home". Each underscore becomes
// a space and marks the next character for upper case.
std::string capitalised_words(const std::string& kind) {
  std::string out = kind;
  bool start = true;
  for (char& c : out) {
    if (c == '_') {
      c = ' ';
      start = true;
    } else if (start) {
      c = char(std::toupper(static_cast<unsigned char>(c)));
      start = false;
    }
  }
  return out;
}

// The fixed size is part of the layout: show_placement_controls works out the row's width from the
// same constants.
ui::Button* control_button(engine::Node* parent, const char* name, const char* text) {
  auto* b = parent->add<ui::Button>(name, text);
  FantasyUi::decorate(*b);
  b->set_custom_minimum_size(Vec2(kControlSide, kControlHeight));
  return b;
}

}  // namespace

// Must run before build_placement_ui, which hangs its controls on the layer made here. The labels
// start empty and the panel hidden; toggle opens it and refresh_panel fills it in.
void IslandSurvival::build_panel() {
  interface_layer = add<ui::CanvasLayer>("IslandInterface", LAYER);
  const FantasyUi::MenuFrame frame =
      FantasyUi::menu_frame(interface_layer, "IslandPanel", "HOME & DESIGN", kPanelBg, kPanelBorder, kPanelWidth, 560.0f);
  panel = frame.panel;
  ui::VBoxContainer* column = frame.column;
  ui::HBoxContainer* header = frame.header;
  auto* shop = header->add<ui::Button>("BackToShop", "Shop");
  FantasyUi::decorate(*shop);
  shop->tooltip_text = "Back to Shop";
  shop->icon = item_icons::get_icon("BAG");
  shop->icon_max_width = 28.0f;
  // The panel closes before the menu state is updated, so that update sees it hidden. The shop is
  // toggled only when it is not open, since a toggle would otherwise close it.
  shop->pressed.connect(id(), [this] {
    close_panel();
    if (!game) return;
    game->_menu_state();
    if (game->progression && !game->progression->panel_open()) game->progression->toggle();
  });
  // Closing goes through toggle, not close_panel, so a placement is cancelled and the menu state
  // updated as well.
  FantasyUi::menu_close(header)->pressed.connect(id(), [this] { toggle(); });

  info_label = FantasyUi::label(column, "", 19);
  info_label->font_color = FantasyUi::GOLD;
  feedback_label = FantasyUi::label(column, "", 15);
  feedback_label->autowrap = true;
  home_label = FantasyUi::label(column, kHomeBuilt, 15);
  home_label->hide();

  // The scroll area takes the height left under the labels, so a long list scrolls inside the
  // panel.
  scroll = column->add<ui::ScrollContainer>("Scroll");
  scroll->size_flags_vertical = ui::SIZE_EXPAND_FILL;
  rows = scroll->add<ui::VBoxContainer>("Rows");
  rows->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  rows->separation = 8;
  panel->hide();
}

void IslandSurvival::build_placement_ui() {
  hint_box = interface_layer->add<ui::PanelContainer>("PlacementHint");
  hint_box->style = FantasyUi::style(kHintBg, kHintBg);
  // The hint lies over the world the player drags in, so it must not take the mouse itself.
  hint_box->mouse_filter = ui::MouseFilter::Ignore;
  hint_label = FantasyUi::label(hint_box, "", 14);
  hint_label->horizontal_alignment = ui::HAlign::Center;
  hint_label->autowrap = true;
  auto* row = interface_layer->add<ui::HBoxContainer>("PlacementControls");
  row->separation = 10;
  placement_row = row;
  place_button = control_button(row, "Place", "Place");
  place_button->pressed.connect(id(), [this] { placement_action(); });
  rotate_button = control_button(row, "Rotate", "Rotate");
  rotate_button->pressed.connect(id(), [this] { rotate_placement(); });
  materials_button = control_button(row, "Materials", "Materials");
  // The placement is cancelled first, so the shop does not open over a piece still being placed.
  materials_button->pressed.connect(id(), [this] {
    cancel_placement();
    if (game && game->progression && !game->progression->panel_open()) game->progression->toggle();
  });
  cancel_button = control_button(row, "Cancel", "Cancel");
  cancel_button->pressed.connect(id(), [this] { cancel_placement(); });
  hint_box->hide();
  placement_row->hide();
}

// Matches the hint and the buttons to the placement state, and lays them out again from the
// current canvas size. Does nothing until build_placement_ui has run.
void IslandSurvival::show_placement_controls() {
  if (!hint_box || !placement_row) return;
  hint_box->set_visible(placing);
  placement_row->set_visible(placing);
  if (!placing) return;
  const bool home = selected == "home" || selected == "move_home";
  // Home placements have no Materials button, which is why the width below counts three buttons
  // instead of four.
  materials_button->set_visible(!home);
  // The primary button buys the construction skill first.
  if (palette_entry(selected) && construction_skill() < 1) {
    // While the skill is missing, only the points decide whether the button works; a problem with
    // the spot does not block the unlock.
    place_button->set_text(engine::text::format("Unlock %d", UNLOCK_PRICE));
    place_button->set_disabled(!game || game->progression_points() < UNLOCK_PRICE);
  } else {
    place_button->set_text("Place");
    // An empty problem text means the spot is valid.
    place_button->set_disabled(!preview_problem.empty());
  }
  const bool touch = game && game->player && game->player->mobile_mode;
  hint_label->set_text((preview_problem.empty() ? "Ready: " + capitalised_words(selected) : preview_problem) + "\n" +
                       (touch ? "Drag: Position | Place | Rotate | Cancel"
                              : "Drag with left mouse; release to place. R: Rotate | Esc: Cancel"));
  const Vec2 screen = ui::Gui::canvas_size_of(*interface_layer);
  const int shown = home ? 3 : 4;
  // Four buttons take 4 * 100 + 3 * 10 = 430, three take 320. The gap of 10 has to match the
  // separation set in build_placement_ui.
  const float row_width = shown * kControlSide + (shown - 1) * 10.0f;
  placement_row->set_size(Vec2(row_width, kControlHeight));
  // Centred and rounded to whole units: on a canvas 1280 wide, four buttons start at 425.
  placement_row->set_position(Vec2(std::round((screen.x - row_width) * 0.5f), screen.y - kRowTop));
  hint_box->set_custom_minimum_size(Vec2(kHintWidth, 0.0f));
  hint_box->set_size(Vec2(kHintWidth, 0.0f));
  hint_box->set_position(Vec2(std::round((screen.x - kHintWidth) * 0.5f), screen.y - kHintTop));
  // The controller's own lines would sit under the hint.
  if (game && game->presentation) {
    if (game->presentation->prompt) game->presentation->prompt->hide();
    if (game->presentation->notice) game->presentation->notice->hide();
  }
}

// False before the panel is built, so callers need no check of their own.
bool IslandSurvival::panel_open() const { return panel && panel->is_visible(); }

// Only hides the panel. Unlike toggle it leaves the menu state alone, so a caller that needs it
// updated does that itself, as the Shop button does.
void IslandSurvival::close_panel() {
  if (panel) panel->hide();
}

// Locked controls stop the panel from opening but not from closing, so the player cannot get stuck
// in it. A running placement is cancelled either way.
void IslandSurvival::toggle() {
  if (!game || !panel) return;
  if (!panel_open() && game->player && game->player->controls_locked) return;
  cancel_placement();
  if (panel_open()) {
    panel->hide();
  } else {
    const Vec2 screen = ui::Gui::canvas_size_of(*interface_layer);
    // Keeps a margin of 20 on each side. A 1280 by 720 canvas gives 720 by 680 at x = 280, and one
    // 600 wide narrows the panel to 560. The max stops a tiny canvas from giving a negative
    // height.
    const Vec2 size(std::min(kPanelWidth, screen.x - 40.0f), std::max(0.0f, screen.y - 40.0f));
    panel->set_size(size);
    panel->set_position(Vec2(std::round((screen.x - size.x) * 0.5f), 20.0f));
    panel->show();
  }
  // Follows the show or hide, so the menu state is worked out from the new visibility.
  game->_menu_state();
  refresh_panel();
}

// Called every frame by _process, so it leaves at once while the panel is hidden.
void IslandSurvival::refresh_panel() {
  if (!panel_open()) return;
  reset_daily_tasks();
  info_label->set_text(engine::text::format("CAMP LEVEL %d / 3     |     %d ADVENTURE POINTS", camp_level_,
                                      game ? game->progression_points() : 0));
  feedback_label->set_text(build_feedback);
  feedback_label->set_visible(!build_feedback.empty());
  // The home line and the feedback share the space: feedback, when there is any, replaces it.
  home_label->set_visible(camp_level_ > 0 && build_feedback.empty());
}

// Takes fresh key presses that nothing else has handled; echoes are ignored, so holding R turns
// the piece once. Each key used is marked handled so that it has one effect.
void IslandSurvival::_unhandled_input(engine::InputEvent& event) {
  if (!game || event.handled || event.type != engine::InputEvent::Type::Key || !event.pressed || event.echo) return;
  if (game->controls_finished) return;
  const bool locked = game->player && game->player->controls_locked;
  // Placement comes first: Escape cancels the piece and returns before the panel check below. With
  // locked controls this block is skipped, but Escape can still close an open panel.
  if (placing && !locked) {
    switch (event.physical_key) {
      case engine::key::Q:
      case engine::key::R:
        rotate_placement();
        event.handled = true;
        return;
      case engine::key::ESCAPE:
        cancel_placement();
        event.handled = true;
        return;
      default:
        break;
    }
  }
  if (event.physical_key == engine::key::ESCAPE && panel_open()) {
    toggle();
    event.handled = true;
  }
}

}  // namespace game
