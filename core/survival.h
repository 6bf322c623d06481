#pragma once
// The gameplay controller: the node "Survival", last child of the main scene root,
// standing at the origin so its children's positions are world positions. It owns
// the shared state, creates every feature module, runs the fixed step and keeps
// the save document.
//
// The module contract
// -------------------
// A feature module is a node class with `void setup(Survival& game)`; it keeps
// the controller as `game` and reaches everything through it (the player as
// game.player, other modules through their handles below, the terrain as the
// main scene root's first child).
//
//  1. Creation. The controller creates modules in a fixed order (rows 1..26 in
//     core/survival_modules.cpp) through attach(): the module joins the tree (as a
//     child of the controller, or of an overlay made by make_overlay()), its handle
//     is set, it is registered under each contract interface it implements, and
//     then setup(*this) runs. In setup a module may use only what was created
//     before it; after start-up every module of the build exists.
//     Adding a module = its file pair + one attach() row in survival_modules.cpp.
//  2. Handles are typed pointers, null until the module exists. Every service that
//     reaches a module tests its handle: an absent panel is closed, an absent shop
//     has bought nothing, an absent island layer means clear weather.
//  3. Messages to the player go through tell().
//  4. Panels implement MenuPanel. A panel opens only while the player's
//     controls_locked is clear, and the module calls _menu_state() after each show
//     or hide; the lock asks every registered MenuPanel, in registration order.
//  5. After a change the save document holds, a module calls save_game(false) when
//     auto_save is set. That only marks the document dirty: the controller writes
//     it once at the end of the frame. No module writes the save file itself.
//  6. A module with a save section implements SaveSection: save_key() names its
//     section, export_state() returns a copy made only of JSON values, restore()
//     accepts missing keys, reads every number through the checked readers of
//     engine/io/json.h and rebuilds its nodes. The controller calls the restores
//     in its fixed load order (see SECTION_RESTORE_ORDER).
//  7. Other questions the controller's own services ask of a module go through a
//     small interface too (ProgressionSkills for level(), ProgressionBalance for
//     the points and the owned swords, IslandQueries for the forge, the cover test
//     and the upgrade effect of survival_forge.cpp and survival_weather.cpp).
//  8. Input. A module's own key handling (_unhandled_input) runs before the
//     controller's and marks what it takes as handled: modules are descendants of
//     the controller, and the tree calls handlers deepest and last-added first
//     (engine/scene/scene_tree.h). The controller in turn is a later sibling of the
//     player, so it sees every event before the player does: a key a module used
//     (R turning a placed piece) never resets the player, and a left click that
//     arrives with a free mouse reaches the controller (no attack) before the
//     player captures the mouse on it.
//
// The controller's mechanics live in topic files: survival.cpp (start-up and
// shared services), survival_modules.cpp (the creation table), survival_step.cpp
// (the fixed step), survival_save.cpp (the save document, quit and restart),
// survival_mining.cpp (the starter deposits and pickups, interaction, mining and
// the automatic pickaxe), survival_combat.cpp (the attack action, damage and
// recovery, the starter raptor) and survival_held_tool.cpp (the tool in the hand).
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enemy_state.h"
#include "core/save_document.h"
#include "engine/io/json.h"
#include "engine/render/image.h"
#include "engine/scene/node3d.h"

namespace engine {
class OmniLight3D;
}

