// The lookout trail: the raised walkway, its five activities, the prompt and the
// re-apply after a load.
#include "island/lookout_trail.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/verdant_valley.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/render/image_io.h"
#include "engine/render/label3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/scene/scene_tree.h"
#include "island/adventure_growth.h"
#include "island/progression_shop.h"

namespace game {

namespace lookout_trail {

// Builds a raised walkway along the TRAIL points, places five activities on and beside it, and
// runs the player's use of them. build_trail has to come before build_activities, which hangs its
// nodes on lookout and takes the id of summit_platform. The resulting list, lookout_activities, is
// searched by nearest_lookout_interaction both for the floating prompt and for interact_lookout,
// so the text shown matches the activity a press would use. Finished activities are recorded by id
// in lookout_repairs; finish_activity_visual turns that record into visibility and collision, and
// reapply_lookout repeats this for a restored record.
bool near_lookout_path(const engine::Vec3& point) {
  for (std::size_t i = 0; i + 1 < TRAIL.size(); ++i) {
    const engine::Vec3& a = TRAIL[i];
    const engine::Vec3& b = TRAIL[i + 1];
    const double dx = b.x - a.x, dz = b.z - a.z;
    const double len2 = dx * dx + dz * dz;
    // t is where the point falls along the segment seen from above, held to 0..1 so that a point
    // past an end is measured from that end; a segment with no ground length uses its start. For
    // (15, 0, -12.5) on the first segment, t = (3 * 6 + 4.5 * 9) / 117 = 0.5, which gives a deck
    // height of 1.
    double t = len2 > 0.0 ? ((point.x - a.x) * dx + (point.z - a.z) * dz) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double x = a.x + dx * t, y = a.y + (b.y - a.y) * t, z = a.z + dz * t;
    // Height is tested apart from ground distance and both limits are strict, so a point directly
    // below a stretch of deck 2.5 m or more overhead is not on it.
    if (std::hypot(point.x - x, point.z - z) < PATH_REACH && std::abs(point.y - y) < PATH_HEIGHT) return true;
  }
  return false;
}

}  // namespace lookout_trail

namespace {

using engine::Vec3;
using lookout_trail::TRAIL;

constexpr double kRailWidth = 0.15, kRailHeight = 1.1;
constexpr double kHalfWidth = 2.4, kMaxHalfWidth = 3.8;
constexpr double kRockClearance = 3.2;
// Half the depth of the 8 m summit slab, so the slab's near edge meets the last trail point. The
// two numbers have to change together.
constexpr double kSummitBeyond = 4.0;
constexpr float kPromptLift = 0.9f;

// The second component holds z, not height. Two points one above the other have no ground
// direction, so +Z is returned instead of dividing by zero.
glm::dvec2 flat_dir(const Vec3& from, const Vec3& to) {
  const glm::dvec2 d(to.x - from.x, to.z - from.z);
  const double l = glm::length(d);
  return l > 0.0 ? d / l : glm::dvec2(0.0, 1.0);
}

// A quarter turn on the ground plane: travel along +Z, (0, 1), gives (1, 0), the +X side.
// build_trail puts its left edge on this side and its right edge opposite.
glm::dvec2 turned(const glm::dvec2& d) { return {d.y, -d.x}; }

Vec3 v3(double x, double y, double z) { return Vec3(float(x), float(y), float(z)); }

// The summit platform's centre: 4 m beyond the last point along the last segment's ground direction.
Vec3 summit_centre() {
  // The last segment runs (7, -9) on the ground, a unit direction of about (0.61, -0.79), which
  // puts the centre near (42.46, 18, -39.16).
  const glm::dvec2 d = flat_dir(TRAIL[8], TRAIL[9]);
  return v3(TRAIL[9].x + d.x * kSummitBeyond, TRAIL[9].y, TRAIL[9].z + d.y * kSummitBeyond);
}

// Walks the whole subtree below n; n itself is not tested. Switching on gives each body layer 1
// and mask 1 whatever it held before, so a body that needs other layers must not go through here.
void set_solid(engine::Node* n, bool on) {
  for (const auto& c : n->children()) {
    if (auto* body = dynamic_cast<engine::CollisionObject3D*>(c.get())) {
      body->set_collision_layer(on ? 1u : 0u);
      body->set_collision_mask(on ? 1u : 0u);
    }
    set_solid(c.get(), on);
  }
}

}  // namespace

bool AdventureGrowth::near_lookout_path(const Vec3& point) const { return lookout_trail::near_lookout_path(point); }

// Without a game or a terrain the ground counts as height 0, so the posts and the activities
// placed on the ground still get a position.
double AdventureGrowth::ground_at(double x, double z) const {
  const EnvironmentArt* art = game ? game->terrain() : nullptr;
  return art ? art->height_at(x, z) : 0.0;
}

// Building ------------------------------------------------------------------------------------

void AdventureGrowth::build_trail() {
  lookout = add<engine::Node3D>("LookoutTrail");
  const std::size_t n = TRAIL.size();
  // 1. Mitred edges.
  std::vector<Vec3> left(n), right(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The last point has no outgoing segment and the first no incoming one, so each uses its
    // single segment for both and its edge comes out square to it.
    const glm::dvec2 out = i + 1 < n ? flat_dir(TRAIL[i], TRAIL[i + 1]) : flat_dir(TRAIL[i - 1], TRAIL[i]);
    const glm::dvec2 in = i > 0 ? flat_dir(TRAIL[i - 1], TRAIL[i]) : out;
    glm::dvec2 edge = turned(in) + turned(out);
    // On a full reversal the two normals cancel and there is no bisector to normalise, so the
    // outgoing normal takes its place.
    edge = glm::length(edge) > 1e-9 ? glm::normalize(edge) : turned(out);
    // Dividing by the cosine of half the turn keeps the deck 2.4 m to each side along the
    // segments. The turn of about 100 degrees at point 3 has a cosine of 0.64 and gives 3.73 m.
    // Sharper turns stop at 3.8 m, and the 0.4 floor keeps the divisor away from zero.
    const double half = std::min(kMaxHalfWidth, kHalfWidth / std::max(0.4, std::abs(glm::dot(edge, turned(out)))));
    const Vec3& p = TRAIL[i];
    left[i] = v3(p.x + edge.x * half, p.y, p.z + edge.y * half);
    right[i] = v3(p.x - edge.x * half, p.y, p.z - edge.y * half);
  }
  // 2. The deck, each triangle wound to face up.
  engine::Surface s;
  auto tri = [&s](Vec3 a, Vec3 b, Vec3 c) {
    if (glm::cross(b - a, c - a).y < 0.0f) std::swap(b, c);
    for (const Vec3& p : {a, b, c}) {
      s.indices.push_back(static_cast<std::uint32_t>(s.positions.size()));
      s.positions.push_back(p);
      // Texture coordinates come from ground x and z, so the pattern runs on across triangles and
      // joints; one texture unit spans about 2.86 m (1 / 0.35).
      s.uvs.emplace_back(p.x * 0.35f, p.z * 0.35f);
    }
  };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    tri(left[i], right[i], left[i + 1]);
    tri(right[i], right[i + 1], left[i + 1]);
  }
  s.generate_normals();
  auto* deck = lookout->add<engine::MeshInstance3D>("LookoutContinuousDeck");
  // The surface is moved into the mesh, so s is spent from here on. The collision shape below
  // takes its triangles from that mesh and so matches what is drawn.
  deck->mesh = engine::mesh_from_surface(std::move(s));
  deck->material_override = VerdantValley::path_material_for(game->terrain());
  auto* deck_body = deck->add<engine::StaticBody3D>("DeckBody");
  deck_body->add<engine::CollisionShape3D>("Shape",
                                           std::make_shared<engine::TriangleMeshShape3D>(deck->mesh->triangle_faces()));
  // 3. Railings along both edges.
  for (const std::vector<Vec3>* edge : {&left, &right})
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const Vec3 a = (*edge)[i], b = (*edge)[i + 1];
      const Vec3 d = b - a;
      const float length = glm::length(d);
      // The centre sits half the rail height above the edge line, which puts the rail's foot on
      // the deck. The extra 0.15 m of length lets neighbouring rails reach into each other at the
      // joints.
      engine::Node3D* rail = box(lookout, (a + b) * 0.5f + Vec3(0.0f, float(kRailHeight * 0.5), 0.0f),
                                 v3(kRailWidth, kRailHeight, length + kRailWidth), 0x92764f, true, "LookoutRail");
      const float yaw = std::atan2(d.x, d.z);
      // The box is long in Z, and a positive turn about X dips its +Z end, hence the minus sign
      // for a climbing segment.
      const float pitch = -std::atan2(d.y, std::hypot(d.x, d.z));
      rail->set_rotation(Vec3(pitch, yaw, 0.0f));
    }
  // 4. The summit platform, its top at the node.
  summit_platform = lookout->add<engine::Node3D>("LookoutSummitPlatform");
  summit_platform->set_position(summit_centre());
  const glm::dvec2 last = flat_dir(TRAIL[8], TRAIL[9]);
  // last.y is the z part, so this yaw lines the slab's Z axis up with the last segment.
  summit_platform->set_rotation(Vec3(0.0f, static_cast<float>(std::atan2(last.x, last.y)), 0.0f));
  box(summit_platform, {0.0f, -0.2f, 0.0f}, {8.0f, 0.4f, 8.0f}, 0xb0a383, true, "SummitSlab");
  // 5.
  clear_rocks_on_trail();
  // 6.
  auto sign = [this](const char* text, const Vec3& p) {
    auto* label = lookout->add<engine::Label3D>("LookoutSign", text);
    label->font_size = 28;
    label->billboard = true;
    label->set_position(v3(p.x, p.y + 2.0, p.z));
  };
  sign("ISLAND LOOKOUT\nFollow the wide path", TRAIL.front());
  sign("ISLAND LOOKOUT", TRAIL.back());
  // 7. Posts under the points that stand clear of the ground.
  for (const Vec3& p : TRAIL) {
    const double ground = ground_at(p.x, p.z);
    if (p.y - ground <= 1.0) continue;
    // The post is sunk 0.1 m into the ground and stops 0.5 m below the deck point. Point 2, at 4 m
    // over ground at 0, gets a post from -0.1 to 3.5: 3.6 m tall and centred at 1.7.
    const double bottom = ground - 0.1, top = p.y - 0.5;
    box(lookout, v3(p.x, (bottom + top) * 0.5, p.z), v3(1.2, top - bottom, 1.2), 0x827c6e, true, "LookoutPost");
  }
}

