#include <benchmark/benchmark.h>

#include <vector>

#include "core/environment_art.h"
#include "engine/math/noise.h"
#include "engine/math/random.h"

namespace {

struct Point {
  double x, z;
};

// A fixed spread of points so that every run samples the same places.
std::vector<Point> points(double half_extent, std::uint64_t seed = 77) {
  engine::Random rng(seed);
  std::vector<Point> out(4096);
  for (Point& p : out) p = {rng.randf_range(-half_extent, half_extent), rng.randf_range(-half_extent, half_extent)};
  return out;
}

void run_height(benchmark::State& state, const game::EnvironmentArt& art, const std::vector<Point>& pts) {
  std::size_t i = 0;
  for (auto _ : state) {
    const Point& p = pts[i++ & (pts.size() - 1)];
    benchmark::DoNotOptimize(art.height_at(p.x, p.z));
  }
}

}  // namespace

// One fractal noise evaluation with the terrain's settings.
static void BM_NoiseSample(benchmark::State& state) {
  engine::SimplexNoise noise(game::EnvironmentArt::kNoiseSeed);
  noise.set_frequency(game::EnvironmentArt::kNoiseFrequency);
  const auto pts = points(2000);
  std::size_t i = 0;
  for (auto _ : state) {
    const Point& p = pts[i++ & (pts.size() - 1)];
    benchmark::DoNotOptimize(noise.get_noise_2d(p.x, p.z));
  }
}
BENCHMARK(BM_NoiseSample);

// Ground height over the whole world (±2000 m), no plots.
static void BM_HeightAt(benchmark::State& state) {
  const game::EnvironmentArt art;
  run_height(state, art, points(2000));
}
BENCHMARK(BM_HeightAt);

// The same with the island's full 64 plots spread over the world.
static void BM_HeightAt64Plots(benchmark::State& state) {
  game::EnvironmentArt art;
  engine::Random rng(5);
  for (int k = 0; k < 64; ++k)
    art.terrain_patches.push_back({rng.randf_range(-1900, 1900), rng.randf_range(-2, 20), rng.randf_range(-1900, 1900)});
  run_height(state, art, points(2000));
}
BENCHMARK(BM_HeightAt64Plots);

// The home island (±150 m), where the near field, ridges, meadows, river and cave meet.
static void BM_HeightAtIsland(benchmark::State& state) {
  const game::EnvironmentArt art;
  run_height(state, art, points(150));
}
BENCHMARK(BM_HeightAtIsland);
