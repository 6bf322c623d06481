/*
 * Maintains a tree of nodes in which parents own their children. Attaching or detaching a subtree
 * updates the parent link, then a change stamp and a count of stepping nodes up to the root, and
 * tells the nodes through hooks. Inside a tree, enter, ready and exit passes also run over the
 * subtree and add or drop its groups in the SceneTree. The flags tree_ and ready_done_ keep those
 * passes from handling a node twice.
 */
#include "engine/scene/node.h"

#include <algorithm>
#include <cassert>

#include "engine/scene/scene_tree.h"

namespace engine {

namespace {
std::uint64_t next_stamp() {
  static std::uint64_t last = 0;
  return ++last;
}
}  // namespace

Node::Node(std::string name)
    : id_(object_db::register_object(this)), name_(std::move(name)), subtree_stamp_(next_stamp()) {}

// stepping_below_ restarts at this node's own share, since children are not copied. For a stepping
// source with two stepping children (count 3), the copy starts at 1 and duplicate() brings it back
// to 3 through add_child.
Node::Node(const Node& o)
    : id_(object_db::register_object(this)),
      name_(o.name_),
      subtree_stamp_(next_stamp()),
      groups_(o.groups_),
      meta_(o.meta_),
      process_mode_(o.process_mode_),
      process_(o.process_),
      physics_process_(o.physics_process_),
      input_(o.input_),
      unhandled_input_(o.unhandled_input_),
      stepping_below_(o.process_ || o.physics_process_ ? 1 : 0) {}

Node::~Node() {
  // Children die first, in reverse order, while the parent still exists.
  while (!children_.empty()) children_.pop_back();
  // Destroyed without leaving the tree first (the tree itself going away): drop
  // the group entries so nothing points at us.
  if (tree_) tree_->_node_exiting(this);
  object_db::unregister_object(id_);
}

void Node::set_name(std::string name) { name_ = std::move(name); }

// One stamp serves the node and its ancestors; sibling branches keep theirs, so caches built for
// them stay valid.
void Node::mark_subtree_changed() {
  const std::uint64_t stamp = next_stamp();
  for (Node* at = this; at; at = at->parent_) at->subtree_stamp_ = stamp;
}

void Node::add_stepping(std::ptrdiff_t n) {
  // A negative n wraps in the cast, and the unsigned addition wraps back: 3 plus the cast of -1
  // gives 2.
  for (Node* at = this; at; at = at->parent_) at->stepping_below_ += static_cast<std::size_t>(n);
}

// flag refers to process_ or physics_process_. The count moves only when the node starts or stops
// stepping at all: switching on the second flag adds nothing, and clearing one of two takes
// nothing away.
void Node::set_step_flag(bool& flag, bool on) {
  const bool was = process_ || physics_process_;
  flag = on;
  const bool is = process_ || physics_process_;
  if (was != is) add_stepping(is ? 1 : -1);
}

Node* Node::add_child(std::unique_ptr<Node> child) {
  if (!child) return nullptr;
  assert(child->parent_ == nullptr);
  Node* c = child.get();
  c->parent_ = this;
  children_.push_back(std::move(child));
  mark_subtree_changed();
  if (c->stepping_below_) add_stepping(static_cast<std::ptrdiff_t>(c->stepping_below_));
  c->_parent_changed();
  _child_added(c);
  if (tree_) {
    // The enter pass finishes before the ready pass starts, so _ready sees a subtree already in
    // the tree.
    c->propagate_enter(tree_);
    c->propagate_ready();
  }
  return c;
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& p) { return p.get() == child; });
  if (it == children_.end()) return nullptr;
  // Exit runs while the child is still linked, so its handlers can reach the parent and siblings.
  if (child->tree_) child->propagate_exit();
  // Exit handlers may have reordered children: look again.
  it = std::find_if(children_.begin(), children_.end(), [&](auto& p) { return p.get() == child; });
  std::unique_ptr<Node> out = std::move(*it);
  children_.erase(it);
  mark_subtree_changed();
  if (out->stepping_below_) add_stepping(-static_cast<std::ptrdiff_t>(out->stepping_below_));
  // Cleared before the hook, so a Node3D recomputes its global transform without the old parent.
  out->parent_ = nullptr;
  out->_parent_changed();
  _child_removed(child);
  return out;
}

void Node::free_now() {
  if (parent_) {
    parent_->remove_child(this);  // the returned owner destroys us
    return;
  }
  delete this;
}

