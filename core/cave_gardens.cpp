/*
 * Lays out a garden at each entrance line and runs its plants through a cycle of ripe, picked and
 * growing. Setup stores the controller, builds the plants and flowers at terrain height and turns
 * on the physics tick. Each tick then counts the plant timers down, shows the fruit at zero and
 * picks a ripe plant the player stands near, which restarts its timer. The nodes belong to the
 * scene tree; the plant records only point at them.
 */
#include "core/cave_gardens.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/resource_art.h"
#include "core/survival.h"
#include "engine/os/os.h"
#include "island/island_survival.h"
#include "engine/anim/tween.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/static_body_3d.h"

namespace game {

namespace {

// Successive plants turn by the golden angle, so no two look alike.
constexpr double kGoldenTurn = 2.39996;
constexpr float kTrunkRadius = 0.22f, kTrunkHeight = 2.3f;
constexpr float kBurstHeight = 1.2f;
constexpr float kFlowerLift = 0.01f;
constexpr double kTimeEpsilon = 1e-6;

// Even indices go to negative x, odd ones to positive x.
double side(int i) { return i % 2 == 0 ? -1.0 : 1.0; }

}  // namespace

CaveGardens::CaveGardens() : engine::Node3D("CaveGardens") {}

// Copies only the node part: game stays null and plants empty, so a tick on the copy has nothing
// to grow or pick.
CaveGardens::CaveGardens(const CaveGardens& other) : engine::Node3D(other) {}

// The controller must be stored before building, since ground() reads the terrain through it and
// would otherwise return 0. Call it once; a second call would add both gardens again.
void CaveGardens::setup(Survival& g) {
  game = &g;
  for (double z0 : ENTRANCES) build_garden(z0);
  set_physics_process(true);
}

double CaveGardens::ground(double x, double z) const {
  const EnvironmentArt* art = game ? game->terrain() : nullptr;
  return art ? art->height_at(x, z) : 0.0;
}

void CaveGardens::build_garden(double z0) {
  for (int i = 0; i < PLANTS_PER_GARDEN; ++i) {
    const bool fruit_tree = i < 4;
    // Integer division pairs the plants across the centre line at 7, 9.5 and 12 m. For i = 3 the x
    // is 1 * (7 + 2.5) = 9.5 and the z is z0 - 3.5.
    const double x = side(i) * (7.0 + 2.5 * (i / 2));
    const double z = z0 + 3.5 * ((i % 3) - 1);
    auto* holder = add<engine::Node3D>(fruit_tree ? "FruitTree" : "BerryBush");
    holder->set_position(engine::Vec3(float(x), float(ground(x, z)), float(z)));
    std::unique_ptr<engine::Node3D> model = resource_art::create(fruit_tree ? "OrchardApple" : "BerryBush");
    model->set_name("OrchardVisual");
    model->set_rotation_y(float(kGoldenTurn * i));
    auto* visual = static_cast<engine::Node3D*>(holder->add_child(std::move(model)));
    if (fruit_tree) {
      auto* body = holder->add<engine::StaticBody3D>("TrunkBody");
      auto* shape = body->add<engine::CollisionShape3D>(
          "TrunkShape", std::make_shared<engine::CylinderShape3D>(kTrunkRadius, kTrunkHeight));
      // Raised by half its height, 1.15, so that the cylinder stands on the ground instead of
      // being sunk halfway into it.
      shape->set_position(engine::Vec3(0.0f, kTrunkHeight * 0.5f, 0.0f));
    }
    // The fruit pointer may be null when the model has no such child, hence the checks before each
    // use. A timer of 0 makes the plant ripe from the start.
    plants.push_back({holder, visual->find_child_of<engine::Node3D>("FruitCluster"), 0.0});
  }
  for (int i = 0; i < FLOWERS_PER_GARDEN; ++i) {
    // The distance cycles through 4.7, 5.85, 7 and 8.15 while z runs from z0 - 5 to z0 + 4.1 for
    // the eight patches.
    const double x = side(i) * (4.7 + 1.15 * (i % 4));
    const double z = z0 - 5.0 + 1.3 * i;
    std::unique_ptr<engine::Node3D> patch = resource_art::create("MeadowFlowers");
    patch->set_position(engine::Vec3(float(x), float(ground(x, z)) + kFlowerLift, float(z)));
    patch->set_rotation_y(float(kGoldenTurn * i));
    add_child(std::move(patch));
  }
}

void CaveGardens::_physics_process(double delta) {
  const Player* player = game ? game->player : nullptr;
  // A menu stops the gardens' clock, and nothing is picked behind it.
  if (player && player->controls_locked) return;
  for (FruitPlant& plant : plants) {
    if (!plant.node) continue;
    // 1.
    const bool was_growing = plant.timer > 0.0;
    // A ripe plant's timer also drops below zero here; the clamp below brings it back to 0 each
    // tick.
    plant.timer -= delta;
    // Sums of 1/60 s ticks fall a hair short of whole seconds.
    if (plant.timer < kTimeEpsilon) plant.timer = 0.0;
    const bool ripe = plant.timer <= 0.0;
    if (plant.fruit) plant.fruit->set_visible(ripe);
    // 2. The fruit swells back in.
    if (was_growing && ripe && plant.fruit) {
      // Runs only on the tick the timer reaches zero, so plants ripe at the start do not animate.
      plant.fruit->set_scale(engine::Vec3(0.01f));
      auto tween = engine::Tween::create(plant.fruit);
      tween->tween_scale(plant.fruit, engine::Vec3(1.0f), REGROW_ANIMATION).set_trans(engine::Tween::Trans::Sine);
    }
    // 3. Walking up to a ripe plant picks it.
    if (!ripe || !player) continue;
    // This also covers a plant that ripened this very tick, so a player waiting beside it picks it
    // at once.
    const engine::Vec3 at = plant.node->global_position();
    const engine::Vec3 me = player->global_position();
    // Height is tested apart from the ground distance: offsets of 1.2 and 1.5 give about 1.92,
    // within the radius of 2.
    const double across = std::hypot(double(me.x) - at.x, double(me.z) - at.z);
    if (across < PICK_RADIUS && std::abs(double(me.y) - at.y) < PICK_HEIGHT) pick(plant);
  }
}

// Called only with a player found through game, so game is not null here. Restarting the timer
// keeps the next tick from picking the plant again.
void CaveGardens::pick(FruitPlant& plant) {
  plant.timer = REGROW_SECONDS;
  if (plant.fruit) plant.fruit->hide();
  if (game->island) game->island->add_food(FOOD_PER_PICK);
  const engine::Vec3 at = plant.node->global_position();
  resource_art::burst(game, at + engine::Vec3(0.0f, kBurstHeight, 0.0f), "fruit");
  // Looks up the name given in build_garden, so the two must match. The trunk body hangs on the
  // holder, not on this model.
  resource_art::recoil(plant.node->find_child_of<engine::Node3D>("OrchardVisual", false));
  if (game->island && engine::os().has_display()) game->island->play_effect_sound(at, "gather");
  game->tell(PICKED_MESSAGE);
}

}  // namespace game
