#include <benchmark/benchmark.h>

#include "engine/scene/scene_tree.h"
#include "engine/ui/ui.h"

using namespace engine;
using namespace engine::ui;

namespace {

// A full screen of 300 controls, as a busy menu has: a panel with a title, a
// scrolling grid of 60 item cells (button, icon rect, two labels, a progress
// bar), side buttons and text rows.
int build_screen(Node* root, bool scrolling = true) {
  auto* layer = static_cast<CanvasLayer*>(root->add_child(std::make_unique<CanvasLayer>("Menu", 100)));
  int n = 0;
  auto count = [&n](auto* c) {
    ++n;
    return c;
  };
  auto style = std::make_shared<StyleBoxFlat>(Color(0.065f, 0.08f, 0.065f, 0.96f));
  style->border_color = Color::rgb8(0x94, 0x79, 0x50);
  style->set_border_width_all(1);
  style->set_corner_radius(CORNER_TOP_LEFT, 5);
  style->set_corner_radius(CORNER_BOTTOM_RIGHT, 5);
  style->shadow_size = 4;
  style->set_content_margin_all(16);
  auto* panel = count(layer->add<PanelContainer>("Panel"));
  panel->style = style;
  panel->set_anchors_and_offsets_preset(LayoutPreset::FullRect, 20);
  auto* col = count(panel->add<VBoxContainer>("Col"));
  count(col->add<Label>("Title", "PROGRESSION SHOP"))->font_size = 30;
  auto* row = count(col->add<HBoxContainer>("Row"));
  row->size_flags_vertical = SIZE_EXPAND_FILL;
  Control* list = scrolling ? static_cast<Control*>(row->add<ScrollContainer>("List"))
                            : static_cast<Control*>(row->add<VBoxContainer>("List"));
  count(list)->size_flags_horizontal = SIZE_EXPAND_FILL;
  auto* grid = count(list->add<GridContainer>("Grid", 6));
  grid->size_flags_horizontal = SIZE_EXPAND_FILL;
  int i = 0;
  while (n < 300 - 24) {
    auto* cell = count(grid->add<PanelContainer>("Cell"));
    cell->style = style;
    cell->size_flags_horizontal = SIZE_EXPAND_FILL;
    auto* v = count(cell->add<VBoxContainer>("V"));
    count(v->add<Label>("Name", "Sword tier " + std::to_string(i % 5 + 1)));
    count(v->add<Label>("Cost", std::to_string(40 + i * 5) + " points \xC2\xB7 owned"));
    auto* bar = count(v->add<ProgressBar>("Bar"));
    bar->set_value(i * 7 % 100);
    count(v->add<Button>("Buy", "BUY"));
    ++i;
  }
  auto* side = count(row->add<VBoxContainer>("Side"));
  while (n < 300) {
    auto* b = count(side->add<Button>("Tab", "Tab " + std::to_string(n)));
    b->set_custom_minimum_size({160, 0});
  }
  return n;
}

}  // namespace

// Layout and the draw list of one frame for a screen of 300 controls; with
// argument 1 the grid scrolls (cells outside the view are culled), with 0 every
// control is drawn.
static void BM_UiLayoutAndDraw300(benchmark::State& state) {
  SceneTree tree;
  Gui& gui = Gui::of(tree);
  gui.set_canvas_size({1152, 648});
  const int n = build_screen(tree.root(), state.range(0) != 0);
  DrawList list;
  gui.build(list);  // warm the glyph and measurement caches
  for (auto _ : state) {
    gui.build(list);
    benchmark::DoNotOptimize(list.commands().data());
  }
  state.counters["controls"] = n;
  state.counters["commands"] = static_cast<double>(list.commands().size());
}
BENCHMARK(BM_UiLayoutAndDraw300)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Routing one mouse motion over the same screen (hover, hit test, layout).
static void BM_UiMouseMotion300(benchmark::State& state) {
  SceneTree tree;
  Gui& gui = Gui::of(tree);
  build_screen(tree.root());
  gui.layout();
  float x = 100;
  for (auto _ : state) {
    x = x > 900 ? 100 : x + 7;
    tree.push_input(InputEvent::mouse_motion({x, 300}, {7, 0}));
  }
}
BENCHMARK(BM_UiMouseMotion300)->Unit(benchmark::kMicrosecond);