namespace game {

class EnvironmentArt;
class Player;
class Survival;

// A module with a panel that counts for the menu lock.
class MenuPanel {
public:
  virtual ~MenuPanel() = default;
  virtual bool panel_open() const = 0;
  virtual void close_panel() = 0;
};

// A module with a section in the save document.
class SaveSection {
public:
  virtual ~SaveSection() = default;
  virtual std::string_view save_key() const = 0;
  virtual engine::Json export_state() const = 0;
  virtual void restore(const engine::Json& data) = 0;
};

// The skill points bought in the progression shop (0 for an unknown skill).
class ProgressionSkills {
public:
  virtual ~ProgressionSkills() = default;
  virtual int bought_skill_points(std::string_view skill) const = 0;
};

// The shop's balance: its points and the highest owned rank of a kind ("sword").
class ProgressionBalance {
public:
  virtual ~ProgressionBalance() = default;
  virtual int points() const = 0;
  virtual int rank(std::string_view kind) const = 0;
  // A sword tier forged at the workbench joins the owned swords (ascending, once).
  virtual void add_owned_sword(int tier) = 0;
  // Takes points for paid health recovery; false (nothing taken) when short.
  virtual bool spend_points(int /*amount*/) { return false; }
  // Pays points earned in play (a defeated creature).
  virtual void add_points(int /*amount*/) {}
};

// What the controller's forge, cover test and upgrade celebration ask of the island
// layer. Without it there is no home campfire, no built roof and no world effect,
// and the weather stays clear.
class IslandQueries {
public:
  virtual ~IslandQueries() = default;
  virtual int camp_level() const = 0;
  virtual bool home_visited() const = 0;
  // A roof piece above the point: less than 2 m away across, less than 3 m in height.
  virtual bool has_roof(const engine::Vec3& point) const = 0;
  // A built piece of the kind closer than `distance` (3D).
  virtual bool near_building(std::string_view kind, const engine::Vec3& point, double distance) const = 0;
  // A world effect with its text; kind "hit", "mine", "gather" or "build".
  virtual void effect(const engine::Vec3& point, const std::string& text, std::string_view kind) = 0;
  // Only the effect's sound (a creature's landed strike: "hit").
  virtual void play_effect_sound(const engine::Vec3& /*point*/, std::string_view /*kind*/) {}
  // What the progression modules ask: the island's task record (daily quests,
  // expeditions, the seasonal goal), its materials ("planks", "blocks", "food"),
  // the one camp site that the walls and the protected area share, the camp's turn
  // and the camp editor's angles and levels ("lanterns", "walls", "garden", "farm").
  virtual void record_task(const std::string& /*kind*/, int /*quantity*/) {}
  virtual int material(std::string_view /*kind*/) const { return 0; }
  virtual void add_material(std::string_view /*kind*/, int /*amount*/) {}
  virtual engine::Vec3 unified_camp_site() const;
  virtual double camp_rotation() const { return 0.0; }
  virtual double camp_angle(std::string_view /*group*/) const { return 0.0; }
  virtual int camp_custom(std::string_view /*kind*/) const { return 0; }
  // The home camp's site once the camp exists (camp level above 0): the sanctuary
  // and the recommended level reach around it.
  virtual std::optional<engine::Vec3> built_camp_site() const { return std::nullopt; }
  // The Home key's visit to the built and visited camp.
  virtual void visit_camp() {}
};

// A forge recipe and its base cost, in the order the forge lists them.
struct Recipe {
  struct Part {
    const char* kind;
    int amount;
  };
  const char* name;
  std::array<Part, 2> cost;
  int parts;
};

// A confirmation the interface shows: title, text, buttons, and what each does.
// It works while the game is paused.
struct ConfirmRequest {
  std::string title;
  std::string text;
  std::string ok_text;
  std::string cancel_text = "Cancel";
  engine::Vec2 size{440.0f, 180.0f};
  std::function<void()> on_confirm;
  std::function<void()> on_cancel;
};

// Modules, declared where they are built.
class FantasyUi;
class ReleaseUpdate;
class WorldStream;
class PlayerSettings;
class BackgroundMusic;
class MobileItemSelector;
class MobileControls;
class ProgressionShop;
class IslandSurvival;
class AdventureGrowth;
class VerdantValley;
class SurvivalTools;
class ObjectiveModal;
class DailyQuests;
class Expeditions;
class FullMap;
class MinionCompany;
class HunterPacks;
class WorldInteraction;
class CampCustomization;
class RewardsHub;
class EncounterPacing;

// One starter deposit.
struct OreDeposit {
  std::string kind;
  engine::Node3D* node = nullptr;
  int remaining = 16;
  double timer = 0.0;
  // The node's object id: a reader that may outlive the node tests it first.
  engine::ObjectId node_id = engine::kInvalidObjectId;
};

// One starter pickup ("wood" or "herb").
struct GatherSpot {
  std::string kind;
  engine::Node3D* node = nullptr;
  double timer = 0.0;
  bool collected = false;
};

// One pine grown from a seed.
struct PlantedPine {
  engine::Node3D* node = nullptr;
  double x = 0.0, z = 0.0;
  double age = 0.0;
  double angle = 0.0;
  int stage = -1;
};

// Paid health recovery: points turned into health after a short delay.
struct HealthRecovery {
  double credit = 0.0;
  double previous = 100.0;
  double delay = 0.8;
  std::string status;
};

class Survival : public engine::Node3D {
  VM_NODE_CLASS(Survival)
public:
  Survival();
  ~Survival() override;

