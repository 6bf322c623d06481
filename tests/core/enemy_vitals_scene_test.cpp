// The overhead display on a real creature body: its colliders grow in the physics
// world with the creature's size, once, however often the display runs.
#include <gtest/gtest.h>

#include "core/enemy_levels.h"
#include "core/enemy_vitals.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/scene/scene_tree.h"

namespace ev = game::enemy_vitals;

TEST(EnemyVitalsScene, CollidersGrowInThePhysicsWorldWithoutCompounding) {
  engine::SceneTree tree;
  auto* world = tree.root()->add<engine::Node3D>("World");
  auto* body = world->add<engine::CharacterBody3D>("Raptor");
  body->add<engine::CollisionShape3D>("Collision", std::make_shared<engine::SphereShape3D>(0.5f));
  engine::PhysicsSpace* space = engine::PhysicsSpace::of(world);
  ASSERT_NE(space, nullptr);

  auto hits_at = [&](float x) { return space->intersect_ray({x, 5.0f, 0.0f}, {x, -5.0f, 0.0f}).collider != nullptr; };
  EXPECT_TRUE(hits_at(0.4f));
  EXPECT_FALSE(hits_at(0.8f));

  game::EnemyState state;
  state.body = body->id();
  game::enemy_levels::apply(state, 50, "raptor");  // model scale 2.2: radius 1.1
  for (int i = 0; i < 10; ++i) {
    ev::prepare(state);
    ev::update(state, 1.0 / 60.0, 0.0);
    ev::display(state.body_node(), state, "Ember Raptor");
    tree.step_tick();
  }
  EXPECT_TRUE(hits_at(0.8f));
  EXPECT_TRUE(hits_at(1.05f));
  EXPECT_FALSE(hits_at(1.3f));
  EXPECT_TRUE(body->find_child_of<engine::Node3D>("EnemyVitals", false)->visible());
}
