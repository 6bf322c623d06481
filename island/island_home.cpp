// The home's part of the placement until the camp's stages and designs take it
// over: without a camp no home can be placed or moved.
#include "island/island_survival.h"

namespace game {

std::string IslandSurvival::home_problem(const engine::Vec3& /*point*/, bool moving) const {
  return moving && camp_level_ == 0 ? "Buy a home first." : std::string();
}

void IslandSurvival::build_home_preview(engine::Node3D& /*root*/, bool /*moving*/) {}

bool IslandSurvival::confirm_home(bool /*moving*/) { return false; }

}  // namespace game
