#pragma once
// The weapon picker ("CHOOSE WEAPON"): a modal grid of tiles that takes the
// pickaxe, an owned sword or the bow into hand. Key 2 opens it on desktop, the
// touch "TOOL" button on touch screens. The controller creates it hidden on the
// overlay layer at order 110; while it is shown it counts for the menu lock.
//
// The tiles are rebuilt on every opening, so ownership is always current.
#include <functional>
#include <string>

#include "core/survival.h"
#include "engine/ui/ui.h"

namespace game {

class MobileItemSelector : public engine::ui::Control, public MenuPanel {
  VM_NODE_CLASS(MobileItemSelector)
public:
  static constexpr int LAYER = 110;
  static constexpr float CLOSE_SIZE = 60.0f;
  static constexpr float TILE_SIZE = 132.0f;
  static constexpr float ICON_SIZE = 64.0f;
  static constexpr float BADGE_SIZE = 26.0f;
  static constexpr float MAX_WIDTH = 640.0f;
  static constexpr float SCREEN_MARGIN = 40.0f;  // in total, both sides
  static const engine::Color SHADE;
  static const engine::Color NOT_OWNED;

  MobileItemSelector();

  void setup(Survival& g);
  // Fills and shows the picker. The callers test the menu lock.
  void open_weapons();
  // Hides the picker and has the controller recompute the menu lock.
  void close_menu();
  // Adds one tile.
  engine::ui::Button* row(const std::string& title, const std::string& icon, bool enabled,
                          std::function<void()> callback, int tier = 1, bool owned = true);
  // The grid's columns for a screen width: 4 from 660 px, 3 from 500 px, else 2.
  static int columns_for(float screen_width);
  // Sizes the grid and centres the panel on a screen of this size.
  void layout_for(engine::Vec2 screen);

  bool panel_open() const override { return is_visible(); }
  void close_panel() override { close_menu(); }

  Survival* game = nullptr;
  engine::ui::ColorRect* shade = nullptr;
  engine::ui::PanelContainer* panel = nullptr;
  engine::ui::Label* title_label = nullptr;
  engine::ui::Button* close_button = nullptr;  // "Close"
  engine::ui::ScrollContainer* scroll = nullptr;
  engine::ui::GridContainer* rows = nullptr;

protected:
  MobileItemSelector(const MobileItemSelector&) = default;
  void _process(double delta) override;
  void _unhandled_input(engine::InputEvent& event) override;

private:
  // Whether the player owns the sword tier: the shop's owned swords (tier 1
  // always), or without the shop every tier up to the equipped one.
  bool owns_sword(int tier) const;
  bool owns_bow() const;
  void choose_sword(int tier);
  void clear_rows();
  engine::Vec2 screen() const;
};

}  // namespace game
