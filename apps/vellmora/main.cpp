// Vellmora: the island game, and with --server the dedicated online server.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/player.h"
#include "core/save_document.h"
#include "core/survival.h"
#include "core/test_script.h"
#include "core/world.h"
#include "interface/game_intro.h"
#include "engine/io/files.h"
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
  std::string script;           // debug builds: scripted input from this file, then exit
};

game::Survival* controller(engine::SceneTree& tree) {
  auto* world = tree.current_scene();
  return world ? world->find_child_of<game::Survival>("Survival", false) : nullptr;
}

// The save stress of the crash test: one more gold each tick, saved at the frame's end.
void save_loop_tick(engine::SceneTree& tree) {
  game::Survival* s = controller(tree);
  if (!s) return;
  // The loop plays as someone who pressed the intro's start button at once.
  if (tree.is_paused())
    if (auto* intro = s->find_child_of<game::GameIntro>("GameIntro", true)) intro->begin();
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

// Runs a --script file headless, tick by tick: 0 when every expectation held, 2 for
// a script that cannot be read or parsed, 3 for a failed expectation.
int run_script(engine::SceneTree& tree, const std::string& path) {
  namespace ts = game::test_script;
  auto text = engine::read_file(path, ts::MAX_TEXT_BYTES + 1);
  if (!text) {
    std::fprintf(stderr, "--script: cannot read \"%s\": %s\n", path.c_str(), text.status.message.c_str());
    return 2;
  }
  const ts::Script script = ts::parse(*text);
  if (!script.ok()) {
    std::fprintf(stderr, "--script %s: %s\n", path.c_str(), script.error.c_str());
    return 2;
  }
  engine::OS& os = engine::os();
  for (const ts::Command& c : script.commands) {
    if (tree.quit_requested() || os.quit_requested()) break;
    game::Survival* s = controller(tree);
    switch (c.op) {
      case ts::Op::Tick:
        tree.step_ticks(static_cast<int>(c.count));
        break;
      case ts::Op::Press:
      case ts::Op::Release:
        if (!tree.input().has_action(c.name)) {
          std::fprintf(stderr, "--script line %d: no action \"%s\"\n", c.line, c.name.c_str());
          return 2;
        }
        if (c.op == ts::Op::Press)
          tree.input().action_press(c.name);
        else
          tree.input().action_release(c.name);
        break;
      case ts::Op::Key:
        tree.push_input(engine::InputEvent::key_event(c.key, true));
        tree.push_input(engine::InputEvent::key_event(c.key, false));
        break;
      case ts::Op::ExpectInventory: {
        const long have = s ? s->inventory[c.name] : 0;
        if (!ts::holds(have, c.compare, c.count)) {
          std::fprintf(stderr, "--script line %d: expected %s %s %ld, have %ld\n", c.line, c.name.c_str(),
                       ts::compare_text(c.compare), c.count, have);
          return 3;
        }
        break;
      }
      case ts::Op::PrintInventory:
        std::printf("inventory");
        for (const char* k : game::save_document::INVENTORY_KEYS) std::printf(" %s=%d", k, s ? s->inventory[k] : 0);
        std::printf("\n");
        break;
      case ts::Op::PrintPlayer:
        if (s && s->player) {
          const engine::Vec3 p = s->player->global_position();
          std::printf("player %.3f %.3f %.3f floor %d tool %s\n", p.x, p.y, p.z, s->player->is_on_floor() ? 1 : 0,
                      s->tool.c_str());
        } else {
          std::printf("player none\n");
        }
        break;
    }
    std::fflush(stdout);
  }
  if (tree.quit_requested()) return tree.exit_code();
  return os.quit_requested() ? os.exit_code() : 0;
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
    opt.script = text_after(os, "--script");
    if (os.has_argument("--script") && opt.script.empty()) {
      std::fprintf(stderr, "--script needs a file\n");
      return 2;
    }
  }

  game::register_scenes();
  engine::SceneTree tree;
  if (!tree.set_current_scene("scenes/main")) return 1;
  if (!opt.script.empty()) return run_script(tree, opt.script);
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
