// The lookout trail: the deck test, the walkway's nodes, the five activities in
// their order with their texts, the prompt, and the marks saved, loaded into a
// game where they were not done and back again.
#include "engine/physics/collision_object_3d.h"
#include "engine/render/label3d.h"
#include "engine/render/mesh_instance3d.h"
#include "island/adventure_growth.h"
#include "island/lookout_trail.h"
#include "island/progression_shop.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Vec3;
using game::AdventureGrowth;
namespace trail = game::lookout_trail;
namespace key = engine::key;

namespace {

class Lookout : public SurvivalScene {
protected:
  game::Survival* begin() {
    game::Survival* g = start();
    ticks(1);
    return g;
  }
  AdventureGrowth* growth() { return game()->adventure; }
  const AdventureGrowth::LookoutActivity& activity(const char* id) {
    for (const auto& a : growth()->lookout_activities)
      if (a.id == id) return a;
    throw std::runtime_error(id);
  }
  // Stands at an activity's point and presses E.
  void use(const char* id) {
    stand(activity(id).at);
    press(key::E);
    ticks(1);
  }
  void stand(const Vec3& at) {
    player()->set_global_position(at);
    player()->velocity = Vec3(0);
  }
  engine::Node3D* named(const char* name) { return growth()->find_child_of<engine::Node3D>(name, true); }
  bool solid(engine::Node* n) {
    for (const auto& c : n->children()) {
      if (auto* b = dynamic_cast<engine::CollisionObject3D*>(c.get()); b && b->collision_layer() != 0) return true;
      if (solid(c.get())) return true;
    }
    return false;
  }
  // The shown state of the three activities that leave a mark.
  std::string shown() {
    return std::string(named("LookoutRepairMarker")->visible() ? "marker " : "") +
           (named("LookoutCacheSite")->visible() && solid(named("LookoutCacheSite")) ? "cache " : "") +
           (named("LookoutTrailMarker")->visible() ? "clue" : "");
  }
};

}  // namespace

TEST(LookoutPath, APointBesideASegmentIsOnTheDeckWithinItsReach) {
  // The middle of segment 0 -> 1, and the segment's horizontal normal.
  const Vec3 a = trail::at(0), b = trail::at(1);
  const Vec3 mid = (a + b) * 0.5f;
  const Vec3 side = glm::normalize(Vec3(-(b.z - a.z), 0.0f, b.x - a.x));
  struct Case {
    float across, below;
    bool on;
  } cases[] = {{0, 0, true}, {3.7f, 2.0f, true}, {3.9f, 0, false}, {1, 2.6f, false}, {-3.7f, -2.4f, true}};
  for (const Case& c : cases)
    EXPECT_EQ(trail::near_lookout_path(mid + side * c.across - Vec3(0, c.below, 0)), c.on)
        << c.across << " across, " << c.below << " below";
  // Beyond the foot the segment parameter stops at 0.
  EXPECT_FALSE(trail::near_lookout_path(a - glm::normalize(b - a) * 5.0f));
  EXPECT_TRUE(trail::near_lookout_path(trail::at(9)));
}

TEST_F(Lookout, TheWalkwayIsBuiltWithItsDeckPlatformSignsAndPosts) {
  begin();
  auto* deck = growth()->find_child_of<engine::MeshInstance3D>("LookoutContinuousDeck", true);
  ASSERT_NE(deck, nullptr);
  EXPECT_EQ(deck->mesh->triangle_count(), 18u);
  for (const Vec3& n : deck->mesh->surfaces[0].normals) EXPECT_GT(n.y, 0.0f) << "every triangle faces up";
  EXPECT_TRUE(solid(deck));
  engine::Node3D* summit = named("LookoutSummitPlatform");
  ASSERT_NE(summit, nullptr);
  EXPECT_NEAR(glm::distance(Vec3(summit->position().x, 0, summit->position().z), Vec3(trail::at(9).x, 0, trail::at(9).z)),
              4.0f, 1e-4f);
  int signs = 0, rails = 0;
  for (const auto& c : named("LookoutTrail")->children()) {
    if (c->name() == "LookoutSign") ++signs;
    if (c->name() == "LookoutRail") ++rails;
  }
  EXPECT_EQ(signs, 2);
  EXPECT_EQ(rails, 18);
  // The player's touch speed cap asks the same test.
  ASSERT_TRUE(player()->near_lookout_path);
  EXPECT_TRUE(player()->near_lookout_path(trail::at(5)));
}

