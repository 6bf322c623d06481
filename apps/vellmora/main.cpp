// Vellmora: the island game, and with --server the dedicated online server.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/player.h"
#include "core/save_document.h"
#include "core/survival.h"
#include "core/test_script.h"
#include "core/world.h"
#include "engine/audio/audio_server.h"
#include "interface/game_intro.h"
#include "engine/io/files.h"
#include "engine/os/command_line.h"
#include "engine/os/os.h"
#include "engine/os/project_settings.h"
#include "engine/os/stop_signals.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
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
  // The loop stands for a player in play: it starts past the intro.
  if (auto* intro = s->find_child_of<game::GameIntro>("GameIntro"); intro && intro->is_inside_tree()) intro->begin();
  ++s->inventory["gold"];
  s->save_game(false);
}

using Kind = engine::Switch::Kind;
constexpr std::int64_t kMaxCount = 2147483647;

// Every switch the game knows; --help prints this table.
constexpr engine::Switch kSwitches[] = {
    {"--help", Kind::Flag, "", "print these switches and exit"},
    {"--version", Kind::Flag, "", "print the version and exit"},
    {"--headless", Kind::Flag, "", "open no window; everything runs on CPU data"},
    {"--mobile-preview", Kind::Flag, "", "the touch layout (1152 x 648 canvas, touch controls) on a desktop"},
    {"--server", Kind::Flag, "", "run as the dedicated online server"},
    {"--test-mode", Kind::Flag, "", "no automatic release check; in debug builds also no automatic saves and no intro"},
    {"--network-probe", Kind::Flag, "", "start a probing online client", true},
    {"--quit-after-ticks", Kind::Number, "N", "step N fixed ticks (60 per second), then exit 0", true, 0, kMaxCount},
    {"--screenshot", Kind::Text, "FILE", "write the last frame of --quit-after-frames as a PNG", true},
    {"--quit-after-frames", Kind::Number, "N", "show N frames of the window, then exit", true, 1, kMaxCount},
    {"--script", Kind::Text, "FILE", "drive a headless run from a script file", true},
    {"--save-loop", Kind::Flag, "", "change the progress and save every tick", true},
};

// The first shown, enabled interface button of that node name, or null.
engine::ui::Button* shown_button(engine::SceneTree& tree, const std::string& name) {
  std::vector<engine::ui::Button*> found;
  tree.root()->find_all(found);
  for (engine::ui::Button* b : found)
    if (b->name() == name && b->is_visible_in_tree() && !b->is_disabled()) return b;
  return nullptr;
}

// One line of every shown, non-empty label text, in tree order.
void print_texts(engine::SceneTree& tree) {
  std::vector<engine::ui::Label*> found;
  tree.root()->find_all(found);
  std::printf("texts");
  const char* sep = " ";
  for (engine::ui::Label* l : found) {
    if (!l->is_visible_in_tree() || l->text().empty()) continue;
    std::string text = l->text();
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    std::printf("%s%s", sep, text.c_str());
    sep = " | ";
  }
  std::printf("\n");
}

// Walks the player toward (x, z) the way a player would: the view turns to the
// target and the forward key is held, tick by tick, until within reach.
bool walk_to(engine::SceneTree& tree, double x, double z) {
  namespace ts = game::test_script;
  // A creature standing in the way stops a straight walk: after half a second without
  // progress the walker steps around it, turning the other way each time.
  constexpr int kStallTicks = 30, kDetourTicks = 45;
  constexpr double kStallDistance = 0.15, kDetourAngle = 1.3;
  engine::Vec3 last(0.0f);
  int still = 0, detour = 0, side = 1;
  for (long t = 0; t < ts::MAX_WALK_TICKS; ++t) {
    game::Survival* s = controller(tree);
    if (!s || !s->player) return false;
    const engine::Vec3 at = s->player->global_position();
    const double dx = x - at.x, dz = z - at.z;
    if (std::hypot(dx, dz) <= ts::WALK_ARRIVED) {
      tree.input().action_release("move_forward");
      return true;
    }
    if (t == 0 || std::hypot(at.x - last.x, at.z - last.z) > kStallDistance) {
      last = at;
      still = 0;
    } else if (++still >= kStallTicks && detour == 0) {
      detour = kDetourTicks;
      side = -side;
      still = 0;
    }
    double yaw = std::atan2(-dx, -dz);
    if (detour > 0) {
      yaw += side * kDetourAngle;
      --detour;
    }
    s->player->yaw = static_cast<float>(yaw);
    s->player->_update_camera();
    tree.input().action_press("move_forward");
    tree.step_tick();
  }
  tree.input().action_release("move_forward");
  return false;
}

