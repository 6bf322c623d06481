#pragma once
// The rewards hub "CAMP & REWARDS": one scrolling panel holding the expeditions
// block, the objective stages and the daily quest rows, with one "Claim All". The
// objective and daily launchers and keys (O, K) open it, the objective card greets
// the player with it once per start of play, and its own launcher and J toggle it.
//
// An overlay layer (order 148), row 24, made after the save is loaded, so the three
// modules whose contents it takes already exist.
#include <string>

#include "core/survival.h"
#include "engine/ui/ui.h"

namespace game {

class RewardsHub : public engine::ui::CanvasLayer, public MenuPanel {
  VM_NODE_CLASS(RewardsHub)
public:
  static constexpr int LAYER = 148;
  static constexpr float PANEL_WIDTH = 720.0f;
  static constexpr float SCREEN_MARGIN = 16.0f;

  RewardsHub();

  void setup(Survival& game);

  void open();
  void close_menu();
  bool is_open() const;
  // Whether anything can be claimed now (drives "Claim All").
  bool available() const;
  void claim_all();
  void refresh();
  // Sizes and centres the panel on a screen of this size.
  void fit(engine::Vec2 screen);

  bool panel_open() const override { return is_open(); }
  void close_panel() override;

  Survival* game = nullptr;
  // The key of the last built objective section.
  std::string signature;

  engine::ui::Button* launcher = nullptr;
  engine::ui::ColorRect* shade = nullptr;
  engine::ui::PanelContainer* panel = nullptr;
  engine::ui::Button* claim_all_action = nullptr;
  engine::ui::Button* close_action = nullptr;
  engine::ui::ScrollContainer* scroll = nullptr;
  engine::ui::VBoxContainer* list = nullptr;
  engine::ui::VBoxContainer* objective_section = nullptr;

protected:
  RewardsHub(const RewardsHub&) = default;
  void _process(double delta) override;
  void _unhandled_input(engine::InputEvent& event) override;

private:
  void build_panel();
  void place_launcher(engine::Vec2 screen);
  void rebuild_objectives();
  std::string objective_key() const;
};

}  // namespace game