  // Constants -------------------------------------------------------------------
  static constexpr const char* SAVE_PATH = "user://survival_save_v1.json";
  static constexpr const char* RESTART_BACKUP_PATH = "user://before_restart.json";
  static constexpr double AUTO_SAVE_INTERVAL = 30.0;
  static constexpr double MESSAGE_SECONDS = 5.0;
  // The order in which the load restores module sections (after the controller's
  // own keys); "progression" is restored earlier, right after the equipment.
  static constexpr std::array<const char*, 9> SECTION_RESTORE_ORDER = {
      "island", "adventure", "objectives", "daily_quests", "world", "planted_trees",
      "expeditions", "minions", "hunter_packs"};
  static const engine::Vec3 camp;  // the starter workbench (-4, 0, 8)
  using Recipe = game::Recipe;
  static constexpr std::array<Recipe, 5> RECIPES = {{
      {"pickaxe", {{{"gold", 3}, {"diamond", 1}}}, 2},
      {"sword", {{{"diamond", 2}, {"gold", 1}}}, 2},
      {"armor", {{{"sapphire", 2}, {"hide", 1}}}, 2},
      {"shelter", {{{"wood", 5}, {"gold", 2}}}, 2},
      {"medicine", {{{"herb", 2}, {"", 0}}}, 1},
  }};

  // Shared game state (saved) ---------------------------------------------------
  std::map<std::string, int> inventory;
  std::map<std::string, double> xp;
  std::map<std::string, int> equipment;
  std::string tool = "pickaxe";
  double health = 100.0;
  double warmth = 100.0;
  bool shelter_built = false;
  double weather_time = 0.0;
  std::map<std::string, bool> quest_mined;
  std::int64_t boars_defeated = 0;
  bool chapter_complete = false;
  std::vector<OreDeposit> deposits;
  std::vector<GatherSpot> gathers;
  std::vector<PlantedPine> planted_trees;
  // The starter raptor: a character body; its health copy is the authority over
  // the record's and is copied into it before every use.
  engine::Node3D* animal = nullptr;
  std::vector<engine::Node3D*> animal_legs;
  EnemyState animal_state;
  double animal_health = 40.0;
  int animal_level = 1;
  double animal_timer = 0.0;
  static const engine::Vec3 animal_home;

  // Play-time state ----------------------------------------------------------------
  Player* player = nullptr;
  bool auto_save = true;
  bool controls_finished = false;
  double cooldown = 0.0;
  double swing_time = 0.0;
  double respawn_protection = 0.0;
  int combo_step = -1;
  double combo_window = 0.0;
  std::string message = "Follow the trail to the crystal cave. Mine gold and gems with your pickaxe.";
  double message_time = 8.0;
  double save_timer = 0.0;
  double survival_timer = 0.0;
  bool auto_mining_tool = false;
  std::string mining_previous_tool = "sword";
  bool manual_tool_override = false;
  HealthRecovery health_recovery;
  engine::Node3D* shelter = nullptr;
  engine::Node3D* rain = nullptr;
  engine::Node3D* snow = nullptr;
  engine::Node3D* item_mesh = nullptr;
  // The two HUD lines as the fixed step last wrote them (the presentation shows them).
  std::string prompt_text;
  std::string message_text;
  // HUD panels the presentation creates and registers during its set-up.
  MenuPanel* inventory_panel = nullptr;  // the satchel
  MenuPanel* craft_panel = nullptr;      // the forge

