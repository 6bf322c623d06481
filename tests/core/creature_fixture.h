#pragma once
// The main scene with flattened ground where the creature tests stand, and a
// creature body like the owners build (a capsule on layer 1 under the controller).
#include <memory>
#include <vector>

#include "core/environment_art.h"
#include "core/level_plot.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "tests/core/survival_fixture.h"

namespace creature_test {

using engine::Vec3;

// Ground is at this height over the field x -64..-16, z -64..-16 and around the
// points added by flat().
inline constexpr double kGround = 1.0;

class CreatureScene : public survival_test::SurvivalScene {
protected:
  void SetUp() override {
    SurvivalScene::SetUp();
    g = start({"--test-mode"});
    art = dynamic_cast<game::EnvironmentArt*>(tree_->current_scene()->child(0));
    ASSERT_NE(art, nullptr);
    for (int x = -64; x <= -16; x += 8)
      for (int z = -64; z <= -16; z += 8) plots.push_back({double(x), kGround, double(z)});
    art->set_terrain_patches(plots);
  }
  // One more flattened spot (9 m around the point).
  void flat(double x, double z) {
    plots.push_back({x, kGround, z});
    art->set_terrain_patches(plots);
  }
  static Vec3 ground(double x, double z) { return Vec3(float(x), float(kGround), float(z)); }

  engine::CharacterBody3D* creature(const Vec3& at, const std::string& name = "Creature") {
    auto* body = g->add<engine::CharacterBody3D>(name);
    auto* shape = body->add<engine::CollisionShape3D>("Collision", std::make_shared<engine::CapsuleShape3D>(0.32f, 1.3f));
    shape->set_position({0.0f, 0.65f, 0.0f});
    body->set_floor_snap_length(0.4f);
    body->set_global_position(at);
    return body;
  }
  void put_player(const Vec3& at) {
    g->player->set_global_position(at);
    g->player->velocity = Vec3(0.0f);
  }

  game::Survival* g = nullptr;
  game::EnvironmentArt* art = nullptr;
  std::vector<game::LevelPlot> plots;
};

}  // namespace creature_test
