// The valley as the controller builds it at start-up: pickups, routes kept clear,
// river fish, grove, bridges and the sanctuary.
#include <cmath>
#include <numbers>

#include "core/environment_art.h"
#include "core/resource_glow.h"
#include "core/tree_chopping_hook.h"
#include "core/verdant_valley.h"
#include "core/world_routes.h"
#include "engine/math/mathf.h"
#include "engine/math/random.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/render/image_io.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/multimesh.h"
#include "engine/render/shader_source.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Node3D;
using engine::Vec3;
using game::EnvironmentArt;
using game::VerdantValley;

namespace {

constexpr double kPi = std::numbers::pi;

// The accessors look the nodes up on each call, so they follow a second start() within one test;
// pointers a test has kept from the first start do not.
class ValleyScene : public SurvivalScene {
protected:
  VerdantValley* valley() const { return game()->valley; }
  // Relies on the art node being the first child of the current scene; with another type in that
  // place the cast gives null.
  EnvironmentArt* art() const { return dynamic_cast<EnvironmentArt*>(tree_->current_scene()->child(0)); }

  // Puts the player (standing still) at a point.
  void stand_at(const Vec3& p) {
    player()->set_global_position(p);
    player()->velocity = Vec3(0.0f);
  }

  // Route points are 2D, with the world z in their y. The comparison is strict, so a point exactly
  // at the reach is not near. A route of fewer than two points has no segment and gives false.
  static bool near_route(const game::WalkingRoute& r, double x, double z, double reach) {
    for (std::size_t k = 0; k + 1 < r.size(); ++k)
      if (engine::mathf::point_segment_distance(x, z, r[k].x, r[k].y, r[k + 1].x, r[k + 1].y) < reach) return true;
    return false;
  }
};

// The grove's spots that stand, replayed from the spiral and its drop rules.
std::vector<glm::dvec2> grove_spots() {
  std::vector<glm::dvec2> out;
  for (int i = 0; i < 46; ++i) {
    // The spiral uses no random draws, so the places are the same on every start. The radius grows
    // with the square root of i: try 0 lies at 14, at (14, -182), and try 23 at 14 + 78 * 0.707 =
    // 69.2.
    const double a = 2.39996 * i, r = 14 + 78 * std::sqrt(i / 46.0);
    const double x = r * std::cos(a), z = -182 + r * std::sin(a);
    // Drops spots within 9 of the line x = 0 and, along the river's length, within 15 of its
    // centre line. The grove test expects 34 of the 46 tries to remain.
    if (std::abs(x) < 9 || (z > -272 && z < 44 && std::abs(x - EnvironmentArt::river_center(z)) < 15)) continue;
    out.emplace_back(x, z);
  }
  return out;
}

// Flowers kept from the valley generator's tries, and the generator after them.
int kept_flowers(engine::Random& rng, int tries) {
  int kept = 0;
  for (int k = 0; k < tries; ++k) {
    // Angle first, then radius: the order of the draws must match the generator's. The square root
    // spreads the tries evenly over the disc's area, so a draw of 0.25 gives half the full radius,
    // 49.
    const double a = rng.randf_range(0, 2 * kPi), r = 98 * std::sqrt(rng.randf());
    const double x = r * std::cos(a), z = -182 + r * std::sin(a), c = EnvironmentArt::river_center(z);
    // The river bands follow its centre line c: one 2 to each side of c - 16, one 10 to each side
    // of c. Where c is 20.9, they cover x from 2.9 to 6.9 and from 10.9 to 30.9.
    if (std::abs(x) < 7.5 || (z > -200 && z < 10 && std::abs(x - (c - 16)) < 2) ||
        (z > -272 && z < 44 && std::abs(x - c) < 10))
      continue;
    // These two results go unused, but the draws must be made: a kept flower takes four numbers
    // from the generator and a dropped one two. Without them the pine heights drawn later would be
    // out of step.
    rng.randf_range(0, 2 * kPi);
    rng.randf_range(0.65, 1.2);
    ++kept;
  }
  return kept;
}

int flower_instances(const VerdantValley& v) {
  // Stays -1 when the valley has no flower batch, which tells that case from a batch with no
  // flowers.
  int n = -1;
  for (auto& c : v.children())
    if (auto* b = dynamic_cast<engine::MultiMeshInstance3D*>(c.get()); b && b->name() == "MeadowFlowerBatch") {
      // Every batch draws the same transforms, one per kept flower.
      if (n >= 0) {
        EXPECT_EQ(b->multimesh->instance_count(), n);
      }
      n = b->multimesh->instance_count();
    }
  return n;
}

}  // namespace

