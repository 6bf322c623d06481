// The island's building pieces: the palette's visuals, the placement with its
// see-through preview and its rules, construction, the queries other modules ask of
// the pieces (roof cover, a nearby piece of a kind, farm growth), and the levelled
// plots with the ground around them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/world_stream.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/render/image_io.h"
#include "engine/render/lights.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/format.h"
#include "engine/ui/control.h"
#include "island/home_storeys.h"
#include "island/island_survival.h"
#include "island/minion_company.h"
#include "island/progression_shop.h"
#include "island/world_interaction.h"

namespace game {

using engine::Color;
using engine::Vec3;

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
constexpr double kQuarterTurn = std::numbers::pi / 2.0;
// Terrain heights below this are refused as wet, so ground a little under zero still counts as
// dry.
constexpr double kDryGround = -0.2;
// The flatness test samples the ground this far from a piece's centre on x and z, roughly the
// corners of a 3.9 wide foundation, and allows this much height difference at each corner.
constexpr double kCornerOffset = 2.0, kCornerTolerance = 0.4;
// In radians. Two walls on one spot clash when their angles differ by less than this; a quarter
// turn apart they are different sides of the same cell.
constexpr double kParallelWalls = 0.1;
constexpr double kRoofAcross = 2.0, kRoofAbove = 3.0;
constexpr double kSceneryClearing = 12.0;

constexpr const char* kBlocked = "Blocked: path, bridge or cave exit.";
constexpr const char* kDry = "Choose dry ground.";
constexpr const char* kChooseKind = "Choose a building first.";
constexpr const char* kLocked = "Building locked: Unlock costs 30 points.";
constexpr const char* kNoPlace = "Point at nearby ground.";
constexpr const char* kOutside = "Outside the building area.";
constexpr const char* kTooFar = "Too far: move closer (within 16m).";
constexpr const char* kLimit = "Building limit reached. Dismantle a piece first.";
constexpr const char* kUneven = "Uneven ground. Choose Flatten plot first.";
constexpr const char* kOccupied = "Occupied. Move the preview to an empty space.";
// Starts with a full stop because it is appended straight after the list of missing materials.
constexpr const char* kShortage = ". Refine wood / gold at the forge in Build.";

const Color kStone = engine::color_hex("#7d8a78");   // grey-green slab
const Color kGreyStone = engine::color_hex("#8c8f94");
const Color kStraw = engine::color_hex("#d8c36a");
const Color kWater = engine::color_hex("#3f8fd1");
const Color kFireStone = engine::color_hex("#5f5a55");
const Color kFlame = engine::color_hex("#ff8a2a");
const Color kSoil = engine::color_hex("#5b4330");
const Color kPlant = engine::color_hex("#4fa34a");

// The shortest turn between two angles, 0..pi.
double turn_between(double a, double b) {
  // The remainder drops whole turns, and the minimum takes the shorter way round. Angles 0.1 and
  // 6.2 differ by 6.1, but 2 pi - 6.1 is about 0.18, so they count as nearly parallel.
  const double d = std::fmod(std::abs(a - b), kTurn);
  return std::min(d, kTurn - d);
}

// Horizontal distance; height is left out on purpose, so callers that care about it must test it
// themselves.
double planar(const Vec3& a, double x, double z) { return std::hypot(double(a.x) - x, double(a.z) - z); }

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Meshes and shapes every piece shares: parts are unit shapes scaled to size.
struct PieceKit {
  std::shared_ptr<engine::Mesh> box = engine::box_mesh(Vec3(1.0f));
  std::shared_ptr<engine::Mesh> round = engine::sphere_mesh(0.5f, 1.0f, 12, 6);
  std::shared_ptr<engine::BoxShape3D> box_shape = std::make_shared<engine::BoxShape3D>(Vec3(1.0f));
  // One material per colour, found by linear search. Entries are not removed, so the list grows
  // with the number of distinct colours, not of pieces.
  std::vector<std::pair<Color, std::shared_ptr<engine::StandardMaterial>>> materials;

