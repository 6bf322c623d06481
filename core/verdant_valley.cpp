/*
 * Dresses the terrain with the meadow valley (pickups, paths, flowers, river, pines, bridges, a
 * ring of columns), then keeps the river's fish swimming and lets the player catch them. setup
 * does the building in a fixed order; heights and the river's course come from the terrain, so the
 * pieces follow the ground. Routes are cleared of trees and rocks both before and after the grove
 * is planted. Afterwards _physics_process places the fish from swim_time, and catch_fish hides one
 * and starts the countdown that brings it back.
 */
#include "core/verdant_valley.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <numbers>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/reef_fish.h"
#include "island/island_survival.h"
#include "core/resource_art.h"
#include "core/survival.h"
#include "core/tree_chopping_hook.h"
#include "engine/math/mathf.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/render/image_io.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/scene/scene_tree.h"

namespace game {

using engine::Vec3;
using engine::mathf::smoothstep;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMeadowZ = -182.0;

Vec3 v3(double x, double y, double z) { return Vec3(float(x), float(y), float(z)); }

// Whether the segment p..q meets the box [lo, hi] (slab test).
bool segment_meets_box(const glm::dvec3& p, const glm::dvec3& q, const glm::dvec3& lo, const glm::dvec3& hi) {
  // t0..t1 is the part of the segment, from 0 at p to 1 at q, that lies inside the slabs tested so
  // far; once it is empty the segment misses the box.
  double t0 = 0.0, t1 = 1.0;
  const glm::dvec3 d = q - p;
  for (int k = 0; k < 3; ++k) {
    // Nearly parallel to this pair of faces, so the division below would blow up. The segment is
    // then inside the slab for its whole length or not at all, and p alone decides.
    if (std::abs(d[k]) < 1e-12) {
      if (p[k] < lo[k] || p[k] > hi[k]) return false;
      continue;
    }
    // Where the line enters and leaves the slab: from 0 to 10 with a slab of 2 to 4 gives 0.2 and
    // 0.4. A segment running the other way gives them in reverse, hence the swap.
    double a = (lo[k] - p[k]) / d[k], b = (hi[k] - p[k]) / d[k];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  return true;
}

// Goes down the whole subtree, because a tree's shapes sit below its body and not directly under
// the holder.
void disable_shapes(engine::Node* n) {
  for (auto& c : n->children()) {
    if (auto* s = dynamic_cast<engine::CollisionShape3D*>(c.get())) s->set_disabled(true);
    disable_shapes(c.get());
  }
}

// mesh_ground_height for many nearby points: a path's corners fall into few grid
// cells, so each grid corner's height is sampled once. Same cells, same diagonal.
class DrawnGround {
public:
  explicit DrawnGround(const EnvironmentArt& art) : art_(art) {}
  double at(double x, double z) {
    constexpr double g = EnvironmentArt::kGridCell;
    // floor and not a cast, so that negative coordinates also land in the cell to their lower side
    // and u and v stay within 0 to 1.
    const double fx = std::floor(x / g), fz = std::floor(z / g);
    const double u = (x - fx * g) / g, v = (z - fz * g) / g;
    const auto i = std::int64_t(fx), j = std::int64_t(fz);
    const double h10 = corner(i + 1, j), h01 = corner(i, j + 1);
    // The cell is split along the diagonal from h10 to h01. In this half, heights 0, 1 and 2 at
    // h00, h10 and h01 with u = v = 0.25 give 0 + 0.25 + 0.5 = 0.75. On the diagonal both formulas
    // give the same height, so there is no step.
    if (u + v <= 1.0) {
      const double h00 = corner(i, j);
      return h00 + (h10 - h00) * u + (h01 - h00) * v;
    }
    const double h11 = corner(i + 1, j + 1);
    return h11 + (h01 - h11) * (1 - u) + (h10 - h11) * (1 - v);
  }

private:
  // Keyed by whole grid indices, so neighbouring points find the same entry exactly. An entry is
  // not refreshed, so the object should live no longer than the terrain stays unchanged; lay_path
  // makes a new one for each call.
  double corner(std::int64_t i, std::int64_t j) {
    const auto key = std::make_pair(i, j);
    auto it = heights_.find(key);
    if (it == heights_.end())
      it = heights_.emplace(key, art_.height_at(double(i) * EnvironmentArt::kGridCell,
                                                double(j) * EnvironmentArt::kGridCell)).first;
    return it->second;
  }
  const EnvironmentArt& art_;
  std::map<std::pair<std::int64_t, std::int64_t>, double> heights_;
};

// A static body built from the piece's own triangles.
void make_solid(engine::Node3D* piece) {
  auto* mi = dynamic_cast<engine::MeshInstance3D*>(piece);
  if (!mi || !mi->mesh) return;
  // The body is a child of the piece, and the triangles are the mesh's own, so it takes on the
  // piece's position and rotation.
  auto* body = piece->add<engine::StaticBody3D>("PieceBody");
  body->add<engine::CollisionShape3D>("Shape",
                                      std::make_shared<engine::TriangleMeshShape3D>(mi->mesh->triangle_faces()));
}

}  // namespace

VerdantValley::VerdantValley() : engine::Node3D("VerdantValley") {}

// Takes over the swim time and the random state. The fish list is left empty, since its pointers
// lead to the original's children; _ready fills it from the copy's own.
VerdantValley::VerdantValley(const VerdantValley& o)
    : engine::Node3D(o), swim_time(o.swim_time), rng_(o.rng_) {}

void VerdantValley::_ready() {
  // A copy finds its fish among the copied children.
  if (!fish.empty()) return;
  // Child order is the order build_fish added them in, and it matters: a fish's index sets its
  // station and phase in place_fish.
  for (auto& c : children())
    if (c->name() == "RiverFish")
      if (auto* f = dynamic_cast<engine::Node3D*>(c.get())) fish.push_back(f);
  if (!fish.empty()) set_physics_process(true);
}

void VerdantValley::setup(Survival& g) {
  game = &g;
  art = g.terrain();
  if (!art) return;  // no terrain to dress
  // A fixed seed gives the same valley each time. The flowers draw first and the pines go on in
  // the same sequence, so another number of flower tries changes the pines' heights. Their places
  // use no random numbers, so the tree record's position keys still match.
  rng_.seed(kSeed);
  const std::vector<WalkingRoute> routes = world_routes::routes(*art);
  // 1.
  build_gathers();
  // 2.
  for (const WalkingRoute& r : routes) {
    clear_walkway(r);
    lay_path(r);
  }
  build_flowers();
  // 3.
  build_river();
  build_fish();
  // 4.
  build_grove();
  // 5.
  build_bridge(0.0, "SouthRiverBridge");
  build_bridge(-190.0, "NorthRiverBridge");
  // 6.
  build_sanctuary();
  // 7. The grove pines exist now.
  for (const WalkingRoute& r : routes) clear_walkway(r);
  // Turned on last, when the fish that the step moves exist.
  set_physics_process(true);
}

// Pickups --------------------------------------------------------------------------

void VerdantValley::build_gathers() {
  for (std::size_t i = 0; i < game->gathers.size(); ++i) {
    GatherSpot& spot = game->gathers[i];
    engine::Node3D* node = spot.node;
    if (!node) continue;
    while (node->child_count() > 0) node->child(node->child_count() - 1)->free_now();
    // Alternates left and right of the line x = 0 while moving towards -z: the first three spots
    // land at (-2.7, 1.0), (3.05, -0.55) and (-3.4, -2.1).
    const double x = (i % 2 == 0 ? -1.0 : 1.0) * (2.7 + 0.35 * double(i % 3));
    const double z = 1.0 - 1.55 * double(i);
    node->set_position(v3(x, art->height_at(x, z) + 0.025, z));
    // The node belongs to the game and is reused, so its old turn and scale are cleared along with
    // its old children.
    node->set_rotation(Vec3(0.0f));
    node->set_scale(Vec3(1.0f));
    auto visual = resource_art::create(spot.kind == "herb" ? "WildHerb" : "FallenWood");
    visual->set_name("PickupVisual");
    node->add_child(std::move(visual));
    resource_art::mark_resource(node, spot.kind, -0.025);
  }
}

// Routes ---------------------------------------------------------------------------

void VerdantValley::clear_walkway(const WalkingRoute& points) {
  engine::SceneTree* t = tree();
  // Trees and rocks are found through the scene tree's groups, so nothing is cleared while the
  // valley is outside a tree. A single point has no segment to measure from.
  if (!t || points.size() < 2) return;
  using engine::mathf::point_segment_distance;
  // Measured on the ground plane alone; the y of a route point holds the world's z.
  const auto near_route = [&points](double x, double z) {
    for (std::size_t k = 0; k + 1 < points.size(); ++k)
      if (point_segment_distance(x, z, points[k].x, points[k].y, points[k + 1].x, points[k + 1].y) < TREE_CLEARANCE)
        return true;
    return false;
  };
  // A copy: hiding a tree can change no group, but a reserved tree stays listed.
  const std::vector<engine::Node*> trees = t->get_nodes_in_group("choppable_trees");
  for (engine::Node* n : trees) {
    auto* tree_node = dynamic_cast<engine::Node3D*>(n);
    if (!tree_node) continue;
    const Vec3 p = tree_node->global_position();
    if (!near_route(p.x, p.z)) continue;
    // Hiding alone would not last: register_tree, run again on a load, shows standing trees unless
    // this meta is set.
    tree_node->set_meta("path_reserved", true);
    tree_node->hide();
    disable_shapes(tree_node);
  }

  if (!art || !art->rock_mesh) return;
  // The route 0.4 m above the ground, point by point; segment k runs from lifted[k].
  std::vector<glm::dvec3> lifted;
  lifted.reserve(points.size());
  for (const glm::dvec2& p : points) lifted.emplace_back(p.x, art->height_at(p.x, p.y) + 0.4, p.y);
  clear_rocks(*t, *art, lifted, ROCK_CLEARANCE);
}

void VerdantValley::clear_rocks(engine::SceneTree& t, const EnvironmentArt& art, const std::vector<glm::dvec3>& points,
                                double clearance) {
  if (!art.rock_mesh) return;
  const engine::AABB rock_bounds = art.rock_mesh->aabb();  // every rock draws this mesh
  const std::vector<engine::Node*> rocks = t.get_nodes_in_group("solid_rocks");
  for (engine::Node* n : rocks) {
    auto* body = dynamic_cast<engine::CollisionObject3D*>(n);
    auto* mesh = body ? dynamic_cast<engine::MeshInstance3D*>(body->parent()) : nullptr;
    // Only rocks drawn with the terrain's rock mesh; others (the streamed chunks') stay.
    if (!mesh || mesh->mesh != art.rock_mesh) continue;
    const engine::AABB box = rock_bounds.transformed(mesh->global_transform());
    // Growing the box by the clearance on its six sides stands in for giving the route a width, so
    // a thin segment can be tested against it. The growth is vertical as well, which is why the
    // height of the points counts.
    const glm::dvec3 lo = glm::dvec3(box.position) - clearance;
    const glm::dvec3 hi = glm::dvec3(box.end()) + clearance;
    bool meets = false;
    for (std::size_t k = 0; k + 1 < points.size() && !meets; ++k)
      meets = segment_meets_box(points[k], points[k + 1], lo, hi);
    if (!meets) continue;
    // The body stays in its group but no longer collides. A second pass over the same rock, as
    // setup makes, sets the same values again.
    body->set_collision_layer(0);
    body->set_collision_mask(0);
    mesh->hide();
  }
}

std::shared_ptr<engine::Material> VerdantValley::path_material_for(const EnvironmentArt* art) {
  // A duplicate of the ground, because the colour and culling set below would otherwise change the
  // terrain's own material.
  std::shared_ptr<engine::StandardMaterial> m =
      art && art->ground ? std::static_pointer_cast<engine::StandardMaterial>(art->ground->duplicate())
                         : std::make_shared<engine::StandardMaterial>();
  m->albedo = engine::color_hex("#b9ab86");
  m->cull = engine::Material::Cull::Disabled;
  return m;
}

const std::shared_ptr<engine::Material>& VerdantValley::path_material() {
  // Made at first use and then shared by the strips. It takes the ground from art as it is at that
  // moment, so art has to be set first.
  if (!path_material_) path_material_ = path_material_for(art);
  return path_material_;
}

engine::MeshInstance3D* VerdantValley::lay_path(const WalkingRoute& points) {
  if (!art || points.size() < 2) return nullptr;
  // Each segment is a strip of cross-sections one piece apart; neighbouring pieces
  // share their corners, so each corner's ground is sampled once and the normals
  // come out smooth along the segment.
  engine::Surface s;
  DrawnGround ground(*art);
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const glm::dvec2 from = points[k], to = points[k + 1];
    const double length = glm::length(to - from);
    // Two equal points in a row would divide by zero in the direction below.
    if (length <= 0.0) continue;
    const glm::dvec2 dir = (to - from) / length;
    // The direction turned a quarter on the ground plane: along (1, 0) the side is (0,
    // PATH_HALF_WIDTH).
    const glm::dvec2 side = glm::dvec2(-dir.y, dir.x) * PATH_HALF_WIDTH;
    // Pieces are at most 1 m long, so the strip can bend with the ground. A segment of 2.5 m gets
    // 3 pieces, and so 4 cross-sections and 8 corners.
    const int n = std::max(1, int(std::ceil(length)));
    // Each segment starts its own corners, so normals are not blended across a bend in the route.
    const auto base = std::uint32_t(s.positions.size());
    for (int j = 0; j <= n; ++j) {
      const glm::dvec2 c = from + (to - from) * (double(j) / n);
      for (const glm::dvec2& p : {c - side, c + side}) {
        // Uses the height of the drawn triangles and not of the smooth terrain, which can lie
        // below them between grid corners and would let the ground poke through the path.
        s.positions.push_back(v3(p.x, ground.at(p.x, p.y) + PATH_LIFT, p.y));
        // Texture coordinates follow the world position, so the pattern runs on from one segment
        // or strip to the next.
        s.uvs.emplace_back(float(p.x * 0.4), float(p.y * 0.4));
      }
    }
    // Piece a..b: (a - side, a + side, b - side) and (a + side, b + side, b - side).
    for (int j = 0; j < n; ++j) {
      const std::uint32_t a_minus = base + 2 * j, a_plus = a_minus + 1, b_minus = a_minus + 2, b_plus = a_minus + 3;
      // In this order the corners run so that the normals generated from them point up.
      for (std::uint32_t v : {a_minus, a_plus, b_minus, a_plus, b_plus, b_minus}) s.indices.push_back(v);
    }
  }
  if (s.indices.empty()) return nullptr;
  s.generate_normals();
  auto* node = add<engine::MeshInstance3D>("WalkingPath");
  node->mesh = engine::mesh_from_surface(std::move(s));
  node->material_override = path_material();
  return node;
}

