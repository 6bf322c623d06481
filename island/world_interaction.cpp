/*
 * Turns screen points into points on the terrain and uses them to steer a piece being placed on
 * the island. Mouse and key events enter through _input, fingers through touch(); both ask over_ui
 * whether the interface owns the point, cast a ray with ground_pick and store the hit as the
 * island's context target. desktop_drag and finger remember which press began a drag, and _process
 * clears them once placement has ended. Until setup has run, game is null and the helpers answer
 * as if nothing were being placed and the controls were locked. protected_route stands apart and
 * needs no instance.
 */
#include "island/world_interaction.h"

#include <cmath>
#include <numbers>

#include "core/environment_art.h"
#include "core/player.h"
#include "engine/input/input_event.h"
#include "engine/math/mathf.h"
#include "engine/render/camera3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/ui.h"
#include "interface/fantasy_ui.h"
#include "interface/mobile_controls.h"
#include "island/island_survival.h"
#include "island/lookout_trail.h"

namespace game {

namespace ui = engine::ui;
using engine::InputEvent;
using engine::Vec2;
using engine::Vec3;

WorldInteraction::WorldInteraction() : engine::Node("WorldInteraction") {}

void WorldInteraction::setup(Survival& g) {
  game = &g;
  ui::PanelContainer* p =
      g.presentation ? g.presentation->panel(this, Vec2(0.0f), Vec2(PANEL_SIZE)) : add<ui::PanelContainer>("Panel");
  p->set_name("Panel");
  p->set_custom_minimum_size(Vec2(PANEL_SIZE));
  p->set_size(Vec2(PANEL_SIZE));
  p->hide();
  panel = p;
  set_process(true);
  set_process_input(true);
}

// The island's placement --------------------------------------------------------

bool WorldInteraction::placing() const { return game && game->island && game->island->placing; }

void WorldInteraction::set_context_target(const Vec3& at) {
  if (!game || !game->island) return;
  game->island->context_target = at;
  game->island->has_context_target = true;
}

void WorldInteraction::turn_placement() {
  if (game && game->island) game->island->rotate_placement();
}

void WorldInteraction::confirm_placement() {
  if (game && game->island) game->island->confirm_placement();
}

void WorldInteraction::cancel_placement() {
  if (game && game->island) game->island->cancel_placement();
}

bool WorldInteraction::mobile() const { return game && game->player && game->player->mobile_mode; }
// A missing game or player counts as locked, while mobile() answers false for the same case.
bool WorldInteraction::controls_locked() const { return !game || !game->player || game->player->controls_locked; }

// Ground picking ----------------------------------------------------------------

WorldInteraction::GroundHit WorldInteraction::ground_pick(Vec2 screen) const {
  if (!game || !game->player || !game->player->camera) return {};
  const EnvironmentArt* art = game->terrain();
  if (!art) return {};
  return ground_pick(*game->player->camera, *art, screen);
}

// Marches along the ray until a sample is no longer above the terrain, then halves the gap between
// that sample and the last one above it. If the sample at 10.5 m is the first one under the
// ground, the crossing lies between 10.0 m and 10.5 m.
WorldInteraction::GroundHit WorldInteraction::ground_pick(const engine::Camera3D& camera, const EnvironmentArt& art,
                                                          Vec2 screen) {
  const glm::dvec3 origin(camera.project_ray_origin(screen));
  const glm::dvec3 dir(camera.project_ray_normal(screen));
  // One NaN or infinity makes the whole sum non-finite, so a single test covers all six numbers.
  // Without it a NaN height would fail the "above" comparison and pass for ground at the first
  // step.
  if (!std::isfinite(origin.x + origin.y + origin.z + dir.x + dir.y + dir.z)) return {};
  const auto above = [&art](const glm::dvec3& p) { return p.y > art.height_at(p.x, p.z); };
  glm::dvec3 high = origin;
  for (int i = 1; i <= PICK_STEPS; ++i) {
    const glm::dvec3 p = origin + dir * (PICK_STEP * i);
    if (above(p)) {
      high = p;
      continue;
    }
    glm::dvec3 low = p;
    // Twelve halvings shrink the 0.5 m gap by 4096, to about 0.12 mm.
    for (int k = 0; k < PICK_HALVINGS; ++k) {
      const glm::dvec3 mid = (high + low) * 0.5;
      (above(mid) ? high : low) = mid;
    }
    // low ends at or just under the surface, so its height is replaced by the terrain's own at
    // that x and z.
    low.y = art.height_at(low.x, low.z);
    return {Vec3(low)};
  }
  return {};
}

bool WorldInteraction::move_pointer(Vec2 at) {
  const GroundHit hit = ground_pick(at);
  if (hit) set_context_target(*hit.position);
  return bool(hit);
}

// Interface queries -------------------------------------------------------------

bool WorldInteraction::gui_hit(engine::SceneTree& tree, Vec2 at) { return ui::Gui::of(tree).gui_hit(at); }

bool WorldInteraction::gui_hit(Vec2 at) const {
  engine::SceneTree* t = tree();
  return t && gui_hit(*t, at);
}

// The tests run from general to special, and the first match wins. The hovered control comes last
// because it needs checks of its own.
bool WorldInteraction::over_ui(Vec2 at) const {
  if (gui_hit(at)) return true;
  if (mobile()) {
    if (at.x < STICK_STRIP) return true;
    // game needs no null check here, since mobile() is true only when game and its player exist.
    if (game->mobile_controls)
      for (const auto& [name, box] : game->mobile_controls->buttons)
        if (box.has_point(at)) return true;
  }
  engine::SceneTree* t = tree();
  if (!t) return false;
  const ui::Control* c = ui::Gui::of(*t).hovered();
  // The hovered control may belong to another pointer position, so it counts only if it is visible
  // and really contains this point.
  if (!c || !c->is_visible_in_tree() || !c->global_rect().has_point(at)) return false;
  return dynamic_cast<const ui::BaseButton*>(c) || dynamic_cast<const ui::LineEdit*>(c) ||
         dynamic_cast<const ui::Range*>(c);
}

// Touch -------------------------------------------------------------------------

bool WorldInteraction::touch(InputEvent& e) {
  // Forgetting the finger here means that a finger still down from an earlier placement cannot
  // steer the next one; it has to be put down anew.
  if (!placing() || controls_locked()) {
    finger = -1;
    return false;
  }
  const bool down = e.type == InputEvent::Type::Touch && e.pressed;
  const bool up = e.type == InputEvent::Type::Touch && !e.pressed;
  // The first finger that lands off the interface owns the drag. Further fingers fall through to
  // false and stay free for other controls. The touch is taken even if its ray meets no ground.
  if (down && finger < 0 && !over_ui(e.position)) {
    finger = e.finger;
    if (const GroundHit hit = ground_pick(e.position)) set_context_target(*hit.position);
    return true;
  }
  // Lifting the finger ends the drag but does not confirm the piece, unlike releasing the mouse
  // button.
  if (up && e.finger == finger) {
    finger = -1;
    return true;
  }
  // over_ui is not asked again, so a drag begun on the island goes on when the finger slides over
  // a button.
  if (e.type == InputEvent::Type::Drag && e.finger == finger && finger >= 0) {
    if (const GroundHit hit = ground_pick(e.position)) set_context_target(*hit.position);
    return true;
  }
  return false;
}

// Desktop input -----------------------------------------------------------------

bool WorldInteraction::handle_key(const InputEvent& e) {
  // Escape is taken only when there is something to close; otherwise it stays unhandled for
  // others. _menu_state comes after the panel, the cursor flag and the placement have been reset.
  if (e.physical_key == engine::key::ESCAPE && (cursor_mode || placing() || panel_open())) {
    if (panel) panel->hide();
    cursor_mode = false;
    cancel_placement();
    desktop_drag = false;
    if (game) game->_menu_state();
    return true;
  }
  if (e.physical_key == engine::key::R && placing()) {
    turn_placement();
    return true;
  }
  return false;
}

void WorldInteraction::_input(InputEvent& e) {
  if (e.handled || mobile()) return;
  // Placement can end between two events, and a drag left over from it must not confirm the next
  // piece on release.
  if (!placing()) desktop_drag = false;
  bool taken = false;
  if (e.type == InputEvent::Type::Key && e.pressed && !e.echo) {
    taken = handle_key(e);
  } else if (e.type == InputEvent::Type::MouseButton && e.button == engine::mouse_button::LEFT && placing() &&
             !e.emulated) {
    if (e.pressed && !over_ui(e.position)) {
      desktop_drag = true;
      move_pointer(e.position);
      taken = true;
    } else if (!e.pressed && desktop_drag) {
      desktop_drag = false;
      // A release over the interface or off the terrain confirms nothing: the placement stays open
      // and the player can press again. The release is still taken, because its press was.
      if (!over_ui(e.position) && move_pointer(e.position)) confirm_placement();
      taken = true;
    }
  } else if (e.type == InputEvent::Type::MouseMotion && placing() && desktop_drag && !over_ui(e.position)) {
    move_pointer(e.position);
    taken = true;
  }
  // Escape with the panel open has already been taken by handle_key, so this branch serves other
  // inputs bound to the action.
  if (!taken && panel_open() && tree() && e.pressed && !e.echo && tree()->input().event_is_action(e, "release_mouse")) {
    panel->hide();
    if (game) game->_menu_state();
    taken = true;
  }
  if (taken) e.handled = true;
}

void WorldInteraction::_process(double /*delta*/) {
  if (controls_locked()) finger = -1;
  if (!placing()) {
    desktop_drag = false;
    finger = -1;
  }
  // Centred anew each frame, so it follows a resized canvas: a 450 px panel on 1152 x 648 sits at
  // (351, 99).
  if (panel_open()) panel->set_position((ui::Gui::canvas_size_of(*panel) - panel->size()) * 0.5f);
}

bool WorldInteraction::panel_open() const { return panel && panel->is_visible(); }

void WorldInteraction::close_panel() {
  if (panel) panel->hide();
}

// Protected routes --------------------------------------------------------------

bool WorldInteraction::protected_route(const EnvironmentArt* /*art*/, const Vec3& at) {
  using engine::mathf::point_segment_distance;
  // Any one match is enough. For the river lane, a river centre of x = 40 puts the lane's middle
  // at 24 and protects x between 20 and 28, both ends excluded.
  const double x = at.x, z = at.z;
  // The cave corridor, from the camp's edge to the far exit.
  if (std::abs(x) < CORRIDOR_HALF_WIDTH && z > CORRIDOR_END_Z && z < 0.0) return true;
  // The camp's path lanes: the same lanes the terrain flattens and keeps clear.
  if (EnvironmentArt::path_lane(x, z)) return true;
  // The lane along the river's west bank.
  if (z > RIVER_LANE_NORTH && z < RIVER_LANE_SOUTH &&
      std::abs(x - (EnvironmentArt::river_center(z) - RIVER_LANE_OFFSET)) < RIVER_LANE_HALF_WIDTH)
    return true;
  // The two bridges.
  for (const double z0 : CROSSING_Z)
    if (std::abs(z - z0) < CROSSING_HALF_DEPTH && std::abs(x - EnvironmentArt::river_center(z0)) < CROSSING_HALF_WIDTH)
      return true;
  // The lookout trail, measured across the ground.
  const auto& trail = lookout_trail::TRAIL;
  // Writing i + 1 < size, not i < size - 1, keeps an empty trail from wrapping the unsigned count.
  for (std::size_t i = 0; i + 1 < trail.size(); ++i)
    if (point_segment_distance(x, z, trail[i].x, trail[i].z, trail[i + 1].x, trail[i + 1].z) < TRAIL_REACH) return true;
  return false;
}

}  // namespace game