void AdventureGrowth::clear_rocks_on_trail() {
  const EnvironmentArt* art = game ? game->terrain() : nullptr;
  // Does nothing without a terrain or outside a scene tree, so this node must already be in the
  // tree when the trail is built for the rocks to go.
  if (!art || !tree()) return;
  std::vector<glm::dvec3> points;
  for (const Vec3& p : TRAIL) points.emplace_back(p.x, p.y, p.z);
  VerdantValley::clear_rocks(*tree(), *art, points, kRockClearance);
}

void AdventureGrowth::build_activities() {
  auto ground_point = [this](const Vec3& p, double dx, double dz) {
    const double x = p.x + dx, z = p.z + dz;
    return v3(x, ground_at(x, z), z);
  };
  // The points stored below are compared with the player's global position, although some are
  // positions local to lookout. Lookout therefore has to stay unmoved and unrotated at the world
  // origin.
  lookout_activities.clear();
  // The rest stop: a shelter on the ground beside point 4, reached from the deck's edge.
  auto* rest = lookout->add<engine::Node3D>("LookoutRestStop");
  rest->set_position(ground_point(TRAIL[4], -5.0, 1.0));
  box(rest, {0.0f, 0.12f, 0.0f}, {4.0f, 0.24f, 3.0f}, 0x927d5f, true);
  for (float side : {-1.25f, 1.25f}) box(rest, {side, 1.0f, 0.0f}, {0.18f, 2.0f, 2.4f}, 0x806849, true);
  box(rest, {0.0f, 2.0f, 0.0f}, {3.1f, 0.2f, 2.8f}, 0x705a42, true);
  box(rest, {0.3f, 0.54f, 0.2f}, {0.6f, 0.6f, 0.45f}, 0xbf8d4c, false, "LookoutRepairMarker");
  // The shelter stands on the ground, but its activity point is set at deck height: (22, 8.8, -25)
  // with a radius of 3.5. From the middle of the deck at point 4 that is about 5.2 m away, so the
  // player has to step towards the edge.
  lookout_activities.push_back(
      {"rest_stop", rest->id(), v3(TRAIL[4].x - 5.0, TRAIL[4].y + 0.8, TRAIL[4].z + 1.0), 3.5});
  // The cache.
  auto* cache = lookout->add<engine::Node3D>("LookoutCacheSite");
  const Vec3 cache_at = ground_point(TRAIL[7], 4.0, -3.0);
  cache->set_position(cache_at);
  box(cache, {0.0f, 0.65f, 0.0f}, {2.4f, 1.3f, 0.35f}, 0x665542, true, "LookoutCacheBarrier");
  box(cache, {0.0f, 0.55f, 0.55f}, {1.1f, 0.9f, 0.8f}, 0x9d6935, true, "LookoutSupplyCache");
  lookout_activities.push_back({"cache", cache->id(), cache_at + Vec3(0.0f, 0.8f, 0.0f), 3.2});
  // The clue.
  const Vec3 clue_ground = ground_point(TRAIL[5], -6.0, -3.0);
  engine::Node3D* clue =
      box(lookout, clue_ground + Vec3(0.0f, 0.8f, 0.0f), {0.45f, 1.6f, 0.45f}, 0x77a9ad, false, "LookoutTrailMarker");
  lookout_activities.push_back({"clue", clue->id(), clue->position(), 3.0});
  // The summit.
  const Vec3 a = lookout_trail::at(8), b = lookout_trail::at(9);
  // This direction includes the climb, unlike the one in summit_centre, so the point gains a
  // little height: 18 + 0.69 + 0.8 is about 19.49.
  const Vec3 summit_at = b + glm::normalize(b - a) * float(kSummitBeyond) + Vec3(0.0f, 0.8f, 0.0f);
  lookout_activities.push_back({"summit", summit_platform->id(), summit_at, 5.0});
  // The return shortcut at the trail's foot.
  lookout_activities.push_back(
      {"shortcut", engine::kInvalidObjectId, lookout_trail::at(0) + Vec3(0.0f, 0.8f, 0.0f), 4.0});
  // The prompt.
  lookout_prompt = lookout->add<engine::Label3D>("LookoutPrompt");
  lookout_prompt->font_size = 24;
  lookout_prompt->pixel_size = 0.006f;
  lookout_prompt->modulate = engine::color_hex("#fff0c2");
  lookout_prompt->no_depth_test = true;
  lookout_prompt->billboard = true;
  lookout_prompt->hide();
}

