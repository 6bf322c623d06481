// The camp decorations that follow the camp level and the camp editor's
// purchases, and the protected area inside the walls.
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/player.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/render/image_io.h"
#include "engine/render/label3d.h"
#include "engine/render/lights.h"
#include "island/adventure_growth.h"
#include "island/camp_gate.h"

namespace game {

namespace {

using engine::Vec3;

// Walls come with this camp level or with a purchase. protected_at and rebuild_camp test the same
// condition, so protection and visible walls go together.
constexpr int kWallsCampLevel = 3;
// These limits are the wall lines that rebuild_camp draws, in camp coordinates; moving the walls
// means changing both.
constexpr double kWallMinX = -13.0, kWallMaxX = 13.0, kWallMinZ = -10.0, kWallMaxZ = 12.0;

// A point relative to the camp site, turned back by `angle` about the vertical.
Vec3 local_point(const Vec3& point, const Vec3& site, double angle) {
  // This undoes a turn about the vertical. With an angle of 90 degrees, a point 5 units along x
  // from the site comes out 5 units along z.
  const double dx = point.x - site.x, dz = point.z - site.z;
  const double c = std::cos(-angle), s = std::sin(-angle);
  return Vec3(static_cast<float>(c * dx + s * dz), point.y - site.y, static_cast<float>(-s * dx + c * dz));
}

}  // namespace

engine::Node3D* AdventureGrowth::box(engine::Node* parent, const Vec3& at, const Vec3& size, int rgb, bool solid,
                                     const std::string& name) {
  // The colour is packed as 0xRRGGBB: 0xaf9a75 splits into 175, 154 and 117.
  const engine::Color colour = engine::Color::rgb8((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
  engine::Node3D* piece = game->_piece(parent, at, size, colour);
  if (!name.empty()) piece->set_name(name);
  // The collision box has the full size of the piece and sits at its centre, so `at` is the middle
  // and not the foot.
  if (solid) {
    auto* body = piece->add<engine::StaticBody3D>("Body");
    body->add<engine::CollisionShape3D>("Shape", std::make_shared<engine::BoxShape3D>(size));
  }
  return piece;
}

// "3:1:0" stands for camp level 3, player level 10 or more and no workshop. _process rebuilds the
// camp when this text changes; purchases and turned angles aren't in it, so they need a
// rebuild_camp call of their own.
std::string AdventureGrowth::rebuild_key() const {
  const IslandQueries* island = game ? game->island_layer() : nullptr;
  const int camp = island ? island->camp_level() : 0;
  return std::to_string(camp) + ":" + (player_level() >= 10 ? "1" : "0") + ":" + (workshop_built ? "1" : "0");
}

bool AdventureGrowth::protected_at(const Vec3& point) const {
  const IslandQueries* island = game ? game->island_layer() : nullptr;
  if (!island) return false;
  if (island->camp_level() < kWallsCampLevel && island->camp_custom("walls") <= 0) return false;
  // The walls stand at the same site as every other camp decoration.
  const Vec3 p = local_point(point, island->unified_camp_site(), island->camp_rotation() + island->camp_angle("walls"));
  // A point exactly on a wall line is outside, and height plays no part.
  return p.x > kWallMinX && p.x < kWallMaxX && p.z > kWallMinZ && p.z < kWallMaxZ;
}

void AdventureGrowth::rebuild_camp() {
  if (!game) return;
  // A new holder each time; the old one is discarded.
  if (camp_visuals) camp_visuals->queue_free();
  // The new holder is made before the checks below, so a camp of level 0 ends up with an empty
  // holder instead of the old decorations.
  camp_visuals = add<engine::Node3D>("CampVisuals");
  const IslandQueries* island = camp_island ? camp_island : game->island_layer();
  const int camp = island ? island->camp_level() : 0;
  // 1.
  if (!island || camp <= 0) return;
  // 2.
  camp_visuals->set_position(island->unified_camp_site());
  camp_visuals->set_rotation(Vec3(0.0f, static_cast<float>(island->camp_rotation()), 0.0f));
  engine::Node3D* holder = camp_visuals;
  // 3.
  box(holder, {0.0f, 0.04f, 4.0f}, {2.8f, 0.08f, 16.0f}, 0xaf9a75, false);
  box(holder, {0.0f, 0.05f, 0.0f}, {12.0f, 0.08f, 2.0f}, 0xaf9a75, false);
  // 4.
  if (workshop_built) {
    box(holder, {7.0f, 0.8f, 7.0f}, {2.0f, 0.25f, 1.0f}, 0xa77d42, true);
    for (float x : {6.3f, 7.7f}) box(holder, {x, 0.4f, 7.0f}, {0.2f, 0.8f, 0.7f}, 0x715439, true);
    box(holder, {7.0f, 1.1f, 7.0f}, {0.7f, 0.4f, 0.45f}, 0x8d9ba4, false);
  }
  // 5.
  auto group = [&](const char* name, const char* angle) {
    // Each group hangs under the turned holder, so its own angle adds to the camp's. protected_at
    // adds the same two angles for the walls.
    auto* g = holder->add<engine::Node3D>(name);
    g->set_rotation(Vec3(0.0f, static_cast<float>(island->camp_angle(angle)), 0.0f));
    return g;
  };
  engine::Node3D* lanterns = group("Lanterns", "lanterns");
  const int lantern_level = island->camp_custom("lanterns");
  if (camp >= 2 || lantern_level > 0) {
    for (float x : {-7.0f, 7.0f})
      for (float z : {-6.0f, 6.0f}) {
        box(lanterns, {x, 1.2f, z}, {0.14f, 2.4f, 0.14f}, 0x7b6242, false);
        auto* light = lanterns->add<engine::OmniLight3D>("LanternLight");
        light->set_position({x, 2.4f, z});
        light->light_color = engine::color_hex("#ffcf80");
        // Each purchased level widens the light by 2: level 0 reaches 8 units, level 3 reaches 14.
        light->omni_range = static_cast<float>(8 + 2 * lantern_level);
        box(lanterns, {x, 2.4f, z}, {0.35f, 0.4f, 0.35f}, 0xffdc8d, false);
      }
  }
  // 6.
  if (camp >= 3 && player_level() >= 10 && game->player && game->player->character) {
    // The farmer is a copy of the player's own figure. The pointer owns the copy until add_child
    // takes it, and frees it if it isn't a 3D node.
    std::unique_ptr<engine::Node> copy = game->player->character->duplicate();
    if (auto* farmer = dynamic_cast<engine::Node3D*>(copy.get())) {
      farmer->set_name("CampFarmer");
      farmer->set_position({8.0f, 0.0f, 5.0f});
      holder->add_child(std::move(copy));
    }
    auto* sign = holder->add<engine::Label3D>("FarmerSign", "CAMP FARMER\nProduces food while you explore");
    sign->billboard = true;
    sign->set_position({8.0f, 1.8f, 5.0f});
  }
  // 7.
  engine::Node3D* walls = group("Walls", "walls");
  const int wall_level = island->camp_custom("walls");
  if (camp >= kWallsCampLevel || wall_level > 0) {
    // Wall level 2 gives a height of 2.9; half of h as the centre puts the foot at ground level.
    const float h = 2.6f + 0.15f * static_cast<float>(wall_level);
    // Leaving out x from -2 to 2 opens a gap about 5 units wide for a gate. Pieces stand 1 unit
    // apart but are 1.02 long, so neighbours overlap slightly.
    for (float z : {-10.0f, 12.0f})
      for (int x = -13; x <= 13; ++x)
        if (x < -2 || x > 2) box(walls, {float(x), h * 0.5f, z}, {1.02f, h, 0.35f}, 0x86633f, true);
    // The gates fill the two gaps.
    for (const auto& [name, z] : {std::pair{"GateNorth", -10.0f}, std::pair{"GateSouth", 12.0f}}) {
      auto* gate = walls->add<CampGate>(name);
      gate->set_position({0.0f, 0.0f, z});
      // The gate is given the wall height so that it follows the wall level.
      gate->setup(*game, h);
    }
    // The side walls stop at -9 and 11 because the end rows already fill the corners.
    for (float x : {-13.0f, 13.0f})
      for (int z = -9; z <= 11; ++z) box(walls, {x, h * 0.5f, float(z)}, {0.35f, h, 1.02f}, 0x86633f, true);
  }
  // 8.
  engine::Node3D* garden = group("Garden", "garden");
  const int garden_level = island->camp_custom("garden");
  if (camp >= 3 || garden_level > 0) {
    // Eight plants make a row. At garden level 1 there are 10, so numbers 8 and 9 start a second
    // row at x 10.
    const int plants = 8 + 2 * garden_level;
    for (int i = 0; i < plants; ++i)
      box(garden, {9.0f + float(i / 8), 0.3f, -6.0f + 1.5f * float(i % 8)}, {0.5f, 0.6f, 0.5f}, 0x84b85b, false);
  }
}

}  // namespace game
