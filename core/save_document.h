#pragma once
// The local save document: one JSON object with "version" 1, the controller's own
// keys and one section per stateful module.
//
// This file owns the document's format: it parses a document (refusing it whole
// when it is not an object of the right version), reads the controller's keys
// into `ControllerKeys` with every type check, clamp and cap, and writes them
// back. It knows nothing of the scene: the controller applies what was read, in
// its load order, and hands the module sections to the modules.
//
// Every number goes through the checked readers of engine/io/json.h: a value of
// the wrong type or a non-finite number counts as absent, every number is
// clamped below and above (so no conversion can overflow), and lists are capped.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/json.h"
#include "engine/math/transform.h"

namespace game::save_document {

using engine::Json;

constexpr int VERSION = 1;

// The controller's eleven inventory kinds, in the document's order.
inline constexpr std::array<const char*, 11> INVENTORY_KEYS = {
    "gold", "diamond", "ruby", "sapphire", "jade", "wood", "herb", "hide", "medicine", "keys", "tree_seeds"};
inline constexpr std::array<const char*, 4> SKILLS = {"mining", "combat", "survival", "stamina"};

// Upper caps for numbers from a document. Far beyond any real game, low enough that
// sums and conversions to int stay exact.
constexpr std::int64_t MAX_COUNT = 1'000'000'000;
constexpr double MAX_XP = 1.0e9;
constexpr double MAX_PLAY_CLOCK = 1.0e9;  // seconds of play, about 31 years
constexpr double MAX_ANIMAL_HEALTH = 1.0e6;
constexpr double MAX_PINE_AGE = 1'000'000.0;
constexpr double MAX_ANGLE = 1.0e6;
constexpr double WORLD_LIMIT = 1998.0;
constexpr std::size_t STARTER_SPOTS = 12;  // deposits and pickups
constexpr std::size_t MAX_PLANTED_TREES = 1024;

struct DepositSave {
  int remaining = 16;  // 0..16
  bool operator==(const DepositSave&) const = default;
};

struct GatherSave {
  bool collected = false;  // collected, or saved as not visible
  bool operator==(const GatherSave&) const = default;
};

struct PineSave {
  double x = 0.0, z = 0.0, age = 0.0, angle = 0.0;
  bool felled = false;
  bool operator==(const PineSave&) const = default;
};

// The saved subset of a creature record: exactly these seven keys.
struct VitalsSave {
  double hp = 0.0, max_hp = 0.0, stamina = 0.0, last_hit = 0.0;
  bool retreat = false, reward_claimed = false;
  int level = 1;
  bool operator==(const VitalsSave&) const = default;
};

// The chapter goals as saved, with the older names kept apart so the loader can map them.
struct QuestFlags {
  bool gold = false, diamond = false, ruby = false, copper = false, iron = false;
  bool operator==(const QuestFlags&) const = default;
};

// The controller's keys of one document. When read, an optional that is empty
// means "absent or of the wrong type" where the loader keeps the current value.
struct ControllerKeys {
  std::array<std::optional<std::int64_t>, INVENTORY_KEYS.size()> inventory{};
  std::int64_t legacy_copper = 0;  // older documents' kinds, added to gold and diamond
  std::int64_t legacy_iron = 0;
  std::array<double, SKILLS.size()> xp{};
  std::optional<int> pickaxe, sword, armor;
  double health = 100.0;
  double warmth = 100.0;
  bool shelter = false;
  // Missing key: the start point. Malformed: empty (the player stays where it is).
  std::optional<engine::Vec3> position = engine::Vec3(0.0f, 2.0f, 5.0f);
  int animal_level = 1;
  std::vector<DepositSave> deposits;  // at most STARTER_SPOTS
  std::vector<GatherSave> gathers;    // at most STARTER_SPOTS
  std::optional<VitalsSave> animal_vitals;
  double animal_health = 60.0;
  double weather_time = 0.0;
  double stamina = 100.0;
  QuestFlags quest_mined;
  std::int64_t boars_defeated = 0;
  bool chapter_complete = false;
  std::vector<PineSave> planted_trees;  // at most MAX_PLANTED_TREES

  bool operator==(const ControllerKeys&) const = default;
};

enum class Refusal { None, NotJson, NotObject, WrongVersion };

struct Parsed {
  Json document;  // an object with "version" 1 when `refusal` is None
  Refusal refusal = Refusal::None;
  bool ok() const { return refusal == Refusal::None; }
};

// Parses a document's text; refuses it whole when it is not JSON (or nests too
// deep), not an object, or its "version" read as a whole number is not 1.
Parsed parse(std::string_view text);

// Reads the controller's keys of an accepted document.
ControllerKeys read_controller_keys(const Json& document);

// Writes the controller's keys into `document` (an object). Every key is written;
// an empty optional in `keys` is written as its start value.
void write_controller_keys(const ControllerKeys& keys, Json& document);

// The seven-key snapshot form of a record's vitals.
Json vitals_to_json(const VitalsSave& v);
std::optional<VitalsSave> read_vitals(const Json& value);

}  // namespace game::save_document
