/*
 * Converts between the JSON save text and the plain structs the controller loads from and saves
 * to. Text first passes `parse`, whose accepted document goes to `read_controller_keys`; saving
 * runs the other way through `write_controller_keys`, which fills an object the caller supplies.
 * Both directions use the same key names and share the vitals helpers, so a key renamed on one
 * side must be renamed on the other. Nothing is kept between calls.
 */
#include "core/save_document.h"

#include <algorithm>

namespace game::save_document {

using engine::as_array;
using engine::find_key;
using engine::read_array;
using engine::read_bool;
using engine::read_int;
using engine::read_int64;
using engine::read_object;
using engine::read_real;

Parsed parse(std::string_view text) {
  // Starts with `Refusal::None`, so each early return below has to set a reason, or the caller
  // would take an empty document as accepted.
  Parsed out;
  // A single number too large for a double counts as that value missing.
  auto parsed = engine::parse_json(text, engine::kJsonMaxDepth, engine::kJsonMaxTreeBytes, engine::JsonOverflow::AsNull);
  if (!parsed) {
    out.refusal = Refusal::NotJson;
    return out;
  }
  if (!parsed->is_object()) {
    out.refusal = Refusal::NotObject;
    return out;
  }
  // 1.0 reads as 1; a missing or non-numeric version reads as 0.
  if (read_int(*parsed, "version", 0) != VERSION) {
    out.refusal = Refusal::WrongVersion;
    return out;
  }
  out.document = std::move(*parsed);
  return out;
}

Json vitals_to_json(const VitalsSave& v) {
  Json j = Json::object();
  j["hp"] = v.hp;
  j["max_hp"] = v.max_hp;
  j["stamina"] = v.stamina;
  j["retreat"] = v.retreat;
  j["last_hit"] = v.last_hit;
  j["reward_claimed"] = v.reward_claimed;
  j["level"] = v.level;
  return j;
}

std::optional<VitalsSave> read_vitals(const Json& value) {
  // An empty object counts as no record at all; otherwise `{}` would come back as a creature with
  // 0 hp and 0 max_hp.
  if (!value.is_object() || value.empty()) return std::nullopt;
  VitalsSave v;
  v.max_hp = read_real(value, "max_hp", 0.0, 0.0, MAX_ANIMAL_HEALTH);
  v.hp = read_real(value, "hp", 0.0, 0.0, MAX_ANIMAL_HEALTH);
  v.stamina = read_real(value, "stamina", 0.0, 0.0, 1.0e6);
  v.last_hit = read_real(value, "last_hit", 0.0, 0.0, MAX_PLAY_CLOCK);
  // Older files stored these flags as 0/1.
  v.retreat = engine::read_bool_lenient(value, "retreat", false);
  v.reward_claimed = engine::read_bool_lenient(value, "reward_claimed", false);
  v.level = read_int(value, "level", 1, 1, 50);
  return v;
}

ControllerKeys read_controller_keys(const Json& doc) {
  ControllerKeys k;
  const Json& inv = read_object(doc, "inventory");
  for (std::size_t i = 0; i < INVENTORY_KEYS.size(); ++i) {
    const Json* v = find_key(inv, INVENTORY_KEYS[i]);
    if (v && v->is_number()) {
      // The fallback -1 lies outside the clamp range, so it can only mean an unreadable number: a
      // saved -5 is clamped to 0 and stored, while an unreadable one leaves the slot empty.
      std::int64_t n = engine::as_int64(*v, -1, 0, MAX_COUNT);
      if (n >= 0) k.inventory[i] = n;
    }
  }
  k.legacy_copper = read_int64(inv, "copper", 0, 0, MAX_COUNT);
  k.legacy_iron = read_int64(inv, "iron", 0, 0, MAX_COUNT);

  const Json& xp = read_object(doc, "xp");
  for (std::size_t i = 0; i < SKILLS.size(); ++i) k.xp[i] = read_real(xp, SKILLS[i], 0.0, 0.0, MAX_XP);

  const Json& eq = read_object(doc, "equipment");
  // Gives an empty optional for a missing or non-numeric rank and clamps the rest to lo..5, so 9
  // becomes 5. The fallback -1 is below both lower bounds used here, which keeps armor rank 0 a
  // real value.
  auto rank = [&](const char* key, int lo) -> std::optional<int> {
    const Json* v = find_key(eq, key);
    if (!v || !v->is_number()) return std::nullopt;
    int r = engine::as_int(*v, -1, lo, 5);
    return r >= lo ? std::optional<int>(r) : std::nullopt;
  };
  k.pickaxe = rank("pickaxe", 1);
  k.sword = rank("sword", 1);
  k.armor = rank("armor", 0);

  k.health = read_real(doc, "health", 100.0, 1.0, 100.0);
  k.warmth = read_real(doc, "warmth", 100.0, 0.0, 100.0);
  k.shelter = read_bool(doc, "shelter", false);

  // `place` is assigned even when it stayed empty, because `k.position` already holds the start
  // point and a malformed entry has to clear it. An x of 5000 is clamped to 1998.
  if (const Json* p = find_key(doc, "position")) {
    std::optional<engine::Vec3> place;
    if (p->is_array() && p->size() == 3 &&
        std::all_of(p->begin(), p->end(), [](const Json& e) { return e.is_number(); })) {
      const double x = engine::as_real((*p)[0], 0.0, -WORLD_LIMIT, WORLD_LIMIT);
      const double y = engine::as_real((*p)[1], 2.0, -100.0, 200.0);
      const double z = engine::as_real((*p)[2], 5.0, -WORLD_LIMIT, WORLD_LIMIT);
      place = engine::Vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    }
    k.position = place;
  }

  k.animal_level = read_int(doc, "animal_level", 1, 1, 5);

  // No entry is skipped here or in `gathers`, so an element's index stays that of its entry in the
  // document.
  for (const Json& e : read_array(doc, "deposits", STARTER_SPOTS))
    k.deposits.push_back({read_int(e, "remaining", 16, 0, 16)});
  // Either key can mark a pickup as taken: "collected" false with "visible" false still reads as
  // collected.
  for (const Json& e : read_array(doc, "gathers", STARTER_SPOTS))
    k.gathers.push_back({read_bool(e, "collected", false) || !read_bool(e, "visible", true)});

  if (const Json* v = find_key(doc, "animal_vitals")) k.animal_vitals = read_vitals(*v);
  k.animal_health = read_real(doc, "animal_health", 60.0, 0.0, MAX_ANIMAL_HEALTH);

  k.weather_time = read_real(doc, "weather_time", 0.0, 0.0, MAX_PLAY_CLOCK);
  k.stamina = read_real(doc, "stamina", 100.0, 0.0, 100.0);

  const Json& q = read_object(doc, "quest_mined");
  // Filled by position, so the order must follow the members of `QuestFlags`; two swapped flags
  // would still compile.
  k.quest_mined = {read_bool(q, "gold", false), read_bool(q, "diamond", false), read_bool(q, "ruby", false),
                   read_bool(q, "copper", false), read_bool(q, "iron", false)};
  k.boars_defeated = read_int64(doc, "boars_defeated", 0, 0, MAX_COUNT);
  k.chapter_complete = read_bool(doc, "chapter_complete", false);

  for (const Json& e : read_array(doc, "planted_trees", MAX_PLANTED_TREES)) {
    if (!e.is_object()) continue;
    k.planted_trees.push_back({read_real(e, "x", 0.0, -WORLD_LIMIT, WORLD_LIMIT),
                               read_real(e, "z", 0.0, -WORLD_LIMIT, WORLD_LIMIT),
                               read_real(e, "age", 0.0, 0.0, MAX_PINE_AGE),
                               read_real(e, "angle", 0.0, -MAX_ANGLE, MAX_ANGLE), read_bool(e, "felled", false)});
  }
  return k;
}

// Replaces only the keys named below and leaves others in `doc` alone, so module sections already
// there survive.
void write_controller_keys(const ControllerKeys& k, Json& doc) {
  // Start counts in the order of `INVENTORY_KEYS`: the single 1 belongs to "medicine". A kind
  // added there without a value here would start at 0.
  static const std::array<std::int64_t, INVENTORY_KEYS.size()> start = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  Json inv = Json::object();
  for (std::size_t i = 0; i < INVENTORY_KEYS.size(); ++i) inv[INVENTORY_KEYS[i]] = k.inventory[i].value_or(start[i]);
  doc["inventory"] = std::move(inv);

  Json xp = Json::object();
  for (std::size_t i = 0; i < SKILLS.size(); ++i) xp[SKILLS[i]] = k.xp[i];
  doc["xp"] = std::move(xp);

  doc["equipment"] = {{"pickaxe", k.pickaxe.value_or(1)}, {"sword", k.sword.value_or(1)}, {"armor", k.armor.value_or(0)}};
  doc["health"] = k.health;
  doc["warmth"] = k.warmth;
  doc["shelter"] = k.shelter;
  doc["position"] = engine::vec3_to_json(k.position.value_or(engine::Vec3(0.0f, 2.0f, 5.0f)));
  doc["animal_level"] = k.animal_level;

  Json deposits = Json::array();
  // "timer" is a constant that `read_controller_keys` does not read back; the same holds for
  // "animal_timer" below.
  for (const DepositSave& d : k.deposits) deposits.push_back({{"remaining", d.remaining}, {"timer", 0.0}});
  doc["deposits"] = std::move(deposits);
  Json gathers = Json::array();
  for (const GatherSave& g : k.gathers)
    gathers.push_back({{"visible", !g.collected}, {"timer", 0.0}, {"collected", g.collected}});
  doc["gathers"] = std::move(gathers);

  // Without vitals the key is not touched, so one already in `doc` stays.
  if (k.animal_vitals) doc["animal_vitals"] = vitals_to_json(*k.animal_vitals);
  doc["animal_health"] = k.animal_health;
  doc["animal_timer"] = 0.0;
  doc["weather_time"] = k.weather_time;
  doc["stamina"] = k.stamina;
  // The copper and iron flags are not written; what they stand for must be merged into the other
  // flags before saving.
  doc["quest_mined"] = {{"gold", k.quest_mined.gold}, {"diamond", k.quest_mined.diamond}, {"ruby", k.quest_mined.ruby}};
  doc["boars_defeated"] = k.boars_defeated;
  doc["chapter_complete"] = k.chapter_complete;

  Json pines = Json::array();
  for (const PineSave& p : k.planted_trees)
    pines.push_back({{"x", p.x}, {"z", p.z}, {"age", p.age}, {"angle", p.angle}, {"felled", p.felled}});
  doc["planted_trees"] = std::move(pines);
}

}  // namespace game::save_document
