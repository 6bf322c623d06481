// The cave gardens on the main scene: where the plants stand, picking by walking up,
// regrowth after 180 s of unlocked play, and the menu lock stopping the clock.
#include <cmath>
#include <vector>

#include "core/cave_gardens.h"
#include "core/environment_art.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "tests/core/survival_fixture.h"

namespace {

using engine::Node3D;
using engine::Vec3;
using Garden = game::CaveGardens;

class CaveGardensScene : public survival_test::SurvivalScene {
protected:
  Garden* gardens() const { return game()->find_child_of<Garden>("CaveGardens", false); }
  const game::EnvironmentArt* art() const {
    return dynamic_cast<const game::EnvironmentArt*>(tree_->current_scene()->child(0));
  }
  // The player holds still where it is put (the gardens read only its position).
  Garden* begin() {
    start({"--test-mode"});
    player()->set_physics_process(false);
    return gardens();
  }
  // Stands the player at a ground-plane point, `up` metres above the ground.
  void stand_at(float x, float z, float up = 0.1f) {
    player()->set_position({x, float(art()->height_at(x, z)) + up, z});
    player()->velocity = Vec3(0.0f);
  }
  void stand_away() { stand_at(0.0f, 5.0f); }
};

TEST_F(CaveGardensScene, PlantsAndFlowersStandAtBothEndsOfTheCave) {
  start({"--test-mode"});
  Garden* g = gardens();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->parent(), game()) << "created after the island layer, as a 3D node of the controller";
  ASSERT_EQ(g->plants.size(), 12u);
  struct Spot {
    float x, dz;
    const char* name;
  };
  const Spot table[6] = {{-7.0f, -3.5f, "FruitTree"}, {7.0f, 0.0f, "FruitTree"},  {-9.5f, 3.5f, "FruitTree"},
                         {9.5f, -3.5f, "FruitTree"},  {-12.0f, 0.0f, "BerryBush"}, {12.0f, 3.5f, "BerryBush"}};
  for (std::size_t n = 0; n < 12; ++n) {
    SCOPED_TRACE(n);
    const Spot& s = table[n % 6];
    const double z0 = n < 6 ? -12.0 : -190.0;
    const Garden::FruitPlant& p = g->plants[n];
    ASSERT_NE(p.node, nullptr);
    EXPECT_EQ(p.node->name(), s.name);
    const Vec3 at = p.node->global_position();
    EXPECT_FLOAT_EQ(at.x, s.x);
    EXPECT_NEAR(at.z, z0 + s.dz, 1e-5);
    EXPECT_NEAR(at.y, art()->height_at(at.x, at.z), 1e-4);
    auto* visual = p.node->find_child_of<Node3D>("OrchardVisual", false);
    ASSERT_NE(visual, nullptr);
    EXPECT_NEAR(visual->rotation().y, 2.39996f * float(n % 6), 1e-4);
    ASSERT_NE(p.fruit, nullptr);
    EXPECT_EQ(p.fruit->name(), "FruitCluster");
    EXPECT_TRUE(visual->is_ancestor_of(p.fruit));
    EXPECT_EQ(p.timer, 0.0) << "every plant is ripe at start";
    auto* shape = p.node->find_child_of<engine::CollisionShape3D>("TrunkShape");
    if (n % 6 < 4) {
      ASSERT_NE(shape, nullptr) << "fruit trees are solid";
      auto cyl = std::dynamic_pointer_cast<engine::CylinderShape3D>(shape->shape());
      ASSERT_NE(cyl, nullptr);
      EXPECT_FLOAT_EQ(cyl->radius(), 0.22f);
      EXPECT_FLOAT_EQ(cyl->height(), 2.3f);
      EXPECT_FLOAT_EQ(shape->position().y, 1.15f);
    } else {
      EXPECT_EQ(shape, nullptr) << "bushes are walked through";
    }
  }
  // Eight flower patches per garden, just above the ground.
  std::vector<Node3D*> flowers;
  for (const auto& c : g->children())
    if (c->name() == "MeadowFlowers") flowers.push_back(static_cast<Node3D*>(c.get()));
  ASSERT_EQ(flowers.size(), 16u);
  const Vec3 f3 = flowers[3]->position();  // i = 3 of the south garden
  EXPECT_FLOAT_EQ(f3.x, 4.7f + 1.15f * 3.0f);
  EXPECT_NEAR(f3.z, -12.0 - 5.0 + 1.3 * 3, 1e-5);
  EXPECT_NEAR(f3.y, art()->height_at(f3.x, f3.z) + 0.01, 1e-4);
}

