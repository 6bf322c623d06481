#pragma once
#include <memory>

#include "engine/scene/node.h"

namespace game {

// The online world scene. It says so and ends the run until the online world exists.
std::unique_ptr<engine::Node> make_online_scene();

}  // namespace game
