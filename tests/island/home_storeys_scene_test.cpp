// The home's storeys, ramps and terrace, drawn into the foundation's visuals, and the
// camp gate that lets only the player through.
#include "island/home_storeys.h"

#include <cmath>
#include <numbers>

#include "core/player.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "island/building_record.h"
#include "island/camp_gate.h"
#include "island/island_survival.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Vec3;
using game::BuildingRecord;

namespace {

class Storeys : public SurvivalScene {
protected:
  // The parts named `name` under the foundation drawn from `record`.
  std::vector<engine::Node3D*> parts(const engine::Node3D& root, const std::string& name) const {
    std::vector<engine::Node3D*> out;
    for (const auto& c : root.children())
      if (c->name() == name) out.push_back(static_cast<engine::Node3D*>(c.get()));
    return out;
  }
  engine::Node3D* draw(std::optional<int> storeys, std::optional<bool> rooftop) {
    BuildingRecord r;
    r.kind = "foundation";
    r.set_position({-30.0f, 2.0f, 40.0f});
    r.color = "#a06a3c";
    r.storeys = storeys;
    r.rooftop = rooftop;
    game::IslandSurvival* island = game()->island;
    island->add_building(r);
    return island->building_node(island->buildings.size() - 1);
  }
};

TEST_F(Storeys, FloorsRampsAndTheTerraceFollowTheRecord) {
  start({"--test-mode"});
  struct Case {
    std::optional<int> storeys;
    bool rooftop;
    int uppers;  // storeys above the ground floor
    int ramps;
    int rails;
    bool top_slab;
  };
  const Case cases[] = {
      {std::nullopt, false, 0, 0, 0, false},
      {1, true, 0, 1, 3, false},
      {3, true, 2, 3, 3, true},
      {2, false, 1, 1, 0, true},
      {8, false, 7, 7, 0, true},
      {1'000'000'000, true, 7, 8, 3, true},
      {-4, false, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    engine::Node3D* root = draw(c.storeys, c.rooftop);
    ASSERT_NE(root, nullptr);
    const int floors = c.uppers + 1;
    const std::string what = std::to_string(c.storeys.value_or(0)) + (c.rooftop ? " with the rooftop" : "");
    EXPECT_EQ(parts(*root, "StoreyFloor").size(), std::size_t(c.uppers)) << what;
    EXPECT_EQ(parts(*root, "StoreyPost").size(), std::size_t(4 * c.uppers)) << what;
    EXPECT_EQ(parts(*root, "StoreyBackWall").size(), std::size_t(c.uppers)) << what;
    EXPECT_EQ(parts(*root, "StoreyLeftWall").size(), std::size_t(c.uppers)) << what;
    const auto ramps = parts(*root, "Ramp");
    ASSERT_EQ(ramps.size(), std::size_t(c.ramps)) << what;
    EXPECT_EQ(parts(*root, "Landing").size(), std::size_t(c.ramps)) << what;
    const auto top = parts(*root, "TopSlab");
    ASSERT_EQ(top.size(), c.top_slab ? 1u : 0u) << what;
    if (c.top_slab) EXPECT_FLOAT_EQ(top[0]->position().y, 3.2f * float(floors)) << what;
    const auto rails = parts(*root, "Rail");
    ASSERT_EQ(rails.size(), std::size_t(c.rails)) << what;
    for (engine::Node3D* rail : rails) EXPECT_NEAR(rail->position().y, 3.2 * floors + 0.55, 1e-5) << what;
    // The ramps zigzag: even ones rise toward -z, odd ones toward +z, each landing at
    // the top of its own climb.
    const auto landings = parts(*root, "Landing");
    for (std::size_t k = 0; k < ramps.size(); ++k) {
      const float d = k % 2 == 0 ? 1.0f : -1.0f;
      EXPECT_NEAR(ramps[k]->position().y, 3.2 * k + 1.6, 1e-5);
      EXPECT_NEAR(ramps[k]->rotation().x, d * std::atan2(3.2, 6.0), 1e-5);
      // The part is a unit box scaled to its size: its far end is at z = -0.5 d.
      const Vec3 far_end = ramps[k]->transform().xform(Vec3(0, 0, -0.5f * d));
      EXPECT_NEAR(far_end.y, 3.2 * (k + 1), 0.05) << "ramp " << k << " arrives a storey up";
      EXPECT_NEAR(far_end.z, -3.0 * d, 0.05);
      EXPECT_NEAR(landings[k]->position().y, 3.2 * (k + 1), 1e-5);
      EXPECT_NEAR(landings[k]->position().z, -3.0 * d, 1e-5);
    }
    if (c.ramps > 0)
      EXPECT_NEAR(ramps.back()->transform().xform(Vec3(0, 0, c.ramps % 2 ? -0.5f : 0.5f)).y, 3.2 * c.ramps, 0.05)
          << what << ": the last ramp arrives at the top";
  }
  // A 3-floor home: its rails at 10.15 m on three sides, the ramp side (+x) open.
  engine::Node3D* root = draw(3, true);
  std::vector<Vec3> rails;
  for (engine::Node3D* r : parts(*root, "Rail")) rails.push_back(r->position());
  ASSERT_EQ(rails.size(), 3u);
  const Vec3 want[] = {{0, 10.15f, 2}, {0, 10.15f, -2}, {-2, 10.15f, 0}};
  for (int i = 0; i < 3; ++i) EXPECT_LT(glm::distance(rails[i], want[i]), 1e-5) << i;
  // Every part is solid: a body of its own shape.
  for (const auto& c : root->children())
    EXPECT_NE(c->find_child_of<engine::StaticBody3D>("Body", false), nullptr) << c->name();
}

class Gate : public SurvivalScene {
protected:
  game::CampGate* gate = nullptr;
  static constexpr float kHigh = 300.0f;  // out of reach of the terrain
  void begin() {
    start({"--test-mode"});
    player()->gravity = 0;
    auto* g = game()->add<game::CampGate>("GateProbe");
    g->set_global_position({0.0f, kHigh, 60.0f});
    g->setup(*game(), 2.6);
    gate = g;
  }
  // A creature-sized body at `at`.
  engine::CharacterBody3D* creature(const Vec3& at) {
    auto* body = game()->add<engine::CharacterBody3D>("Walker");
    body->add<engine::CollisionShape3D>("Shape", std::make_shared<engine::BoxShape3D>(Vec3(0.6f, 1.2f, 0.6f)));
    body->set_global_position(at);
    return body;
  }
  // Walks the body 4 m toward +z through the gate's line; its z at the end.
  float walk(engine::CharacterBody3D& body) {
    body.set_velocity({0.0f, 0.0f, 4.0f});
    for (int i = 0; i < 60; ++i) body.move_and_slide(1.0 / 60.0);
    return body.global_position().z;
  }
};

TEST_F(Gate, OpensForThePlayerWithinAQuarterSecondAndLetsOnlyThePlayerThrough) {
  begin();
  EXPECT_TRUE(player()->has_collision_exception_with(gate->id()));
  player()->set_global_position({0.0f, kHigh + 1.0f, 64.0f});  // 4 m away
  ticks(15);
  EXPECT_DOUBLE_EQ(gate->openness, 1.0) << "open after a quarter of a second";
  EXPECT_NEAR(gate->left_leaf->rotation().y, -std::numbers::pi / 2, 1e-5);
  EXPECT_NEAR(gate->right_leaf->rotation().y, std::numbers::pi / 2, 1e-5);
  // A creature is stopped even while it stands open.
  engine::CharacterBody3D* walker = creature({1.0f, kHigh + 0.7f, 58.0f});
  EXPECT_LT(walk(*walker), 59.8f);
  // The player walks through.
  player()->set_global_position({-1.0f, kHigh + 1.0f, 58.0f});
  EXPECT_GT(walk(*player()), 61.0f);
  // Away from it, it shuts as quickly.
  player()->set_global_position({0.0f, kHigh + 1.0f, 80.0f});
  ticks(8);
  EXPECT_GT(gate->openness, 0.0);
  ticks(7);
  EXPECT_DOUBLE_EQ(gate->openness, 0.0);
  EXPECT_NEAR(gate->left_leaf->rotation().y, 0.0, 1e-6);
}

TEST_F(Gate, TeardownDropsTheExceptionAndToleratesAGonePlayer) {
  begin();
  gate->free_now();
  EXPECT_TRUE(player()->collision_exceptions().empty());
  // A second gate outlives the player.
  auto* second = game()->add<game::CampGate>("SecondGate");
  second->setup(*game(), 2.6);
  game()->player->free_now();
  game()->player = nullptr;
  second->free_now();  // no crash
  SUCCEED();
}

}  // namespace
