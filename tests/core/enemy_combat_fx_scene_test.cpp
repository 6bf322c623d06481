// Creature models with their limbs, and the strike effects: lean, lunge, swipe, flash.
#include "core/enemy_combat_fx.h"

#include <cmath>

#include "core/enemy_vitals.h"
#include "core/player.h"
#include "core/resource_art.h"
#include "core/wildlife_behavior.h"
#include "core/wildlife_models.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/scene/scene_tree.h"
#include "tests/core/creature_fixture.h"

using namespace creature_test;
namespace fx = game::enemy_combat_fx;
namespace wm = game::wildlife_models;

namespace {
constexpr double kPi = 3.14159265358979323846;

// The node itself is tested apart from the find_all search, so a target that is itself a mesh is
// in the list too.
std::vector<engine::MeshInstance3D*> meshes_of(engine::Node* n) {
  std::vector<engine::MeshInstance3D*> out;
  if (auto* mi = dynamic_cast<engine::MeshInstance3D*>(n)) out.push_back(mi);
  n->find_all(out);
  return out;
}

// Tests compare this count before and after a strike, so debris already in the scene does not
// disturb them.
std::size_t debris(engine::SceneTree& tree) {
  return tree.get_nodes_in_group(game::resource_art::DEBRIS_GROUP).size();
}
}  // namespace

TEST_F(CreatureScene, ModelsCarryTheirPivotsAndLegPhasesSurviveACopy) {
  struct Case {
    bool sentinel, rare;
    const char* path;
    const char* stem;
    std::size_t legs;
    bool arms;
    double height;
  };
  // The rare flag picks the model whether or not sentinel is set, but the height follows sentinel
  // alone: the same cobalt model gets 1.3 as a sentinel and 1.7 otherwise.
  for (const Case c : {Case{false, false, wm::RAPTOR_MODEL, "EmberRaptor", 2, true, 1.7},
                       Case{true, false, wm::THORNBACK_MODEL, "ThornbackHatchling", 4, false, 1.3},
                       Case{true, true, wm::COBALT_MODEL, "CobaltThornback", 4, false, 1.3},
                       Case{false, true, wm::COBALT_MODEL, "CobaltThornback", 4, false, 1.7}}) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(wm::model_path(c.sentinel, c.rare), c.path);
    auto* body = creature(ground(-40, -40));
    const auto legs = wm::build(g, body, c.sentinel, c.rare);
    engine::Node3D* model = fx::model(body);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name(), "FantasyEnemyModel");
    EXPECT_NE(model->find_child(c.stem), nullptr) << "the file's own model";
    EXPECT_NE(model->find_child("EnemyHead"), nullptr);
    EXPECT_NE(model->find_child("EnemyTail"), nullptr);
    EXPECT_EQ(model->find_child("EnemyArmL") != nullptr || model->find_child("EnemyArmR") != nullptr ||
                  model->find_child("EnemyArm") != nullptr,
              c.arms);
    EXPECT_DOUBLE_EQ(body->get_meta<double>("vitals_height"), c.height);
    ASSERT_EQ(legs.size(), c.legs);
    for (std::size_t i = 0; i < legs.size(); ++i) {
      // rfind with position 0 matches only at the start of the name, so this is a prefix test.
      EXPECT_EQ(legs[i]->name().rfind("EnemyLeg", 0), 0u);
      EXPECT_DOUBLE_EQ(legs[i]->get_meta<double>("phase"), double(i) * kPi);
    }

    // A copy (as the streamed world makes of the raptor) walks in the same phases.
    auto* copy = static_cast<engine::Node3D*>(g->add_child(body->duplicate()));
    // The legs are looked up afresh in the copy. Their phases sit in node metadata, so duplicate()
    // has to carry that over or the copied legs would lose their alternation.
    const auto copied = wm::legs(copy);
    ASSERT_EQ(copied.size(), legs.size());
    // A time well away from a zero of the sine: 0.009 x 1234 = 11.106 rad swings the first leg to
    // about -0.298 and the second to +0.298.
    const double t = 1234.0;
    game::wildlife_behavior::animate_limbs(body, true, false, t);
    game::wildlife_behavior::animate_limbs(copy, true, false, t);
    for (std::size_t i = 0; i < legs.size(); ++i) {
      EXPECT_FLOAT_EQ(copied[i]->rotation().x, float(0.3 * std::sin(0.009 * t + double(i) * kPi)));
      EXPECT_FLOAT_EQ(copied[i]->rotation().x, legs[i]->rotation().x);
    }
    EXPECT_FLOAT_EQ(legs[0]->rotation().x, -legs[1]->rotation().x) << "neighbours swing in opposite phase";
    // Standing still: legs at rest, the tail sways slowly.
    game::wildlife_behavior::animate_limbs(copy, false, true, t);
    EXPECT_FLOAT_EQ(copied[0]->rotation().x, 0.0f);
    auto* tail = copy->find_child_of<engine::Node3D>("EnemyTail");
    ASSERT_NE(tail, nullptr);
    EXPECT_FLOAT_EQ(tail->rotation().x, float(0.025 * std::sin(0.0015 * t)));
    if (c.arms) {
      std::vector<engine::Node3D*> all;
      copy->find_all(all);
      for (auto* n : all) {
        if (n->name().rfind("EnemyArm", 0) != 0) continue;
        EXPECT_FLOAT_EQ(n->rotation().x, -0.7f) << "arms up while winding up";
      }
    }

    // The vitals display scales this model.
    game::EnemyState s;
    s.model_scale = 1.5;
    game::enemy_vitals::display(body, s, "");
    EXPECT_EQ(model->scale(), Vec3(1.5f));
    // Both bodies go at once, because the next row builds its creature at the same spot under the
    // same controller.
    body->free_now();
    copy->free_now();
  }
}

