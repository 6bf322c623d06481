// The island's save section "island": what is written, the checked restore in its
// fixed order, and the one-time move of an old automatic camp onto the unified site.
// The section can come from a cloud copy, so every value is outside input.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/enemy_vitals.h"
#include "core/environment_art.h"
#include "engine/io/json.h"
#include "engine/render/image_io.h"
#include "island/camp_catalog.h"
#include "island/island_survival.h"

namespace game {

namespace {

using engine::Json;
using engine::Vec3;

// These names are both the JSON keys and the keys of the count maps. The export reads them with
// at(), which throws when a map lacks one.
constexpr const char* kTallyKeys[] = {"wood", "herb", "ore"};
constexpr const char* kMaterialKeys[] = {"planks", "blocks", "food"};
// kSameSite is the tolerance for calling two positions the same; kCampFollow is how close to the
// old site a piece must stand to move with the camp.
constexpr double kSameSite = 0.1, kCampFollow = 9.0;
constexpr int kMaxExtraLevel = 3, kMinStoreys = 1, kMaxStoreys = 8;

// The type is tested before the value is read, and the finite test comes before the bound.
// Strings, nulls and huge numbers all fail here.
bool finite_coordinate(const Json& v) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && std::abs(d) <= IslandSurvival::MAX_COORDINATE;
}

// Distance on the ground; height is left out.
double planar(double ax, double az, double bx, double bz) { return std::hypot(ax - bx, az - bz); }

// A list of exactly three checked coordinates.
bool site_value(const Json& v, Vec3& out) {
  if (!v.is_array() || v.size() != 3) return false;
  for (const Json& c : v)
    if (!finite_coordinate(c)) return false;
  // Written only after all three have passed, so a failed call leaves the caller's value as it
  // was.
  out = Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
  return true;
}

Json counts_json(const std::map<std::string, int>& counts) {
  Json out = Json::object();
  for (const char* k : kTallyKeys) out[k] = counts.at(k);
  return out;
}

// Sets every tally key, with 0 for one that is absent, so no count from before the restore
// lingers.
void read_counts(const Json& section, std::string_view key, std::map<std::string, int>& counts) {
  const Json& saved = engine::read_object(section, key);
  for (const char* k : kTallyKeys) counts[k] = engine::read_int(saved, k, 0, 0);
}

// Extra name -> level 0..3; other entries are dropped.
Json extras(const Json& saved) {
  Json out = Json::object();
  // Anything but an object yields an empty object, so the caller always stores an object.
  if (!saved.is_object()) return out;
  for (const auto& [name, level] : saved.items())
    if (level.is_number_integer() && level.get<std::int64_t>() >= 0 && level.get<std::int64_t>() <= kMaxExtraLevel)
      out[name] = level;
  return out;
}

// Piece group -> a finite angle within the coordinate bound; other entries are dropped.
Json angles(const Json& saved) {
  Json out = Json::object();
  if (!saved.is_object()) return out;
  for (const auto& [name, angle] : saved.items())
    if (finite_coordinate(angle)) out[name] = angle;
  return out;
}

// Reports failure without touching the output, so a caller can skip one bad plot and go on with
// the next.
bool plot_value(const Json& v, LevelPlot& out) {
  if (!v.is_object()) return false;
  const Json *x = engine::find_key(v, "x"), *y = engine::find_key(v, "y"), *z = engine::find_key(v, "z");
  if (!x || !y || !z || !finite_coordinate(*x) || !finite_coordinate(*y) || !finite_coordinate(*z)) return false;
  out = {x->get<double>(), y->get<double>(), z->get<double>()};
  return true;
}

}  // namespace

// The counterpart of building_from_json. Optional fields are left out when unset, so the reader
// can tell "not set" from a real value.
Json building_json(const BuildingRecord& r) {
  Json out = Json::object();
  out["kind"] = r.kind;
  out["x"] = r.x;
  out["y"] = r.y;
  out["z"] = r.z;
  out["angle"] = r.angle;
  if (r.storeys) out["storeys"] = *r.storeys;
  // Tests whether a value is present, not whether it is true: a rooftop of false is still written.
  if (r.rooftop) out["rooftop"] = *r.rooftop;
  out["age"] = r.age;
  if (!r.color.empty()) out["color"] = r.color;
  if (!r.style_color.empty()) out["style_color"] = r.style_color;
  return out;
}

