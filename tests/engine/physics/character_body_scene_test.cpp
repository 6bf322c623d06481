// Character bodies moving over triangle meshes, stepped tick by tick.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/static_body_3d.h"
#include "engine/scene/scene_tree.h"
#include "tests/support/physics_fixtures.h"

using namespace engine;

namespace {

using test_support::Walker;
constexpr float kRadius = test_support::kWalkerRadius;
constexpr float kHeight = test_support::kWalkerHeight;

StaticBody3D* add_ground(Node* parent, std::vector<Vec3> faces, const std::string& name = "Ground") {
  auto* body = parent->add<StaticBody3D>(name);
  body->add<CollisionShape3D>("Shape", std::make_shared<TriangleMeshShape3D>(std::move(faces)));
  return body;
}

StaticBody3D* add_box(Node* parent, const Vec3& at, const Vec3& size, const std::string& name = "Box") {
  auto* body = parent->add<StaticBody3D>(name);
  body->set_position(at);
  body->add<CollisionShape3D>("Shape", std::make_shared<BoxShape3D>(size));
  return body;
}

std::vector<Vec3> flat(float half = 40.0f) {
  return test_support::grid_triangles(-half, -half, 32, 32, half / 16.0f, [](float, float) { return 0.0f; });
}

// A ramp rising along +x from x = 0 at `degrees`, flat before it.
std::vector<Vec3> ramp(float degrees) {
  const float k = std::tan(degrees * 3.14159265f / 180.0f);
  return test_support::grid_triangles(-20.0f, -4.0f, 80, 16, 0.5f,
                                      [k](float x, float) { return x > 0.0f ? x * k : 0.0f; });
}

struct World {
  SceneTree tree;
  Node3D* root = tree.root()->add<Node3D>("World");
  PhysicsSpace* space() { return PhysicsSpace::of(root); }
  Walker* walker(const Vec3& at) {
    auto w = std::make_unique<Walker>();
    w->set_position(at);
    return static_cast<Walker*>(root->add_child(std::move(w)));
  }
};

}  // namespace

TEST(CharacterBody, FallsLandsAndStaysOnFlatGround) {
  World w;
  add_ground(w.root, flat());
  Walker* c = w.walker({0.0f, 3.0f, 0.0f});
  int landed_at = -1;
  for (int i = 0; i < 120; ++i) {
    w.tree.step_tick();
    if (landed_at < 0 && c->is_on_floor()) landed_at = i;
  }
  // A 3 m fall at 9.8 m/s² takes about 0.78 s (47 ticks).
  EXPECT_NEAR(landed_at, 47, 3);
  EXPECT_TRUE(c->is_on_floor());
  EXPECT_FALSE(c->is_on_wall());
  EXPECT_FALSE(c->is_on_ceiling());
  EXPECT_NEAR(c->global_position().y, 0.0f, 0.01f);
  EXPECT_NEAR(c->velocity().y, 0.0f, 0.2f);  // only this tick's gravity
  EXPECT_GT(c->get_floor_normal().y, 0.99f);
  EXPECT_FALSE(c->slide_collisions().empty());
  EXPECT_EQ(c->slide_collisions()[0].collider, w.root->find_child("Ground"));
}

TEST(CharacterBody, WalksAtSetSpeedWithoutLeavingTheFloor) {
  World w;
  add_ground(w.root, flat());
  Walker* c = w.walker({0.0f, 0.0f, 0.0f});
  w.tree.step_ticks(10);
  ASSERT_TRUE(c->is_on_floor());
  c->walk = {4.5f, 0.0f, 0.0f};
  c->floor_ticks = c->ticks = 0;
  const Vec3 start = c->global_position();
  w.tree.step_ticks(60);
  EXPECT_NEAR(c->global_position().x - start.x, 4.5f, 0.05f);
  EXPECT_NEAR(c->global_position().z, 0.0f, 1e-3f);
  EXPECT_NEAR(c->global_position().y, 0.0f, 0.01f);
  EXPECT_EQ(c->floor_ticks, c->ticks);
  EXPECT_NEAR(c->get_real_velocity().x, 4.5f, 0.05f);
}