TEST_F(CreatureScene, LeanFollowsTheAttackPhase) {
  auto* body = creature(ground(-40, -40));
  wm::build(g, body, false);
  engine::Node3D* model = fx::model(body);
  game::EnemyState s;
  s.windup = 0.5;
  // The pose eases by 14 x delta of the remaining way, capped at the whole way, so a step of 1 s
  // lands exactly on the target lean.
  fx::pose(body, s, 1.0);  // a whole second: the full way
  EXPECT_FLOAT_EQ(model->rotation().x, -0.2f);
  EXPECT_FLOAT_EQ(model->rotation().z, 0.1f);
  std::vector<engine::Node3D*> nodes;
  model->find_all(nodes);
  int arms = 0;
  for (auto* n : nodes) {
    if (n->name().rfind("EnemyArm", 0) != 0) continue;
    ++arms;
    // The side is read from the arm's own x position, so the left and right arms roll in opposite
    // directions.
    EXPECT_FLOAT_EQ(n->rotation().z, n->position().x > 0 ? 0.22f : -0.22f) << n->name() << " rolls outward";
  }
  EXPECT_EQ(arms, 2);
  // The recovery lean is tested with the wind-up back at its idle -1, as it stands after a strike.
  s.windup = -1.0;
  s.recovery = 0.4;
  fx::pose(body, s, 1.0 / 60.0);
  // One tick covers 14/60 of the 0.3 rad between the two leans: -0.2 + 0.07 = -0.13.
  EXPECT_NEAR(model->rotation().x, -0.2 + 0.3 * 14.0 / 60.0, 1e-5) << "eases toward the recovery lean";
  fx::pose(body, s, 1.0);
  EXPECT_FLOAT_EQ(model->rotation().x, 0.1f);
  EXPECT_FLOAT_EQ(model->rotation().z, 0.0f);

  // Pack wolves carry their model as "PackModel".
  auto* wolf = creature(ground(-38, -40), "Wolf");
  auto* pack_model = wolf->add<engine::Node3D>("PackModel");
  // A model counts under either name, and a null body gives null instead of failing.
  EXPECT_EQ(fx::model(wolf), pack_model);
  EXPECT_EQ(fx::model(nullptr), nullptr);
}

TEST_F(CreatureScene, AMissedStrikeShowsTheLungeAndSwipeOnly) {
  auto* body = creature(ground(-40, -40));
  wm::build(g, body, false);
  engine::Node3D* model = fx::model(body);
  const Vec3 rest = model->position();
  game::EnemyState s;
  s.attack_range = 1.8;
  // The strike points along +x while the player stands toward +z, so the swipe's angle below can
  // only come from the stored direction and not from the target.
  s.attack_direction = Vec3(1, 0, 0);
  put_player(ground(-40, -38));
  const std::size_t debris_before = debris(*tree_);
  // The last argument says whether the strike landed. The caller decides that; with false the
  // target stays untouched.
  fx::swing(*g, body, s, g->player, false);

  auto* swipe = g->find_child_of<engine::MeshInstance3D>(fx::SWIPE_NAME, false);
  ASSERT_NE(swipe, nullptr);
  ASSERT_EQ(swipe->mesh->surfaces.size(), 1u);
  const auto& corners = swipe->mesh->surfaces[0].positions;
  ASSERT_EQ(corners.size(), 72u);
  // Starting values outside the expected radii, so the first corner replaces both.
  float inner = 10.0f, outer = 0.0f;
  for (const Vec3& p : corners) {
    inner = std::min(inner, std::hypot(p.x, p.z));
    outer = std::max(outer, std::hypot(p.x, p.z));
    EXPECT_LE(p.z, 0.0f) << "the band spans the front";
  }
  // The inner edge is 0.65 x 1.8 = 1.17 and the band is 0.07 wide. It hangs 0.75 above the ground
  // height of 1.0.
  EXPECT_NEAR(inner, 1.17f, 1e-5);
  EXPECT_NEAR(outer, 1.24f, 1e-5);
  EXPECT_NEAR(swipe->global_position().y, 1.75f, 1e-5);
  // The mesh is built around -z, and a turn of -90 degrees about y brings -z onto +x.
  EXPECT_NEAR(swipe->rotation().y, -kPi / 2, 1e-5) << "its middle points along the strike";
  // The radius is 0.65 of the range but at most 1.5; a range of 2.5 would otherwise give 1.625.
  EXPECT_DOUBLE_EQ(fx::swipe_radius(2.5), 1.5);
  EXPECT_DOUBLE_EQ(fx::swipe_radius(1.8), 0.65 * 1.8);

  for (auto* mi : meshes_of(g->player)) EXPECT_EQ(mi->material_overlay, nullptr) << "no flash";
  EXPECT_EQ(debris(*tree_), debris_before) << "no debris";

  // 3 ticks are 0.05 s, in the middle of the lunge. By 15 ticks (0.25 s) the swipe is gone, and by
  // 30 ticks (0.5 s) the model is back at rest.
  ticks(3);
  EXPECT_NE(model->position(), rest) << "the lunge runs";
  ticks(12);
  EXPECT_EQ(g->find_child(fx::SWIPE_NAME, false), nullptr) << "faded out and removed after 0.18 s";
  ticks(15);
  EXPECT_NEAR(glm::distance(model->position(), rest), 0.0f, 1e-5);
}

