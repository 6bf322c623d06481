#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "bench/island_scene.h"
#include "core/player.h"
#include "engine/input/input_event.h"
#include "engine/render/camera3d.h"
#include "engine/render/image_io.h"
#include "engine/render/lights.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/png_write.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/render/window.h"
#include "engine/ui/gl/ui_renderer.h"
#include "engine/ui/ui_window.h"

// What a frame of the real game costs on the rasteriser at 1152 x 648 (offscreen
// window, real GL), in "screen fills": one screen fill is one full-screen quad drawn
// into the frame's main colour target with the standard lit material (one sun, no
// shadow, no fog) sampling a 1024² mipmapped RGBA8 texture at about one texel per
// pixel. A ratio, so a loaded machine reads about the same as an idle one.
//
// Timing: glFinish-bracketed wall time (llvmpipe's timer queries end when the
// commands are queued, not when the raster threads finish), after 30 warm-up
// frames, medians of 50 repetitions with the frame and the fill interleaved.
// LP_NUM_THREADS is fixed at 6 unless already set.
//
// Three views: "start" (the game as it starts: the player at (0, 2, 5) in the
// default camera, the HUD, Balanced quality), "forge" (the forge open at the
// workbench) and "cave" (a gold vein in the crystal cave). The per-pass table comes
// from the renderer's pass timing; "interface" is the overlay pass.
//
// VELLMORA_FRAME_SHOTS=<dir> writes each view's picture to <dir>/<view>.png; with
// VELLMORA_FRAME_BEFORE=<dir> each view is compared with <dir>/<view>.png (SSIM of
// the luma, 8 x 8 windows) and the score is reported.
namespace {

const bool kThreadsFixed = [] {
  setenv("LP_NUM_THREADS", "6", 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  return true;
}();

constexpr int kW = 1152, kH = 648;
constexpr int kWarmup = 30, kReps = 50;

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Mean SSIM of the luma over 8 x 8 windows; -1 when the sizes differ.
double ssim(const engine::Image& a, const engine::Image& b) {
  if (a.width() != b.width() || a.height() != b.height() || a.empty()) return -1;
  auto luma = [](const engine::Image& im, int x, int y) {
    const engine::Color c = im.get_pixel(x, y);
    return 255.0 * (0.299 * c.r + 0.587 * c.g + 0.114 * c.b);
  };
  const double c1 = 6.5025, c2 = 58.5225;  // (0.01 * 255)², (0.03 * 255)²
  double sum = 0;
  int windows = 0;
  for (int y0 = 0; y0 + 8 <= a.height(); y0 += 4)
    for (int x0 = 0; x0 + 8 <= a.width(); x0 += 4) {
      double ma = 0, mb = 0, va = 0, vb = 0, cov = 0;
      for (int y = y0; y < y0 + 8; ++y)
        for (int x = x0; x < x0 + 8; ++x) {
          ma += luma(a, x, y);
          mb += luma(b, x, y);
        }
      ma /= 64;
      mb /= 64;
      for (int y = y0; y < y0 + 8; ++y)
        for (int x = x0; x < x0 + 8; ++x) {
          const double da = luma(a, x, y) - ma, db = luma(b, x, y) - mb;
          va += da * da;
          vb += db * db;
          cov += da * db;
        }
      va /= 63;
      vb /= 63;
      cov /= 63;
      sum += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
      ++windows;
    }
  return windows ? sum / windows : -1;
}

// The game in a hidden 1152 x 648 window with its interface pass, plus the screen
// fill's own small world drawn by the same renderer.
struct Game {
  bench_support::IslandScene island;
  std::unique_ptr<engine::GameWindow> window;
  std::unique_ptr<engine::ui::UiRenderer> ui;
  engine::SceneTree fill;
  std::string error;
  bool time_interface = false;
  double interface_ms = 0;

  Game() {
    engine::GameWindow::Options o;
    o.visible = false;
    o.resizable = false;
    window = engine::GameWindow::create(island.tree(), o, &error);
    if (!window) return;
    ui = std::make_unique<engine::ui::UiRenderer>();
    // As the game's window: an interface that covers the screen hides the 3D view,
    // and a tint over all of it is blended in by the view's tone mapping.
    window->add_overlay_pass(
        [this](int fw, int fh) {
          double t0 = 0;
          if (time_interface) {
            glFinish();
            t0 = now_ms();
          }
          engine::draw_interface(*window, island.tree(), *ui, fw, fh);
          if (time_interface) {
            glFinish();
            interface_ms = now_ms() - t0;
          }
        },
        [this] { return engine::prepare_interface(*window, island.tree(), *ui); });
    build_fill();
  }
  ~Game() {
    ui.reset();
    window.reset();
  }

  void build_fill() {
    fill.root_world()->get_or_create<engine::ViewportInfo>().size = engine::Vec2(kW, kH);
    auto* sun = fill.root()->add<engine::DirectionalLight3D>();
    sun->shadow_enabled = false;
    sun->look_at(engine::Vec3(-0.3f, -1.0f, -0.6f));
    auto* cam = fill.root()->add<engine::Camera3D>();
    cam->projection = engine::Camera3D::Projection::Orthogonal;
    cam->size = 2.0f;
    cam->set_position(engine::Vec3(0, 0, 1));
    cam->make_current();
    engine::Image img(1024, 1024);
    for (int y = 0; y < 1024; ++y)
      for (int x = 0; x < 1024; ++x)
        img.set_pixel(x, y, engine::Color(float(x & 255) / 255.0f, float(y & 255) / 255.0f, ((x ^ y) & 64) ? 0.8f : 0.3f));
    auto tex = engine::Texture::from_image(std::move(img));
    tex->mipmaps = true;
    auto mat = std::make_shared<engine::StandardMaterial>();
    mat->albedo_texture = tex;
    mat->uv_scale = engine::Vec2(float(kW) / 1024.0f, float(kH) / 1024.0f);
    // Depth test off and no blending: drawn with the transparent items, opaque.
    mat->no_depth_test = true;
    mat->cull = engine::Material::Cull::Disabled;
    auto* quad = fill.root()->add<engine::MeshInstance3D>();
    quad->mesh = engine::quad_mesh(engine::Vec2(2.0f * float(kW) / float(kH) + 0.01f, 2.01f), mat);
    quad->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
  }

  // One screen fill (ms): the quad's pass alone.
  double fill_ms() {
    engine::Renderer& r = window->renderer();
    r.set_pass_timing(true);
    r.render_tree(fill, kW, kH, 0);
    const double t = r.pass_times().transparent;
    r.set_pass_timing(false);
    return t;
  }

  void tap(int key) {
    island.tree().push_input(engine::InputEvent::key_event(key, true));
    island.tree().push_input(engine::InputEvent::key_event(key, false));
  }
  void run_frames(int n) {
    for (int i = 0; i < n; ++i) window->frame(1.0 / 60.0);
  }
};

Game& the_game() {
  static Game g;
  return g;
}

bool have_window(benchmark::State& state) {
  if (the_game().window) return true;
  state.SkipWithError(("no game window: " + the_game().error).c_str());
  return false;
}

void picture(const std::string& view) {
  Game& g = the_game();
  const engine::Image img = g.window->render_to_image();
  if (const char* dir = std::getenv("VELLMORA_FRAME_SHOTS")) {
    std::filesystem::create_directories(dir);
    engine::write_png((std::filesystem::path(dir) / (view + ".png")).string(), img);
  }
}

double compare_before(const std::string& view) {
  const char* dir = std::getenv("VELLMORA_FRAME_BEFORE");
  if (!dir) return -2;
  const engine::Image before = engine::load_image((std::filesystem::path(dir) / (view + ".png")).string());
  if (before.empty()) return -3;
  return ssim(before, the_game().window->render_to_image());
}

// Measures the current view: frame and fill interleaved, then the pass table.
// `step`, when given, runs before each repetition's game tick (a walk).
void measure(benchmark::State& state, const std::string& view, bool shadows,
             const std::function<void()>& step = nullptr) {
  Game& g = the_game();
  engine::Renderer& r = g.window->renderer();
  auto* sun = [&]() -> engine::DirectionalLight3D* {
    std::vector<engine::Node*> stack{g.island.tree().root()};
    while (!stack.empty()) {
      engine::Node* n = stack.back();
      stack.pop_back();
      if (auto* d = dynamic_cast<engine::DirectionalLight3D*>(n); d && d->shadow_enabled) return d;
      for (auto& c : n->children()) stack.push_back(c.get());
    }
    return nullptr;
  }();
  if (!shadows && sun) sun->shadow_enabled = false;
  g.run_frames(kWarmup);
  for (int i = 0; i < kWarmup; ++i) g.fill_ms();
  std::vector<double> frame, fill;
  std::vector<engine::PassTimes> passes;
  std::vector<double> iface;
  for (auto _ : state) {
    for (int rep = 0; rep < kReps; ++rep) {
      if (step) step();
      g.island.tree().iteration(1.0 / 60.0);
      glFinish();
      const double t0 = now_ms();
      g.window->draw();
      glFinish();
      frame.push_back(now_ms() - t0);
      fill.push_back(g.fill_ms());
      r.set_pass_timing(true);
      g.time_interface = true;
      g.window->draw();
      g.time_interface = false;
      r.set_pass_timing(false);
      passes.push_back(r.pass_times());
      iface.push_back(g.interface_ms);
    }
  }
  const double f = median(fill);
  auto col = [&](double engine::PassTimes::*m) {
    std::vector<double> v;
    for (auto& p : passes) v.push_back(p.*m);
    return median(v) / f;
  };
  state.counters["fills"] = median(frame) / f;
  if (step) {
    std::vector<double> sorted = frame;
    std::sort(sorted.begin(), sorted.end());
    state.counters["fills_p90"] = sorted[sorted.size() * 9 / 10] / f;
  }
  state.counters["frame_ms"] = median(frame);
  state.counters["fill_ms"] = f;
  state.counters["lp_threads"] = std::atof(std::getenv("LP_NUM_THREADS"));
  state.counters["p_viewports"] = col(&engine::PassTimes::viewports);
  state.counters["p_shadow"] = col(&engine::PassTimes::shadow);
  state.counters["p_sky"] = col(&engine::PassTimes::sky);
  state.counters["p_opaque"] = col(&engine::PassTimes::opaque);
  state.counters["p_transparent"] = col(&engine::PassTimes::transparent);
  state.counters["p_labels"] = col(&engine::PassTimes::labels);
  state.counters["p_bloom"] = col(&engine::PassTimes::bloom);
  state.counters["p_tonemap"] = col(&engine::PassTimes::tonemap);
  state.counters["p_interface"] = median(iface) / f;
  const engine::RenderStats& st = r.stats();
  state.counters["draw_calls"] = st.draw_calls;
  state.counters["triangles"] = static_cast<double>(st.triangles);
  state.counters["shadow_draws"] = st.shadow_draw_calls;
  state.counters["shadow_triangles"] = static_cast<double>(st.shadow_triangles);
  state.counters["ui_draws"] = g.ui->stats().draw_calls;
  state.counters["labels"] = st.labels;
  state.counters["label_layouts"] = st.label_layouts;
  if (shadows) {
    picture(view);
    const double s = compare_before(view);
    if (s > -2) state.counters["ssim"] = s;
  }
  if (sun) sun->shadow_enabled = true;
}

}  // namespace

// The start view, as the game starts (the outer world's chunks, once they exist,
// are built by the warm-up frames).
static void BM_FrameStartView(benchmark::State& state) {
  if (!have_window(state)) return;
  the_game().run_frames(8);
  measure(state, "start", state.range(0) != 0);
}
BENCHMARK(BM_FrameStartView)->Arg(1)->Arg(0)->ArgName("shadows")->Iterations(1)->Unit(benchmark::kMillisecond);

// The start view while the player runs up the path at 7.5 m/s, at the ten frames a
// second this rasteriser gives: the shadow fit moves and the kept shadow depth is
// drawn again now and then. The median and the 90th percentile.
static void BM_FrameStartViewRunning(benchmark::State& state) {
  if (!have_window(state)) return;
  Game& g = the_game();
  game::Survival* s = g.island.game;
  const engine::Vec3 start = s->player->global_position();
  measure(state, "running", true, [&] {
    s->player->set_position(s->player->global_position() + engine::Vec3(0.0f, 0.0f, -0.75f));
    s->player->velocity = engine::Vec3(0.0f);
  });
  s->player->set_position(start);
  g.run_frames(4);
}
BENCHMARK(BM_FrameStartViewRunning)->Iterations(1)->Unit(benchmark::kMillisecond);

// One frame's draw list for the start view: walk, cull, lights, sort, merge (CPU,
// no drawing). Goal: under 1 ms in release.
static void BM_FrameStartViewDrawList(benchmark::State& state) {
  if (!have_window(state)) return;
  Game& g = the_game();
  g.run_frames(2);
  for (auto _ : state) g.window->renderer().build_draw_list(g.island.tree(), kW, kH);
}
BENCHMARK(BM_FrameStartViewDrawList)->Unit(benchmark::kMicrosecond);

// The forge open at the workbench.
static void BM_FrameForge(benchmark::State& state) {
  if (!have_window(state)) return;
  Game& g = the_game();
  game::Survival* s = g.island.game;
  s->player->set_position(s->camp + engine::Vec3(0.5f, 1.0f, 0.5f));
  s->player->gravity = 0;
  s->inventory["gold"] = 4;
  g.tap(engine::key::C);
  g.run_frames(30);
  measure(state, "forge", state.range(0) != 0);
  g.tap(engine::key::ESCAPE);
  g.run_frames(2);
}
BENCHMARK(BM_FrameForge)->Arg(1)->Arg(0)->ArgName("shadows")->Iterations(1)->Unit(benchmark::kMillisecond);

// A gold vein in the crystal cave, seen from the passage.
static void BM_FrameCave(benchmark::State& state) {
  if (!have_window(state)) return;
  Game& g = the_game();
  game::Survival* s = g.island.game;
  const game::OreDeposit* vein = nullptr;
  for (const auto& d : s->deposits)
    if (d.kind == "gold" && d.node && d.node->global_position().z < -40.0f) {
      vein = &d;
      break;
    }
  if (!vein) {
    state.SkipWithError("no gold vein in the cave");
    return;
  }
  auto* cam = g.island.tree().current_scene()->find_child_of<engine::Camera3D>("FrameCostCamera", false);
  if (!cam) cam = g.island.tree().current_scene()->add<engine::Camera3D>("FrameCostCamera");
  const engine::Vec3 at = vein->node->global_position();
  cam->set_position(at + engine::Vec3(0.0f, 1.6f, 3.2f));
  cam->look_at(at + engine::Vec3(0.0f, 0.3f, 0.0f));
  cam->make_current();
  g.run_frames(4);
  measure(state, "cave", state.range(0) != 0);
}
BENCHMARK(BM_FrameCave)->Arg(1)->Arg(0)->ArgName("shadows")->Iterations(1)->Unit(benchmark::kMillisecond);
