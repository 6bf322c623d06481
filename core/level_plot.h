#pragma once
// A flattening plot pressed into the terrain by the building layer: within 9 m of its
// centre (x, z) the ground takes the height y; the effect fades out by 15 m.

namespace game {

struct LevelPlot {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  bool operator==(const LevelPlot&) const = default;
};

}  // namespace game
