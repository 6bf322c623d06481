// Vellmora: the island game, and with --server the dedicated online server.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/survival.h"
#include "core/world.h"
#include "engine/os/os.h"
#include "engine/scene/scene_tree.h"

namespace {

struct LaunchOptions {
  long quit_after_ticks = -1;  // debug builds: step this many fixed ticks, then exit 0
  bool save_loop = false;      // debug builds: change the progress and save on every tick
};

// The save stress of the crash test: one more gold each tick, saved at the frame's end.
void save_loop_tick(engine::SceneTree& tree) {
  auto* world = tree.current_scene();
  auto* s = world ? world->find_child_of<game::Survival>("Survival", false) : nullptr;
  if (!s) return;
  ++s->inventory["gold"];
  s->save_game(false);
}

// A whole number argument following `flag`, or -1.
long numeric_after(const engine::OS& os, const std::string& flag) {
  const auto& args = os.user_arguments();
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != flag) continue;
    char* end = nullptr;
    long v = std::strtol(args[i + 1].c_str(), &end, 10);
    if (end && *end == '\0' && v >= 0) return v;
    std::fprintf(stderr, "%s needs a whole number, got \"%s\"\n", flag.c_str(), args[i + 1].c_str());
    return -1;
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
    opt.save_loop = os.has_argument("--save-loop");
  }

  game::register_scenes();
  engine::SceneTree tree;
  if (!tree.set_current_scene("scenes/main")) return 1;
  return run_headless(tree, opt);
}
