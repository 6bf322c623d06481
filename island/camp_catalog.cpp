/*
 * Decides which JSON entries may serve as camp designs and reads single values out of them. Text
 * goes through load() or from_text() into validate(), which keeps the entries that pass
 * valid_design(); load() adds a built-in design when none is left, so its list is not empty. The
 * readers carry their own fallbacks as well, so missing values read as empty text, price 0 or
 * layout 0.
 */
#include "island/camp_catalog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/assets/asset_paths.h"
#include "engine/io/files.h"
#include "engine/render/image_io.h"
#include "engine/text/utf8.h"

namespace game::camp_catalog {

using engine::Json;

namespace {

// A game-data catalogue is small; anything much larger is not ours.
constexpr std::size_t kMaxFileBytes = 1 << 20;

bool valid_cost(const Json& c) {
  if (!c.is_number()) return false;
  // The fallback of -1 lies below the range, so a number as_real() cannot use is refused too.
  const double v = engine::as_real(c, -1.0);
  return v >= 0.0 && v <= MAX_COST;
}

}  // namespace

bool valid_design(const Json& entry) {
  if (!entry.is_object()) return false;
  const Json *id = engine::find_key(entry, "id"), *name = engine::find_key(entry, "name"),
             *costs = engine::find_key(entry, "costs");
  if (!id || !id->is_string() || id->get_ref<const std::string&>().empty()) return false;
  if (!name || !name->is_string() || engine::text::utf8_length(name->get_ref<const std::string&>()) > MAX_NAME)
    return false;
  if (!costs || !costs->is_array() || costs->size() != STAGES) return false;
  if (!std::all_of(costs->begin(), costs->end(), valid_cost)) return false;
  // "color" is taken as text, empty (so invalid) when absent or not a text.
  if (!engine::color_from_html(engine::read_string(entry, "color", ""))) return false;
  // Further keys are allowed, so the whole entry is measured as written text, not just the fields
  // tested above.
  return engine::write_json(entry).size() <= MAX_DESIGN_TEXT;
}

std::vector<Json> validate(const Json& catalogue) {
  std::vector<Json> out;
  const Json* designs = engine::find_key(catalogue, "designs");
  if (!designs || !designs->is_array()) return out;
  // The limit counts entries looked at, not designs kept: after 100 bad entries a good 101st is
  // not reached.
  for (const Json& entry : engine::as_array(*designs, MAX_ENTRIES))
    if (valid_design(entry)) out.push_back(entry);
  return out;
}

std::vector<Json> from_text(std::string_view text) {
  auto parsed = engine::parse_json(text);
  if (!parsed.ok()) return {};
  return validate(*parsed.value);
}

Json builtin_design() {
  return Json{{"id", "driftwood"}, {"name", "Driftwood Hut"}, {"costs", {40, 90, 160}}, {"color", "#a8744a"},
              {"layout", 0}};
}

std::vector<Json> load(const std::string& path) {
  auto text = engine::read_file(engine::resolve_data_path(path), kMaxFileBytes);
  std::vector<Json> out = text.ok() ? from_text(*text) : std::vector<Json>{};
  if (out.empty()) {
    std::fprintf(stderr, "camp: %s holds no valid camp design; using the built-in one\n", path.c_str());
    out.push_back(builtin_design());
  }
  return out;
}

std::string id(const Json& design) { return engine::read_string(design, "id", ""); }
std::string name(const Json& design) { return engine::read_string(design, "name", ""); }
std::string color(const Json& design) { return engine::read_string(design, "color", ""); }

int cost(const Json& design, int stage) {
  const Json* costs = engine::find_key(design, "costs");
  const auto list = costs ? engine::as_array(*costs, STAGES) : engine::JsonArrayView();
  const std::size_t i = std::size_t(std::clamp(stage, 0, STAGES - 1));
  return i < list.size() ? engine::as_int(list[i], 0, 0, int(MAX_COST)) : 0;
}

int layout(const Json& design) {
  const double v = engine::read_real(design, "layout", 0.0);
  // A written 3.0 gives 3, while 2.5, 7 and a missing key give 0.
  return v >= 1.0 && v <= 4.0 && v == std::floor(v) ? int(v) : 0;
}

// For the offset (2, 0, 5), layout 1 gives (-2, 0, 5), layout 3 gives (5, 0, 2) and layout 4 gives
// (-5, 0, 2). Each map can be undone, which buy_design() needs to invert the layout in use.
engine::Vec3 apply_layout(int layout, const engine::Vec3& o) {
  switch (layout) {
    case 1: return {-o.x, o.y, o.z};
    case 2: return {o.x, o.y, -o.z};
    case 3: return {o.z, o.y, o.x};
    case 4: return {-o.z, o.y, o.x};
    default: return o;
  }
}

}  // namespace game::camp_catalog
