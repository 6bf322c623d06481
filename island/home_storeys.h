#pragma once
// The home's upper storeys, zigzag ramps and rooftop terrace, drawn into the home
// foundation's root whenever it has more than one floor or the terrace. In the
// foundation's frame the open front faces +z and the ramps climb on its +x side. Every
// part is a solid of the live island, so it can be walked on and blocks.
#include <string>

#include "engine/math/transform.h"

namespace engine {
class Node3D;
}

namespace game {

class Survival;
struct BuildingRecord;

namespace home_storeys {

inline constexpr float STOREY_HEIGHT = 3.2f;
inline constexpr int MAX_FLOORS = 8;
inline constexpr float RAMP_RUN = 6.0f;
inline constexpr float RAIL_HEIGHT = 1.1f, RAIL_THICKNESS = 0.12f;
inline constexpr const char* TIMBER_FALLBACK = "#bf8d53";

// The record's floor count kept within 1..8, whatever a save says (1 when absent).
int floors(const BuildingRecord& record);
bool rooftop(const BuildingRecord& record);
// Whether the foundation needs anything beyond its ground slab.
bool needed(const BuildingRecord& record);
// Adds the storeys, ramps and terrace of `record` under `root`; nothing without the
// island layer.
void build(Survival& game, engine::Node3D& root, const BuildingRecord& record);

}  // namespace home_storeys

}  // namespace game
