// One online client's view: another player's knight with its name tag in front
// of the cave's ores, placed from a scripted server's snapshot.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/world.h"
#include "engine/io/files.h"
#include "engine/io/json.h"
#include "engine/net/remote_calls.h"
#include "engine/os/os.h"
#include "engine/render/camera3d.h"
#include "engine/render/png_write.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gl/ui_renderer.h"
#include "services/network_world.h"
#include "tests/support/test_support.h"

using engine::Color;
using engine::Vec3;
using game::NetworkWorld;
namespace net = engine::net;

namespace {

// The Rec. 709 weights add up to 1, so the color (1, 1, 1) gives 1.0 and the thresholds used
// further down are fractions of full white.
float luma(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Builds one element of a snapshot's player list: someone standing still, with zero velocity and
// action 0. The id and the action must be 64-bit integers, while health and stamina are reals.
net::Value player_entry(std::int64_t id, const char* name, Vec3 at, double yaw) {
  net::Value e = net::Value::dict();
  e.set("id", id);
  e.set("name", name);
  e.set("position", at);
  e.set("velocity", Vec3(0.0f));
  e.set("yaw", yaw);
  e.set("health", 100.0);
  e.set("stamina", 100.0);
  e.set("action", std::int64_t{0});
  return e;
}

}  // namespace

TEST(OnlineRender, AnotherPlayerAndTheOresFromASnapshot) {
  testing_support::TempDir dir{"vellmora-online-render"};
  engine::OS os;
  engine::ScopedOsOverride scoped{os};
  os.set_debug_build(true);
  engine::set_user_dir_override(dir.path());
  game::register_scenes();

  net::RemoteServer server(NetworkWorld::protocol(), "ScriptedServer");
  // Port 0 lets the system choose a free port, so parallel test runs do not collide; the client is
  // told the real one through server.port().
  ASSERT_TRUE(server.listen(0, 2, "127.0.0.1"));
  // 0 stands for "nobody yet": the first wait below ends when the authenticate handler stores the
  // caller's id here.
  net::PeerId peer = 0;
  server.on_call("authenticate", [&](net::PeerId from, const net::Args&) { peer = from; });

  auto tree = std::make_unique<engine::SceneTree>();
  tree->root()->set_meta("online_connection",
                         engine::Json{{"host", "127.0.0.1"}, {"port", server.port()}, {"ticket", "T"}});
  ASSERT_TRUE(tree->set_current_scene("scenes/online"));
  auto* world = dynamic_cast<NetworkWorld*>(tree->current_scene());
  ASSERT_NE(world, nullptr);
  // Joined before the window exists: compiling its shaders may take longer than a
  // handshake may wait.
  world->client->set_connect_timeout(60.0);
  // Client and server share this thread, so each round has to step both or the handshake stalls.
  // The condition is read once more after the loop, so one that comes true in the last round still
  // counts.
  auto wait = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end) {
      tree->step_tick();
      server.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  ASSERT_TRUE(wait([&] { return peer != 0; }));
  server.call(peer, "welcome", {});
  ASSERT_TRUE(wait([&] { return world->ready; }));

  engine::GameWindow::Options o;
  o.visible = false;
  std::string err;
  auto window = engine::GameWindow::create(*tree, o, &err);
  ASSERT_NE(window, nullptr) << err;
  auto ui = std::make_unique<engine::ui::UiRenderer>();
  // The pass captures `ui`, `window` and `tree` by reference, so no frame may be drawn after `ui`
  // is reset at the end.
  window->add_overlay_pass([&](int fw, int fh) { ui->draw(*tree, window->canvas_size(), fw, fh); });
  // Draws at a fixed 1/60 s whatever the real speed, so 30 frames are half a second of scene time;
  // the server is polled to keep the connection served meanwhile.
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      window->frame(1.0 / 60.0);
      server.poll();
    }
  };

  std::vector<game::EnvironmentArt*> terrains;
  world->find_all(terrains);
  game::EnvironmentArt* terrain = terrains.empty() ? nullptr : terrains.front();
  // Puts a point on the terrain's surface, or at height 0 if the scene has no terrain.
  auto ground = [&](float x, float z) {
    return Vec3(x, terrain ? static_cast<float>(terrain->height_at(x, z)) : 0.0f, z);
  };
  net::Value s = net::Value::dict();
  net::Value players = net::Value::array();
  const Vec3 me = ground(0.0f, -18.5f);
  const Vec3 other = ground(-2.6f, -22.0f);
  // Turned a little to the left, so that the own knight hides none of the ores.
  world->local_player->yaw = 0.5f;
  world->local_player->_update_camera();
  // The own entry carries the client's id and repeats the yaw set above; 99 is the stranger,
  // looked up in `avatars` below.
  players.push(player_entry(world->client->id(), "Me", me, 0.5));
  players.push(player_entry(99, "Rowan", other, 0.0));
  s.set("players", players);
  net::Value ores = net::Value::array();
  for (std::int64_t n : {16, 16, 16}) ores.push(n);
  s.set("ores", ores);
  s.set("enemy_hp", std::int64_t{0});
  server.call(peer, "snapshot", {s});
  ASSERT_TRUE(wait([&] { return world->has_snapshot; }));
  ASSERT_TRUE(world->has_snapshot);
  run(30);

  // The reference picture with everything visible; drawn_at compares against it, so it has to be
  // taken before a node is hidden.
  engine::Image img = window->render_to_image();
  const auto shots = std::filesystem::path(VELLMORA_BIN_DIR).parent_path() / "render-shots";
  std::filesystem::create_directories(shots);
  EXPECT_TRUE(engine::write_png((shots / "online_other_player.png").string(), img));

  ASSERT_EQ(world->avatars.count(99), 1u);
  engine::Node3D* avatar = world->avatars[99];
  engine::Camera3D* cam = world->local_player->camera;
  ASSERT_NE(cam, nullptr);
  // Image pixels per canvas unit, since projected points are scaled by it: a 2560 pixel image of a
  // 1280 unit canvas gives 2.
  const float k = static_cast<float>(img.width()) / window->canvas_size().x;
  // Pixels that change near a world point when `node` is hidden: it is drawn there.
  auto drawn_at = [&](engine::Node3D* node, const Vec3& at, int half) {
    node->set_visible(false);
    // A frame of zero seconds redraws without advancing time, so the two pictures should differ by
    // the hidden node and not by motion.
    window->frame(0);
    const engine::Image without = window->render_to_image();
    node->set_visible(true);
    window->frame(0);
    const engine::Vec2 c = cam->unproject_position(at) * k;
    int changed = 0;
    for (int y = static_cast<int>(c.y) - half; y <= static_cast<int>(c.y) + half; ++y)
      for (int x = static_cast<int>(c.x) - half; x <= static_cast<int>(c.x) + half; ++x) {
        // Pixels outside the picture do not count, so a point off the screen yields 0 and fails
        // the check.
        if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
        const Color a = img.get_pixel(x, y), b = without.get_pixel(x, y);
        // Red and blue are compared as well, to catch a change of hue that leaves the brightness
        // nearly the same. The result adds 1 at most per pixel.
        changed += std::abs(luma(a) - luma(b)) > 0.08f || std::abs(a.r - b.r) > 0.1f || std::abs(a.b - b.b) > 0.1f;
      }
    return changed;
  };
  auto* tag = avatar->find_child_of<engine::Node3D>("NameTag", false);
  ASSERT_NE(tag, nullptr);
  // A half size of 12 covers 25 x 25 = 625 pixels, of which more than 100 must change; the tag and
  // the ores get 17 x 17 = 289 and need more than 20.
  EXPECT_GT(drawn_at(avatar, other + Vec3(0.0f, 1.0f, 0.0f), 12), 100) << "the other player's knight";
  EXPECT_GT(drawn_at(tag, other + Vec3(0.0f, 2.8f, 0.0f), 8), 20) << "its name tag above its head";
  for (std::size_t i = 0; i < world->ores.size(); ++i)
    EXPECT_GT(drawn_at(world->ores[i].node, world->ores[i].node->global_position() + Vec3(0.0f, 0.4f, 0.0f), 8), 20)
        << "ore " << world->ores[i].kind;
  // The tag's text is light on the scene: readable from behind the player.
  int light = 0;
  const engine::Vec2 t = cam->unproject_position(other + Vec3(0.0f, 2.8f, 0.0f)) * k;
  // The area is 41 pixels wide and 13 high, to suit a line of text.
  for (int y = static_cast<int>(t.y) - 6; y <= static_cast<int>(t.y) + 6; ++y)
    for (int x = static_cast<int>(t.x) - 20; x <= static_cast<int>(t.x) + 20; ++x)
      light += luma(img.get_pixel(x, y)) > 0.75f;
  EXPECT_GT(light, 10);

  window->frame(0);
  // The order matters: the interface renderer and the scene go while the window still exists, and
  // the tree goes last because the window was created on it.
  ui.reset();
  tree->current_scene()->free_now();
  window.reset();
  tree.reset();
  engine::set_user_dir_override(std::nullopt);
}