// Choosing and using ------------------------------------------------------------------------------

AdventureGrowth::LookoutActivity AdventureGrowth::nearest_lookout_interaction(const Vec3& point) const {
  // A missing entry and a stored false both mean unfinished.
  auto done = [this](const std::string& id) {
    auto it = lookout_repairs.find(id);
    return it != lookout_repairs.end() && it->second;
  };
  const LookoutActivity* best = nullptr;
  double best_distance = std::numeric_limits<double>::infinity();
  for (const LookoutActivity& a : lookout_activities) {
    if (done(a.id)) continue;
    // The rest stop unlocks the cache, and the summit unlocks the shortcut. interact_lookout does
    // not mark the shortcut as finished, so it can be taken repeatedly.
    if (a.id == "cache" && !done("rest_stop")) continue;
    if (a.id == "shortcut" && !done("summit")) continue;
    const double d = glm::distance(point, a.at);
    // A point exactly on the radius still counts, and at equal distances the activity listed first
    // is kept.
    if (d > a.radius || d >= best_distance) continue;
    best = &a;
    best_distance = d;
  }
  return best ? *best : LookoutActivity{};
}

engine::Node3D* AdventureGrowth::node_of(const LookoutActivity& a) const {
  return a.node == engine::kInvalidObjectId ? nullptr : dynamic_cast<engine::Node3D*>(engine::object_db::get(a.node));
}