TEST_F(Lookout, TheActivitiesInTheirOrderWithTheirTextsPromptsAndRewards) {
  game::Survival* g = begin();
  auto* prompt = growth()->find_child_of<engine::Label3D>("LookoutPrompt", true);
  ASSERT_NE(prompt, nullptr);
  // Nothing done: the cache waits for the rest stop, and E falls through to the
  // controller's own interaction.
  stand(activity("cache").at);
  ticks(1);
  EXPECT_FALSE(prompt->visible());
  press(key::E);
  ticks(1);
  EXPECT_EQ(g->message, "Move near a precious gem vein, fallen wood, herbs, or the camp workbench.");
  EXPECT_TRUE(growth()->nearest_lookout_interaction(activity("shortcut").at).empty()) << "no shortcut yet";

  // The rest stop.
  g->health = 40;
  player()->stamina = 10;
  stand(activity("rest_stop").at);
  ticks(1);
  EXPECT_TRUE(prompt->visible());
  EXPECT_EQ(prompt->text, "E  Repair rest stop");
  press(key::E);
  ticks(1);
  EXPECT_EQ(g->message, "Lookout rest stop repaired. Health and stamina restored.");
  EXPECT_DOUBLE_EQ(g->health, 100.0);
  EXPECT_FALSE(named("LookoutRepairMarker")->visible());
  EXPECT_TRUE(named("LookoutRestStop")->visible()) << "the shelter stays";

  // The cache with the sword in hand is barred and nothing is saved.
  ASSERT_TRUE(g->save_game());
  const std::string before = read(save_path());
  g->tool = "sword";
  stand(activity("cache").at);
  ticks(1);
  EXPECT_EQ(prompt->text, "E  Equip pickaxe to clear blockage");
  press(key::E);
  EXPECT_EQ(g->message, "The supply cache is barred. Equip your pickaxe (1) to clear the blockage.");
  EXPECT_FALSE(g->save_pending());
  ticks(1);
  EXPECT_EQ(read(save_path()), before);
  EXPECT_FALSE(growth()->lookout_repairs["cache"]);
  // With the pickaxe it opens; the site is hidden and out of every collision, not freed.
  const int herbs = g->inventory["herb"], gold = g->inventory["gold"], medicine = g->inventory["medicine"];
  const engine::ObjectId site = named("LookoutCacheSite")->id();
  g->tool = "pickaxe";
  press(key::E);
  ticks(1);
  EXPECT_EQ(g->message, "Lookout cache opened: +3 herbs, +2 gold, +1 medicine.");
  EXPECT_EQ(g->inventory["herb"], herbs + 3);
  EXPECT_EQ(g->inventory["gold"], gold + 2);
  EXPECT_EQ(g->inventory["medicine"], medicine + 1);
  ticks(1);
  EXPECT_TRUE(engine::object_db::is_alive(site));
  EXPECT_EQ(shown(), "clue");

  // The clue, then the summit.
  use("clue");
  EXPECT_EQ(g->message, "Trail clue found: +1 key and +20 points.");
  EXPECT_EQ(g->inventory["keys"], 1);
  use("summit");
  EXPECT_EQ(g->message, "Lookout reached! Summit return shortcut unlocked. +1 key and +35 points.");
  EXPECT_EQ(g->inventory["keys"], 2);
  EXPECT_EQ(g->progression->points_value, 55);
  EXPECT_TRUE(named("LookoutSummitPlatform")->visible());
  // The shortcut returns the player to the summit every time.
  for (int i = 0; i < 2; ++i) {
    stand(activity("shortcut").at);
    ticks(1);
    EXPECT_EQ(prompt->text, "E  Take summit shortcut");
    press(key::E);
    EXPECT_EQ(g->message, "Lookout shortcut: returned to the summit.");
    EXPECT_EQ(player()->global_position(), trail::at(9) + Vec3(0, 1.3f, 0));
    EXPECT_EQ(player()->velocity, Vec3(0));
    ticks(1);
  }
  EXPECT_EQ(AdventureGrowth::prompt_for("clue"), "E  Read trail clue");
  EXPECT_EQ(AdventureGrowth::prompt_for("summit"), "E  Record summit / unlock return");
  EXPECT_EQ(AdventureGrowth::prompt_for("other"), "E  Interact");
}

TEST_F(Lookout, MarksAreSavedLoadedIntoAGameWhereTheyWereNotDoneAndBack) {
  game::Survival* g = begin();
  ASSERT_TRUE(g->save_game(false, "user://nothing_done.json"));
  EXPECT_EQ(shown(), "marker cache clue");
  use("rest_stop");
  g->tool = "pickaxe";
  use("cache");
  use("clue");
  use("summit");
  EXPECT_EQ(shown(), "");
  ASSERT_TRUE(g->save_game());
  EXPECT_EQ(saved()["adventure"]["lookout_repairs"],
            Json({{"cache", true}, {"clue", true}, {"rest_stop", true}, {"summit", true}}));

  // A new game where nothing was done loads the finished marks.
  std::filesystem::rename(save_path(), path("all_done.json"));
  g = begin();
  EXPECT_EQ(shown(), "marker cache clue");
  ASSERT_TRUE(g->load_game("user://all_done.json"));
  EXPECT_EQ(shown(), "");
  EXPECT_FALSE(growth()->nearest_lookout_interaction(activity("shortcut").at).empty()) << "the shortcut is open";
  // And back: a save where nothing was done shows everything again, the cache solid.
  ASSERT_TRUE(g->load_game("user://nothing_done.json"));
  EXPECT_EQ(shown(), "marker cache clue");
  EXPECT_TRUE(growth()->nearest_lookout_interaction(activity("shortcut").at).empty());
  stand(activity("rest_stop").at);
  press(key::E);
  EXPECT_EQ(g->message, "Lookout rest stop repaired. Health and stamina restored.");
}
