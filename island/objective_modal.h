#pragma once
// The objective card: the camp's main goal chain, six stages from the first shelter
// to a grown community, each paying adventure points once (with home keys and the
// home's rooftop as extra rewards), claimed strictly in order. The chain is shown
// and claimed in the rewards hub: the launcher and O open the hub, and the card
// greets the player with it once per start of play. Save section "objectives".
//
// Its own panel is a small hidden one (a "×" button, no scroll container, under a
// `shade`) that callers such as modal closing expect; it is never shown.
//
// An overlay layer (order 130), row 15, after the travel tools.
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "core/survival.h"
#include "engine/ui/ui.h"
#include "interface/hud_icon_button.h"

namespace game {

class ObjectiveModal : public engine::ui::CanvasLayer, public MenuPanel, public SaveSection {
  VM_NODE_CLASS(ObjectiveModal)
public:
  static constexpr int LAYER = 130;
  static constexpr int STAGES = 6;
  static constexpr std::array<const char*, STAGES> TITLES = {
      "ESTABLISH YOUR HOME",     "LIGHT UP YOUR CAMP",  "PROTECT YOUR SETTLEMENT",
      "STOCK FOOD FOR SURVIVAL", "BUILD YOUR WORKSHOP", "GROW YOUR COMMUNITY"};
  static constexpr std::array<int, STAGES> REWARDS = {10, 15, 20, 15, 25, 30};
  static constexpr int FOOD_GOAL = 10, WORKSHOP_GOAL = 4, LEVEL_GOAL = 10;
  static constexpr int MAX_COST = 999'999;

  struct StageStatus {
    int value = 0;
    int goal = 0;
    bool ready = false;
    bool built = false;  // the camp stages only: equal to ready
  };

  ObjectiveModal();

  void setup(Survival& game);

  // The first unclaimed stage, or 6 when all are claimed.
  int next_stage() const;
  StageStatus status(int index) const;
  bool is_claimed(int index) const;
  // Claims the next stage when it may be claimed.
  bool claim_reward();
  // Opens the rewards hub, where the chain is shown.
  void open();
  bool is_open() const { return false; }
  // The hidden panel's close action.
  void close_modal();
  // The selected camp design's price of a camp stage (0 to 2), made whole.
  int camp_stage_cost(int index) const;

  bool panel_open() const override { return is_open(); }
  void close_panel() override;

  std::string_view save_key() const override { return "objectives"; }
  engine::Json export_state() const override;
  void restore(const engine::Json& data) override;

  Survival* game = nullptr;
  // Stage index as text ("0" to "5") to true.
  std::map<std::string, bool, std::less<>> claimed;
  // The greeting has run in this run of the game.
  bool greeted = false;

  HudIconButton* launcher = nullptr;
  engine::ui::ColorRect* shade = nullptr;
  engine::ui::PanelContainer* panel = nullptr;

protected:
  ObjectiveModal(const ObjectiveModal&) = default;
  void _process(double delta) override;
  void _unhandled_input(engine::InputEvent& event) override;

private:
  bool ready_ = false;
  int camp_level() const;
  void build_panel();
};

}  // namespace game
