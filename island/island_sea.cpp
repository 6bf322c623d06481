// The sea the player swims under, its corals and sign, and the reef fish with the
// sea harvest.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/reef_fish.h"
#include "core/wildlife_behavior.h"
#include "engine/math/random.h"
#include "engine/render/label3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "island/adventure_growth.h"
#include "island/island_survival.h"

namespace game {

namespace {

using engine::Vec3;

// With the size below, the plane covers x from -2050 to 2050 and z from 20 to 2120.
const Vec3 kSeaCentre(0.0f, IslandSurvival::SEA_LEVEL, 1070.0f);
const engine::Vec2 kSeaSize(4100.0f, 2100.0f);
// One cell for every 10 units in both directions; a change to the plane's size needs matching
// counts to keep the cells square.
constexpr int kSeaCellsX = 410, kSeaCellsZ = 210;
constexpr std::uint64_t kCoralSeed = 89;
constexpr double kFishDepth = -1.5, kFishStep = 0.3;
constexpr double kFishZ = 48.0, kFishZStep = 0.4;
constexpr float kFishScales[3] = {0.7f, 1.2f, 2.0f};
const Vec3 kSignAt(0.0f, 2.5f, 20.0f);

// Without a game or terrain the floor counts as -10, so the callers need no case of their own.
double floor_at(const Survival* game, double x, double z) {
  const EnvironmentArt* art = game ? wildlife_behavior::terrain(*game) : nullptr;
  return art ? art->height_at(x, z) : -10.0;
}

// Hue, saturation and value (each 0..1) as a colour.
engine::Color hsv(float h, float s, float v) {
  // The whole part of h * 6 picks one of six sectors and t is the position inside it. A hue of 0.5
  // gives sector 3 with t = 0, so red is low while green and blue are full: cyan. The modulo wraps
  // a hue of 1 back to red.
  const float f = h * 6.0f, k = std::floor(f), t = f - k;
  const float p = v * (1 - s), q = v * (1 - s * t), u = v * (1 - s * (1 - t));
  switch (int(k) % 6) {
    case 0: return {v, u, p};
    case 1: return {q, v, p};
    case 2: return {p, v, u};
    case 3: return {p, q, v};
    case 4: return {u, p, v};
    default: return {v, p, q};
  }
}

}  // namespace

double IslandSurvival::fish_height(double y, double floor) {
  // The water line wins over the floor, so a fish over a shallow bank stays under water.
  return std::min(std::max(y, floor + FISH_FLOOR_GAP), FISH_CEILING);
}

// The corals read the floor height once, here, so the terrain has to exist by now or they stand at
// -10. The fish look it up again at every step.
void IslandSurvival::build_sea() {
  auto water = std::make_shared<engine::ShaderMaterial>();
  water->name = "sea_surface";
  water->shader_path = SEA_SHADER;
  water->blend = engine::Material::Blend::Alpha;
  // The player also sees the surface from below while swimming, so both sides are drawn.
  water->cull = engine::Material::Cull::Disabled;
  auto* surface = add<engine::MeshInstance3D>("SeaSurface");
  surface->mesh = engine::plane_mesh(kSeaSize, kSeaCellsX, kSeaCellsZ);
  surface->material_override = std::move(water);
  surface->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
  surface->set_position(kSeaCentre);
  sea = surface;

  engine::Random rng(kCoralSeed);
  for (int i = 0; i < CORAL_COUNT; ++i) {
    // The fixed seed gives the same reef each time. Drawing x before z is part of that; another
    // random call in this loop would move the corals that follow.
    const double x = rng.randf_range(-28.0, 28.0), z = rng.randf_range(26.0, 55.0);
    auto* cluster = add<engine::Node3D>("Coral");
    cluster->set_position(Vec3(float(x), float(floor_at(game, x, z)), float(z)));
    auto colour = std::make_shared<engine::StandardMaterial>();
    // Seven hues in turn, so coral 7 has the colour of coral 0.
    colour->albedo = hsv(float(i % 7) / 7.0f, 0.65f, 0.95f);
    colour->roughness = 0.7f;
    for (int b = 0; b < 4; ++b) {
      // The heights run 0.4, 0.53, 0.66, 0.79, while all four branches share the same centre
      // height and one material.
      const float h = 0.4f + 0.13f * float(b);
      auto* branch = cluster->add<engine::MeshInstance3D>("Branch");
      branch->mesh = engine::sphere_mesh(0.5f, 1.0f, 10, 6);
      branch->material_override = colour;
      branch->set_scale(Vec3(0.13f, h, 0.15f));
      branch->set_position(Vec3(0.15f * float(b), 0.3f, 0.0f));
    }
    corals.push_back(cluster);
  }

  for (int i = 0; i < FISH_COUNT; ++i) {
    std::unique_ptr<engine::Node3D> model = reef_fish::create(i);
    model->set_name("ReefFish");
    model->set_scale(Vec3(kFishScales[i % 3]));
    // The class, 0 to 2, follows the same i % 3 as the scale, so harvest_sea pays more for a
    // bigger fish.
    model->set_meta("size_class", i % 3);
    model->set_meta("respawn", 0.0);
    model->set_position(Vec3(float(8 * (i % 3 - 1)), float(kFishDepth), float(kFishZ + kFishZStep * i)));
    // The scene tree takes ownership of the model; the list only keeps a pointer to it for
    // step_fish and harvest_sea.
    fish.push_back(static_cast<engine::Node3D*>(add_child(std::move(model))));
  }

  sign = add<engine::Label3D>("LagoonSign", "LAGOON / FISHING\n15m behind the original spawn");
  sign->billboard = true;
  sign->font_size = 30;
  sign->set_position(kSignAt);
}

// Positions come straight from the elapsed time, not from the last position, so uneven frames add
// no drift. Each fish follows an ellipse, 8 by 4 in half-widths, in about 12.6 seconds, and its
// index shifts it along the path.
void IslandSurvival::step_fish(double delta) {
  elapsed += delta;
  for (int i = 0; i < int(fish.size()); ++i) {
    engine::Node3D* f = fish[std::size_t(i)];
    const double t = 0.5 * elapsed + i;
    // The second term spreads the fish over three lanes centred at x = -8, 0 and 8.
    const double x = 8.0 * std::sin(t) + 8.0 * (i % 3 - 1);
    const double z = kFishZ + 4.0 * std::cos(t) + kFishZStep * i;
    // Bigger classes swim deeper, at -1.5, -1.8 and -2.1, before the floor and the water line
    // adjust it.
    const double y = fish_height(kFishDepth - kFishStep * (i % 3), floor_at(game, x, z));
    f->set_position(Vec3(float(x), float(y), float(z)));
    // The path's velocity is in proportion to (8 cos t, -4 sin t) in x and z, and this angle turns
    // the model's +X axis along it. Changing a radius above means changing it here too.
    f->set_rotation_y(float(std::atan2(4.0 * std::sin(t), 8.0 * std::cos(t))));
    if (auto* tail = f->find_child_of<engine::Node3D>("Tail", false))
      tail->set_rotation_y(float(0.45 * std::sin(8.0 * elapsed + i)));
    // Only a caught fish is hidden, and only then does its timer run. It keeps moving while
    // hidden, so it reappears further along its path.
    if (f->visible()) continue;
    const double left = f->get_meta<double>("respawn", 0.0) - delta;
    f->set_meta("respawn", std::max(0.0, left));
    if (left <= 0.0) f->show();
  }
}

// Takes at most one fish per call: the first visible one within reach in list order, not the
// nearest. True means a catch was made; out of the water or during the cooldown it is false.
bool IslandSurvival::harvest_sea() {
  if (!game || !game->player || !game->player->is_swimming() || game->cooldown > 0.0) return false;
  const Vec3 at = game->player->global_position();
  for (engine::Node3D* f : fish) {
    if (!f->visible() || glm::distance(at, f->global_position()) >= FISH_REACH) continue;
    // Class 0 gives 1 food, class 2 gives 3.
    const int quantity = 1 + f->get_meta<int>("size_class", 0);
    add_food(quantity);
    f->hide();
    // The node is kept, only hidden; step_fish counts this down and shows it again.
    f->set_meta("respawn", FISH_RESPAWN);
    game->cooldown = FISH_COOLDOWN;
    char text[32];
    std::snprintf(text, sizeof text, "+%d FISH", quantity);
    // The kind "gather" shows a burst instead of floating text, and since the text has no "wood"
    // in it, the burst is the herb one.
    effect(f->global_position(), text, "gather");
    return true;
  }
  return false;
}

// Zero or negative amounts are ignored, so food cannot be taken away through here. The season
// event gets the full amount, so a catch of 3 counts as 3.
void IslandSurvival::add_food(int amount) {
  if (amount <= 0) return;
  add_material("food", amount);
  if (game && game->adventure) game->adventure->season_event("fish", amount);
}

}  // namespace game
