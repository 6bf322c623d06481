/*
 * Stacks a building from box-shaped solids in the foundation's local frame. build() reads the
 * floor count and terrace flag through the same helpers that needed() uses, so the decision to
 * draw and the drawing agree. Heights all derive from STOREY_HEIGHT: storey k has its floor at 3.2
 * x k, and each ramp ends at the floor above it.
 */
#include "island/home_storeys.h"

#include <algorithm>
#include <cmath>

#include "core/survival.h"
#include "engine/render/image_io.h"
#include "island/building_record.h"
#include "island/island_survival.h"

namespace game::home_storeys {

namespace {

using engine::Color;
using engine::Vec3;

const Color kStone = engine::color_hex("#7d8a78");
const Color kStraw = engine::color_hex("#d8c36a");
const Color kPlank = engine::color_hex("#8a5a32");

}  // namespace

// A missing count becomes 1; a saved 0 also gives 1, and 20 gives 8.
int floors(const BuildingRecord& record) { return std::clamp(record.storeys.value_or(1), 1, MAX_FLOORS); }

bool rooftop(const BuildingRecord& record) { return record.rooftop.value_or(false); }

bool needed(const BuildingRecord& record) { return floors(record) > 1 || rooftop(record); }

void build(Survival& game, engine::Node3D& root, const BuildingRecord& record) {
  IslandSurvival* island = game.island;
  if (!island) return;
  const int n = floors(record);
  const bool terrace = rooftop(record);
  // An unreadable colour in the record falls back to the standard timber.
  const Color timber = engine::color_from_hex(record.draw_color()).value_or(engine::color_hex(TIMBER_FALLBACK));
  const auto part = [&](const char* name, const Vec3& at, const Vec3& size, const Color& colour) {
    engine::Node3D* p = island->solid(&root, at, size, colour);
    p->set_name(name);
    return p;
  };
  // 1. Upper storeys.
  for (int k = 1; k < n; ++k) {
    // Starts at k = 1 because the ground floor is not built here. With three floors the loop
    // places slabs at 3.2 and 6.4, and `top` becomes 9.6.
    const float b = STOREY_HEIGHT * float(k);
    part("StoreyFloor", {0.0f, b, 0.0f}, {4.1f, 0.2f, 4.1f}, kStone);
    for (const float sx : {-1.8f, 1.8f})
      for (const float sz : {-1.8f, 1.8f}) part("StoreyPost", {sx, b + 1.5f, sz}, {0.22f, 3.0f, 0.22f}, timber);
    // Only the back and left sides get walls: +z is the open front, and +x must stay open for the
    // ramps.
    part("StoreyBackWall", {0.0f, b + 1.2f, -1.9f}, {3.9f, 2.4f, 0.15f}, timber);
    part("StoreyLeftWall", {-1.9f, b + 1.2f, 0.0f}, {0.15f, 2.4f, 3.9f}, timber);
  }
  const float top = STOREY_HEIGHT * float(n);
  // 2. The top slab over the highest storey (one floor keeps the roof piece's).
  if (n > 1) part("TopSlab", {0.0f, top, 0.0f}, {4.2f, 0.2f, 4.2f}, kStraw);
  // 3. Ramps zigzag up the +x side: even ones climb toward -z, odd ones toward +z.
  const int ramps = terrace ? n : n - 1;
  // The ramp is the slope of a right triangle: a run of 6 and a rise of 3.2 give a length of 6.8
  // and a tilt of about 28 degrees. Changing either constant adjusts both.
  const float length = std::hypot(RAMP_RUN, STOREY_HEIGHT);
  const float tilt = std::atan2(STOREY_HEIGHT, RAMP_RUN);
  for (int k = 0; k < ramps; ++k) {
    // `d` flips the direction on each flight. Ramp 0 ends on a landing at z = -3 and height 3.2;
    // ramp 1 starts at that end and reaches z = 3 at height 6.4.
    const float d = k % 2 == 0 ? 1.0f : -1.0f;
    const float base = STOREY_HEIGHT * float(k);
    engine::Node3D* ramp = part("Ramp", {3.0f, base + STOREY_HEIGHT * 0.5f, 0.0f}, {1.65f, 0.18f, length}, kPlank);
    // A positive turn about x lifts the -z end.
    ramp->set_rotation(Vec3(tilt * d, 0.0f, 0.0f));
    const float landing = base + STOREY_HEIGHT;
    part("Landing", {2.25f, landing, -3.0f * d}, {3.2f, 0.18f, 2.1f}, kPlank);
    // Runs from the landing back to the middle of the side, overlapping the slab's edge at x =
    // 2.05 so there is no gap to step over.
    part("RampBridge", {2.25f, landing, -1.5f * d}, {1.65f, 0.18f, 3.0f}, kPlank);
  }
  // 4. The terrace's rails: front, back and left; the ramp side stays open.
  if (terrace) {
    // The box is placed by its centre, so half the rail height puts its foot at `top`.
    const float y = top + RAIL_HEIGHT * 0.5f;
    for (const float z : {2.0f, -2.0f}) part("Rail", {0.0f, y, z}, {4.1f, RAIL_HEIGHT, RAIL_THICKNESS}, timber);
    part("Rail", {-2.0f, y, 0.0f}, {RAIL_THICKNESS, RAIL_HEIGHT, 4.1f}, timber);
  }
}

}  // namespace game::home_storeys
