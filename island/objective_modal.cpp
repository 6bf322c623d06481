/*
 * Runs a chain of goals that are claimed strictly in order and measured from live game state, so
 * only the claimed stages need saving. next_stage picks the first gap among the claims, status
 * measures a stage, and claim_reward pays it, announces it and saves when auto-save is on. The key
 * handler and the frame loop lead to the rewards hub instead of the panel built here, which stays
 * hidden. setup has to run first, because status, claims and input all depend on the game pointer
 * it stores.
 */
#include "island/objective_modal.h"

#include <algorithm>
#include <cstdio>

#include "core/player.h"
#include "engine/render/image_io.h"
#include "interface/fantasy_ui.h"
#include "island/adventure_growth.h"
#include "island/rewards_hub.h"

namespace game {

namespace ui = engine::ui;
using engine::Vec2;

ObjectiveModal::ObjectiveModal() : ui::CanvasLayer("ObjectiveModal", LAYER) {}

void ObjectiveModal::setup(Survival& g) {
  game = &g;
  set_layer(LAYER);
  launcher = add<HudIconButton>("ObjectiveLauncher");
  launcher->pressed.connect(id(), [this] { open(); });
  launcher->setup("objective", g.player && g.player->mobile_mode);
  build_panel();
  // Set after the launcher and panel exist; _process does nothing until then.
  ready_ = true;
  set_process(true);
  set_process_unhandled_input(true);
}

void ObjectiveModal::build_panel() {
  // The shade and card that modal closing and the hub expect; never shown.
  shade = add<ui::ColorRect>("ObjectiveShade", engine::Color(0.0f, 0.02f, 0.05f, 0.78f));
  shade->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  panel = shade->add<ui::PanelContainer>("ObjectivePanel");
  panel->style = FantasyUi::style(engine::color_hex("#122329"), engine::color_hex("#edcb81"));
  panel->set_custom_minimum_size(Vec2(560.0f, 0.0f));
  panel->set_size(Vec2(560.0f, 360.0f));
  auto* column = panel->add<ui::VBoxContainer>("Column");
  auto* header = column->add<ui::HBoxContainer>("Header");
  ui::Label* title = FantasyUi::label(header, "OBJECTIVE", 24);
  title->font_color = FantasyUi::GOLD;
  title->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  auto* close = header->add<ui::Button>("CloseObjective", "\u00d7");
  FantasyUi::decorate(*close);
  close->pressed.connect([this] { close_modal(); });
  FantasyUi::label(column, "Open Rewards (J) for the camp's objectives.", 16)->autowrap = true;
  shade->hide();
}

// Unlike close_panel, this also has the game recompute its menu state, so it suits a direct press
// of the close button.
void ObjectiveModal::close_modal() {
  if (shade) shade->hide();
  if (game) game->_menu_state();
}

void ObjectiveModal::close_panel() {
  if (shade) shade->hide();
}

void ObjectiveModal::open() {
  if (game && game->rewards_hub) game->rewards_hub->open();
}

// Stages ----------------------------------------------------------------------------------------

int ObjectiveModal::camp_level() const {
  const IslandQueries* isle = game ? game->island_layer() : nullptr;
  return isle ? isle->camp_level() : 0;
}

// A missing key and a stored false both count as unclaimed.
bool ObjectiveModal::is_claimed(int index) const {
  auto it = claimed.find(std::to_string(index));
  return it != claimed.end() && it->second;
}

// Finds the first gap, not the count of claims: with stages 0 and 2 claimed it returns 1, and once
// 1 is claimed it returns 3.
int ObjectiveModal::next_stage() const {
  for (int i = 0; i < STAGES; ++i)
    if (!is_claimed(i)) return i;
  return STAGES;
}

// Returns 0 when there is no island layer or design, when the index is outside 0 to 2, or when the
// design lists too few costs. A goal of 0 can therefore mean that the price is unknown.
int ObjectiveModal::camp_stage_cost(int index) const {
  const IslandQueries* isle = game ? game->island_layer() : nullptr;
  const engine::Json* design = isle ? isle->camp_design() : nullptr;
  if (!design || index < 0 || index > 2) return 0;
  const engine::JsonArrayView costs = engine::read_array(*design, "costs", 3);
  // A design's prices are reals in the file: made whole here, never cast.
  return static_cast<std::size_t>(index) < costs.size()
             ? engine::as_int(costs[static_cast<std::size_t>(index)], 0, 0, MAX_COST)
             : 0;
}

// An index outside the chain, or a call before setup, gives the default status, which is not ready
// and so cannot be claimed.
ObjectiveModal::StageStatus ObjectiveModal::status(int index) const {
  StageStatus s;
  if (!game) return s;
  switch (index) {
    case 0:
    case 1:
    case 2:
      s.goal = camp_stage_cost(index);
      // Camp level counts finished camp stages: level 1 makes stage 0 ready, level 3 makes all
      // three ready. Having enough points does not make a stage ready; it has to be built.
      s.ready = s.built = camp_level() > index;
      // Before building, the bar shows points towards the price: 25 points against a price of 40
      // gives 25, and 60 points gives 40.
      s.value = s.ready ? s.goal : std::min(game->progression_points(), s.goal);
      break;
    case 3: {
      const IslandQueries* isle = game->island_layer();
      const int food = isle ? isle->material("food") : 0;
      s.goal = FOOD_GOAL;
      s.value = std::clamp(food, 0, FOOD_GOAL);
      s.ready = food >= FOOD_GOAL;
      break;
    }
    case 4:
      s.goal = WORKSHOP_GOAL;
      s.ready = game->adventure && game->adventure->workshop_built;
      // The workshop has no partial progress, so the value jumps from 0 to the full goal.
      s.value = s.ready ? WORKSHOP_GOAL : 0;
      break;
    case 5:
      s.goal = LEVEL_GOAL;
      s.value = std::clamp(game->player_level(), 0, LEVEL_GOAL);
      s.ready = game->player_level() >= LEVEL_GOAL;
      break;
    default:
      break;
  }
  return s;
}

bool ObjectiveModal::claim_reward() {
  if (!game) return false;
  // 1. and 2.
  const int stage = next_stage();
  // Refusals come before any change, here and in the rooftop check below, so a failed claim leaves
  // the stage open for another try.
  if (stage >= STAGES || !status(stage).ready) return false;
  // 3. The rooftop needs the home's foundation.
  IslandQueries* isle = game->island_layer();
  int foundation = -1;
  std::optional<bool> rooftop;
  if (stage == 2) {
    foundation = isle ? isle->home_foundation() : -1;
    // The optional has three outcomes: empty means no usable home, false means the rooftop is
    // still to be added, true means it is already there. A foundation of 0 or more also proves
    // that isle is not null.
    rooftop = foundation >= 0 ? isle->home_rooftop(foundation) : std::nullopt;
    if (!rooftop) return false;
  }
  // 4.
  claimed[std::to_string(stage)] = true;
  // The claim is recorded before the points, message and save, so the save made further down can
  // include it.
  const int reward = REWARDS[static_cast<std::size_t>(stage)];
  game->add_progression_points(reward);
  char text[96];
  std::snprintf(text, sizeof text, "Objective complete! +%d adventure points.", reward);
  std::string message = text;
  // 5.
  if (stage < 2) {
    game->inventory["keys"] += 1;
    message += " +1 home key.";
  }
  // 6.
  if (rooftop) {
    // Only stage 2 fills this optional, so other stages skip the block. A home that already has
    // its rooftop still completes the claim.
    if (*rooftop) {
      message += " Your home already has its rooftop.";
    } else {
      isle->add_rooftop(foundation);
      message += " Rooftop added to your home!";
    }
  }
  // 7.
  game->tell(message);
  if (game->auto_save) game->save_game(false);
  game->_menu_state();
  return true;
}

// Every frame and keys ---------------------------------------------------------------------------

void ObjectiveModal::_process(double /*delta*/) {
  if (!ready_ || !game) return;
  const bool locked = game->player && game->player->controls_locked;
  if (launcher) launcher->set_visible(!locked);
  // Once per start of play: auto-save is on only after the intro began play, and
  // never under --test-mode.
  if (!greeted && game->auto_save && !locked && game->modules_created()) {
    // Set before opening so that later frames do not open the hub again. restore leaves this flag
    // alone, so loading a save does not repeat the greeting.
    greeted = true;
    open();
  }
}

void ObjectiveModal::_unhandled_input(engine::InputEvent& event) {
  if (!game || event.handled || event.type != engine::InputEvent::Type::Key || !event.pressed || event.echo) return;
  // Without a hub the event stays unhandled, leaving the key to other listeners.
  if (game->controls_finished || event.physical_key != engine::key::O || !game->rewards_hub) return;
  open();
  event.handled = true;
}

// Save section -----------------------------------------------------------------------------------

engine::Json ObjectiveModal::export_state() const {
  // Only true entries are written; restore reads an absent stage as unclaimed.
  engine::Json s = engine::Json::object();
  for (const auto& [index, yes] : claimed)
    if (yes) s[index] = true;
  return s;
}

void ObjectiveModal::restore(const engine::Json& data) {
  // Replaces the claims instead of merging them. Only the known indices holding a real boolean
  // true are kept: from {"0": true, "1": 1, "9": true} just stage 0 survives.
  claimed.clear();
  for (int i = 0; i < STAGES; ++i)
    if (const engine::Json* v = engine::find_key(data, std::to_string(i)); v && v->is_boolean() && v->get<bool>())
      claimed[std::to_string(i)] = true;
}

}  // namespace game
