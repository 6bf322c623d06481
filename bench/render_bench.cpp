/*
 * Times whole frames of generated scenes, each built to stress one way the renderer groups its
 * work, plus one label layout that needs no GPU. A rendering benchmark first checks for the shared
 * context, then stages light and camera, adds its nodes and hands the tree to a common loop that
 * renders, waits and reports the renderer's statistics. The context and renderer are created once
 * and serve all the scenes, while each benchmark has a tree of its own.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/gl/gl_context.h"
#include "engine/render/label3d.h"
#include "engine/render/lights.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"

// Frames rendered under the SDL offscreen driver (Mesa llvmpipe): the counters say
// how many draw calls and material batches a scene costs. Skipped without a context.
namespace {

constexpr int kW = 640, kH = 360;

// The renderer is declared after the context so that it is destroyed first, while the context
// still exists.
struct Gpu {
  std::unique_ptr<engine::gl::GlContext> ctx;
  std::unique_ptr<engine::Renderer> renderer;
  std::string error;
};

// The static is built on the first call only. A failed creation is not tried again: the renderer
// stays null and the error text remains for later callers.
Gpu& gpu() {
  static Gpu g = [] {
    Gpu out;
    // The final 0 keeps a driver that is already set in the environment. This has to come before
    // the context is created.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    out.ctx = engine::gl::GlContext::create({kW, kH}, &out.error);
    if (out.ctx) out.renderer = engine::Renderer::create(&out.error);
    return out;
  }();
  return g;
}

// k runs from 0 to 4 here and shifts red up and blue down: 0 gives (0.2, 0.6, 0.9), 4 gives (0.8,
// 0.6, 0.3).
std::shared_ptr<engine::StandardMaterial> material(float k) {
  auto m = std::make_shared<engine::StandardMaterial>();
  m->albedo = engine::Color(0.2f + 0.15f * k, 0.6f, 0.9f - 0.15f * k);
  return m;
}

void stage(engine::SceneTree& tree, engine::Vec3 eye) {
  tree.root_world()->get_or_create<engine::ViewportInfo>().size = engine::Vec2(kW, kH);
  auto* sun = tree.root()->add<engine::DirectionalLight3D>();
  // With shadows on, the measured frame includes the shadow pass, which is reported as
  // shadow_draws.
  sun->shadow_enabled = true;
  sun->look_at(engine::Vec3(-1, -2, -1));
  auto* cam = tree.root()->add<engine::Camera3D>();
  cam->set_position(eye);
  cam->look_at(engine::Vec3(0.0f));
}

// Call only after have_gpu returned true, since the renderer is used without a check. The tree
// comes back empty: its nodes are freed here once the counters are read.
void run(benchmark::State& state, engine::SceneTree& tree) {
  Gpu& g = gpu();
  for (auto _ : state) {
    g.renderer->render_tree(tree, kW, kH, 0);
    // Reading one pixel waits for the GPU, so the time covers the whole frame.
    benchmark::DoNotOptimize(engine::Renderer::read_framebuffer(1, 1));
  }
  const auto& st = g.renderer->stats();
  state.counters["draw_calls"] = st.draw_calls;
  state.counters["batches"] = st.batches;
  state.counters["instances"] = st.instances;
  state.counters["triangles"] = static_cast<double>(st.triangles);
  state.counters["shadow_draws"] = st.shadow_draw_calls;
  state.counters["labels"] = st.labels;
  state.counters["label_layouts"] = st.label_layouts;
  while (tree.root()->child_count() > 0) tree.root()->child(0)->free_now();
}

bool have_gpu(benchmark::State& state) {
  if (gpu().renderer) return true;
  state.SkipWithError(("no GL context: " + gpu().error).c_str());
  return false;
}

}  // namespace

// 10,000 copies of one mesh through a MultiMesh: one draw call.
static void BM_RenderMultiMesh10k(benchmark::State& state) {
  if (!have_gpu(state)) return;
  engine::SceneTree tree;
  stage(tree, engine::Vec3(0, 40, 55));
  auto mm = std::make_shared<engine::MultiMesh>();
  mm->mesh = engine::box_mesh(engine::Vec3(0.6f), material(0));
  mm->set_instance_count(10000);
  // A 100 x 100 grid one unit apart: copy 250 lands at x = 0, z = -48.
  for (int i = 0; i < 10000; ++i)
    mm->set_instance_transform(i, engine::Transform3D::from_position(engine::Vec3(float(i % 100) - 50, 0, float(i / 100) - 50)));
  tree.root()->add<engine::MultiMeshInstance3D>()->multimesh = mm;
  run(state, tree);
}
BENCHMARK(BM_RenderMultiMesh10k)->Unit(benchmark::kMillisecond);

// 500 distinct meshes sharing 5 materials: 500 draws sorted into 5 batches.
static void BM_RenderDistinct500(benchmark::State& state) {
  if (!have_gpu(state)) return;
  engine::SceneTree tree;
  stage(tree, engine::Vec3(0, 30, 30));
  std::shared_ptr<engine::StandardMaterial> mats[5];
  for (int k = 0; k < 5; ++k) mats[k] = material(float(k));
  for (int i = 0; i < 500; ++i) {
    auto* mi = tree.root()->add<engine::MeshInstance3D>();
    // Each box is its own mesh, 0.001 wider than the last. Cycling through the materials gives
    // neighbouring nodes different ones, so the batches depend on the renderer's sorting.
    mi->mesh = engine::box_mesh(engine::Vec3(0.5f + 0.001f * i), mats[i % 5]);
    mi->set_position(engine::Vec3(float(i % 25) - 12, 0, float(i / 25) - 10));
  }
  run(state, tree);
}
BENCHMARK(BM_RenderDistinct500)->Unit(benchmark::kMillisecond);

// 2,000 nodes sharing one mesh and material: merged into one instanced draw.
static void BM_RenderRepeatedNodes2k(benchmark::State& state) {
  if (!have_gpu(state)) return;
  engine::SceneTree tree;
  stage(tree, engine::Vec3(0, 30, 40));
  // Built once outside the loop: the shared pointer is what makes the nodes mergeable. A mesh per
  // node would turn this into the distinct-mesh case.
  auto mesh = engine::sphere_mesh(0.3f, 0.6f, 12, 6, material(2));
  for (int i = 0; i < 2000; ++i) {
    auto* mi = tree.root()->add<engine::MeshInstance3D>();
    mi->mesh = mesh;
    mi->set_position(engine::Vec3(float(i % 50) - 25, 0, float(i / 50) - 20));
  }
  run(state, tree);
}
BENCHMARK(BM_RenderRepeatedNodes2k)->Unit(benchmark::kMillisecond);

// 64 outlined billboard labels (a cave's signs and a field of creature titles).
static void BM_RenderLabels64(benchmark::State& state) {
  if (!have_gpu(state)) return;
  engine::SceneTree tree;
  stage(tree, engine::Vec3(0, 6, 30));
  for (int i = 0; i < 64; ++i) {
    // Every fourth label is a long sign with a world size; the other 48 are short titles with
    // fixed_size on.
    auto* lb = tree.root()->add<engine::Label3D>("Label", i % 4 == 0 ? "NORTH EXIT: orchard" : "Lv. " + std::to_string(i));
    lb->billboard = true;
    lb->fixed_size = i % 4 != 0;
    lb->font_size = i % 4 == 0 ? 28 : 32;
    lb->pixel_size = i % 4 == 0 ? 0.008f : 0.005f;
    lb->set_position(engine::Vec3(float(i % 8) * 3 - 12, 1.5f, float(i / 8) * -3));
  }
  run(state, tree);
}
BENCHMARK(BM_RenderLabels64)->Unit(benchmark::kMillisecond);

// Laying out one creature title again after its text changed (CPU only).
static void BM_LabelLayout(benchmark::State& state) {
  engine::Label3D label("Title");
  int level = 0;
  for (auto _ : state) {
    // Cycles through "Lv. 1" to "Lv. 50" and back, so the text differs from the previous pass each
    // time and the old layout no longer fits.
    label.text = "Lv. " + std::to_string(1 + level++ % 50);
    benchmark::DoNotOptimize(label.draw_mesh());
  }
}
BENCHMARK(BM_LabelLayout);
