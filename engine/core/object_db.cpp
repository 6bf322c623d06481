/*
 * Hands out increasing ids and maps each registered one to its node until it is unregistered.
 */
#include "engine/core/object_db.h"

#include <unordered_map>

namespace engine::object_db {
namespace {
// Single main thread by design: no locking.
std::unordered_map<ObjectId, Node*>& table() {
  // Built on the first call, so it is ready even during the start-up of other globals.
  static std::unordered_map<ObjectId, Node*> t;
  return t;
}
// Starts at 1 because 0 is kInvalidObjectId.
ObjectId next_id = 1;
}  // namespace

ObjectId register_object(Node* node) {
  ObjectId id = next_id++;
  table().emplace(id, node);
  return id;
}

void unregister_object(ObjectId id) { table().erase(id); }

Node* get(ObjectId id) {
  auto it = table().find(id);
  return it == table().end() ? nullptr : it->second;
}

std::uint64_t live_count() { return table().size(); }

}  // namespace engine::object_db
