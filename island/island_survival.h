#pragma once
// The island layer: the living things of the starting island outside the streamed
// world (nine creatures and the wolf, in the shared enemy list the hunter packs also
// fill), the reef fish and the sea with its corals and sign, the one-shot world
// effects and their generated sounds, the seasons and their look, the resource
// tallies, and the island's save section "island".
//
// A child of the controller at the origin, so its local positions are world ones.
// The topics live in file pairs sharing this header: island_survival.cpp (set-up,
// the fixed step and the controller's queries), island_wildlife.cpp (creatures,
// strike, reward), island_sea.cpp (sea, corals, sign, fish, sea harvest),
// island_effects.cpp (effects and sounds), island_seasons.cpp (seasons and
// tallies), island_save.cpp (the save section and the camp migration),
// island_building.cpp (the piece palette, placement, construction, plots and the
// ground), island_panel.cpp (the "HOME & DESIGN" panel and the placement hint
// and controls), island_camp.cpp (camp designs, stages, the home and visits) and
// camp_download.cpp (the optional download of a newer design catalogue).
//
// The builder form: an instance made without setup() and kept out of the scene
// draws camp pieces for previews. Its constructor builds, plays and sends nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enemy_state.h"
#include "core/level_plot.h"
#include "core/survival.h"
#include "engine/io/json.h"
#include "island/building_record.h"
#include "engine/scene/node3d.h"

namespace engine {
class AudioStreamPlayer;
class Texture;
namespace net {
class HttpRequest;
struct HttpResponse;
}  // namespace net
class Label3D;
namespace ui {
class Button;
class Control;
class CanvasLayer;
class Label;
class PanelContainer;
class ScrollContainer;
class VBoxContainer;
}  // namespace ui
namespace audio {
class AudioStream;
}
}  // namespace engine

namespace game {

class IslandSurvival : public engine::Node3D, public IslandQueries, public SaveSection, public MenuPanel {
  VM_NODE_CLASS(IslandSurvival)
public:
  // Creatures.
  static constexpr int CREATURE_COUNT = 9;
  static constexpr int WOLF_INDEX = 9;
  static constexpr double STRIKE_MARGIN = 0.45;
  static constexpr int DEFAULT_REWARD = 8, COBALT_REWARD = 25;
  // Fish and the sea.
  static constexpr int FISH_COUNT = 18;
  static constexpr int CORAL_COUNT = 35;
  static constexpr double FISH_REACH = 1.8;
  static constexpr double FISH_RESPAWN = 90.0;
  static constexpr double FISH_COOLDOWN = 0.6;
  static constexpr double FISH_CEILING = -0.8;
  static constexpr double FISH_FLOOR_GAP = 0.6;
  static constexpr float SEA_LEVEL = -0.35f;
  static constexpr const char* SEA_SHADER = "data/shaders/sea_surface.glsl";
  // Sounds.
  static constexpr int SAMPLE_RATE = 22050;
  static constexpr double EFFECT_SECONDS = 0.25, OCEAN_SECONDS = 8.0;
  static constexpr float EFFECT_DB = -12.0f, OCEAN_DB = -27.0f;
  static constexpr int EFFECT_VOICES = 4;
  static constexpr double SOUND_RANGE = 40.0;
  static constexpr std::array<std::pair<const char*, double>, 4> SOUND_KINDS = {
      {{"mine", 1600.0}, {"hit", 95.0}, {"gather", 650.0}, {"build", 220.0}}};
  // Seasons.
  static constexpr double SEASON_SECONDS = Survival::SEASON_SECONDS;
  static constexpr std::array<const char*, 4> SEASON_NAMES = {"Spring", "Summer", "Autumn", "Winter"};
  static constexpr const char* SEASON_ARRIVAL = " has arrived. Seasons change every 20 minutes of active play.";
  // The save section.
  static constexpr int MAX_PLOTS = 64, MAX_BUILDINGS = 128;
  static constexpr int MAX_MATERIAL = 9'999'999;
  static constexpr double MAX_COORDINATE = 1998.0;
  static constexpr const char* MINERALS[] = {"gold", "diamond", "ruby", "sapphire", "emerald"};
  // Building.
  static constexpr double BUILD_REACH = 16.0;
  static constexpr double BUILD_AREA = 1900.0;
  static constexpr double PIECE_SPACING = 3.9;
  static constexpr double TARGET_AHEAD = 6.0, TARGET_GRID = 4.0;
  static constexpr int UNLOCK_PRICE = 30;
  static constexpr int LAYER = 110;