TEST(CharacterBody, SlidesAlongAWallAndReportsIt) {
  World w;
  add_ground(w.root, flat());
  // A wall whose face is the plane x = 3.
  add_box(w.root, {3.5f, 1.5f, 0.0f}, {1.0f, 3.0f, 30.0f}, "Wall");
  Walker* c = w.walker({0.0f, 0.0f, 0.0f});
  w.tree.step_ticks(5);
  c->walk = {4.0f, 0.0f, 2.0f};
  w.tree.step_ticks(60);
  // Stopped by the face (minus the capsule radius) while still sliding along z.
  EXPECT_NEAR(c->global_position().x, 3.0f - kRadius, 0.02f);
  EXPECT_GT(c->global_position().z, 1.9f);  // 2 m/s along the wall for 1 s (less the approach)
  EXPECT_TRUE(c->is_on_wall());
  EXPECT_TRUE(c->is_on_floor());
  EXPECT_NEAR(c->get_wall_normal().x, -1.0f, 0.01f);
  bool wall_listed = false;
  for (auto& k : c->slide_collisions()) wall_listed |= k.collider && k.collider->name() == "Wall";
  EXPECT_TRUE(wall_listed);
  // The push into the wall is gone from the velocity.
  EXPECT_NEAR(c->velocity().x, 0.0f, 1e-3f);
}

TEST(CharacterBody, ClimbsWalkableSlopesAndNotSteepOnes) {
  struct Case {
    float degrees;
    bool climbs;
  };
  for (const Case k : {Case{20.0f, true}, Case{38.0f, true}, Case{55.0f, false}, Case{70.0f, false}}) {
    SCOPED_TRACE(k.degrees);
    World w;
    add_ground(w.root, ramp(k.degrees));
    Walker* c = w.walker({-2.0f, 0.0f, 0.0f});
    w.tree.step_ticks(5);
    c->walk = {3.0f, 0.0f, 0.0f};
    w.tree.step_ticks(120);
    const float x = c->global_position().x;
    const float rad = k.degrees * 3.14159265f / 180.0f;
    if (k.climbs) {
      // The round foot touches the slope off its axis, which stands it a little higher.
      const float ground = x * std::tan(rad) + kRadius * (1.0f / std::cos(rad) - 1.0f);
      EXPECT_GT(x, 2.0f);
      EXPECT_NEAR(c->global_position().y, ground, 0.02f);
      EXPECT_TRUE(c->is_on_floor());
      EXPECT_FALSE(c->is_on_wall());
    } else {
      EXPECT_LT(c->global_position().y, 0.35f);  // no further than the capsule's round foot lifts it
      EXPECT_TRUE(c->is_on_wall());
    }
  }
}

TEST(CharacterBody, SlidesDownASlopeSteeperThanTheFloorAngle) {
  World w;
  add_ground(w.root, ramp(60.0f));
  // Dropped onto the steep face: not floor, so gravity takes it down the slope.
  Walker* c = w.walker({5.0f, 5.0f * std::tan(60.0f * 3.14159265f / 180.0f) + 0.2f, 0.0f});
  const Vec3 start = c->global_position();
  w.tree.step_ticks(120);
  EXPECT_LT(c->global_position().y, start.y - 0.5f);
  EXPECT_LT(c->global_position().x, start.x - 0.2f);
  EXPECT_FALSE(c->is_on_floor());

  // The same slope counts as floor once the floor angle allows it: the body stays.
  World w2;
  add_ground(w2.root, ramp(60.0f));
  Walker* d = w2.walker(start);
  d->set_floor_max_angle(65.0f * 3.14159265f / 180.0f);
  w2.tree.step_ticks(30);
  const Vec3 rest = d->global_position();
  w2.tree.step_ticks(60);
  EXPECT_TRUE(d->is_on_floor());
  EXPECT_NEAR(glm::length(d->global_position() - rest), 0.0f, 0.01f);
}

