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
// tallies) and island_save.cpp (the save section and the camp migration).
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/enemy_state.h"
#include "core/level_plot.h"
#include "core/survival.h"
#include "engine/io/json.h"
#include "engine/scene/node3d.h"

namespace engine {
class AudioStreamPlayer;
class Label3D;
namespace audio {
class AudioStream;
}
}  // namespace engine

namespace game {

class IslandSurvival : public engine::Node3D, public IslandQueries, public SaveSection {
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
  const engine::Json* selected_design() const override { return &camp_design; }
  engine::Json* building_record(int index) override;
  void reset_daily_tasks();
  static std::string today();

  // The save section.
  std::string_view save_key() const override { return "island"; }
  engine::Json export_state() const override;
  void restore(const engine::Json& data) override;
  void migrate_unified_camp(engine::Json& section) const;

  Survival* game = nullptr;
  std::vector<EnemyState> enemies;
  std::vector<engine::Node3D*> fish;
  engine::Node3D* sea = nullptr;
  std::vector<engine::Node3D*> corals;
  engine::Label3D* sign = nullptr;
  double elapsed = 0.0;
  std::map<std::string, int> materials{{"planks", 0}, {"blocks", 0}, {"food", 0}};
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
  engine::Json camp_design = engine::Json::object();
  bool custom_camp_site = false;
  double camp_rotation_ = 0.0;
  engine::Vec3 auto_camp_site{0.0f};
  bool sentinel_defeated = false;
  double hunger = 100.0, thirst = 100.0;
  std::vector<LevelPlot> plots;
  engine::Json buildings = engine::Json::array();
  int camp_level_ = 0;
  bool home_visited_ = false;

protected:
  void _physics_process(double delta) override;
  void _process(double delta) override;

private:
  void build_creatures();
  void build_wolf();
  void build_sea();
  void build_sounds();
  engine::Node3D* creature_body(const engine::Vec3& at, float radius, float height, float centre);
  void show_body(const EnemyState& record, bool alive);
  void float_text(const engine::Vec3& point, const std::string& text, bool hit);
  void ring(const engine::Vec3& point, bool hit);

  struct Fading {
    engine::ObjectId node;
    double age;
    double life;
    bool text;
    engine::Vec3 start;
  };
  std::vector<Fading> fading_;
};

}  // namespace game
