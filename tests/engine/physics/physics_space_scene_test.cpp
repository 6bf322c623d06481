// Queries, shapes, layers and spaces of the physics, in a headless tree.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/spring_arm_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/scene/scene_tree.h"
#include "tests/support/physics_fixtures.h"

using namespace engine;

namespace {

StaticBody3D* add_body(Node* parent, const std::string& name, const Vec3& at, std::shared_ptr<Shape3D> shape) {
  auto* body = parent->add<StaticBody3D>(name);
  body->set_position(at);
  body->add<CollisionShape3D>("Shape", std::move(shape));
  return body;
}

// A node owning its own 3D world, like an offscreen preview viewport.
class PreviewWorld : public Node3D {
public:
  using Node3D::Node3D;
  World3D* own_world_3d() override { return &world; }
  World3D world;
};

struct Scene {
  SceneTree tree;
  Node3D* root = tree.root()->add<Node3D>("World");
  PhysicsSpace& space() { return *PhysicsSpace::of(root); }
  RayHit down(float x, float z, std::uint32_t mask = kAllLayers, const std::vector<ObjectId>& exclude = {}) {
    return space().intersect_ray({x, 50.0f, z}, {x, -50.0f, z}, mask, exclude);
  }
};

}  // namespace

TEST(PhysicsQueries, RayReportsFirstHitWithPointAndNormal) {
  Scene s;
  auto* low = add_body(s.root, "Low", {0, 0, 0}, std::make_shared<BoxShape3D>(Vec3(4, 2, 4)));  // top at 1
  auto* high = add_body(s.root, "High", {0, 5, 0}, std::make_shared<BoxShape3D>(Vec3(2, 2, 2)));  // top at 6
  high->set_collision_layer(1u << 1);

  RayHit h = s.down(0.5f, 0.5f);
  ASSERT_TRUE(h);
  EXPECT_EQ(h.collider, high);
  EXPECT_EQ(h.collider_id, high->id());
  EXPECT_NEAR(h.point.y, 6.0f, 1e-3f);
  EXPECT_NEAR(h.normal.y, 1.0f, 1e-4f);
  EXPECT_NEAR(h.fraction, 44.0f / 100.0f, 1e-4f);

  // Excluded by id, or filtered out by mask: the ray goes on to the lower box.
  EXPECT_EQ(s.down(0.5f, 0.5f, kAllLayers, {high->id()}).collider, low);
  EXPECT_EQ(s.down(0.5f, 0.5f, 1u).collider, low);
  EXPECT_FALSE(s.down(0.5f, 0.5f, 1u << 5));
  EXPECT_FALSE(s.down(0.5f, 0.5f, kAllLayers, {high->id(), low->id()}));
  EXPECT_FALSE(s.down(3.0f, 0.0f));  // beside both

  // From below, the normal faces the ray.
  RayHit up = s.space().intersect_ray({0, -5, 0}, {0, 0, 0});
  ASSERT_TRUE(up);
  EXPECT_NEAR(up.point.y, -1.0f, 1e-3f);
  EXPECT_NEAR(up.normal.y, -1.0f, 1e-4f);
}

