// The minion camp menus: one panel over a shade, its screens rebuilt in place
// (roster, roles, one unit's orders, deposits, enemies, buildings), the launcher,
// the Escape key, and picking a unit in the world by click or tap.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/player.h"
#include "engine/input/input.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/render/camera3d.h"
#include "engine/render/image_io.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/font.h"
#include "interface/fantasy_ui.h"
#include "interface/hud_icon_button.h"
#include "interface/touch_scroll.h"
#include "island/island_survival.h"
#include "island/minion_company.h"
#include "island/progression_shop.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::Vec2;
using engine::Vec3;

namespace {

// Shows one scrolling panel whose rows are discarded and rebuilt for each screen, and opens it
// from the launcher or from a click or tap on a unit. A screen function checks screen_allowed,
// calls begin_screen, adds rows through text and button, and finishes with end_screen; the rows'
// callbacks then give orders or lead to another screen. show_unit stores its index in selected,
// which the deposit, enemy and building choices read later. setup has to run first, since it sets
// game and creates the controls. Row text made by format is cut at 319 characters.
std::string format(const char* fmt, auto... args) {
  char buf[320];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

const Color kPanelBg = engine::color_hex("#0b1d1a");
const Color kPanelBorder = engine::color_hex("#94db9e");
const Color kShade(0.0f, 0.0f, 0.0f, 0.45f);
constexpr float kTopMargin = 24.0f;
// Twice the top margin, which leaves the same 24 pixels free below the panel as above it.
constexpr float kHeightMargin = 48.0f;
constexpr float kSideMargin = 16.0f;
constexpr int kTitleSize = 18;
constexpr int kTextSize = 15;
constexpr int kButtonSize = 16;
constexpr float kButtonHeight = 40.0f;
// The text width a row keeps inside the panel's margins and the scroll bar.
constexpr float kTextInset = 84.0f;

}  // namespace

// Set-up and the frame -------------------------------------------------------------------

void MinionCompany::setup(Survival& g) {
  game = &g;
  launcher = add<HudIconButton>("MinionLauncher");
  launcher->pressed.connect(id(), [this] { show_roster(); });
  // The touch flag is read once, here, and counts as false when there is no player yet.
  launcher->setup("minions", g.player && g.player->mobile_mode);
  build_panel();
  // The callbacks are switched on last, once the launcher and the panel exist.
  set_process(true);
  set_physics_process(true);
  set_process_unhandled_input(true);
}

void MinionCompany::build_panel() {
  shade = add<ui::ColorRect>("MinionShade", kShade);
  shade->hide();
  panel = add<ui::PanelContainer>("MinionPanel");
  panel->style = FantasyUi::style(kPanelBg, kPanelBorder);
  scroll = panel->add<ui::ScrollContainer>("Scroll");
  scroll->size_flags_vertical = ui::SIZE_EXPAND_FILL;
  TouchScroll::attach(*scroll);
  // This is the one container begin_screen empties; the shade, panel and scroll around it live on
  // from screen to screen.
  rows = scroll->add<ui::VBoxContainer>("Rows");
  rows->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  rows->separation = 8;
  panel->hide();
}

void MinionCompany::place_panel() {
  // Outside a tree there is no canvas to ask, so the design size stands in.
  const Vec2 screen = tree() ? ui::Gui::of(*tree()).canvas_size() : ui::Gui::kDesignCanvas;
  if (shade) {
    shade->set_position(Vec2(0.0f));
    shade->set_size(screen);
  }
  if (!panel) return;
  // On a 1280 x 720 canvas the panel is 560 x 672 at (360, 24). On one 400 wide it shrinks to 368
  // and keeps 16 pixels at each side. The height is held at zero or more for very low canvases.
  const Vec2 size(std::min(PANEL_WIDTH, screen.x - 2.0f * kSideMargin), std::max(0.0f, screen.y - kHeightMargin));
  panel->set_size(size);
  panel->set_position(Vec2(std::round((screen.x - size.x) * 0.5f), kTopMargin));
}

void MinionCompany::_process(double /*delta*/) {
  if (!game) return;
  if (launcher) launcher->set_visible(!(game->player && game->player->controls_locked));
  // Repeated each frame while open, so the panel follows a change of canvas size. Button text is
  // not wrapped again until a screen is next built.
  if (panel_open()) place_panel();
}

// The panel's visibility is the whole open state; there is no separate flag to keep in step.
bool MinionCompany::panel_open() const { return panel && panel->is_visible(); }

// Hides the panel without telling game; close_menu is the one that reports the change.
void MinionCompany::close_panel() {
  if (panel) panel->hide();
  if (shade) shade->hide();
}

void MinionCompany::close_menu() {
  // Read before closing, since panel_open is false afterwards. Closing a menu that was not open
  // then causes no menu update.
  const bool was_open = panel_open();
  close_panel();
  if (was_open && game) game->_menu_state();
}

// Screen building ---------------------------------------------------------------------------

void MinionCompany::begin_screen(const std::string& title) {
  // Detached at once, freed at the end of the frame: the press that rebuilt the
  // screen may still be running in one of these rows.
  while (!rows->children().empty()) {
    auto old = rows->remove_child(rows->children().back().get());
    if (tree()) tree()->free_at_end_of_frame(std::move(old));
  }
  screen_title = title;
  // Close comes before the title and is built on every screen, so a screen with no other buttons
  // can still be left.
  button("Close", true, [this] { close_menu(); })->set_name("Close");
  ui::Label* heading = text(title);
  heading->set_name("Title");
  heading->font_size = kTitleSize;
  heading->font_color = FantasyUi::GOLD;
}

void MinionCompany::end_screen() {
  place_panel();
  shade->show();
  panel->show();
  // The scroll container is reused, so without this a new screen would open at the offset of the
  // previous one.
  if (scroll) scroll->set_scroll_vertical(0);
  // Called after the panel is shown, just as close_menu calls it after hiding, so game sees the
  // new state in both cases.
  game->_menu_state();
}

ui::Label* MinionCompany::text(const std::string& line) {
  ui::Label* l = FantasyUi::label(rows, line, kTextSize);
  l->autowrap = true;
  l->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  return l;
}

ui::Button* MinionCompany::button(const std::string& label, bool enabled, std::function<void()> on_press) {
  auto* b = rows->add<ui::Button>("Row", "");
  FantasyUi::decorate(*b);
  b->font_size = kButtonSize;
  // Buttons wrap their text by words to the panel's width.
  const float width = std::min(PANEL_WIDTH, ui::Gui::canvas_size_of(*this).x - 2.0f * kSideMargin) - kTextInset;
  std::string wrapped;
  for (std::string_view piece : b->used_font().wrap(label, b->used_font_size(), width)) {
    if (!wrapped.empty()) wrapped += '\n';
    wrapped += piece;
  }
  b->set_text(wrapped);
  // The label is kept here without the inserted line breaks, so a button can be found by its plain
  // text.
  b->set_meta("label", label);
  b->set_custom_minimum_size(Vec2(0.0f, kButtonHeight));
  b->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  b->set_disabled(!enabled);
  if (on_press) b->pressed.connect(std::move(on_press));
  return b;
}

// A click made while a building is being placed, or while a menu holds the controls, must not be
// taken for picking a unit.
bool MinionCompany::can_pick() const {
  return game && !panel_open() && !(game->player && game->player->controls_locked) && !island_placing();
}

// Screens ---------------------------------------------------------------------------------------

namespace {
// Also false before setup. The screen functions rely on this, as they use game without a further
// check once it has passed.
bool screen_allowed(const MinionCompany& c) {
  // A new menu opens only while no other holds the controls; our own screens
  // replace each other freely.
  return c.game && (c.panel_open() || !(c.game->player && c.game->player->controls_locked));
}
}  // namespace

void MinionCompany::show_roster() {
  if (!screen_allowed(*this)) return;
  const int points = game->progression_points();
  begin_screen(format("MINION CAMP | Level 5 reward | Paid recruits from Level %d | %d / %d\nBalance: %d points",
                      UNLOCK_LEVEL, int(units.size()), MAX_MINIONS, points));
  text("Minions guard you automatically and mine assigned deposits. Click / tap one to set its task; it keeps "
       "moving while you use menus.");
  for (std::size_t i = 0; i < units.size(); ++i) {
    const MinionUnit& u = units[i];
    // The callback keeps an index instead of a reference to the unit, because the vector may move
    // its records when it grows.
    const int index = int(i);
    // The text is a snapshot taken when the screen is built. A downed unit's row can be pressed
    // only with at least 40 points, enough to recover it.
    button(format("%s %d | %s | HP %d / %d | Upgrade %d", u.role.c_str(), index + 1, u.status.c_str(), int(u.hp),
                  max_hp(u), u.upgrade),
           u.alive() || points >= REVIVE_COST, [this, index] { show_unit(index); });
    if (!u.alive())
      button(format("Recover minion | %d points", REVIVE_COST), points >= REVIVE_COST,
             [this, index] { recover(index); });
  }
  // The price is always shown, while can_recruit alone decides whether the row can be pressed.
  button(format("Choose a minion role to recruit - %d points", recruit_price()), can_recruit(),
         [this] { show_recruit_types(); });
  if (!at_camp()) text("Return to camp to recruit.");
  end_screen();
}

void MinionCompany::show_recruit_types() {
  if (!screen_allowed(*this)) return;
  begin_screen(format("CHOOSE A MINION ROLE | Each recruit costs %d points", recruit_price()));
  button("Guard | Tougher in combat", true, [this] { recruit("Guard"); });
  button("Miner | Mines faster", true, [this] { recruit("Miner"); });
  button("Scout | Deals more damage", true, [this] { recruit("Scout"); });
  end_screen();
}

void MinionCompany::show_unit(int index) {
  // The range test comes first, so a stale or negative index leaves both selected and the current
  // screen as they were.
  if (index < 0 || index >= int(units.size()) || !screen_allowed(*this)) return;
  // Set before the rows are built and kept after the menu closes: the mine, attack and build
  // choices all act on this unit.
  selected = index;
  const MinionUnit& u = units[std::size_t(index)];
  const int points = game->progression_points();
  begin_screen(format("%s MINION %d | HP %d / %d | Upgrade %d\n%s", u.role.c_str(), index + 1, int(u.hp), max_hp(u),
                      u.upgrade, u.status.c_str()));
  // A downed unit is offered recovery and the way back, but no orders.
  if (!u.alive()) {
    button(format("Recover for %d points", REVIVE_COST), points >= REVIVE_COST, [this, index] { recover(index); });
    button("All minions", true, [this] { show_roster(); });
    end_screen();
    return;
  }
  const int price = upgrade_price(u.upgrade);
  // Rank 3 is the last: its row still shows a price but stays disabled however many points there
  // are.
  button(format("Upgrade | %d points", price), u.upgrade < 3 && points >= price, [this, index] { upgrade(index); });
  // The -1 means no target; the mine and attack screens pass a list index in its place.
  button("Follow and defend me", true, [this, index] { order(index, "follow", -1); });
  button("Wait here", true, [this, index] { order(index, "wait", -1); });
  button("Auto-mine deposits...", true, [this] { show_mines(); });
  button("Attack an enemy...", true, [this] { show_enemies(); });
  button("Build at a chosen site...", true, [this] { show_buildings(); });
  button("All minions", true, [this] { show_roster(); });
  end_screen();
}

void MinionCompany::show_mines() {
  if (!screen_allowed(*this)) return;
  begin_screen(
      "Choose a deposit within 30m. The minion will keep mining and choose another nearby deposit when this one is "
      "empty.");
  const MinionUnit* u = selected >= 0 && selected < int(units.size()) ? &units[std::size_t(selected)] : nullptr;
  // A unit whose body is gone or being removed gives null, and the screen then falls through to
  // the message about no deposits.
  const engine::CharacterBody3D* body = u ? u->body_node() : nullptr;
  bool any = false;
  if (body) {
    const Vec3 at = body->global_position();
    for (std::size_t i = 0; i < game->deposits.size(); ++i) {
      const OreDeposit& d = game->deposits[i];
      // Emptied deposits and those without a node are skipped, and the node test also guards the
      // position read below.
      if (d.remaining <= 0 || !d.node) continue;
      const double distance = glm::distance(d.node->global_position(), at);
      // Measured from the minion, not the player. Exactly 30 m is still listed, and the label
      // drops the fraction, so 29.9 reads as 29m.
      if (distance > ORDER_RANGE) continue;
      // target is the position in game->deposits, not the row number, because skipped deposits
      // leave gaps.
      const int index = selected, target = int(i);
      button(format("%s gems | %d | %dm away", FantasyUi::capitalised(d.kind).c_str(), d.remaining, int(distance)),
             true, [this, index, target] { order(index, "mine", target); });
      any = true;
    }
  }
  if (!any) text("No available deposits nearby. Lead your minion closer to the cave first.");
  end_screen();
}

void MinionCompany::show_enemies() {
  if (!screen_allowed(*this)) return;
  begin_screen(
      "Choose an enemy within 30m. Minions have limited health; downed minions must be recovered at the Minion "
      "Camp.");
  const MinionUnit* u = selected >= 0 && selected < int(units.size()) ? &units[std::size_t(selected)] : nullptr;
  const engine::CharacterBody3D* body = u ? u->body_node() : nullptr;
  IslandSurvival* island = game->island;
  bool any = false;
  if (body && island) {
    const Vec3 at = body->global_position();
    for (std::size_t i = 0; i < island->enemies.size(); ++i) {
      const EnemyState& r = island->enemies[i];
      // Only creatures shown and active: never a disabled pack wolf.
      if (!island->targetable(r)) continue;
      if (glm::distance(r.body_node()->global_position(), at) > ORDER_RANGE) continue;
      const int index = selected, target = int(i);
      // A level below 1 is shown as 1. A creature with no stored maximum shows its present health
      // twice, so 12.5 reads 13/13.
      button(format("%s Lv.%d | HP %d/%d | Player kill: +20 XP", r.name.c_str(), std::max(1, r.level),
                    int(std::lround(r.hp)), int(std::lround(r.max_hp.value_or(r.hp)))),
             true, [this, index, target] { order(index, "attack", target); });
      any = true;
    }
  }
  if (!any) text("No available enemies nearby. Lead your minion closer to an enemy.");
  end_screen();
}

void MinionCompany::show_buildings() {
  if (!screen_allowed(*this)) return;
  begin_screen(
      "Choose a building, then position and confirm its preview. Stay within 16m of the site until it is built. "
      "Materials are charged once, on completion.");
  // Without an island the list is empty and the screen holds just its heading and Close.
  for (const auto& [kind, costs] : building_costs()) {
    std::string parts;
    for (const auto& [material, amount] : costs) {
      if (!parts.empty()) parts += ", ";
      parts += format("%d %s", amount, material.c_str());
    }
    // kind refers into the temporary list, which is gone after the loop, so the callback needs its
    // own copy.
    const std::string k = kind;
    button(format("Build %s | %s", kind.c_str(), parts.c_str()), true, [this, k] { choose_build(k); });
  }
  end_screen();
}

void MinionCompany::choose_build(const std::string& kind) {
  close_menu();
  // The builder is recorded only when a placement has really begun, so a refused kind leaves
  // pending_builder unchanged.
  if (start_island_placement(kind) && island_placing()) pending_builder = selected;
}

// Keys and picking ---------------------------------------------------------------------------------

bool MinionCompany::pick(Vec2 at) {
  // The ray needs the player's camera and the tree's canvas, so without either there is nothing to
  // pick.
  if (!game || !game->player || !game->player->camera || !tree()) return false;
  // A pick over a visible interface control belongs to the interface.
  if (gui_hit(at)) return false;
  const engine::Camera3D* camera = game->player->camera;
  const Vec2 canvas = ui::Gui::of(*tree()).canvas_size();
  const Vec2 view = camera->viewport_size();
  // Scales canvas pixels to viewport pixels: with a 1280 x 720 canvas and a 1920 x 1080 view,
  // (640, 360) becomes (960, 540). The floor of 1 prevents a division by zero.
  const Vec2 point(at.x * view.x / std::max(1.0f, canvas.x), at.y * view.y / std::max(1.0f, canvas.y));
  const Vec3 from = camera->project_ray_origin(point);
  const Vec3 to = from + camera->project_ray_normal(point) * float(PICK_LENGTH);
  engine::PhysicsSpace* space = engine::physics_space(game);
  if (!space) return false;
  // The player's own body is left out, since the ray may start inside or behind it. Layer 1 is in
  // the mask along with the units' layer 3, so a body on it in front of a unit hides that unit.
  const engine::RayHit hit = space->intersect_ray(from, to, PICK_MASK, {game->player->id()});
  if (!hit.hit) return false;
  for (std::size_t i = 0; i < units.size(); ++i)
    if (units[i].body == hit.collider_id && units[i].body_node()) {
      show_unit(int(i));
      // show_unit may refuse to open, so the answer comes from the panel and not from the hit.
      return panel_open();
    }
  return false;
}

void MinionCompany::_unhandled_input(engine::InputEvent& event) {
  using Type = engine::InputEvent::Type;
  if (!game || event.handled) return;
  // Escape is taken only while this panel is open and otherwise passes on unhandled. Key repeats
  // are ignored.
  if (event.type == Type::Key && event.pressed && !event.echo && event.physical_key == engine::key::ESCAPE &&
      panel_open()) {
    close_menu();
    event.handled = true;
    return;
  }
  const bool mobile = game->player && game->player->mobile_mode;
  // Mouse events emulated from touches are left out, because the touch branch below deals with the
  // finger itself.
  if (event.type == Type::MouseButton && event.pressed && event.button == engine::mouse_button::LEFT && !mobile &&
      !event.emulated) {
    if (!can_pick()) return;
    Vec2 at = event.position;
    // A captured pointer has no useful position of its own, so the pick goes through the middle of
    // the canvas.
    if (tree() && tree()->input().mouse_mode() == engine::MouseMode::Captured)
      at = ui::Gui::of(*tree()).canvas_size() * 0.5f;
    // A click that finds no unit stays unhandled, so it can still serve other input code.
    if (pick(at)) event.handled = true;
    return;
  }
  if (event.type == Type::Touch) {
    if (event.pressed) {
      // The press is tested against the wider touch areas, so a finger landing close to a control
      // does not begin a pick.
      if (!can_pick() || over_ui(event.position)) return;
      pick_finger = event.finger;
      pick_start = event.position;
      pick_moved = false;
    } else if (event.finger == pick_finger) {
      pick_finger = -1;
      // can_pick is asked again because a menu or a placement may have started while the finger
      // was down.
      if (!pick_moved && can_pick() && pick(event.position)) event.handled = true;
    }
    return;
  }
  // Once the finger has strayed more than 12 pixels the touch counts as a drag, even if it comes
  // back. From (100, 100), reaching (113, 100) is enough to cancel the pick.
  if (event.type == Type::Drag && event.finger == pick_finger &&
      glm::distance(event.position, pick_start) > DRAG_SLOP)
    pick_moved = true;
}

}  // namespace game