void Node::queue_free() {
  if (queued_free_) return;
  queued_free_ = true;
  if (tree_) {
    tree_->_queue_free(this);
  }
}

int Node::index_in_parent() const {
  if (!parent_) return -1;
  for (std::size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return static_cast<int>(i);
  return -1;
}

void Node::move_child(Node* child, std::size_t to) {
  int from = child ? child->index_in_parent() : -1;
  if (from < 0 || child->parent_ != this) return;
  // children_ holds at least child here, so the subtraction cannot wrap. The index counts after
  // removal: moving A to 2 in A B C D gives B C A D.
  to = std::min(to, children_.size() - 1);
  auto owned = std::move(children_[from]);
  children_.erase(children_.begin() + from);
  children_.insert(children_.begin() + static_cast<long>(to), std::move(owned));
  mark_subtree_changed();
}

bool Node::is_ancestor_of(const Node* other) const {
  for (const Node* p = other ? other->parent_ : nullptr; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

Node* Node::find_child(std::string_view name, bool recursive) const {
  // Direct children are compared before any descent, so a direct match wins over a deeper one
  // under an earlier sibling.
  for (auto& c : children_)
    if (c->name_ == name) return c.get();
  if (recursive)
    for (auto& c : children_)
      if (Node* f = c->find_child(name, true)) return f;
  return nullptr;
}

Node* Node::get_node(std::string_view path) const {
  const Node* cur = this;
  while (!path.empty() && cur) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      cur = cur->parent_;
      continue;
    }
    cur = cur->find_child(part, false);
  }
  return const_cast<Node*>(cur);
}

World3D* Node::world_3d() const {
  for (const Node* n = this; n; n = n->parent_)
    if (World3D* w = const_cast<Node*>(n)->own_world_3d()) return w;
  return tree_ ? tree_->root_world() : nullptr;
}

void Node::add_to_group(const std::string& group) {
  if (is_in_group(group)) return;
  groups_.push_back(group);
  if (tree_) tree_->_group_add(this, group);
}

void Node::remove_from_group(const std::string& group) {
  auto it = std::find(groups_.begin(), groups_.end(), group);
  if (it == groups_.end()) return;
  groups_.erase(it);
  if (tree_) tree_->_group_remove(this, group);
}

bool Node::is_in_group(const std::string& group) const {
  return std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

bool Node::can_process() const {
  if (!tree_) return false;
  ProcessMode mode = ProcessMode::Pausable;
  // The nearest mode other than Inherit wins: an Always node under a Disabled parent still runs.
  // If none is set up to the root, Pausable applies.
  for (const Node* n = this; n; n = n->parent_) {
    if (n->process_mode_ != ProcessMode::Inherit) {
      mode = n->process_mode_;
      break;
    }
  }
  switch (mode) {
    case ProcessMode::Disabled:
      return false;
    case ProcessMode::Always:
      return true;
    default:
      return !tree_->is_paused();
  }
}

std::unique_ptr<Node> Node::duplicate() const {
  std::unique_ptr<Node> copy = clone_self();
  for (auto& c : children_) copy->add_child(c->duplicate());
  return copy;
}

void Node::propagate_enter(SceneTree* tree) {
  tree_ = tree;
  tree->_node_entered(this);
  _enter_tree();
  // Index loop: enter handlers may add children.
  for (std::size_t i = 0; i < children_.size(); ++i) {
    Node* c = children_[i].get();
    // A child added by a handler has already entered through add_child; tree_ marks it, so it is
    // not entered twice.
    if (!c->tree_) c->propagate_enter(tree);
  }
}

void Node::propagate_ready() {
  for (std::size_t i = 0; i < children_.size(); ++i) {
    Node* c = children_[i].get();
    if (c->tree_ && !c->ready_done_) c->propagate_ready();
  }
  if (!ready_done_ && tree_) {
    // Set before the call, so a nested pass cannot run _ready again. Leaving the tree does not
    // clear it, so re-entering skips _ready.
    ready_done_ = true;
    _ready();
  }
}

void Node::propagate_exit() {
  for (std::size_t i = children_.size(); i-- > 0;) {
    if (i < children_.size() && children_[i]->tree_) children_[i]->propagate_exit();
  }
  // tree_ stays set through this call, so handlers can still use the tree.
  _exit_tree();
  if (tree_) tree_->_node_exiting(this);
  tree_ = nullptr;
}

}  // namespace engine
