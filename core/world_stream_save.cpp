// The streamed world's change record and its save section "world".
#include <charconv>
#include <cstdlib>

#include "core/world_stream.h"

namespace game {

namespace {

// A whole number of the text, within lo..hi, or nothing.
std::optional<int> small_int(std::string_view text, int lo, int hi) {
  // The longest number accepted anywhere here is "-20", so longer text can be refused before
  // parsing.
  if (text.empty() || text.size() > 4) return std::nullopt;
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The parse must use up the whole text, so "3x" is refused although it starts with a number.
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
  // "+1", "01" and "-0" are not keys the game writes.
  if (text != std::to_string(v)) return std::nullopt;
  return v;
}

enum class KeyKind { None, Ore, Defeat, Vitals };

// What a saved key names: the three forms of the record, for a cell the world builds.
KeyKind classify(std::string_view key) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Stopping at six parts bounds the work on a long key; six is already too many and is refused
  // below.
  while (parts.size() < 6) {
    const std::size_t colon = key.find(':', start);
    parts.push_back(key.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 3 || parts.size() > 5) return KeyKind::None;
  const auto cx = small_int(parts[0], -WorldStream::MAX_CELL, WorldStream::MAX_CELL);
  const auto cz = small_int(parts[1], -WorldStream::MAX_CELL, WorldStream::MAX_CELL);
  // Cell 0:0 is refused along with cells out of range.
  if (!cx || !cz || (*cx == 0 && *cz == 0)) return KeyKind::None;
  const bool vitals = parts.back() == "vitals";
  // The number of parts without the suffix, so a creature's key and its vitals key pass the same
  // test below.
  const std::size_t n = parts.size() - (vitals ? 1 : 0);
  const std::string_view what = parts[2];
  if (n == 4 && what == "ore" && !vitals) return small_int(parts[3], 0, 2) ? KeyKind::Ore : KeyKind::None;
  const bool creature = (n == 3 && (what == "boar" || what == "revenant")) ||
                        (n == 4 && what == "patrol" && small_int(parts[3], 1, 3));
  if (!creature) return KeyKind::None;
  return vitals ? KeyKind::Vitals : KeyKind::Defeat;
}

// Must stay in step with the word classify looks for: to_json appends this and from_json cuts it
// off again.
constexpr std::string_view kVitalsSuffix = ":vitals";

}  // namespace

// The change record -----------------------------------------------------------------------------

int WorldChanges::ore_units(const std::string& ore_id) const {
  auto it = ores_.find(ore_id);
  return it == ores_.end() ? ORE_UNITS : it->second;
}

void WorldChanges::set_ore_units(const std::string& ore_id, int units) {
  // Out-of-range counts are clamped, not refused: -1 is stored as 0, which hides the deposit at
  // the next build.
  ores_[ore_id] = std::clamp(units, 0, ORE_UNITS);
}

bool WorldChanges::defeated(const std::string& key) const { return defeated_.count(key) != 0; }

void WorldChanges::mark_defeated(const std::string& key) { defeated_.insert(key); }

const VitalsSnapshot* WorldChanges::vitals(const std::string& id) const {
  auto it = vitals_.find(id);
  return it == vitals_.end() ? nullptr : &it->second;
}

void WorldChanges::set_vitals(const std::string& id, const VitalsSnapshot& snapshot) {
  auto it = vitals_.find(id);
  if (it == vitals_.end())
    vitals_.emplace(id, snapshot);
  else
    it->second = snapshot;
}

engine::Json WorldChanges::to_json() const {
  engine::Json out = engine::Json::object();
  // The three kinds share one flat object without clashing: deposit keys contain "ore", and vitals
  // keys differ from defeat keys by their suffix.
  for (const auto& [k, v] : ores_) out[k] = v;
  for (const auto& k : defeated_) out[k] = true;
  for (const auto& [k, v] : vitals_) out[k + std::string(kVitalsSuffix)] = v.to_json();
  return out;
}

WorldChanges WorldChanges::from_json(const engine::Json& data) {
  WorldChanges out;
  // Data of the wrong shape gives an empty record, so the world comes out as generated.
  if (!data.is_object()) return out;
  for (const auto& [key, value] : data.items()) {
    switch (classify(key)) {
      case KeyKind::Ore:
        // A count that is not a number is absent; a whole count within 0..12.
        if (value.is_number()) out.ores_[key] = engine::as_int(value, ORE_UNITS, 0, ORE_UNITS);
        break;
      case KeyKind::Defeat:
        if (value.is_boolean() && value.get<bool>()) out.defeated_.insert(key);
        break;
      case KeyKind::Vitals:
        if (value.is_object()) {
          VitalsSnapshot s = VitalsSnapshot::from_json(value);
          // The suffix is cut off so the key is the creature's id again: "2:3:boar:vitals" is
          // stored under "2:3:boar", which is what build_chunk looks up. An empty snapshot is
          // dropped.
          if (!s.empty()) out.vitals_[key.substr(0, key.size() - kVitalsSuffix.size())] = s;
        }
        break;
      case KeyKind::None:
        break;
    }
  }
  return out;
}

// The section -----------------------------------------------------------------------------------

engine::Json WorldStream::export_state() const {
  engine::Json out = engine::Json::object();
  out["seed"] = WORLD_SEED;
  out["changes"] = changes.to_json();
  engine::Json found = engine::Json::object();
  for (const auto& [name, yes] : discovered)
    if (yes) found[name] = true;
  out["discovered"] = std::move(found);
  return out;
}

// Replaces the record first and the chunks after it, because a chunk reads the record only while
// it is being built. Chunks left loaded would go on showing the old world.
void WorldStream::restore_state(const engine::Json& data) {
  const engine::Json& section = engine::as_object(data);
  changes = WorldChanges::from_json(engine::read_object(section, "changes"));
  // Only the world's own region names, each told once.
  discovered.clear();
  for (const auto& [name, value] : engine::read_object(section, "discovered").items())
    if (value.is_boolean() && value.get<bool>() &&
        std::find(REGIONS.begin(), REGIONS.end(), std::string_view(name)) != REGIONS.end())
      discovered[name] = true;
  while (!chunks.empty()) free_chunk(chunks.begin());
  pending.clear();
  // Forced, because the player may still be in the same cell, and an unforced sync would then
  // leave the world without chunks.
  sync_position(true);
}

}  // namespace game
