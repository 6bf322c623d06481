#pragma once
// The HUD presentation: the overlay layer at order 10 that shows the vitals, the
// action prompt and the message line, the forge ("THE CRYSTAL FORGE") and the
// satchel ("TRAVELER'S SATCHEL") over an animated crystal-cave backdrop, the
// chapter-complete card and the weather tint.
//
// It also owns the game's look: style(), panel(), label() and decorate() are the
// one place where boxes, text and buttons get their colours, borders, fonts and
// margins. Every other panel of the game takes its look from them through the
// controller's `presentation`, so a change here restyles the whole game.
//
// The controller creates it first of the interface modules (row 1); setup()
// registers the forge and the satchel with the menu lock.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/survival.h"
#include "engine/ui/ui.h"

namespace game {

// A panel the menu lock asks about: open while visible.
class HudPanel : public engine::ui::PanelContainer, public MenuPanel {
  VM_NODE_CLASS(HudPanel)
public:
  explicit HudPanel(std::string name = "HudPanel") : engine::ui::PanelContainer(std::move(name)) {}
  bool panel_open() const override { return is_visible(); }
  void close_panel() override { hide(); }

protected:
  HudPanel(const HudPanel&) = default;
};

// The crystal cave drawn behind the full-screen panels; it works only while shown.
class CrystalBackdrop : public engine::ui::Control {
  VM_NODE_CLASS(CrystalBackdrop)
public:
  static constexpr int MOTES = 42;
  explicit CrystalBackdrop(std::string name = "CrystalBackdrop");
  double clock() const { return clock_; }
  // The design-canvas position of mote `i` at the backdrop's clock.
  engine::Vec2 mote_position(int i) const;
  void _draw(engine::ui::Painter& p) override;

protected:
  CrystalBackdrop(const CrystalBackdrop&) = default;
  void _process(double delta) override;
  void _ready() override { set_process(true); }

private:
  double clock_ = 0.0;
};

class FantasyUi : public engine::ui::CanvasLayer {
  VM_NODE_CLASS(FantasyUi)
public:
  static constexpr int LAYER = 10;
  static const engine::Color GOLD;   // "#cbb58a": hover and focus borders, the selected forge row
  static const engine::Color IVORY;  // "#e8e4d9": text of labels and buttons
  static constexpr double BACKDROP_FADE = 0.22;
  static constexpr double CARD_FADE = 0.7;
  static constexpr double DETAIL_FADE = 0.2;

  FantasyUi();

  void setup(Survival& game);

  // The shared look ----------------------------------------------------------------
  // Static, so that controls made without the controller (the HUD launchers) share it.
  // The HUD font: the first installed of "Segoe UI", "Noto Sans", "Arial", else
  // DejaVu Sans.
  static const std::shared_ptr<engine::text::Font>& serif();
  static const std::vector<std::string>& serif_families();
  // A new flat box on every call: the background, a 1 px border, radius 5 at the
  // top-left and bottom-right corners, a soft near-black shadow, margins 20 x 14.
  static std::shared_ptr<engine::ui::StyleBoxFlat> style(engine::Color background, engine::Color border);
  // A panel container at `at` with minimum size `dimensions`, dark green with a
  // bronze border, added to `parent`.
  engine::ui::PanelContainer* panel(engine::Node* parent, engine::Vec2 at, engine::Vec2 dimensions) const;
  // A label in ivory with a 1 px black shadow, added to `parent`.
  static engine::ui::Label* label(engine::Node* parent, const std::string& text, int font_size);
  // The HUD font at 20, ivory text (white on hover) and one style box per state.
  static void decorate(engine::ui::Button& button);
  // A menu panel named `name` under `parent`: the shared style in `background` and
  // `border`, `width` wide (also its minimum, which modal closing reads) and
  // `height` tall, holding a column whose first row is a header with the gold
  // heading `title`; the caller adds the header's buttons and the column's rows.
  struct MenuFrame {
    engine::ui::PanelContainer* panel;
    engine::ui::VBoxContainer* column;
    engine::ui::HBoxContainer* header;
  };
  static MenuFrame menu_frame(engine::Node* parent, const std::string& name, const std::string& title,
                              engine::Color background, engine::Color border, float width, float height);
  // The header's "×" close button ("CloseMenu", 44 px square, its Esc tooltip).
  static engine::ui::Button* menu_close(engine::ui::HBoxContainer* header);