TEST_F(ValleyScene, PickupsLieAlongTheTrailWithTheirModelAndGlow) {
  start({"--test-mode"});
  ASSERT_NE(valley(), nullptr);
  const double xs[12] = {-2.7, 3.05, -3.4, 2.7, -3.05, 3.4, -2.7, 3.05, -3.4, 2.7, -3.05, 3.4};
  const auto& gathers = game()->gathers;
  // Stops the test on a wrong count, as the loop below indexes all twelve.
  ASSERT_EQ(gathers.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    const Node3D* n = gathers[i].node;
    // No plot near the trail: the ground there is exactly 0.
    EXPECT_EQ(n->position(), Vec3(float(xs[i]), 0.025f, float(1 - 1.55 * i))) << i;
    EXPECT_EQ(n->rotation(), Vec3(0.0f));
    EXPECT_EQ(n->scale(), Vec3(1.0f));
    ASSERT_NE(n->find_child("PickupVisual", false), nullptr) << i;
    auto* glow = n->find_child_of<game::ResourceGlow>("ResourceGlow", false);
    ASSERT_NE(glow, nullptr) << i;
    EXPECT_EQ(glow->kind, i % 3 == 0 ? "herb" : "wood");
    // Cancels the pickup's own height of 0.025, which puts the glow at ground level.
    EXPECT_DOUBLE_EQ(glow->ground_offset, -0.025);
    // The visual and the glow are the whole of it; a further child would fail here.
    EXPECT_EQ(n->child_count(), 2u);
  }
}

TEST_F(ValleyScene, EveryRouteIsDrawnAndClearOfTreesAndRocks) {
  start({"--test-mode"});
  EnvironmentArt* a = art();
  const auto routes = game::world_routes::routes(*a);
  int paths = 0;
  for (auto& c : valley()->children()) paths += c->name() == "WalkingPath";
  EXPECT_EQ(paths, 7 + 2) << "seven routes and a path off each bridge's east ramp";

  // The first path hugs the drawn ground 0.045 m up, 2.3 m wide.
  auto* first = valley()->find_child_of<engine::MeshInstance3D>("WalkingPath", false);
  for (const Vec3& p : first->mesh->surfaces[0].positions) {
    // Compares with the height of the drawn mesh, which is asked for separately from height_at(),
    // used for the trees and rocks.
    EXPECT_NEAR(p.y, a->mesh_ground_height(p.x, p.z) + 0.045, 1e-4);
    EXPECT_NEAR(std::abs(p.x), 1.15f, 1e-5f);
  }
  EXPECT_EQ(first->material_override->cull, engine::Material::Cull::Disabled);

  int reserved = 0, cleared_rocks = 0;
  for (engine::Node* n : tree_->get_nodes_in_group("choppable_trees")) {
    auto* t = static_cast<Node3D*>(n);
    const Vec3 p = t->global_position();
    bool near = false;
    // One route within 2.2 is enough, and a tree near several routes still counts once.
    for (const auto& r : routes) near = near || near_route(r, p.x, p.z, 2.2);
    // The default of false lets a spared tree pass whether its flag is false or was never written.
    EXPECT_EQ(t->get_meta<bool>("path_reserved", false), near) << t->name() << " at " << p.x << ", " << p.z;
    EXPECT_EQ(t->visible(), !near);
    std::vector<engine::CollisionShape3D*> shapes;
    t->find_all(shapes);
    // Visibility and collision have to change together, or a hidden tree would still block the
    // walker.
    for (auto* s : shapes) EXPECT_EQ(s->disabled(), near);
    reserved += near;
  }
  // Without at least one cleared tree the loop above could pass with clearing switched off; the
  // rock count below guards the same way.
  EXPECT_GT(reserved, 0) << "some palm or grove pine stands on a route";

  for (engine::Node* n : tree_->get_nodes_in_group("solid_rocks")) {
    auto* body = static_cast<engine::StaticBody3D*>(n);
    // Takes the body's parent to be the rock's mesh. That has to hold for the whole group at
    // start-up, as the cast is unchecked.
    auto* mesh = static_cast<engine::MeshInstance3D*>(body->parent());
    const engine::AABB box = mesh->aabb().transformed(mesh->global_transform());
    // A collision layer of 0 marks a cleared rock, and its mesh must then be hidden as well.
    const bool off = body->collision_layer() == 0;
    EXPECT_EQ(mesh->visible(), !off);
    cleared_rocks += off;
    if (off) continue;
    // A standing rock: no point of any route (1 m steps, 0.4 m up) within its grown bounds.
    for (const auto& r : routes)
      for (std::size_t k = 0; k + 1 < r.size(); ++k)
        for (int s = 0; s <= 20; ++s) {
          // Takes 21 points per segment, both ends included. The step is a twentieth of the
          // length, so 1 m on a 20 m segment and wider on a longer one.
          const glm::dvec2 q = r[k] + (r[k + 1] - r[k]) * (s / 20.0);
          const Vec3 p(float(q.x), float(a->height_at(q.x, q.y) + 0.4), float(q.y));
          // The bounds grow by 1.3 on every side, height included, and a point counts as inside
          // only when all three axes agree.
          const bool inside = glm::all(glm::greaterThan(p, box.position - 1.3f)) &&
                              glm::all(glm::lessThan(p, box.end() + 1.3f));
          EXPECT_FALSE(inside) << "rock at " << mesh->position().x << ", " << mesh->position().z;
        }
  }
  EXPECT_GT(cleared_rocks, 0);
}