  std::shared_ptr<engine::StandardMaterial> material(const Color& c) {
    // Exact comparison of all four channels, alpha included. The returned material is shared by
    // each part of that colour, so changing it would recolour pieces all over the island; the
    // preview swaps in its own materials for that reason.
    for (auto& [k, m] : materials)
      if (k.r == c.r && k.g == c.g && k.b == c.b && k.a == c.a) return m;
    auto m = std::make_shared<engine::StandardMaterial>();
    m->albedo = c;
    m->roughness = 0.85f;
    materials.emplace_back(c, m);
    return m;
  }
};

PieceKit& kit() {
  // Built on first use and kept for the rest of the program, so the meshes are not created during
  // static initialisation.
  static PieceKit k;
  return k;
}

engine::MeshInstance3D* part(engine::Node3D* parent, const char* name, const Vec3& centre, const Vec3& size,
                             const Color& colour, bool rounded = false) {
  auto* mesh = parent->add<engine::MeshInstance3D>(name);
  mesh->mesh = rounded ? kit().round : kit().box;
  mesh->material_override = kit().material(colour);
  mesh->set_position(centre);
  // The meshes are one unit across, so the scale is the final size. Children added under this node
  // inherit the scale.
  mesh->set_scale(size);
  return mesh;
}

template <class F>
void each_descendant(engine::Node& node, F&& f) {
  // Visits a parent before its children and leaves out the starting node itself. The callback runs
  // while the child list is being walked, so it may change a node's properties but must not add or
  // remove children.
  for (const auto& c : node.children()) {
    f(*c);
    each_descendant(*c, f);
  }
}

}  // namespace

// Visuals ---------------------------------------------------------------------------

engine::Node3D* IslandSurvival::solid(engine::Node3D* parent, const Vec3& centre, const Vec3& size,
                                      const Color& colour) {
  engine::MeshInstance3D* mesh = part(parent, "Solid", centre, size, colour);
  // The body hangs under the scaled mesh, so the shared unit box shape takes the drawn size and
  // collision matches what is seen. A part that should not block the player is made with part()
  // instead.
  auto* body = mesh->add<engine::StaticBody3D>("Body");
  body->add<engine::CollisionShape3D>("Shape", kit().box_shape);
  return mesh;
}

