// What the company asks of other modules, in one place: whether the player is at
// the camp, the interface under a screen point, and the island's building
// palette, placement and construction. Each answer holds while its module is
// absent (no island: nothing to build; no world pointer: the interface's own hit test).
#include "core/player.h"
#include "engine/scene/scene_tree.h"
#include "island/building_record.h"
#include "island/expeditions.h"
#include "island/island_survival.h"
#include "island/minion_company.h"
#include "island/world_interaction.h"

namespace game {

bool MinionCompany::at_camp() const { return game && game->expeditions && game->expeditions->at_camp(); }

bool MinionCompany::gui_hit(engine::Vec2 at) const {
  if (game && game->world_interaction) return game->world_interaction->gui_hit(at);
  return tree() && WorldInteraction::gui_hit(*tree(), at);
}

bool MinionCompany::over_ui(engine::Vec2 at) const {
  if (game && game->world_interaction) return game->world_interaction->over_ui(at);
  return gui_hit(at);
}

std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> MinionCompany::building_costs() const {
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> out;
  if (!game || !game->island) return out;
  for (const PieceCost& c : COSTS) {
    std::vector<std::pair<std::string, int>> parts;
    if (c.planks > 0) parts.emplace_back("planks", c.planks);
    if (c.blocks > 0) parts.emplace_back("blocks", c.blocks);
    out.emplace_back(c.kind, std::move(parts));
  }
  return out;
}

bool MinionCompany::start_island_placement(const std::string& kind) {
  if (!game || !game->island || !palette_entry(kind)) return false;
  game->island->start_placement(kind, true);
  return game->island->placing;
}

bool MinionCompany::island_placing() const { return game && game->island && game->island->placing; }

std::string MinionCompany::build_piece(const std::string& kind, const engine::Vec3& at, double angle) {
  IslandSurvival* island = game ? game->island : nullptr;
  if (!island) return "The island is not ready";
  // The island's angle is the order's for the test and the construction, and the
  // player's own placement angle comes back only after both.
  const double kept = island->angle;
  island->angle = angle;
  std::string problem = island->placement_problem(kind, at);
  if (problem.empty() && !island->construct(kind, at)) problem = "The piece could not be built";
  island->angle = kept;
  return problem;
}

}  // namespace game