TEST_F(ValleyScene, ClearingReservesNearTreesHidesMeetingRocksAndSparesOthers) {
  start({"--test-mode"});
  EnvironmentArt* a = art();
  Node3D* host = game()->add<Node3D>("Fixture");
  // Makes the least a tree needs for clearing: a place, the group, and a collision shape below it
  // that can be switched off.
  const auto tree_at = [&](double x, double z) {
    auto* t = host->add<Node3D>("Tree");
    t->set_position(Vec3(float(x), 0, float(z)));
    auto* body = t->add<engine::StaticBody3D>("Body");
    body->add<engine::CollisionShape3D>("Shape", std::make_shared<engine::CylinderShape3D>(0.2f, 3.0f));
    t->add_to_group("choppable_trees");
    return t;
  };
  Node3D* near = tree_at(10.0, -2.1);  // 2.1 m off the segment (0, -4)..(20, -4)
  Node3D* far = tree_at(10.0, -1.7);   // 2.3 m off
  engine::MeshInstance3D* rock = a->add_rock(Vec3(10, 0, -5.5f), Vec3(1.0f));
  engine::MeshInstance3D* far_rock = a->add_rock(Vec3(10, 0, -12), Vec3(1.0f));
  // A streamed chunk's rock: in the group, but its body is not under a rock mesh.
  auto* chunk_rock = host->add<Node3D>("ChunkRock");
  // Stands right on the route, so distance cannot be what spares it.
  chunk_rock->set_position(Vec3(10, 0, -4));
  auto* chunk_body = chunk_rock->add<engine::StaticBody3D>("Body");
  chunk_body->add_to_group("solid_rocks");
  chunk_body->add<engine::CollisionShape3D>("Shape", a->rock_collision);

  const engine::AABB box = rock->aabb().transformed(rock->global_transform());
  // With 1.3 added, the rock's edge must lie beyond z = -5.3 to reach the route at -4. The far
  // rock must stay short of that, so the two fall on different sides of the rule.
  ASSERT_GT(box.end().z + 1.3f, -4.0f) << "fixture: the grown bounds reach the route";
  ASSERT_LT(far_rock->aabb().transformed(far_rock->global_transform()).end().z + 1.3f, -4.0f);

  // The near tree is 1.9 from this segment and the far one 2.3, on either side of the 2.2 reach.
  valley()->clear_walkway({{0, -4}, {20, -4}});
  EXPECT_TRUE(near->get_meta<bool>("path_reserved", false));
  EXPECT_FALSE(near->visible());
  EXPECT_TRUE(near->find_child_of<engine::CollisionShape3D>("Shape")->disabled());
  // Asks for the flag's absence, not just for false: clearing must leave a spared tree unwritten.
  EXPECT_FALSE(far->has_meta("path_reserved"));
  EXPECT_TRUE(far->visible());

  auto* rock_body = rock->find_child_of<engine::StaticBody3D>("RockBody", false);
  EXPECT_FALSE(rock->visible());
  EXPECT_EQ(rock_body->collision_layer(), 0u);
  EXPECT_EQ(rock_body->collision_mask(), 0u);
  EXPECT_TRUE(far_rock->visible());
  EXPECT_EQ(far_rock->find_child_of<engine::StaticBody3D>("RockBody", false)->collision_layer(), 1u);
  EXPECT_TRUE(chunk_rock->visible());
  EXPECT_EQ(chunk_body->collision_layer(), 1u);

  // The physics no longer sees the cleared rock; the spared one still stops a ray.
  engine::PhysicsSpace* space = engine::PhysicsSpace::of(rock);
  const auto hit_at = [&](const Vec3& p) {
    // Looks straight down from 6 above the point to 0.05 above it and gives the id of the first
    // body met, or the invalid id on a miss.
    const engine::RayHit h = space->intersect_ray(p + Vec3(0, 6, 0), p + Vec3(0, 0.05f, 0), 1, {});
    return h.hit ? h.collider_id : engine::kInvalidObjectId;
  };
  // No tick has run since clearing, so the change of layer must reach the physics space at once. A
  // miss and a hit on some other body both pass here.
  EXPECT_NE(hit_at(rock->position()), rock_body->id());
  EXPECT_EQ(hit_at(far_rock->position()), far_rock->find_child("RockBody", false)->id());
}

