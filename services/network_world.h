#pragma once
// The online world: a small shared region around the camp in which up to 16
// players meet. One node serves every end: started with --server it is the
// dedicated server, which alone decides every rule and keeps the authoritative
// state; in debug builds --network-probe makes it a probing client; otherwise it
// is the game client, which only sends input and requests and shows what the
// server reports.
//
// The node's topics live in their own files: network_world.cpp (the region and
// the mode), network_world_server.cpp (start-up, the fixed step, the actions and
// the enemy), network_world_protocol.cpp (the remote calls, joining and
// snapshots), network_world_persistence.cpp (the region file and the save
// journal) and network_world_client.cpp (the game client and the probe).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/json.h"
#include "engine/net/http_client.h"
#include "engine/net/protocol.h"
#include "engine/net/value.h"
#include "engine/scene/node3d.h"

namespace engine {
class CharacterBody3D;
class Label3D;
namespace net {
class HttpRequest;
class RemoteServer;
class RemoteClient;
}  // namespace net
namespace ui {
class Label;
class Button;
}  // namespace ui
}  // namespace engine

namespace game {

class Player;

// The online scene's root.
std::unique_ptr<engine::Node> make_online_scene();

// The server's record of one authenticated player.
struct OnlineActor {
  static constexpr std::array<const char*, 8> KINDS = {"gold", "diamond", "ruby", "sapphire",
                                                       "jade", "wood",    "herb", "hide"};
  engine::CharacterBody3D* body = nullptr;
  engine::net::PeerId peer = 0;
  std::int64_t account = 0;
  std::string name;
  std::map<std::string, std::int64_t> inventory;
  std::int64_t xp = 0;
  int rank = 1;
  int pickaxe = 1;
  double health = 100.0;
  double stamina = 100.0;
  engine::Vec2 axes{0.0f};
  double yaw = 0.0;
  bool jump = false;
  bool run = false;
  std::int64_t last_input = 0;
  std::int64_t sequence = -1;
  double cooldown = 0.0;
  std::int64_t revision = 0;
  bool saving = false;
  bool dirty = true;
  bool connected = true;
  std::int64_t action = 0;
  // The last place of a body taken out of the world when its player left.
  engine::Vec3 last_position{0.0f};
};

class NetworkWorld : public engine::Node3D {
  VM_NODE_CLASS(NetworkWorld)
public:
  enum class Mode { Client, Server, Probe };

  static constexpr int PORT = 7777;
  static constexpr int MAX_PLAYERS = 16;
  static const engine::Vec3 CAMP;
  static constexpr const char* WORLD_SAVE_PATH = "user://online_region_state.json";
  static constexpr const char* OUTBOX_PATH = "user://online_outbox.json";
  static constexpr int ENEMY_MAX_HP = 90;
  static constexpr std::int64_t AUTH_LIMIT_MS = 10000;
  static constexpr std::int64_t INPUT_STALE_MS = 350;
  // The periodic clocks count fixed ticks (60 a second).
  static constexpr int SNAPSHOT_TICKS = 6;   // 0.1 s
  static constexpr int SAVE_TICKS = 600;     // 10 s
  static constexpr int INPUT_TICKS = 3;      // 0.05 s
  static constexpr std::size_t API_BODY_LIMIT = 32000;
  static constexpr double API_TIMEOUT_SECONDS = 10.0;

  struct Ore {
    std::string kind;
    engine::Vec3 point{0.0f};
    int remaining = 16;
    engine::Node3D* node = nullptr;
  };
  struct Gather {
    std::string kind;
    engine::Vec3 point{0.0f};
    bool available = true;
    engine::Node3D* node = nullptr;
  };

  NetworkWorld();
  ~NetworkWorld() override;

  // The mode the command line and the build ask for.
  static Mode mode_from_arguments();
  // The five calls, their senders, channels and types; both ends build it.
  static engine::net::Protocol protocol();

  // Region ---------------------------------------------------------------------------
  Mode mode = Mode::Client;
  std::array<Ore, 3> ores;
  std::array<Gather, 8> gathers;
  int enemy_hp = ENEMY_MAX_HP;
  double enemy_attack_timer = 0.0;
  engine::CharacterBody3D* enemy = nullptr;

