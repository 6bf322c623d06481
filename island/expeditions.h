#pragma once
// Expeditions: five routes taken one after the other from the camp. Each is started
// at camp, completed by walking, mining, hunting or fishing away from it, and
// delivered back at camp for points, planks and blocks. The same module packs
// provisions (a stamina-recovery bonus for five minutes) and keeps the camp
// storage. It has no screen of its own: its block of texts and actions stands at
// the top of the rewards hub, which mounts it. Save section "expeditions".
//
// A plain node, child of the controller (row 17), after the daily quests.
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "core/survival.h"
#include "engine/scene/node.h"

namespace engine::ui {
class Button;
class Label;
}  // namespace engine::ui

namespace game {

class Expeditions : public engine::Node, public SaveSection {
  VM_NODE_CLASS(Expeditions)
public:
  struct ExpeditionRoute {
    const char* name;
    const char* kind;  // "walk", "ore", "hunt" or "fish"
    int target;
    int camp_level;  // needed to start
    int points, planks, blocks;
  };
  static constexpr std::array<ExpeditionRoute, 5> ROUTES = {{
      {"Scout the trail", "walk", 120, 0, 15, 2, 0},
      {"Supply the forge", "ore", 6, 0, 20, 0, 3},
      {"Protect the camp", "hunt", 1, 1, 25, 3, 0},
      {"River provisions", "fish", 2, 1, 25, 0, 3},
      {"Beyond Diderezo", "walk", 300, 2, 40, 5, 5},
  }};
  static constexpr int STAGES = static_cast<int>(ROUTES.size());
  // The kinds the camp storage takes, in storing order.
  static constexpr std::array<const char*, 8> RESOURCES = {"wood", "herb", "gold", "diamond",
                                                           "ruby", "sapphire", "jade", "hide"};
  static constexpr double PROVISION_SECONDS = 300.0;
  static constexpr double PROVISION_BONUS = 4.0, SHELTER_BONUS = 4.0, STORM_PENALTY = -2.0;
  static constexpr int CAPACITY_PER_LEVEL = 100;
  static constexpr int MAX_STORED = 999'999;
  static constexpr double WORKBENCH_REACH = 8.0, CAMP_SITE_REACH = 12.0;
  // A step of this length or more in one tick is a teleport, not a walk.
  static constexpr double MAX_STEP = 15.0;

  Expeditions();

  void setup(Survival& game);

  // Within 8 m of the starting workbench, or, once a camp stands, 12 m of its site.
  bool at_camp() const;
  // Counts progress toward the active route; minerals count as "ore".
  void record(const std::string& kind, double amount = 1.0);

  // The block's actions; each returns whether it did something.
  bool start();
  bool claim();
  bool pack_provisions();
  bool store_resources();
  bool withdraw_resources();

  // The expedition part of the player's stamina recovery per second.
  double stamina_bonus() const;
  int storage_capacity() const;
  int stored_total() const;

  // Builds the block into `list` (once), and fills it from the state.
  void mount(engine::Node& list);
  void refresh();
  // The route text as the block shows it.
  std::string route_text() const;

  std::string_view save_key() const override { return "expeditions"; }
  engine::Json export_state() const override;
  void restore(const engine::Json& data) override;

  Survival* game = nullptr;
  int stage = 0;  // 5: all delivered
  bool active = false;
  double progress = 0.0;
  double provisions = 0.0;
  std::map<std::string, int, std::less<>> stash;
  engine::Vec3 previous{0.0f};

  // The block, once mounted.
  engine::ui::Label* route_label = nullptr;
  engine::ui::Button* route_action = nullptr;
  engine::ui::Label* provisions_label = nullptr;
  engine::ui::Button* provisions_action = nullptr;
  engine::ui::Label* storage_label = nullptr;
  engine::ui::Button* store_action = nullptr;
  engine::ui::Button* take_action = nullptr;

protected:
  Expeditions(const Expeditions&) = default;
  void _physics_process(double delta) override;

private:
  const ExpeditionRoute* route() const { return stage < STAGES ? &ROUTES[static_cast<std::size_t>(stage)] : nullptr; }
  bool reached() const;
  int camp_level() const;
  engine::Vec3 player_position() const;
  // Tell, refresh the block and ask for a save.
  void commit(const std::string& text);
};

}  // namespace game