TEST_F(ValleyScene, FourteenFishHoldStationsAndSway) {
  start({"--test-mode"});
  const auto& fish = valley()->fish;
  ASSERT_EQ(fish.size(), 14u);
  // Read once after start-up, so the formulas below use the same moment as the fish positions they
  // are compared with.
  const double t0 = valley()->swim_time;
  for (int i = 0; i < 14; ++i) {
    const Node3D* f = fish[i];
    EXPECT_EQ(f->name(), "RiverFish");
    EXPECT_FLOAT_EQ(f->scale().x, float(0.7 + 0.25 * (i % 3)));
    // The default of -1 tells a missing timer from one that stands at 0.
    EXPECT_DOUBLE_EQ(f->get_meta<double>("respawn", -1.0), 0.0);
    // Stations are 3.8 apart along the river and sway by up to 1.4, with i shifting the phase so
    // the fish do not move as one. At time 0, fish 0 is at z = -255 on the river's centre line.
    const double z = -255 + 3.8 * i + 1.4 * std::sin(0.3 * t0 + i);
    const Vec3 want(float(EnvironmentArt::river_center(z) + 1.1 * std::sin(0.6 * t0 + i)), -0.9f, float(z));
    EXPECT_LT(glm::distance(f->position(), want), 1e-4f) << i;
    // The heading swings 0.5 rad to either side of a quarter turn, on the same phase as the drift
    // along z.
    EXPECT_NEAR(f->rotation().y, kPi / 2 + 0.5 * std::sin(0.3 * t0 + i), 1e-5);
    EXPECT_NE(f->find_child("Tail", false), nullptr);
  }
  // Even fish take palette entry 3, odd ones entry 2.
  const auto body_colour = [&](int i) {
    auto* body = fish[i]->find_child_of<engine::MeshInstance3D>("Body", false);
    return static_cast<engine::StandardMaterial*>(body->material_override.get())->albedo;
  };
  EXPECT_EQ(body_colour(0), engine::color_hex("#a7bac8"));
  EXPECT_EQ(body_colour(1), engine::color_hex("#7baf9c"));

  // The swim clock runs on every tick, also while a menu locks the controls.
  player()->controls_locked = true;
  ticks(30);
  // Thirty ticks make half a second, at 60 ticks a second.
  EXPECT_NEAR(valley()->swim_time, t0 + 0.5, 1e-9);
  const double t = valley()->swim_time;
  // fish_station() can serve as the reference here because the loop above has checked the
  // positions against the written-out formula.
  EXPECT_LT(glm::distance(fish[5]->position(), VerdantValley::fish_station(5, t)), 1e-4f);
  EXPECT_NEAR(fish[5]->find_child_of<Node3D>("Tail", false)->rotation().y, 0.35 * std::sin(8 * t + 5), 1e-5);
}

