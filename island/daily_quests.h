#pragma once
// Daily quests: twelve optional tasks that count the player's activities during one
// local calendar day, pay adventure points when claimed, and pay milestone bonuses
// after 3, 6 and 10 claims (medicine, the trail boots, the sunrise skin). Everything
// but the skin starts again when the local date changes (the engine's calendar,
// which tests set). The module counts what other modules report, measures walking
// and the summit visit itself, hands every kind but walking on to the expeditions,
// and builds the quest rows that the rewards hub takes into its panel. Save
// section "daily_quests".
//
// Its own panel is a small hidden one (a scroll container and a close button under
// a `shade`) that callers such as modal closing expect; it is never shown: the
// rows live in the rewards hub, which K and the launcher open.
//
// An overlay layer (order 140), row 16, after the objective card.
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "core/survival.h"
#include "engine/ui/ui.h"
#include "interface/hud_icon_button.h"

namespace game {

class DailyQuests : public engine::ui::CanvasLayer, public MenuPanel, public SaveSection {
  VM_NODE_CLASS(DailyQuests)
public:
  static constexpr int LAYER = 140;
  static constexpr int MAX_COUNT = 99'999;
  static constexpr double MAX_WALK_STEP = 3.0;
  static constexpr double SUMMIT_REACH = 4.0;

  struct DailyTask {
    const char* id;
    const char* text;
    int goal;
    const char* icon;
    int reward;
  };
  static constexpr std::array<DailyTask, 12> TASKS = {{
      {"wood", "Gather 10 wood", 10, "wood", 8},
      {"herb", "Gather 6 herbs", 6, "herb", 8},
      {"gold", "Mine 3 gold", 3, "mining", 15},
      {"diamond", "Mine 2 diamonds", 2, "mining", 18},
      {"ruby", "Mine 2 rubies", 2, "mining", 16},
      {"sapphire", "Mine 2 sapphires", 2, "mining", 17},
      {"jade", "Mine 2 jade", 2, "mining", 17},
      {"ore", "Collect 15 precious gems", 15, "mining", 8},
      {"walk", "Explore 150 metres", 150, "boots", 12},
      {"summit", "Reach the mountain lookout", 1, "JUMP", 20},
      {"hunt", "Defeat 3 enemies", 3, "sword", 15},
      {"fish", "Catch 3 fish", 3, "fish", 10},
  }};
  struct Bonus {
    int claims;
    const char* key;
    const char* text;
    const char* icon;
  };
  static constexpr std::array<Bonus, 3> BONUSES = {{
      {3, "3", "2 medicine", "HEAL"},
      {6, "6", "Trail boots (30 points if owned)", "boots"},
      {10, "10", "Sunrise outfit skin (50 points if owned)", "suit"},
  }};
  static constexpr int BOOTS_POINTS = 30, SKIN_POINTS = 50;

  DailyQuests();

  void setup(Survival& game);

  void record(const std::string& kind, int amount = 1);
  // The day check: a new local date clears the counts, claims, bonuses and the walk remainder.
  void reset_day();
  bool claim_task(int index);
  bool claim_bonus(int required);
  // Tasks claimed today.
  int claimed_count() const;
  int count(std::string_view kind) const;
  bool task_claimable(int index) const;
  bool bonus_claimable(int required) const;
  // Rebuilds the rows when anything they show changed.
  void refresh();
  // Opens the rewards hub, where the rows are shown.
  void open();
  bool is_open() const { return false; }
  // The hidden panel's close action.
  void close_menu();
  void toggle_skin();

  bool panel_open() const override { return is_open(); }
  void close_panel() override;

  std::string_view save_key() const override { return "daily_quests"; }
  engine::Json export_state() const override;
  void restore(const engine::Json& data) override;

  Survival* game = nullptr;
  std::string day;
  std::map<std::string, int, std::less<>> counts;
  std::map<std::string, bool, std::less<>> claimed;
  std::map<std::string, bool, std::less<>> bonuses;
  bool skin_owned = false;
  bool skin_equipped = false;
  engine::Vec3 previous{0.0f};
  double walk_remainder = 0.0;
  std::string rows_key;

  HudIconButton* launcher = nullptr;
  engine::ui::ColorRect* shade = nullptr;
  engine::ui::PanelContainer* panel = nullptr;
  engine::ui::ScrollContainer* scroll = nullptr;
  // The quest rows; the rewards hub moves this list into its own panel.
  engine::ui::VBoxContainer* rows = nullptr;

protected:
  DailyQuests(const DailyQuests&) = default;
  void _process(double delta) override;
  void _unhandled_input(engine::InputEvent& event) override;

private:
  bool ready_ = false;
  void build_panel();
  void persist();
  std::string key() const;
};

}  // namespace game
