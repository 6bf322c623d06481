/*
 * Resolves the record's stored ids to a live body node, trying `body` before `node`.
 */
#include "core/enemy_state.h"

#include "engine/scene/node3d.h"

namespace game {

engine::Node3D* EnemyState::body_node() const {
  for (engine::ObjectId oid : {body, node})
    if (auto* n = dynamic_cast<engine::Node3D*>(engine::object_db::get(oid))) return n;
  return nullptr;
}

}  // namespace game
