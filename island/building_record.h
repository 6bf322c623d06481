#pragma once
// One placed building piece and the piece palette. The island keeps its pieces as
// these records, in placement order; the save section writes each as a dictionary
// (kind, x, y, z, angle, then storeys, rooftop and color when set).
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/object_db.h"
#include "engine/io/json.h"
#include "engine/math/transform.h"

namespace game {

// A palette kind: its price in planks and blocks (0: no entry for that material,
// neither charged nor named in a shortage) and whether its parts are solid.
struct PieceCost {
  const char* kind;
  int planks;
  int blocks;
};

// The palette, in the order the build menu lists it.
inline constexpr std::array<PieceCost, 6> COSTS = {{
    {"foundation", 4, 2},
    {"wall", 3, 0},
    {"roof", 5, 0},
    {"farm", 2, 1},
    {"well", 2, 6},
    {"campfire", 4, 2},
}};

// The palette entry of a kind, or null for anything else ("home", "", ...).
constexpr const PieceCost* palette_entry(std::string_view kind) {
  for (const PieceCost& c : COSTS)
    if (kind == c.kind) return &c;
  return nullptr;
}

struct BuildingRecord {
  static constexpr double RIPE_AGE = 90.0;

  std::string kind;
  double x = 0.0, y = 0.0, z = 0.0;
  double angle = 0.0;  // about the vertical axis, radians
  double age = 0.0;    // seconds of growth; only farms grow, ripe at 90
  // The camp design's colour of an automatically built piece (empty: a piece the
  // player placed); style_color, when set, replaces it when drawn.
  std::string color;
  std::string style_color;
  // Only on the home's foundation: floors (1 when absent) and the rooftop terrace.
  std::optional<int> storeys;
  std::optional<bool> rooftop;
  // The root of the piece's visuals, a child of the island; invalid while undrawn.
  engine::ObjectId node = engine::kInvalidObjectId;

  engine::Vec3 position() const { return {float(x), float(y), float(z)}; }
  void set_position(const engine::Vec3& p) {
    x = p.x;
    y = p.y;
    z = p.z;
  }
  bool camp_piece() const { return !color.empty(); }
  // The colour the piece is drawn in: style_color, else color, else the wood tone.
  std::string draw_color() const {
    return !style_color.empty() ? style_color : !color.empty() ? color : std::string("#bf8d53");
  }
  bool operator==(const BuildingRecord& o) const {
    return kind == o.kind && x == o.x && y == o.y && z == o.z && angle == o.angle && age == o.age &&
           color == o.color && style_color == o.style_color && storeys == o.storeys && rooftop == o.rooftop;
  }
};

// The record as the save section writes it.
engine::Json building_json(const BuildingRecord& record);
// A saved record: a dictionary with a palette "kind" and finite "x", "y", "z" and
// "angle" within +-`max_coordinate`; optional keys of a wrong kind are dropped.
std::optional<BuildingRecord> building_from_json(const engine::Json& value, double max_coordinate);

}  // namespace game