TEST(CharacterBody, SnapsToTheFloorWalkingDownAGentleSlope) {
  // Walking down 15 degrees at 6 m/s drops 2.7 cm per tick: more than gravity
  // pulls in one tick, so only snapping keeps the body on the floor.
  struct Case {
    float snap;
    bool always_on_floor;
  };
  for (const Case k : {Case{0.3f, true}, Case{0.0f, false}}) {
    SCOPED_TRACE(k.snap);
    World w;
    add_ground(w.root, test_support::grid_triangles(-10.0f, -2.0f, 80, 8, 0.5f, [](float x, float) {
                 return -x * std::tan(15.0f * 3.14159265f / 180.0f);
               }));
    Walker* c = w.walker({0.0f, 0.2f, 0.0f});
    c->set_floor_snap_length(k.snap);
    w.tree.step_ticks(30);
    ASSERT_TRUE(c->is_on_floor());
    c->walk = {6.0f, 0.0f, 0.0f};
    c->floor_ticks = c->ticks = 0;
    w.tree.step_ticks(60);
    EXPECT_EQ(c->floor_ticks == c->ticks, k.always_on_floor) << c->floor_ticks << " of " << c->ticks;
    if (k.always_on_floor) {
      const float x = c->global_position().x;
      EXPECT_NEAR(c->global_position().y, -x * std::tan(15.0f * 3.14159265f / 180.0f), 0.02f);
    }
  }
}

TEST(CharacterBody, FollowsARollingHeightField) {
  World w;
  add_ground(w.root, test_support::grid_triangles(-50.0f, -50.0f, 40, 40, 2.5f, test_support::rolling_height));
  Walker* c = w.walker({-40.0f, test_support::rolling_height(-40.0f, -30.0f) + 0.5f, -30.0f});
  w.tree.step_ticks(30);
  c->walk = {4.0f, 0.0f, 3.0f};
  c->floor_ticks = c->ticks = 0;
  float worst = 0.0f;
  for (int i = 0; i < 300; ++i) {
    w.tree.step_tick();
    const Vec3 p = c->global_position();
    worst = std::max(worst, std::abs(p.y - test_support::rolling_height(p.x, p.z)));
  }
  EXPECT_GT(c->global_position().x, -21.0f);  // 20 m walked, less what the slopes take
  EXPECT_LT(worst, 0.08f);  // the mesh is flat between its corners
  EXPECT_GE(c->floor_ticks, c->ticks - 2);
}

TEST(CharacterBody, StopsRisingAtACeiling) {
  World w;
  add_ground(w.root, flat());
  add_box(w.root, {0.0f, 3.0f, 0.0f}, {6.0f, 0.5f, 6.0f}, "Roof");  // underside at 2.75
  Walker* c = w.walker({0.0f, 0.0f, 0.0f});
  w.tree.step_ticks(3);
  c->set_velocity({0.0f, 8.0f, 0.0f});  // a jump that would rise 3.2 m
  bool hit_ceiling = false;
  for (int i = 0; i < 30; ++i) {
    w.tree.step_tick();
    hit_ceiling |= c->is_on_ceiling();
    EXPECT_LE(c->global_position().y + kHeight, 2.75f + 0.01f);
  }
  EXPECT_TRUE(hit_ceiling);
}

TEST(CharacterBody, TeleportPlacesWithZeroVelocity) {
  World w;
  add_ground(w.root, flat());
  Walker* c = w.walker({0.0f, 0.0f, 0.0f});
  c->walk = {3.0f, 0.0f, 0.0f};
  w.tree.step_ticks(10);
  c->walk = Vec3(0.0f);
  ASSERT_TRUE(c->teleport({10.0f, 2.0f, -5.0f}));
  EXPECT_EQ(c->global_position(), Vec3(10.0f, 2.0f, -5.0f));
  EXPECT_EQ(c->velocity(), Vec3(0.0f));
  EXPECT_FALSE(c->is_on_floor());
  // Queries see it at once.
  RayHit hit = w.space()->intersect_ray({10.0f, 5.0f, -5.0f}, {10.0f, -1.0f, -5.0f});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider, c);
  EXPECT_NEAR(hit.point.y, 2.0f + kHeight, 0.01f);
  w.tree.step_ticks(60);
  EXPECT_TRUE(c->is_on_floor());
  EXPECT_NEAR(c->global_position().x, 10.0f, 1e-4f);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(c->teleport({nan, 0.0f, 0.0f}));
  EXPECT_FALSE(c->teleport({0.0f, std::numeric_limits<float>::infinity(), 0.0f}));
  EXPECT_NEAR(c->global_position().x, 10.0f, 1e-4f);
}