  // Feature module handles, in creation order; null until the module exists.
  FantasyUi* presentation = nullptr;           // row 1
  ReleaseUpdate* release_updates = nullptr;    // row 2
  WorldStream* world_stream = nullptr;         // row 3
  PlayerSettings* settings_menu = nullptr;     // row 5
  BackgroundMusic* music = nullptr;            // row 6
  MobileItemSelector* weapon_selector = nullptr;  // row 7
  MobileControls* mobile_controls = nullptr;   // row 8 (touch mode only)
  ProgressionShop* progression = nullptr;      // row 9
  IslandSurvival* island = nullptr;            // row 10
  AdventureGrowth* adventure = nullptr;        // row 12
  VerdantValley* valley = nullptr;             // row 13
  SurvivalTools* travel_tools = nullptr;       // row 14
  ObjectiveModal* objectives = nullptr;        // row 15
  DailyQuests* daily_quests = nullptr;         // row 16
  Expeditions* expeditions = nullptr;          // row 17
  FullMap* full_map = nullptr;                 // row 18
  MinionCompany* minions = nullptr;            // row 19
  HunterPacks* hunter_packs = nullptr;         // row 20
  WorldInteraction* world_interaction = nullptr;  // row 22
  CampCustomization* camp_editor = nullptr;    // row 23
  RewardsHub* rewards_hub = nullptr;           // row 24
  EncounterPacing* encounter_pacing = nullptr; // row 25

  // Module wiring -------------------------------------------------------------------
  // Adds the module (under `parent`, else the controller), sets its handle,
  // registers its contract interfaces and runs its setup.
  template <class M>
  M* attach(std::unique_ptr<M> module, M** handle = nullptr, engine::Node* parent = nullptr) {
    M* m = static_cast<M*>((parent ? parent : this)->add_child(std::move(module)));
    if (handle) *handle = m;
    register_contracts(m);
    m->setup(*this);
    return m;
  }
  // Registers a node's MenuPanel, SaveSection and ProgressionSkills interfaces.
  void register_contracts(engine::Node* module);
  // A panel that counts for the lock; `owner` is the node that carries it, if any.
  void add_menu_panel(MenuPanel* panel, engine::ObjectId owner = engine::kInvalidObjectId);
  void remove_menu_panel(MenuPanel* panel);
  // A new overlay layer of the given order, a child of the controller, for a
  // module that is a screen control.
  engine::Node* make_overlay(int order);
  // The module that owns a save section, or nullptr.
  SaveSection* section(std::string_view key) const;

  // Shared services -----------------------------------------------------------------
  void tell(const std::string& text);
  int level(std::string_view skill) const;
  void _refresh_ui();
  void _menu_state(bool capture = true);
  engine::Node3D* _piece(engine::Node* parent, const engine::Vec3& position, const engine::Vec3& size,
                         const engine::Color& colour, bool sphere = false);
  void _burst(const engine::Vec3& position, const engine::Color& colour);
  bool at_forge() const;
  // Whether a registered panel other than those in `except` is open.
  bool menu_panel_open(std::initializer_list<const MenuPanel*> except = {}) const;
  // The shop's points (0 without a shop).
  int progression_points() const;
  // Pays points into the shop; nothing without one.
  void add_progression_points(int amount);
  // The highest owned sword tier, the forge's sword rank: the shop's, or without a
  // shop the equipped tier (at least 1).
  int highest_owned_sword() const;
  // The sword tier in hand (equipment "sword", 1..5): what every swing fights with.
  int equipped_sword_tier() const;