// Creates the node under the island but stores nothing: the caller must keep its id, as
// add_building, redraw and build_preview do. A kind that matches no branch yields an empty root,
// not null.
engine::Node3D* IslandSurvival::build_visual(const BuildingRecord& r) {
  auto* root = add<engine::Node3D>("Building");
  root->set_position(r.position());
  root->set_rotation_y(float(r.angle));
  // A colour text that cannot be parsed falls back to a wood brown instead of failing.
  const Color colour = engine::color_from_html(r.draw_color()).value_or(engine::color_hex("#bf8d53"));
  if (r.kind == "foundation") {
    // The slab is centred at half its height, so it stands on the ground and its top is at 0.3.
    solid(root, {0.0f, 0.15f, 0.0f}, {3.9f, 0.3f, 3.9f}, kStone);
    // Further storeys and the rooftop terrace are drawn by the home's storeys.
    if (game && home_storeys::needed(r)) home_storeys::build(*game, *root, r);
  } else if (r.kind == "wall") {
    // A wall stands on the edge of its cell at z = -1.8, not at the centre, so turning the record
    // picks the side it closes. The panels cover 0.85 to 1.95 on either side, leaving a doorway
    // 1.7 wide; the lintel below starts at 2.4 and closes the top.
    for (float side : {-1.4f, 1.4f}) solid(root, {side, 1.5f, -1.8f}, {1.1f, 3.0f, 0.2f}, colour);
    solid(root, {0.0f, 2.7f, -1.8f}, {3.9f, 0.6f, 0.2f}, colour);
  } else if (r.kind == "roof") {
    // The two posts stand on the +z side, opposite the edge an unturned wall occupies, so a
    // shelter with walls on the other three sides stays open there.
    for (float side : {-1.7f, 1.7f}) solid(root, {side, 1.5f, 1.7f}, {0.16f, 3.0f, 0.16f}, colour);
    solid(root, {0.0f, 3.1f, 0.0f}, {4.1f, 0.3f, 4.1f}, kStraw);
  } else if (r.kind == "well") {
    solid(root, {0.0f, 0.4f, 0.0f}, {1.4f, 0.8f, 1.4f}, kGreyStone);
    // The sheet reaches 0.825 while the stone ends at 0.8, so the water shows just above it
    // instead of flickering in the same plane.
    part(root, "Water", {0.0f, 0.81f, 0.0f}, {1.0f, 0.03f, 1.0f}, kWater);
  } else if (r.kind == "campfire") {
    // The index is used directly as an angle in radians, so the stones sit about 57 degrees apart,
    // with a slightly wider gap of about 1.28 radians between the last and the first.
    for (int k = 0; k < 6; ++k)
      part(root, "Stone", {0.6f * std::cos(float(k)), 0.15f, 0.6f * std::sin(float(k))}, {0.35f, 0.3f, 0.35f},
           kFireStone, true);
    part(root, "Flame", {0.0f, 0.4f, 0.0f}, {0.35f, 0.7f, 0.35f}, kFlame, true);
    auto* light = root->add<engine::OmniLight3D>("FireLight");
    light->light_color = kFlame;
    light->omni_range = 5.0f;
    light->set_position({0.0f, 1.0f, 0.0f});
  } else if (r.kind == "farm") {
    // Soil and plants carry no collision, so a farm can be walked over.
    part(root, "Soil", {0.0f, 0.05f, 0.0f}, {3.8f, 0.1f, 3.8f}, kSoil);
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j)
        part(root, "Plant", {0.9f * float(i), 0.3f, 0.9f * float(j)}, {0.25f, 0.5f, 0.25f}, kPlant, true);
  }
  return root;
}

BuildingRecord& IslandSurvival::add_building(BuildingRecord record) {
  // The visual is built first, so a record never enters the list without its node id. The record
  // is moved on the next line and must not be read after that.
  record.node = build_visual(record)->id();
  buildings.push_back(std::move(record));
  // The reference stays valid until the list next grows or is cleared; don't hold it across
  // another add_building.
  return buildings.back();
}

engine::Node3D* IslandSurvival::building_node(std::size_t i) const {
  // Looked up by id each time instead of keeping a pointer, so a node that is already gone gives
  // null rather than a dangling pointer. An index past the end gives null too.
  return i < buildings.size() ? engine::node_by_id<engine::Node3D>(buildings[i].node) : nullptr;
}

void IslandSurvival::redraw(std::size_t i) {
  if (i >= buildings.size()) return;
  engine::Node3D* old = building_node(i);
  engine::Node3D* fresh = build_visual(buildings[i]);
  // The new visuals take the old ones' place among the island's children too.
  if (old) {
    // The old node's index is read while it is still among the children; build_visual had put the
    // fresh node last.
    move_child(fresh, old->index_in_parent());
    old->queue_free();
  }
  // Until this line the record still names the old node, which is now due to be freed. It is set
  // even when there was no old node, so redraw also restores a missing visual.
  buildings[i].node = fresh->id();
}

void IslandSurvival::clear_buildings() {
  for (const BuildingRecord& r : buildings)
    if (auto* n = engine::node_by_id<engine::Node3D>(r.node)) n->queue_free();
  buildings.clear();
}

// Queries ---------------------------------------------------------------------------

bool IslandSurvival::has_roof(const Vec3& point) const {
  // A roof's record holds its base, not the slab 3.1 above it, so a point on the floor below
  // differs in height by about 0. The cover is a circle of radius 2: the far corners of the square
  // slab, about 2.9 from the centre, don't count.
  return std::any_of(buildings.begin(), buildings.end(), [&](const BuildingRecord& b) {
    return b.kind == "roof" && planar(point, b.x, b.z) < kRoofAcross && std::abs(b.y - point.y) < kRoofAbove;
  });
}

