// Vellmora: the island game, and with --server the dedicated online server.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/survival.h"
#include "core/world.h"
#include "engine/os/os.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/ui_window.h"

namespace {

struct LaunchOptions {
  long quit_after_ticks = -1;   // debug builds: step this many fixed ticks, then exit 0
  std::string screenshot;       // debug builds: write this frame as a PNG ...
  long quit_after_frames = -1;  // ... and stop after this many frames
  bool save_loop = false;       // debug builds: change the progress and save on every tick
};

// The save stress of the crash test: one more gold each tick, saved at the frame's end.
void save_loop_tick(engine::SceneTree& tree) {
  auto* world = tree.current_scene();
  auto* s = world ? world->find_child_of<game::Survival>("Survival", false) : nullptr;
  if (!s) return;
  ++s->inventory["gold"];
  s->save_game(false);
}

std::string text_after(const engine::OS& os, const std::string& flag) {
  const auto& args = os.user_arguments();
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == flag) return args[i + 1];
  return {};
}

// A whole number argument following `flag`: -1 when absent, -2 when malformed.
long numeric_after(const engine::OS& os, const std::string& flag) {
  const auto& args = os.user_arguments();
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != flag) continue;
    char* end = nullptr;
    long v = std::strtol(args[i + 1].c_str(), &end, 10);
    if (end && *end == '\0' && v >= 0) return v;
    std::fprintf(stderr, "%s needs a whole number, got \"%s\"\n", flag.c_str(), args[i + 1].c_str());
    return -2;
  }
  return -1;
}

int run_headless(engine::SceneTree& tree, const LaunchOptions& opt) {
  engine::OS& os = engine::os();
  if (opt.quit_after_ticks >= 0) {
    for (long i = 0; i < opt.quit_after_ticks; ++i) {
      if (tree.quit_requested() || os.quit_requested()) break;
      if (opt.save_loop) save_loop_tick(tree);
      tree.step_tick();
    }
    if (tree.quit_requested()) return tree.exit_code();
    if (os.quit_requested()) return os.exit_code();
    return 0;
  }
  // Real time: fixed ticks inside frames capped at the tree's frame rate.
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  while (!tree.quit_requested() && !os.quit_requested()) {
    const int fps = tree.max_fps() > 0 ? tree.max_fps() : 60;
    const auto frame = std::chrono::duration<double>(1.0 / fps);
    auto now = clock::now();
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    if (opt.save_loop) save_loop_tick(tree);
    tree.iteration(dt);
    auto spent = clock::now() - now;
    if (spent < frame) std::this_thread::sleep_for(frame - spent);
  }
  return tree.quit_requested() ? tree.exit_code() : os.exit_code();
}

}  // namespace

int main(int argc, char** argv) {
  engine::OS& os = engine::os();
  os.set_arguments(argc, argv);
  LaunchOptions opt;
  if (os.is_debug_build()) {
    opt.quit_after_ticks = numeric_after(os, "--quit-after-ticks");
    opt.screenshot = text_after(os, "--screenshot");
    opt.quit_after_frames = numeric_after(os, "--quit-after-frames");
    opt.save_loop = os.has_argument("--save-loop");
    if (opt.quit_after_ticks == -2 || opt.quit_after_frames == -2) return 2;
  }

  game::register_scenes();
  engine::SceneTree tree;
  if (!tree.set_current_scene("scenes/main")) return 1;
  if (!os.has_display() || opt.quit_after_ticks >= 0) return run_headless(tree, opt);

  engine::GameWindow::Options wo;
  wo.title = "Vellmora";
  wo.mobile_layout = tree.canvas_settings().stretch;
  wo.screenshot_path = opt.screenshot;
  wo.quit_after_frames = opt.quit_after_frames > 0 ? static_cast<int>(opt.quit_after_frames) : 0;
  std::string error;
  auto window = engine::GameWindow::create(tree, wo, &error);
  if (!window) {
    // No window can be opened: the game still runs, showing nothing.
    std::fprintf(stderr, "vellmora: %s; running without a window\n", error.c_str());
    return run_headless(tree, opt);
  }
  engine::attach_interface(*window, tree);
  return window->run();
}
