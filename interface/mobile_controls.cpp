/*
 * Draws the touch stick and buttons and turns finger events into player movement, camera turns and
 * game actions. handle_touch gives each finger to the interface, to world placement or to these
 * controls, and records in held, move_finger, look_finger and gui_fingers what it is doing until
 * it lifts. step refreshes the layout and drops all of that once the controls lock, while _draw
 * shows the same layout and state. setup must come first: without a game the controls count as
 * locked, so touches are ignored and nothing is drawn.
 */
#include "interface/mobile_controls.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/player.h"
#include "engine/scene/scene_tree.h"
#include "interface/fantasy_ui.h"
#include "interface/item_icons.h"
#include "interface/mobile_item_selector.h"
#include "interface/player_settings.h"
#include "island/world_interaction.h"
#include "island/adventure_growth.h"
#include "island/island_survival.h"

namespace game {

using engine::Color;
using engine::InputEvent;
using engine::Vec2;
using engine::ui::Rect2;
namespace ui = engine::ui;

namespace {

const Color kBase(0.05f, 0.09f, 0.08f, 0.35f);
const Color kKnob(0.91f, 0.89f, 0.85f, 0.55f);
const Color kButton(0.07f, 0.16f, 0.15f, 0.55f);
constexpr float kOutline = 2.0f;

Rect2 square(Vec2 centre, float diameter) {
  return Rect2(centre - Vec2(diameter * 0.5f), Vec2(diameter));
}

// Takes the radius from the width alone, so the box must be square. The rim counts as inside.
bool in_circle(const Rect2& box, Vec2 p) {
  const float r = box.size.x * 0.5f;
  const Vec2 c = box.position + Vec2(r);
  const Vec2 d = p - c;
  return d.x * d.x + d.y * d.y <= r * r;
}

}  // namespace

const Color MobileControls::HELD_FILL(0.35f, 0.78f, 0.74f, 0.75f);

const std::vector<std::string>& MobileControls::button_order() {
  static const std::vector<std::string> order = {"ATTACK", "JUMP", "USE", "HEAL", "TOOL", "VIEW", "BAG"};
  return order;
}

MobileControls::MobileControls(std::string name) : Control(std::move(name)) {
  // Mouse events go through to whatever lies under the surface.
  mouse_filter = ui::MouseFilter::Ignore;
}

void MobileControls::setup(Survival& g) {
  // Set before layout_buttons runs, because placing() reads it to decide which buttons exist.
  game = &g;
  set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  if (tree()) tree()->input().set_mouse_mode(engine::MouseMode::Visible);
  if (g.settings_menu) g.settings_menu->set_quality("Low");
  item_selector = g.weapon_selector;
  layout_buttons();
  set_process(true);
  set_process_input(true);
  // A finger may lift while the window has no focus and its release never arrive, so losing focus
  // lets go of everything.
  if (tree()) tree()->on_focus_changed(id(), [this](bool in) {
      if (!in) release_all();
    });
}

Vec2 MobileControls::screen_size() const {
  return engine::ui::Gui::canvas_size_of(*this);
}

bool MobileControls::locked() const { return !game || !game->player || game->player->controls_locked; }

// Before the island layer exists (during start-up) nothing is being placed.
bool MobileControls::placing() const { return game && game->island && game->island->placing; }

// The tighter side decides: 900 x 648 gives 1, while 1280 x 720 gives min(1.42, 1.11), capped to
// 1.1.
float MobileControls::layout_scale(Vec2 view) {
  return std::clamp(std::min(view.x / 900.0f, view.y / 648.0f), 0.75f, 1.1f);
}

MobileControls::Circle MobileControls::stick_circle(Vec2 view) {
  const float s = layout_scale(view);
  const float margin = 24.0f * s, r = 85.0f * s;
  return {Vec2(margin + r, view.y - margin - r), r};
}

Rect2 MobileControls::view_button(Vec2 view) { return square({view.x - 120.0f, 48.0f}, 64.0f); }

void MobileControls::layout_buttons(Vec2 view) {
  // A view without area means the caller wants the current canvas size.
  if (view.x <= 0.0f || view.y <= 0.0f) view = screen_size();
  const float w = view.x, h = view.y;
  const float s = layout_scale(view);
  const float margin = 24.0f * s, small = 72.0f * s, large = 120.0f * s, gap = 20.0f * s;
  const float bottom = h - margin, right = w - margin;
  const Circle stick_area = stick_circle(view);
  radius = stick_area.radius;
  center = stick_area.center;
  buttons.clear();
  // At 900 x 648 ATTACK is centred at (816, 564), USE above it at (816, 448), HEAL at (700, 448),
  // JUMP at (700, 588) and TOOL at (608, 588). VIEW and BAG keep a fixed size and don't follow the
  // scale.
  buttons["ATTACK"] = square({right - large / 2, bottom - large / 2}, large);
  buttons["USE"] = square({right - large / 2, bottom - large - gap - small / 2}, small);
  buttons["HEAL"] = square({right - large - gap - small / 2, bottom - large - gap - small / 2}, small);
  buttons["VIEW"] = view_button(view);
  buttons["BAG"] = square({208.0f, 306.0f}, 64.0f);
  // Leaving these two out of the map both hides them and stops them taking touches during
  // placement, since drawing and hit tests read the same map.
  if (!placing()) {
    buttons["JUMP"] = square({right - large - gap - small / 2, bottom - small / 2}, small);
    buttons["TOOL"] = square({right - large - 2 * gap - 1.5f * small, bottom - small / 2}, small);
  }
}

// Where circles overlap, the earlier name in button_order wins. Names absent from the current
// layout are skipped, and a miss gives an empty string.
std::string MobileControls::button_at(Vec2 point) const {
  for (const auto& name : button_order()) {
    auto it = buttons.find(name);
    if (it != buttons.end() && in_circle(it->second, point)) return name;
  }
  return {};
}

std::string MobileControls::button_icon(const std::string& key) const {
  // These names mirror what action does with the same three buttons during placement, so the two
  // must change together.
  if (placing()) {
    if (key == "ATTACK") return "PLACE";
    if (key == "USE") return "ROTATE";
    if (key == "HEAL") return "CANCEL";
  }
  const std::string tool = game ? game->tool : std::string();
  if (key == "TOOL") return tool == "bow" ? "bow" : tool == "sword" ? "sword" : "mining";
  // JUMP opens the owned glider while the player is in the air.
  if (key == "JUMP" && game && game->adventure && game->adventure->owns("glider") && game->player &&
      !game->player->is_on_floor())
    return "glider";
  if (key == "ATTACK" && !placing()) {
    // Any other tool falls through to the key itself, and "ATTACK" is drawn as the sword.
    if (tool == "bow") return "bow";
    if (tool == "pickaxe") return "mining";
  }
  return key;
}

void MobileControls::action(const std::string& key) {
  if (!game) return;
  Player* player = game->player;
  if (placing() && (key == "ATTACK" || key == "USE" || key == "HEAL")) {
    IslandSurvival* island = game->island;
    if (key == "ATTACK") island->placement_action();
    else if (key == "USE") island->rotate_placement();
    else island->cancel_placement();
    return;
  }
  if (key == "ATTACK") {
    game->attack();
  } else if (key == "USE") {
    game->interact();
  } else if (key == "HEAL") {
    game->heal();
  } else if (key == "JUMP") {
    // Stays pressed until release or release_all lets it go, so holding the button holds the jump.
    if (tree()) tree()->input().action_press("jump");
  } else if (key == "TOOL") {
    if (item_selector) item_selector->open_weapons();
  } else if (key == "VIEW") {
    if (!player) return;
    player->camera_mode = (player->camera_mode + 1) % 3;
    player->_update_camera();
  } else if (key == "BAG") {
    if (game->presentation && game->presentation->inventory_panel) {
      // Refreshed before it is shown, so that the panel doesn't open with old contents.
      game->_refresh_ui();
      game->presentation->inventory_panel->show();
    }
    game->_menu_state();
  }
}

void MobileControls::update_stick(Vec2 at) {
  Vec2 v = radius > 0.0f ? (at - center) / radius : Vec2(0.0f);
  float length = std::sqrt(v.x * v.x + v.y * v.y);
  // A broken position would otherwise spread into the player's movement; it counts as a centred
  // stick.
  if (!std::isfinite(length)) {
    v = Vec2(0.0f);
    length = 0.0f;
  }
  // Keeps the direction but limits the length: with radius 85, a finger 170 to the right gives (2,
  // 0), which becomes (1, 0).
  if (length > 1.0f) {
    v /= length;
    length = 1.0f;
  }
  stick = v;
  Player* player = game ? game->player : nullptr;
  if (!player) return;
  // Rescales the range beyond the dead zone to 0 to 1, so movement starts from zero at its edge
  // instead of jumping. The drawn knob and the run test use the unscaled deflection.
  const float amount = std::max(0.0f, (length - DEAD_ZONE) / (1.0f - DEAD_ZONE));
  player->touch_move = length > 0.0f ? v / length * amount : Vec2(0.0f);
  const bool on_deck = player->near_lookout_path && player->near_lookout_path(player->global_position());
  player->touch_run = length > RUN_DEFLECTION && !on_deck;
}

void MobileControls::release_all() {
  // Fingers still on the screen lose their role here; their drags do nothing until a new press.
  held.clear();
  gui_fingers.clear();
  move_finger = -1;
  look_finger = -1;
  stick = Vec2(0.0f);
  if (game && game->player) {
    game->player->touch_move = Vec2(0.0f);
    game->player->touch_run = false;
  }
  // Released even when no finger is known to hold it: a stale press must never stick.
  if (tree() && tree()->input().is_action_pressed("jump")) tree()->input().action_release("jump");
}

void MobileControls::step(double /*delta*/) {
  layout_buttons();
  // The state check makes this run once when the controls lock, not on each step while a menu is
  // open.
  if (locked() && (move_finger >= 0 || look_finger >= 0 || !held.empty() || !gui_fingers.empty() ||
                   stick != Vec2(0.0f)))
    release_all();
}

void MobileControls::press(int finger, Vec2 at) {
  const std::string button = button_at(at);
  if (!button.empty()) {
    // Recorded before the action runs: if the action leads to release_all, the entry is cleared
    // with the rest instead of being added afterwards.
    held[finger] = button;
    action(button);
    return;
  }
  // One finger at a time can steer and one can look; buttons were tested first, so they win inside
  // these areas.
  if (move_finger < 0 && at.x < SPLIT_X && at.y > STICK_MIN_Y) {
    move_finger = finger;
    update_stick(at);
    return;
  }
  if (look_finger < 0 && at.x > SPLIT_X && at.y > LOOK_MIN_Y) look_finger = finger;
  // Any other press is swallowed.
}

void MobileControls::release(int finger) {
  if (finger == move_finger) {
    move_finger = -1;
    stick = Vec2(0.0f);
    if (game && game->player) {
      game->player->touch_move = Vec2(0.0f);
      game->player->touch_run = false;
    }
  }
  if (finger == look_finger) look_finger = -1;
  auto it = held.find(finger);
  if (it != held.end()) {
    // Goes by the name stored at the press, so jump is let go even if the finger slid off or the
    // button has left the layout.
    if (it->second == "JUMP" && tree()) tree()->input().action_release("jump");
    held.erase(it);
  }
}

void MobileControls::look(Vec2 relative) {
  Player* player = game ? game->player : nullptr;
  if (!player) return;
  player->yaw -= relative.x * LOOK_SPEED * player->sensitivity;
  // Mode 2 turns sideways only. In the others, pitch is clamped so that the camera can't tip over.
  if (player->camera_mode != 2) {
    const float k = player->invert_y ? -1.0f : 1.0f;
    player->pitch = std::clamp(player->pitch - relative.y * LOOK_SPEED * player->sensitivity * k, -1.15f, 1.0f);
  }
  player->_update_camera();
}

void MobileControls::handle_touch(InputEvent& e) {
  if (e.type != InputEvent::Type::Touch && e.type != InputEvent::Type::Drag) return;
  // Lifts that arrive while locked go unseen, which is why step clears the finger records.
  if (locked()) return;
  const int finger = e.finger;
  if (gui_fingers.count(finger)) {
    // The interface owns this finger until it lifts.
    if (e.type == InputEvent::Type::Touch && !e.pressed) gui_fingers.erase(finger);
    return;
  }
  if (tree()) {
    const ui::Gui& gui = ui::Gui::of(*tree());
    if (e.type == InputEvent::Type::Touch && e.pressed && WorldInteraction::gui_hit(*tree(), e.position)) {
      gui_fingers.insert(finger);
      // The event isn't marked as handled, because it belongs to the interface.
      return;
    }
    // A finger the interface holds although we dropped our record of it (everything
    // is released while a menu is open) still belongs to the interface.
    if (!(e.type == InputEvent::Type::Touch && e.pressed) && gui.finger_owner(finger)) return;
  }
  // A building being placed follows the finger on the world.
  if (game && game->world_interaction && game->world_interaction->touch(e)) {
    e.handled = true;
    return;
  }
  if (e.type == InputEvent::Type::Touch) {
    if (e.pressed)
      press(finger, e.position);
    else
      release(finger);
  } else if (finger == move_finger) {
    update_stick(e.position);
  } else if (finger == look_finger) {
    look(e.relative);
  }
  e.handled = true;
}

void MobileControls::_draw(ui::Painter& p) {
  if (locked()) return;
  p.draw_circle(center, radius, kBase);
  p.draw_circle_outline(center, radius, FantasyUi::GOLD, kOutline);
  // At full deflection the knob's centre sits at 70 percent of the radius.
  p.draw_circle(center + stick * radius * 0.7f, KNOB_RADIUS, kKnob);
  std::set<std::string> pressed;
  // Collected by name, so a button under two fingers is simply lit.
  for (const auto& h : held) pressed.insert(h.second);
  const int tier = game ? game->equipped_sword_tier() : 1;
  for (const auto& [name, box] : buttons) {
    const float r = box.size.x * 0.5f;
    const Vec2 c = box.position + Vec2(r);
    p.draw_circle(c, r, pressed.count(name) ? HELD_FILL : kButton);
    p.draw_circle_outline(c, r, FantasyUi::GOLD, kOutline);
    // Icon sizes don't scale: even at the smallest scale of 0.75 the small buttons are 54 across,
    // wider than 46.
    const float icon = name == "ATTACK" ? 66.0f : 46.0f;
    if (auto tex = item_icons::get_icon(button_icon(name), tier, true)) p.draw_texture_rect(*tex, square(c, icon));
  }
}

}  // namespace game