// A bad kind, position or angle rejects the whole piece, while a bad optional field is dropped
// alone and the piece keeps its default for it.
std::optional<BuildingRecord> building_from_json(const Json& v, double max_coordinate) {
  if (!v.is_object()) return std::nullopt;
  BuildingRecord r;
  r.kind = engine::read_string(v, "kind", "");
  if (!palette_entry(r.kind)) return std::nullopt;
  // The two arrays run in parallel, so their order must match. The angle goes through the same
  // bound as the coordinates.
  double* fields[] = {&r.x, &r.y, &r.z, &r.angle};
  const char* keys[] = {"x", "y", "z", "angle"};
  for (int i = 0; i < 4; ++i) {
    const Json* c = engine::find_key(v, keys[i]);
    if (!c || !c->is_number()) return std::nullopt;
    const double d = c->get<double>();
    if (!std::isfinite(d) || std::abs(d) > max_coordinate) return std::nullopt;
    *fields[i] = d;
  }
  // A value outside 1 to 8 is dropped, not clamped. The range is tested on 64 bits before
  // narrowing; otherwise 4294967297 could become 1 and pass.
  if (const Json* s = engine::find_key(v, "storeys"); s && s->is_number_integer() &&
                                                     s->get<std::int64_t>() >= kMinStoreys &&
                                                     s->get<std::int64_t>() <= kMaxStoreys)
    r.storeys = int(s->get<std::int64_t>());
  if (const Json* t = engine::find_key(v, "rooftop"); t && t->is_boolean()) r.rooftop = t->get<bool>();
  // A farm's growth and an editor colour come back too; older saves have neither.
  if (const Json* a = engine::find_key(v, "age"); a && a->is_number() && std::isfinite(a->get<double>()) &&
                                                 r.kind == "farm")
    r.age = std::clamp(a->get<double>(), 0.0, BuildingRecord::RIPE_AGE);
  // Keeps the saved text only if it parses as a colour. Anything else becomes an empty string,
  // which building_json leaves out of the next save.
  auto colour = [&v](const char* key) {
    const Json* c = engine::find_key(v, key);
    return c && c->is_string() && engine::color_from_html(c->get<std::string>()) ? c->get<std::string>() : std::string();
  };
  r.color = colour("color");
  r.style_color = colour("style_color");
  return r;
}

// Writes the section that restore reads back, so a key renamed here must be renamed there and in
// migrate_unified_camp, or older saves lose that value.
Json IslandSurvival::export_state() const {
  Json out = Json::object();
  out["camp_custom"] = camp_custom_;
  out["camp_angles"] = camp_angles_;
  out["custom_camp_site"] = custom_camp_site;
  out["camp_rotation"] = camp_rotation_;
  out["camp_design"] = selected_design;
  out["daily_date"] = daily_date;
  out["daily_counts"] = counts_json(daily_counts);
  out["total_counts"] = counts_json(total_counts);
  out["camp_level"] = camp_level_;
  out["home_visited"] = home_visited_;
  out["auto_camp_site"] = Json::array({auto_camp_site.x, auto_camp_site.y, auto_camp_site.z});
  out["sea_collected"] = Json::array();
  Json list = Json::array();
  for (const EnemyState& r : enemies) {
    if (r.pack) continue;
    // The method is const and a save must not alter the live enemy, so the record is prepared on a
    // copy. The figure chosen by name is the same one restore uses.
    EnemyState copy = r;
    enemy_vitals::prepare(copy, r.name == "Thornback Hatchling" ? 120.0 : 230.0);
    Json snap = enemy_vitals::snapshot_json(copy);
    snap["respawn"] = r.respawn;
    list.push_back(std::move(snap));
  }
  out["enemies"] = std::move(list);
  out["sentinel_defeated"] = sentinel_defeated;
  Json mats = Json::object();
  for (const char* k : kMaterialKeys) mats[k] = materials.at(k);
  out["materials"] = std::move(mats);
  out["hunger"] = hunger;
  out["thirst"] = thirst;
  Json saved_plots = Json::array();
  // The plots are stored under the key "patches", the name restore looks for.
  for (const LevelPlot& p : plots) saved_plots.push_back({{"x", p.x}, {"y", p.y}, {"z", p.z}});
  out["patches"] = std::move(saved_plots);
  Json pieces = Json::array();
  for (const BuildingRecord& r : buildings) pieces.push_back(building_json(r));
  out["buildings"] = std::move(pieces);
  out["muted"] = muted;
  return out;
}

