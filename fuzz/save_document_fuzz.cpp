// Any bytes as a save document: parsing and reading never crash, overflow or hang,
// and what is read writes back to a document that reads the same again. Then the
// same bytes go through the game's whole loader on a live main scene (the
// controller's keys and every module section's restore in the build), and the
// document the game would write afterwards must be one it accepts.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <unistd.h>

#include "core/save_document.h"
#include "core/survival.h"
#include "core/world.h"
#include "engine/io/files.h"
#include "engine/os/os.h"
#include "engine/scene/scene_tree.h"

namespace sd = game::save_document;

namespace {

constexpr const char* kInput = "user://fuzz_input.json";

struct LiveGame {
  engine::SceneTree tree;
  game::Survival* controller = nullptr;
};

// One main scene for the whole run, in a user folder of its own, with automatic
// saves off (--test-mode): each input is loaded into the same controller.
LiveGame& live_game() {
  static LiveGame* g = [] {
    char dir[] = "/tmp/vellmora-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    engine::set_user_dir_override(std::filesystem::path(dir));
    engine::os().set_debug_build(true);
    engine::os().set_user_arguments({"--headless", "--test-mode"});
    game::register_scenes();
    auto* live = new LiveGame;
    if (!live->tree.set_current_scene("scenes/main")) std::abort();
    live->controller = live->tree.current_scene()->find_child_of<game::Survival>("Survival", false);
    if (!live->controller) std::abort();
    return live;
  }();
  return *g;
}

void load_in_game(std::string_view text) {
  LiveGame& g = live_game();
  {
    std::ofstream out(engine::resolve_path(kInput).value(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  g.controller->load_game(kInput);
  g.tree.step_tick();  // frees what the restores replaced
  if (!sd::parse(engine::write_json(g.controller->build_document())).ok()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sd::Parsed parsed = sd::parse(text);
  if (parsed.ok()) {
    // One write settles absent values to their start values; from there the
    // keys must survive a write and a read unchanged.
    auto reread = [](const sd::ControllerKeys& k) {
      engine::Json doc = engine::Json::object();
      doc["version"] = sd::VERSION;
      sd::write_controller_keys(k, doc);
      sd::Parsed again = sd::parse(engine::write_json(doc));
      if (!again.ok()) std::abort();
      return sd::read_controller_keys(again.document);
    };
    const sd::ControllerKeys settled = reread(sd::read_controller_keys(parsed.document));
    if (!(reread(settled) == settled)) std::abort();
  }
  load_in_game(text);
  return 0;
}