TEST_F(ValleyScene, CatchingAFishWithinReachOnceTheCooldownIsOver) {
  game::Survival* g = start({"--test-mode"});
  VerdantValley* v = valley();
  // Fish move with the swim clock, so the place is read at the moment of the call; use it right
  // before catch_fish(), with no ticks between.
  const auto at_fish = [&](int i, float dx) { stand_at(v->fish[i]->global_position() + Vec3(dx, 0, 0)); };

  g->cooldown = 0.1;
  at_fish(0, 0.0f);
  EXPECT_FALSE(v->catch_fish()) << "the action cooldown runs";
  g->cooldown = 0.0;
  // This miss at 1.85 and the catch at 1.7 below hold the reach between those two values.
  at_fish(0, 1.85f);
  EXPECT_FALSE(v->catch_fish()) << "out of reach";
  EXPECT_EQ(v->fish[0]->visible(), true);

  at_fish(0, 1.7f);
  ASSERT_TRUE(v->catch_fish());
  EXPECT_FALSE(v->fish[0]->visible());
  EXPECT_DOUBLE_EQ(v->fish[0]->get_meta<double>("respawn", 0.0), 60.0);
  EXPECT_DOUBLE_EQ(g->cooldown, 0.6);
  EXPECT_EQ(g->message, "Freshwater fish caught: +1 food");

  // The next fish waits for the cooldown; a hidden fish is never caught again.
  g->tell("");
  at_fish(1, 0.0f);
  EXPECT_FALSE(v->catch_fish());
  at_fish(0, 0.0f);
  EXPECT_FALSE(v->catch_fish()) << "hidden";
  // 37 ticks are 0.617 s, just over the cooldown of 0.6 s set by the first catch.
  ticks(37);
  at_fish(1, 0.0f);
  EXPECT_TRUE(v->catch_fish());
  EXPECT_FALSE(v->fish[1]->visible());

  // Sixty seconds later the first shows again, at its station of that moment.
  ticks(60 * 60 - 37 - 10);
  EXPECT_FALSE(v->fish[0]->visible());
  EXPECT_GT(v->fish[0]->get_meta<double>("respawn", 0.0), 0.0);
  ticks(12);
  EXPECT_TRUE(v->fish[0]->visible());
  EXPECT_DOUBLE_EQ(v->fish[0]->get_meta<double>("respawn", -1.0), 0.0);
  // The swim clock kept running while the fish was hidden, so it returns where it would have swum
  // to, not where it was caught.
  EXPECT_LT(glm::distance(v->fish[0]->position(), VerdantValley::fish_station(0, v->swim_time)), 1e-4f);
  g->cooldown = 0.0;
  at_fish(0, 0.0f);
  EXPECT_TRUE(v->catch_fish());
}

TEST_F(ValleyScene, GrovePinesStandOnTheSpiralWithTrunksAndRegister) {
  std::vector<Node3D*> registered;
  // Set before start(), because the pines register while the valley is being built.
  game::tree_chopping_hook::set_register([&](Node3D& t) { registered.push_back(&t); });
  start({"--test-mode"});
  // The hook holds a reference to the local vector, so it is cleared before that vector goes out
  // of scope.
  game::tree_chopping_hook::set_register({});
  const auto spots = grove_spots();
  ASSERT_EQ(spots.size(), 34u);
  const auto& grove = valley()->grove;
  ASSERT_EQ(grove.size(), 34u);
  engine::Random rng(8137);
  // Called for its draws alone: the heights continue the same random sequence after the 80 flower
  // tries.
  kept_flowers(rng, 80);
  for (std::size_t k = 0; k < grove.size(); ++k) {
    Node3D* h = grove[k];
    const double x = spots[k].x, z = spots[k].y;
    EXPECT_EQ(h->position(), Vec3(float(x), float(art()->height_at(x, z)), float(z))) << k;
    EXPECT_TRUE(h->is_in_group("choppable_trees"));
    EXPECT_NE(std::find(registered.begin(), registered.end(), h), registered.end()) << k;
    // One draw per pine in grove order, so the loop must not skip or reorder pines.
    const double height = rng.randf_range(3.8, 6.0);
    auto* model = h->find_child_of<Node3D>("BlenderTree", false);
    ASSERT_NE(model, nullptr);
    EXPECT_FLOAT_EQ(model->scale().x, float(height / 8));
    auto* shape = h->find_child_of<engine::CollisionShape3D>("Shape");
    ASSERT_NE(shape, nullptr);
    auto* cyl = dynamic_cast<engine::CylinderShape3D*>(shape->shape().get());
    ASSERT_NE(cyl, nullptr);
    EXPECT_FLOAT_EQ(cyl->radius(), 0.2f);
    EXPECT_FLOAT_EQ(cyl->height(), float(0.7 * height));
    // Half the cylinder's height, which puts its foot at 0. A pine of height 4.8 has model scale
    // 0.6, a trunk 3.36 high and its centre at 1.68.
    EXPECT_FLOAT_EQ(shape->position().y, float(0.35 * height));
  }
  // Counts with a fresh generator of the same seed, since rng has moved on through the heights.
  EXPECT_EQ(flower_instances(*valley()), [] {
    engine::Random r(8137);
    return kept_flowers(r, 80);
  }());
}

