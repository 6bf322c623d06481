// The overhead display on a real creature body: its colliders grow in the physics
// world with the creature's size, once, however often the display runs.
#include <gtest/gtest.h>

#include "core/enemy_levels.h"
#include "core/enemy_vitals.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/shape_3d.h"
#include "engine/render/camera3d.h"
#include "engine/render/label3d.h"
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

// A scaled creature stands on the ground: its capsule, raised by half its height,
// grows from the body's feet, so the bottom stays at the body's origin.
TEST(EnemyVitalsScene, ScaledCollidersKeepTheirBottomAtTheFeet) {
  struct Case {
    int level;
    float scale;  // the raptor's model scale at that level
  };
  for (const Case c : {Case{1, 1.55f}, Case{15, 2.18f}}) {
    SCOPED_TRACE(c.level);
    engine::SceneTree tree;
    auto* world = tree.root()->add<engine::Node3D>("World");
    auto* body = world->add<engine::CharacterBody3D>("Raptor");
    auto* shape = body->add<engine::CollisionShape3D>("Collision", std::make_shared<engine::CapsuleShape3D>(0.32f, 1.3f));
    shape->set_position({0.0f, 0.65f, 0.0f});
    engine::PhysicsSpace* space = engine::PhysicsSpace::of(world);
    game::EnemyState state;
    state.body = body->id();
    game::enemy_levels::apply(state, c.level, "raptor");
    for (int i = 0; i < 3; ++i) {
      ev::display(body, state, "");
      tree.step_tick();
    }
    EXPECT_NEAR(shape->position().y, 0.65f * c.scale, 1e-5);
    EXPECT_EQ(shape->get_meta<engine::Vec3>(ev::BASE_OFFSET_META), engine::Vec3(0.0f, 0.65f, 0.0f));
    const engine::RayHit up = space->intersect_ray({0.0f, -5.0f, 0.0f}, {0.0f, 5.0f, 0.0f});
    ASSERT_TRUE(up.hit);
    EXPECT_NEAR(up.point.y, 0.0f, 0.02f) << "the collider's bottom is at the feet";
    const engine::RayHit down = space->intersect_ray({0.0f, 5.0f, 0.0f}, {0.0f, -5.0f, 0.0f});
    EXPECT_NEAR(down.point.y, 1.3f * c.scale, 0.02f);
  }
}

// The overhead "Lv. N" is small and sharp at any view size: a line of at most 3 % of
// the view's height, with one text pixel per screen pixel at every distance.
TEST(EnemyVitalsScene, TheLevelTitleIsSmallAndSharpOnScreen) {
  engine::SceneTree tree;
  auto* world = tree.root()->add<engine::Node3D>("World");
  auto* camera = world->add<engine::Camera3D>("Camera");
  camera->fov = 70.0f;
  camera->make_current();
  auto* body = world->add<engine::Node3D>("Raptor");
  game::EnemyState state;
  game::enemy_levels::apply(state, 3, "raptor");
  for (const float height : {648.0f, 1080.0f, 360.0f}) {
    SCOPED_TRACE(height);
    world->world_3d()->get_or_create<engine::ViewportInfo>().size = {height * 16.0f / 9.0f, height};
    ev::display(body, state, "");
    auto* title = body->find_child("EnemyVitals", false)->find_child_of<engine::Label3D>("Title", false);
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->fixed_size && title->billboard);
    EXPECT_LE(title->font_size, 0.03f * height);
    EXPECT_GE(title->font_size, 0.025f * height);
    // Seen from d metres the line covers font_size x pixel_size x d of a view that is
    // 2 tan(fov / 2) x d high: exactly font_size screen pixels.
    const float view_metres_at_1m = 2.0f * std::tan(glm::radians(70.0f) / 2.0f);
    EXPECT_NEAR(title->font_size * title->pixel_size / view_metres_at_1m * height, title->font_size, 1e-3);
    EXPECT_LE(title->outline_size * 4, title->font_size) << "a thin outline";
  }
}
