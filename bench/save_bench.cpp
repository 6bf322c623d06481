// Writing (flushed and synced) and loading a full save document through the controller.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/bench_scene.h"
#include "engine/io/files.h"

namespace {

using engine::Json;

// A module section of a given content, standing in for the modules of a late game.
class SectionStub : public engine::Node, public game::SaveSection {
public:
  // The base class is initialised first, so the node name reads key before key is moved into key_.
  SectionStub(std::string key, Json state) : engine::Node("Stub_" + key), key_(std::move(key)), state_(std::move(state)) {}
  void setup(game::Survival&) {}
  std::string_view save_key() const override { return key_; }
  Json export_state() const override { return state_; }
  // Reads only the size and keeps nothing, so a timed load leaves out the rebuilding a real module
  // would do, and state_ stays as constructed for later exports.
  void restore(const Json& data) override { benchmark::DoNotOptimize(data.size()); }

private:
  std::string key_;
  Json state_;
};

// Sizes of a game played long: a full camp, many streamed chunks changed.
Json island_section() {
  Json buildings = Json::array();
  for (int i = 0; i < 128; ++i)
    buildings.push_back({{"kind", "wall"}, {"x", i * 1.5}, {"y", 0.0}, {"z", -i * 0.75}, {"rotation", 90},
                         {"colour", "#a0b0c0"}, {"progress", 1.0}, {"built", true}});
  Json plots = Json::array();
  for (int i = 0; i < 64; ++i) plots.push_back({{"x", i * 2.0}, {"y", 0.5}, {"z", i * -2.0}});
  Json enemies = Json::array();
  for (int i = 0; i < 10; ++i)
    enemies.push_back({{"hp", 80.0}, {"max_hp", 104.0}, {"stamina", 40.0}, {"retreat", false}, {"last_hit", 12.5},
                       {"reward_claimed", false}, {"level", 3}, {"respawn", 0.0}});
  return {{"materials", {{"planks", 40}, {"blocks", 22}, {"food", 9}}}, {"buildings", buildings},
          {"plots", plots}, {"enemies", enemies}, {"camp_level", 3}, {"design", "lakeside"}};
}

Json world_section() {
  Json changes = Json::object();
  for (int i = 0; i < 1500; ++i) {
    // The prefix repeats every 40 entries, but the full i after it keeps all 1500 keys distinct,
    // so none overwrites another: i = 41 gives "1_41:ore" with the value 2.
    std::string key = std::to_string(i % 40);
    key.append("_").append(std::to_string(i)).append(":ore");
    changes[key] = i % 13;
  }
  Json regions = Json::array();
  for (int i = 0; i < 24; ++i) regions.push_back(std::string("Region ").append(std::to_string(i)));
  return {{"changes", changes}, {"discovered", regions}};
}

// Fills the base scene's controller before any timing starts: nine stub sections, forty planted
// pines and a count for each inventory entry. Both benchmarks build their own, so neither depends
// on the other having run.
class SaveFixture : public bench_support::MainScene {
public:
  SaveFixture() {
    game->attach(std::make_unique<SectionStub>("island", island_section()));
    game->attach(std::make_unique<SectionStub>("world", world_section()));
    Json minions = Json::array();
    for (int i = 0; i < 3; ++i) minions.push_back({{"role", "miner"}, {"level", 4}, {"x", 1.0}, {"z", 2.0}});
    game->attach(std::make_unique<SectionStub>("minions", minions));
    // Six small sections share one content and differ only in their key; the bulk of the document
    // comes from the island and world sections.
    for (const char* key : {"progression", "adventure", "objectives", "daily_quests", "expeditions", "hunter_packs"})
      game->attach(std::make_unique<SectionStub>(key, Json{{"points", 120}, {"claimed", Json::array({1, 2, 3})}}));
    for (int i = 0; i < 40; ++i) game->create_planted_pine(i, -i, i * 3.0, 0.1 * i);
    // Binding by reference changes the counts in place. Only kinds already in the inventory get
    // 37; no new kind is added.
    for (auto& [kind, count] : game->inventory) count = 37;
  }
};

// Every iteration writes the same unchanged state to the same path, so the runs are comparable.
void BM_SaveGame(benchmark::State& state) {
  SaveFixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.game->save_game(false, "user://bench_save.json"));
  // Measured after the loop, so the size lookup is not timed; it describes the file left by the
  // last save.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(*engine::resolve_path("user://bench_save.json")));
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMillisecond);

// The file is written once before the loop, because the load needs one to read and the save must
// not count. Each iteration then loads it into the same scene.
void BM_LoadGame(benchmark::State& state) {
  SaveFixture f;
  f.game->save_game(false, "user://bench_save.json");
  for (auto _ : state) benchmark::DoNotOptimize(f.game->load_game("user://bench_save.json"));
}
BENCHMARK(BM_LoadGame)->Unit(benchmark::kMillisecond);

}  // namespace