TEST_F(CaveGardensScene, WalkingUpPicksARipePlantWhichBearsAgainAfterThreeMinutes) {
  Garden* g = begin();
  ASSERT_NE(g, nullptr);
  Garden::FruitPlant& bush = g->plants[4];  // the berry bush at (-12, -12)
  ASSERT_EQ(bush.node->name(), "BerryBush");
  // Too far across, or too far above: nothing.
  stand_at(-12.0f, -14.05f);
  ticks(1);
  stand_at(-12.0f, -12.0f, 4.5f);
  ticks(1);
  EXPECT_EQ(bush.timer, 0.0);
  EXPECT_TRUE(bush.fruit->visible());

  stand_at(-11.0f, -12.6f);
  ticks(1);
  EXPECT_EQ(bush.timer, Garden::REGROW_SECONDS);
  EXPECT_FALSE(bush.fruit->visible());
  EXPECT_EQ(game()->message, "Picked ripe fruit: +2 food");
  EXPECT_EQ(tree_->get_nodes_in_group("harvest_debris").size(), 1u);
  for (const Garden::FruitPlant& p : g->plants)
    if (&p != &bush) {
      EXPECT_EQ(p.timer, 0.0) << "only the plant walked up to";
    }

  // Standing on it gives nothing more while it regrows.
  game()->message.clear();
  ticks(600);
  EXPECT_TRUE(game()->message.empty());
  EXPECT_NEAR(bush.timer, 170.0, 1e-6);

  stand_away();
  ticks(170 * 60 - 1);
  EXPECT_GT(bush.timer, 0.0);
  EXPECT_FALSE(bush.fruit->visible());
  ticks(1);
  EXPECT_EQ(bush.timer, 0.0);
  EXPECT_TRUE(bush.fruit->visible());
  EXPECT_LT(bush.fruit->scale().x, 0.05f) << "the fruit swells back in from 0.01";
  ticks(60);
  EXPECT_FLOAT_EQ(bush.fruit->scale().x, 1.0f);

  stand_at(-12.0f, -12.0f);
  ticks(1);
  EXPECT_EQ(bush.timer, Garden::REGROW_SECONDS);
  EXPECT_EQ(game()->message, "Picked ripe fruit: +2 food");
}

TEST_F(CaveGardensScene, AnOpenMenuStopsTheTimersAndThePicking) {
  Garden* g = begin();
  ASSERT_NE(g, nullptr);
  Garden::FruitPlant& tree = g->plants[7];  // the north garden's fruit tree at (7, -190)
  stand_at(7.0f, -188.6f);
  ticks(1);
  ASSERT_EQ(tree.timer, Garden::REGROW_SECONDS);

  player()->controls_locked = true;
  ticks(120);
  EXPECT_EQ(tree.timer, Garden::REGROW_SECONDS);
  // A ripe plant beside the player is not picked behind a menu.
  Garden::FruitPlant& other = g->plants[10];  // the north bush at (-12, -190)
  stand_at(-12.0f, -190.0f);
  ticks(1);
  EXPECT_EQ(other.timer, 0.0);

  player()->controls_locked = false;
  ticks(60);
  EXPECT_NEAR(tree.timer, Garden::REGROW_SECONDS - 1.0, 1e-6);
  EXPECT_NEAR(other.timer, Garden::REGROW_SECONDS - 59.0 / 60.0, 1e-6) << "picked on the first free tick";
}

}  // namespace