  IslandSurvival();

  void setup(Survival& game);

  // The controller's queries.
  int camp_level() const override { return camp_level_; }
  bool home_visited() const override { return home_visited_; }
  bool has_roof(const engine::Vec3& point) const override;
  bool near_building(std::string_view kind, const engine::Vec3& point, double distance) const override;
  void effect(const engine::Vec3& point, const std::string& text, std::string_view kind = "hit") override;

  // Effects and sounds.
  void play_effect_sound(const engine::Vec3& point, std::string_view kind) override;
  void apply_audio_state();
  void set_focus(bool focused);
  // A generated clip's samples: the effect tone at `frequency`, or the ocean loop.
  static std::vector<std::int16_t> effect_samples(double frequency);
  static std::vector<std::int16_t> ocean_samples();

  // Creatures.
  bool strike();
  void reward_enemy(EnemyState& record, bool grant_combat_xp = true);
  // The record at `index`, or null when the index is outside the list.
  EnemyState* enemy_at(int index);
  // Bodies of the records a sword or a map may reach: alive and not a disabled pack member.
  bool targetable(const EnemyState& record) const;
  void step_creatures(double delta);

  // Fish and the sea.
  bool harvest_sea();
  void step_fish(double delta);
  // A fish's height: `y` kept at least 0.6 m over the floor and at most -0.8.
  static double fish_height(double y, double floor);
  // Food from the valley's fruit and fish, also counted as the "fish" season event.
  void add_food(int amount);

  // Seasons and tallies.
  int season_index() const;
  std::string season_name() const;
  std::string season_status() const;
  void apply_season();
  void record_task(const std::string& kind, int amount) override;
  int material(std::string_view kind) const override;
  void add_material(std::string_view kind, int amount) override;
  double camp_rotation() const override { return camp_rotation_; }
  double camp_angle(std::string_view group) const override;
  int camp_custom(std::string_view kind) const override;
  void reset_daily_tasks();
  static std::string today();

  // Camp designs, stages and the home.
  static constexpr double HOME_RADIUS = 12.0;      // home pieces lie this near the site
  static constexpr double REACH_CAMP = 15.0;       // walking this near marks the home visited
  static constexpr double VISIT_LIFT = 1.5, VISIT_PITCH = -0.45;
  static constexpr int CARD_COLUMNS = 3;
  static constexpr int CAMP_PIECES = 10;            // room a stage needs in the piece limit
  static constexpr double ROCK_CLEARING = 9.0;      // rocks this near the site are put away
  static constexpr double SAME_PLOT = 0.1;          // a plot this near a site is that site's
  static constexpr const char* DESIGNS_PATH = "/camp_designs.json";
  static constexpr double DESIGNS_TIMEOUT = 8.0;
  static constexpr std::size_t DESIGNS_BODY_LIMIT = 262144;
  std::optional<engine::Vec3> built_camp_site() const override;
  engine::Vec3 unified_camp_site() const override;
  void visit_camp() override;
  // Rebuilds the design cards under `design_grid` (when the island panel gave one);
  // first offers the selected design again when the list no longer holds it.
  void refresh_design_picker();
  // The cards' padlocks and disabled states at this balance.
  void update_design_cards(int points);
  // A design card was pressed.
  void choose_design(std::size_t index);
  // Stages: buy and build the next one; build one stage, piece or shelter at an
  // offset of the camp frame (no cost, no rules).
  bool auto_upgrade_camp();
  void build_camp_stage(int stage);
  void auto_piece(const std::string& kind, const engine::Vec3& offset, double piece_angle = 0.0);
  void auto_shelter(const engine::Vec3& offset);
  // The price of the next stage (the last stage's once complete).
  int stage_price() const;
  // Moves and turns the whole home onto `point` by `angle`.
  bool relocate_home(const engine::Vec3& point);
  bool is_home_piece(const BuildingRecord& record) const;
  // Clears the ground at the camp site: the ground rebuilt, rocks near it put away.
  void prepare_unified_camp();
  // The camp's rows in the island panel, and their state at this frame.
  void build_camp_rows();
  void refresh_camp_rows();
  // The download of a newer catalogue: where it goes, the request, and its reply.
  static std::string designs_url();
  void request_designs();
  void take_designs(const engine::net::HttpResponse& reply);