TEST_F(ValleyScene, MobileMakesFewerFlowerTriesAndGrowsOtherPinesInTheSamePlaces) {
  start({"--test-mode"});
  // Places and sizes are copied as values, because the second start() builds a new valley.
  std::vector<Vec3> desktop_places;
  std::vector<float> desktop_sizes;
  for (Node3D* h : valley()->grove) {
    desktop_places.push_back(h->position());
    desktop_sizes.push_back(h->find_child_of<Node3D>("BlenderTree", false)->scale().x);
  }
  start({"--test-mode", "--mobile-preview"});
  ASSERT_TRUE(art()->mobile);
  engine::Random rng(8137);
  // Half the tries of the desktop run use fewer draws, so the pine heights start at another point
  // of the same sequence.
  const int kept = kept_flowers(rng, 40);
  EXPECT_EQ(flower_instances(*valley()), kept);
  ASSERT_EQ(valley()->grove.size(), desktop_places.size());
  int differ = 0;
  for (std::size_t k = 0; k < desktop_places.size(); ++k) {
    Node3D* h = valley()->grove[k];
    EXPECT_EQ(h->position(), desktop_places[k]);
    const float size = h->find_child_of<Node3D>("BlenderTree", false)->scale().x;
    EXPECT_FLOAT_EQ(size, float(rng.randf_range(3.8, 6.0) / 8));
    differ += size != desktop_sizes[k];
  }
  // Allows a few equal sizes by chance among the 34 pines.
  EXPECT_GT(differ, 30);
}

TEST_F(ValleyScene, BridgesAreSolidAtTheRiverCrossings) {
  start({"--test-mode"});
  engine::PhysicsSpace* space = engine::PhysicsSpace::of(valley());
  const auto top_at = [&](double x, double z) {
    const engine::RayHit h = space->intersect_ray(Vec3(float(x), 6, float(z)), Vec3(float(x), -6, float(z)), 1, {});
    // A miss gives -100, far outside the tolerances below, so a gap in the bridge fails the test.
    return h.hit ? double(h.point.y) : -100.0;
  };
  struct Case {
    const char* name;
    double z;
  };
  for (const Case& c : {Case{"SouthRiverBridge", 0.0}, Case{"NorthRiverBridge", -190.0}}) {
    SCOPED_TRACE(c.name);
    auto* bridge = valley()->find_child_of<Node3D>(c.name, false);
    ASSERT_NE(bridge, nullptr);
    const double x = EnvironmentArt::river_center(c.z);
    // The deck over the water, with the bed 3 m below it.
    for (double dx : {-9.5, -4.0, 0.0, 4.0, 9.5}) EXPECT_NEAR(top_at(x + dx, c.z), 0.89, 1e-3) << dx;
    EXPECT_NEAR(top_at(x, c.z + 1.4), 0.89, 1e-3);
    // The ramps run from the deck's ends down to the banks.
    for (int side : {-1, 1}) {
      const double bank = art()->height_at(x + 16 * side, c.z) + 0.02;
      // The midpoint of a ramp from 10 to 16 off the centre, so its height is the mean of the
      // deck's and the bank's.
      EXPECT_NEAR(top_at(x + 13 * side, c.z), (0.89 + bank) / 2, 0.02) << side;
      // A tenth short of the ramp's end the surface is still slightly above the bank: for a bank
      // at 0.02, by 0.87 / 60 = 0.015, within the tolerance.
      EXPECT_NEAR(top_at(x + 15.9 * side, c.z), bank, 0.05) << side;
      // Handrails are solid, at 1.65 m.
      EXPECT_NEAR(top_at(x + 2, c.z + 1.65 * side), 1.71, 1e-3);
    }
    // A walker on the deck is stopped by the rail: a ray across the deck at hand height.
    const engine::RayHit across =
        space->intersect_ray(Vec3(float(x + 1), 1.65f, float(c.z)), Vec3(float(x + 1), 1.65f, float(c.z + 3)), 1, {});
    // The ray runs at height 1.65, just under the rail's top at 1.71, and would meet the rail 1.65
    // from the middle.
    EXPECT_TRUE(across.hit);
  }
  const double south = EnvironmentArt::river_center(0.0);
  EXPECT_DOUBLE_EQ(south, 60.0);
  EXPECT_NEAR(EnvironmentArt::river_center(-190.0), 20.9, 0.05);
}