TEST(CharacterBody, NonFiniteInputNeverReachesThePhysics) {
  World w;
  add_ground(w.root, flat());
  Walker* c = w.walker({1.0f, 0.0f, 2.0f});
  w.tree.step_ticks(5);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();

  EXPECT_FALSE(c->set_velocity({nan, 0.0f, 0.0f}));
  EXPECT_EQ(c->velocity(), Vec3(0.0f));
  EXPECT_FALSE(c->set_velocity({0.0f, -inf, 0.0f}));
  EXPECT_EQ(c->velocity(), Vec3(0.0f));

  // A walker whose own arithmetic goes bad keeps standing where it was.
  c->walk = {inf, 0.0f, 0.0f};
  w.tree.step_ticks(3);
  EXPECT_TRUE(std::isfinite(c->global_position().x));
  EXPECT_NEAR(c->global_position().x, 1.0f, 1e-4f);
  c->walk = Vec3(0.0f);

  // A non-finite position put on the node is taken back to the last valid one.
  c->set_position({nan, 0.0f, 0.0f});
  RayHit hit = w.space()->intersect_ray({1.0f, 5.0f, 2.0f}, {1.0f, -1.0f, 2.0f});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider, c);
  EXPECT_NEAR(c->global_position().x, 1.0f, 1e-4f);
  w.tree.step_ticks(3);
  EXPECT_TRUE(c->is_on_floor());

  // Non-finite queries find nothing and do not disturb the space.
  EXPECT_FALSE(w.space()->intersect_ray({nan, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}));
  EXPECT_FALSE(w.space()->cast_sphere(0.2f, {0.0f, 1.0f, 0.0f}, {0.0f, -inf, 0.0f}).hit);
  Transform3D bad = Transform3D::from_position({0.0f, nan, 0.0f});
  EXPECT_TRUE(w.space()->intersect_shape(SphereShape3D(1.0f), bad).empty());
  EXPECT_TRUE(w.space()->intersect_ray({1.0f, 5.0f, 2.0f}, {1.0f, -1.0f, 2.0f}));
}

TEST(CharacterBody, RecoversFromOverlapWithoutTunnelling) {
  World w;
  add_ground(w.root, flat());
  // Spawned half a metre into a box: pushed out over a few moves, upward here.
  add_box(w.root, {0.0f, 0.25f, 0.0f}, {4.0f, 0.5f, 4.0f}, "Step");
  Walker* c = w.walker({0.0f, 0.1f, 0.0f});
  w.tree.step_ticks(30);
  EXPECT_NEAR(c->global_position().y, 0.5f, 0.02f);
  EXPECT_TRUE(c->is_on_floor());

  // Settled bodies skip the overlap test until something is placed: a box put
  // into this one, or another body moved onto it by code, still pushes it out.
  Walker* d = w.walker({6.0f, 0.0f, 0.0f});
  w.tree.step_ticks(10);
  ASSERT_NEAR(d->global_position().y, 0.0f, 0.01f);
  auto* crate = w.root->add<StaticBody3D>("Crate");
  crate->add<CollisionShape3D>("Shape", std::make_shared<BoxShape3D>(Vec3(1.0f, 0.6f, 1.0f)));
  crate->set_position({6.0f, 0.2f, 0.0f});  // top at 0.5, inside the capsule's foot
  w.tree.step_ticks(10);
  EXPECT_NEAR(d->global_position().y, 0.5f, 0.02f);
  crate->set_position({6.0f, 0.35f, 0.0f});  // moved up into it by code
  w.tree.step_ticks(10);
  EXPECT_NEAR(d->global_position().y, 0.65f, 0.02f);
}

TEST(CharacterBody, BodiesCollideWithEachOtherUnlessExcepted) {
  for (bool excepted : {false, true}) {
    SCOPED_TRACE(excepted);
    World w;
    add_ground(w.root, flat());
    Walker* below = w.walker({0.0f, 0.0f, 0.0f});
    Walker* above = w.walker({0.0f, 3.0f, 0.0f});
    if (excepted) below->add_collision_exception_with(above);
    w.tree.step_ticks(90);
    EXPECT_NEAR(above->global_position().y, excepted ? 0.0f : kHeight, 0.02f);
    EXPECT_TRUE(above->is_on_floor());
    EXPECT_EQ(above->has_collision_exception_with(below->id()), false);
    EXPECT_EQ(below->has_collision_exception_with(above->id()), excepted);
  }
}