  // The save section.
  std::string_view save_key() const override { return "island"; }
  engine::Json export_state() const override;
  void restore(const engine::Json& data) override;
  void migrate_unified_camp(engine::Json& section) const;

  // Building: palette, placement, construction, plots and ground (island_building.cpp).
  void start_placement(const std::string& kind, bool preview_locked = true);
  void placement_action();
  bool confirm_placement();
  void cancel_placement();
  // A quarter turn of the preview, kept within 0..2 pi.
  void rotate_placement();
  // Why `kind` cannot stand at `point` turned by `piece_angle` (the current `angle`
  // when not given); empty when it can.
  std::string placement_problem(std::string_view kind, const engine::Vec3& point) const;
  std::string placement_problem(std::string_view kind, const engine::Vec3& point, double piece_angle) const;
  // Pays and builds one piece, tested and built with the same angle.
  bool construct(std::string_view kind, const engine::Vec3& point);
  bool construct(std::string_view kind, const engine::Vec3& point, double piece_angle);
  // The ground mesh rebuilt, then the scenery around one plot cleared.
  void rebuild_ground(const engine::Vec3& point);
  // Appends a plot and hands the list to the terrain (the caller tests the limit).
  void add_plot(const engine::Vec3& point);
  // Draws a record as a new child of the island and returns its root (no checks,
  // no cost); the caller keeps it in the record.
  engine::Node3D* build_visual(const BuildingRecord& record);
  // Appends a record and draws it.
  BuildingRecord& add_building(BuildingRecord record);
  // Redraws piece i in place (a new colour, floor or design).
  void redraw(std::size_t i);
  // The root of piece i's visuals, or null.
  engine::Node3D* building_node(std::size_t i) const;
  // A solid box under `parent`: a mesh with a static body of its shape.
  engine::Node3D* solid(engine::Node3D* parent, const engine::Vec3& centre, const engine::Vec3& size,
                        const engine::Color& colour);
  engine::Vec3 target() const;
  void explain(const std::string& message);
  int construction_skill() const;
  void step_farms(double delta);
  // The preview's tint after the rules: green when allowed, red when refused.
  static constexpr engine::Color PREVIEW_ALLOWED{0.2f, 0.95f, 0.6f, 0.55f};
  static constexpr engine::Color PREVIEW_REFUSED{1.0f, 0.28f, 0.2f, 0.55f};

  // The home's part of the placement ("home", "move_home"), the camp's: its rules,
  // its preview under `root`, and its confirm.
  std::string home_problem(const engine::Vec3& point, bool moving = false) const;
  void build_home_preview(engine::Node3D& root, bool moving);
  bool confirm_home(bool moving);

  // The island panel (island_panel.cpp).
  void toggle();
  bool panel_open() const override;
  void close_panel() override;
  // Fits the placement hint and controls to the current state.
  void update_placement_ui();

