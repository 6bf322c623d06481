#include <benchmark/benchmark.h>

#include "bench/island_scene.h"
#include "core/player.h"
#include "core/environment_art.h"
#include "island/island_survival.h"
#include "island/minion_company.h"
#include "island/progression_shop.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"

namespace {

// A hundred placed pieces of every kind on a grid west of the camp, a fifth of them
// farms still growing, and `plot_count` levelled plots spread over the island.
void build_camp(game::IslandSurvival& island, int plot_count) {
  const char* kinds[] = {"foundation", "wall", "roof", "farm", "well", "campfire"};
  for (int i = 0; i < 100; ++i) {
    game::BuildingRecord r;
    r.kind = kinds[i % 6];
    r.set_position(engine::Vec3(-60.0f + 4.5f * float(i % 10), 2.0f, -30.0f - 4.5f * float(i / 10)));
    r.angle = 0.5 * (i % 4);
    if (i % 3 == 0) r.color = "#a0522d";
    island.add_building(std::move(r));
  }
  for (int i = 0; i < plot_count; ++i)
    island.add_plot(engine::Vec3(-150.0f + 30.0f * float(i % 8), 1.0f, -40.0f - 30.0f * float(i / 8)));
}

void add_pack_wolves(bench_support::IslandScene& scene, const engine::Vec3& centre) {
  game::IslandSurvival* island = scene.game->island;
  for (int i = 0; i < 10; ++i) {
    auto* body = island->add<engine::CharacterBody3D>("PackWolf");
    body->add<engine::CollisionShape3D>("Collision", std::make_shared<engine::CapsuleShape3D>(0.3f, 1.05f));
    const engine::Vec3 home = centre + engine::Vec3(float(i % 5) * 2.0f - 4.0f, 0.0f, float(i / 5) * 3.0f + 3.0f);
    body->set_global_position(home);
    game::EnemyState r;
    r.body = body->id();
    r.home = home;
    r.name = "Timber Wolf";
    r.pack = true;
    island->enemies.push_back(r);
  }
  for (std::size_t i = 0; i < 10; ++i)
    island->enemies[i].body_node()->set_global_position(centre + engine::Vec3(float(i) - 5.0f, 0.0f, -3.0f));
}

}  // namespace

// One fixed tick of the island layer with twenty creatures in its list (its own ten
// and ten active pack wolves), all awake around the player, plus the eighteen fish:
// the season check, the creature step and the fish. Goal: well under 10 % of a
// 60 Hz tick (1.67 ms). Wind-ups are held off so no strike effects pile up.
static void BM_IslandTick20Creatures(benchmark::State& st) {
  bench_support::IslandScene scene;
  game::IslandSurvival* island = scene.game->island;
  const engine::Vec3 centre(-10.0f, 1.0f, -20.0f);
  scene.game->player->set_global_position(centre);
  add_pack_wolves(scene, centre);
  for (auto _ : st) {
    for (auto& r : island->enemies) r.cooldown = 1e9;
    island->apply_season();
    island->step_creatures(1.0 / 60.0);
    island->step_fish(1.0 / 60.0);
  }
}
BENCHMARK(BM_IslandTick20Creatures)->Unit(benchmark::kMicrosecond);


// The island layer's whole tick with twenty creatures and a hundred pieces: the
// fixed step (season, creatures, farms, fish) and the frame (effects, and a wall's
// preview tested against every piece while it is being placed). Goal: under 10 % of
// a 60 Hz tick (1.67 ms).
static void BM_IslandTick20Creatures100Pieces(benchmark::State& st) {
  bench_support::IslandScene scene;
  game::IslandSurvival* island = scene.game->island;
  const engine::Vec3 centre(-40.0f, 2.0f, -45.0f);
  scene.game->player->set_global_position(centre);
  add_pack_wolves(scene, centre);
  build_camp(*island, 5);
  scene.game->progression->skills["construction"] = 1;
  island->materials = {{"planks", 1000}, {"blocks", 1000}, {"food", 2}};
  island->start_placement("wall");
  for (auto _ : st) {
    for (auto& r : island->enemies) r.cooldown = 1e9;
    island->apply_season();
    island->step_creatures(1.0 / 60.0);
    island->step_farms(1.0 / 60.0);
    island->step_fish(1.0 / 60.0);
    island->update_placement_ui();
  }
  st.counters["pieces"] = double(island->buildings.size());
}
BENCHMARK(BM_IslandTick20Creatures100Pieces)->Unit(benchmark::kMicrosecond);