// Edits the section in place before restore reads the site, plots or buildings, so all three
// arrive already moved. A site the player chose, a camp not yet built and an unreadable site are
// left alone.
void IslandSurvival::migrate_unified_camp(Json& section) const {
  if (!section.is_object()) return;
  Vec3 site;
  if (engine::read_bool(section, "custom_camp_site", false) || engine::read_int(section, "camp_level", 0) <= 0 ||
      !site_value(engine::find_key(section, "auto_camp_site") ? section["auto_camp_site"] : Json(), site))
    return;
  const Vec3 destination = Survival::camp - Vec3(0.0f, 0.0f, 8.0f);
  // A camp already at the destination is left as it is, so running this again on a migrated save
  // changes nothing.
  if (planar(site.x, site.z, destination.x, destination.z) < kSameSite && std::abs(site.y - destination.y) < kSameSite)
    return;
  // One offset for every piece keeps the camp's layout. If the site goes from x = 10 to x = 0, the
  // shift is -10 and a piece at x = 13 lands at x = 3.
  const Vec3 shift = destination - site;
  if (Json* list = section.contains("buildings") ? &section["buildings"] : nullptr; list && list->is_array())
    for (Json& b : *list) {
      // Only pieces that carry a colour are moved; building_json writes that key just for a
      // non-empty colour.
      if (!b.is_object() || !b.contains("color")) continue;
      const Json *x = engine::find_key(b, "x"), *y = engine::find_key(b, "y"), *z = engine::find_key(b, "z");
      if (!x || !y || !z || !finite_coordinate(*x) || !finite_coordinate(*y) || !finite_coordinate(*z)) continue;
      // Measured from the old site on the ground. A piece 9 or more away stays where it is.
      if (planar(x->get<double>(), z->get<double>(), site.x, site.z) >= kCampFollow) continue;
      b["x"] = x->get<double>() + shift.x;
      b["y"] = y->get<double>() + shift.y;
      b["z"] = z->get<double>() + shift.z;
    }
  if (Json* list = section.contains("patches") ? &section["patches"] : nullptr; list && list->is_array())
    for (Json& p : *list) {
      LevelPlot plot;
      // Only the plot at the old site itself moves, and it is set exactly on the destination
      // instead of being shifted, which removes any small offset it had.
      if (!plot_value(p, plot) || planar(plot.x, plot.z, site.x, site.z) >= kSameSite) continue;
      p["x"] = destination.x;
      p["y"] = destination.y;
      p["z"] = destination.z;
    }
  // Stores the new site for restore to pick up. Later saves carry it too, so the early return
  // above applies from then on.
  section["auto_camp_site"] = Json::array({destination.x, destination.y, destination.z});
}

