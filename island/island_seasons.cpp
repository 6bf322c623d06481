// The four seasons on the play clock with their look, and the island's tally of
// gathered resources by local calendar day.
#include <cmath>
#include <cstdio>

#include "core/environment_art.h"
#include "engine/os/os.h"
#include "engine/render/image_io.h"
#include "engine/render/lights.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/scene/scene_tree.h"
#include "island/adventure_growth.h"
#include "island/daily_quests.h"
#include "island/island_survival.h"

namespace game {

namespace {

// One season's look. The tint and snow go to the terrain and to shaders, while the three hex
// strings become the leaf and ground albedo and the sunlight colour.
struct SeasonLook {
  engine::Vec3 tint;
  float snow;
  const char* leaf;
  const char* ground;
  const char* sun;
};

// Indexed by season_index(), so the rows must keep the order of SEASON_NAMES.
constexpr std::array<SeasonLook, 4> kLooks = {{
    {{0.9f, 1.1f, 0.9f}, 0.0f, "#60ae60", "#91a888", "#ffe1b0"},
    {{1.0f, 1.0f, 1.0f}, 0.0f, "#368d51", "#a5a18a", "#fff1c8"},
    {{1.08f, 0.94f, 0.78f}, 0.0f, "#c18a3d", "#ab9271", "#ffd0a0"},
    {{0.85f, 0.95f, 1.05f}, 1.0f, "#9badb0", "#b5c0c4", "#d8e6ff"},
}};

// Walks the whole subtree but writes only where material_override is a ShaderMaterial with a
// season_tint uniform; that one test also decides whether winter_snow is written.
void tint_shaders(engine::Node& n, const SeasonLook& look) {
  if (auto* mi = dynamic_cast<engine::MeshInstance3D*>(&n)) {
    auto* sm = dynamic_cast<engine::ShaderMaterial*>(mi->material_override.get());
    if (sm && sm->has_uniform("season_tint")) {
      sm->set_uniform("season_tint", look.tint);
      sm->set_uniform("winter_snow", look.snow);
    }
  }
  for (const auto& c : n.children()) tint_shaders(*c, look);
}

}  // namespace

int IslandSurvival::season_index() const {
  return Survival::season_index(game ? game->weather_time : 0.0);
}

std::string IslandSurvival::season_name() const { return SEASON_NAMES[std::size_t(season_index())]; }

std::string IslandSurvival::season_status() const {
  const double clock = game ? game->weather_time : 0.0;
  const int index = season_index();
  // Whole seconds left, counting from the full length down to 1, so the display does not reach
  // 00:00. With a 1200-second season, a clock of 1270.5 gives 1200 - 70 = 1130, printed as 18:50.
  const int left = int(SEASON_SECONDS) - int(std::floor(std::fmod(clock, SEASON_SECONDS)));
  char text[96];
  std::snprintf(text, sizeof text, "%s | %s in %02d:%02d", SEASON_NAMES[std::size_t(index)],
                SEASON_NAMES[std::size_t((index + 1) % 4)], left / 60, left % 60);
  return text;
}

void IslandSurvival::apply_season() {
  const int index = season_index();
  // The physics step calls this repeatedly, so the scene walk and the message must run only on a
  // change. last_season starts at -1, which makes the first call paint and announce the current
  // season.
  if (index == last_season) return;
  last_season = index;
  const SeasonLook& look = kLooks[std::size_t(index)];
  if (EnvironmentArt* art = game ? game->terrain() : nullptr) {
    art->season_tint = look.tint;
    art->winter_snow = look.snow;
    if (art->leaf) art->leaf->albedo = engine::color_hex(look.leaf);
    if (art->ground) art->ground->albedo = engine::color_hex(look.ground);
    if (auto* sun = art->find_child_of<engine::DirectionalLight3D>("MorningSun", true))
      sun->light_color = engine::color_hex(look.sun);
  }
  if (engine::SceneTree* t = tree(); t && t->current_scene()) tint_shaders(*t->current_scene(), look);
  if (game) game->tell(std::string(SEASON_NAMES[std::size_t(index)]) + SEASON_ARRIVAL);
}

std::string IslandSurvival::today() {
  const engine::CalendarDate d = engine::os().local_date();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

void IslandSurvival::reset_daily_tasks() {
  const std::string now = today();
  // The test is for a different date, not a later one, so a calendar set back clears the counts
  // too.
  if (daily_date == now) return;
  daily_date = now;
  // The keys must survive the reset, because record_task() counts only the kinds it finds in this
  // map. total_counts is left alone.
  for (auto& [key, count] : daily_counts) count = 0;
}

void IslandSurvival::record_task(const std::string& kind, int amount) {
  // The daily quests' record comes first, for every kind.
  if (game && game->daily_quests) game->daily_quests->record(kind, amount);
  // Rolls the day over before counting, so the first gain after midnight falls in the new day.
  reset_daily_tasks();
  std::string key = kind;
  for (const char* m : MINERALS)
    if (kind == m) key = "ore";
  auto daily = daily_counts.find(key);
  if (daily == daily_counts.end() || amount <= 0) return;
  daily->second += amount;
  // Receives the original kind, not the tally key: 3 "gold" is reported as "gold" but adds 3 to
  // "ore" in both tallies.
  if (game && game->adventure) game->adventure->season_event(kind, amount);
  total_counts[key] += amount;
}

}  // namespace game