// The same island stepped as the game steps it: one fixed tick and one frame of the
// whole tree, every module included.
static void BM_WholeGameTick20Creatures100Pieces(benchmark::State& st) {
  bench_support::IslandScene scene;
  game::IslandSurvival* island = scene.game->island;
  const engine::Vec3 centre(-40.0f, 2.0f, -45.0f);
  scene.game->player->set_global_position(centre);
  add_pack_wolves(scene, centre);
  build_camp(*island, 5);
  for (auto _ : st) {
    for (auto& r : island->enemies) r.cooldown = 1e9;
    scene.tree().step_ticks(1);
  }
}
BENCHMARK(BM_WholeGameTick20Creatures100Pieces)->Unit(benchmark::kMicrosecond);

// The full load of that camp's save (the document read and every section restored:
// 100 pieces drawn again, 64 plots), with the ground mesh rebuilt once per load.
static void BM_LoadCampOf100PiecesAnd64Plots(benchmark::State& st) {
  bench_support::IslandScene scene;
  game::IslandSurvival* island = scene.game->island;
  build_camp(*island, game::IslandSurvival::MAX_PLOTS);
  if (!scene.game->save_now()) {
    st.SkipWithError("the save was not written");
    return;
  }
  game::EnvironmentArt* art = scene.game->terrain();
  art->ground_rebuilds = 0;
  for (auto _ : st) {
    if (!scene.game->load_game()) {
      st.SkipWithError("the save was not loaded");
      return;
    }
    // The pieces freed by the load go at the end of the frame, as in the game.
    st.PauseTiming();
    scene.tree().step_ticks(1);
    st.ResumeTiming();
  }
  st.counters["ground_rebuilds_per_load"] = double(art->ground_rebuilds) / double(st.iterations());
  st.counters["pieces"] = double(island->buildings.size());
  st.counters["plots"] = double(island->plots.size());
}
BENCHMARK(BM_LoadCampOf100PiecesAnd64Plots)->Unit(benchmark::kMillisecond);

// One fixed tick of the island with three minions at work beside twenty creatures:
// a Miner on the diamond vein, a Scout fighting a creature that never falls, and a
// Guard following the player, then the creature step (which now weighs the
// minions as prey). Goal: the island tick stays under 10 % of a 60 Hz tick (1.67 ms).
static void BM_IslandTickThreeMinions20Creatures(benchmark::State& st) {
  bench_support::IslandScene scene;
  game::Survival& g = *scene.game;
  game::IslandSurvival* island = g.island;
  game::MinionCompany* company = g.minions;
  const engine::Vec3 vein = g.deposits[1].node->global_position();
  const engine::Vec3 centre = vein + engine::Vec3(4.0f, 0.0f, 4.0f);
  g.player->set_global_position(centre);
  add_pack_wolves(scene, centre);
  company->spawn(vein + engine::Vec3(1.0f, 0.0f, 0.0f), "Miner");
  company->spawn(centre + engine::Vec3(2.0f, 0.0f, -2.0f), "Scout");
  company->spawn(centre + engine::Vec3(0.0f, 0.0f, 3.0f), "Guard");
  company->order(0, "mine", 1);
  company->order(1, "attack", 0);
  for (auto _ : st) {
    g.deposits[1].remaining = 16;
    for (auto& r : island->enemies) {
      r.cooldown = 1e9;
      r.hp = 1e6;
      r.max_hp = 1e6;
    }
    for (game::MinionUnit& u : company->units) u.hp = 1e6;
    // The Guard defends whatever comes near; one that stopped follows again.
    if (company->units[2].task == "wait") company->order(2, "follow");
    company->tick(1.0 / 60.0);
    island->apply_season();
    island->step_creatures(1.0 / 60.0);
    island->step_fish(1.0 / 60.0);
  }
  int working = 0;
  std::string statuses;
  for (const game::MinionUnit& u : company->units) {
    working += u.task != "wait";
    statuses += (statuses.empty() ? "" : "; ") + u.status;
  }
  st.counters["units_working"] = working;
  st.SetLabel(statuses);
}
BENCHMARK(BM_IslandTickThreeMinions20Creatures)->Unit(benchmark::kMicrosecond);
