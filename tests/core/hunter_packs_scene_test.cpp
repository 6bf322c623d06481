// Hunter packs in the running game with the streamed world around the player: packs
// that show up and stand down by level and distance, that stop at once when their
// chunk goes, and the "hunter_packs" section, including a hostile one.
#include <gtest/gtest.h>

#include <cmath>

#include "core/environment_art.h"
#include "core/hunter_packs.h"
#include "core/world_stream.h"
#include "engine/physics/collision_object_3d.h"
#include "island/adventure_growth.h"
#include "tests/core/survival_fixture.h"

namespace {

using engine::Json;
using engine::Vec3;
using game::EnemyState;
using game::HunterPacks;

class PackScene : public survival_test::SurvivalScene {
protected:
  void SetUp() override {
    SurvivalScene::SetUp();
    g = start();
    ASSERT_TRUE(g && g->hunter_packs && g->world_stream && g->island);
    packs = g->hunter_packs;
  }
  void level(int value) { g->adventure->purchased_levels = value - 1; }
  // The player held still on the ground at (x, z); the chunks around are built.
  void stand_at(double x, double z) {
    const double y = g->terrain()->height_at(x, z) + 0.05;
    g->player->set_physics_process(false);
    g->player->velocity = Vec3(0.0f);
    g->player->teleport(Vec3(float(x), float(y), float(z)));
    ticks(1);
    for (int i = 0; i < 40 && !g->world_stream->pending.empty(); ++i) ticks(1);
  }
  // At `metres` from a site, to its west.
  void near_site(int site, double metres) {
    const Vec3 s = HunterPacks::SITES[std::size_t(site)];
    stand_at(s.x - metres, s.z);
  }
  void seconds(double s) { ticks(int(std::lround(s * 60.0))); }
  std::vector<int> levels(int site) const {
    std::vector<int> out;
    for (const EnemyState* r : packs->members(site)) out.push_back(r->level);
    return out;
  }
  static bool solid(const EnemyState* r) {
    auto* c = dynamic_cast<engine::CollisionObject3D*>(r->body_node());
    return c && c->visible() && c->collision_layer() == 1u;
  }

