// Icons are asked for inside per-frame drawing (the touch buttons do), so a cached
// request must cost a lookup, far below drawing one: the pair below shows the ratio.
#include <benchmark/benchmark.h>

#include "engine/render/svg.h"
#include "interface/item_icons.h"

namespace icons = game::item_icons;

namespace {

// A frame's worth of touch-button icons, all cached after the first call.
void BM_IconCachedRequests(benchmark::State& state) {
  const char* kinds[] = {"ATTACK", "TOOL", "HEAL", "USE", "JUMP", "VIEW", "BAG", "glider"};
  for (const char* k : kinds) icons::get_icon(k);
  for (auto _ : state)
    for (const char* k : kinds) benchmark::DoNotOptimize(icons::get_icon(k).get());
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_IconCachedRequests);

// What one first request costs: drawing the sword's vector art into 64 x 64 pixels.
void BM_IconFirstRaster(benchmark::State& state) {
  const std::string svg = icons::svg("sword", 3, true);
  for (auto _ : state) benchmark::DoNotOptimize(engine::rasterize_svg(svg, icons::SIZE, icons::SIZE));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IconFirstRaster);

}  // namespace