// Flowers --------------------------------------------------------------------------

void VerdantValley::build_flowers() {
  const int tries = art->mobile ? FLOWER_TRIES_MOBILE : FLOWER_TRIES_DESKTOP;
  std::vector<engine::Transform3D> transforms;
  for (int k = 0; k < tries; ++k) {
    const double a = rng_.randf_range(0, 2 * kPi);
    // The square root spreads the flowers evenly over the disc: half the radius holds a quarter of
    // the area, and a draw of 0.25 gives 0.5 x 98 = 49 m.
    const double r = 98.0 * std::sqrt(rng_.randf());
    const double x = r * std::cos(a), z = kMeadowZ + r * std::sin(a);
    const double river = art->river_center(z);
    // Three strips stay bare: 7.5 m either side of x = 0, 2 m either side of the path along the
    // river, and 10 m either side of the river's middle. A refused try is not repeated, so fewer
    // flowers than tries come out.
    if (std::abs(x) < 7.5) continue;
    if (z > -200 && z < 10 && std::abs(x - (river - world_routes::RIVER_PATH_OFFSET)) < 2) continue;
    if (z > -272 && z < 44 && std::abs(x - river) < 10) continue;
    const double turn = rng_.randf_range(0, 2 * kPi);
    const double scale = rng_.randf_range(0.65, 1.2);
    transforms.push_back(engine::Transform3D::from_trs(v3(x, art->height_at(x, z) + 0.01, z), v3(0, turn, 0),
                                                       Vec3(float(scale))));
  }
  resource_art::scatter(this, "MeadowFlowers", transforms);
}

