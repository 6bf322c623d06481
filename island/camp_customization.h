#pragma once
// The camp editor: once the home camp stands, the player turns the whole camp, the
// home, the farm or a decoration by quarter turns, moves the camp, buys up to three
// levels of four camp extras, adds floors and a rooftop terrace to the home, and
// switches the camp to another design. A small overlay (order 146) holds the "Edit"
// button, the turns and the move; the purchase cards stand in the shop's list and in
// the island panel. Prices are adventure points, called "coins" on the cards. The
// editor keeps no state of its own: levels and angles live in the island's fields,
// floors on the home foundation's record.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/survival.h"
#include "engine/io/json.h"
#include "engine/math/transform.h"
#include "engine/ui/control.h"

namespace engine::ui {
class Button;
class Container;
class PanelContainer;
}  // namespace engine::ui

namespace game {

class IslandSurvival;

class CampCustomization : public engine::ui::Control, public MenuPanel {
  VM_NODE_CLASS(CampCustomization)
public:
  static constexpr int LAYER = 146;
  static constexpr double REACH = 30.0;
  static constexpr int MAX_LEVEL = 3;
  static constexpr int MAX_FLOORS = 8;
  struct Extra {
    const char* name;
    int base_price;
    const char* icon;
  };
  static constexpr std::array<Extra, 4> PRICES = {{
      {"lanterns", 20, "campfire"},
      {"garden", 30, "herb"},
      {"walls", 50, "wall"},
      {"farm", 40, "farm"},
  }};
  static constexpr std::array<const char*, 6> PARTS = {"camp", "home", "walls", "garden", "farm", "lanterns"};
  static constexpr const char* TITLE = "CAMP CUSTOMIZATION";
  static inline const engine::Vec3 FARM_OFFSET{4.0f, 0.0f, -5.0f};

  CampCustomization();
  void setup(Survival& g);

  // The camp exists and the player stands less than 30 m from its site.
  bool near() const;
  void open();
  void close_menu();
  bool panel_open() const override;
  void close_panel() override { close_menu(); }

  // Cards: the floor cards, the title and one card per extra (the shop's list); the two
  // home expansion cards alone (the island panel's).
  void cards(engine::ui::Container& list);
  void floor_cards(engine::ui::Container& list);

  bool buy(std::string_view extra);
  bool buy_floor(std::string_view kind);
  bool buy_design(const engine::Json& design);
  void rotate_part(std::string_view part);

  // The first foundation among the island's pieces that is a home piece, or -1.
  int home_foundation() const;
  // The next floor ("floor") or the rooftop ("rooftop") at `floors` (kept within 1..8);
  // -1 for another kind.
  static int expansion_price(std::string_view kind, int floors);
  // The map of a design layout on (x, y, z); any unknown layout is the identity.
  static engine::Mat3 layout_basis(int layout);
  // The purchases of the editor that `points` can pay for.
  std::vector<std::string> affordable_item_names(int points) const;

  Survival* game = nullptr;
  engine::ui::Button* edit_button = nullptr;
  engine::ui::PanelContainer* panel = nullptr;

protected:
  void _process(double delta) override;
  void _unhandled_input(engine::InputEvent& event) override;

private:
  IslandSurvival* island() const;
  int level_of(std::string_view extra) const;
  static const Extra* extra(std::string_view name);
  bool has_home_farm() const;
  // Points: the balance, and a payment that tests it first.
  int points() const;
  bool pay(int price);
  void after_change(bool rebuild_scenery);
  void sync_island_floor_cards();
  std::string floor_signature_;
};

}  // namespace game