// Full 3D distance, unlike has_roof, so a piece straight above or below is measured by its height
// as well. A piece exactly at the limit is not near.
bool IslandSurvival::near_building(std::string_view kind, const Vec3& point, double distance) const {
  return std::any_of(buildings.begin(), buildings.end(), [&](const BuildingRecord& b) {
    return b.kind == kind && glm::distance(b.position(), point) < distance;
  });
}

void IslandSurvival::step_farms(double delta) {
  // The age stops at RIPE_AGE, so a ripe farm stays ripe however long it is left and the number
  // does not grow without end.
  for (BuildingRecord& b : buildings)
    if (b.kind == "farm") b.age = std::min(BuildingRecord::RIPE_AGE, b.age + delta);
}

// Without a game or progression the skill reads as 0, which makes placement_problem refuse palette
// pieces as locked.
int IslandSurvival::construction_skill() const {
  return game && game->progression ? game->progression->bought_skill_points("construction") : 0;
}

Vec3 IslandSurvival::target() const {
  // An explicitly set target wins over the spot ahead of the player and is returned as it is,
  // without snapping to the grid.
  if (has_context_target) return context_target;
  const Player* player = game ? game->player : nullptr;
  if (!player) return Vec3(0.0f);
  const Vec3 from = player->global_position();
  // Yaw 0 looks along -z, hence the minus signs. Rounding to the grid lets neighbouring pieces
  // line up although the player stands anywhere.
  const double x = std::round((from.x - TARGET_AHEAD * std::sin(player->yaw)) / TARGET_GRID) * TARGET_GRID;
  const double z = std::round((from.z - TARGET_AHEAD * std::cos(player->yaw)) / TARGET_GRID) * TARGET_GRID;
  const EnvironmentArt* art = game->terrain();
  // The height is sampled at the snapped point, not at the player, so the piece sits on the ground
  // where it will stand.
  return Vec3(float(x), float(art ? art->height_at(x, z) : 0.0), float(z));
}

void IslandSurvival::explain(const std::string& message) {
  build_feedback = message;
  if (game) game->tell(message);
}

// Placement rules -------------------------------------------------------------------

bool IslandSurvival::protected_spot(const Vec3& point) const {
  return WorldInteraction::protected_route(game ? game->terrain() : nullptr, point);
}

std::string IslandSurvival::placement_problem(std::string_view kind, const Vec3& point) const {
  return placement_problem(kind, point, angle);
}

