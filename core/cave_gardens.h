#pragma once
// The cave gardens ("CaveGardens"): fruit trees, berry bushes and flowers at both
// ends of the crystal cave. Walking up to a ripe plant picks it for food; it bears
// again three minutes of unlocked play later. Nothing here is saved: every plant is
// ripe at start.
#include <array>
#include <vector>

#include "engine/scene/node3d.h"

namespace game {

class Survival;

class CaveGardens : public engine::Node3D {
  VM_NODE_CLASS(CaveGardens)
public:
  // One fruit tree or berry bush.
  struct FruitPlant {
    engine::Node3D* node = nullptr;   // "FruitTree" or "BerryBush" at its world position
    engine::Node3D* fruit = nullptr;  // the model's "FruitCluster", shown while ripe
    double timer = 0.0;               // seconds until ripe again; 0 = ripe
  };

  // The two entrance lines: south of the cave mouth and beyond the north exit.
  static constexpr std::array<double, 2> ENTRANCES = {-12.0, -190.0};
  static constexpr int PLANTS_PER_GARDEN = 6;  // four fruit trees, two berry bushes
  static constexpr int FLOWERS_PER_GARDEN = 8;
  static constexpr double REGROW_SECONDS = 180.0;
  static constexpr int FOOD_PER_PICK = 2;
  static constexpr double PICK_RADIUS = 2.0;  // on the ground plane
  static constexpr double PICK_HEIGHT = 4.0;  // above or below
  static constexpr double REGROW_ANIMATION = 0.8;
  static constexpr const char* PICKED_MESSAGE = "Picked ripe fruit: +2 food";

  CaveGardens();

  // Builds the plants and flowers; from then on they act by themselves.
  void setup(Survival& game);

  Survival* game = nullptr;
  std::vector<FruitPlant> plants;

protected:
  // A copy is scenery only: its records would point at the original's nodes.
  CaveGardens(const CaveGardens& other);
  void _physics_process(double delta) override;

private:
  void build_garden(double z0);
  void pick(FruitPlant& plant);
  double ground(double x, double z) const;
};

}  // namespace game