TEST(CharacterBody, MaskAndLayerDecideWhatStopsIt) {
  struct Case {
    std::uint32_t ground_layer, body_mask;
    bool lands;
  };
  for (const Case k : {Case{1, 1, true}, Case{1u << 2, 1, false}, Case{1u << 2, 1u << 2, true}, Case{1, 0, false},
                       Case{0, kAllLayers, false}}) {
    SCOPED_TRACE(testing::Message() << k.ground_layer << " " << k.body_mask);
    World w;
    add_ground(w.root, flat())->set_collision_layer(k.ground_layer);
    Walker* c = w.walker({0.0f, 1.0f, 0.0f});
    c->set_collision_mask(k.body_mask);
    w.tree.step_ticks(60);
    EXPECT_EQ(c->is_on_floor(), k.lands);
    if (k.lands)
      EXPECT_NEAR(c->global_position().y, 0.0f, 0.01f);
    else
      EXPECT_LT(c->global_position().y, -1.0f);
  }
}

TEST(CharacterBody, LayerChangesAtRunTimeTakeEffectAtOnce) {
  World w;
  StaticBody3D* ground = add_ground(w.root, flat());
  Walker* c = w.walker({0.0f, 0.0f, 0.0f});
  w.tree.step_ticks(10);
  ASSERT_TRUE(c->is_on_floor());
  EXPECT_EQ(w.space()->active_body_count(), 2u);
  // Layer 0 takes the ground out of the space: the body falls through.
  ground->set_collision_layer(0);
  EXPECT_EQ(w.space()->active_body_count(), 1u);
  EXPECT_FALSE(ground->is_in_physics());
  w.tree.step_ticks(20);
  EXPECT_LT(c->global_position().y, -0.2f);
  EXPECT_FALSE(c->is_on_floor());
  ground->set_collision_layer_value(1, true);
  EXPECT_TRUE(ground->is_in_physics());
  EXPECT_TRUE(ground->collision_layer_value(1));
  EXPECT_FALSE(ground->collision_layer_value(2));
  EXPECT_FALSE(ground->collision_layer_value(0));  // not a layer number
  EXPECT_FALSE(ground->collision_layer_value(33));
}

TEST(CharacterBody, DuplicateBuildsItsOwnBody) {
  World w;
  add_ground(w.root, flat());
  Walker* c = w.walker({0.0f, 0.0f, 0.0f});
  c->set_collision_layer(1u | (1u << 4));
  c->set_floor_snap_length(0.4f);
  w.tree.step_ticks(5);
  auto copy = c->duplicate();
  auto* d = dynamic_cast<CharacterBody3D*>(copy.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->collision_layer(), c->collision_layer());
  EXPECT_EQ(d->floor_snap_length(), 0.4f);
  EXPECT_EQ(d->space(), nullptr);  // no physics until it enters a tree
  d->set_position({6.0f, 2.0f, 0.0f});
  w.root->add_child(std::move(copy));
  EXPECT_EQ(d->space(), c->space());
  EXPECT_EQ(w.space()->active_body_count(), 3u);
  // Each answers where it is.
  EXPECT_EQ(w.space()->intersect_ray({6.0f, 9.0f, 0.0f}, {6.0f, -1.0f, 0.0f}).collider, d);
  EXPECT_EQ(w.space()->intersect_ray({0.0f, 9.0f, 0.0f}, {0.0f, -1.0f, 0.0f}).collider, c);
  // The copy's shape is its own: disabling it leaves the original solid.
  d->find_child_of<CollisionShape3D>("Collision")->set_disabled(true);
  EXPECT_EQ(w.space()->intersect_ray({6.0f, 9.0f, 0.0f}, {6.0f, -1.0f, 0.0f}).collider->name(), "Ground");
  EXPECT_EQ(w.space()->intersect_ray({0.0f, 9.0f, 0.0f}, {0.0f, -1.0f, 0.0f}).collider, c);
  // Freed, it leaves the space.
  d->free_now();
  EXPECT_EQ(w.space()->body_count(), 2u);
}
