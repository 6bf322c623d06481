// Choppable trees on the main scene: targeting, felling for wood, the record that
// outlives scenes and saves, and what a restart clears.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "core/tree_chopping.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "tests/core/survival_fixture.h"

namespace {

namespace chop = game::tree_chopping;
using engine::Json;
using engine::Node3D;
using engine::Vec3;

// Tests aim the player with stand or stand_before, hit with strike, and then read the outcome from
// three places: the tree's "hits" and "felled" metadata, the record in chop::saved_hits(), and the
// save file. The record is shared by the whole process and keyed by world position, so it lives on
// when a scene and its nodes are gone.
class TreeChopping : public survival_test::SurvivalScene {
protected:
  // Palms get the same keys in each scene, so hits left in the record would carry over into the
  // next test.
  void TearDown() override {
    SurvivalScene::TearDown();
    chop::clear();
  }

  std::vector<Node3D*> palms() const {
    std::vector<Node3D*> out;
    // The group holds other trees as well, hence the name filter. The cast is unchecked and relies
    // on a node called "Palm" being a Node3D.
    for (engine::Node* n : tree_->get_nodes_in_group(chop::GROUP))
      if (n->name() == "Palm") out.push_back(static_cast<Node3D*>(n));
    return out;
  }
  // The node dies with its scene, so after a reload or a new start this must be called again
  // instead of keeping the old pointer.
  Node3D* first_palm() const {
    auto p = palms();
    return p.empty() ? nullptr : p[0];
  }

  // A tree of our own under the controller, with a trunk body, registered as builders do.
  Node3D* add_tree(float x, float z) {
    auto* t = game()->add<Node3D>("TestTree");
    // Position, trunk and metadata come before registration, which looks the tree up by its world
    // position and may switch its shape off at once.
    t->set_position({x, 0.0f, z});
    auto* body = t->add<engine::StaticBody3D>("Trunk");
    body->add<engine::CollisionShape3D>("Shape", std::make_shared<engine::CylinderShape3D>(0.2f, 2.0f));
    t->add_to_group(chop::GROUP);
    chop::register_tree(*t);
    return t;
  }
  // A tree without a shape counts as not solid.
  static bool solid(const Node3D* t) {
    auto* s = t->find_child_of<engine::CollisionShape3D>("Shape");
    return s && !s->disabled();
  }

