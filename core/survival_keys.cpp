// The controller's keys and left click, the menu lock and the two HUD lines, and
// the actions those keys reach.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/player.h"
#include "core/survival.h"
#include "core/survival_tools.h"
#include "core/world_stream.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/control.h"
#include "interface/mobile_item_selector.h"
#include "interface/player_settings.h"
#include "island/adventure_growth.h"
#include "island/island_survival.h"
#include "island/minion_company.h"
#include "island/world_interaction.h"

namespace game {

namespace key = engine::key;

namespace {

constexpr float kPickupPromptReach = 2.2f;
constexpr double kMedicineHealth = 45.0;

// The HUD panels are controls; the lock only asks whether they are open.
void show_panel(MenuPanel* panel) {
  if (auto* c = dynamic_cast<engine::ui::Control*>(panel)) c->show();
}

void toggle_panel(MenuPanel* panel) {
  if (panel->panel_open())
    panel->close_panel();
  else
    show_panel(panel);
}

std::string capitalised(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

}  // namespace

// The menu lock -----------------------------------------------------------------------

bool Survival::menu_panel_open(std::initializer_list<const MenuPanel*> except) const {
  for (const auto& c : menu_panels_) {
    const MenuPanel* p = c.get();
    if (!p || std::find(except.begin(), except.end(), p) != except.end()) continue;
    if (p->panel_open()) return true;
  }
  return false;
}

void Survival::_menu_state(bool capture) {
  // An absent module counts as closed: only registered panels are asked.
  const bool locked = controls_finished || menu_panel_open();
  if (player) {
    player->controls_locked = locked;
    // The island's building placement and the world pointer's cursor mode keep the
    // mouse free. The player itself refuses capture in touch mode, without focus
    // and after Escape until the next click.
    const bool placing = island && island->placing;
    const bool cursor = world_interaction && world_interaction->cursor_mode;
    player->set_mouse_capture(capture && !locked && !placing && !cursor);
  }
  _refresh_ui();
}

int Survival::progression_points() const {
  const ProgressionBalance* b = balance_.get();
  return b ? std::max(0, b->points()) : 0;
}

void Survival::add_progression_points(int amount) {
  if (ProgressionBalance* b = balance_.get(); b && amount > 0) b->add_points(amount);
}

int Survival::highest_owned_sword() const {
  if (const ProgressionBalance* b = balance_.get()) return std::clamp(b->rank("sword"), 1, 5);
  return equipped_sword_tier();
}

int Survival::equipped_sword_tier() const {
  auto it = equipment.find("sword");
  return std::clamp(it == equipment.end() ? 1 : it->second, 1, 5);
}

// Keys ----------------------------------------------------------------------------------

void Survival::_unhandled_input(engine::InputEvent& event) {
  // 1. The chapter card silences every key and click.
  if (controls_finished) return;
  if (event.type == engine::InputEvent::Type::MouseButton) {
    handle_click(event);
    return;
  }
  if (event.type != engine::InputEvent::Type::Key || !event.pressed || event.echo) return;
  const int k = event.physical_key;
  // 2. F10 toggles the settings menu at any time; 3. while it is open only Escape
  // (closing it) counts.
  if (settings_menu) {
    if (k == key::F10) {
      settings_menu->toggle();
      event.handled = true;
      return;
    }
    if (settings_menu->panel_open()) {
      if (k == key::ESCAPE) settings_menu->toggle();
      event.handled = true;
      return;
    }
  }
  const bool forge_open = craft_panel && craft_panel->panel_open();
  // 4. A panel other than the forge swallows the keys. With the forge open every
  // key acts, so C or F close it; the actions that must not run under a menu
  // (interact, a module's panel) test the lock themselves.
  if (player && player->controls_locked && !forge_open) return;
  if (handle_key(k)) event.handled = true;
}

bool Survival::handle_key(int k) {
  auto toggle = [this](MenuPanel* panel) {
    if (!panel) return;
    toggle_panel(panel);
    _menu_state();
  };
  switch (k) {
    case key::G:
      plant_tree_seed();
      return true;
    case key::NUM_2:  // the weapon picker
      if (!weapon_selector) return false;
      weapon_selector->open_weapons();
      return true;
    case key::N:  // the minion roster
      if (!minions) return false;
      minions->show_roster();
      return true;
    case key::NUM_3:  // the bow
      if (!travel_tools) return false;
      travel_tools->equip_bow();
      return true;
    case key::E:
      // The lookout trail's activities come first.
      if (!adventure || !adventure->interact_lookout()) interact();
      return true;
    case key::HOME:
      // Visiting the home needs the island's built camp, reached once on foot.
      if (IslandQueries* isle = island_layer(); isle && isle->camp_level() > 0 && isle->home_visited()) {
        if (craft_panel && craft_panel->panel_open()) {
          craft_panel->close_panel();
          _menu_state();
        }
        isle->visit_camp();
      } else {
        tell("Build and visit your home before using the Home shortcut.");
      }
      return true;
    case key::I:
      toggle(inventory_panel);
      return true;
    case key::C:
    case key::F:
      if (!at_forge()) {
        tell("Stand beside the camp workbench or your visited home's campfire forge.");
        return true;
      }
      toggle(craft_panel);
      return true;
    case key::NUM_1:
      select_tool("pickaxe");
      return true;
    case key::H:
      heal();
      return true;
    case key::F6:
      save_game();
      return true;
    case key::F9:
      load_game();
      return true;
    case key::ESCAPE:
      if (inventory_panel) inventory_panel->close_panel();
      if (craft_panel) craft_panel->close_panel();
      // The mouse stays free: Escape freed it.
      _menu_state(false);
      return true;
    default:
      return false;
  }
}

void Survival::handle_click(const engine::InputEvent& event) {
  if (!event.pressed || event.button != engine::mouse_button::LEFT || event.emulated || !player) return;
  if (player->mobile_mode || player->controls_locked) return;
  // A click with a free mouse only captures it (the player does that after us).
  if (tree()->input().mouse_mode() != engine::MouseMode::Captured) return;
  attack();
}

// The HUD lines ---------------------------------------------------------------------------

void Survival::write_hud_lines() {
  // 1.
  prompt_text.clear();
  if (player && player->is_swimming()) {
    prompt_text = "Dive: Ctrl / down icon | Rise: Space / up icon | Use/Attack: catch fish";
  } else if (const int i = _nearest_resource(); i >= 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "[E] Collect %s gems  (%d left)", capitalised(deposits[i].kind).c_str(),
                  deposits[i].remaining);
    prompt_text = buf;
  } else if (at_forge()) {
    prompt_text = "Workbench: press E or C to open the forge";
  } else if (player) {
    const engine::Vec3 at = player->global_position();
    for (const GatherSpot& g : gathers) {
      if (g.collected || !g.node || !g.node->is_visible_in_tree()) continue;
      if (glm::distance(at, g.node->global_position()) <= kPickupPromptReach)
        prompt_text = "Walk closer to collect " + g.kind + " automatically";
    }
  }
  // 2. A streamed deposit in reach takes over.
  if (world_stream)
    if (const ChunkOre* ore = world_stream->nearest_ore()) {
      char buf[128];
      std::snprintf(buf, sizeof buf, "[USE / E] Collect %s gems (%d left)", capitalised(ore->kind).c_str(),
                    world_stream->changes.ore_units(ore->id));
      prompt_text = buf;
    }
  // 3.
  message_text = message_time > 0.0 ? message : std::string();
}

// Actions ------------------------------------------------------------------------------------

bool Survival::heal() {
  auto it = inventory.find("medicine");
  if (it == inventory.end() || it->second <= 0 || health >= 100.0) {
    tell("Medicine needs missing health and an available dose.");
    return false;
  }
  --it->second;
  health = std::min(100.0, health + kMedicineHealth);
  tell("Used medicine: +45 health.");
  _refresh_ui();
  return true;
}

}  // namespace game