// River and fish ---------------------------------------------------------------------

double VerdantValley::water_level(double z) {
  // Level at RIVER_LEVEL up to z = 18, halfway between the two levels at 29, and at OCEAN_LEVEL
  // from 40 on, so the river meets the sea without a step.
  return engine::mathf::lerp(RIVER_LEVEL, OCEAN_LEVEL, smoothstep(18, 40, z));
}

void VerdantValley::build_river() {
  // One left/right pair of corners per whole z from the source to the shore.
  constexpr int kFirst = -267, kLast = 43;
  engine::Surface s;
  for (int z = kFirst; z <= kLast; ++z) {
    // The river opens from a point at its source to its full width of 9 m, reached at z = -260.
    const double half = 4.5 * smoothstep(-267, -260, z);
    const double c = art->river_center(z), y = water_level(z);
    s.positions.push_back(v3(c - half, y, z));
    s.positions.push_back(v3(c + half, y, z));
    // Set by hand: at the source the two corners coincide and give no usable normal, and the
    // winding of the triangles below would give normals that point down.
    s.normals.insert(s.normals.end(), 2, Vec3(0, 1, 0));
  }
  for (std::uint32_t k = 0; k < std::uint32_t(kLast - kFirst); ++k) {
    const std::uint32_t l0 = 2 * k, r0 = l0 + 1, l1 = l0 + 2, r1 = l0 + 3;
    for (std::uint32_t v : {l0, r0, l1, r0, r1, l1}) s.indices.push_back(v);
  }
  auto water = std::make_shared<engine::ShaderMaterial>();
  water->name = "river_water";
  water->shader_path = WATER_SHADER;
  water->blend = engine::Material::Blend::Alpha;
  water->cull = engine::Material::Cull::Disabled;
  auto* node = add<engine::MeshInstance3D>("RiverWater");
  node->mesh = engine::mesh_from_surface(std::move(s));
  node->material_override = std::move(water);
  node->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
}