TEST_F(ValleyScene, RiverWaterAndSanctuary) {
  start({"--test-mode"});
  auto* water = valley()->find_child_of<engine::MeshInstance3D>("RiverWater", false);
  ASSERT_NE(water, nullptr);
  const auto& pos = water->mesh->surfaces[0].positions;
  ASSERT_EQ(pos.size(), 2u * 311u);  // a corner pair per whole z from -267 to 43
  EXPECT_FLOAT_EQ(pos[0].x, pos[1].x) << "a point at the source";
  // Each whole z has two corners, counted from -267, so the pair for z = 0 starts at index 534.
  const std::size_t at0 = 2 * 267;
  EXPECT_FLOAT_EQ(pos[at0].z, 0.0f);
  EXPECT_FLOAT_EQ(pos[at0 + 1].x - pos[at0].x, 9.0f);
  EXPECT_FLOAT_EQ(pos[at0].y, -0.15f);
  EXPECT_FLOAT_EQ(pos.back().y, -0.35f) << "meets the sea surface";
  // The 311 pairs leave 310 strips between them, each of two triangles.
  EXPECT_EQ(water->mesh->surfaces[0].indices.size(), 310u * 6u);
  auto* m = dynamic_cast<engine::ShaderMaterial*>(water->material_override.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->blend, engine::Material::Blend::Alpha);
  EXPECT_EQ(m->cull, engine::Material::Cull::Disabled);
  // An empty result means the path leads to no shader file.
  EXPECT_FALSE(engine::find_shader_file(m->shader_path).empty());

  auto* sanctuary = valley()->find_child_of<Node3D>("MeadowSanctuary", false);
  ASSERT_NE(sanctuary, nullptr);
  int columns = 0, caps = 0, stones = 0;
  for (auto& c : sanctuary->children()) {
    auto* mi = static_cast<engine::MeshInstance3D*>(c.get());
    if (c->name() == "StoneColumn") {
      // The running count doubles as the column's index, so columns must be added in ring order.
      // Column 0 stands at x = -23, and the heights repeat as 2.2, 3.0 and 3.8.
      const double a = 2 * kPi * columns / 8;
      const double h = 2.2 + 0.8 * (columns % 3);
      EXPECT_NEAR(mi->position().x, -30 + 7 * std::cos(a), 1e-4);
      EXPECT_NEAR(mi->aabb().size.y, h, 1e-4);
      // The mesh is centred on its position, so half the height is taken off to reach the foot.
      EXPECT_NEAR(mi->position().y - h / 2, art()->height_at(mi->position().x, mi->position().z), 1e-4)
          << "stands on the ground";
      ++columns;
    }
    caps += c->name() == "ColumnCap";
    stones += c->name() == "CairnStone";
  }
  EXPECT_EQ(columns, 8);
  EXPECT_EQ(caps, 8);
  EXPECT_EQ(stones, 12);
}
