/*
 * Times three things done with a save document: writing it to disk, reading it back through the
 * checked readers, and parsing very large odd-shaped texts. The write and load benchmarks share
 * one sample document and one temporary path, and each creates the file it needs and removes it at
 * the end, so neither depends on the other having run. The parsing benchmark stays in memory and
 * touches no file. Inputs are built before the timed loops, so their construction is not measured.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "core/save_document.h"
#include "engine/io/document_limits.h"
#include "engine/io/files.h"
#include "engine/io/json.h"

// A document the size of a late-game save: 128 building records, 64 plots,
// 40 minions, 2,000 changed world cells and the smaller sections.
static engine::Json sample_save() {
  using engine::Json;
  Json doc = {{"version", 1}};
  Json buildings = Json::array();
  for (int i = 0; i < 128; ++i)
    buildings.push_back({{"kind", "wall"}, {"x", i * 1.25}, {"y", 2.5}, {"z", -i * 0.75}, {"rotation", 1.5707963},
                         {"colour", "#a0b0c0"}, {"progress", 1.0}});
  Json plots = Json::array();
  for (int i = 0; i < 64; ++i) plots.push_back({{"x", i * 3.0}, {"y", 1.0}, {"z", i * -2.0}});
  Json minions = Json::array();
  for (int i = 0; i < 40; ++i)
    minions.push_back({{"id", i}, {"kind", "worker"}, {"level", 3}, {"health", 87.5}, {"task", "gather"},
                       {"position", Json::array({i * 1.0, 2.0, i * -1.0})}});
  Json cells = Json::array();
  // The 2,000 cells fill a grid 40 wide and 50 deep without repeats: i = 1999 gives cx 39, cz 49.
  // Ore runs from 0 to 15, inside the 0 to 16 range the load benchmark reads with.
  for (int i = 0; i < 2000; ++i) cells.push_back({{"cx", i % 40}, {"cz", i / 40}, {"ore", i % 16}, {"taken", i % 3 == 0}});
  doc["island"] = {{"buildings", buildings}, {"plots", plots}, {"materials", {{"planks", 40}, {"blocks", 12}, {"food", 9}}}};
  doc["minions"] = minions;
  doc["world"] = {{"changes", cells}};
  doc["inventory"] = {{"gold", 12}, {"diamond", 4}, {"ruby", 2}, {"wood", 140}};
  doc["position"] = Json::array({12.5, 3.25, -40.0});
  return doc;
}

// The process id keeps two benchmark runs at the same time from writing or deleting each other's
// file.
static std::string bench_path() {
  return (std::filesystem::temp_directory_path() / ("vellmora-bench-save-" + std::to_string(::getpid()) + ".json")).string();
}

// Serialise, write to .tmp, fsync, close, rename, sync the folder.
static void BM_SaveWriteFlushed(benchmark::State& state) {
  engine::Json doc = sample_save();
  std::string path = bench_path();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = engine::write_json(doc);
    bytes = text.size();
    if (!engine::write_file_atomic(path, text)) state.SkipWithError("write failed");
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveWriteFlushed)->Unit(benchmark::kMillisecond);

// Read, parse (with the nesting check) and walk every record through the checked readers.
static void BM_SaveLoad(benchmark::State& state) {
  std::string path = bench_path();
  engine::save_json_file(path, sample_save());
  for (auto _ : state) {
    auto doc = engine::load_json_file(path);
    if (!doc) state.SkipWithError("load failed");
    double sum = 0;
    // The limit of 128 equals the number of buildings in the sample, so raising that count means
    // raising this too.
    for (const auto& b : engine::read_array(engine::read_object(*doc, "island"), "buildings", 128))
      sum += engine::read_real(b, "x", 0, -2000, 2000);
    for (const auto& c : engine::read_array(engine::read_object(*doc, "world"), "changes", 100000))
      sum += engine::read_int(c, "ore", 0, 0, 16);
    // Keeps the sum observable, so the compiler cannot drop the reads that feed it.
    benchmark::DoNotOptimize(sum);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveLoad)->Unit(benchmark::kMillisecond);

// Hostile save documents just under the size limit, refused (or read) by the
// game's loader: millions of tiny values, one huge string, blank space. Budget:
// 500 ms each, whatever the shape.
static std::string hostile_document(int shape) {
  const std::size_t size = engine::kSaveDocumentMaxBytes - (std::size_t{1} << 20);
  const char* item = shape == 0 ? "{}," : shape == 1 ? "0," : shape == 2 ? "{\"a\":[]}," : nullptr;
  std::string text = "{\"version\":1,\"x\":";
  if (item) {
    // The longest item is 9 characters, so stopping 16 short of the target leaves room for the
    // last item and the 3 closing characters. The final 0 follows the last comma and keeps the
    // array valid.
    text += "[";
    while (text.size() + 16 < size) text += item;
    text += "0]}";
  } else if (shape == 3) {
    // The 3 taken off are the two quotes and the closing brace, so the text comes out at exactly
    // the target size.
    text += "\"" + std::string(size - text.size() - 3, 'a') + "\"}";
  } else {
    text += "0" + std::string(size - text.size() - 2, ' ') + "}";
  }
  return text;
}

static void BM_HostileSaveDocument(benchmark::State& state) {
  static const char* const names[] = {"empty objects", "zeros", "one-key objects", "one long string", "blank space"};
  const std::string text = hostile_document(static_cast<int>(state.range(0)));
  bool accepted = false;
  for (auto _ : state) accepted = game::save_document::parse(text).ok();
  // Being read or refused are both valid outcomes, so the label reports which one happened instead
  // of failing the run.
  state.SetLabel(std::string(names[state.range(0)]) + (accepted ? ", read" : ", refused") + "; budget 500 ms");
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_HostileSaveDocument)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3);