  Survival* game = nullptr;
  std::vector<EnemyState> enemies;
  std::vector<engine::Node3D*> fish;
  engine::Node3D* sea = nullptr;
  std::vector<engine::Node3D*> corals;
  engine::Label3D* sign = nullptr;
  double elapsed = 0.0;
  std::map<std::string, int> materials{{"planks", 0}, {"blocks", 0}, {"food", 2}};
  bool muted = false;
  bool audio_suspended = false;
  engine::AudioStreamPlayer* ambience = nullptr;
  std::map<std::string, engine::AudioStreamPlayer*, std::less<>> effect_players;
  int last_season = -1;
  std::string daily_date;
  std::map<std::string, int> daily_counts{{"wood", 0}, {"herb", 0}, {"ore", 0}};
  std::map<std::string, int> total_counts{{"wood", 0}, {"herb", 0}, {"ore", 0}};
  // Saved camp values the building slice uses; carried through saves meanwhile.
  engine::Json camp_custom_ = engine::Json::object();
  engine::Json camp_angles_ = engine::Json::object();
  std::vector<engine::Json> camp_designs;
  engine::Json selected_design = engine::Json::object();
  // Where the island panel wants the design cards; null until it exists.
  engine::ui::Control* design_grid = nullptr;
  engine::net::HttpRequest* design_request = nullptr;
  // A card pressed once the camp exists: the camp editor's design purchase, set by
  // the editor; nothing happens while unset.
  std::function<void(const engine::Json&)> on_switch_design;
  // A card's picture of the design's first shelter, from the design previews; the
  // cards show no picture while unset.
  std::function<std::shared_ptr<engine::Texture>(const engine::Json&)> design_thumbnail;
  bool custom_camp_site = false;
  double camp_rotation_ = 0.0;
  engine::Vec3 auto_camp_site{0.0f};
  bool sentinel_defeated = false;
  double hunger = 100.0, thirst = 100.0;
  std::vector<LevelPlot> plots;
  std::vector<BuildingRecord> buildings;
  int camp_level_ = 0;
  bool home_visited_ = false;

  // Placement state.
  bool placing = false;
  std::string selected;
  double angle = 0.0;
  engine::Vec3 context_target{0.0f};
  bool has_context_target = false;
  engine::ObjectId preview = engine::kInvalidObjectId;
  // The nodes a home move hid, shown again by a cancel when they still exist.
  std::vector<engine::ObjectId> hidden_for_move;
  std::string build_feedback;
  // The problem the preview last showed (empty: allowed).
  std::string preview_problem;

  // Interface: the island's layer with the panel, and the placement hint and controls.
  engine::ui::CanvasLayer* interface_layer = nullptr;
  engine::ui::PanelContainer* panel = nullptr;
  engine::ui::Label* info_label = nullptr;
  engine::ui::Label* feedback_label = nullptr;
  engine::ui::Label* home_label = nullptr;
  engine::ui::ScrollContainer* scroll = nullptr;
  // The panel's list: design cards, floor cards, upgrade, Move, visit, help line.
  engine::ui::VBoxContainer* rows = nullptr;
  engine::ui::PanelContainer* hint_box = nullptr;
  engine::ui::Label* hint_label = nullptr;
  engine::ui::Control* placement_row = nullptr;
  engine::ui::Button* place_button = nullptr;
  engine::ui::Button* rotate_button = nullptr;
  engine::ui::Button* materials_button = nullptr;
  engine::ui::Button* cancel_button = nullptr;

protected:
  void _physics_process(double delta) override;
  void _process(double delta) override;
  void _unhandled_input(engine::InputEvent& event) override;

private:
  void step_camp();
  // Rocks less than 9 m from the camp site: off collision, their meshes hidden.
  void put_away_camp_rocks();
  void build_creatures();
  void build_wolf();
  void build_sea();
  void build_sounds();
  engine::Node3D* creature_body(const engine::Vec3& at, float radius, float height, float centre);
  void show_body(const EnemyState& record, bool alive);
  void float_text(const engine::Vec3& point, const std::string& text, bool hit);
  void ring(const engine::Vec3& point, bool hit);
  // Building.
  void build_preview();
  void tint_preview(const engine::Color& colour);
  // Scenery within 12 m of any of the plots hidden, in one pass over the terrain.
  void clear_scenery_around(const std::vector<engine::Vec3>& points);
  void clear_buildings();
  bool protected_spot(const engine::Vec3& point) const;
  // The island panel.
  void build_panel();
  void build_placement_ui();
  void refresh_panel();
  void show_placement_controls();

  struct Fading {
    engine::ObjectId node;
    double age;
    double life;
    bool text;
    engine::Vec3 start;
  };
  std::vector<Fading> fading_;
  engine::ObjectId design_cards_ = engine::kInvalidObjectId;
  engine::ui::Button* upgrade_button_ = nullptr;
  engine::ui::Button* move_button_ = nullptr;
  engine::ui::Button* visit_button_ = nullptr;
};

}  // namespace game
