/*
 * Pins down the order in which a SceneTree calls its nodes, and the rules for ownership, groups,
 * timers, scenes, input, transforms and lookup. Many tests attach Probe nodes that write to one
 * shared log, clear the log after setup, drive the tree by hand with step_tick() or push_input(),
 * and compare the whole log, so an extra callback fails as surely as a missing one. Nodes are
 * owned through unique_ptr: add_child takes ownership and remove_child gives it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"

using namespace engine;

namespace {

// Records its life-cycle and callbacks into a shared log.
struct Probe : Node {
  VM_NODE_CLASS(Probe)
public:
  // Borrowed, and used by the callbacks without a null check, so it must be set before the node
  // enters a tree and must outlive the node.
  std::vector<std::string>* log = nullptr;
  Probe(std::string n, std::vector<std::string>* l) : Node(std::move(n)), log(l) {}
  void _enter_tree() override { log->push_back("enter " + name()); }
  void _ready() override { log->push_back("ready " + name()); }
  void _exit_tree() override { log->push_back("exit " + name()); }
  void _process(double) override { log->push_back("process " + name()); }
  void _physics_process(double) override { log->push_back("tick " + name()); }
  void _input(InputEvent& e) override {
    log->push_back("input " + name());
    if (consume_input) e.handled = true;
  }
  void _unhandled_input(InputEvent& e) override {
    log->push_back("unhandled " + name());
    if (consume_unhandled) e.handled = true;
  }
  // When set, the callback logs first and then marks the event handled, so the log still names the
  // node that stopped it.
  bool consume_input = false;
  bool consume_unhandled = false;
};

using Log = std::vector<std::string>;

}  // namespace

TEST(SceneTree, LifeCycleOrderOnAddAndRemove) {
  Log log;  // outlives the tree: exit handlers log while it is destroyed
  SceneTree tree;
  auto a = std::make_unique<Probe>("a", &log);
  // add_child returns the added child, so the chained call puts b1 under b, not under a.
  a->add_child(std::make_unique<Probe>("b", &log))->add_child(std::make_unique<Probe>("b1", &log));
  a->add_child(std::make_unique<Probe>("c", &log));
  EXPECT_TRUE(log.empty()) << "nothing runs outside a tree";
  Node* ap = tree.root()->add_child(std::move(a));
  EXPECT_EQ(log, (Log{"enter a", "enter b", "enter b1", "enter c", "ready b1", "ready b", "ready c", "ready a"}));

  log.clear();
  // The caller now owns the subtree. Exit runs in exact reverse of enter, so a child leaves while
  // its parent is still in place.
  auto detached = tree.root()->remove_child(ap);
  EXPECT_EQ(log, (Log{"exit c", "exit b1", "exit b", "exit a"}));
  EXPECT_FALSE(detached->is_inside_tree());

  log.clear();
  tree.root()->add_child(std::move(detached));
  EXPECT_EQ(log, (Log{"enter a", "enter b", "enter b1", "enter c"})) << "ready runs once per node";
}

TEST(SceneTree, AddChildDuringReadyRunsAtOnce) {
  Log log;  // outlives the tree: exit handlers log while it is destroyed
  SceneTree tree;
  // Its own enter and ready aren't logged, so the log holds just the child's callbacks and the
  // line written after add_child.
  struct Builder : Node {
    Log* log;
    explicit Builder(Log* l) : Node("builder"), log(l) {}
    void _ready() override {
      add_child(std::make_unique<Probe>("made", log));
      // Reached after add_child returns; by then the child must have run both enter and ready,
      // with nothing put off to a later step.
      log->push_back(std::string("after add ") + (find_child("made")->is_ready() ? "ready" : "not ready"));
    }
  };
  tree.root()->add<Builder>(&log);
  EXPECT_EQ(log, (Log{"enter made", "ready made", "after add ready"}));
}

TEST(SceneTree, QueueFreeAtEndOfFrameAndLiveness) {
  Log log;  // outlives the tree: exit handlers log while it is destroyed
  SceneTree tree;
  auto* p = tree.root()->add<Probe>("p", &log);
  p->set_process(true);
  // Taken while the node lives: after the free the pointer dangles, but the id can still be looked
  // up.
  ObjectId id = p->id();
  p->queue_free();
  EXPECT_TRUE(object_db::is_alive(id)) << "freed only at the end of the frame";
  log.clear();
  // The node asked for processing, yet the frame that frees it logs just its exit.
  tree.step_tick();
  EXPECT_FALSE(object_db::is_alive(id));
  EXPECT_EQ(log, (Log{"exit p"})) << "a queued node no longer processes";
  EXPECT_EQ(tree.root()->child_count(), 0u);
}

TEST(SceneTree, GroupsKeepInsertionOrderAndForgetFreedNodes) {
  SceneTree tree;
  auto* a = tree.root()->add<Node>("a");
  auto* b = tree.root()->add<Node>("b");
  auto* c = tree.root()->add<Node>("c");
  c->add_to_group("g");
  a->add_to_group("g");
  b->add_to_group("g");
  // Joining a second time neither adds a duplicate nor moves the node. The order is that of
  // joining (c, a, b), not that of the tree (a, b, c).
  a->add_to_group("g");
  EXPECT_EQ(tree.get_nodes_in_group("g"), (std::vector<Node*>{c, a, b}));
  a->free_now();
  EXPECT_EQ(tree.get_nodes_in_group("g"), (std::vector<Node*>{c, b}));
  // A node outside the tree disappears from the group's list, though it remembers its membership
  // and is listed again on return.
  auto detached = tree.root()->remove_child(b);
  EXPECT_EQ(tree.get_nodes_in_group("g"), (std::vector<Node*>{c}));
  EXPECT_TRUE(detached->is_in_group("g")) << "membership stays with the node";
  Node* back = tree.root()->add_child(std::move(detached));
  EXPECT_EQ(tree.get_nodes_in_group("g"), (std::vector<Node*>{c, back}));
  EXPECT_TRUE(tree.get_nodes_in_group("none").empty());
}

TEST(SceneTree, PauseRespectsProcessModes) {
  Log log;  // outlives the tree: exit handlers log while it is destroyed
  SceneTree tree;
  auto* pausable = tree.root()->add<Probe>("pausable", &log);
  auto* always = tree.root()->add<Probe>("always", &log);
  auto* child_of_always = always->add_child(std::make_unique<Probe>("inherits", &log));
  auto* disabled = tree.root()->add<Probe>("disabled", &log);
  // The casts give the braced list one element type, Node*, which the range-for needs to deduce
  // it.
  for (Node* n : {static_cast<Node*>(pausable), static_cast<Node*>(always), child_of_always, static_cast<Node*>(disabled)})
    n->set_physics_process(true);
  always->set_process_mode(Node::ProcessMode::Always);
  disabled->set_process_mode(Node::ProcessMode::Disabled);
  // Drops the enter and ready entries, so only ticks are compared.
  log.clear();
  tree.step_tick();
  // The child sets no mode and follows its parent's. The disabled node doesn't tick even while the
  // tree is running.
  EXPECT_EQ(log, (Log{"tick pausable", "tick always", "tick inherits"}));
  log.clear();
  tree.set_paused(true);
  tree.step_tick();
  EXPECT_EQ(log, (Log{"tick always", "tick inherits"}));
}

TEST(SceneTree, DeferredCallsTimersAndFrameOrder) {
  Log log;  // outlives the tree: exit handlers log while it is destroyed
  SceneTree tree;
  auto* p = tree.root()->add<Probe>("p", &log);
  p->set_process(true);
  p->set_physics_process(true);
  log.clear();
  tree.call_deferred([&] { log.push_back("deferred 1"); });
  tree.call_deferred([&] {
    log.push_back("deferred 2");
    // Queued while the deferred calls are being run: it still runs in the same step, after those
    // already waiting.
    tree.call_deferred([&] { log.push_back("deferred nested"); });
  });
  tree.step_tick();
  // One step runs the physics callbacks, then the process callbacks, then the deferred calls.
  EXPECT_EQ(log, (Log{"tick p", "process p", "deferred 1", "deferred 2", "deferred nested"}));

  int fired = 0, fired_always = 0, fired_owned = 0;
  tree.create_timer(0.1, [&] { ++fired; });
  // The third argument lets a timer run while the tree is paused; the fourth ties it to a node and
  // drops it when that node is freed.
  tree.create_timer(0.1, [&] { ++fired_always; }, true);
  tree.create_timer(0.05, [&] { ++fired_owned; }, false, p->id());
  // The owner is freed during the paused steps. Its timer can't run down in that time, so it is
  // gone before it could fire.
  p->queue_free();
  tree.set_paused(true);
  tree.step_ticks(12);
  EXPECT_EQ(fired, 0) << "a pausable timer waits while paused";
  EXPECT_EQ(fired_always, 1);
  tree.set_paused(false);
  // Paused ticks don't count towards the plain timer, so it needs its full 0.1 s of ticks from
  // here.
  tree.step_ticks(7);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(fired_owned, 0) << "the owner was freed first";
}

// The per-tick walks pass over subtrees where nothing steps; what does step is
// reached however deep it sits and wherever it moves, in tree order.
TEST(SceneTree, StepsReachDeepNodesThroughMovesAndFlagChanges) {
  Log log;  // outlives the tree: exit handlers log while it is destroyed
  SceneTree tree;
  Node* quiet = tree.root()->add<Node>("quiet");
  Node* branch = tree.root()->add<Node>("branch");
  Node* mid = branch->add<Node>("mid");
  auto* deep = mid->add<Probe>("deep", &log);
  auto* late = tree.root()->add<Probe>("late", &log);
  for (int i = 0; i < 3; ++i) quiet->add<Node>("q" + std::to_string(i));
  // Returns the log of a single step. Clearing first hides the enter, ready and exit entries that
  // moving nodes around has left.
  auto step = [&] {
    log.clear();
    tree.step_tick();
    return log;
  };
  EXPECT_EQ(step(), Log{});
  deep->set_physics_process(true);
  late->set_process(true);
  // The physics walk covers the whole tree before the process walk begins.
  EXPECT_EQ(step(), (Log{"tick deep", "process late"}));
  // The stepping subtree moves under the quiet node: still reached, in its new place.
  std::unique_ptr<Node> moved = branch->remove_child(mid);
  // The detached node keeps its flag, but a subtree outside the tree isn't stepped.
  EXPECT_EQ(step(), (Log{"process late"}));
  quiet->add_child(std::move(moved));
  EXPECT_EQ(step(), (Log{"tick deep", "process late"}));
  // A node with both flags counts once: clearing one keeps it, clearing both drops it.
  deep->set_process(true);
  // The process flag is set before the physics flag is cleared, so the node never stops stepping
  // in between.
  deep->set_physics_process(false);
  EXPECT_EQ(step(), (Log{"process deep", "process late"}));
  deep->set_process(false);
  EXPECT_EQ(step(), (Log{"process late"}));
  // A copy of a stepping subtree steps too.
  deep->set_physics_process(true);
  auto copy = mid->duplicate();
  // The copy needs its log before it is added, because entering the tree already writes to it.
  // Child 0 is the copy of deep.
  static_cast<Probe*>(copy->child(0))->log = &log;
  copy->set_name("copy");
  branch->add_child(std::move(copy));
  // The copied probe is also named deep, so the entry appears twice: once under quiet, once under
  // branch.
  EXPECT_EQ(step(), (Log{"tick deep", "tick deep", "process late"}));
  late->queue_free();
  // This step only lets the queued node go; the next one shows that the other two still tick
  // without it.
  tree.step_tick();
  EXPECT_EQ(step(), (Log{"tick deep", "tick deep"}));
}

TEST(SceneTree, SceneChangeAtEndOfFrameKeepsRootMetadata) {
  int built = 0;
  // Registration is static, so scenes can be registered before a tree exists. The builder runs
  // once for each time the scene is made, which built counts.
  SceneTree::register_scene("test/a", [&] {
    ++built;
    return std::make_unique<Node>("A");
  });
  SceneTree::register_scene("test/b", [] { return std::make_unique<Node>("B"); });
  SceneTree tree;
  // Takes effect at once, unlike change_scene, which waits for the end of the frame.
  ASSERT_TRUE(tree.set_current_scene("test/a"));
  // Stored on the root, which stays when scenes are swapped, and not on the scene, which is freed.
  tree.root()->set_meta("fresh_start", true);
  ObjectId first = tree.current_scene()->id();
  EXPECT_TRUE(tree.change_scene("test/b"));
  EXPECT_EQ(tree.current_scene()->name(), "A") << "not before the end of the frame";
  tree.step_tick();
  EXPECT_EQ(tree.current_scene()->name(), "B");
  EXPECT_FALSE(object_db::is_alive(first));
  tree.change_scene("test/a");
  tree.step_tick();
  tree.reload_current_scene();
  tree.step_tick();
  // Built by set_current_scene, by the change back and by the reload, which makes a new scene
  // instead of reusing the old one.
  EXPECT_EQ(built, 3);
  // The old scenes are gone, not piled up beside the current one.
  EXPECT_EQ(tree.root()->child_count(), 1u);
  EXPECT_TRUE(tree.root()->get_meta<bool>("fresh_start"));
  // An unknown name is refused straight away by the return value.
  EXPECT_FALSE(tree.change_scene("test/unknown"));
}

TEST(SceneTree, InputPipelineOrderAndHandledStops) {
  Log log;  // outlives the tree: exit handlers log while it is destroyed
  SceneTree tree;
  auto* a = tree.root()->add<Probe>("a", &log);
  auto* a1 = a->add_child(std::make_unique<Probe>("a1", &log));
  auto* b = tree.root()->add<Probe>("b", &log);
  for (Node* n : {static_cast<Node*>(a), a1, static_cast<Node*>(b)}) {
    n->set_process_input(true);
    n->set_process_unhandled_input(true);
  }
  // Runs between the two node stages: after every _input and before any _unhandled_input.
  tree.set_gui_input_handler([&](InputEvent&) { log.push_back("gui"); });
  log.clear();
  tree.push_input(InputEvent::key_event(key::E, true));
  // Reverse tree order: last-added and deepest first.
  EXPECT_EQ(log, (Log{"input b", "input a1", "input a", "gui", "unhandled b", "unhandled a1", "unhandled a"}));

  log.clear();
  // b comes before a1 and still sees the event. Once a1 has handled it, a, the interface and the
  // whole unhandled stage are skipped.
  static_cast<Probe*>(a1)->consume_input = true;
  tree.push_input(InputEvent::key_event(key::E, false));
  EXPECT_EQ(log, (Log{"input b", "input a1"}));

  log.clear();
  static_cast<Probe*>(a1)->consume_input = false;
  // Replaces the earlier handler. Marking the event handled here stops it before the unhandled
  // stage.
  tree.set_gui_input_handler([&](InputEvent& e) {
    log.push_back("gui");
    e.handled = true;
  });
  tree.push_input(InputEvent::key_event(key::E, true));
  EXPECT_EQ(log, (Log{"input b", "input a1", "input a", "gui"}));
}

TEST(SceneTree, InputObserversSeeEveryEventFirstAndLeaveWithTheirOwner) {
  Log log;  // before the tree: its nodes write to the log until the tree is gone
  SceneTree tree;
  auto* a = tree.root()->add<Probe>("a", &log);
  a->set_process_input(true);
  // If observers ran after the nodes, the event would arrive already handled and be logged as
  // such.
  a->consume_input = true;
  auto* owner = tree.root()->add<Node>("owner");
  tree.on_input_observed(owner->id(), [&](const InputEvent& e) {
    log.push_back(e.handled ? "observed handled" : "observed");
  });
  log.clear();
  tree.push_input(InputEvent::key_event(key::E, true));
  EXPECT_EQ(log, (Log{"observed", "input a"})) << "before any handler, even one that stops the event";
  log.clear();
  // Freeing the owner removes the observer, so no unsubscribe call is needed.
  owner->free_now();
  tree.push_input(InputEvent::key_event(key::E, false));
  EXPECT_EQ(log, (Log{"input a"}));
}

TEST(SceneTree, ActionsJustPressedPerTick) {
  SceneTree tree;
  Input& in = tree.input();
  in.action_add_event("jump", InputEvent::key_event(key::SPACE, true));
  in.action_add_event("jump", InputEvent::key_event(key::SPACE, true));
  EXPECT_EQ(in.action_events("jump").size(), 1u) << "the same binding is not added twice";
  std::vector<bool> seen;
  // Adds two values per tick: just pressed, then held.
  struct Watcher : Node {
    std::vector<bool>* seen;
    explicit Watcher(std::vector<bool>* s) : seen(s) { set_physics_process(true); }
    void _physics_process(double) override {
      seen->push_back(tree()->input().is_action_just_pressed("jump"));
      seen->push_back(tree()->input().is_action_pressed("jump"));
    }
  };
  tree.root()->add<Watcher>(&seen);
  tree.push_input(InputEvent::key_event(key::SPACE, true));
  // An echo is the key repeating while held; it must not count as a new press.
  tree.push_input(InputEvent::key_event(key::SPACE, true, /*echo=*/true));
  tree.step_ticks(2);
  // Both ticks see the key held, but just pressed is true in the first only, since it lasts a
  // single tick.
  EXPECT_EQ(seen, (std::vector<bool>{true, true, false, true}));
  seen.clear();
  tree.push_input(InputEvent::key_event(key::SPACE, false));
  tree.step_tick();
  EXPECT_EQ(seen, (std::vector<bool>{false, false}));
  // Code can hold and release an action with no key event at all.
  in.action_press("jump");
  EXPECT_TRUE(in.is_action_pressed("jump"));
  in.action_release("jump");
  EXPECT_FALSE(in.is_action_pressed("jump"));
  tree.notify_focus(false);
  EXPECT_FALSE(in.is_key_pressed(key::SPACE));
}