// Returns true when an activity took the press, even a barred cache that gives nothing, and false
// when none was in reach.
bool AdventureGrowth::interact_lookout() {
  if (!game || !game->player) return false;
  Player& player = *game->player;
  const LookoutActivity a = nearest_lookout_interaction(player.global_position());
  // 1.
  if (a.empty()) return false;
  auto add_points = [this](int amount) {
    if (ProgressionShop* shop = game->progression)
      shop->points_value = std::min(ProgressionShop::MAX_POINTS, shop->points_value + amount);
  };
  auto add_item = [this](const char* kind, int amount) {
    int& held = game->inventory[kind];
    // The sum is made in 64 bits, so a large held count cannot overflow before the cap is applied.
    held = static_cast<int>(std::min<std::int64_t>(std::int64_t{held} + amount, save_document::MAX_COUNT));
  };
  if (a.id == "rest_stop") {
    // 2.
    lookout_repairs[a.id] = true;
    game->health = 100.0;
    player.stamina = 100.0f;
    game->tell("Lookout rest stop repaired. Health and stamina restored.");
  } else if (a.id == "cache") {
    // 3.
    if (game->tool != "pickaxe") {
      // Leaves before anything is marked, so the cache stays available and no save follows.
      game->tell("The supply cache is barred. Equip your pickaxe (1) to clear the blockage.");
      return true;
    }
    lookout_repairs[a.id] = true;
    add_item("herb", 3);
    add_item("gold", 2);
    add_item("medicine", 1);
    game->tell("Lookout cache opened: +3 herbs, +2 gold, +1 medicine.");
  } else if (a.id == "clue") {
    // 4.
    lookout_repairs[a.id] = true;
    add_item("keys", 1);
    add_points(20);
    game->tell("Trail clue found: +1 key and +20 points.");
  } else if (a.id == "summit") {
    // 5.
    lookout_repairs[a.id] = true;
    add_item("keys", 1);
    add_points(35);
    game->tell("Lookout reached! Summit return shortcut unlocked. +1 key and +35 points.");
  } else if (a.id == "shortcut") {
    // 6.
    player.set_global_position(lookout_trail::at(TRAIL.size() - 1) + Vec3(0.0f, 1.3f, 0.0f));
    // Speed from before the jump is dropped, so the player does not arrive at the summit still
    // running or falling.
    player.velocity = Vec3(0.0f);
    game->tell("Lookout shortcut: returned to the summit.");
  }
  finish_activity_visual(a.id);
  // 7.
  if (game->auto_save) game->save_game(false);
  return true;
}

