/*
 * Draws and runs the game's own menus and status display on one canvas layer. setup must come
 * first: it builds the controls, hands two panels to the game and runs the first refresh and sync.
 * From then on _process calls sync each frame to step fades, fit the controls to the canvas and
 * choose what is visible, while the forge and satchel texts change just when refresh is called.
 * The backdrop draws itself from a clock that runs while it is shown.
 */
#include "interface/fantasy_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/player.h"
#include "core/save_document.h"
#include "core/world.h"
#include "engine/render/camera3d.h"
#include "engine/render/image_io.h"
#include "engine/scene/scene_tree.h"
#include "interface/hud_icon_button.h"
#include "interface/touch_scroll.h"

namespace game {

using engine::Color;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::Control;
using engine::ui::Label;
using engine::ui::MouseFilter;
using engine::ui::PanelContainer;
using engine::ui::StyleBoxFlat;
namespace ui = engine::ui;

namespace {


const Color kPanelBackground{0.065f, 0.08f, 0.065f, 0.96f};
const Color kBronze = engine::color_hex("#947950");
const Color kShadow{0.0f, 0.015f, 0.025f, 0.6f};
const Color kStormTint{0.15f, 0.25f, 0.4f, 0.0f};
const Color kStaminaFill = engine::color_hex("#b08d57");
const Color kEntryBackground{0.09f, 0.115f, 0.095f, 0.92f};

struct RecipeText {
  const char* name;
  const char* description;
};
constexpr RecipeText kDescriptions[] = {
    {"pickaxe", "More precious gems from every strike."},
    {"sword", "Greater damage against the guardian."},
    {"armor", "Reduces incoming combat damage."},
    {"shelter", "A shelter for your camp."},
    {"medicine", "Restores 45 health when used."},
};

// The name must match exactly; a recipe that is not in the table gets an empty string, which
// refresh_forge can append without a check.
const char* description_of(const std::string& recipe) {
  for (const RecipeText& r : kDescriptions)
    if (recipe == r.name) return r.description;
  return "";
}

// The recipe rows keep narrower margins so that the list fits 42 % of a 640 px screen.
void tighten_row(Button& b) {
  // Empty slots are skipped. Each box is changed in place, so it must not be shared with another
  // button; decorate meets this by making new ones.
  for (auto* box : {&b.style_normal, &b.style_hover, &b.style_pressed, &b.style_disabled, &b.style_focus}) {
    if (!*box) continue;
    (*box)->set_content_margin(ui::SIDE_LEFT, 12);
    (*box)->set_content_margin(ui::SIDE_RIGHT, 12);
    (*box)->set_content_margin(ui::SIDE_TOP, 8);
    (*box)->set_content_margin(ui::SIDE_BOTTOM, 8);
  }
}

// Works byte by byte. The cast to unsigned char is needed because toupper is undefined for
// negative values other than EOF, which a plain char can hold.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Output longer than 255 characters is cut off. Arguments go to snprintf unchanged, so they must
// match the format, and strings are passed with c_str().
std::string format(const char* fmt, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// Drops the fraction, so 59.9 shows as 59. NaN and infinity become 0, since converting them to int
// is undefined; a finite value must fit an int.
int whole(double v) { return std::isfinite(v) ? static_cast<int>(std::trunc(v)) : 0; }

ui::CanvasLayer* layer_of(engine::Node* n) {
  for (; n; n = n->parent())
    if (auto* l = dynamic_cast<ui::CanvasLayer*>(n)) return l;
  return nullptr;
}

}  // namespace

const Color FantasyUi::GOLD = engine::color_hex("#cbb58a");
const Color FantasyUi::IVORY = engine::color_hex("#e8e4d9");

// The shared look ------------------------------------------------------------------------

const std::vector<std::string>& FantasyUi::serif_families() {
  static const std::vector<std::string> families = {"Segoe UI", "Noto Sans", "Arial"};
  return families;
}

const std::shared_ptr<engine::text::Font>& FantasyUi::serif() {
  static const std::shared_ptr<engine::text::Font> font = engine::text::Font::find(serif_families());
  return font;
}

// Each call makes a new box, so a caller may change margins or colours without touching other
// controls. Two opposite corners are rounded, the other two stay square.
std::shared_ptr<StyleBoxFlat> FantasyUi::style(Color background, Color border) {
  auto box = std::make_shared<StyleBoxFlat>(background);
  box->border_color = border;
  box->set_border_width_all(1);
  box->set_corner_radius(ui::CORNER_TOP_LEFT, 5);
  box->set_corner_radius(ui::CORNER_BOTTOM_RIGHT, 5);
  box->shadow_size = 4;
  box->shadow_color = kShadow;
  box->set_content_margin(ui::SIDE_LEFT, 20);
  box->set_content_margin(ui::SIDE_RIGHT, 20);
  box->set_content_margin(ui::SIDE_TOP, 14);
  box->set_content_margin(ui::SIDE_BOTTOM, 14);
  return box;
}

namespace {
template <class P>
P* make_panel(engine::Node* parent, Vec2 at, Vec2 dimensions, std::string name) {
  auto* p = parent->add<P>(std::move(name));
  p->style = FantasyUi::style(kPanelBackground, kBronze);
  p->set_position(at);
  p->set_custom_minimum_size(dimensions);
  return p;
}
}  // namespace

namespace {
// A forge column: a vertical scroll area (no sideways scrolling, touch scrolling)
// in a panel with narrower side margins, so both columns fit a 640 px screen; the
// right margin is the smallest because the wide touch scroll bar stands there.
ui::VBoxContainer* scroll_column(PanelContainer& host, const char* name, float separation) {
  // The host needs its style before this point, and a box of its own, because the margins are
  // written straight into it; make_panel provides both.
  host.style->set_content_margin(ui::SIDE_LEFT, 12);
  host.style->set_content_margin(ui::SIDE_RIGHT, 4);
  auto* scroll = host.add<ui::ScrollContainer>(name);
  scroll->horizontal_scroll_mode = ui::ScrollContainer::ScrollMode::Disabled;
  TouchScroll::attach(*scroll);
  auto* column = scroll->add<ui::VBoxContainer>("Column");
  column->separation = separation;
  column->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  return column;
}
}  // namespace

PanelContainer* FantasyUi::panel(engine::Node* parent, Vec2 at, Vec2 dimensions) const {
  return make_panel<PanelContainer>(parent, at, dimensions, "Panel");
}

Label* FantasyUi::label(engine::Node* parent, const std::string& text, int font_size) {
  auto* l = parent->add<Label>("Label", text);
  l->font_size = font_size;
  l->font_color = IVORY;
  l->shadow_color = Color(0, 0, 0, 1);
  l->shadow_offset = Vec2(0.0f, 1.0f);
  return l;
}

// The width is also set as a minimum, the height just as a starting size. The heading expands, so
// whatever is added to the header later ends up at its right edge.
FantasyUi::MenuFrame FantasyUi::menu_frame(engine::Node* parent, const std::string& name, const std::string& title,
                                           Color background, Color border, float width, float height) {
  MenuFrame f{};
  f.panel = parent->add<ui::PanelContainer>(name);
  f.panel->style = style(background, border);
  f.panel->set_custom_minimum_size(Vec2(width, 0.0f));
  f.panel->set_size(Vec2(width, height));
  f.column = f.panel->add<ui::VBoxContainer>("Column");
  f.column->separation = 8;
  f.header = f.column->add<ui::HBoxContainer>("Header");
  f.header->separation = 10;
  Label* heading = label(f.header, title, 26);
  heading->font_color = GOLD;
  heading->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  heading->size_flags_vertical = ui::SIZE_SHRINK_CENTER;
  return f;
}

// Connects no handler: the caller must attach one to pressed. Call it after the heading is in
// place so that the cross lands to its right.
Button* FantasyUi::menu_close(ui::HBoxContainer* header) {
  auto* close = header->add<Button>("CloseMenu", "\u00d7");
  decorate(*close);
  close->tooltip_text = "Close and return to game (Esc)";
  close->set_custom_minimum_size(Vec2(44.0f));
  return close;
}

// Replaces all five style boxes with new ones, so changes such as tighten_row's margins have to
// come after this call.
void FantasyUi::decorate(Button& button) {
  button.font = serif();
  button.font_size = 20;
  button.font_color = IVORY;
  button.font_focus_color = IVORY;
  button.font_pressed_color = IVORY;
  button.font_hover_color = Color(1, 1, 1, 1);
  button.font_disabled_color = Color(IVORY.r, IVORY.g, IVORY.b, 0.45f);
  button.style_normal = style(engine::color_hex("#1b231d"), engine::color_hex("#75806b"));
  button.style_hover = style(engine::color_hex("#354432"), GOLD);
  button.style_pressed = style(engine::color_hex("#4d5e42"), IVORY);
  button.style_disabled = style(engine::color_hex("#222922"), engine::color_hex("#485044"));
  button.style_focus = style(Color(0, 0, 0, 0), GOLD);
}

// Set-up -----------------------------------------------------------------------------------

FantasyUi::FantasyUi() : engine::ui::CanvasLayer("FantasyUi", LAYER) {}

// g is kept as a plain pointer and not owned, so it has to outlive the layer's use of it. The
// order of the build calls is the drawing order, and sync expects all of these controls to exist.
void FantasyUi::setup(Survival& g) {
  game = &g;
  // A full-screen root that lets the mouse through; later children draw over earlier ones.
  root = add<Control>("Root");
  root->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  root->mouse_filter = MouseFilter::Ignore;
  build_vitals();
  build_lines();
  // Added after the status display and before the panels, so it covers the first and lies behind
  // the second.
  backdrop = root->add<CrystalBackdrop>("CrystalBackdrop");
  build_forge();
  build_satchel();
  // Over the panels: the satchel fitted to the screen reaches up under the heading,
  // which then reads in its header row.
  title = label(root, "THE CRYSTAL FORGE", 34);
  title->font = serif();
  title->horizontal_alignment = ui::HAlign::Center;
  title->mouse_filter = MouseFilter::Ignore;
  close_button = root->add<Button>("Close", "X");
  decorate(*close_button);
  close_button->tooltip_text = "Close and return to game";
  close_button->pressed.connect([this] {
    close_panels();
    if (game) game->_menu_state();
  });
  build_card();
  storm_overlay = root->add<ui::ColorRect>("StormOverlay", kStormTint);
  storm_overlay->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  // Without this the full-screen overlay would take the clicks meant for the controls below it.
  storm_overlay->mouse_filter = MouseFilter::Ignore;

  g.inventory_panel = inventory_panel;
  g.craft_panel = craft_panel;
  g.add_menu_panel(inventory_panel);
  g.add_menu_panel(craft_panel);

  // Hidden before the first sync, which would otherwise take them for open and start the
  // backdrop's fade.
  craft_panel->hide();
  inventory_panel->hide();
  card->hide();
  refresh();
  sync(0.0);
  set_process(true);
}

void FantasyUi::build_vitals() {
  status_panel = make_panel<PanelContainer>(root, Vec2(18.0f, 540.0f), Vec2(210.0f, 0.0f), "Vitals");
  auto box = style(kPanelBackground, kBronze);
  box->set_content_margin(ui::SIDE_LEFT, 12);
  box->set_content_margin(ui::SIDE_RIGHT, 12);
  box->set_content_margin(ui::SIDE_TOP, 8);
  box->set_content_margin(ui::SIDE_BOTTOM, 9);
  status_panel->style = box;
  status_panel->mouse_filter = MouseFilter::Ignore;
  auto* column = status_panel->add<ui::VBoxContainer>("Column");
  column->separation = 5;
  column->mouse_filter = MouseFilter::Ignore;
  vitals_text = label(column, "HP 100  ST 100  MP 0", 14);
  auto bar = [&](const char* name, Color fill) {
    auto* b = column->add<ui::ProgressBar>(name);
    b->show_percentage = false;
    b->set_min(0);
    b->set_max(100);
    // The default step of 1 would snap a value such as 62.4 to whole units; 0 keeps the bar
    // smooth.
    b->set_step(0);
    b->mouse_filter = MouseFilter::Ignore;
    b->set_custom_minimum_size(Vec2(0.0f, 7.0f));
    auto back = std::make_shared<StyleBoxFlat>(Color(0.02f, 0.03f, 0.025f, 0.9f));
    back->set_corner_radius_all(2);
    b->background_style = back;
    // Each bar gets a fill of its own, because place_vitals recolours the health fill in place.
    auto f = std::make_shared<StyleBoxFlat>(fill);
    f->set_corner_radius_all(2);
    b->fill_style = f;
    return b;
  };
  bars.health = bar("HealthBar", health_colour(100.0));
  bars.stamina = bar("StaminaBar", kStaminaFill);
  background_hud.push_back(status_panel);
}

void FantasyUi::build_lines() {
  hud = label(root, "", 16);
  // Stays hidden: sync leaves it out when it shows the rest of background_hud.
  hud->hide();
  prompt = label(root, "", 19);
  prompt->horizontal_alignment = ui::HAlign::Center;
  notice = label(root, "", 16);
  notice->horizontal_alignment = ui::HAlign::Center;
  notice->autowrap = true;
  background_hud.insert(background_hud.end(), {hud, prompt, notice});
}

// Sizes are zero because layout_forge sets both panels' rectangles each frame. The row buttons
// have no text yet; refresh_forge finds them in craft_buttons and fills them in.
void FantasyUi::build_forge() {
  craft_panel = make_panel<HudPanel>(root, Vec2(40.0f, 96.0f), Vec2(0.0f), "CraftPanel");
  auto* column = scroll_column(*craft_panel, "RecipeList", 8);
  label(column, "E Q U I P M E N T", 15)->font_color = GOLD;
  for (const Survival::Recipe& r : Survival::RECIPES) {
    auto* b = column->add<Button>(std::string("Recipe_") + r.name);
    decorate(*b);
    b->alignment = ui::HAlign::Left;
    tighten_row(*b);
    // Copied, so that the handler owns its name and does not depend on the loop variable.
    const std::string name = r.name;
    b->pressed.connect([this, name] { select(name); });
    craft_buttons[name] = b;
  }

  detail = make_panel<PanelContainer>(root, Vec2(0.0f), Vec2(0.0f), "Detail");
  auto* dcol = scroll_column(*detail, "DetailScroll", 14);
  craft_summary = label(dcol, "Pickaxe", 30);
  craft_summary->font = serif();
  detail_text = label(dcol, "", 17);
  detail_text->autowrap = true;
  craft_button = dcol->add<Button>("CraftButton", "FORGE UPGRADE");
  decorate(*craft_button);
  craft_button->set_custom_minimum_size(Vec2(0.0f, 52.0f));
  craft_button->pressed.connect([this] {
    if (game) game->craft(selected);
    refresh();
  });
}

void FantasyUi::build_satchel() {
  inventory_panel = make_panel<HudPanel>(root, Vec2(0.0f), Vec2(0.0f), "InventoryPanel");
  auto* column = inventory_panel->add<ui::VBoxContainer>("Column");
  column->separation = 14;
  label(column, "RESOURCES  /  CHARACTER SKILLS", 18)->font_color = GOLD;
  inventory_grid = column->add<ui::GridContainer>("InventoryGrid", 3);
  // The id can be checked after the grid is gone, which the bare pointer cannot; refresh_satchel
  // does so before using it.
  grid_id_ = inventory_grid->id();
  inventory_grid->h_separation = 10;
  inventory_grid->v_separation = 10;
}

void FantasyUi::build_card() {
  card = panel(root, Vec2(0.0f), Vec2(560.0f, 0.0f));
  card->set_name("ChapterCard");
  auto* column = card->add<ui::VBoxContainer>("Column");
  column->separation = 12;
  auto* head = label(column, "CHAPTER COMPLETE", 16);
  head->font_color = GOLD;
  head->horizontal_alignment = ui::HAlign::Center;
  auto* headline = label(column, "A Light in Old Hollow", 34);
  headline->font = serif();
  headline->horizontal_alignment = ui::HAlign::Center;
  auto* text = label(column,
                     "You collected the precious gems, forged your equipment,\n"
                     "defeated the guardian and secured Diderezo camp.\n\n"
                     "Your adventure has a home now.",
                     17);
  text->horizontal_alignment = ui::HAlign::Center;
  continue_button = column->add<Button>("ContinueExploring", "CONTINUE EXPLORING");
  decorate(*continue_button);
  continue_button->set_custom_minimum_size(Vec2(0.0f, 52.0f));
  continue_button->pressed.connect([this] { continue_exploring(); });
}

// Contents ------------------------------------------------------------------------------------

std::string FantasyUi::capitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// A negative rank marks a recipe without ranks. For sword, selected, at rank 2 the lines are ">
// Sword" and an indented "Rank 2".
std::string FantasyUi::row_text(const std::string& recipe, bool is_selected, int rank) {
  const std::string second = rank >= 0 ? format("Rank %d", rank) : std::string("Camp supplies");
  return format("%s  %s\n       %s", is_selected ? ">" : "+", capitalised(recipe).c_str(), second.c_str());
}

// The limits belong to the lower band: exactly 60 is orange and exactly 25 is red.
Color FantasyUi::health_colour(double health) {
  if (health > 60.0) return Color(0.33f, 0.72f, 0.36f, 1.0f);
  if (health > 25.0) return Color(0.89f, 0.56f, 0.2f, 1.0f);
  return Color(0.82f, 0.2f, 0.18f, 1.0f);
}

// Does nothing before setup. sync does not call it, so code that changes inventory, ranks or xp
// has to.
void FantasyUi::refresh() {
  if (!game) return;
  refresh_forge();
  refresh_satchel();
}

void FantasyUi::refresh_forge() {
  for (const Survival::Recipe& r : Survival::RECIPES) {
    auto it = craft_buttons.find(r.name);
    if (it == craft_buttons.end()) continue;
    Button* b = it->second;
    const bool is_selected = selected == r.name;
    b->set_text(row_text(r.name, is_selected, game->recipe_rank(r.name)));
    // The selected row keeps the hover look.
    b->style_normal = is_selected ? style(engine::color_hex("#354432"), GOLD) : style(engine::color_hex("#1b231d"), engine::color_hex("#75806b"));
    // The new style_normal has the wide default margins again, so the row is narrowed once more.
    tighten_row(*b);
  }
  craft_summary->set_text(capitalised(selected));
  const int rank = game->recipe_rank(selected);
  std::string text = rank >= 0 ? format("RANK   %d   >   %d", rank, rank + 1) : std::string("CRAFT AT THE WORKBENCH");
  text += "\n\n";
  text += description_of(selected);
  text += "\n\nREQUIRED MATERIALS";
  bool affordable = true;
  // The loop runs on after a shortage so that the whole cost is listed; with 2 owned of 3 the line
  // ends in "2 / 3" and affordable stays false from there. find lets a missing kind count as 0
  // without adding it to the inventory.
  for (const auto& [kind, needed] : game->recipe_cost(selected)) {
    auto owned_it = game->inventory.find(kind);
    const int owned = owned_it == game->inventory.end() ? 0 : owned_it->second;
    affordable = affordable && owned >= needed;
    text += format("\n%s    %d / %d", capitalised(kind).c_str(), owned, needed);
  }
  detail_text->set_text(text);
  // Completion wins over cost: a recipe at rank 5 says COMPLETED even when the materials are
  // short.
  const bool completed = rank >= 5 || (selected == "shelter" && game->shelter_built);
  craft_button->set_disabled(!affordable || completed);
  craft_button->set_text(completed ? "COMPLETED" : affordable ? "FORGE UPGRADE" : "MORE MATERIALS NEEDED");
}

void FantasyUi::refresh_satchel() {
  // The grid may have been freed with its panel (a module that took it over).
  if (!inventory_grid || !engine::object_db::is_alive(grid_id_)) {
    inventory_grid = nullptr;
    return;
  }
  // The children are listed first because freeing one changes the list that would be walked.
  std::vector<engine::Node*> old;
  for (const auto& c : inventory_grid->children()) old.push_back(c.get());
  for (engine::Node* c : old) c->free_now();
  auto entry = [&](const std::string& text) {
    auto* box = inventory_grid->add<PanelContainer>("Entry");
    auto s = style(kEntryBackground, engine::color_hex("#5d5a43"));
    s->set_content_margin(ui::SIDE_LEFT, 14);
    s->set_content_margin(ui::SIDE_RIGHT, 14);
    s->set_content_margin(ui::SIDE_TOP, 8);
    s->set_content_margin(ui::SIDE_BOTTOM, 8);
    box->style = s;
    box->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
    box->mouse_filter = MouseFilter::Ignore;
    label(box, text, 16);
  };
  // The key list, not the inventory map, fixes which entries appear and in what order, so a
  // resource not yet collected shows 0.
  for (const char* key : save_document::INVENTORY_KEYS) {
    auto it = game->inventory.find(key);
    entry(upper(key) + "\n" + std::to_string(it == game->inventory.end() ? 0 : it->second));
  }
  for (const char* skill : save_document::SKILLS) {
    auto it = game->xp.find(skill);
    const double xp = it == game->xp.end() ? 0.0 : it->second;
    entry(capitalised(skill) + "\n" + format("Level %d  /  %d XP", game->level(skill), whole(xp)));
  }
}

void FantasyUi::select(const std::string& recipe) {
  selected = recipe;
  refresh();
  fade_in(detail_text, DETAIL_FADE);
}

// Panels ----------------------------------------------------------------------------------------

bool FantasyUi::panel_shown() const {
  return (craft_panel && craft_panel->is_visible()) || (inventory_panel && inventory_panel->is_visible()) ||
         card_shown();
}

// Leaves the card and the game's state alone; the callers here follow it with _menu_state.
void FantasyUi::close_panels() {
  craft_panel->hide();
  inventory_panel->hide();
}

// Undoes what show_card_when_reachable set, except finish_shown, which stays true so that the card
// does not come back.
void FantasyUi::continue_exploring() {
  card->hide();
  if (!game) return;
  game->controls_finished = false;
  game->_menu_state();
}

// The card must stay reachable: it waits while any other panel is open (the
// settings menu and the account screen lie above this layer) and while something
// of another layer covers the place where it stands.
bool FantasyUi::card_spot_free() const {
  if (!tree()) return true;
  ui::Gui& gui = ui::Gui::of(*tree());
  const Vec2 c = gui.canvas_size() * 0.5f;
  // Two points are tested, the canvas centre and 90 units below it. Finding nothing there, or a
  // control of this layer, counts as free.
  for (Vec2 p : {c, c + Vec2(0.0f, 90.0f)}) {
    Control* hit = gui.control_at(p);
    if (hit && layer_of(hit) != this) return false;
  }
  return true;
}

// sync tries this each frame, so a blocked card appears as soon as the way is clear.
void FantasyUi::show_card_when_reachable() {
  if (!game->chapter_complete || finish_shown) return;
  if (game->menu_panel_open({craft_panel, inventory_panel}) || !card_spot_free()) return;
  finish_shown = true;
  close_panels();
  card->show();
  game->controls_finished = true;
  game->_menu_state();
  fade_in(card, CARD_FADE);
}

// Per frame ---------------------------------------------------------------------------------------

void FantasyUi::_process(double delta) { sync(delta); }

void FantasyUi::fade_in(Control* c, double seconds) {
  if (!c) return;
  // One fade per control: a restart drops the old entry, or two would write the same alpha. The
  // entry holds a bare pointer, so the control must live until its fade ends, and seconds must be
  // above 0.
  std::erase_if(fades_, [c](const Fade& f) { return f.control == c; });
  c->modulate.a = 0.0f;
  fades_.push_back({c, seconds, 0.0});
}

void FantasyUi::step_fades(double delta) {
  for (Fade& f : fades_) {
    f.elapsed += delta;
    f.control->modulate.a = static_cast<float>(std::clamp(f.elapsed / f.seconds, 0.0, 1.0));
  }
  // Removed after the loop, when the last step has already written an alpha of 1, so each finished
  // fade leaves its control opaque.
  std::erase_if(fades_, [](const Fade& f) { return f.elapsed >= f.seconds; });
}

// Runs each frame, so a resized canvas needs no separate handling. A canvas of 1152 by 648 has
// margin 40 and usable width 1072: the list gets 450, the detail starts at 40 + 450 + 16 = 506 and
// is 606 wide.
void FantasyUi::layout_forge() {
  const Vec2 screen = engine::ui::Gui::canvas_size_of(*this);
  screen_width_ = screen.x;
  const float margin = screen.x < 800.0f ? 16.0f : 40.0f;
  const float top = screen.x < 800.0f ? 78.0f : 96.0f;
  title->font_size = screen.x < 800.0f ? 24 : 34;
  title->set_position(Vec2(0.0f, screen.x < 800.0f ? 22.0f : 28.0f));
  title->set_size(Vec2(screen.x, 0.0f));
  const float usable_w = std::max(0.0f, screen.x - 2.0f * margin);
  const float usable_h = std::max(0.0f, screen.y - top - margin);
  const float gap = 16.0f;
  craft_panel->set_custom_minimum_size(Vec2(0.0f));
  detail->set_custom_minimum_size(Vec2(0.0f));
  if (screen.x >= 640.0f) {
    const float list_w = std::round(usable_w * 0.42f);
    craft_panel->set_position(Vec2(margin, top));
    craft_panel->set_size(Vec2(list_w, usable_h));
    detail->set_position(Vec2(margin + list_w + gap, top));
    detail->set_size(Vec2(std::max(0.0f, usable_w - list_w - gap), usable_h));
  } else {
    // Narrow screens stack the two panels. On 400 by 800 the usable height is 706, the list takes
    // 282 and the detail 408 below it; the list keeps 100 even when the screen is short.
    const float list_h = std::max(100.0f, std::round(usable_h * 0.40f));
    craft_panel->set_position(Vec2(margin, top));
    craft_panel->set_size(Vec2(usable_w, list_h));
    detail->set_position(Vec2(margin, top + list_h + gap));
    detail->set_size(Vec2(usable_w, std::max(0.0f, usable_h - list_h - gap)));
  }
  close_button->set_custom_minimum_size(Vec2(48.0f, 48.0f));
  // Left of the corner launchers (settings, view), which stay over the panels.
  const bool touch = game && game->player && game->player->mobile_mode;
  const float corner = HudIconButton::MARGIN + (touch ? HudIconButton::TOUCH_SIDE : HudIconButton::DESKTOP_SIDE);
  // The 48 repeats the button's width set above; change both together.
  close_button->set_position(Vec2(screen.x - corner - HudIconButton::GAP - 48.0f, 20.0f));
  // The satchel and the card stand in the middle.
  if (!satchel_fitted) {
    // Skipped once satchel_fitted is set, which leaves the panel's place to whoever set it. At
    // 1152 the width is 820 and x is 166.
    const float satchel_w = std::min(820.0f, usable_w);
    inventory_panel->set_custom_minimum_size(Vec2(satchel_w, 0.0f));
    inventory_panel->set_position(Vec2(std::round((screen.x - satchel_w) * 0.5f), top));
    inventory_panel->set_size(Vec2(satchel_w, 0.0f));
  }
  const Vec2 card_min = card->combined_minimum_size();
  card->set_position(glm::round((screen - card_min) * 0.5f));
  card->set_size(card_min);
  backdrop->set_position(Vec2(0.0f));
  backdrop->set_size(screen);
}

// sync has checked game and made the panel visible before this runs. In camera mode 0, or without
// a player or camera, the panel sits 18 units from the bottom left corner; otherwise it follows
// the player's head.
void FantasyUi::place_vitals() {
  const Player* p = game->player;
  const double health = std::clamp(game->health, 0.0, 100.0);
  const double stamina = p ? std::clamp(static_cast<double>(p->stamina), 0.0, 100.0) : 100.0;
  vitals_text->set_text(format("HP %d  ST %d  MP %d", whole(health), whole(stamina), game->progression_points()));
  bars.health->set_value(health);
  bars.stamina->set_value(stamina);
  if (auto* fill = dynamic_cast<StyleBoxFlat*>(bars.health->fill_style.get())) fill->bg_color = health_colour(health);
  status_panel->tooltip_text = game->health_recovery.status;

  const Vec2 screen = engine::ui::Gui::canvas_size_of(*this);
  const Vec2 size = status_panel->combined_minimum_size();
  Vec2 at(18.0f, screen.y - size.y - 18.0f);
  bool behind = false;
  if (p && p->camera_mode != 0 && p->camera) {
    const engine::Vec3 head = p->global_position() + engine::Vec3(0.0f, 0.35f, 0.0f);
    if (p->camera->is_position_behind(head)) {
      behind = true;
    } else {
      const Vec2 view = p->camera->viewport_size();
      Vec2 sp = p->camera->unproject_position(head);
      // Brings viewport pixels to canvas units: a viewport 1920 wide on a canvas of 1152 gives a
      // factor of 0.6, so x 960 becomes 576.
      if (view.x > 0 && view.y > 0) sp = sp * (screen / view);
      at = Vec2(sp.x - size.x - 26.0f, sp.y - size.y * 0.5f);
      // The inner max keeps the upper bound from falling below 8 when the panel is larger than the
      // canvas, since clamp needs ordered bounds.
      at = glm::clamp(at, Vec2(8.0f), glm::max(Vec2(8.0f), screen - size - Vec2(8.0f)));
    }
  }
  status_panel->set_position(glm::round(at));
  status_panel->set_size(size);
  // Must stay after sync's set_visible, which shows the panel again each frame.
  if (behind) status_panel->hide();
}

void FantasyUi::place_lines() {
  const Vec2 screen = engine::ui::Gui::canvas_size_of(*this);
  const bool mobile = game->player && game->player->mobile_mode;
  // Mobile mode raises both lines. On a canvas 648 high the prompt is at 516, or 398 on mobile,
  // and the notice 32 lower.
  const float base = screen.y - (mobile ? 250.0f : 132.0f);
  prompt->set_text(game->prompt_text);
  prompt->set_position(Vec2(0.0f, base));
  prompt->set_size(Vec2(screen.x, 0.0f));
  notice->set_text(game->message_text);
  const float w = std::min(740.0f, screen.x - 24.0f);
  notice->set_custom_minimum_size(Vec2(w, 0.0f));
  notice->set_position(Vec2(std::round((screen.x - w) * 0.5f), base + 32.0f));
  notice->set_size(Vec2(w, 0.0f));
}

void FantasyUi::sync(double delta) {
  if (!game) return;
  step_fades(delta);
  // Comes before panel_shown, so a card that opens now already hides the status display in this
  // frame.
  show_card_when_reachable();
  // 1.
  layout_forge();
  // 2.
  const bool open = panel_shown();
  // 3. The root's own status layer never shows in play.
  if (auto* w = dynamic_cast<World*>(game->parent()); w && w->status)
    if (ui::CanvasLayer* l = layer_of(w->status); l && l != this) l->hide();
  // 4.
  for (Control* c : background_hud) c->set_visible(!open && c != hud);
  if (!open) {
    place_vitals();
    place_lines();
  }
  // 5.
  backdrop->set_visible(open);
  title->set_visible(open && !card_shown());
  title->set_text(craft_panel->is_visible() ? "THE CRYSTAL FORGE" : "TRAVELER'S SATCHEL");
  detail->set_visible(craft_panel->is_visible());
  // The fitted satchel has its own close button in its header: one is enough.
  const bool satchel_alone = inventory_panel->is_visible() && !craft_panel->is_visible();
  close_button->set_visible(open && !card_shown() && !(satchel_fitted && satchel_alone));
  // 6.
  if (open && !was_open) fade_in(backdrop, BACKDROP_FADE);
  // Remembered so that the backdrop fades in when the first panel opens and not again when one
  // panel replaces another.
  was_open = open;
}

// The crystal backdrop ------------------------------------------------------------------------------

CrystalBackdrop::CrystalBackdrop(std::string name) : Control(std::move(name)) {
  mouse_filter = MouseFilter::Ignore;
  hide();
}

void CrystalBackdrop::_process(double delta) {
  // Time stands still while hidden, so the motes go on from where they were.
  if (is_visible_in_tree()) clock_ += delta;
}

// The position follows from i and the clock alone, so no mote is stored. Mote 2 starts at y 285
// and climbs 9 units a second; after 40 seconds it is at -75, which wraps to 573.
Vec2 CrystalBackdrop::mote_position(int i) const {
  const float speed = 7.0f + static_cast<float>(i % 5);
  const float start_y = std::fmod(37.0f * static_cast<float>(i) + 211.0f, 648.0f);
  const float base_x = std::fmod(83.0f * static_cast<float>(i) + 41.0f, 1152.0f);
  float y = start_y - speed * static_cast<float>(clock_);
  y = std::fmod(y, 648.0f);
  // fmod keeps the sign of y, so negative results are lifted back into 0..648.
  if (y < 0) y += 648.0f;
  const float sway = 9.0f * std::sin(static_cast<float>(clock_) * 0.6f + static_cast<float>(i) * 1.7f);
  return {base_x + sway, y};
}

void CrystalBackdrop::_draw(ui::Painter& p) {
  const Vec2 s = size();
  // The scene is written in 1152 by 648 units and stretched on each axis separately to fill the
  // control.
  const Vec2 k = s / Vec2(1152.0f, 648.0f);
  auto at = [&](float x, float y) { return Vec2(x * k.x, y * k.y); };
  // Cave darkness, lighter toward the middle.
  p.draw_colored_polygon({at(0, 0), at(1152, 0), at(1152, 648), at(0, 648)},
                         {Color(0.02f, 0.04f, 0.05f, 1), Color(0.02f, 0.04f, 0.05f, 1),
                          Color(0.04f, 0.08f, 0.08f, 1), Color(0.04f, 0.08f, 0.08f, 1)});
  p.draw_colored_polygon({at(300, 120), at(852, 120), at(1000, 560), at(152, 560)},
                         {Color(0.05f, 0.11f, 0.11f, 0.0f), Color(0.05f, 0.11f, 0.11f, 0.0f),
                          Color(0.06f, 0.14f, 0.13f, 0.55f), Color(0.06f, 0.14f, 0.13f, 0.55f)});
  // Stalactites along the top edge.
  const Color rock(0.07f, 0.09f, 0.1f, 1.0f);
  for (int i = 0; i < 24; ++i) {
    const float x = 24.0f + 48.0f * static_cast<float>(i);
    // The remainder makes uneven lengths between 26 and 78 that are the same in each frame; spike
    // 2 gets 26 + 74 % 53 = 47.
    const float len = 26.0f + static_cast<float>((i * 37) % 53);
    p.draw_polygon({at(x - 22, 0), at(x + 22, 0), at(x + 3, len)}, rock);
  }
  // Teal crystals on both sides, leaning toward the middle.
  const Color crystal(0.18f, 0.62f, 0.6f, 0.85f), edge(0.55f, 0.92f, 0.86f, 0.9f);
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 6; ++i) {
      const float base = 60.0f + 34.0f * static_cast<float>(i);
      const float h = 90.0f + static_cast<float>((i * 41) % 70);
      const float lean = 30.0f + 6.0f * static_cast<float>(i);
      const float y = 648.0f - static_cast<float>((i * 29) % 40);
      float x0 = base - 14.0f, x1 = base + 14.0f, tip = base + lean;
      // The right side mirrors the left: crystal 3 has its tip at 162 + 48 = 210 on the left and
      // at 1152 - 210 = 942 here.
      if (side == 1) {
        x0 = 1152.0f - x0;
        x1 = 1152.0f - x1;
        tip = 1152.0f - tip;
      }
      p.draw_polygon({at(x0, y), at(x1, y), at(tip, y - h)}, crystal);
      p.draw_line(at((x0 + x1) * 0.5f, y), at(tip, y - h), edge, 1.2f);
    }
  }
  // Rising motes.
  for (int i = 0; i < MOTES; ++i) {
    const Vec2 m = mote_position(i);
    // Swings between 0.05 and 0.85, so a mote dims without vanishing; adding i sets them out of
    // step.
    const float pulse = 0.45f + 0.4f * std::sin(static_cast<float>(clock_) * 2.1f + static_cast<float>(i));
    p.draw_circle(at(m.x, m.y), 2.2f * std::min(k.x, k.y), Color(0.6f, 0.95f, 0.88f, pulse));
  }
  // Two thin rules under the title.
  const Color rule(FantasyUi::GOLD.r, FantasyUi::GOLD.g, FantasyUi::GOLD.b, 0.55f);
  // Both rules are centred on x 576, the middle of the 1152 units.
  p.draw_line(at(376, 76), at(776, 76), rule, 1.0f);
  p.draw_line(at(436, 81), at(716, 81), Color(rule.r, rule.g, rule.b, 0.3f), 1.0f);
}

}  // namespace game