Vec3 VerdantValley::fish_station(int i, double t) {
  // Stations are 3.8 m apart along the river and sway by 1.4 m, one radian out of step, so
  // neighbours stay at least 2.4 m apart. The first fish gets no nearer the source than z =
  // -256.4, where the river has its full width, and the sideways sway of 1.1 m is well within the
  // banks.
  const double z = -255.0 + 3.8 * i + 1.4 * std::sin(0.3 * t + i);
  const double x = EnvironmentArt::river_center(z) + 1.1 * std::sin(0.6 * t + i);
  return v3(x, FISH_DEPTH, z);
}

void VerdantValley::build_fish() {
  for (int i = 0; i < FISH_COUNT; ++i) {
    std::unique_ptr<engine::Node3D> model = reef_fish::create(i % 2 == 0 ? 3 : 2);
    model->set_name("RiverFish");
    model->set_scale(Vec3(float(0.7 + 0.25 * (i % 3))));
    model->set_meta("respawn", 0.0);
    // The valley owns the fish as children; the list only points to them.
    fish.push_back(static_cast<engine::Node3D*>(add_child(std::move(model))));
  }
  place_fish(0.0);
}

void VerdantValley::place_fish(double t) {
  for (std::size_t k = 0; k < fish.size(); ++k) {
    engine::Node3D* f = fish[k];
    const int i = int(k);
    // Set from t alone and not added to the last position, so no error builds up over time.
    f->set_position(fish_station(i, t));
    f->set_rotation_y(float(kPi / 2 + 0.5 * std::sin(0.3 * t + i)));
    if (auto* tail = f->find_child_of<engine::Node3D>("Tail", false))
      tail->set_rotation_y(float(0.35 * std::sin(8 * t + i)));
  }
}

