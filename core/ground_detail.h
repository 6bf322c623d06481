#pragma once
// Coarser drawn copies of a streamed chunk's ground. Only what is drawn changes:
// collision, heights and placement keep the full grid.
//
// A coarse copy keeps every corner on the rim, so chunks of any two levels meet on
// exactly the same edge vertices and no seam can open between them; inside, its
// squares are as wide as the terrain's roughness allows.
#include <limits>

#include "engine/render/mesh.h"

namespace game::ground_detail {

// Vertical pixels per metre seen from one metre away at 1152 x 648 with the
// player's 72 degree field of view.
inline constexpr double PIXELS_PER_METRE = 648.0 / 1.4530850560107215;  // 2 tan(36 degrees)
// The most a coarse level may move the ground on screen, in pixels.
inline constexpr double MAX_ERROR_PIXELS = 2.0;

// The copy of `grid` (a square of `cells` x `cells` squares with (cells + 1)^2
// corners in rows, as EnvironmentArt::ground_surface builds it) with squares `step`
// times as wide: the same corner positions, normals and texture coordinates, split
// along the same diagonal. A square whose full-grid corners stray more than
// `tolerance` from it is halved until they don't (down to the full grid); a square
// is fanned to every corner of the rim and of smaller neighbours on its sides.
// `step` must divide `cells` into at least two squares; otherwise the grid is
// copied as it is.
engine::Surface coarser(const engine::Surface& grid, int cells, int step,
                        float tolerance = std::numeric_limits<float>::infinity());

// How far a corner of `grid` lies from `coarse` at most, measured to the coarse
// triangle above or below it (never less than the true distance): a bound on how
// far the drawn ground moves in any direction, so on screen too.
float surface_error(const engine::Surface& grid, int cells, const engine::Surface& coarse);

// The camera distance from the chunk's origin beyond which a level `error` metres
// off is at most MAX_ERROR_PIXELS on screen and farther than `shadow_distance` (the
// sun's shadow stays on the full ground, which casts it). `reach` is the farthest
// corner from the origin.
float level_begin(float error, float reach, float shadow_distance);

// The error that stays within MAX_ERROR_PIXELS seen from `distance` metres.
inline float allowed_error(float distance) { return float(distance * MAX_ERROR_PIXELS / PIXELS_PER_METRE); }

// The farthest corner of `grid` from its origin.
float reach(const engine::Surface& grid);

}  // namespace game::ground_detail
