#pragma once
// The small fish of the river and the lagoon, built from primitives. No instance; the
// meshes and the palette's materials are made once and shared by every fish.
#include <memory>

#include "engine/render/image.h"
#include "engine/scene/node3d.h"

namespace game::reef_fish {

inline constexpr int PALETTE_SIZE = 6;
// Where the tail node sits on the body; swimmers swing its "Tail" child about y.
inline constexpr float TAIL_X = -0.33f;
// Tail tip to mouth at scale 1.
inline constexpr float LENGTH = 0.94f;

// The palette entry for a fish index (index mod 6, negative indices wrap too).
engine::Color palette(int index);

// A new fish facing +x: a streamlined body darker along the back, a forked tail fin
// under its own node "Tail", dorsal, belly and side fins, an eye with its pupil and a
// gill on each side, and a mouth. Every part is double-sided and casts no shadow.
std::unique_ptr<engine::Node3D> create(int index);

}  // namespace game::reef_fish
