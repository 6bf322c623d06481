#pragma once
// The progression shop: the adventure points (the game's one currency) and the
// shop where they are spent on sword tiers, armour, a cosmetic suit, trained
// skills, the construction unlock, building materials, pine seeds, instant
// character levels and adventure growth's gear. It pays points for gathered
// minerals (earn), announces what has just become affordable, makes its HUD
// launcher glow, and writes the save section "progression", which also carries
// the paid health recovery's credit and the choppable trees' hits.
//
// The controller creates it at row 9 as its own overlay layer (order 100), before
// the island layer: setup() touches nothing created later.
//
// Topic files: progression_shop.cpp (points, purchases, swords, keys and the save
// section), progression_shop_panel.cpp (the panel, its cards and the level-up
// confirmation), progression_outfit.cpp (the armour and suit on the character;
// the sword in hand is the controller's).
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/survival.h"
#include "engine/ui/ui.h"
#include "interface/hud_icon_button.h"

namespace game {

class Player;

class ProgressionShop : public engine::ui::CanvasLayer,
                        public MenuPanel,
                        public SaveSection,
                        public ProgressionSkills,
                        public ProgressionBalance,
                        public AffordableItems {
  VM_NODE_CLASS(ProgressionShop)
public:
  static constexpr int LAYER = 100;
  static constexpr int MAX_POINTS = 9'999'999;
  static constexpr int MAX_TIER = 5;
  static constexpr int MAX_STOCK = 999'999;
  static constexpr double MAX_HEALTH_CREDIT = 10.0;
  static constexpr float PANEL_WIDTH = 780.0f;
  static constexpr std::array<const char*, 5> TITLES = {"Traveler", "Copper Guard", "Iron Vanguard", "Azure Sentinel",
                                                        "Royal Titan"};
  static constexpr std::array<const char*, 5> COLORS = {"#aebdc8", "#bd7546", "#7285a5", "#29cce3", "#b378e4"};
  static constexpr std::array<const char*, 5> SKILLS = {"combat", "mining", "stamina", "survival", "construction"};
  // The tiered kinds in card and list order.
  static constexpr std::array<const char*, 6> TIERED = {"armor", "suit", "combat", "mining", "stamina", "construction"};
  static constexpr const char* NEED_POINTS = "Need %d more points. Gather precious gems; diamonds are worth the most.";
  static constexpr const char* HIGHEST_TIER = "You already own the highest tier.";
  static constexpr const char* FEEDBACK_HINT = "Buy to equip or use. Closed lock: more points needed.";

  ProgressionShop();

  void setup(Survival& game);

  // Points -----------------------------------------------------------------------------
  void earn(const std::string& kind, int quantity);
  std::vector<std::string> affordable_item_names() const;
  bool has_affordable_item() const override;

  // Ranks, prices, purchases ---------------------------------------------------------------
  int rank(std::string_view kind) const override;
  int price(std::string_view kind) const;
  // The tier title, the last one for tiers past the table.
  static const char* title(int tier);
  bool buy(const std::string& kind);
  bool buy_sword(int tier);
  bool equip_sword(int tier);
  // The next owned tier after the equipped one (T), wrapping.
  int next_owned_sword() const;
  bool owns_sword(int tier) const;
  int equipped_sword() const;
  bool buy_material(const std::string& kind);
  bool buy_tree_seeds();
  int character_level_price() const;
  bool buy_character_level();
  void request_character_level();
  void report_missing(const std::string& kind);

  // Panel (progression_shop_panel.cpp) --------------------------------------------------
  void toggle();
  void open_home_design();
  void refresh();
  bool panel_open() const override;
  void close_panel() override;

  // Contracts ----------------------------------------------------------------------------
  int points() const override { return points_value; }
  void add_owned_sword(int tier) override;
  bool spend_points(int amount) override;
  void add_points(int amount) override;
  int bought_skill_points(std::string_view skill) const override;
  std::string_view save_key() const override { return "progression"; }
  engine::Json export_state() const override;
  void restore(const engine::Json& data) override;

  // State --------------------------------------------------------------------------------
  Survival* game = nullptr;
  int points_value = 0;
  std::vector<int> owned_swords{1};
  std::map<std::string, int, std::less<>> skills;
  int suit = 0;
  int displayed_points = -1;
  // The key of the last built outfit visual; any module may clear it to force a rebuild.
  std::string signature;
  std::string feedback;

  // Interface ------------------------------------------------------------------------------
  HudIconButton* launcher = nullptr;
  engine::ui::PanelContainer* panel = nullptr;
  engine::ui::Label* balance_label = nullptr;
  engine::ui::Label* feedback_label = nullptr;
  engine::ui::ScrollContainer* scroll = nullptr;
  engine::ui::VBoxContainer* rows = nullptr;
  engine::ui::ConfirmationDialog* level_dialog = nullptr;
  // Times refresh() rebuilt the rows (the benchmark and the tests read it).
  int rebuilds = 0;

protected:
  ProgressionShop(const ProgressionShop&) = default;
  void _process(double delta) override;
  void _unhandled_input(engine::InputEvent& event) override;

private:
  void build_panel();
  void build_level_dialog();
  void set_feedback(const std::string& text);
  void ask_save();
  // Cards.
  void clear_rows();
  void level_card();
  void material_cards();
  void sword_cards();
  void tiered_card(const std::string& kind);
  int material_stock(const std::string& kind) const;
  int limit(std::string_view kind) const;
  // The outfit visual (progression_outfit.cpp).
  std::string outfit_key() const;
  void sync_outfit();
  engine::Node3D* build_outfit(Player& player);
  engine::ObjectId outfit_id_ = engine::kInvalidObjectId;
};

}  // namespace game
