#include "services/network_world.h"

#include <cstdio>

#include "engine/scene/scene_tree.h"

namespace game {
namespace {

class OnlineWorld : public engine::Node {
  VM_NODE_CLASS(OnlineWorld)
public:
  OnlineWorld() : engine::Node("OnlineWorld") {}

protected:
  void _ready() override {
    std::printf("The online world is not available in this build.\n");
    std::fflush(stdout);
    tree()->quit(0);
  }
};

}  // namespace

std::unique_ptr<engine::Node> make_online_scene() { return std::make_unique<OnlineWorld>(); }

}  // namespace game