// Runs a --script file headless, tick by tick: 0 when every expectation held, 2 for
// a script that cannot be read or parsed, 3 for a failed expectation.
int run_script(engine::SceneTree& tree, const std::string& path) {
  namespace ts = game::test_script;
  auto text = engine::read_file(path, ts::MAX_TEXT_BYTES + 1);
  if (!text) {
    std::fprintf(stderr, "--script: cannot read %s: %s\n", engine::quoted(path).c_str(),
                 engine::escape_control_bytes(text.status.message).c_str());
    return 2;
  }
  const ts::Script script = ts::parse(*text);
  if (!script.ok()) {
    std::fprintf(stderr, "--script %s: %s\n", engine::quoted(path).c_str(), script.error.c_str());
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
      case ts::Op::PrintTexts:
        print_texts(tree);
        break;
      case ts::Op::Click: {
        const engine::Vec2 middle = engine::ui::Gui::of(tree).canvas_size() * 0.5f;
        tree.push_input(engine::InputEvent::mouse_button_event(engine::mouse_button::LEFT, true, middle));
        tree.push_input(engine::InputEvent::mouse_button_event(engine::mouse_button::LEFT, false, middle));
        break;
      }
      case ts::Op::Attack:
        if (s) s->attack();
        break;
      case ts::Op::PressControl: {
        engine::ui::Button* b = shown_button(tree, c.name);
        if (!b) {
          std::fprintf(stderr, "--script line %d: no shown control \"%s\"\n", c.line, c.name.c_str());
          return 3;
        }
        b->press();
        break;
      }
      case ts::Op::WalkTo:
        if (!walk_to(tree, c.x, c.z)) {
          const engine::Vec3 at = s && s->player ? s->player->global_position() : engine::Vec3(0.0f);
          std::fprintf(stderr, "--script line %d: did not reach %.2f %.2f (stopped at %.2f %.2f)\n", c.line, c.x, c.z,
                       at.x, at.z);
          return 3;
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
  const engine::CommandLine cl = engine::parse_command_line(os.user_arguments(), kSwitches, os.is_debug_build());
  if (cl.has("--help")) {
    std::fputs(engine::usage_text("vellmora", kSwitches, os.is_debug_build()).c_str(), stdout);
    return 0;
  }
  if (cl.has("--version")) {
    std::printf("Vellmora %s\n", engine::project_settings().get_string("application/config/version").c_str());
    return 0;
  }
  if (!cl.ok()) {
    std::fprintf(stderr, "vellmora: %s\n", cl.error.c_str());
    return 2;
  }
  if (const std::string w = cl.warning(); !w.empty()) std::fprintf(stderr, "vellmora: %s\n", w.c_str());
  LaunchOptions opt;
  opt.quit_after_ticks = cl.number("--quit-after-ticks").value_or(-1);
  opt.screenshot = cl.text("--screenshot").value_or("");
  opt.quit_after_frames = cl.number("--quit-after-frames").value_or(-1);
  opt.save_loop = cl.has("--save-loop");
  opt.script = cl.text("--script").value_or("");
  // A stop request from the system (SIGTERM, SIGINT) reaches the tree as the
  // window's close request: what closing saves is saved, then the run ends with 0.
  engine::install_stop_signal_handlers();

  game::register_scenes();
  engine::SceneTree tree;
  if (!tree.set_current_scene("scenes/main")) return 1;
  if (!opt.script.empty()) return run_script(tree, opt.script);
  // The dedicated server shows nothing: no window, no audio device.
  const bool server = os.has_argument("--server") && !os.has_feature("android");
  // Sound, when a device opens; otherwise players follow the game clock silently.
  if (!server) engine::audio::audio().start();
  if (server || !os.has_display() || opt.quit_after_ticks >= 0) return run_headless(tree, opt);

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
