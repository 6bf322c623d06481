#pragma once
// The minion company: up to three small fighters that follow the player and
// defend, wait, mine the starter deposits, attack a chosen creature or build a
// camp piece; their menus (the roster, roles, one unit's orders and the lists an
// order needs), picking a unit in the world, and the save section "minions".
//
// The controller creates it at row 19 as its own overlay layer (order 149). The
// units' bodies are children of the controller (world positions), on collision
// layer 3 so creatures see them and the picking ray finds them.
//
// Topic files: minion_units.cpp (spawning, recruiting, orders, recover, upgrade,
// hurt), minion_tasks.cpp (the fixed-rate tick: follow, mine, attack, build),
// minion_save.cpp (the save section), minion_menus.cpp (the panel, its screens,
// the launcher and picking), minion_links.cpp (what the company asks of modules
// that may be absent: the camp test, the island's placement).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/survival.h"
#include "engine/ui/ui.h"

namespace engine {
class AnimationPlayer;
class CharacterBody3D;
class Label3D;
}  // namespace engine

namespace game {

class HudIconButton;

struct MinionUnit {
  // The body, its animations and its label, as object ids: the tree may free them.
  engine::ObjectId body = engine::kInvalidObjectId;
  engine::ObjectId animator = engine::kInvalidObjectId;
  engine::ObjectId label = engine::kInvalidObjectId;
  std::string role = "Guard";
  int upgrade = 0;
  std::string task = "follow";
  int target = -1;
  engine::Vec3 at{0.0f};
  std::string kind;
  double angle = 0.0;
  double hp = 0.0;
  double cooldown = 0.0;
  double work = 0.0;
  double blocked = 0.0;
  std::string status = "Following";
  double rest = 0.0;
  bool return_follow = false;

  bool alive() const { return hp > 0.0; }
  // The body while it exists and is not being removed; null otherwise.
  engine::CharacterBody3D* body_node() const;
  engine::AnimationPlayer* animator_node() const;
};

class MinionCompany : public engine::ui::CanvasLayer, public MenuPanel, public SaveSection {
  VM_NODE_CLASS(MinionCompany)
public:
  static constexpr int LAYER = 149;
  static constexpr int UNLOCK_LEVEL = 10;
  static constexpr int MAX_MINIONS = 3;
  static constexpr int MINION_MAX_HP = 45;
  static constexpr int REVIVE_COST = 40;
  static constexpr std::array<const char*, 3> ROLES = {"Guard", "Miner", "Scout"};
  static constexpr std::array<const char*, 3> TINTS = {"#9fc8e8", "#e7b967", "#94db9e"};
  static constexpr const char* MODEL = "assets/characters/Knight.glb";
  static constexpr const char* CLIP_IDLE = "Idle";
  static constexpr const char* CLIP_WALK = "Walking_A";
  static constexpr const char* CLIP_CHOP = "2H_Melee_Attack_Chop";
  static constexpr const char* CLIP_SLICE = "1H_Melee_Attack_Slice_Diagonal";
  static constexpr unsigned BODY_LAYER = 1u << 2;      // layer 3
  static constexpr unsigned PICK_MASK = (1u << 0) | (1u << 2);  // layers 1 and 3
  // Distances (m), speeds (m/s) and times (s) of the tick.
  static constexpr double DEFEND_RANGE = 6.0;
  static constexpr double ORDER_RANGE = 30.0;
  static constexpr double BUILD_RANGE = 30.0;
  static constexpr double REACH = 1.8, FOLLOW_REACH = 1.2;
  static constexpr double CATCH_UP_DISTANCE = 16.0, VERTICAL_REACH = 2.5;
  static constexpr double WALK_SPEED = 3.2, FOLLOW_MIN_SPEED = 4.5, FOLLOW_EXTRA_SPEED = 0.5;
  static constexpr double GRAVITY = 18.0, MAX_FALL = 20.0, HOP_SPEED = 6.2, GROUND_PULL = 1.0;
  static constexpr double PROGRESS_SPEED = 0.18;
  static constexpr double FOLLOW_BLOCKED = 1.0, TASK_BLOCKED = 3.0;
  static constexpr double BLOW_COOLDOWN = 1.5, BUILD_WORK = 3.0;
  static constexpr double BLEND = 0.15;
  static constexpr double SPAWN_LIFT = 0.15;
  static constexpr double MAX_SAVED_XZ = 2000.0, MAX_SAVED_Y = 500.0, MAX_REST = 30.0;
  static constexpr float PANEL_WIDTH = 560.0f;
  static constexpr float DRAG_SLOP = 12.0f;
  static constexpr double PICK_LENGTH = 30.0;