  // Server -----------------------------------------------------------------------------
  // Actors in join order.
  std::vector<std::unique_ptr<OnlineActor>> actors;
  std::map<engine::net::PeerId, std::int64_t> pending_peers;  // peer -> connected at (ms)
  std::set<engine::net::PeerId> connected_peers;
  std::string api_url;
  std::string server_key;
  int bound_port = 0;
  int snapshot_ticks = 0;
  int save_ticks = 0;
  // The journal of unconfirmed saves, in its file's order.
  engine::Json outbox = engine::Json::object();

  OnlineActor* actor(engine::net::PeerId peer);
  void apply_action(engine::net::PeerId id, const std::string& action);
  // The server's fixed step.
  void server_step(double delta);
  void step_enemy(double delta);
  // A new actor from the ticket exchange's answer.
  OnlineActor& add_actor(engine::net::PeerId peer, const engine::Json& consumed);
  // The receiver's snapshot, with the shared player list built once per send.
  engine::net::Value snapshot_for(const OnlineActor& receiver, const engine::net::Value& players) const;
  engine::net::Value snapshot_players() const;
  void _broadcast();

  // Protocol handlers on the server.
  void peer_connected(engine::net::PeerId peer);
  void peer_disconnected(engine::net::PeerId peer);
  void authenticate(engine::net::PeerId sender, const std::string& ticket);
  void submit_input(engine::net::PeerId sender, std::int64_t seq, engine::Vec2 axes, double yaw, bool jump,
                    bool sprint);
  void request_action(engine::net::PeerId sender, const std::string& action);
  // How the server turns a peer away (a test may watch it).
  std::function<void(engine::net::PeerId)> disconnect_peer;
  std::function<void(engine::net::PeerId)> send_welcome;
  std::function<void(engine::net::PeerId, const engine::net::Value&)> send_snapshot;

  // The request to the account service: `done` gets the reply object, or an empty
  // object on any failure. Does not block the step.
  void _api(const std::string& path, const engine::Json& data, engine::net::HttpMethod method,
            std::function<void(const engine::Json&)> done);

  // Persistence --------------------------------------------------------------------------
  bool save_world_state(const std::string& path = WORLD_SAVE_PATH) const;
  bool load_world_state(const std::string& path = WORLD_SAVE_PATH);
  void _persist_world();
  // Writes the whole journal; false (and the process ends with code 1) on failure.
  bool _write_outbox();
  void _save_actor(engine::net::PeerId id);
  // Start-up's replay; false when an entry could not be delivered.
  bool replay_outbox();
  // Admits nobody new, journals and offers every dirty actor, writes the region file.
  void drain();
  bool draining = false;

  // Tests build the region and drive the handlers themselves: no start-up then.
  bool autostart = true;
  // Replaces the account service for tests of the server's rules.
  std::function<void(const std::string& path, const engine::Json& data, engine::net::HttpMethod method,
                     std::function<void(const engine::Json&)> done)>
      api_hook;

  // Server start-up, steps 1 to 6; false when it stopped the process.
  bool start_server();

  // Client and probe -------------------------------------------------------------------------
  std::string status_line = "Connecting...";
  bool ready = false;
  std::int64_t input_sequence = 0;
  int input_ticks = 0;
  engine::Vec2 touch_direction{0.0f};
  bool jump_request = false;
  engine::net::Value last_snapshot;
  bool has_snapshot = false;
  std::int64_t last_action_seen = 0;
  Player* local_player = nullptr;
  engine::Node3D* online_tool = nullptr;
  std::map<engine::net::PeerId, engine::Node3D*> avatars;
  engine::ui::Label* status_label = nullptr;
  engine::net::RemoteClient* client = nullptr;
  engine::net::RemoteServer* server = nullptr;
  std::string held_ticket;

  void apply_snapshot(const engine::net::Value& data);
  void send_action(const std::string& action);
  std::string status_text() const;
  void return_offline();

protected:
  // A copy is an empty shell: the region, the actors and the connections belong
  // to the one running world.
  NetworkWorld(const NetworkWorld& other) : engine::Node3D(other) {}
  void _enter_tree() override;
  void _ready() override;
  void _physics_process(double delta) override;
  void _unhandled_input(engine::InputEvent& event) override;
  void _exit_tree() override;

private:
  void build_region();
  void build_server_world();
  void start_client(bool probe);
  void build_client_interface();
  void client_step(double delta);
  void exit_with(const char* message);
  engine::net::HttpRequest* http_ = nullptr;
  std::int64_t now_ms() const;
};

}  // namespace game
