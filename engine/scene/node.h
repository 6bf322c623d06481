#pragma once
// The scene tree's node. Children are owned by their parent and kept in order.
//
// Life cycle, when a subtree joins a tree (add_child under a node that is inside it):
//   enter_tree runs top-down (parent before children, children in order), then
//   ready runs bottom-up (children before parent), once per node.
// When a subtree leaves: exit_tree runs bottom-up (last child first, parent last).
// queue_free() frees the node at the end of the current frame.
//
// Per-frame (_process) and fixed-rate (_physics_process, 60 Hz) callbacks are
// opt-in through set_process / set_physics_process and run in tree order.
#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/object_db.h"
#include "engine/input/input_event.h"

namespace engine {

class SceneTree;
class World3D;

class Node {
public:
  enum class ProcessMode { Inherit, Pausable, Always, Disabled };

  explicit Node(std::string name = "Node");
  virtual ~Node();
  Node& operator=(const Node&) = delete;

  // Identity -----------------------------------------------------------------
  ObjectId id() const { return id_; }
  const std::string& name() const { return name_; }
  void set_name(std::string name);
  // Class name for debugging and lookups by kind.
  virtual const char* class_name() const { return "Node"; }
  // What a renderer draws the node as: one virtual call in place of a chain of
  // casts for every node of every frame.
  enum class DrawKind : unsigned char { None, Spatial, Mesh, MultiMesh, Particles, Sprite, Label, OmniLight, DirectionalLight };
  virtual DrawKind draw_kind() const { return DrawKind::None; }

  // Hierarchy ----------------------------------------------------------------
  Node* parent() const { return parent_; }
  // Takes ownership. Runs enter-tree and ready at once when this node is inside a tree.
  Node* add_child(std::unique_ptr<Node> child);
  template <class T, class... A>
  T* add(A&&... args) {
    return static_cast<T*>(add_child(std::make_unique<T>(std::forward<A>(args)...)));
  }
  // Detaches (running exit-tree) and hands ownership back.
  std::unique_ptr<Node> remove_child(Node* child);
  // Detach from the parent and destroy now. Prefer queue_free while the tree is running.
  void free_now();
  void queue_free();
  bool is_queued_for_deletion() const { return queued_free_; }

