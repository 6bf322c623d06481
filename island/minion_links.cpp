// What the company asks of other modules, in one place: whether the player is at
// the camp, the interface under a screen point, and the island's building
// palette, placement and construction. Each answer holds while its module is
// absent (no palette: nothing to build).
#include "core/player.h"
#include "engine/scene/scene_tree.h"
#include "island/expeditions.h"
#include "island/island_survival.h"
#include "island/minion_company.h"

namespace game {

bool MinionCompany::at_camp() const { return game && game->expeditions && game->expeditions->at_camp(); }

std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> MinionCompany::building_costs() const {
  return {};
}

bool MinionCompany::start_island_placement(const std::string& /*kind*/) { return false; }

bool MinionCompany::island_placing() const { return false; }

std::string MinionCompany::build_piece(const std::string& /*kind*/, const engine::Vec3& /*at*/, double /*angle*/) {
  return "No building palette";
}

}  // namespace game
