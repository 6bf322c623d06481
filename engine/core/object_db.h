#pragma once
// Object ids that never repeat, and a liveness lookup for them. A game that keeps
// the id of a node (instead of a pointer) can ask whether it still exists.
#include <cstdint>

namespace engine {

class Node;

using ObjectId = std::uint64_t;
inline constexpr ObjectId kInvalidObjectId = 0;

namespace object_db {
ObjectId register_object(Node* node);
void unregister_object(ObjectId id);
// The live node with this id, or nullptr once it has been freed.
Node* get(ObjectId id);
inline bool is_alive(ObjectId id) { return get(id) != nullptr; }
std::uint64_t live_count();
}  // namespace object_db

}  // namespace engine
