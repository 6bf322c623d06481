/*
 * Builds the island scenery headless and checks it against an independent prediction, pinned
 * numbers, and the names and nodes that other code looks up. replay() runs the same seeded random
 * sequence as the generator, so each placement depends on every draw before it, skipped candidates
 * included. The Scenery fixture makes a fresh scene tree per build() with chosen command-line
 * arguments, and the tests then read nodes by name, by group or by ray cast. Node pointers belong
 * to the latest tree only, so they must be fetched again after another build().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/environment_art.h"
#include "core/tree_chopping_hook.h"
#include "engine/assets/asset_paths.h"
#include "engine/assets/gltf_loader.h"
#include "engine/math/random.h"
#include "engine/os/os.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/render/environment.h"
#include "engine/render/image_io.h"
#include "engine/render/label3d.h"
#include "engine/render/lights.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/shader_source.h"
#include "engine/scene/scene_tree.h"

using engine::MeshInstance3D;
using engine::Node3D;
using engine::Vec3;
using game::EnvironmentArt;

namespace {

constexpr double kPi = std::numbers::pi;

// What the scenery generator must produce, replayed straight from the documented draw
// order and conditions, independent of the builder.
struct Expected {
  // `s` is one uniform scale, compared on all three axes.
  struct Rock {
    double x, z, s;
  };
  // `sx` and `sy` are the drawn scales; height 4 and depth scale 10 are constants, so they are
  // checked but not stored here.
  struct Cliff {
    double x, z, sx, sy;
  };
  // `x` and `z` belong to the palm node, while `size` and `angle` (radians about y) belong to its
  // model child.
  struct Palm {
    double x, z, size, angle;
  };
  // `height` is compared with the node's y scale, not its position.
  struct Spike {
    double x, z, height;
  };
  // Each list keeps the order of acceptance, so entry i can be compared with the i-th scene child
  // of the matching name.
  std::vector<Rock> rocks;
  std::vector<Cliff> cliffs;
  std::vector<Palm> palms;
  std::vector<Spike> spikes;
};

// Returns the expected placements by making the same draws in the same order. A single draw added,
// dropped or moved shifts everything after it. Draws stay in separate declarations or a braced
// list because C++ fixes the order of those, while it leaves the order of function arguments open.
Expected replay(bool mobile) {
  engine::Random rng(1728);
  Expected e;
  for (int k = 0; k < 110; ++k) {
    double x = rng.randf_range(-32, 32), z = rng.randf_range(-32, 30);
    // A rejected spot has used two draws and an accepted one uses three, so this test must come
    // before the scale is drawn. For example x = 1 is inside the 3 m strip along the middle and is
    // skipped at any z.
    if (z > 15 || std::abs(x) < 3 || std::hypot(x + 4, z - 8) < 4) continue;
    e.rocks.push_back({x, z, rng.randf_range(0.2, 1.2)});
  }
  // Six boulders on each side, west first, with three draws apiece. Only x and the scales are
  // random: z steps by 8 from -35 to 5.
  for (int side : {-1, 1})
    for (int i = 0; i < 6; ++i) {
      double x = side * rng.randf_range(28, 43);
      double sx = rng.randf_range(7, 12);
      double sy = rng.randf_range(10, 20);
      e.cliffs.push_back({x, -35.0 + 8 * i, sx, sy});
    }
  // Nothing is recorded here; the loop only moves the generator on. The candidate count differs
  // between mobile and desktop, so the inland palms and the spikes after it land differently,
  // while the rocks and cliffs before it are the same on both.
  for (int k = 0; k < (mobile ? 2500 : 7500); ++k) {
    double x = rng.randf_range(-35, 35), z = rng.randf_range(-32, 32);
    if (EnvironmentArt::path_lane(x, z) || z > 14 || std::abs(x) < 2.4 || std::hypot(x, z + 24) < 9 ||
        std::hypot(x + 4, z - 8) < 3)
      continue;
    // The values are thrown away, but accepted candidates must still use these two draws to keep
    // the sequence in step.
    rng.randf_range(0.5, 1.4);
    rng.randf_range(0, 1);
  }
  for (int i = 0; i < 30; ++i) {
    // Sides alternate and the distance cycles through 9, 13, 17, 21 and 25: i = 0 gives -9, i = 1
    // gives 13, i = 6 gives -13.
    double x = (i % 2 == 0 ? -1 : 1) * (9 + 4 * (i % 5));
    // The first ten take z = 17 without drawing, since only the chosen branch is evaluated. They
    // therefore stand in the same place whatever state the generator is in.
    double z = i < 10 ? 17 : rng.randf_range(-12, 12);
    // The first ten are never dropped, being at least 9 m from z = 8. Of the rest only those at x
    // = -9 (i = 10 and 20) can come within 7 m, when z is above about 3.1. A dropped palm draws no
    // size or angle.
    if (std::hypot(x + 4, z - 8) < 7) continue;
    double size = rng.randf_range(0.8, 1.2);
    double angle = rng.randf_range(0, 2 * kPi);
    e.palms.push_back({x, z, size, angle});
  }
  for (int side : {-1, 1})
    for (int i = 0; i < 7; ++i) {
      // Height is drawn before the offset; swapping the two lines would exchange their values and
      // break the match.
      double h = rng.randf_range(0.5, 1.2);
      double off = rng.randf_range(1, 3);
      e.spikes.push_back({side * off, -19 - 1.4 * i, h});
    }
  return e;
}

// Collects the direct children that have both this exact name and type T, in child order. Callers
// rely on that order being the order of placement. A child with the right name but another type is
// silently left out, so callers check the count as well.
template <class T = Node3D>
std::vector<T*> children_named(const engine::Node& parent, const std::string& name) {
  std::vector<T*> out;
  for (auto& c : parent.children())
    if (c->name() == name)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

// Owns the arguments, the tree and the scenery node for one test; nothing is built until the test
// calls build().
class Scenery : public ::testing::Test {
protected:
  // Sets the arguments before the scenery node is created, because they decide whether it builds
  // for mobile. The default empty list also clears what an earlier call set. Replacing the tree
  // destroys the previous one, so older node pointers dangle.
  EnvironmentArt* build(std::vector<std::string> args = {}) {
    os_.set_user_arguments(std::move(args));
    tree_ = std::make_unique<engine::SceneTree>();
    art_ = tree_->root()->add<EnvironmentArt>();
    return art_;
  }
  std::vector<Node3D*> palms() const { return children_named(*art_, "Palm"); }
  // Goes through the group rather than node names, so it finds the bodies themselves and not the
  // meshes above them.
  std::vector<engine::StaticBody3D*> rock_bodies() const {
    std::vector<engine::StaticBody3D*> out;
    for (engine::Node* n : tree_->get_nodes_in_group("solid_rocks"))
      if (auto* b = dynamic_cast<engine::StaticBody3D*>(n)) out.push_back(b);
    return out;
  }
  // Exclusion list for ray casts that must pass through rocks to reach the ground or the cave
  // walls.
  std::vector<engine::ObjectId> rock_ids() const {
    std::vector<engine::ObjectId> ids;
    for (auto* b : rock_bodies()) ids.push_back(b->id());
    return ids;
  }

  // Declaration order matters: members are destroyed in reverse, so the tree goes first, then the
  // override, and last the OS object the override refers to.
  engine::OS os_;
  engine::ScopedOsOverride scoped_{os_};
  std::unique_ptr<engine::SceneTree> tree_;
  EnvironmentArt* art_ = nullptr;
};

}  // namespace

TEST_F(Scenery, FirstTenPalmsStandOnTheBeachOnEveryDevice) {
  // Worked out from the side and distance cycle: -9, 13, -17, 21, -25, then the same distances on
  // the opposite sides. These whole numbers are exact as floats, so plain equality works.
  const double want_x[10] = {-9, 13, -17, 21, -25, 9, -13, 17, -21, 25};
  std::vector<double> desktop_z, mobile_z;
  for (bool mobile : {false, true}) {
    SCOPED_TRACE(mobile ? "mobile" : "desktop");
    build(mobile ? std::vector<std::string>{"--mobile-preview"} : std::vector<std::string>{});
    EXPECT_EQ(art_->mobile, mobile);
    auto p = palms();
    ASSERT_GE(p.size(), 10u);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(p[i]->position().x, want_x[i]) << i;
      EXPECT_EQ(p[i]->position().z, 17.0f) << i;
      EXPECT_FLOAT_EQ(p[i]->position().y, float(art_->height_at(want_x[i], 17))) << i;
    }
    // Only palms after the tenth have a drawn z; the two lists are compared after both builds.
    for (std::size_t i = 10; i < p.size(); ++i) (mobile ? mobile_z : desktop_z).push_back(p[i]->position().z);
    // Phones draw the trees less far.
    std::vector<MeshInstance3D*> meshes;
    p[0]->find_all(meshes);
    ASSERT_FALSE(meshes.empty());
    EXPECT_EQ(meshes[0]->visibility_range_end, mobile ? 95.0f : 190.0f);
  }
  // The loop before the palms draws differently, so the inland palms move.
  EXPECT_NE(desktop_z, mobile_z);
}

// Compares the whole layout with replay() on both devices. The counts are asserted first because
// the loops below index both lists together.
TEST_F(Scenery, PlacementsFollowTheGeneratorsDrawOrder) {
  for (bool mobile : {false, true}) {
    SCOPED_TRACE(mobile ? "mobile" : "desktop");
    build(mobile ? std::vector<std::string>{"--mobile-preview"} : std::vector<std::string>{});
    const Expected e = replay(mobile);
    auto rocks = children_named<MeshInstance3D>(*art_, "Rock");
    // Small rocks, the cliff boulders, 20 entrance rocks and the 10 of the fire ring.
    ASSERT_EQ(rocks.size(), e.rocks.size() + e.cliffs.size() + 20 + 10);
    // Small rocks come first among the children, so indices match directly. Assertions stop at the
    // first mismatch, since one wrong draw would make all later rocks fail too.
    for (std::size_t i = 0; i < e.rocks.size(); ++i) {
      const Vec3 p = rocks[i]->position();
      ASSERT_FLOAT_EQ(p.x, float(e.rocks[i].x)) << i;
      ASSERT_FLOAT_EQ(p.z, float(e.rocks[i].z)) << i;
      ASSERT_NEAR(p.y, art_->height_at(p.x, p.z), 1e-5) << i;
      ASSERT_EQ(rocks[i]->scale(), Vec3(float(e.rocks[i].s))) << i;
    }
    for (std::size_t i = 0; i < e.cliffs.size(); ++i) {
      // Cliff boulders follow the small rocks under the same name, hence the offset.
      const MeshInstance3D* r = rocks[e.rocks.size() + i];
      EXPECT_EQ(r->position(), Vec3(float(e.cliffs[i].x), 4.0f, float(e.cliffs[i].z))) << i;
      EXPECT_EQ(r->scale(), Vec3(float(e.cliffs[i].sx), float(e.cliffs[i].sy), 10.0f)) << i;
    }
    auto p = palms();
    ASSERT_EQ(p.size(), e.palms.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
      EXPECT_FLOAT_EQ(p[i]->position().x, float(e.palms[i].x)) << i;
      EXPECT_FLOAT_EQ(p[i]->position().z, float(e.palms[i].z)) << i;
      // The palm node carries only the place; size and turn sit on the model beneath it.
      auto* model = p[i]->find_child_of<Node3D>("BlenderTree", false);
      ASSERT_NE(model, nullptr) << i;
      EXPECT_FLOAT_EQ(model->scale().x, float(e.palms[i].size)) << i;
      EXPECT_NEAR(model->rotation().y, e.palms[i].angle, 1e-5) << i;
    }
    auto spikes = children_named(*art_, "Stalactite");
    ASSERT_EQ(spikes.size(), 14u);
    for (std::size_t i = 0; i < spikes.size(); ++i) {
      EXPECT_FLOAT_EQ(spikes[i]->position().x, float(e.spikes[i].x)) << i;
      EXPECT_FLOAT_EQ(spikes[i]->position().z, float(e.spikes[i].z)) << i;
      EXPECT_FLOAT_EQ(spikes[i]->scale().y, float(e.spikes[i].height)) << i;
    }
  }
}

// replay() draws from engine::Random itself, so these literals also notice a change in the random
// sequence, which a comparison with replay() alone could miss.
TEST_F(Scenery, GoldenFirstPlacements) {
  // Pinned: palms' chop keys in saves depend on these never moving.
  build();
  auto rocks = children_named<MeshInstance3D>(*art_, "Rock");
  ASSERT_GE(rocks.size(), 3u);
  struct Golden {
    float x, z, s;
  };
  const Golden golden[3] = {{30.675421f, -31.051237f, 0.665359f},
                            {-5.035138f, -5.818336f, 0.751768f},
                            {-21.017797f, -8.546262f, 0.894844f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(rocks[i]->position().x, golden[i].x, 1e-4) << i;
    EXPECT_NEAR(rocks[i]->position().z, golden[i].z, 1e-4) << i;
    EXPECT_NEAR(rocks[i]->scale().x, golden[i].s, 1e-4) << i;
  }
  auto p = palms();
  ASSERT_GE(p.size(), 12u);
  // Index 10 is the first palm with a drawn z, so it is the first to show a shift in the draws.
  EXPECT_NEAR(p[10]->position().z, -8.737501, 1e-4);
  EXPECT_NEAR(p[11]->position().z, -6.039284, 1e-4);
  build({"--mobile-preview"});
  p = palms();
  ASSERT_GE(p.size(), 12u);
  // On mobile this is not the generator's i = 10: x = -9 with z = 9.08 would be about 5.1 m from
  // (-4, 8), inside the 7 m limit. That candidate was dropped and the next one moved up.
  EXPECT_NEAR(p[10]->position().z, 9.082470, 1e-4);
  EXPECT_NEAR(p[11]->position().z, 7.492751, 1e-4);
}

// Checks that every palm reaches the hook once, in child order, already complete.
TEST_F(Scenery, PalmsAreChoppableTreesHandedToTheHook) {
  std::vector<Node3D*> registered;
  game::tree_chopping_hook::set_register([&](Node3D& t) {
    // Registration comes after the tree joined its group, with its model in place.
    EXPECT_TRUE(t.is_in_group("choppable_trees"));
    EXPECT_NE(t.find_child("BlenderTree", false), nullptr);
    registered.push_back(&t);
  });
  build();
  // The callback holds a reference to the local vector, so it is removed before the vector goes
  // out of scope and before the second build below.
  game::tree_chopping_hook::set_register(nullptr);
  auto p = palms();
  EXPECT_EQ(registered, p);
  // Thirty candidates, of which at most the two at x = -9 can be dropped, leave 28 to 30.
  EXPECT_GE(p.size(), 28u);
  EXPECT_LE(p.size(), 30u);
  const auto& group = tree_->get_nodes_in_group("choppable_trees");
  EXPECT_EQ(group.size(), p.size());
  // Without a hook a palm simply stays standing.
  build();
  // palms() is called again because the nodes in `p` went with the previous tree.
  for (Node3D* palm : palms()) EXPECT_TRUE(palm->visible());
  // The model is drawn both sides and fades out at its distance.
  auto* model = palms()[0]->find_child_of<Node3D>("BlenderTree", false);
  std::vector<MeshInstance3D*> meshes;
  model->find_all(meshes);
  ASSERT_FALSE(meshes.empty());
  for (MeshInstance3D* mi : meshes) {
    EXPECT_EQ(mi->visibility_range_end, 190.0f);
    EXPECT_EQ(mi->visibility_range_end_margin, 12.0f);
    for (std::size_t s = 0; s < mi->mesh->surfaces.size(); ++s)
      EXPECT_EQ(mi->active_material(s)->cull, engine::Material::Cull::Disabled);
  }
}

TEST_F(Scenery, ExitSignsNameTheNearestExit) {
  build();
  auto signs = children_named<engine::Label3D>(*art_, "ExitSign");
  ASSERT_EQ(signs.size(), 16u);
  // Finds a sign by exact z, which works because every position is a whole number; returns null
  // when there is none.
  auto sign_at = [&](float z) -> engine::Label3D* {
    for (auto* s : signs)
      if (s->position().z == z) return s;
    return nullptr;
  };
  struct Case {
    int slice;
    const char* text;
  };
  for (const Case& c : {Case{0, "SOUTH EXIT: camp"}, Case{35, "SOUTH EXIT: camp"}, Case{40, "NORTH EXIT: orchard"},
                        Case{75, "NORTH EXIT: orchard"}}) {
    // Slices are 2 m apart starting at -29, so slice 35 is at -99 and slice 40 at -109.
    const double z = -29 - 2 * c.slice;
    engine::Label3D* s = sign_at(float(z));
    ASSERT_NE(s, nullptr) << c.slice;
    EXPECT_EQ(s->text, c.text) << c.slice;
    EXPECT_EQ(s->font_size, 28);
    EXPECT_FLOAT_EQ(s->pixel_size, 0.008f);
    EXPECT_TRUE(s->billboard);
    EXPECT_FLOAT_EQ(s->position().x, float(-EnvironmentArt::cave_half_width(z) + 0.4));
    EXPECT_FLOAT_EQ(s->position().y, float(EnvironmentArt::cave_floor(z) + 2.6));
  }
  // Slices 35 and 40 were asserted to exist in the loop, so neither lookup is null here. These two
  // neighbours mark where the text changes over.
  EXPECT_EQ(sign_at(-99.0f)->text, "SOUTH EXIT: camp");
  EXPECT_EQ(sign_at(-109.0f)->text, "NORTH EXIT: orchard");
}

// Only the ground may change on a rebuild: rocks and palms keep their places, and the old ground
// node is replaced rather than joined by a second one.
TEST_F(Scenery, RebuildGroundFollowsANewPlot) {
  build();
  auto count_grounds = [&] { return children_named(*art_, "EditableGround").size(); };
  ASSERT_EQ(count_grounds(), 1u);
  const std::size_t children_before = art_->child_count();
  const Vec3 first_rock = children_named(*art_, "Rock")[0]->position();
  const Vec3 first_palm = palms()[0]->position();

  // The entry is x, height, z: a plot of height 3.25 at (20, -10), which is the point the ray
  // below lands on.
  art_->set_terrain_patches({{20.0, 3.25, -10.0}});
  art_->rebuild_ground();
  ASSERT_EQ(count_grounds(), 1u);
  EXPECT_EQ(art_->child_count(), children_before);
  EXPECT_EQ(children_named(*art_, "Rock")[0]->position(), first_rock);
  EXPECT_EQ(palms()[0]->position(), first_palm);

  auto* ground = art_->find_child_of<MeshInstance3D>("EditableGround", false);
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(ground->material_override, art_->shoreline_material());
  const engine::Surface& s = ground->mesh->surfaces.at(0);
  // 40 by 40 cells need 41 by 41 vertices, and two triangles per cell make 3200.
  ASSERT_EQ(s.positions.size(), 41u * 41u);
  EXPECT_EQ(s.triangle_count(), 40u * 40u * 2u);
  for (const Vec3& v : s.positions) {
    ASSERT_NEAR(v.y, art_->mesh_ground_height(v.x, v.z), 1e-4) << v.x << ", " << v.z;
    // Multiples of 2.5 are exact in floating point, so the remainder can be compared with zero.
    ASSERT_EQ(std::fmod(std::abs(v.x), 2.5f), 0.0f);
  }
  // Every face shows its top, and the mesh splits each cell along the same diagonal
  // as mesh_ground_height: the surface inside a cell matches it everywhere.
  for (std::size_t t = 0; t < s.indices.size(); t += 3) {
    const Vec3 a = s.positions[s.indices[t]], b = s.positions[s.indices[t + 1]], c = s.positions[s.indices[t + 2]];
    // An upward normal means the triangle winds anticlockwise seen from above.
    ASSERT_GT(glm::cross(b - a, c - a).y, 0.0f);
    // The centre of a triangle tells the two diagonals apart where the corners cannot. With corner
    // heights 0, 0, 0 and 3, the centre of the triangle away from the raised corner is at 0 under
    // one split and at 1 under the other.
    const Vec3 mid = (a + b + c) / 3.0f;
    ASSERT_NEAR(mid.y, art_->mesh_ground_height(mid.x, mid.z), 1e-3);
  }
  // The collision is rebuilt too: a ray lands on the plot's height.
  auto* space = engine::PhysicsSpace::of(art_);
  // Rocks are excluded so that one standing near the plot cannot stop the ray first.
  auto hit = space->intersect_ray({20, 20, -10}, {20, -20, -10}, engine::kAllLayers, rock_ids());
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit.point.y, 3.25, 1e-3);
  // The body hangs under the new ground mesh, which shows the hit is not on a leftover collider.
  EXPECT_EQ(hit.collider->parent(), ground);
}

TEST_F(Scenery, CaveMouthBoxesAreInvisibleButSolid) {
  build();
  auto walls = children_named<MeshInstance3D>(*art_, "CaveMouthWall");
  auto roofs = children_named<MeshInstance3D>(*art_, "CaveMouthRoof");
  ASSERT_EQ(walls.size(), 2u);
  ASSERT_EQ(roofs.size(), 1u);
  for (auto* b : {walls[0], walls[1], roofs[0]}) EXPECT_FALSE(b->is_visible_in_tree());

  // Rays that skip the rocks standing in front of the boxes.
  auto* space = engine::PhysicsSpace::of(art_);
  const auto rocks = rock_ids();
  struct Case {
    Vec3 from, to, point;
    MeshInstance3D* box;
  };
  // The first two rays start between the walls and go outwards, meeting the inner faces at x = -3
  // and 3. The third drops from above onto the roof's top at y = 5.
  for (const Case& c : {Case{{0, 2, -24}, {-10, 2, -24}, {-3, 2, -24}, walls[0]},
                        Case{{0, 2, -24}, {10, 2, -24}, {3, 2, -24}, walls[1]},
                        Case{{1, 9, -24}, {1, 1, -24}, {1, 5, -24}, roofs[0]}}) {
    auto hit = space->intersect_ray(c.from, c.to, engine::kAllLayers, rocks);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(glm::distance(hit.point, c.point), 0.0f, 0.05f);
    EXPECT_EQ(hit.collider->parent(), c.box);
  }
  // Inside the passage the walls are solid and visible.
  const float y = float(EnvironmentArt::cave_floor(-61)) + 1.0f;
  // Fired one metre above the floor towards the west, so it should meet the wall at the half width
  // given for that z.
  auto hit = space->intersect_ray({0, y, -61}, {-10, y, -61}, engine::kAllLayers, rocks);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit.point.x, -EnvironmentArt::cave_half_width(-61), 0.05);
  EXPECT_EQ(hit.collider->parent()->name(), "CaveWall");
  EXPECT_TRUE(static_cast<Node3D*>(hit.collider->parent())->visible());
}

TEST_F(Scenery, SharedPiecesAndNamesOtherModulesLookUp) {
  build();
  // Every rock body hangs under a mesh drawing the shared rock mesh in stone.
  auto bodies = rock_bodies();
  EXPECT_EQ(bodies.size(), children_named(*art_, "Rock").size());
  // The chain is scenery node, Rock mesh, body, shape. Mesh, material and collision are compared
  // as pointers: all rocks share one of each, and a change to a shared piece reaches every rock.
  for (auto* b : bodies) {
    auto* mesh = dynamic_cast<MeshInstance3D*>(b->parent());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->parent(), art_);
    EXPECT_EQ(mesh->mesh, art_->rock_mesh);
    EXPECT_EQ(mesh->material_override, art_->stone);
    ASSERT_EQ(b->child_count(), 1u);
    auto* shape = dynamic_cast<engine::CollisionShape3D*>(b->child(0));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->shape(), art_->rock_collision);
  }
  ASSERT_NE(art_->rock_mesh, nullptr);
  EXPECT_GT(art_->rock_mesh->triangle_count(), 0u);
  EXPECT_FALSE(art_->rock_collision->points().empty());

  // Materials.
  struct Tex {
    std::shared_ptr<engine::StandardMaterial> m;
    float scale;
  };
  for (const Tex& t : {Tex{art_->ground, 0.4f}, Tex{art_->stone, 0.55f}, Tex{art_->bark, 0.7f}}) {
    ASSERT_NE(t.m, nullptr);
    EXPECT_TRUE(t.m->triplanar);
    EXPECT_FLOAT_EQ(t.m->triplanar_scale, t.scale);
    EXPECT_FLOAT_EQ(t.m->roughness, 0.95f);
    EXPECT_EQ(t.m->albedo, engine::Color(0.68f, 0.68f, 0.68f));
    EXPECT_NE(t.m->albedo_texture, nullptr);
    ASSERT_NE(t.m->normal_texture, nullptr);
    // A normal map stores directions rather than colours, so sRGB decoding would bend them.
    EXPECT_FALSE(t.m->normal_texture->srgb);
    EXPECT_FLOAT_EQ(t.m->normal_strength, 0.5f);
  }
  EXPECT_EQ(art_->leaf->albedo, engine::color_hex("#3c955a"));
  auto p = EnvironmentArt::plain(engine::Color(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(p->albedo, engine::Color(0.1f, 0.2f, 0.3f));
  EXPECT_FLOAT_EQ(p->roughness, 0.8f);

  // The shoreline material is made once and carries the season parameters.
  auto shore = art_->shoreline_material();
  // The same pointer on a second call means that a uniform set through one holder is seen by all
  // users.
  EXPECT_EQ(shore, art_->shoreline_material());
  for (const char* u : {"season_tint", "winter_snow", "soil"}) EXPECT_TRUE(shore->has_uniform(u)) << u;
  // std::get throws if the uniform holds another type, so these lines check the type as well as
  // the value.
  EXPECT_EQ(std::get<Vec3>(*shore->uniform("season_tint")), Vec3(1.0f));
  EXPECT_EQ(std::get<float>(*shore->uniform("winter_snow")), 0.0f);
  EXPECT_EQ(std::get<std::shared_ptr<engine::Texture>>(*shore->uniform("soil")), art_->ground->albedo_texture);

  // Sky and sun.
  auto* env = art_->find_child_of<engine::WorldEnvironment>("WorldEnvironment", false);
  ASSERT_NE(env, nullptr);
  ASSERT_NE(env->environment->sky_material, nullptr);
  EXPECT_EQ(env->environment->background, engine::Environment::Background::Sky);
  EXPECT_FALSE(engine::find_shader_file(env->environment->sky_material->shader_path).empty());
  EXPECT_EQ(env->environment->tonemap_mode, engine::Environment::Tonemap::Filmic);
  EXPECT_FLOAT_EQ(env->environment->fog_density, 0.0004f);
  auto* sun = art_->find_child_of<engine::DirectionalLight3D>("MorningSun", false);
  ASSERT_NE(sun, nullptr);
  // The light comes from +x, 15 degrees above the horizon, and travels along about (-0.966,
  // -0.259, 0).
  const float t = float(15 * kPi / 180);
  EXPECT_NEAR(glm::distance(sun->direction(), Vec3(-std::cos(t), -std::sin(t), 0)), 0.0f, 1e-5f);
  EXPECT_TRUE(sun->shadow_enabled);
  EXPECT_EQ(sun->shadow_max_distance, 45.0f);

  // The scenery meshes stand directly under the terrain node, placed by position.
  for (const char* n : {"Workbench", "Lantern", "LanternPost", "LanternCap", "Crystal", "CaveWall", "CaveCeiling",
                        "Stalactite", "EditableGround"}) {
    engine::Node* found = art_->find_child(n, true);
    ASSERT_NE(found, nullptr) << n;
    EXPECT_EQ(found->parent(), art_) << n;
  }
  EXPECT_EQ(children_named(*art_, "CaveWall").size(), 152u);
  EXPECT_EQ(children_named(*art_, "Lantern").size(), 16u + 2u + 2u);
  EXPECT_EQ(children_named(*art_, "Crystal").size(), 5u);

  // A bare terrain node (never in a tree) still hands out complete pieces.
  EnvironmentArt bare;
  // Asking for the material on a node outside any tree must still give the ground texture, so it
  // cannot depend on the node having entered one.
  auto bare_soil = std::get<std::shared_ptr<engine::Texture>>(*bare.shoreline_material()->uniform("soil"));
  EXPECT_NE(bare_soil, nullptr);
  EXPECT_EQ(bare_soil, bare.ground->albedo_texture);
  EXPECT_EQ(bare.add_rock({1, 2, 3}, Vec3(2))->mesh, bare.rock_mesh);

  // Pines for other builders.
  auto holder = std::make_unique<Node3D>("Holder");
  Node3D* pine = art_->add_blender_tree(holder.get(), false, 0.5, 1.0);
  EXPECT_EQ(pine->name(), "BlenderTree");
  EXPECT_EQ(pine->parent(), holder.get());
  EXPECT_EQ(pine->scale(), Vec3(0.5f));
}

TEST_F(Scenery, MissingGameDataLeavesStandInsStanding) {
  // Every data path now leads to a folder that does not exist, so models and textures fail to
  // load.
  engine::set_data_path_resolver([](const std::string& p) { return "/nonexistent-vellmora-data/" + p; });
  // Without emptying the caches, files loaded by earlier tests would be served and the failure
  // never reached.
  engine::clear_model_cache();
  engine::clear_texture_cache();
  testing::internal::CaptureStderr();
  build();
  build();  // a second island logs nothing new
  const std::string log = testing::internal::GetCapturedStderr();
  // The real paths come back and the caches are emptied again, so later tests do not inherit
  // results from this one. No assertion that could leave the test early stands between the change
  // and this point.
  engine::set_data_path_resolver(nullptr);
  engine::clear_model_cache();
  engine::clear_texture_cache();

  // Counts occurrences of a phrase in the captured log, moving on one character after each match.
  auto count = [&](const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
    return n;
  };
  // Once in total, although two islands were built with dozens of rocks and at least 28 palms
  // each.
  EXPECT_EQ(count("rocks use a plain boulder"), 1u) << log;
  EXPECT_EQ(count("a plain trunk and crown stand in"), 1u) << log;

  ASSERT_NE(art_->rock_mesh, nullptr);
  EXPECT_GT(art_->rock_mesh->triangle_count(), 20u);
  EXPECT_GT(art_->rock_collision->points().size(), 8u);
  EXPECT_EQ(art_->ground->albedo_texture, nullptr);
  auto soil = std::get<std::shared_ptr<engine::Texture>>(*art_->shoreline_material()->uniform("soil"));
  ASSERT_NE(soil, nullptr);
  // The ground material goes without a texture, but the shoreline material still gets one, a
  // single pixel wide.
  EXPECT_EQ(soil->width(), 1);
  for (Node3D* palm : palms()) {
    auto* model = palm->find_child("BlenderTree", false);
    ASSERT_NE(model, nullptr);
    EXPECT_NE(model->find_child_of<MeshInstance3D>("Trunk", false), nullptr);
    EXPECT_NE(model->find_child_of<MeshInstance3D>("Canopy", false), nullptr);
  }
  // The rocks are still solid.
  auto hit = engine::PhysicsSpace::of(art_)->intersect_ray({-7, 5, 6.2f}, {-7, -1, 6.2f});
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit.collider->is_in_group("solid_rocks"));
}

// The boulder model is centred on its origin, so the rocks placed by their centre
// rest on the ground: every cliff boulder (y 4), entrance rock (y 2) and fire-ring
// stone (y 0.2) reaches down to the ground under its centre.
TEST_F(Scenery, RocksPlacedByTheirCentreRestOnTheGround) {
  EnvironmentArt* art = build();
  int checked = 0;
  for (MeshInstance3D* rock : children_named<MeshInstance3D>(*art, "Rock")) {
    const Vec3 p = rock->position();
    // Rocks set at a fixed height are picked out by exact comparison; the small rocks sit at the
    // terrain height and are passed over.
    if (p.y != 4.0f && p.y != 2.0f && p.y != 0.2f) continue;
    // The rock's own transform takes the box into the scenery node's space, the space of the
    // ground heights; `position` is the box's lowest corner.
    const engine::AABB box = rock->aabb().transformed(rock->transform());
    const double ground = art->mesh_ground_height(p.x, p.z);
    EXPECT_LE(box.position.y, ground + 0.05) << "a rock at (" << p.x << ", " << p.y << ", " << p.z << ") floats";
    ++checked;
  }
  // Guards against the loop passing because it matched nothing. 14 of the 20 entrance rocks stand
  // at y = 2, which with 12 cliffs and 10 ring stones makes 36.
  EXPECT_EQ(checked, 12 + 14 + 10) << "cliffs, entrance walls and the fire ring";
}