TEST(Node3D, GlobalTransformFollowsAncestorsAndVisibility) {
  SceneTree tree;
  auto* a = tree.root()->add<Node3D>("a");
  // A plain Node beside b. It isn't on the path from a to c, so it takes no part in c's transform.
  auto* mid = a->add_child(std::make_unique<Node>("plain"));
  auto* b = static_cast<Node3D*>(a->add_child(std::make_unique<Node3D>("b")));
  auto* c = static_cast<Node3D*>(b->add_child(std::make_unique<Node3D>("c")));
  (void)mid;
  b->set_position({1, 0, 0});
  c->set_position({0, 0, -2});
  EXPECT_NEAR(glm::distance(c->global_position(), Vec3(1, 0, -2)), 0.0f, 1e-5f);
  a->set_rotation({0, static_cast<float>(M_PI / 2), 0});  // quarter turn left about +Y
  // A quarter turn about +Y maps (x, z) to (z, -x), so (1, 0, -2) becomes (-2, 0, -1).
  EXPECT_NEAR(glm::distance(c->global_position(), Vec3(-2, 0, -1)), 0.0f, 1e-5f);
  // Only c's local transform changes: it is worked out so that c lands on the point despite the
  // turned parent.
  c->set_global_position({5, 5, 5});
  EXPECT_NEAR(glm::distance(c->global_position(), Vec3(5, 5, 5)), 0.0f, 1e-4f);
  a->set_scale({2, 2, 2});
  // b's local (1, 0, 0) is doubled to (2, 0, 0) by the scale, then turned to (0, 0, -2).
  EXPECT_NEAR(glm::distance(b->global_position(), Vec3(0, 0, -2)), 0.0f, 1e-5f);

  EXPECT_TRUE(c->is_visible_in_tree());
  a->hide();
  // Visibility in the tree depends on the ancestors too, while the node's own flag stays as it
  // was.
  EXPECT_FALSE(c->is_visible_in_tree());
  EXPECT_TRUE(c->visible());
  a->show();
  // Scaling a has moved c, so it is put back first; the target then lies straight along -Z.
  c->set_global_position({5, 5, 5});
  c->look_at({5, 5, 0});
  // Normalised because the ancestor's scale of 2 may lengthen the global axes.
  EXPECT_NEAR(glm::distance(glm::normalize(c->global_transform().forward()), Vec3(0, 0, -1)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(c->global_position(), Vec3(5, 5, 5)), 0.0f, 1e-4f);
}

// Renderers keep a subtree's walk while its stamp holds: every change of shape or
// visibility below a node gives it and its ancestors a new stamp, and nothing else does.
TEST(Node, SubtreeStampChangesWithShapeAndVisibilityBelow) {
  SceneTree tree;
  auto* top = tree.root()->add<Node3D>("top");
  auto* left = top->add<Node3D>("left");
  auto* leaf = left->add<Node3D>("leaf");
  auto* right = top->add<Node3D>("right");
  auto* other = right->add<Node3D>("other");
  struct Case {
    const char* what;
    std::function<void()> change;
    bool changes;  // the stamps of leaf's ancestors
  };
  // The cases run in order on the same nodes and lean on one another: the removal needs the child
  // just added, and showing changes something only after the hide.
  const std::vector<Case> cases = {
      {"child added", [&] { leaf->add<Node>("new"); }, true},
      {"child removed", [&] { leaf->find_child("new", false)->free_now(); }, true},
      {"child moved", [&] { left->add<Node>("second"); left->move_child(leaf, 1); }, true},
      {"hidden", [&] { leaf->hide(); }, true},
      {"shown", [&] { leaf->show(); }, true},
      {"moved in space", [&] { leaf->set_position(Vec3(1, 2, 3)); }, false},
      {"renamed", [&] { leaf->set_name("renamed"); }, false},
      {"shown while shown", [&] { leaf->show(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken again before each case, so a change is measured against the state the previous case
    // left.
    const std::uint64_t root0 = tree.root()->subtree_stamp(), top0 = top->subtree_stamp(),
                        left0 = left->subtree_stamp(), right0 = right->subtree_stamp(),
                        other0 = other->subtree_stamp();
    c.change();
    // Compares the fact of a change with the expected one, so a needless new stamp fails as well
    // as a missing one.
    EXPECT_EQ(tree.root()->subtree_stamp() != root0, c.changes);
    EXPECT_EQ(top->subtree_stamp() != top0, c.changes);
    EXPECT_EQ(left->subtree_stamp() != left0, c.changes);
    EXPECT_EQ(right->subtree_stamp(), right0);  // a sibling's subtree keeps its stamp
    EXPECT_EQ(other->subtree_stamp(), other0);
  }
  // A new node (a copy too) never starts with a stamp an earlier node had.
  const std::uint64_t latest = tree.root()->subtree_stamp();
  // Stamps only grow, so a value kept from an earlier node can't match a new one by accident.
  EXPECT_GT(top->add<Node>("fresh")->subtree_stamp(), latest);
  EXPECT_GT(top->duplicate()->subtree_stamp(), tree.root()->subtree_stamp());
}

TEST(Node, DuplicateCopiesSubtreeMetadataAndGroups) {
  SceneTree tree;
  auto* a = tree.root()->add<Node3D>("a");
  a->set_meta("base_scale", Vec3(2, 3, 4));
  a->add_to_group("solid_rocks");
  auto* b = static_cast<Node3D*>(a->add_child(std::make_unique<Node3D>("b")));
  b->set_position({1, 2, 3});
  b->set_meta("hits", 3);
  // The copy starts outside the tree. It carries the group name but is listed in the tree's group
  // only after add_child.
  auto copy = a->duplicate();
  auto* copy_b = copy->get_node_as<Node3D>("b");
  ASSERT_NE(copy_b, nullptr);
  // Contents are copied but identity isn't: the copy gets an id of its own.
  EXPECT_NE(copy->id(), a->id());
  EXPECT_EQ(copy->get_meta<Vec3>("base_scale"), Vec3(2, 3, 4));
  EXPECT_EQ(copy_b->get_meta<int>("hits"), 3);
  EXPECT_EQ(copy_b->position(), Vec3(1, 2, 3));
  // The copy keeps the concrete class even though duplicate() is called on a base-level interface.
  EXPECT_EQ(std::string(copy->class_name()), "Node3D");
  tree.root()->add_child(std::move(copy));
  EXPECT_EQ(tree.get_nodes_in_group("solid_rocks").size(), 2u);
  EXPECT_EQ(a->get_meta<int>("missing", 7), 7);
  // The stored value is an int, so asking for a string gives the fallback instead of a conversion,
  // just as a missing key does.
  EXPECT_EQ(b->get_meta<std::string>("hits", "wrong type"), "wrong type");
}

TEST(Node, PathLookup) {
  SceneTree tree;
  auto* a = tree.root()->add<Node>("a");
  auto* b = a->add_child(std::make_unique<Node>("b"));
  auto* c = b->add_child(std::make_unique<Node>("c"));
  EXPECT_EQ(a->get_node("b/c"), c);
  // Each .. climbs one parent: from c to b, then to a.
  EXPECT_EQ(c->get_node("../.."), a);
  EXPECT_EQ(a->get_node("b/missing"), nullptr);
  EXPECT_EQ(a->find_child("c"), c);
  // With false the search stops at direct children, and c is a grandchild.
  EXPECT_EQ(a->find_child("c", false), nullptr);
}