  game::Survival* g = nullptr;
  HunterPacks* packs = nullptr;
};

TEST_F(PackScene, APackShowsUpFromLevelTenAtItsDistance) {
  level(9);
  near_site(1, 80.0);
  ASSERT_TRUE(packs->site_chunk_loaded(1));
  seconds(3.0);
  EXPECT_TRUE(packs->packs.empty());

  level(10);
  g->tell("");
  seconds(2.1);
  ASSERT_TRUE(packs->packs.contains(1));
  EXPECT_EQ(levels(1), (std::vector<int>{12, 10, 10}));
  EXPECT_EQ(g->message, HunterPacks::NEARBY);
  const std::vector<EnemyState*> m = packs->members(1);
  EXPECT_EQ(m[0]->name, "Dread Wolf Alpha");
  EXPECT_EQ(m[1]->name, "Dread Wolf Hunter");
  EXPECT_EQ(m[0]->reward_points, 35);
  EXPECT_EQ(m[2]->reward_points, 18);
  EXPECT_EQ(m[0]->detect_range, 55.0);
  EXPECT_EQ(m[1]->attack_windup, 0.85);
  EXPECT_NEAR(*m[0]->max_hp, 568.0, 1.0);
  for (const EnemyState* r : m) {
    EXPECT_TRUE(r->pack && r->pack_active && r->pack_id == 1);
    EXPECT_TRUE(solid(r));
  }
  EXPECT_EQ(packs->active_count(), 1);
  // They joined the island's list after its ten creatures.
  EXPECT_EQ(g->island->enemies.size(), std::size_t(game::IslandSurvival::WOLF_INDEX + 1 + 3));
}

TEST_F(PackScene, AtLevelTwentyAPackHasFourWolves) {
  level(20);
  near_site(3, 90.0);
  seconds(2.1);
  EXPECT_EQ(levels(3), (std::vector<int>{22, 20, 20, 20}));
}

TEST_F(PackScene, NoPackRisesRightBesideThePlayerOrNearTheCamp) {
  level(10);
  near_site(0, 40.0);
  seconds(4.2);
  EXPECT_FALSE(packs->packs.contains(0));
  near_site(0, 70.0);
  seconds(2.1);
  EXPECT_TRUE(packs->packs.contains(0));

  // A camp built beside site 1 keeps that site quiet.
  g->island->camp_level_ = 1;
  g->island->auto_camp_site = HunterPacks::SITES[1] + Vec3(30.0f, 0.0f, 0.0f);
  near_site(1, 80.0);
  seconds(4.2);
  EXPECT_FALSE(packs->packs.contains(1));
}

TEST_F(PackScene, PacksStandDownByDistanceAndStopAtOnceWhenTheirChunkGoes) {
  level(10);
  near_site(1, 80.0);
  seconds(2.1);
  ASSERT_EQ(packs->active_count(), 1);
  // Wound the alpha; the island's step moves them about meanwhile.
  EnemyState* alpha = packs->members(1)[0];
  alpha->hp = *alpha->max_hp * 0.5;
  seconds(1.0);

  // 170 m away (its chunk still loaded): disabled at the next refresh, in place.
  near_site(1, 170.0);
  ASSERT_TRUE(packs->site_chunk_loaded(1));
  seconds(2.1);
  EXPECT_EQ(packs->active_count(), 0);
  for (const EnemyState* r : packs->members(1)) EXPECT_FALSE(r->pack_active || solid(r));

  near_site(1, 100.0);
  seconds(2.1);
  ASSERT_EQ(packs->active_count(), 1);
  std::vector<Vec3> where;
  for (const EnemyState* r : packs->members(1)) where.push_back(r->body_node()->global_position());

  // 600 m away: the chunk is freed and the pack stops in the same tick, before
  // the island steps its wolves.
  g->player->teleport(g->player->global_position() + Vec3(600.0f, 0.0f, 0.0f));
  ticks(1);
  ASSERT_FALSE(packs->site_chunk_loaded(1));
  EXPECT_EQ(packs->active_count(), 0);
  std::size_t k = 0;
  for (const EnemyState* r : packs->members(1))
    EXPECT_EQ(r->body_node()->global_position(), where[k++]) << "moved in the tick its chunk went";
  stand_at(HunterPacks::SITES[1].x + 600.0, HunterPacks::SITES[1].z);
  seconds(5.0);
  std::size_t i = 0;
  for (const EnemyState* r : packs->members(1)) {
    EXPECT_FALSE(solid(r));
    EXPECT_LT(glm::distance(r->body_node()->global_position(), where[i++]), 0.01f) << "a wolf fell";
  }

  // Back: the same pack, the alpha still wounded.
  near_site(1, 100.0);
  seconds(2.1);
  EXPECT_EQ(packs->active_count(), 1);
  EXPECT_EQ(packs->packs.size(), 1u);
  EXPECT_LT(packs->members(1)[0]->hp, *packs->members(1)[0]->max_hp * 0.6);
}

TEST_F(PackScene, TheSectionKeepsWoundedPacksAndAWipedOutOneStaysDead) {
  level(10);
  near_site(1, 80.0);
  seconds(2.1);
  std::vector<EnemyState*> m = packs->members(1);
  ASSERT_EQ(m.size(), 3u);
  m[0]->hp = *m[0]->max_hp * 0.25;
  m[2]->hp = *m[2]->max_hp * 0.5;
  const Json state = packs->export_state();
  ASSERT_TRUE(state.contains("1"));
  ASSERT_EQ(state["1"].size(), 3u);
  EXPECT_EQ(state["1"][0]["level"], 12);
  ASSERT_TRUE(g->save_now());

  // A new run at level 25, standing near the site: the same three, same shares.
  g = start();
  packs = g->hunter_packs;
  level(25);
  near_site(1, 100.0);
  packs->restore(saved()["hunter_packs"]);
  ASSERT_TRUE(packs->packs.contains(1));
  EXPECT_EQ(levels(1), (std::vector<int>{12, 10, 10}));
  m = packs->members(1);
  EXPECT_NEAR(m[0]->hp / *m[0]->max_hp, 0.25, 1e-6);
  EXPECT_NEAR(m[1]->hp / *m[1]->max_hp, 1.0, 1e-6);
  EXPECT_NEAR(m[2]->hp / *m[2]->max_hp, 0.5, 1e-6);

  // Wiped out, saved and loaded: it comes back dead and the site raises no other.
  for (EnemyState* r : m) r->hp = 0.0;
  seconds(2.1);
  packs->restore(packs->export_state());
  EXPECT_EQ(packs->active_count(), 0);
  ASSERT_EQ(packs->members(1).size(), 3u);
  for (const EnemyState* r : packs->members(1)) EXPECT_FALSE(r->alive() || solid(r));
  seconds(4.2);
  EXPECT_EQ(packs->packs.size(), 1u);
}

TEST_F(PackScene, AHostileSectionLoadsSafely) {
  level(10);
  near_site(2, 100.0);
  const Json big = Json::parse(R"({"hp": 1e308, "max_hp": -5, "level": 999, "stamina": "lots"})");
  const Json hostile = Json::parse(R"({
    "0": "wolves",
    "1": [{}, {}],
    "3": [{}, {}, {}, {}, {}],
    "9": [{}, {}, {}],
    "2": [7, {"hp": null, "last_hit": 1e99}, "bad", {}]
  })");
  Json doc = hostile;
  doc["2"][3] = big;
  packs->restore(doc);
  EXPECT_EQ(packs->stored.size(), 1u);
  ASSERT_TRUE(packs->packs.contains(2));
  const std::vector<EnemyState*> m = packs->members(2);
  ASSERT_EQ(m.size(), 4u);
  // Members whose snapshot is no map start new; numbers are clamped.
  EXPECT_EQ(m[0]->level, 12);
  EXPECT_EQ(m[0]->hp, *m[0]->max_hp);
  EXPECT_EQ(m[2]->hp, *m[2]->max_hp);
  EXPECT_LE(m[3]->level, 50);
  for (const EnemyState* r : m) EXPECT_TRUE(std::isfinite(r->hp) && r->hp <= *r->max_hp);
  const Json out = packs->export_state();
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(out["2"].size(), 4u);

  // Not an object at all: nothing is kept and the old pack is gone.
  packs->restore(Json::array({1, 2, 3}));
  EXPECT_TRUE(packs->packs.empty());
  EXPECT_TRUE(packs->stored.empty());
  for (const EnemyState& r : g->island->enemies) EXPECT_FALSE(r.pack);
}

}  // namespace