  // Stands the player at (x, z) facing the ground-plane point (tx, tz).
  void stand(float x, float z, float tx, float tz) {
    player()->set_position({x, player()->position().y, z});
    // Yaw 0 looks along -z. Standing at (0, -5) and facing (0, -10) gives atan2(0, 5) = 0; a
    // target straight towards +x gives a quarter turn the other way, -pi/2.
    player()->yaw = static_cast<float>(std::atan2(-(tx - x), -(tz - z)));
  }
  // Stands on the tree's +z side, so the player looks along -z; 1.5 is inside the default reach of
  // 2.
  void stand_before(const Node3D* t, float distance = 1.5f) {
    const Vec3 p = t->global_position();
    stand(p.x, p.z + distance, p.x, p.z);
  }
  bool strike(double reach = 2.0) { return chop::strike(*game(), reach); }
};

TEST_F(TreeChopping, TenHitsFellATreeForSixWoodAndItStaysDown) {
  start();
  Node3D* palm = first_palm();
  ASSERT_NE(palm, nullptr);
  const std::string key = chop::key(*palm);
  stand_before(palm);
  const int wood = game()->inventory["wood"];
  for (int hit = 1; hit <= 9; ++hit) {
    ASSERT_TRUE(strike()) << hit;
    EXPECT_EQ(palm->get_meta<int>("hits"), hit);
    // Each hit goes into the record at once, not only the last one, so partly chopped trees are
    // remembered too.
    EXPECT_EQ(chop::saved_hits()[key], hit);
    ticks(12);  // the shake settles
    EXPECT_TRUE(palm->visible());
    // The tilt has to return to zero after each shake, or nine hits would leave the palm leaning.
    EXPECT_FLOAT_EQ(palm->rotation().z, 0.0f);
  }
  EXPECT_EQ(game()->inventory["wood"], wood);
  EXPECT_FALSE(game()->save_pending()) << "only a felled tree saves";

  ASSERT_TRUE(strike());
  EXPECT_TRUE(palm->get_meta<bool>("felled"));
  EXPECT_EQ(game()->inventory["wood"], wood + 6);
  EXPECT_EQ(game()->message, "Tree felled! +6 wood. Use Build to refine it into planks.");
  EXPECT_TRUE(game()->save_pending());
  // The wood and the felled flag come with the tenth hit, while the palm stays visible until the
  // fall has played out. Visibility therefore does not tell whether a tree is felled.
  EXPECT_TRUE(palm->visible()) << "it tips over first";
  ticks(60);
  EXPECT_FALSE(palm->visible());
  // The fall ends at 1.5 radians, slightly short of a quarter turn.
  EXPECT_NEAR(palm->rotation().z, 1.5f, 1e-4);
  EXPECT_EQ(saved()["progression"]["tree_hits"][key], 10);

  stand_before(palm);
  EXPECT_FALSE(strike()) << "nothing left to chop there";
  EXPECT_EQ(game()->inventory["wood"], wood + 6);
}

TEST_F(TreeChopping, TheNearestShownStandingTreeInFrontWithinReachIsStruck) {
  start({"--test-mode"});
  // The player at (0, -5) looks along -z; reach 2 m. Palms stand at |x| >= 9.
  struct Case {
    const char* what;
    float dx, dz;
    bool struck;
  };
  // 60 and 65 degrees in radians. Both trees stand 1.5 away, well within reach, so only the angle
  // decides, and the edge of the striking cone lies between the two.
  const float c60 = std::cos(1.0472f), s60 = std::sin(1.0472f);
  const float c65 = std::cos(1.1345f), s65 = std::sin(1.1345f);
  const Case cases[] = {
      {"ahead", 0.0f, -1.5f, true},
      {"behind", 0.0f, 1.5f, false},
      {"beyond reach", 0.0f, -2.5f, false},
      {"exactly at reach", 0.0f, -2.0f, false},
      {"60 degrees off", 1.5f * s60, -1.5f * c60, true},
      {"65 degrees off", 1.5f * s65, -1.5f * c65, false},
      {"under the player", 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node3D* t = add_tree(c.dx, -5.0f + c.dz);
    stand(0.0f, -5.0f, 0.0f, -10.0f);
    EXPECT_EQ(strike(), c.struck);
    EXPECT_EQ(t->get_meta<int>("hits"), c.struck ? 1 : 0);
    // Freed at once, so that the tree of one case cannot take the strike meant for the next.
    t->free_now();
  }

  stand(0.0f, -5.0f, 0.0f, -10.0f);
  // The far tree is 1.8 away and the other two are sqrt(0.25 + 1) = 1.12 away, so all three are in
  // reach and distance decides first, then registration order.
  Node3D* far = add_tree(0.0f, -6.8f);
  Node3D* near = add_tree(0.5f, -6.0f);
  Node3D* twin = add_tree(-0.5f, -6.0f);  // as near as `near`, but registered later
  ASSERT_TRUE(strike());
  EXPECT_EQ(near->get_meta<int>("hits"), 1);
  EXPECT_EQ(twin->get_meta<int>("hits"), 0);
  EXPECT_EQ(far->get_meta<int>("hits"), 0);
  // A hidden tree is passed over.
  near->hide();
  // With both nearer trees hidden, the strike has to fall through to the far one.
  twin->hide();
  ASSERT_TRUE(strike());
  EXPECT_EQ(far->get_meta<int>("hits"), 1);
}

TEST_F(TreeChopping, FelledAndPathReservedTreesAreHiddenAndNotSolid) {
  start({"--test-mode"});
  stand(0.0f, -5.0f, 0.0f, -10.0f);
  Node3D* t = add_tree(0.0f, -6.5f);
  EXPECT_TRUE(solid(t));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(strike());
  EXPECT_FALSE(solid(t)) << "a felled trunk no longer blocks";

  // The walking routes reserve a tree on a path before it is registered.
  auto* reserved = game()->add<Node3D>("PathTree");
  reserved->set_position({0.3f, 0.0f, -6.0f});
  auto* body = reserved->add<engine::StaticBody3D>("Trunk");
  body->add<engine::CollisionShape3D>("Shape", std::make_shared<engine::CylinderShape3D>(0.2f, 2.0f));
  // Must be set before register_tree, which hides the tree and turns off its trunk on account of
  // it.
  reserved->set_meta("path_reserved", true);
  reserved->add_to_group(chop::GROUP);
  chop::register_tree(*reserved);
  EXPECT_FALSE(reserved->visible());
  EXPECT_FALSE(solid(reserved));
  // The tree is about 1.04 away and some 17 degrees off the line of sight, so distance and angle
  // would both allow a hit; the reservation alone prevents it.
  EXPECT_FALSE(strike()) << "a path-reserved tree cannot be chopped";

  // A record without the felled tree stands it up again, solid; the reserved one stays down.
  chop::restore(Json::object(), tree_.get());
  EXPECT_TRUE(t->visible());
  EXPECT_TRUE(solid(t));
  // Restoring has to undo everything felling changed: visibility, the trunk's shape, the flag, the
  // count and the tilt.
  EXPECT_FALSE(t->get_meta<bool>("felled"));
  EXPECT_EQ(t->get_meta<int>("hits"), 0);
  EXPECT_FLOAT_EQ(t->rotation().z, 0.0f);
  EXPECT_FALSE(reserved->visible());
  EXPECT_FALSE(solid(reserved));
  ticks(60);  // the interrupted fall does not hide it afterwards
  EXPECT_TRUE(t->visible());
}

TEST_F(TreeChopping, AKeyIsTheWorldPositionToTheHundredth) {
  start({"--test-mode"});
  auto* chunk = game()->add<Node3D>("Chunk");
  chunk->set_position({100.0f, 0.0f, -200.0f});
  auto* t = chunk->add<Node3D>("Pine");
  t->set_position({-109.004f, 0.5f, 217.256f});
  // The parent's offset is included: 100 - 109.004 gives -9.00 and -200 + 217.256 gives 17.26.
  EXPECT_EQ(chop::key(*t), "-9.00,0.50,17.26");
  // Exactly printf's "%.2f": ties, negatives near zero and large values round alike.
  for (float v : {0.125f, -0.125f, 0.375f, 2.675f, -0.001f, -0.0f, 0.005f, 1998.995f, -1999.994f, 123456.789f}) {
    // Taking the chunk's position off puts the tree at about v in the world. Float rounding may
    // shift it slightly, so the expected text is made from the position read back, not from v.
    t->set_position(Vec3(v, -v, v * 3.0f) - chunk->position());
    const Vec3 p = t->global_position();
    char expected[160];
    // Keys are written into saves, so the text has to match to the character: "-0.00" and "0.00"
    // would be two different trees.
    std::snprintf(expected, sizeof expected, "%.2f,%.2f,%.2f", double(p.x), double(p.y), double(p.z));
    EXPECT_EQ(chop::key(*t), expected) << v;
  }
}

TEST_F(TreeChopping, PalmsAreRegisteredWhenTheSceneryIsBuilt) {
  // A palm recorded as felled before the scenery is built comes up down.
  {
    start({"--test-mode"});
    Node3D* palm = first_palm();
    ASSERT_NE(palm, nullptr);
    for (Node3D* p : palms()) {
      // The fallbacks of -1 here and true below are values a fresh tree never has, so they show up
      // if registration did not set the metadata.
      EXPECT_EQ(p->get_meta<int>("hits", -1), 0);
      EXPECT_FALSE(p->get_meta<bool>("felled", true));
    }
    // Only the record is changed, not the standing palms; it takes effect when the next scene
    // registers its trees.
    chop::saved_hits()[chop::key(*palm)] = 10;
    chop::saved_hits()[chop::key(*palms()[1])] = 4;
  }
  start({"--test-mode"});
  auto p = palms();
  ASSERT_GE(p.size(), 2u);
  EXPECT_FALSE(p[0]->visible());
  EXPECT_TRUE(p[0]->get_meta<bool>("felled"));
  EXPECT_TRUE(p[1]->visible());
  EXPECT_EQ(p[1]->get_meta<int>("hits"), 4);
}

TEST_F(TreeChopping, TheRecordOutlivesSceneChangesUntilARestart) {
  start({"--test-mode"});
  const std::string key = chop::key(*first_palm());
  stand_before(first_palm());
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(strike());
  EXPECT_FALSE(has_save()) << "nothing saved: only the record remembers";

  tree_->reload_current_scene();
  ticks(1);
  // The rebuilt palm is a new node at the same place, and the equal key is what ties it to its
  // record.
  EXPECT_EQ(chop::key(*first_palm()), key);
  EXPECT_FALSE(first_palm()->visible());
  EXPECT_TRUE(first_palm()->get_meta<bool>("felled"));

  // Capturing has to begin before the request, so that the question lands in this list.
  std::vector<game::ConfirmRequest>& asked = capture_confirmations();
  game()->request_restart();
  ASSERT_EQ(asked.size(), 1u);
  // The request alone only asks; running the callback is what restarts the game and empties the
  // record.
  asked[0].on_confirm();
  ticks(1);
  EXPECT_TRUE(chop::saved_hits().empty());
  EXPECT_TRUE(first_palm()->visible());
  EXPECT_EQ(first_palm()->get_meta<int>("hits"), 0);
}

TEST_F(TreeChopping, TheSaveCarriesTheRecordAndALoadAppliesIt) {
  start();
  Node3D* palm = first_palm();
  const std::string felled_key = chop::key(*palm);
  const std::string other_key = chop::key(*palms()[1]);
  stand_before(palm);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(strike());
  stand_before(palms()[1]);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(strike());
  ASSERT_TRUE(game()->save_game());
  using Record = std::map<std::string, int>;
  const Json written = saved()["progression"]["tree_hits"];
  EXPECT_EQ(written.get<Record>(), (Record{{felled_key, 10}, {other_key, 3}}));

  // A new process: the record is empty until the start-up loads the save.
  chop::clear();
  start();
  EXPECT_FALSE(first_palm()->visible());
  EXPECT_TRUE(first_palm()->get_meta<bool>("felled"));
  EXPECT_EQ(palms()[1]->get_meta<int>("hits"), 3);
  ASSERT_TRUE(game()->save_game());
  // Loading and saving again must give back the same record, neither losing nor adding hits.
  EXPECT_EQ(saved()["progression"]["tree_hits"], written);

  // Saved counts are checked: reals truncate, out-of-range clamps, wrong types drop.
  Json doc = saved();
  doc["progression"]["tree_hits"] = {{felled_key, 3.9},     {other_key, 250},      {"1.00,2.00,3.00", -4},
                                     {"4.00,5.00,6.00", "10"}, {std::string(80, '9'), 10}};
  write_save(doc);
  ASSERT_TRUE(game()->load_game());
  EXPECT_TRUE(first_palm()->visible()) << "3 hits: standing again";
  EXPECT_EQ(first_palm()->get_meta<int>("hits"), 3);
  EXPECT_FALSE(palms()[1]->visible());
  // 3.9 becomes 3, 250 becomes 10 and -4 becomes 0, while the text "10" and the 80-character key
  // are left out. A key that matches no tree is still kept.
  EXPECT_EQ(chop::saved_hits(), (Record{{"1.00,2.00,3.00", 0}, {other_key, 10}, {felled_key, 3}}));
  // A document without the record stands every tree.
  doc.erase("progression");
  write_save(doc);
  ASSERT_TRUE(game()->load_game());
  EXPECT_TRUE(chop::saved_hits().empty());
  // Trees kept off the walking routes stay down whatever the record says.
  for (Node3D* p : palms()) {
    // Palms without the flag were never reserved, so a missing value counts as false.
    if (!p->get_meta<bool>("path_reserved", false)) {
      EXPECT_TRUE(p->visible());
    }
  }
}

TEST_F(TreeChopping, ASavedFelledPineLoadsDownAndEntersTheRecord) {
  start();
  Json doc = game()->build_document();
  // The felled state is stored with the planted tree itself, and loading has to turn it into a
  // full count of 10 in the record.
  doc["planted_trees"] = Json::array({{{"x", 3.0}, {"z", -6.0}, {"age", 80.0}, {"angle", 0.0}, {"felled", true}},
                                      {{"x", 6.0}, {"z", -6.0}, {"age", 80.0}, {"angle", 0.0}, {"felled", false}}});
  write_save(doc);
  ASSERT_TRUE(game()->load_game());
  ASSERT_EQ(game()->planted_trees.size(), 2u);
  Node3D* down = game()->planted_trees[0].node;
  Node3D* up = game()->planted_trees[1].node;
  EXPECT_FALSE(down->visible());
  EXPECT_TRUE(down->get_meta<bool>("felled"));
  EXPECT_EQ(chop::saved_hits()[chop::key(*down)], 10);
  EXPECT_TRUE(up->visible());
  EXPECT_EQ(up->get_meta<int>("hits", -1), 0) << "planted pines are registered too";
  // 1.5 in front of the standing pine; the felled one, 3 to the side, is out of reach.
  stand(6.0f, -4.5f, 6.0f, -6.0f);
  EXPECT_TRUE(strike());
  EXPECT_EQ(up->get_meta<int>("hits"), 1);
}

}  // namespace