// The steps depend on each other: the migration runs before the values it changes are read, and
// later steps use flags and sites set by earlier ones. Bad values fall back one by one instead of
// failing the whole load.
void IslandSurvival::restore(const Json& data) {
  // A copy, because the migration changes it. Data that is not an object is treated as an empty
  // section, so the reads below use their defaults.
  Json s = data.is_object() ? data : Json::object();
  // 1.
  sentinel_defeated = engine::read_bool(s, "sentinel_defeated", false);
  // 2.
  migrate_unified_camp(s);
  // 3. A saved design is a catalogue of one entry; a design that fails keeps the
  // current selection. The cards are rebuilt once the camp level is read (5).
  if (const Json* d = engine::find_key(s, "camp_design"); d && camp_catalog::valid_design(*d)) selected_design = *d;
  // 4.
  daily_date = engine::read_string(s, "daily_date", "");
  read_counts(s, "daily_counts", daily_counts);
  read_counts(s, "total_counts", total_counts);
  // Runs after the date and the counts are loaded, since loading them later would overwrite
  // whatever it changed.
  reset_daily_tasks();
  // 5.
  camp_level_ = engine::read_int(s, "camp_level", 0, 0, 3);
  // A save without this key counts a built home as visited, so the camp level has to be read
  // first.
  home_visited_ = engine::read_bool(s, "home_visited", camp_level_ > 0);
  custom_camp_site = engine::read_bool(s, "custom_camp_site", false);
  camp_custom_ = extras(engine::read_object(s, "camp_custom"));
  camp_angles_ = angles(engine::read_object(s, "camp_angles"));
  camp_rotation_ = engine::read_real(s, "camp_rotation", 0.0, -MAX_COORDINATE, MAX_COORDINATE);
  // An absent key is passed on as a null value, which site_value rejects, so the site falls back
  // to the origin.
  if (!site_value(engine::find_key(s, "auto_camp_site") ? s["auto_camp_site"] : Json(), auto_camp_site))
    auto_camp_site = Vec3(0.0f);
  refresh_design_picker();
  // 6.
  last_season = -1;
  // 7.
  std::size_t i = 0;
  for (const Json& saved : engine::read_array(s, "enemies")) {
    // Saved entries are matched to the enemies by position in the list, not by name. Surplus
    // entries are ignored, and enemies past the end of the saved list keep their state.
    if (i >= enemies.size()) break;
    EnemyState& r = enemies[i++];
    // Prepared first, so the saved values are applied to a complete record.
    enemy_vitals::prepare(r, r.name == "Thornback Hatchling" ? 120.0 : 230.0);
    enemy_vitals::restore(r, saved);
    r.respawn = engine::read_real(saved, "respawn", 0.0, 0.0, 60.0);
    // Uses the health just restored: an enemy saved at 0 comes back with its body hidden.
    show_body(r, r.hp > 0.0);
  }
  // 8.
  if (const Json& mats = engine::read_object(s, "materials"); mats.is_object())
    for (const char* k : kMaterialKeys) materials[k] = engine::read_int(mats, k, materials[k], 0, MAX_MATERIAL);
  // Hunger and thirst default to 100 when absent, whereas a missing material above keeps the
  // amount already held.
  hunger = engine::read_real(s, "hunger", 100.0, 0.0, 100.0);
  thirst = engine::read_real(s, "thirst", 100.0, 0.0, 100.0);
  muted = engine::read_bool(s, "muted", false);
  // The mute flag has just changed without touching the players; this call stops them or starts
  // the ambience.
  apply_audio_state();
  // 9. The ground mesh is rebuilt once for the whole list, not once per plot; each
  // plot away from the camp site then clears its own surroundings.
  plots.clear();
  for (const Json& p : engine::read_array(s, "patches", MAX_PLOTS)) {
    LevelPlot plot;
    if (plot_value(p, plot)) plots.push_back(plot);
  }
  // Without a game or terrain the plots are still loaded, and only the ground work is skipped. The
  // patches go in before the rebuild, which has to see them.
  if (EnvironmentArt* art = game ? game->terrain() : nullptr) {
    art->set_terrain_patches(plots);
    art->rebuild_ground();
  }
  // The streamed world's chunks take the plots when its own section is restored
  // (after this one): it frees and rebuilds them all, so only the island's scenery
  // is cleared here, in one pass for every plot.
  const Vec3 camp_site = unified_camp_site();
  std::vector<Vec3> away;
  for (const LevelPlot& p : plots) {
    // The camp site's plot puts its rocks away (the ground is rebuilt already).
    const Vec3 at(float(p.x), float(p.y), float(p.z));
    // This distance includes height, unlike planar(), so a plot directly above or below the site
    // is not taken for the camp's own.
    if (glm::distance(at, camp_site) < kSameSite) {
      put_away_camp_rocks();
      continue;
    }
    away.push_back(at);
  }
  clear_scenery_around(away);
  // 10.
  clear_buildings();
  // Each record is checked alone, so a damaged one is skipped and the rest of the buildings still
  // load.
  for (const Json& b : engine::read_array(s, "buildings", MAX_BUILDINGS))
    if (std::optional<BuildingRecord> record = building_from_json(b, MAX_COORDINATE)) add_building(std::move(*record));
}

}  // namespace game