// Returns the first broken rule as a message, or an empty string when the piece may be placed. The
// order decides which message the player sees. Nothing is changed here, so the preview can ask as
// often as it likes and construct can ask again before paying.
std::string IslandSurvival::placement_problem(std::string_view kind, const Vec3& point, double piece_angle) const {
  if (kind == "home" || kind == "move_home") return home_problem(point, kind == "move_home");
  const EnvironmentArt* art = game ? game->terrain() : nullptr;
  // Without terrain the ground is flat at 0, which passes both the dry and the even test.
  auto height = [art](double x, double z) { return art ? art->height_at(x, z) : 0.0; };
  // The route and water tests ask the terrain; a point that is no place skips them
  // and is named by its own rule below, in the same order of messages.
  const bool real = finite(point);
  if (real && protected_spot(point)) return kBlocked;
  if (real && height(point.x, point.z) < kDryGround) return kDry;
  const PieceCost* cost = palette_entry(kind);
  if (!cost) return kChooseKind;
  if (construction_skill() < 1) return kLocked;
  if (!real) return kNoPlace;
  // The area is a square centred on the world's origin, and its edge is already outside.
  if (std::abs(point.x) >= BUILD_AREA || std::abs(point.z) >= BUILD_AREA) return kOutside;
  if (const Player* player = game ? game->player : nullptr;
      player && glm::distance(player->global_position(), point) >= BUILD_REACH)
    return kTooFar;
  if (buildings.size() >= std::size_t(MAX_BUILDINGS)) return kLimit;
  const double ground = height(point.x, point.z);
  // Each corner is compared with the centre, not with the other corners: centre 1.0 and corner 1.5
  // differ by 0.5 and are refused. The sample points don't turn with the piece.
  for (double dx : {-kCornerOffset, kCornerOffset})
    for (double dz : {-kCornerOffset, kCornerOffset})
      if (std::abs(height(point.x + dx, point.z + dz) - ground) > kCornerTolerance) return kUneven;
  // Different kinds may share a spot, which is how a foundation, walls and a roof make one
  // shelter. The same kind may not, except walls facing different ways, and a farm shares its spot
  // with nothing.
  for (const BuildingRecord& b : buildings) {
    if (planar(point, b.x, b.z) >= PIECE_SPACING) continue;
    const bool same = b.kind == kind && (kind != "wall" || turn_between(b.angle, piece_angle) < kParallelWalls);
    if (same || kind == "farm" || b.kind == "farm") return kOccupied;
  }
  std::string missing;
  for (const auto& [name, price] : {std::pair{"planks", cost->planks}, std::pair{"blocks", cost->blocks}}) {
    // With a price of 5 planks and 3 in stock this is 2, giving "2 planks". Both materials are
    // checked before returning, so the player learns the whole shortage at once.
    const int short_by = price - material(name);
    if (price <= 0 || short_by <= 0) continue;
    if (!missing.empty()) missing += ", ";
    missing += engine::text::format("%d %s", short_by, name);
  }
  if (!missing.empty()) return "Need " + missing + kShortage;
  return {};
}

// Construction ----------------------------------------------------------------------

bool IslandSurvival::construct(std::string_view kind, const Vec3& point) { return construct(kind, point, angle); }

// Rules are checked before anything is paid, and they include the stock, so the two withdrawals
// below are covered. A refusal leaves materials and pieces untouched.
bool IslandSurvival::construct(std::string_view kind, const Vec3& point, double piece_angle) {
  if (const std::string problem = placement_problem(kind, point, piece_angle); !problem.empty()) {
    explain(problem);
    return false;
  }
  const PieceCost* cost = palette_entry(kind);
  if (!cost) return false;  // the home kinds are built by the camp, never here
  add_material("planks", -cost->planks);
  add_material("blocks", -cost->blocks);
  BuildingRecord record;
  record.kind = std::string(kind);
  record.set_position(point);
  record.angle = piece_angle;
  add_building(std::move(record));
  std::string upper(kind);
  // The cast matters: passing a negative char to toupper is undefined behaviour.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  effect(point, "BUILT " + upper, "build");
  // Saving comes last, so the payment and the new piece land in the same save.
  if (game && game->auto_save) game->save_game(false);
  return true;
}

// Placement -------------------------------------------------------------------------

void IslandSurvival::start_placement(const std::string& kind, bool /*preview_locked*/) {
  // 1. The skill and the materials are not tested here: the preview shows the rules.
  cancel_placement();
  // The cancel above has to come first: run later, it would free the new preview and clear the
  // placing flag set below.
  selected = kind;
  if (panel) close_panel();
  if (game) game->_menu_state();
  placing = true;
  if (game && game->player) game->player->set_mouse_capture(false);
  // 2. to 4.
  build_preview();
  if (kind == "move_home") {
    // The camp fixes the target on its site and hides the real home while it moves.
  }
  update_placement_ui();
}