TEST_F(CreatureScene, QuickStrikesNeverDriftTheModel) {
  auto* body = creature(ground(-40, -40));
  wm::build(g, body, false);
  engine::Node3D* model = fx::model(body);
  const Vec3 rest = model->position();
  const Vec3 rest_turn = model->rotation();
  game::EnemyState s;
  // A null target is allowed for a strike that did not land; the lunge needs only the body.
  fx::swing(*g, body, s, nullptr, false);
  ticks(6);
  ASSERT_GT(glm::distance(model->position(), rest), 0.05f);
  // This swing starts while the model is still displaced. If it took the current position as its
  // rest, each quick strike would leave the model a little further out.
  fx::swing(*g, body, s, nullptr, false);
  EXPECT_EQ(model->get_meta<Vec3>(fx::REST_POSITION_META), rest) << "the second lunge keeps the first rest";
  ticks(30);
  EXPECT_NEAR(glm::distance(model->position(), rest), 0.0f, 1e-5);
  EXPECT_NEAR(glm::distance(model->rotation(), rest_turn), 0.0f, 1e-5);
}

TEST_F(CreatureScene, ALandedStrikeFlashesTheTargetAndThrowsDebris) {
  // This body gets no model, so the flash and the debris must work without a lunge to play.
  auto* body = creature(ground(-40, -40));
  game::EnemyState s;
  put_player(ground(-40, -41.5));
  auto meshes = meshes_of(g->player);
  ASSERT_FALSE(meshes.empty());
  // One mesh has an overlay of its own that must come back.
  auto own = std::make_shared<engine::StandardMaterial>();
  meshes[0]->material_overlay = own;
  const std::size_t debris_before = debris(*tree_);
  fx::swing(*g, body, s, g->player, true);
  EXPECT_EQ(debris(*tree_), debris_before + 1);
  // Every mesh holds the same shared material, so pointer equality is enough to recognise a flash.
  for (auto* mi : meshes) EXPECT_EQ(mi->material_overlay, fx::flash_material());
  const auto m = fx::flash_material();
  EXPECT_TRUE(m->unshaded);
  EXPECT_EQ(m->blend, engine::Material::Blend::Alpha);
  EXPECT_FLOAT_EQ(m->albedo.a, 0.25f);

  // A second flash 0.05 s later extends the first.
  ticks(3);
  // The overlay in place is now the flash itself. The second call must keep the overlay saved by
  // the first, or the flash would be put back as the mesh's own and never leave.
  fx::flash(g->player);
  ticks(4);  // 0.117 s after the first
  // A single flash is over by 0.117 s, so seeing it here proves that the second call moved the
  // end.
  EXPECT_EQ(meshes[0]->material_overlay, fx::flash_material());
  ticks(2);  // 0.1 s after the second
  EXPECT_EQ(meshes[0]->material_overlay, fx::flash_material());
  ticks(1);  // 0.117 s after the second
  EXPECT_EQ(meshes[0]->material_overlay, own);
  for (std::size_t i = 1; i < meshes.size(); ++i) EXPECT_EQ(meshes[i]->material_overlay, nullptr);
  // The saved overlay is removed on restoring, so a later flash reads the mesh's current one and
  // not a stale copy.
  EXPECT_FALSE(meshes[0]->has_meta(fx::FLASH_OVERLAY_META));
}
