#pragma once
// Where tree builders hand each new choppable tree to the tree-chopping record. By
// default the tree goes to tree_chopping::register_tree; a test may put another
// function in its place.
#include <functional>
#include <utility>

#include "core/tree_chopping.h"

namespace engine {
class Node3D;
}

namespace game::tree_chopping_hook {

using RegisterFn = std::function<void(engine::Node3D& tree)>;

inline RegisterFn& register_fn() {
  static RegisterFn fn;
  return fn;
}

// An empty function puts the tree-chopping record back.
inline void set_register(RegisterFn fn) { register_fn() = std::move(fn); }

// Called right after a tree's holder joined "choppable_trees".
inline void register_tree(engine::Node3D& tree) {
  if (const RegisterFn& fn = register_fn())
    fn(tree);
  else
    tree_chopping::register_tree(tree);
}

}  // namespace game::tree_chopping_hook
