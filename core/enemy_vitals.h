#pragma once
// A creature's vitals: first vitals, hits (counter bonus, level-gap scaling),
// stamina regeneration, the overhead level and health display, and the saved subset.
#include <optional>
#include <string>
#include <string_view>

#include "core/enemy_state.h"
#include "engine/io/json.h"
#include "engine/render/label3d.h"
#include "engine/render/sprite3d.h"
#include "engine/scene/node3d.h"

namespace game {

// The saved subset of a record. A value absent (or unreadable) in the saved form
// stays empty, and restore applies its own fallback for it.
struct VitalsSnapshot {
  std::optional<double> hp;
  std::optional<double> max_hp;
  std::optional<double> stamina;
  std::optional<bool> retreat;
  std::optional<double> last_hit;
  std::optional<bool> reward_claimed;
  std::optional<int> level;

  bool empty() const {
    return !hp && !max_hp && !stamina && !retreat && !last_hit && !reward_claimed && !level;
  }
  // Every key present: a missing record field is written as 0, a missing level as 1.
  engine::Json to_json() const;
  // Checked read: numbers must be finite and are clamped (hp >= 0, max_hp >= 1,
  // stamina 0..100, last_hit 0..3, level 1..50); flags may be stored as 0/1; a
  // wrong type counts as absent. Anything but an object reads as empty.
  static VitalsSnapshot from_json(const engine::Json& data);
};

namespace enemy_vitals {

inline constexpr double DEFAULT_MAXIMUM = 230.0;
inline constexpr double STRIKE_STAMINA = 20.0;
inline constexpr double STAMINA_REGEN = 5.0;  // per second
inline constexpr double MAX_STAMINA = 100.0;
inline constexpr double PROVOKED_TIME = 3.0;  // last_hit after a hit
inline constexpr double COUNTER_BONUS = 1.5;
inline constexpr double MIN_LEVEL_FACTOR = 0.12;
inline constexpr double LEVEL_FACTOR_BASE = 0.68;
inline constexpr double MIN_DISPLAY_SCALE = 1.0;
inline constexpr double MAX_DISPLAY_SCALE = 2.2;
inline constexpr double DEFAULT_VITALS_HEIGHT = 2.1;
inline constexpr float STAMINA_BAR_OFFSET = 0.12f;  // below the health bar
inline constexpr float TITLE_OFFSET = 0.16f;        // above the health bar
inline constexpr float TITLE_RANGE = 60.0f;         // metres from the camera
// The title's text height as a share of the view's height (about 19 px at 648).
inline constexpr float TITLE_SCREEN_SHARE = 0.03f;
inline constexpr int BAR_PIXEL_WIDTH = 100;
inline constexpr int BAR_PIXEL_HEIGHT = 7;
// Nodes and metadata the display relies on.
inline constexpr const char* MODEL_NAME = "FantasyEnemyModel";
inline constexpr const char* VITALS_NAME = "EnemyVitals";
inline constexpr const char* BASE_SCALE_META = "base_scale";
// A collider's offset from the body as built; scaled with the shape, so the
// collider's bottom stays at the body's feet.
inline constexpr const char* BASE_OFFSET_META = "base_offset";
inline constexpr const char* VITALS_HEIGHT_META = "vitals_height";

// First vitals for a record that never received a profile; a record with max_hp is left alone.
void prepare(EnemyState& state, double maximum = DEFAULT_MAXIMUM);
// Takes damage off hp (never below 0; negative or NaN damage counts as 0), marks
// the creature provoked and ends any retreat.
void hit(EnemyState& state, double damage);
// A sword strike: 1.5 times the damage once per recovery window, then the level gap.
// Returns the damage dealt.
double melee_hit(EnemyState& state, double damage, int attacker_level = 50);
// An arrow or a minion's blow: the level gap only. Returns the damage dealt.
double player_hit(EnemyState& state, double damage, int attacker_level);
// The level-gap factor: 0.68 per level the creature stands above the attacker, at least 0.12.
double level_factor(int creature_level, int attacker_level);
double level_scaled_damage(const EnemyState& state, double damage, int attacker_level);
// One step of the vitals' timers. `distance` is accepted for the callers' sake and unused.
void update(EnemyState& state, double delta, double distance);
// Scales the model and colliders by the record's size and refreshes the overhead
// vitals: a child "EnemyVitals" holding the billboard text "Title" (a Label3D
// reading "Lv. %d", constant screen size, grown upward from its position, drawn
// within 60 m) and the billboard bars "Health" and "Stamina" (Sprite3Ds of a white
// 100 x 7 image whose x scale is the share times the size). `title` is accepted
// and not shown. A null body is ignored.
void display(engine::Node3D* body, const EnemyState& state, std::string_view title);

// hp / max_hp clamped to 0..1 (0 without a usable max_hp).
double health_share(const EnemyState& state);

VitalsSnapshot snapshot(const EnemyState& state);
engine::Json snapshot_json(const EnemyState& state);
// Applies a saved snapshot: re-levels to the saved level first (when the record has
// a role), then restores health as a share of the current full health. An empty
// snapshot leaves the record as it is.
void restore(EnemyState& state, const VitalsSnapshot& data);
void restore(EnemyState& state, const engine::Json& data);

}  // namespace enemy_vitals
}  // namespace game
