/*
 * Runs the camp's Edit overlay and the purchases that change a standing camp: extras, home floors,
 * a rooftop and a switch of design. _process() shows the Edit button near the camp, and its panel
 * leads to rotate_part() or to moving the home. The buy methods check their conditions first, take
 * the price through pay(), then change the island's records and finish in after_change(), which
 * refreshes the views and saves. The camp's levels, angles and pieces live in the island, so
 * nothing here has to be kept in step with them except the signature of the floor cards last
 * drawn.
 */
#include "island/camp_customization.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/player.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/format.h"
#include "engine/ui/ui.h"
#include "interface/fantasy_ui.h"
#include "interface/item_icons.h"
#include "island/adventure_growth.h"
#include "island/camp_catalog.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"

namespace game {

namespace ui = engine::ui;
using engine::Vec2;
using engine::Vec3;
using engine::text::format;

namespace {

constexpr double kQuarter = std::numbers::pi / 2;
constexpr double kTurn = 2 * std::numbers::pi;
constexpr float kCardHeight = 56.0f;
constexpr float kPanelWidth = 300.0f;

// An angle plus a quarter turn, kept within 0..2 pi.
double quarter_on(double angle) {
  // Three quarter turns plus one give 2 pi, which fmod brings back to 0. fmod keeps the sign of
  // its input, so -pi becomes -pi/2 here and the next line lifts it to 3 pi/2.
  const double a = std::fmod(angle + kQuarter, kTurn);
  return a < 0 ? a + kTurn : a;
}

ui::Button* card_button(ui::Container& list, const std::string& name, const std::string& text, const char* icon,
                        bool affordable, bool disabled) {
  auto* b = list.add<ui::Button>(name, text);
  FantasyUi::decorate(*b);
  b->set_custom_minimum_size(Vec2(0.0f, kCardHeight));
  // The icon shows only whether the price is covered; `disabled` is passed apart from it because a
  // card can be affordable and still blocked, as the farm is when there is no room.
  b->icon = item_icons::purchase_icon(icon, affordable);
  b->icon_max_width = 40.0f;
  b->set_disabled(disabled);
  return b;
}

}  // namespace

CampCustomization::CampCustomization() : ui::Control("CampCustomization") {}

// The controller's island must exist before this runs, since the design switch handler is attached
// to it at the end. Run it once: each run adds another button and panel.
void CampCustomization::setup(Survival& g) {
  game = &g;
  set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  // The overlay spans the whole screen, so it must let the mouse through to what lies beneath.
  mouse_filter = ui::MouseFilter::Ignore;

  edit_button = add<ui::Button>("Edit", "Edit");
  FantasyUi::decorate(*edit_button);
  edit_button->tooltip_text = "Edit nearby camp (F4)";
  edit_button->icon = item_icons::get_icon("roof");
  edit_button->icon_max_width = 32.0f;
  edit_button->set_size(Vec2(120.0f, 48.0f));
  edit_button->pressed.connect([this] { open(); });
  edit_button->hide();

  panel = add<ui::PanelContainer>("Panel");
  panel->style = FantasyUi::style(engine::Color(0.06f, 0.12f, 0.1f, 0.94f), FantasyUi::GOLD);
  panel->set_custom_minimum_size(Vec2(kPanelWidth, 0.0f));
  auto* column = panel->add<ui::VBoxContainer>("Column");
  column->separation = 8;
  auto* close = column->add<ui::Button>("Close", "X");
  FantasyUi::decorate(*close);
  close->set_custom_minimum_size(Vec2(60.0f));
  close->size_flags_horizontal = ui::SIZE_SHRINK_END;
  close->pressed.connect([this] { close_menu(); });
  for (const char* part : PARTS) {
    auto* b = column->add<ui::Button>(std::string("Rotate_") + part, "Rotate " + FantasyUi::capitalised(part));
    FantasyUi::decorate(*b);
    b->set_custom_minimum_size(Vec2(0.0f, 48.0f));
    b->pressed.connect([this, part] { rotate_part(part); });
  }
  auto* move = column->add<ui::Button>("MoveCamp", "Move camp");
  FantasyUi::decorate(*move);
  move->set_custom_minimum_size(Vec2(0.0f, 48.0f));
  move->pressed.connect([this] {
    close_menu();
    if (IslandSurvival* isle = island()) isle->start_placement("move_home", true);
  });
  panel->hide();

  // A design card pressed while the camp stands switches the camp to it.
  if (IslandSurvival* isle = island()) isle->on_switch_design = [this](const engine::Json& d) { buy_design(d); };
  set_process(true);
  set_process_unhandled_input(true);
}

IslandSurvival* CampCustomization::island() const { return game ? game->island : nullptr; }

int CampCustomization::points() const { return game ? game->progression_points() : 0; }

bool CampCustomization::pay(int price) {
  // Without a game points() is 0, so a price of 0 gets past the comparison and the null test after
  // it is needed. The -1 that expansion_price() gives for an unknown kind is refused here. A price
  // of 0 succeeds without calling spend_points().
  if (price < 0 || points() < price || !game || !game->progression) return false;
  return price == 0 || game->progression->spend_points(price);
}

// The overlay -----------------------------------------------------------------------

bool CampCustomization::near() const {
  const IslandSurvival* isle = island();
  if (!isle || isle->camp_level() <= 0 || !game->player) return false;
  // The site is the centre of the test, the distance includes height, and a player at exactly
  // REACH is outside.
  return glm::distance(game->player->global_position(), isle->auto_camp_site) < REACH;
}

void CampCustomization::open() {
  if (!near() || !game->player || game->player->controls_locked) return;
  panel->show();
  // Called after the panel is shown, and in close_menu() after it is hidden, so the controller
  // finds the new visibility when it works out the menu state.
  game->_menu_state();
}

void CampCustomization::close_menu() {
  if (!panel) return;
  panel->hide();
  if (game) game->_menu_state();
}

bool CampCustomization::panel_open() const { return panel && panel->is_visible(); }

void CampCustomization::_process(double /*delta*/) {
  if (!game) return;
  const IslandSurvival* isle = island();
  const bool locked = !game->player || game->player->controls_locked;
  edit_button->set_visible(near() && !locked && !(isle && isle->placing));
  const Vec2 screen = ui::Gui::canvas_size_of(*this);
  // Worked out each frame so that the button follows a resized window: on a canvas 1280 wide, a
  // button 120 wide sits at x = 1136.
  edit_button->set_position(Vec2(screen.x - edit_button->size().x - 24.0f, 210.0f));
  if (panel_open()) panel->set_position(((screen - panel->size()) * 0.5f));
  sync_island_floor_cards();
}

void CampCustomization::_unhandled_input(engine::InputEvent& e) {
  if (e.handled || e.type != engine::InputEvent::Type::Key || !e.pressed || e.echo) return;
  if (e.physical_key == engine::key::F4) {
    if (panel_open())
      close_menu();
    else
      open();
    // F4 counts as handled even when open() refuses, for instance far from the camp. Escape is
    // taken only while the panel is open, so otherwise it stays available to other handlers.
    e.handled = true;
  } else if (e.physical_key == engine::key::ESCAPE && panel_open()) {
    close_menu();
    e.handled = true;
  }
}

// Turning ---------------------------------------------------------------------------

void CampCustomization::rotate_part(std::string_view part) {
  IslandSurvival* isle = island();
  // Nearness is tested again at the press, because the panel may have been opened before the
  // player or the camp moved.
  if (!isle || !near()) {
    close_menu();
    return;
  }
  if (part == "camp") {
    // A quarter turn of the whole home about its own site (one plot per site).
    isle->angle = isle->camp_rotation() + kQuarter;
    // The site stays the same; the turn comes from the angle set just before, so these two steps
    // must keep their order.
    isle->relocate_home(isle->auto_camp_site);
  } else if (part == "walls" || part == "garden" || part == "lanterns") {
    // Scenery has no building record, so its angle is stored by part name and the decorations are
    // rebuilt to show it.
    isle->camp_angles_[std::string(part)] = quarter_on(isle->camp_angle(part));
    if (game->adventure) game->adventure->rebuild_camp();
  } else if (part == "home" || part == "farm") {
    for (std::size_t i = 0; i < isle->buildings.size(); ++i) {
      BuildingRecord& r = isle->buildings[i];
      const bool turns =
          part == "farm" ? r.kind == "farm" : r.kind == "foundation" || r.kind == "wall" || r.kind == "roof";
      if (!turns || !isle->is_home_piece(r)) continue;
      // Each piece turns about its own centre and keeps its position. The record is changed even
      // when the piece has no node, so the turn is not lost while it is undrawn.
      r.angle = quarter_on(r.angle);
      if (engine::Node3D* n = isle->building_node(i)) n->set_rotation_y(float(r.angle));
    }
  } else {
    // An unknown part changes nothing, so it leaves before the save.
    return;
  }
  if (game->auto_save) game->save_game(false);
}

// Extras ----------------------------------------------------------------------------

const CampCustomization::Extra* CampCustomization::extra(std::string_view name) {
  for (const Extra& e : PRICES)
    if (name == e.name) return &e;
  return nullptr;
}

int CampCustomization::level_of(std::string_view name) const {
  const IslandSurvival* isle = island();
  return isle ? isle->camp_custom(name) : 0;
}

bool CampCustomization::has_home_farm() const {
  const IslandSurvival* isle = island();
  if (!isle) return false;
  // A farm the player placed away from the home does not count, so it does not stop buy() from
  // adding the camp's own.
  return std::any_of(isle->buildings.begin(), isle->buildings.end(),
                     [&](const BuildingRecord& r) { return r.kind == "farm" && isle->is_home_piece(r); });
}

bool CampCustomization::buy(std::string_view name) {
  IslandSurvival* isle = island();
  const Extra* e = extra(name);
  if (!e || !isle || isle->camp_level() <= 0) return false;
  const int level = level_of(name);
  // The price grows with the level being bought: a base of 20 costs 20, then 40, then 60.
  const int price = e->base_price * (level + 1);
  if (level >= MAX_LEVEL || points() < price) return false;
  // A new farm needs room among the pieces; a refusal takes nothing.
  const bool new_farm = name == "farm" && !has_home_farm();
  if (new_farm && int(isle->buildings.size()) >= IslandSurvival::MAX_BUILDINGS) return false;
  // This is the last step that can refuse. Level and farm change only after it, so a failed
  // purchase leaves the camp as it was.
  if (!pay(price)) return false;
  isle->camp_custom_[std::string(name)] = level + 1;
  if (new_farm) isle->auto_piece("farm", FARM_OFFSET);
  after_change(true);
  return true;
}

// Floors ----------------------------------------------------------------------------

int CampCustomization::home_foundation() const {
  // Gives the first match in placement order, or -1 without a home. The index holds only until the
  // building list changes, so callers look it up afresh.
  const IslandSurvival* isle = island();
  if (!isle) return -1;
  for (std::size_t i = 0; i < isle->buildings.size(); ++i)
    if (isle->buildings[i].kind == "foundation" && isle->is_home_piece(isle->buildings[i])) return int(i);
  return -1;
}

int CampCustomization::expansion_price(std::string_view kind, int floors) {
  const int n = std::clamp(floors, 1, MAX_FLOORS);
  // `floors` is the present count, so going from 1 to 2 floors costs 100 * 2 * 2 = 400 and from 2
  // to 3 costs 900. The rooftop costs 200 for each present floor, so it gets dearer as the home
  // grows.
  if (kind == "floor") return 100 * (n + 1) * (n + 1);
  if (kind == "rooftop") return 200 * n;
  return -1;
}

bool CampCustomization::buy_floor(std::string_view kind) {
  IslandSurvival* isle = island();
  if ((kind != "floor" && kind != "rooftop") || !isle) return false;
  const int i = home_foundation();
  if (i < 0) return false;
  BuildingRecord& home = isle->buildings[std::size_t(i)];
  // A home without a stored count has one floor; the clamp keeps an odd stored value from
  // distorting the price.
  const int n = std::clamp(home.storeys.value_or(1), 1, MAX_FLOORS);
  const int price = expansion_price(kind, n);
  if (points() < price) return false;
  if (kind == "floor" && n >= MAX_FLOORS) return false;
  if (kind == "rooftop" && home.rooftop.value_or(false)) return false;
  if (!pay(price)) return false;
  if (kind == "floor")
    home.storeys = n + 1;
  else
    home.rooftop = true;
  // Floors and rooftop belong to this one piece, so it is redrawn alone and the scenery is left
  // standing.
  isle->redraw(std::size_t(i));
  after_change(false);
  return true;
}

// Designs ---------------------------------------------------------------------------

engine::Mat3 CampCustomization::layout_basis(int layout) {
  // The same maps the stages are laid out by, applied to the axes.
  engine::Mat3 m(1.0f);
  // glm matrices are indexed by column, so column c is the place where axis c lands. For layout 4
  // the x axis goes to z and the z axis to -x.
  for (int c = 0; c < 3; ++c) m[c] = camp_catalog::apply_layout(layout, Vec3(c == 0, c == 1, c == 2));
  return m;
}

bool CampCustomization::buy_design(const engine::Json& design) {
  IslandSurvival* isle = island();
  if (!isle || isle->camp_level() <= 0 || !camp_catalog::valid_design(design)) return false;
  if (camp_catalog::id(design) == camp_catalog::id(isle->selected_design)) return false;
  const int price = camp_catalog::cost(design, 0);
  if (points() < price) return false;
  const engine::Mat3 r = engine::basis_from_euler(Vec3(0.0f, float(isle->camp_rotation()), 0.0f));
  // Read from right to left: undo the camp's rotation, undo the old layout, apply the new one,
  // rotate back. The transpose serves as the inverse because r is a pure rotation. In an unrotated
  // camp going from layout 0 to 1, a piece 3 to the +x side of the site ends 3 to the -x side.
  // This must be built while selected_design is still the old design.
  const engine::Mat3 convert = r * layout_basis(camp_catalog::layout(design)) *
                               glm::inverse(layout_basis(camp_catalog::layout(isle->selected_design))) *
                               glm::transpose(r);
  if (!pay(price)) return false;
  const Vec3 site = isle->auto_camp_site;
  const std::string colour = camp_catalog::color(design);
  // The home pieces are picked out before any is moved, so a changed position or colour cannot
  // affect which of them are included.
  std::vector<std::size_t> home;
  for (std::size_t i = 0; i < isle->buildings.size(); ++i)
    if (isle->is_home_piece(isle->buildings[i])) home.push_back(i);
  for (const std::size_t i : home) {
    BuildingRecord& b = isle->buildings[i];
    b.set_position(site + convert * (b.position() - site));
    // Works on the offset from the site, so the site itself stays fixed. Neither the layouts nor
    // the turn about the vertical axis alter y, so heights are kept.
    b.color = colour;
    isle->redraw(i);
  }
  isle->selected_design = design;
  isle->refresh_design_picker();
  after_change(true);
  return true;
}

// Callers have already found an island, so `game` is set here. The save comes last, so it holds
// the finished change.
void CampCustomization::after_change(bool rebuild_scenery) {
  if (rebuild_scenery && game->adventure) game->adventure->rebuild_camp();
  if (game->progression && game->progression->panel_open()) game->progression->refresh();
  // A real signature contains a colon and is never empty, so clearing it forces the island panel's
  // floor cards to be rebuilt at the next sync.
  floor_signature_.clear();
  if (game->auto_save) game->save_game(false);
}

// Cards -----------------------------------------------------------------------------

void CampCustomization::floor_cards(ui::Container& list) {
  const IslandSurvival* isle = island();
  const int i = home_foundation();
  if (!isle || i < 0) return;
  const BuildingRecord& home = isle->buildings[std::size_t(i)];
  const int n = std::clamp(home.storeys.value_or(1), 1, MAX_FLOORS);
  const int have = points();
  const int floor_price = expansion_price("floor", n);
  const bool full = n >= MAX_FLOORS;
  card_button(list, "Home_floor", full ? "8 floors - Max" : format("Floor %d | %d coins", n + 1, floor_price), "roof",
              !full && have >= floor_price, full || have < floor_price)
      ->pressed.connect([this] { buy_floor("floor"); });
  const int roof_price = expansion_price("rooftop", n);
  const bool owned = home.rooftop.value_or(false);
  card_button(list, "Home_rooftop", owned ? "Rooftop - Owned" : format("Rooftop | %d coins", roof_price), "roof",
              !owned && have >= roof_price, owned || have < roof_price)
      ->pressed.connect([this] { buy_floor("rooftop"); });
}

void CampCustomization::cards(ui::Container& list) {
  floor_cards(list);
  FantasyUi::label(&list, TITLE, 19)->font_color = FantasyUi::GOLD;
  const IslandSurvival* isle = island();
  const int camp = isle ? isle->camp_level() : 0;
  const int have = points();
  for (const Extra& e : PRICES) {
    const int level = level_of(e.name);
    const int price = e.base_price * (level + 1);
    const std::string name = FantasyUi::capitalised(e.name);
    const bool max = level >= MAX_LEVEL;
    // Follows the conditions in buy(), which tests them again at the press, so a card drawn before
    // the points changed cannot overspend.
    bool disabled = camp <= 0 || max || have < price;
    // No room for the farm that the first level would add.
    if (std::string_view(e.name) == "farm" && !has_home_farm() && isle &&
        int(isle->buildings.size()) >= IslandSurvival::MAX_BUILDINGS)
      disabled = true;
    card_button(list, std::string("Camp_") + e.name,
                max ? name + " - Max" : format("%s %d/3 | %d coins", name.c_str(), level, price), e.icon,
                !max && have >= price, disabled)
        ->pressed.connect([this, n = std::string(e.name)] { buy(n); });
  }
}

void CampCustomization::sync_island_floor_cards() {
  IslandSurvival* isle = island();
  if (!isle || !isle->panel_open() || !isle->rows) return;
  auto* box = isle->rows->find_child_of<ui::VBoxContainer>("FloorCards", false);
  if (!box) return;
  const int i = home_foundation();
  std::string key = std::to_string(points()) + ":" + std::to_string(i);
  if (i >= 0) {
    // With 450 points, the foundation at index 0, two floors and no rooftop, the key reads
    // "450:0:2:-".
    const BuildingRecord& home = isle->buildings[std::size_t(i)];
    key += ":" + std::to_string(home.storeys.value_or(1)) + ":" + (home.rooftop.value_or(false) ? "r" : "-");
  }
  // The child count matters because a newly made box is empty even though the key has not changed,
  // and it still has to be filled.
  if (key == floor_signature_ && box->child_count() > 0) return;
  floor_signature_ = key;
  // The old cards leave the box at once, so the new ones do not stand beside them, while their
  // destruction waits for the end of the frame.
  while (!box->children().empty()) {
    auto old = box->remove_child(box->children().back().get());
    if (tree()) tree()->free_at_end_of_frame(std::move(old));
  }
  floor_cards(*box);
}

// Announcements -------------------------------------------------------------------------

std::vector<std::string> CampCustomization::affordable_item_names(int count) const {
  std::vector<std::string> names;
  const IslandSurvival* isle = island();
  if (!isle || isle->camp_level() <= 0) return names;
  // Each item is compared with the full count by itself, not with what the others would leave.
  // With 400 points and one floor, both "Home floor 2" at 400 and "Home rooftop" at 200 are named,
  // though only one can be bought.
  for (const Extra& e : PRICES) {
    const int level = level_of(e.name);
    if (level < MAX_LEVEL && count >= e.base_price * (level + 1))
      names.push_back(format("Camp %s level %d", e.name, level + 1));
  }
  if (const int i = home_foundation(); i >= 0) {
    const BuildingRecord& home = isle->buildings[std::size_t(i)];
    const int n = std::clamp(home.storeys.value_or(1), 1, MAX_FLOORS);
    if (n < MAX_FLOORS && count >= expansion_price("floor", n)) names.push_back(format("Home floor %d", n + 1));
    if (!home.rooftop.value_or(false) && count >= expansion_price("rooftop", n)) names.emplace_back("Home rooftop");
  }
  return names;
}

}  // namespace game