  // Actions of the keys and the click ---------------------------------------------
  bool attack();
  bool heal();

  // Combat (survival_combat.cpp) ---------------------------------------------------------
  // Damage to the player: creature strikes with armour, a hard landing without.
  void damage(double amount, bool use_armor = true);
  // The equipped sword tier's reach (1.0 m to 3.0 m).
  double sword_reach() const;
  // Turns the player toward the first live target within reach; true when it turned.
  bool aim_sword();
  int recommended_level() const;
  // The player's level as the adventure module keeps it; 1 without that module.
  int player_level() const;
  static constexpr double SWORD_STAMINA = 12.0;
  static constexpr std::array<double, 5> SWORD_COOLDOWNS = {0.28, 0.36, 0.45, 0.58, 0.78};
  static constexpr double RESPAWN_PROTECTION = 3.0;
  // The starter raptor's title on its overhead vitals ("Lv. 1").
  std::string animal_title() const;
  // Shows the raptor and makes it solid, or hides it and takes it out of collisions.
  void show_raptor(bool alive);

  // The forge ------------------------------------------------------------------------
  // The current cost of a recipe, in the recipe's order (empty for an unknown one).
  std::vector<std::pair<std::string, int>> recipe_cost(std::string_view recipe) const;
  // A recipe's rank (the sword's: the highest owned tier); -1 for the shelter,
  // medicine and unknown recipes, which have none.
  int recipe_rank(std::string_view recipe) const;
  bool craft(const std::string& recipe);
  void show_upgrade(const std::string& recipe);
  double recovery_factor() const;
  // Completes the starter chapter at the camp workbench once every goal is met.
  bool finish_chapter();

  // Save document, quit and restart ---------------------------------------------------
  // Modules call save_game(false): that marks the document dirty and it is written
  // once at the end of the frame (returns whether the request was taken). With
  // feedback, or to another path, it writes at once and reports.
  bool save_game(bool feedback = true, std::string_view path = SAVE_PATH);
  bool load_game(std::string_view path = SAVE_PATH);
  void request_quit();
  void request_restart();
  // The whole document as it would be written now.
  engine::Json build_document() const;
  // The interface installs the real dialog; until then a confirmation is refused.
  // Replaces the built-in confirmation dialog (tests answer through it).
  std::function<void(ConfirmRequest)> confirm_hook;
  // The quit and restart confirmations' overlay order: above the intro.
  static constexpr int CONFIRM_LAYER = 210;
  void show_confirmation(ConfirmRequest request);
  bool save_pending() const { return save_dirty_; }
  // An explicit silent save: written at once (not coalesced), whether it worked.
  bool save_now() { return write_now(false, SAVE_PATH); }
  // The start-up load (or a later one) refused the file at SAVE_PATH.
  bool load_refused = false;
  bool modules_created() const { return startup_loaded_; }

  // Gathering and mining (survival_mining.cpp) -----------------------------------------
  // The use action: the first target that acts ends it; true when something was done.
  bool interact();
  bool mine(int index);
  bool collect_gather(GatherSpot& gather);
  // Pickups the player walks over; each free tick.
  void auto_gather();
  // The pickaxe beside ore; each free tick and at the start of each attack.
  void update_mining_tool();
  // The tool chosen by hand ("pickaxe", "sword", "bow"); false when refused.
  bool select_tool(const std::string& kind);
  // Adventure growth's bow gear is owned.
  bool owns_bow() const;
  void mining_impact(const engine::Vec3& point);
  // The nearest starter deposit with stock within reach of the player, or -1.
  int _nearest_resource() const;
  bool mining_threat_nearby() const;
  engine::OmniLight3D* cave_light = nullptr;


