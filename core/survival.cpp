#include "core/survival.h"

#include "core/player.h"
#include "core/world.h"

namespace game {

void Survival::_enter_tree() {
  // Take the player from the main scene root.
  if (auto* w = dynamic_cast<World*>(parent())) player = dynamic_cast<Player*>(w->player);
}

}  // namespace game
