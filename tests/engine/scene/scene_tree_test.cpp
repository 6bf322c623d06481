/*
 * Checks the order of enter, ready and exit on a parent with two children, using a node that logs
 * its own callbacks.
 */
#include <gtest/gtest.h>

#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"

using namespace engine;

TEST(SceneTreeSmoke, AddChildRunsEnterAndReady) {
  SceneTree tree;
  struct Probe : Node {
    std::vector<std::string>* log;
    Probe(std::string n, std::vector<std::string>* l) : Node(std::move(n)), log(l) {}
    void _enter_tree() override { log->push_back("enter " + name()); }
    void _ready() override { log->push_back("ready " + name()); }
    void _exit_tree() override { log->push_back("exit " + name()); }
  };
  std::vector<std::string> log;
  auto a = std::make_unique<Probe>("a", &log);
  // Built outside the tree, so no callback runs until the parent is attached.
  a->add_child(std::make_unique<Probe>("b", &log));
  a->add_child(std::make_unique<Probe>("c", &log));
  Node* ap = tree.root()->add_child(std::move(a));
  // Parents enter before their children but become ready after them; exit reverses the enter
  // order.
  EXPECT_EQ(log, (std::vector<std::string>{"enter a", "enter b", "enter c", "ready b", "ready c", "ready a"}));
  log.clear();
  ap->free_now();
  EXPECT_EQ(log, (std::vector<std::string>{"exit c", "exit b", "exit a"}));
}