  // Weather, cover and planted pines (survival_weather.cpp) ----------------------------
  static constexpr double SEASON_SECONDS = 1200.0;
  // 0 spring, 1 summer, 2 autumn, 3 winter.
  static int season_index(double play_clock);
  // "rain", "snow" or "clear"; clear without the island layer.
  std::string precipitation_kind() const;
  // The island has no storms.
  bool storm_active() const { return false; }
  // The player stands under cover: the cave, a roof, a campfire, the starter shelter.
  bool sheltered() const;
  bool position_is_inside_cave(const engine::Vec3& point) const;
  // The G key: a pine seed 3.5 m ahead of the player; false when refused.
  bool plant_tree_seed();
  PlantedPine& create_planted_pine(double x, double z, double age, double angle);
  static int pine_stage(double age);
  static constexpr std::array<float, 4> PINE_STAGE_SCALE = {0.16f, 0.34f, 0.68f, 1.12f};
  // The island layer's answers, or null while it does not exist.
  IslandQueries* island_layer() const { return island_.get(); }
  // The terrain: the main scene root's first child, or null.
  EnvironmentArt* terrain() const;

protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void _physics_process(double delta) override;
  void _unhandled_input(engine::InputEvent& event) override;

private:
  // Start-up.
  void build_deposits_and_gathers();
  void build_raptor();
  void build_shelter();
  void build_held_item();
  void build_weather_emitters();
  void create_restored_modules();  // rows 1 to 20
  void create_reader_modules();    // rows 21 to 25
  void create_intro(bool saved);   // row 26
  // Fixed step parts.
  void step_raptor(double delta);
  void step_planted_pines(double delta);
  void step_health_recovery(double delta);
  bool strike_raptor();
  void prepare_raptor_record();
  void sync_first_person_tool();
  void sync_third_person_tool();
  void update_weather();
  void sync_held_tool();
  void write_hud_lines();
  int bought_skill_points(std::string_view skill) const;
  double expedition_stamina_bonus() const;
  // Save.
  save_document::ControllerKeys controller_keys() const;
  void apply_controller_keys_before_progression(const save_document::ControllerKeys& k);
  void apply_controller_keys_after_progression(const save_document::ControllerKeys& k);
  void apply_raptor(const save_document::ControllerKeys& k);
  void restore_planted_trees(const std::vector<save_document::PineSave>& pines);
  bool write_now(bool feedback, std::string_view path);
  bool set_refused_file_aside();
  void flush_pending_save();
  void on_close_request();
  void on_app_paused();
  void confirm_restart();

  // A registered interface and the node that carries it: a module freed before the
  // controller drops out of every walk instead of leaving a dangling pointer.
  template <class T>
  struct Contract {
    engine::ObjectId owner = engine::kInvalidObjectId;  // invalid: not a node of its own
    T* iface = nullptr;
    T* get() const {
      return owner == engine::kInvalidObjectId || engine::object_db::is_alive(owner) ? iface : nullptr;
    }
  };
  std::vector<Contract<MenuPanel>> menu_panels_;
  std::map<std::string, Contract<SaveSection>, std::less<>> sections_;
  Contract<ProgressionSkills> skills_;
  Contract<ProgressionBalance> balance_;
  Contract<IslandQueries> island_;
  bool handle_key(int physical_key);
  void handle_click(const engine::InputEvent& event);
  // Held-tool visuals: the first-person copy of the character and the hand socket,
  // each with the character and the tool key it was built for.
  engine::ObjectId fp_copy_ = engine::kInvalidObjectId;
  engine::ObjectId fp_tool_ = engine::kInvalidObjectId;
  engine::ObjectId fp_character_ = engine::kInvalidObjectId;
  std::string fp_key_;
  engine::ObjectId hand_socket_ = engine::kInvalidObjectId;
  engine::ObjectId hand_tool_ = engine::kInvalidObjectId;
  engine::ObjectId hand_character_ = engine::kInvalidObjectId;
  std::string hand_key_;
  bool startup_loaded_ = false;  // start-up step 9 has happened
  bool save_dirty_ = false;
  bool flush_queued_ = false;
  bool refused_on_disk_ = false;  // the file at SAVE_PATH was refused by a load
};

}  // namespace game