void VerdantValley::_physics_process(double delta) {
  swim_time += delta;
  // Moves caught fish too, so one that returns is already at its station.
  place_fish(swim_time);
  for (engine::Node3D* f : fish) {
    if (f->visible()) continue;
    // Runs for hidden fish alone; being hidden is what marks a fish as caught. The countdown stops
    // at 0 and the fish shows again in that same step.
    const double left = std::max(0.0, f->get_meta<double>("respawn", 0.0) - delta);
    f->set_meta("respawn", left);
    if (left <= 0.0) f->show();
  }
}

bool VerdantValley::catch_fish() {
  // The cooldown is the game's own and is set below, so a catch delays whatever else waits on it.
  if (!game || game->cooldown > 0.0 || !game->player) return false;
  const Vec3 at = game->player->global_position();
  for (engine::Node3D* f : fish) {
    // Takes the first fish in the list within reach, not the nearest. The distance includes
    // height, so standing far above the water counts against the player.
    if (!f->visible() || glm::distance(at, f->global_position()) >= FISH_REACH) continue;
    f->hide();
    f->set_meta("respawn", FISH_RESPAWN);
    // Adventure growth's "fish" event joins the island's food once that module exists.
    if (game->island) game->island->add_food(1);
    game->cooldown = FISH_COOLDOWN;
    game->tell(FISH_CAUGHT);
    return true;
  }
  return false;
}

