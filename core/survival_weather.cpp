// The season clock's weather, cover from it, and the pines planted from seeds.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/survival.h"
#include "core/tree_chopping.h"
#include "core/tree_chopping_hook.h"
#include "engine/math/random.h"
#include "engine/os/os.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/image_io.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/scene/scene_tree.h"
#include "interface/fantasy_ui.h"
#include "island/world_interaction.h"

namespace game {

namespace {

namespace sd = save_document;

// Cover from the built shelter is a sphere around this point: sheltered() measures full 3D
// distance, so height counts toward the 2.1 m reach as well.
const engine::Vec3 kShelterPoint{4.0f, 0.0f, 8.0f};
constexpr float kShelterReach = 2.1f;
constexpr double kCampfireCover = 3.0;
// Both phases are seconds since the current season began, not since the game did; precipitation
// falls while the phase is below them.
constexpr double kRainPhase = 150.0;
constexpr double kSnowPhase = 480.0;
constexpr float kRainTint = 0.035f;
constexpr float kSnowTint = 0.018f;
constexpr float kRainHeight = 8.0f;
constexpr float kSnowHeight = 7.0f;

constexpr double kPlantDistance = 3.5;
constexpr double kWaterHeight = -0.15;
constexpr double kMaxSlope = 1.0;
constexpr double kPineRoom = 3.4;

const char* const kNoSeeds = "Buy pine seeds from the Shop first. Plant with G on clear ground.";
const char* const kNoOpenGround = "Pine seeds need open ground outside water and caves.";
const char* const kOnRoute = "Choose clear ground away from trails, bridges, and cave entrances.";
const char* const kTooSteep = "Choose a flatter patch of ground so the pine can take root.";
const char* const kNoRoom = "There is not enough room to plant a pine here.";
const char* const kPlanted = "Pine planted. It will grow from a sapling into a full-height tree in about 70 seconds.";

// The band around the crystal cave where nothing is planted.
bool in_cave_band(double x, double z) { return z > -205.0 && z < -24.0 && std::abs(x) < 10.0; }

// One generator serves every planting, so successive pines draw different turns. The clamp is
// needed because converting a negative double to an unsigned integer is undefined.
engine::Random& planting_rng() {
  // Seeded from the (injectable) clock on first use: the turn of a pine is looks only.
  static engine::Random rng(static_cast<std::uint64_t>(std::max(0.0, engine::os().unix_time())));
  return rng;
}

std::shared_ptr<engine::StandardMaterial> weather_material(const char* colour, bool unshaded) {
  auto m = std::make_shared<engine::StandardMaterial>();
  m->albedo = engine::color_hex(colour);
  m->unshaded = unshaded;
  if (unshaded) m->blend = engine::Material::Blend::Alpha;
  return m;
}

}  // namespace

// Start-up ----------------------------------------------------------------------------

void Survival::build_weather_emitters() {
  // Both emitters start hidden and idle; update_weather() moves and switches them. At 13 to 18 m/s
  // for 0.7 s a drop covers 9.1 to 12.6 m by its starting speed alone, enough to pass the player's
  // origin from kRainHeight, 8 m up. A shorter lifetime would end the rain in mid-air.
  auto drops = std::make_unique<engine::CPUParticles3D>("SeasonalRain");
  drops->amount = 180;
  drops->lifetime = 0.7f;
  drops->emission_shape = engine::CPUParticles3D::EmissionShape::Box;
  drops->emission_box_extents = {9.0f, 0.1f, 9.0f};
  drops->direction = {0.15f, -1.0f, 0.0f};
  drops->spread = 3.0f;
  drops->initial_velocity_min = 13.0f;
  drops->initial_velocity_max = 18.0f;
  drops->mesh = engine::box_mesh({0.015f, 0.3f, 0.015f});
  drops->material_override = weather_material("#a8bccc", false);
  drops->emitting = false;
  // The node tree takes ownership with the move, so rain is a borrowed pointer.
  rain = static_cast<engine::Node3D*>(add_child(std::move(drops)));
  rain->hide();

  auto flakes = std::make_unique<engine::CPUParticles3D>("WinterSnowfall");
  flakes->amount = 240;
  flakes->lifetime = 4.2f;
  flakes->emission_shape = engine::CPUParticles3D::EmissionShape::Box;
  flakes->emission_box_extents = {11.0f, 0.2f, 11.0f};
  flakes->direction = {0.08f, -1.0f, 0.04f};
  flakes->spread = 22.0f;
  flakes->initial_velocity_min = 0.75f;
  flakes->initial_velocity_max = 1.8f;
  // Weak gravity keeps the flakes drifting. Over 4.2 s it adds about 1.9 m, so the fastest fall
  // some 9.5 m and the slowest about 5 m of the 7 m down to the player's origin.
  flakes->gravity = {0.0f, -0.22f, 0.0f};
  flakes->angular_velocity_min = -40.0f;
  flakes->angular_velocity_max = 40.0f;
  // No mesh: each flake is a camera-facing square.
  flakes->quad_size = {0.045f, 0.045f};
  flakes->material_override = weather_material("#eef7ff", true);
  flakes->emitting = false;
  snow = static_cast<engine::Node3D*>(add_child(std::move(flakes)));
  snow->hide();
}

EnvironmentArt* Survival::terrain() const {
  return EnvironmentArt::of_scene(parent());
}

// Weather -------------------------------------------------------------------------------

int Survival::season_index(double play_clock) {
  // Seasons count from 0 and wrap after four; a negative clock counts as 0. At 5.5 seasons the
  // floor gives 5 and the remainder 1. Taking the remainder before the cast keeps a very large
  // clock within int range.
  const double seasons = std::floor(std::max(0.0, play_clock) / SEASON_SECONDS);
  return static_cast<int>(std::fmod(seasons, 4.0));
}

std::string Survival::precipitation_kind() const {
  if (!island_layer()) return "clear";
  const int s = season_index(weather_time);
  // The phase restarts at 0 with each season. Seasons 0 and 2 open with rain and season 3 with
  // snow, while season 1 stays clear. The limit is exclusive: at phase 150 the rain has stopped.
  const double phase = std::fmod(std::max(0.0, weather_time), SEASON_SECONDS);
  if (s == 3) return phase < kSnowPhase ? "snow" : "clear";
  if (s == 0 || s == 2) return phase < kRainPhase ? "rain" : "clear";
  return "clear";
}

bool Survival::sheltered() const {
  if (!player) return false;
  const engine::Vec3 at = player->global_position();
  if (const IslandQueries* isle = island_layer()) {
    // A fixed box along the cave, 8 m to either side and up to 4.4 m above its floor. There is no
    // lower bound, so a point under the floor is covered too.
    if (at.z >= -205.0f && at.z <= -24.0f && std::abs(at.x) <= 8.0f &&
        at.y <= EnvironmentArt::cave_floor(at.z) + 4.4)
      return true;
    if (isle->has_roof(at) || isle->near_building("campfire", at, kCampfireCover)) return true;
  }
  // The built shelter is tested outside the island block, so it gives cover even without an island
  // layer.
  return shelter_built && glm::distance(at, kShelterPoint) <= kShelterReach;
}

// Differs from the cave box in sheltered(): it follows the cave's own width and covers another
// stretch. A point at z = -20 can pass only here, one at z = -190 only there, which is why
// update_weather() asks both.
bool Survival::position_is_inside_cave(const engine::Vec3& point) const {
  if (point.z > -18.0f || point.z < -180.0f || !island_layer()) return false;
  const double floor = EnvironmentArt::cave_floor(point.z);
  return std::abs(point.x) <= EnvironmentArt::cave_half_width(point.z) + 1.2 && point.y >= floor - 0.2 &&
         point.y <= floor + 5.8;
}

void Survival::update_weather() {
  const std::string kind = precipitation_kind();
  const bool outdoors = !sheltered();
  const bool winter = season_index(weather_time) == 3;
  const bool in_cave = player && position_is_inside_cave(player->global_position());
  const bool raining = kind == "rain" && outdoors && !winter && !in_cave;
  const bool snowing = kind == "snow" && outdoors && winter && !in_cave;
  const engine::Vec3 above = player ? player->global_position() : engine::Vec3(0.0f);
  // The position is set even when the effect is off, so it begins in the right place once switched
  // on. Hiding the node also removes drops already in the air when the player steps under cover.
  auto drive = [](engine::Node3D* node, bool on, const engine::Vec3& at) {
    if (!node) return;
    node->set_position(at);
    node->set_visible(on);
    if (auto* particles = dynamic_cast<engine::CPUParticles3D*>(node)) particles->emitting = on;
  };
  // The player's world position is used as a local one, so the emitters follow correctly only
  // while this node stands unrotated and unscaled at the world's origin.
  drive(rain, raining, above + engine::Vec3(0.0f, kRainHeight, 0.0f));
  drive(snow, snowing, above + engine::Vec3(0.0f, kSnowHeight, 0.0f));
  if (presentation && presentation->storm_overlay)
    presentation->storm_overlay->color.a = raining ? kRainTint : snowing ? kSnowTint : 0.0f;
}

// Planted pines ---------------------------------------------------------------------------

int Survival::pine_stage(double age) {
  // Each limit belongs to the next stage: 11.9 s is stage 0 and 12 s is stage 1. The result
  // indexes PINE_STAGE_SCALE.
  if (age < 12.0) return 0;
  if (age < 35.0) return 1;
  if (age < 70.0) return 2;
  return 3;
}

bool Survival::plant_tree_seed() {
  // 1.
  if (inventory["tree_seeds"] <= 0 || !player) {
    tell(kNoSeeds);
    return false;
  }
  // 2. The point 3.5 m ahead along the player's yaw.
  const engine::Vec3 from = player->global_position();
  // At yaw 0 the player faces -z, so the point lies 3.5 m toward -z with x unchanged; at a yaw of
  // pi/2 it lies toward -x.
  const double x = from.x - kPlantDistance * std::sin(player->yaw);
  const double z = from.z - kPlantDistance * std::cos(player->yaw);
  const EnvironmentArt* ground = terrain();
  // Without a terrain the ground counts as level at 0, which passes both the water and the slope
  // test.
  auto height = [ground](double px, double pz) { return ground ? ground->height_at(px, pz) : 0.0; };
  if (height(x, z) < kWaterHeight || in_cave_band(x, z)) {
    tell(kNoOpenGround);
    return false;
  }
  // 3. Trails, bridges and cave mouths stay clear.
  if (WorldInteraction::protected_route(ground, engine::Vec3(float(x), 0.0f, float(z)))) {
    tell(kOnRoute);
    return false;
  }
  // 4.
  const double samples[4] = {height(x + 1, z + 1), height(x + 1, z - 1), height(x - 1, z + 1), height(x - 1, z - 1)};
  // The samples are the corners of a 2 m square around the point. Heights of 0.2, 0.5, 1.3 and 0.4
  // differ by 1.1 and are refused; a difference of exactly 1.0 is accepted.
  const auto [low, high] = std::minmax_element(std::begin(samples), std::end(samples));
  if (*high - *low > kMaxSlope) {
    tell(kTooSteep);
    return false;
  }
  // 5. Any shown tree nearby on the ground plane: wild, valley, streamed or planted.
  if (const engine::SceneTree* scene = tree()) {
    for (engine::Node* n : scene->get_nodes_in_group("choppable_trees")) {
      auto* t = dynamic_cast<engine::Node3D*>(n);
      // Hidden trees take up no room.
      if (!t || !t->is_visible_in_tree()) continue;
      const engine::Vec3 p = t->global_position();
      if (std::hypot(p.x - x, p.z - z) <= kPineRoom) {
        tell(kNoRoom);
        return false;
      }
    }
  }
  // 6.
  create_planted_pine(x, z, 0.0, planting_rng().randf_range(0.0, 2.0 * std::numbers::pi));
  // The seed is spent only after every check has passed and the pine stands, and before the save,
  // so that both changes are in place when it runs.
  --inventory["tree_seeds"];
  tell(kPlanted);
  if (auto_save) save_game(false);
  _refresh_ui();
  return true;
}

// Serves new pines at age 0 and restored ones at their saved age. The returned reference points
// into planted_trees, so use it before the list changes again.
PlantedPine& Survival::create_planted_pine(double x, double z, double age, double angle) {
  EnvironmentArt* ground = terrain();
  auto* node = add<engine::Node3D>("PlantedPine");
  node->set_position({static_cast<float>(x), ground ? static_cast<float>(ground->height_at(x, z)) : 0.0f,
                      static_cast<float>(z)});
  node->set_meta("planted_pine", true);
  // Saved ages may lie outside the range; the clamp keeps the stage and later ageing within it.
  const double grown = std::clamp(age, 0.0, sd::MAX_PINE_AGE);
  const int stage = pine_stage(grown);
  if (ground) {
    ground->add_blender_tree(node, false, PINE_STAGE_SCALE[static_cast<std::size_t>(stage)], angle);
  } else {
    // Without a terrain (a bare controller) only the model's holder stands.
    auto* model = node->add<engine::Node3D>("BlenderTree");
    // step_planted_pines() finds the model to rescale by this child's name.
    model->set_rotation_y(static_cast<float>(angle));
    model->set_scale(engine::Vec3(PINE_STAGE_SCALE[static_cast<std::size_t>(stage)]));
  }
  // Membership makes the pine count in the spacing test of plant_tree_seed() and lets
  // restore_planted_trees() find it.
  node->add_to_group("choppable_trees");
  tree_chopping_hook::register_tree(*node);
  planted_trees.push_back({node, x, z, grown, angle, stage});
  return planted_trees.back();
}

void Survival::step_planted_pines(double delta) {
  for (PlantedPine& pine : planted_trees) {
    // A felled pine stops ageing and keeps its stage.
    if (!pine.node || pine.node->get_meta<bool>("felled", false)) continue;
    pine.age = std::min(pine.age + delta, sd::MAX_PINE_AGE);
    const int stage = pine_stage(pine.age);
    // The model is rescaled only when a limit is crossed, as when 34.9 s plus 0.2 s moves stage 1
    // to 2.
    if (stage == pine.stage) continue;
    pine.stage = stage;
    if (auto* model = pine.node->find_child_of<engine::Node3D>("BlenderTree", false))
      model->set_scale(engine::Vec3(PINE_STAGE_SCALE[static_cast<std::size_t>(stage)]));
  }
}

void Survival::restore_planted_trees(const std::vector<sd::PineSave>& pines) {
  // Old pines are freed at once, not queued, so they have left the group before the stray search
  // and before new ones are made.
  for (PlantedPine& p : planted_trees)
    if (p.node) p.node->free_now();
  planted_trees.clear();
  if (tree()) {
    // Strays are gathered first because freeing a node changes the group being walked.
    std::vector<engine::Node*> stray;
    for (engine::Node* n : tree()->get_nodes_in_group("choppable_trees"))
      if (n->get_meta<bool>("planted_pine", false)) stray.push_back(n);
    for (engine::Node* n : stray) n->free_now();
  }
  for (const sd::PineSave& s : pines) {
    PlantedPine& pine = create_planted_pine(s.x, s.z, s.age, s.angle);
    if (!s.felled) continue;
    // Creation has already registered the pine as standing. The hit count goes in first so that
    // the second registration can find it.
    tree_chopping::saved_hits()[tree_chopping::key(*pine.node)] = tree_chopping::FELL_HITS;
    tree_chopping::register_tree(*pine.node);
  }
}

}  // namespace game
