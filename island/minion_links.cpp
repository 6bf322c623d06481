// What the company asks of other modules, in one place: whether the player is at
// the camp, the interface under a screen point, and the island's building
// palette, placement and construction. Each answer holds while its module is
// absent (no palette: nothing to build).
#include <glm/geometric.hpp>

#include "core/player.h"
#include "engine/scene/scene_tree.h"
#include "island/island_survival.h"
#include "island/minion_company.h"

namespace game {

namespace {

constexpr double kCampReach = 8.0, kCampSiteReach = 12.0;

}  // namespace

bool MinionCompany::at_camp() const {
  if (!game || !game->player) return false;
  const engine::Vec3 at = game->player->global_position();
  if (glm::distance(at, Survival::camp) <= kCampReach) return true;
  const IslandSurvival* island = game->island;
  return island && island->camp_level() > 0 && glm::distance(at, island->auto_camp_site) <= kCampSiteReach;
}

std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> MinionCompany::building_costs() const {
  return {};
}

bool MinionCompany::start_island_placement(const std::string& /*kind*/) { return false; }

bool MinionCompany::island_placing() const { return false; }

std::string MinionCompany::build_piece(const std::string& /*kind*/, const engine::Vec3& /*at*/, double /*angle*/) {
  return "No building palette";
}

}  // namespace game
