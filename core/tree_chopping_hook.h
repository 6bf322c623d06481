#pragma once
// Where tree builders hand each new choppable tree to the tree-chopping record. The
// record's module installs the functions; until it does, a tree simply stays standing.
#include <functional>
#include <utility>

namespace engine {
class Node3D;
}

namespace game::tree_chopping_hook {

using RegisterFn = std::function<void(engine::Node3D& tree)>;

inline RegisterFn& register_fn() {
  static RegisterFn fn;
  return fn;
}

// An empty function removes the hook.
inline void set_register(RegisterFn fn) { register_fn() = std::move(fn); }

// Called right after a tree's holder joined "choppable_trees".
inline void register_tree(engine::Node3D& tree) {
  if (const RegisterFn& fn = register_fn()) fn(tree);
}

// Writing a tree's hit count straight into the shared record (a pine saved as
// felled); installed by the same module.
using RecordFn = std::function<void(engine::Node3D& tree, int hits)>;

inline RecordFn& record_fn() {
  static RecordFn fn;
  return fn;
}

inline void set_record(RecordFn fn) { record_fn() = std::move(fn); }

inline void record_hits(engine::Node3D& tree, int hits) {
  if (const RecordFn& fn = record_fn()) fn(tree, hits);
}

}  // namespace game::tree_chopping_hook