// Grove ------------------------------------------------------------------------------

void VerdantValley::build_grove() {
  for (int i = 0; i < GROVE_SPOTS; ++i) {
    // The golden angle in radians, about 137.5 degrees: each spot turns on from the last without
    // lining up in rows. With the square root below, the spots spread evenly from 14 m out to just
    // under 92 m.
    const double a = 2.39996 * i;
    const double r = 14.0 + 78.0 * std::sqrt(double(i) / GROVE_SPOTS);
    const double x = r * std::cos(a), z = kMeadowZ + r * std::sin(a);
    // Skipped spots leave gaps and are not moved elsewhere. They use no random draw, since the
    // height is drawn further down.
    if (std::abs(x) < 9) continue;
    if (z > -272 && z < 44 && std::abs(x - art->river_center(z)) < 15) continue;
    auto* holder = add<engine::Node3D>("GrovePine");
    holder->set_position(v3(x, art->height_at(x, z), z));
    const double h = rng_.randf_range(3.8, 6.0);
    art->add_blender_tree(holder, false, h / 8.0, a);
    auto* body = holder->add<engine::StaticBody3D>("TrunkBody");
    auto* shape = body->add<engine::CollisionShape3D>("Shape",
                                                      std::make_shared<engine::CylinderShape3D>(0.2f, float(0.7 * h)));
    // Half the cylinder's height, which puts its foot on the ground: a pine of 4 m has a trunk
    // shape 2.8 m high, centred at 1.4.
    shape->set_position(v3(0, 0.35 * h, 0));
    // Only now, with its place set and its shape added, can the tree be registered: the record's
    // key is read from the position, and a felled tree has its shapes disabled.
    holder->add_to_group("choppable_trees");
    tree_chopping_hook::register_tree(*holder);
    grove.push_back(holder);
  }
}

// Bridges ----------------------------------------------------------------------------

