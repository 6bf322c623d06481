#include "engine/render/environment.h"

#include <algorithm>
#include <vector>

namespace engine {
namespace {
// Every WorldEnvironment of a world, in the order they entered; the last one wins.
struct WorldEnvironments {
  std::vector<ObjectId> ids;
};
}  // namespace

std::shared_ptr<Environment> WorldEnvironment::current_in(const World3D* world) {
  if (!world) return nullptr;
  auto* list = world->find<WorldEnvironments>();
  if (!list) return nullptr;
  for (auto it = list->ids.rbegin(); it != list->ids.rend(); ++it)
    if (auto* we = dynamic_cast<WorldEnvironment*>(object_db::get(*it)))
      if (we->environment) return we->environment;
  return nullptr;
}

void WorldEnvironment::_enter_tree() {
  if (World3D* w = world_3d()) w->get_or_create<WorldEnvironments>().ids.push_back(id());
}

void WorldEnvironment::_exit_tree() {
  if (World3D* w = world_3d()) std::erase(w->get_or_create<WorldEnvironments>().ids, id());
}

}  // namespace engine
