#pragma once
// The world pointer: connects screen points with the island. It finds the ground under
// a screen point, moves and confirms the ghost of a piece being placed with the mouse
// or a finger, tells other modules whether a screen point lies over the interface, and
// answers whether a world point lies on a protected route (the cave corridor, the
// camp's path lanes, the river-side lane, the two bridge crossings and the lookout
// trail), where neither building pieces nor planted pines go.
//
// The controller creates it after the load, on overlay 145. Its own panel is a hidden
// themed panel that counts for the menu lock; nothing fills or shows it. Desktop input
// is taken before the interface sees it (_input), and only outside the touch layout; on
// a touch screen the touch controls offer it every touch.
#include <optional>

#include "core/survival.h"
#include "engine/math/transform.h"
#include "engine/scene/node.h"

namespace engine {
class Camera3D;
class SceneTree;
struct InputEvent;
namespace ui {
class PanelContainer;
}
}  // namespace engine

namespace game {

class EnvironmentArt;

class WorldInteraction : public engine::Node, public MenuPanel {
  VM_NODE_CLASS(WorldInteraction)
public:
  static constexpr int LAYER = 145;
  // Ground picking: 0.5 m steps up to 300 m, then 12 halvings.
  static constexpr double PICK_STEP = 0.5;
  static constexpr int PICK_STEPS = 600;
  static constexpr int PICK_HALVINGS = 12;
  // The touch layout's stick strip, never a place to move the ghost from.
  static constexpr float STICK_STRIP = 320.0f;
  static constexpr float PANEL_SIZE = 450.0f;

  // Half widths of the protected routes, in metres (every bound is strict).
  static constexpr double CORRIDOR_HALF_WIDTH = 9.0;
  static constexpr double CORRIDOR_END_Z = -200.0;
  static constexpr double RIVER_LANE_OFFSET = 16.0, RIVER_LANE_HALF_WIDTH = 4.0;
  static constexpr double RIVER_LANE_NORTH = -200.0, RIVER_LANE_SOUTH = 8.0;
  static constexpr double CROSSING_Z[2] = {0.0, -190.0};
  static constexpr double CROSSING_HALF_DEPTH = 5.0, CROSSING_HALF_WIDTH = 20.0;
  static constexpr double TRAIL_REACH = 5.0;

  // The terrain point seen at a screen point; empty when the ray meets no ground.
  struct GroundHit {
    std::optional<engine::Vec3> position;
    explicit operator bool() const { return position.has_value(); }
  };

  WorldInteraction();
  void setup(Survival& g);

  GroundHit ground_pick(engine::Vec2 screen) const;
  // The same through any camera over any terrain.
  static GroundHit ground_pick(const engine::Camera3D& camera, const EnvironmentArt& art, engine::Vec2 screen);
  // Moves the placement ghost to the ground under the point; false (the ghost stays)
  // when there is none.
  bool move_pointer(engine::Vec2 at);
  // A touch or drag during a placement; true when taken.
  bool touch(engine::InputEvent& event);
  // Whether a screen point lies on a visible interactive interface control. The
  // class-level form is the one query the touch controls, this module and the minion
  // menus share; it walks only the interface layers.
  bool gui_hit(engine::Vec2 at) const;
  static bool gui_hit(engine::SceneTree& tree, engine::Vec2 at);
  // gui_hit, widened by the touch layout (stick strip, button squares) and the hovered
  // control.
  bool over_ui(engine::Vec2 at) const;

  // Whether the ground point under `at` (only x and z count) lies on a protected route.
  // `art` is the terrain; the route queries it needs are class-level, so a caller
  // without a terrain may pass null.
  static bool protected_route(const EnvironmentArt* art, const engine::Vec3& at);

  bool panel_open() const override;
  void close_panel() override;

  Survival* game = nullptr;
  bool desktop_drag = false;
  int finger = -1;
  engine::ui::PanelContainer* panel = nullptr;
  // Read by the controller's mouse-capture rule; nothing in the game sets it.
  bool cursor_mode = false;

protected:
  void _input(engine::InputEvent& event) override;
  void _process(double delta) override;

private:
  // The island's placement, seen through one seam.
  bool placing() const;
  void set_context_target(const engine::Vec3& at);
  void turn_placement();
  void confirm_placement();
  void cancel_placement();
  bool mobile() const;
  bool controls_locked() const;
  bool handle_key(const engine::InputEvent& event);
};

}  // namespace game
