// The island layer's set-up, its fixed step and the controller's queries.
#include "island/island_survival.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/player.h"
#include "engine/scene/scene_tree.h"
#include "island/camp_catalog.h"
#include "island/camp_customization.h"

namespace game {

IslandSurvival::IslandSurvival() : engine::Node3D("IslandSurvival") {}

void IslandSurvival::setup(Survival& g) {
  game = &g;
  // The sea, the creatures, the wolf, then the sounds.
  build_sea();
  build_creatures();
  build_wolf();
  // The game data's designs, then a newer catalogue from the web site when saving is on.
  camp_designs = camp_catalog::load();
  selected_design = camp_designs.front();
  refresh_design_picker();
  if (g.auto_save) request_designs();
  build_sounds();
  reset_daily_tasks();
  build_panel();
  build_placement_ui();
  build_camp_rows();
  if (engine::SceneTree* t = tree())
    t->on_focus_changed(id(), [this](bool in) { set_focus(in); });
  set_physics_process(true);
  set_process(true);
  set_process_unhandled_input(true);
}

void IslandSurvival::_physics_process(double delta) {
  step_fish(delta);
  if (!game || (game->player && game->player->controls_locked)) return;
  apply_season();
  step_creatures(delta);
  step_farms(delta);
}

int IslandSurvival::material(std::string_view kind) const {
  auto it = materials.find(std::string(kind));
  return it == materials.end() ? 0 : it->second;
}

void IslandSurvival::add_material(std::string_view kind, int amount) {
  auto it = materials.find(std::string(kind));
  if (it == materials.end()) return;
  it->second = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{it->second} + amount, 0, MAX_MATERIAL));
}

double IslandSurvival::camp_angle(std::string_view group) const {
  return engine::read_real(camp_angles_, group, 0.0);
}

int IslandSurvival::camp_custom(std::string_view kind) const { return engine::read_int(camp_custom_, kind, 0, 0, 3); }

std::optional<bool> IslandSurvival::home_rooftop(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= buildings.size()) return std::nullopt;
  return buildings[static_cast<std::size_t>(index)].rooftop.value_or(false);
}

void IslandSurvival::add_rooftop(int index) {
  if (!home_rooftop(index)) return;
  buildings[static_cast<std::size_t>(index)].rooftop = true;
  // A new visual at the same index keeps the records and their nodes aligned.
  redraw(static_cast<std::size_t>(index));
}

int IslandSurvival::home_foundation() const {
  return game && game->camp_editor ? game->camp_editor->home_foundation() : -1;
}

}  // namespace game