  MinionCompany();

  void setup(Survival& game);

  // Derived values.
  static int max_hp(const MinionUnit& unit);
  static int upgrade_price(int rank);
  static double mining_interval(const MinionUnit& unit);
  int recruit_price() const;
  // The role's tint, or nullptr for a role outside the list.
  static const char* tint(std::string_view role);

  // Units and orders (minion_units.cpp).
  MinionUnit& spawn(const engine::Vec3& at, const std::string& role = "Guard");
  bool can_recruit() const;
  bool recruit(const std::string& role);
  bool order(int index, const std::string& task, int target = -1);
  bool queue_build(const std::string& kind, const engine::Vec3& at, double angle);
  bool recover(int index);
  bool upgrade(int index);
  void hurt(MinionUnit& unit, double damage);
  void stop(MinionUnit& unit, const std::string& reason);
  // The index of a unit record of this company, or -1.
  int index_of(const MinionUnit* unit) const;

  // The tick (minion_tasks.cpp).
  void tick(double delta);
  // Where unit `index` stands behind the player.
  engine::Vec3 follow_spot(int index) const;
  // The damage of one blow on `enemy` before the level-gap scaling.
  double blow_damage(const MinionUnit& unit, const EnemyState& enemy) const;

  // The save section (minion_save.cpp).
  std::string_view save_key() const override { return "minions"; }
  engine::Json export_state() const override;
  void restore(const engine::Json& data) override;

  // Menus and picking (minion_menus.cpp).
  void show_roster();
  void show_unit(int index);
  void show_recruit_types();
  void show_mines();
  void show_enemies();
  void show_buildings();
  void choose_build(const std::string& kind);
  void close_menu();
  bool panel_open() const override;
  void close_panel() override;
  // A pick at a screen point (design-canvas pixels): opens the unit's screen when the
  // first body on the ray is a unit's. Returns whether it opened one.
  bool pick(engine::Vec2 at);

  // What the company asks of modules that may be absent (minion_links.cpp).
  bool at_camp() const;
  // A visible interface control under a screen point; over_ui widens it by the touch layout.
  bool gui_hit(engine::Vec2 at) const;
  bool over_ui(engine::Vec2 at) const;
  // The island's building kinds with their costs, in palette order (empty without one).
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> building_costs() const;
  // Starts the island's placement of a kind; whether a placement is now under way.
  bool start_island_placement(const std::string& kind);
  bool island_placing() const;
  // Builds at the site with the island's angle set to `angle` for the test and the
  // construction, restored after. Empty on success, else the problem.
  std::string build_piece(const std::string& kind, const engine::Vec3& at, double angle);

  Survival* game = nullptr;
  std::vector<MinionUnit> units;
  int pending_builder = -1;
  int selected = -1;
  // Bodies made so far, for the next body's name.
  int made = 0;

  // Interface.
  HudIconButton* launcher = nullptr;
  engine::ui::ColorRect* shade = nullptr;
  engine::ui::PanelContainer* panel = nullptr;
  engine::ui::ScrollContainer* scroll = nullptr;
  engine::ui::VBoxContainer* rows = nullptr;
  // The title text of the screen shown last.
  std::string screen_title;
  // The touch being followed for a pick.
  int pick_finger = -1;
  engine::Vec2 pick_start{0.0f};
  bool pick_moved = false;

protected:
  MinionCompany(const MinionCompany&) = default;
  void _physics_process(double delta) override;
  void _process(double delta) override;
  void _unhandled_input(engine::InputEvent& event) override;

private:
  void ask_save();
  void build_body(MinionUnit& unit, const engine::Vec3& at);
  void remove_bodies();
  void step_unit(int index, double delta);
  void play(MinionUnit& unit, const char* clip);
  void set_label(MinionUnit& unit, int index);
  void mining_stroke(MinionUnit& unit);
  void blow(MinionUnit& unit);
  void finish_fight(MinionUnit& unit);
  void go_follow(MinionUnit& unit);
  // Menus.
  void build_panel();
  void begin_screen(const std::string& title);
  void end_screen();
  engine::ui::Label* text(const std::string& line);
  engine::ui::Button* button(const std::string& label, bool enabled, std::function<void()> on_press);
  void place_panel();
  bool can_pick() const;
};

}  // namespace game