  // Contents -----------------------------------------------------------------------
  // Rebuilds the satchel's entries and every forge text.
  void refresh();
  // A forge row's press: shows `recipe` in the detail column.
  void select(const std::string& recipe);
  // The per-frame sync (also run once by setup).
  void sync(double delta);

  // Whether the forge, the satchel or the chapter card is shown.
  bool panel_shown() const;
  bool card_shown() const { return card && card->is_visible(); }
  // A forge row's text; `rank` -1 for a recipe without rank.
  static std::string row_text(const std::string& recipe, bool selected, int rank);
  static std::string capitalised(std::string text);

  Survival* game = nullptr;

  // Controller HUD parts (the controller writes the two lines' texts, shows and
  // hides the forge and the satchel, and sets the tint's opacity).
  engine::ui::Label* hud = nullptr;
  engine::ui::Label* prompt = nullptr;
  engine::ui::Label* notice = nullptr;
  HudPanel* craft_panel = nullptr;
  std::map<std::string, engine::ui::Button*> craft_buttons;
  engine::ui::Label* craft_summary = nullptr;
  HudPanel* inventory_panel = nullptr;
  engine::ui::GridContainer* inventory_grid = nullptr;
  engine::ui::ColorRect* storm_overlay = nullptr;

  // Own parts.
  engine::ui::Control* root = nullptr;
  engine::ui::PanelContainer* status_panel = nullptr;  // the vitals
  engine::ui::Label* vitals_text = nullptr;
  engine::ui::Control* navigation = nullptr;  // set by the controller when the navigation HUD exists
  std::string selected = "pickaxe";
  bool finish_shown = false;
  bool was_open = false;
  // Set once the modal closing fits the satchel to the screen; the layout then
  // leaves the satchel's size and place to it.
  bool satchel_fitted = false;
  struct Bars {
    engine::ui::ProgressBar* health = nullptr;
    engine::ui::ProgressBar* stamina = nullptr;
  } bars;
  std::vector<engine::ui::Control*> background_hud;
  CrystalBackdrop* backdrop = nullptr;
  engine::ui::Label* title = nullptr;
  engine::ui::PanelContainer* detail = nullptr;  // "Detail"
  engine::ui::Label* detail_text = nullptr;
  engine::ui::Button* craft_button = nullptr;
  engine::ui::Button* close_button = nullptr;  // "Close"
  engine::ui::PanelContainer* card = nullptr;
  engine::ui::Button* continue_button = nullptr;

  // The health bar's fill for a health value: green above 60, orange above 25, red.
  static engine::Color health_colour(double health);

protected:
  FantasyUi(const FantasyUi&) = default;
  void _process(double delta) override;

private:
  void build_vitals();
  void build_lines();
  void build_forge();
  void build_satchel();
  void build_card();
  void layout_forge();
  void place_vitals();
  void place_lines();
  void show_card_when_reachable();
  bool card_spot_free() const;
  void close_panels();
  void continue_exploring();
  void refresh_forge();
  void refresh_satchel();
  // Fades: a control's opacity rises from 0 to 1 over `seconds`.
  struct Fade {
    engine::ui::Control* control;
    double seconds;
    double elapsed;
  };
  void fade_in(engine::ui::Control* c, double seconds);
  void step_fades(double delta);
  std::vector<Fade> fades_;
  engine::ObjectId grid_id_ = engine::kInvalidObjectId;
  double screen_width_ = 1152.0f;
};

}  // namespace game
