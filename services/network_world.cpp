// The online scene's root: the mode, the shared region and the server's
// collision world.
#include "services/network_world.h"

#include <cstdio>

#include "core/environment_art.h"
#include "core/ore_catalog.h"
#include "engine/net/http_request.h"
#include "engine/net/remote_calls.h"
#include "engine/os/os.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/scene/scene_tree.h"

namespace game {

using engine::Vec3;

const Vec3 NetworkWorld::CAMP{-4.0f, 0.0f, 8.0f};

namespace {

// Every body of the server world: a capsule standing on the body's origin.
constexpr float kCapsuleRadius = 0.32f;
constexpr float kCapsuleHeight = 1.8f;
constexpr float kFloorSnap = 0.4f;

// Sizes are full extents: the roof, centred at y = 4.5 and 1 high, spans 4 to 5 and rests on side
// walls that end at 4.
struct Box {
  Vec3 centre;
  Vec3 size;
};
// The cave walls and roof around the ores, and the camp workbench.
constexpr std::array<Box, 7> kBoxes = {{
    {{-4.5f, 2.0f, -24.0f}, {3.0f, 4.0f, 12.0f}},
    {{4.5f, 2.0f, -24.0f}, {3.0f, 4.0f, 12.0f}},
    {{0.0f, 4.5f, -24.0f}, {12.0f, 1.0f, 12.0f}},
    {{0.0f, 2.0f, -30.0f}, {12.0f, 4.0f, 1.0f}},
    {{-4.0f, 0.7f, 8.0f}, {2.4f, 0.18f, 1.1f}},
    {{-5.0f, 0.3f, 8.0f}, {0.18f, 0.6f, 0.9f}},
    {{-3.0f, 0.3f, 8.0f}, {0.18f, 0.6f, 0.9f}},
}};

}  // namespace

engine::CharacterBody3D* make_online_body(engine::Node& parent, const std::string& name, const Vec3& at) {
  auto* body = parent.add<engine::CharacterBody3D>(name);
  body->set_floor_snap_length(kFloorSnap);
  auto* shape = body->add<engine::CollisionShape3D>(
      "Collision", std::make_shared<engine::CapsuleShape3D>(kCapsuleRadius, kCapsuleHeight));
  // Lifted by half its height, 0.9, the capsule spans y 0 to 1.8, so a body's position is where
  // its feet are.
  shape->set_position({0.0f, kCapsuleHeight * 0.5f, 0.0f});
  body->set_position(at);
  return body;
}

std::unique_ptr<engine::Node> make_online_scene() { return std::make_unique<NetworkWorld>(); }

NetworkWorld::NetworkWorld() : engine::Node3D("NetworkWorld") {}
NetworkWorld::~NetworkWorld() = default;

NetworkWorld::Mode NetworkWorld::mode_from_arguments() {
  const engine::OS& os = engine::os();
  // The server flag is tested first and wins over the probe flag. On Android it is ignored and the
  // checks below decide.
  if (os.has_argument("--server") && !os.has_feature("android")) return Mode::Server;
  if (os.is_debug_build() && os.has_argument("--network-probe")) return Mode::Probe;
  return Mode::Client;
}

std::int64_t NetworkWorld::now_ms() const { return static_cast<std::int64_t>(engine::os().ticks_msec()); }

// Returns null for a peer without an actor. The pointer is borrowed from the list's unique_ptr, so
// it survives the list growing but not the actor's removal.
OnlineActor* NetworkWorld::actor(engine::net::PeerId peer) {
  for (auto& a : actors)
    if (a->peer == peer) return a.get();
  return nullptr;
}

void NetworkWorld::_enter_tree() {
  engine::Node3D::_enter_tree();
  // The first ore's kind doubles as the built flag. Entering the tree again therefore keeps the
  // stock and the enemy instead of adding a second set of nodes.
  if (!ores[0].kind.empty()) return;  // built once
  // The mode must be settled first: build_region reads it to decide on the server's placeholders.
  mode = mode_from_arguments();
  build_region();
  if (mode == Mode::Server) build_server_world();
}

void NetworkWorld::_ready() {
  http_ = add<engine::net::HttpRequest>("AccountService");
  set_physics_process(true);
  // The fixed step is already switched on here, so turning autostart off skips only the start-up;
  // server_step or client_step still runs on each physics tick.
  if (!autostart) return;
  if (mode == Mode::Server) {
    start_server();
  } else {
    start_client(mode == Mode::Probe);
  }
}

void NetworkWorld::_physics_process(double delta) {
  if (mode == Mode::Server) {
    server_step(delta);
  } else {
    client_step(delta);
  }
}

// Both ends fill these arrays in the same order, which matters because the client matches a
// snapshot's ore and gather entries to them by index alone.
void NetworkWorld::build_region() {
  for (std::size_t i = 0; i < ores.size(); ++i) {
    ores[i].kind = std::string(ore_catalog::STARTER_TYPES[i]);
    ores[i].point = Vec3(-2.0f + 2.0f * static_cast<float>(i), 0.0f, -27.0f);
    ores[i].remaining = 16;
  }
  for (std::size_t i = 0; i < gathers.size(); ++i) {
    gathers[i].kind = i % 3 == 0 ? "herb" : "wood";
    // The points alternate between x = -6 and x = 6 and step back from z = 5 by 3 each time: entry
    // 7 stands at x = 6, z = -16.
    gathers[i].point = Vec3(i % 2 == 0 ? -6.0f : 6.0f, 0.3f, 5.0f - 3.0f * static_cast<float>(i));
    gathers[i].available = true;
  }
  enemy_hp = ENEMY_MAX_HP;
  enemy_attack_timer = 0.0;
  // Made before the early return, since the client needs this body too: start_client hangs the
  // raptor model and its label on it.
  enemy = make_online_body(*this, "Enemy", Vec3(8.0f, 1.0f, -10.0f));
  if (mode != Mode::Server) return;
  // The server's stand-ins: plain shapes only.
  for (std::size_t i = 0; i < ores.size(); ++i) {
    auto* n = add<engine::MeshInstance3D>("Ore" + std::to_string(i));
    n->mesh = engine::box_mesh(Vec3(0.8f));
    n->set_position(ores[i].point);
    ores[i].node = n;
  }
  for (std::size_t i = 0; i < gathers.size(); ++i) {
    auto* n = add<engine::MeshInstance3D>("Gather" + std::to_string(i));
    n->mesh = engine::box_mesh(Vec3(0.5f));
    n->set_position(gathers[i].point);
    gathers[i].node = n;
  }
  auto* look = enemy->add<engine::MeshInstance3D>("Placeholder");
  look->mesh = engine::sphere_mesh(0.5f, 1.0f, 12, 6);
  look->set_position({0.0f, 0.9f, 0.0f});
}

void NetworkWorld::build_server_world() {
  // A bare terrain answers the island's heights without building its scenery.
  const EnvironmentArt terrain;
  // 16 cells of 6.25 cover x and z from -50 to 50, and 16 * 16 cells with 6 vertices give the 1536
  // reserved below.
  constexpr int kPoints = 17;
  constexpr float kStep = 6.25f;
  auto ground_at = [&](int ix, int iz) {
    const float x = -50.0f + kStep * static_cast<float>(ix);
    const float z = -50.0f + kStep * static_cast<float>(iz);
    return Vec3(x, static_cast<float>(terrain.height_at(x, z)), z);
  };
  std::vector<Vec3> faces;
  faces.reserve((kPoints - 1) * (kPoints - 1) * 6);
  for (int iz = 0; iz + 1 < kPoints; ++iz)
    for (int ix = 0; ix + 1 < kPoints; ++ix) {
      const Vec3 a = ground_at(ix, iz), b = ground_at(ix + 1, iz), c = ground_at(ix, iz + 1),
                 d = ground_at(ix + 1, iz + 1);
      // Two triangles per cell share the edge b-c and are wound the same way.
      faces.insert(faces.end(), {a, b, c, b, d, c});
    }
  auto* ground = add<engine::StaticBody3D>("Ground");
  ground->add<engine::CollisionShape3D>("Collision", std::make_shared<engine::TriangleMeshShape3D>(std::move(faces)));
  for (std::size_t i = 0; i < kBoxes.size(); ++i) {
    auto* wall = add<engine::StaticBody3D>("Box" + std::to_string(i + 1));
    wall->set_position(kBoxes[i].centre);
    wall->add<engine::CollisionShape3D>("Collision", std::make_shared<engine::BoxShape3D>(kBoxes[i].size));
  }
}

void NetworkWorld::_exit_tree() {
  engine::Node3D::_exit_tree();
}

}  // namespace game
