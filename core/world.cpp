#include "core/world.h"

#include "core/environment_art.h"
#include "core/player.h"
#include "core/survival.h"
#include "services/network_world.h"
#include "engine/os/os.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"

namespace game {
namespace {

// The status layer: a small dark panel at the top-left with one text line, and a
// "+" crosshair at the screen centre.
std::pair<std::unique_ptr<engine::Node>, engine::Node*> make_status_layer() {
  namespace ui = engine::ui;
  auto layer = std::make_unique<ui::CanvasLayer>("StatusLayer", 1);
  auto* panel = layer->add<ui::PanelContainer>("StatusPanel");
  panel->set_position({12.0f, 12.0f});
  panel->mouse_filter = ui::MouseFilter::Ignore;
  auto* line = panel->add<ui::Label>("Status", "Vellmora");
  auto* cross = layer->add<ui::Label>("Crosshair", "+");
  cross->set_anchors_and_offsets_preset(ui::LayoutPreset::Center);
  return {std::move(layer), line};
}

}  // namespace

using engine::InputEvent;
namespace key = engine::key;

const std::vector<World::ActionKey>& World::default_actions() {
  static const std::vector<ActionKey> actions = {
      {"move_forward", key::W}, {"move_back", key::S},         {"move_left", key::A},
      {"move_right", key::D},   {"jump", key::SPACE},          {"sprint", key::LEFT_SHIFT},
      {"switch_camera", key::V}, {"release_mouse", key::ESCAPE}, {"reset_player", key::R},
      {"camera_0", key::F1},    {"camera_1", key::F2},         {"camera_2", key::F3},
  };
  return actions;
}

bool is_mobile_mode() {
  return engine::os().has_feature("mobile") || engine::os().has_argument("--mobile-preview");
}

void World::ensure_actions() {
  engine::Input& input = tree()->input();
  for (const ActionKey& a : default_actions()) {
    if (!input.has_action(a.action)) input.add_action(a.action);
    InputEvent binding = InputEvent::key_event(a.physical_key, true);
    // A binding the project already has stays; the default key joins it once.
    if (!input.action_has_event(a.action, binding)) input.action_add_event(a.action, binding);
  }
}

bool World::wants_online_scene() const {
  const engine::OS& os = engine::os();
  const bool server = !os.has_feature("android") && os.has_argument("--server");
  const bool probe = os.is_debug_build() && os.has_argument("--network-probe");
  return server || probe;
}

void World::build_status_layer() {
  // A small dark panel with one text line and a centre crosshair; the HUD keeps it
  // hidden, so it never shows in play.
  auto layer = make_status_layer();
  status = layer.second;
  add_child(std::move(layer.first));
}

void World::_enter_tree() {
  engine::SceneTree* t = tree();
  // 1. Frame cap.
  t->set_max_fps(60);
  // 2. Touch layout: the 1152 x 648 design canvas stretched to the window.
  if (is_mobile_mode()) {
    t->canvas_settings().stretch = true;
    t->canvas_settings().base_size = {1152.0f, 648.0f};
    t->set_max_fps(60);
  }
  // 3. Keyboard actions.
  ensure_actions();
  // 4. The online world replaces this scene; nothing of the island is built.
  if (wants_online_scene()) {
    t->change_scene("scenes/online");
    return;
  }
  // 5. Terrain, always the first child: every module reaches it there.
  add_child(std::make_unique<EnvironmentArt>());
  // 6. The player at the start point.
  auto p = engine::SceneTree::instantiate("scenes/player");
  auto* p3 = dynamic_cast<engine::Node3D*>(p.get());
  if (p3) {
    p3->set_position({START_X, START_Y, START_Z});
    player = p3;
    add_child(std::move(p));
  }
  // 7. Status layer.
  build_status_layer();
  // 8. The controller, last: its start-up runs inside this step.
  add_child(std::make_unique<Survival>());
}

void register_scenes() {
  engine::SceneTree::register_scene("scenes/main", [] { return std::make_unique<World>(); });
  engine::SceneTree::register_scene("scenes/player", [] { return make_player_scene(); });
  engine::SceneTree::register_scene("scenes/online", [] { return make_online_scene(); });
}

}  // namespace game
