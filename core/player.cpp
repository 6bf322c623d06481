#include "core/player.h"

namespace game {

std::unique_ptr<engine::Node> make_player_scene() { return std::make_unique<Player>(); }

}  // namespace game