  std::size_t child_count() const { return children_.size(); }
  Node* child(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  int index_in_parent() const;
  void move_child(Node* child, std::size_t to_index);
  // Changes whenever this subtree's shape or visibility changes: a child added,
  // removed or moved anywhere below, a 3D node below shown or hidden. Stamps are
  // unique in the process (a new node starts with a fresh one), so a cache kept
  // for (node, stamp) never matches another subtree or a later state of this one.
  std::uint64_t subtree_stamp() const { return subtree_stamp_; }
  bool is_ancestor_of(const Node* other) const;

  // First direct child with this name, or with recursive, the first in depth-first order.
  Node* find_child(std::string_view name, bool recursive = true) const;
  // A relative path "A/B/C" ("..", "." allowed). nullptr when missing.
  Node* get_node(std::string_view path) const;
  template <class T>
  T* find_child_of(std::string_view name, bool recursive = true) const {
    return dynamic_cast<T*>(find_child(name, recursive));
  }
  template <class T>
  T* get_node_as(std::string_view path) const {
    return dynamic_cast<T*>(get_node(path));
  }
  // Every descendant of type T, depth-first.
  template <class T>
  void find_all(std::vector<T*>& out) const {
    for (auto& c : children_) {
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
      c->find_all(out);
    }
  }

  // Tree ---------------------------------------------------------------------
  SceneTree* tree() const { return tree_; }
  bool is_inside_tree() const { return tree_ != nullptr; }
  bool is_ready() const { return ready_done_; }
  // The 3D world this node lives in: the nearest ancestor that owns one (an offscreen
  // viewport), else the tree's root world. nullptr outside a tree.
  World3D* world_3d() const;
  // Nodes that own a world (viewports) return it.
  virtual World3D* own_world_3d() { return nullptr; }

  // Groups (kept in insertion order by the tree) -----------------------------
  void add_to_group(const std::string& group);
  void remove_from_group(const std::string& group);
  bool is_in_group(const std::string& group) const;
  const std::vector<std::string>& groups() const { return groups_; }

  // Metadata of any type, copied with the node ------------------------------
  void set_meta(const std::string& key, std::any value) { meta_[key] = std::move(value); }
  bool has_meta(const std::string& key) const { return meta_.count(key) != 0; }
  void remove_meta(const std::string& key) { meta_.erase(key); }
  const std::any* meta_ptr(const std::string& key) const {
    auto it = meta_.find(key);
    return it == meta_.end() ? nullptr : &it->second;
  }
  // The value when present and of type T, else `fallback`.
  template <class T>
  T get_meta(const std::string& key, T fallback = T{}) const {
    if (auto* v = meta_ptr(key))
      if (auto* t = std::any_cast<T>(v)) return *t;
    return fallback;
  }

  // Processing ---------------------------------------------------------------
  void set_process(bool on) { set_step_flag(process_, on); }
  void set_physics_process(bool on) { set_step_flag(physics_process_, on); }
  void set_process_input(bool on) { input_ = on; }
  void set_process_unhandled_input(bool on) { unhandled_input_ = on; }
  bool is_processing() const { return process_; }
  bool is_physics_processing() const { return physics_process_; }
  bool is_processing_input() const { return input_; }
  bool is_processing_unhandled_input() const { return unhandled_input_; }
  void set_process_mode(ProcessMode m) { process_mode_ = m; }
  ProcessMode process_mode() const { return process_mode_; }
  // Whether callbacks run now, given pause and the inherited process mode.
  bool can_process() const;

  // Deep copy of this node and its subtree (names, metadata, groups, properties).
  // Subclasses copy themselves through their copy constructor (VM_NODE_CLASS).
  std::unique_ptr<Node> duplicate() const;

protected:
  // Copies properties only: a copy has a new id, no parent, no children, no tree.
  Node(const Node& other);

  virtual std::unique_ptr<Node> clone_self() const { return std::unique_ptr<Node>(new Node(*this)); }

  virtual void _enter_tree() {}
  virtual void _ready() {}
  virtual void _exit_tree() {}
  virtual void _process(double /*delta*/) {}
  virtual void _physics_process(double /*delta*/) {}
  // Pre-interface handler, then (after the interface) the unhandled handler.
  virtual void _input(InputEvent& /*event*/) {}
  virtual void _unhandled_input(InputEvent& /*event*/) {}
  // A child was added or removed (for containers that lay out children).
  virtual void _child_added(Node* /*child*/) {}
  virtual void _child_removed(Node* /*child*/) {}
  // Called after the node's parent changed or its ancestors moved (3D transforms use it).
  virtual void _parent_changed() {}
  // Gives this node and its ancestors a new subtree stamp.
  void mark_subtree_changed();

private:
  friend class SceneTree;
  void propagate_enter(SceneTree* tree);
  void propagate_ready();
  void propagate_exit();

  ObjectId id_;
  std::string name_;
  Node* parent_ = nullptr;
  SceneTree* tree_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::uint64_t subtree_stamp_;
  std::vector<std::string> groups_;
  std::unordered_map<std::string, std::any> meta_;
  ProcessMode process_mode_ = ProcessMode::Inherit;
  bool process_ = false;
  bool physics_process_ = false;
  bool input_ = false;
  bool unhandled_input_ = false;
  // Nodes in this subtree (this one included) with process_ or physics_process_
  // set: the tree's per-tick walks skip a subtree where it is 0 (a streamed
  // world holds many thousands of nodes that never step).
  std::size_t stepping_below_ = 0;
  void set_step_flag(bool& flag, bool on);
  void add_stepping(std::ptrdiff_t n);
  bool ready_done_ = false;
  bool queued_free_ = false;
};

// The live node with this id as a T, or nullptr (freed, another class, or no id).
template <class T>
T* node_by_id(ObjectId id) {
  return id == kInvalidObjectId ? nullptr : dynamic_cast<T*>(object_db::get(id));
}

// Gives a node subclass its class name and deep-copy support through its copy
// constructor. Members that point at other nodes must not be copied blindly:
// such classes re-resolve them (by path or id) in their own copy constructor.
#define VM_NODE_CLASS(Class)                                                     \
public:                                                                          \
  const char* class_name() const override { return #Class; }                    \
                                                                                 \
protected:                                                                       \
  std::unique_ptr<::engine::Node> clone_self() const override {                  \
    return std::unique_ptr<::engine::Node>(new Class(*this));                    \
  }                                                                              \
                                                                                 \
public:

}  // namespace engine