TEST(PhysicsQueries, ShapeOverlapListsEachBodyOnce) {
  Scene s;
  auto* a = add_body(s.root, "A", {0, 0, 0}, std::make_shared<BoxShape3D>(Vec3(2)));
  auto* b = add_body(s.root, "B", {2.5f, 0, 0}, std::make_shared<SphereShape3D>(1.0f));
  add_body(s.root, "Far", {20, 0, 0}, std::make_shared<BoxShape3D>(Vec3(2)));
  // A trimesh floor seen by the overlap as well.
  auto* floor = add_body(s.root, "Floor", {0, -2.5f, 0}, TriangleMeshShape3D::from_box({10, 1, 10}));  // top at -2

  SphereShape3D probe(1.0f);
  auto at = [](float x, float y) { return Transform3D::from_position({x, y, 0}); };
  auto ids = [](const std::vector<ShapeHit>& hits) {
    std::vector<ObjectId> out;
    for (auto& h : hits) out.push_back(h.collider_id);
    std::sort(out.begin(), out.end());
    return out;
  };
  auto sorted = [](std::vector<ObjectId> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(ids(s.space().intersect_shape(probe, at(1.4f, 0))), sorted({a->id(), b->id()}));
  EXPECT_EQ(ids(s.space().intersect_shape(probe, at(1.4f, 0), kAllLayers, {a->id()})), sorted({b->id()}));
  EXPECT_EQ(s.space().intersect_shape(probe, at(1.4f, 0), kAllLayers, {}, 1).size(), 1u);
  EXPECT_TRUE(s.space().intersect_shape(probe, at(10, 0)).empty());
  EXPECT_EQ(ids(s.space().intersect_shape(probe, at(4, -1.5f))), sorted({floor->id()}));
  // The transform's scale grows the probe: 3 m radius from x = 6 reaches the sphere at 2.5.
  Transform3D big = at(6, -0.5f);
  big.basis = Mat3(3.0f);
  EXPECT_EQ(ids(s.space().intersect_shape(probe, big)), sorted({b->id(), floor->id()}));
}

TEST(PhysicsQueries, CastMotionReturnsTheSafeFraction) {
  Scene s;
  auto* wall = add_body(s.root, "Wall", {10, 0, 0}, std::make_shared<BoxShape3D>(Vec3(2, 10, 10)));  // face x = 9
  MotionCast c = s.space().cast_sphere(0.5f, {0, 0, 0}, {20, 0, 0});
  ASSERT_TRUE(c.hit);
  EXPECT_EQ(c.collider, wall);
  EXPECT_NEAR(c.unsafe, 8.5f / 20.0f, 2e-3f);
  EXPECT_LE(c.safe, c.unsafe);
  EXPECT_NEAR(c.normal.x, -1.0f, 1e-3f);
  EXPECT_NEAR(c.point.x, 9.0f, 0.01f);

  // Moving away, or with the wall excluded, the path is clear.
  EXPECT_FALSE(s.space().cast_sphere(0.5f, {0, 0, 0}, {-20, 0, 0}).hit);
  MotionCast clear = s.space().cast_sphere(0.5f, {0, 0, 0}, {20, 0, 0}, kAllLayers, {wall->id()});
  EXPECT_FALSE(clear.hit);
  EXPECT_EQ(clear.safe, 1.0f);

  // A capsule (radius 0.5, total height 3) swept down onto a trimesh floor.
  add_body(s.root, "Floor", {0, -1, 0}, TriangleMeshShape3D::from_box({8, 2, 8}));  // top at 0
  CapsuleShape3D capsule(0.5f, 3.0f);
  MotionCast down = s.space().cast_motion(capsule, Transform3D::from_position({0, 4, 0}), {0, -4, 0});
  ASSERT_TRUE(down.hit);
  EXPECT_NEAR(down.unsafe * 4.0f, 2.5f, 0.01f);  // its bottom was 2.5 m up
  // A triangle mesh cannot be swept.
  EXPECT_FALSE(s.space().cast_motion(*TriangleMeshShape3D::from_box({1, 1, 1}), Transform3D(), {0, -9, 0}).hit);
}

TEST(PhysicsShapes, CapsuleTakesTotalHeight) {
  struct Case {
    float radius, height, top;
  };
  // top: half the total height, or the radius when the height is below 2 r.
  for (const Case k : {Case{0.4f, 1.8f, 0.9f}, Case{0.5f, 1.0f, 0.5f}, Case{0.5f, 0.6f, 0.5f}, Case{0.36f, 1.4f, 0.7f}}) {
    SCOPED_TRACE(testing::Message() << k.radius << " " << k.height);
    Scene s;
    add_body(s.root, "Capsule", {0, 0, 0}, std::make_shared<CapsuleShape3D>(k.radius, k.height));
    EXPECT_NEAR(s.down(0, 0).point.y, k.top, 1e-3f);
    EXPECT_NEAR(s.space().intersect_ray({5, 0, 0}, {0, 0, 0}).point.x, k.radius, 3e-3f);
  }
  CapsuleShape3D c(0.4f, 1.8f);
  EXPECT_FLOAT_EQ(c.mid_height(), 1.0f);
  EXPECT_FALSE(c.set_height(-1.0f));
  EXPECT_FALSE(c.set_radius(std::nanf("")));
  EXPECT_FLOAT_EQ(c.height(), 1.8f);
}

TEST(PhysicsShapes, ScaleAndPlacementReachTheShapes) {
  Scene s;
  // A unit-cube hull under a node scaled (2, 1, 3): the rock's mesh node carries the scale.
  auto* rock = s.root->add<Node3D>("Rock");
  rock->set_position({10, 0, 0});
  rock->set_scale({2, 1, 3});
  std::vector<Vec3> cube;
  for (int i = 0; i < 8; ++i) cube.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
  // Inner points (a mesh's other vertices) are dropped from the hull.
  for (int i = 0; i < 20; ++i) cube.push_back(Vec3(0.02f * i - 0.2f, 0.1f, -0.1f));
  auto hull = std::make_shared<ConvexHullShape3D>(cube);
  EXPECT_EQ(hull->hull_points().size(), 8u);
  add_body(rock, "Body", {0, 0, 0}, hull);
  EXPECT_NEAR(s.space().intersect_ray({20, 0, 0}, {10, 0, 0}).point.x, 11.0f, 0.02f);
  EXPECT_NEAR(s.space().intersect_ray({10, 0, 20}, {10, 0, 0}).point.z, 1.5f, 0.02f);
  EXPECT_NEAR(s.down(10, 0).point.y, 0.5f, 0.02f);

  // A shape offset inside its body, and the body turned a quarter about y.
  auto* body = s.root->add<StaticBody3D>("Turned");
  body->set_position({-10, 0, 0});
  body->set_rotation({0, 1.5707963f, 0});
  auto* cs = body->add<CollisionShape3D>("Shape", std::make_shared<BoxShape3D>(Vec3(1)));
  cs->set_position({2, 0, 0});  // local +x is world -z after the turn
  EXPECT_TRUE(s.down(-10, -2));
  EXPECT_FALSE(s.down(-8, 0));

  // Rescaling later, and changing the shared resource, both reach the body.
  rock->set_scale({1, 1, 1});
  EXPECT_NEAR(s.space().intersect_ray({20, 0, 0}, {10, 0, 0}).point.x, 10.5f, 0.02f);
  hull->set_points({{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}});
  EXPECT_NEAR(s.space().intersect_ray({20, 0, 0}, {10, 0, 0}).point.x, 11.0f, 0.02f);
  static_cast<BoxShape3D*>(cs->shape().get())->set_size({1, 1, 6});
  EXPECT_TRUE(s.down(-7.5f, -2));  // the box's z (6 m) now runs along world x

  // Flattened to nothing, a body neither breaks nor blocks anything.
  rock->set_scale({0, 0, 0});
  body->set_scale({1, 0, 1});
  EXPECT_FALSE(s.space().intersect_ray({20, 0, 0}, {10.2f, 0, 0}));
  RayHit h = s.space().intersect_ray({-10, 50, -2}, {-10, -50, -2});
  EXPECT_TRUE(!h || (std::isfinite(h.point.y) && std::isfinite(h.normal.y)));
  EXPECT_TRUE(s.space().cast_sphere(0.3f, {-10, 5, -2}, {-10, -5, -2}).safe >= 0.0f);
}

TEST(PhysicsShapes, TriangleMeshFromBoxAndBadInput) {
  auto faces = TriangleMeshShape3D::box_faces({2, 4, 6});
  ASSERT_EQ(faces.size(), 36u);
  // Every face points away from the centre.
  for (std::size_t i = 0; i < faces.size(); i += 3) {
    const Vec3 n = glm::cross(faces[i + 1] - faces[i], faces[i + 2] - faces[i]);
    const Vec3 mid = (faces[i] + faces[i + 1] + faces[i + 2]) / 3.0f;
    EXPECT_GT(glm::dot(n, mid), 0.0f);
  }
  // A triangle with a non-finite corner is dropped; the rest stays.
  faces.push_back({0, 0, 0});
  faces.push_back({std::nanf(""), 0, 0});
  faces.push_back({0, 0, 1});
  TriangleMeshShape3D mesh(faces);
  EXPECT_EQ(mesh.triangle_count(), 12u);
  EXPECT_FALSE(BoxShape3D().set_size({1, -1, 1}));
}

TEST(PhysicsShapes, DisabledShapeIsIgnoredAndChangesInTheTickWaitForFrameEnd) {
  Scene s;
  auto* body = add_body(s.root, "Box", {0, 0, 0}, std::make_shared<BoxShape3D>(Vec3(2)));
  auto* shape = body->find_child_of<CollisionShape3D>("Shape");
  shape->set_disabled(true);
  EXPECT_FALSE(s.down(0, 0));
  EXPECT_FALSE(body->is_in_physics());
  shape->set_disabled(false);
  EXPECT_TRUE(s.down(0, 0));

  // Toggled from a fixed-rate callback: the rest of the tick still sees the shape.
  struct Toggler : Node {
    CollisionShape3D* shape;
    Scene* scene;
    bool seen_after = false;
    Toggler(CollisionShape3D* sh, Scene* sc) : Node("Toggler"), shape(sh), scene(sc) { set_physics_process(true); }
    void _physics_process(double) override {
      if (shape->disabled()) return;
      shape->set_disabled(true);
      seen_after = static_cast<bool>(scene->down(0, 0));
    }
  };
  auto* t = s.tree.root()->add<Toggler>(shape, &s);
  s.tree.step_tick();
  EXPECT_TRUE(t->seen_after);
  EXPECT_TRUE(shape->disabled());
  EXPECT_TRUE(shape->is_disabled_in_physics());
  EXPECT_FALSE(s.down(0, 0));
}

TEST(PhysicsSpaces, EachWorldHasItsOwnSpaceSteppedByTheTree) {
  Scene s;
  add_body(s.root, "Game", {0, 0, 0}, std::make_shared<BoxShape3D>(Vec3(2)));
  auto* preview = s.root->add<PreviewWorld>("Preview");
  auto* inside = add_body(preview, "PreviewBox", {0, 0, 0}, std::make_shared<BoxShape3D>(Vec3(2, 8, 2)));
  PhysicsSpace* main = PhysicsSpace::of(s.root);
  PhysicsSpace* own = PhysicsSpace::of(inside);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(main, own);
  EXPECT_EQ(own, PhysicsSpace::of(preview));
  EXPECT_EQ(main->body_count(), 1u);
  EXPECT_EQ(own->body_count(), 1u);
  EXPECT_NEAR(s.down(0, 0).point.y, 1.0f, 1e-3f);
  EXPECT_NEAR(own->intersect_ray({0, 50, 0}, {0, -50, 0}).point.y, 4.0f, 1e-3f);

  const auto steps = main->steps();
  s.tree.step_ticks(3);
  EXPECT_EQ(main->steps(), steps + 3);
  EXPECT_EQ(own->steps(), steps + 3);
  // The preview goes away with its space; the game's space steps on.
  preview->free_now();
  s.tree.step_tick();
  EXPECT_EQ(main->steps(), steps + 4);
  EXPECT_EQ(PhysicsSpace::of(nullptr), nullptr);
  Node3D loose("Loose");
  EXPECT_EQ(PhysicsSpace::of(&loose), nullptr);
}

TEST(PhysicsSpaces, BodiesFollowTheirNodesAndLeaveWithThem) {
  Scene s;
  auto* holder = s.root->add<Node3D>("Holder");
  auto* box = add_body(holder, "Box", {0, 0, 0}, std::make_shared<BoxShape3D>(Vec3(2)));
  holder->set_position({5, 0, 0});  // an ancestor moves
  EXPECT_FALSE(s.down(0, 0));
  EXPECT_EQ(s.down(5, 0).collider, box);
  auto detached = holder->remove_child(box);
  EXPECT_FALSE(s.down(5, 0));
  EXPECT_EQ(box->space(), nullptr);
  s.root->add_child(std::move(detached));
  EXPECT_EQ(s.down(0, 0).collider, box);
  // A freshly added shape child joins at once.
  box->add<CollisionShape3D>("Extra", std::make_shared<SphereShape3D>(0.5f))->set_position({0, 0, 4});
  EXPECT_EQ(s.down(0, 4).collider, box);
  EXPECT_EQ(box->active_shapes().size(), 2u);
}

TEST(SpringArm, ShortensAgainstAWallAndIgnoresExcludedBodies) {
  Scene s;
  // The player: a body whose capsule surrounds the arm's origin.
  auto* player = s.root->add<CharacterBody3D>("Player");
  player->add<CollisionShape3D>("Collision", std::make_shared<CapsuleShape3D>(0.4f, 1.8f))->set_position({0, 0.9f, 0});
  auto* pivot = player->add<Node3D>("Pivot");
  pivot->set_position({0, 0.8f, 0});
  auto arm_owned = std::make_unique<SpringArm3D>("Arm");
  arm_owned->set_length(4.5f);
  arm_owned->set_margin(0.25f);
  arm_owned->set_probe_radius(0.2f);
  arm_owned->add_child(std::make_unique<Node3D>("Camera"));
  auto* arm = static_cast<SpringArm3D*>(pivot->add_child(std::move(arm_owned)));
  arm->add_excluded_object(player);
  auto* camera = arm->find_child_of<Node3D>("Camera");

  s.tree.step_tick();
  EXPECT_FLOAT_EQ(arm->current_length(), 4.5f);
  EXPECT_NEAR(camera->global_position().z, 4.5f, 1e-4f);

  // A wall behind the player (+z) at z = 2.
  auto* wall = add_body(s.root, "Wall", {0, 1, 2.5f}, std::make_shared<BoxShape3D>(Vec3(10, 6, 1)));
  s.tree.step_tick();
  EXPECT_NEAR(arm->current_length(), 2.0f - 0.2f - 0.25f, 0.01f);
  EXPECT_NEAR(camera->global_position().z, arm->current_length(), 1e-4f);

  // Turned away from the wall, the arm is long again.
  pivot->set_rotation_y(3.14159265f);
  s.tree.step_tick();
  EXPECT_FLOAT_EQ(arm->current_length(), 4.5f);
  pivot->set_rotation_y(0.0f);

  // The arm's mask decides what shortens it.
  wall->set_collision_layer(1u << 3);
  s.tree.step_tick();
  EXPECT_FLOAT_EQ(arm->current_length(), 4.5f);
  wall->set_collision_layer(1);

  // Without the exclusion the player's own capsule would pull the camera in.
  arm->remove_excluded_object(player);
  s.tree.step_tick();
  EXPECT_LT(arm->current_length(), 0.5f);
  arm->add_excluded_object(player);

  // A copy of the player excludes the copy, not the original.
  auto copy = player->duplicate();
  auto* twin = static_cast<CharacterBody3D*>(copy.get());
  twin->set_position({20, 0, 0});
  s.root->add_child(std::move(copy));
  auto* twin_arm = twin->find_child_of<SpringArm3D>("Arm");
  s.tree.step_tick();
  EXPECT_FLOAT_EQ(twin_arm->current_length(), 4.5f);
  player->set_position({20, 0, 1.0f});  // the original now stands where the copy's arm reaches
  s.tree.step_tick();
  EXPECT_LT(twin_arm->current_length(), 1.0f);
}

TEST(PhysicsQueries, RayStartingInsideAConvexBodyPassesOutOfIt) {
  Scene s;
  add_body(s.root, "Box", {0, 0, 0}, std::make_shared<BoxShape3D>(Vec3(2)));
  auto* far = add_body(s.root, "Far", {10, 0, 0}, std::make_shared<BoxShape3D>(Vec3(2)));
  RayHit h = s.space().intersect_ray({0, 0, 0}, {20, 0, 0});
  ASSERT_TRUE(h);
  EXPECT_EQ(h.collider, far);
  EXPECT_NEAR(h.point.x, 9.0f, 1e-3f);
}