void IslandSurvival::build_preview() {
  engine::Node3D* root = nullptr;
  if (palette_entry(selected)) {
    // A record with default values apart from its kind; position and angle come from
    // update_placement_ui, which moves the root.
    BuildingRecord shape;
    shape.kind = selected;
    root = build_visual(shape);  // kept out of the piece list
  } else {
    root = add<engine::Node3D>("Building");
    build_home_preview(*root, selected == "move_home");
  }
  root->set_name("PlacementPreview");
  // Set once the root exists; tint_preview and cancel_placement find the preview through this id
  // and do nothing to it when it is invalid.
  preview = root->id();
  // Harmless and see-through: no collisions, no light, its own blended materials.
  each_descendant(*root, [](engine::Node& n) {
    if (auto* body = dynamic_cast<engine::CollisionObject3D*>(&n)) {
      body->set_collision_layer(0);
      body->set_collision_mask(0);
    } else if (auto* light = dynamic_cast<engine::Light3D*>(&n)) {
      light->hide();
    } else if (auto* mesh = dynamic_cast<engine::MeshInstance3D*>(&n)) {
      // A new material for each mesh. Tinting the shared ones from the kit would also recolour the
      // pieces already built.
      auto m = std::make_shared<engine::StandardMaterial>();
      m->unshaded = true;
      m->blend = engine::Material::Blend::Alpha;
      m->albedo = PREVIEW_ALLOWED;
      mesh->material_override = std::move(m);
      mesh->surface_overrides.clear();
      mesh->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
    }
  });
}

void IslandSurvival::tint_preview(const Color& colour) {
  auto* root = engine::node_by_id<engine::Node3D>(preview);
  if (!root) return;
  each_descendant(*root, [&](engine::Node& n) {
    auto* mesh = dynamic_cast<engine::MeshInstance3D*>(&n);
    auto* m = mesh ? dynamic_cast<engine::StandardMaterial*>(mesh->material_override.get()) : nullptr;
    // Meshes that already have the colour are skipped, so touch() runs on a change and not on each
    // refresh. Alpha is not compared, so a colour that differs in alpha alone is not applied.
    if (!m || (m->albedo.r == colour.r && m->albedo.g == colour.g && m->albedo.b == colour.b)) return;
    m->albedo = colour;
    m->touch();
  });
}

// Changes the angle alone; the preview turns at the next update_placement_ui. The result lies from
// 0 up to, but not including, 2 pi: a start of -pi gives -pi / 2, which becomes 3 pi / 2.
void IslandSurvival::rotate_placement() {
  double a = angle + kQuarterTurn;
  if (!std::isfinite(a)) a = 0.0;
  a = std::fmod(a, kTurn);
  if (a < 0.0) a += kTurn;
  // A full turn comes back to where it started, not to a hair below 2 pi.
  if (kTurn - a < 1e-9) a = 0.0;
  angle = a;
}

void IslandSurvival::placement_action() {
  if (!placing) return;
  // While the skill is missing, the same action tries to buy it instead of placing. The placement
  // stays open, so a second press can build. The home kinds are not in the palette and skip this.
  if (palette_entry(selected) && construction_skill() < 1) {
    if (game && game->progression) game->progression->buy("construction");
    return;
  }
  confirm_placement();
}

bool IslandSurvival::confirm_placement() {
  if (!placing) return false;
  // Read once, so the check, the builder's order and the construction all use the same spot.
  const Vec3 at = target();
  if (const std::string problem = placement_problem(selected, at, angle); !problem.empty()) {
    explain(problem);
    return false;
  }
  // A builder pending in the minion company takes the order; nothing is paid or
  // built until its work is done.
  if (game && game->minions && game->minions->pending_builder >= 0) {
    // Home kinds cannot be handed to a builder. When the order is not accepted, the placement
    // stays open and the builder stays pending.
    if (!palette_entry(selected) || !game->minions->queue_build(selected, at, angle)) return false;
    // Must follow queue_build, because cancelling resets the pending builder to -1.
    cancel_placement();
    return true;
  }
  if (selected == "home" || selected == "move_home") return confirm_home(selected == "move_home");
  if (!construct(selected, at, angle)) return false;
  cancel_placement();
  return true;
}