void AdventureGrowth::finish_activity_visual(const std::string& id) {
  // Subscripting adds a false entry for an id not yet recorded, which still reads as unfinished.
  auto done = [this](const char* key) { return lookout_repairs[key]; };
  for (const LookoutActivity& a : lookout_activities) {
    if (a.id != id) continue;
    engine::Node3D* node = node_of(a);
    if (!node) return;
    if (id == "rest_stop") {
      // The marker alone goes; the repaired shelter stays standing.
      if (auto* marker = node->find_child_of<engine::Node3D>("LookoutRepairMarker", true))
        marker->set_visible(!done("rest_stop"));
    } else if (id == "cache") {
      // Hidden and out of every collision, never freed: something may still point at it.
      node->set_visible(!done("cache"));
      set_solid(node, !done("cache"));
    } else if (id == "clue") {
      node->set_visible(!done("clue"));
    }
    return;
  }
}

void AdventureGrowth::reapply_lookout() {
  // Both ways: a load may bring back an activity that this game had finished.
  for (const char* id : {"rest_stop", "cache", "clue"}) finish_activity_visual(id);
}

std::string AdventureGrowth::prompt_for(std::string_view id) {
  if (id == "rest_stop") return "E  Repair rest stop";
  if (id == "cache") return "E  Equip pickaxe to clear blockage";
  if (id == "clue") return "E  Read trail clue";
  if (id == "summit") return "E  Record summit / unlock return";
  if (id == "shortcut") return "E  Take summit shortcut";
  return "E  Interact";
}

void AdventureGrowth::update_lookout_prompt() {
  if (!lookout_prompt || !game || !game->player) return;
  const LookoutActivity a = nearest_lookout_interaction(game->player->global_position());
  if (a.empty()) {
    lookout_prompt->hide();
    return;
  }
  // The label floats 0.9 m above the activity point: for the shortcut, at (12, 1.7, -8).
  lookout_prompt->set_position(a.at + Vec3(0.0f, kPromptLift, 0.0f));
  lookout_prompt->text = prompt_for(a.id);
  lookout_prompt->show();
}

}  // namespace game