void VerdantValley::build_bridge(double z, const char* name) {
  const engine::Color deck = engine::color_hex("#a38b65"), rail = engine::color_hex("#68533b");
  auto* bridge = add<engine::Node3D>(name);
  const double x = art->river_center(z);
  // The deck is 0.18 thick around y = 0.8, so its top is at 0.89, the height at which the ramps
  // begin.
  make_solid(game->_piece(bridge, v3(x, 0.8, z), v3(20, 0.18, 3.2), deck));
  for (int side : {-1, 1}) {
    const glm::dvec3 a(x + 10 * side, 0.89, z);
    // The ramp ends 6 m beyond the deck, 2 cm above the bank, wherever the ground there happens to
    // be.
    const glm::dvec3 b(x + 16 * side, art->height_at(x + 16 * side, z) + 0.02, z);
    const glm::dvec3 d = b - a;
    // a and b lie on the ramp's walking surface, while a box is placed by its middle, so the
    // centre goes down by half the thickness of 0.18.
    const glm::dvec3 mid = (a + b) * 0.5 - glm::dvec3(0, 0.09, 0);
    engine::Node3D* ramp = game->_piece(bridge, v3(mid.x, mid.y, mid.z), v3(glm::length(d), 0.18, 3.2), deck);
    // Turned about z so its long side runs along a..b, top face up on either bank.
    ramp->set_rotation(v3(0, 0, std::atan(d.y / d.x)));
    make_solid(ramp);
    make_solid(game->_piece(bridge, v3(x, 1.65, z + 1.65 * side), v3(20, 0.12, 0.12), rail));
    for (int offset : {-8, -4, 0, 4, 8}) {
      const double px = x + offset, pz = z + 1.5 * side;
      // A post reaches from the ground up to the rail at 1.65: over ground at 0.45 it is 1.2 high
      // and centred at 1.05.
      const double g = art->height_at(px, pz);
      if (g >= 1.65) continue;  // the bank stands above the rail here
      game->_piece(bridge, v3(px, (g + 1.65) / 2, pz), v3(0.16, 1.65 - g, 0.16), rail);
    }
  }
  // Reaches 2 m beyond the foot of either ramp, so neither a tree nor a rock blocks the way on.
  clear_walkway({{x - 18, z}, {x + 18, z}});
  // Leads on from the foot of the ramp on the +x side.
  lay_path({{x + 16, z}, {x + 24, z}});
}

// Sanctuary --------------------------------------------------------------------------

void VerdantValley::build_sanctuary() {
  auto* sanctuary = add<engine::Node3D>("MeadowSanctuary");
  const auto stone = EnvironmentArt::plain(engine::color_hex("#8d9b8a"));
  const auto caps = EnvironmentArt::plain(engine::color_hex("#c3ba99"));
  const auto cap_mesh = engine::box_mesh(Vec3(1.3f, 0.25f, 1.3f));
  std::shared_ptr<engine::Mesh> columns[3];
  const auto piece = [&](const char* n, const std::shared_ptr<engine::Mesh>& mesh,
                         const std::shared_ptr<engine::StandardMaterial>& m, const Vec3& at) {
    auto* mi = sanctuary->add<engine::MeshInstance3D>(n);
    mi->mesh = mesh;
    mi->material_override = m;
    mi->set_position(at);
    return mi;
  };
  for (int i = 0; i < 8; ++i) {
    const double a = 2 * kPi * i / 8;
    const double cx = -30 + 7 * std::cos(a), cz = -238 + 7 * std::sin(a);
    // Three heights in turn, 2.2, 3.0 and 3.8 m, so the eight columns share three meshes.
    const double h = 2.2 + 0.8 * (i % 3);
    if (!columns[i % 3]) columns[i % 3] = engine::cylinder_mesh(0.48f, 0.64f, float(h), 8);
    const double g = art->height_at(cx, cz);
    piece("StoneColumn", columns[i % 3], stone, v3(cx, g + h / 2, cz));
    // Centred on the column's top, so the lower half of the cap, 0.125 m, is sunk into the stone
    // and no gap shows.
    piece("ColumnCap", cap_mesh, caps, v3(cx, g + h, cz));
  }
  const auto pebble = engine::sphere_mesh(0.5f, 1.0f, 8, 4);
  constexpr double kCairns[4][2] = {{0, -207}, {-16, -220}, {0, -254}, {10, -190}};
  for (const auto& p : kCairns) {
    const double g = art->height_at(p[0], p[1]);
    for (int k = 0; k < 3; ++k) {
      // A stone is 0.48 m high after scaling and the next sits 0.38 higher, so they overlap by 0.1
      // m. The lowest, centred at 0.25, starts 1 cm above the ground height taken 3.5 m to its
      // side.
      auto* s = piece("CairnStone", pebble, stone, v3(p[0] + 3.5, g + 0.25 + 0.38 * k, p[1]));
      s->set_scale(v3(1 - 0.22 * k, 0.48, 0.8 - 0.16 * k));
    }
  }
}

}  // namespace game