// Also the normal end of a successful placement, and harmless when none is running: each step then
// finds nothing to undo. The chosen kind and the angle are kept.
void IslandSurvival::cancel_placement() {
  if (game && game->minions) game->minions->pending_builder = -1;
  if (game && game->world_interaction) game->world_interaction->desktop_drag = false;
  for (engine::ObjectId id : hidden_for_move)
    if (auto* n = engine::node_by_id<engine::Node3D>(id)) n->show();
  hidden_for_move.clear();
  has_context_target = false;
  // Remembered before the flag is cleared, so the menu state is refreshed just when a placement
  // really ended, and already sees placing as false.
  const bool was_placing = placing;
  placing = false;
  if (was_placing && game) game->_menu_state();
  if (auto* root = engine::node_by_id<engine::Node3D>(preview)) root->queue_free();
  preview = engine::kInvalidObjectId;
  preview_problem.clear();
  update_placement_ui();
}

void IslandSurvival::update_placement_ui() {
  if (placing) {
    const Vec3 at = target();
    // Recomputed on each call, since the player, the target and the materials may have changed
    // since the last one.
    preview_problem = placement_problem(selected, at, angle);
    if (auto* root = engine::node_by_id<engine::Node3D>(preview)) {
      // A target that is not finite would spoil the node's transform, so the preview waits at the
      // origin while its refusal colour shows.
      root->set_position(finite(at) ? at : Vec3(0.0f));
      root->set_rotation_y(float(angle));
    }
    tint_preview(preview_problem.empty() ? PREVIEW_ALLOWED : PREVIEW_REFUSED);
  }
  // Runs outside placement too, so the controls can follow the end of one.
  show_placement_controls();
}

// Plots and the ground ----------------------------------------------------------------

void IslandSurvival::add_plot(const Vec3& point) {
  plots.push_back({point.x, point.y, point.z});
  // The terrain receives the whole list, not just the new plot. The ground rebuild is a separate
  // step: the camp code calls prepare_unified_camp afterwards.
  if (EnvironmentArt* art = game ? game->terrain() : nullptr) art->set_terrain_patches(plots);
}

void IslandSurvival::rebuild_ground(const Vec3& point) {
  if (EnvironmentArt* art = game ? game->terrain() : nullptr) art->rebuild_ground();
  // Streamed chunks within 160 m take the levelled ground too.
  if (game && game->world_stream) game->world_stream->rebuild_chunks_near(point);
  clear_scenery_around({point});
}

void IslandSurvival::clear_scenery_around(const std::vector<Vec3>& points) {
  if (points.empty()) return;
  auto near = [&points](const Vec3& at) {
    // Being close to one of the points is enough, and height plays no part.
    return std::any_of(points.begin(), points.end(),
                       [&](const Vec3& p) { return planar(at, p.x, p.z) < kSceneryClearing; });
  };
  EnvironmentArt* art = game ? game->terrain() : nullptr;
  if (!art) return;
  for (const auto& c : art->children()) {
    if (auto* set = dynamic_cast<engine::MultiMeshInstance3D*>(c.get()); set && set->multimesh) {
      // Instance transforms are local to their set, so each origin is taken to world space before
      // the distance is measured.
      const engine::Transform3D& frame = set->global_transform();
      for (int i = 0; i < set->multimesh->instance_count(); ++i) {
        engine::Transform3D t = set->multimesh->instance_transform(i);
        if (!near(frame.xform(t.origin))) continue;
        // A zero basis shrinks the instance to a point. Removing it would shift the indices of the
        // others; this way count and order stay, and the kept origin makes a repeated pass
        // harmless.
        t.basis = engine::Mat3(0.0f);
        set->multimesh->set_instance_transform(i, t);
      }
    } else if (auto* mesh = dynamic_cast<engine::MeshInstance3D*>(c.get());
               mesh && mesh->name() != "EditableGround" && near(mesh->global_position())) {
      // Single meshes can simply be hidden. The mesh named EditableGround is excepted, since it
      // would otherwise vanish when a plot lies near its origin.
      mesh->hide();
    }
  }
}

}  // namespace game
