// The game client of the online region and the network probe: connecting with
// the ticket, input every 0.05 s, action requests, and everything placed from the
// server's snapshots. There is no prediction: things stand where the last
// snapshot put them.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>
#include <algorithm>
#include <limits>

#include "core/environment_art.h"
#include "core/ore_catalog.h"
#include "core/player.h"
#include "core/resource_art.h"
#include "engine/anim/animation_player.h"
#include "engine/assets/gltf_loader.h"
#include "engine/input/input.h"
#include "engine/net/remote_calls.h"
#include "engine/os/os.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/render/label3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/ui.h"
#include "interface/fantasy_ui.h"
#include "services/network_world.h"

namespace game {

namespace net = engine::net;
namespace ui = engine::ui;
using engine::Vec2;
using engine::Vec3;

namespace {

constexpr const char* kReturnScene = "scenes/main";
constexpr int kStatusLayer = 20;

// The checked readers of a snapshot: a hostile server cannot crash the client.
std::int64_t int_at(const net::Value& d, const char* key, std::int64_t fallback = 0) {
  const net::Value* v = d.get(key);
  return v && v->is(net::ValueType::Int) ? v->as_int() : fallback;
}
// Unlike int_at this also takes the other number type, so a whole 100 sent as Int still reads as
// 100.0. NaN and infinity give the fallback, since they would spread through later sums.
double real_at(const net::Value& d, const char* key, double fallback = 0.0) {
  const net::Value* v = d.get(key);
  if (!v) return fallback;
  if (v->is(net::ValueType::Real)) return std::isfinite(v->as_real()) ? v->as_real() : fallback;
  if (v->is(net::ValueType::Int)) return static_cast<double>(v->as_int());
  return fallback;
}
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// One bad component refuses the whole vector, so a caller that passes the current position as the
// fallback keeps a thing where it is. Finite but huge values are clamped: x = 5000 becomes 2000.
Vec3 vec3_at(const net::Value& d, const char* key, Vec3 fallback = Vec3(0.0f)) {
  const net::Value* v = d.get(key);
  if (!v || !v->is(net::ValueType::Vec3) || !finite(v->as_vec3())) return fallback;
  const Vec3 p = v->as_vec3();
  // Far beyond the region is no place to stand.
  return glm::clamp(p, Vec3(-2000.0f), Vec3(2000.0f));
}
// The result refers into d or to one shared empty array, so d must outlive it. Callers can loop
// over it without a null check.
const net::Value::Array& array_at(const net::Value& d, const char* key) {
  static const net::Value::Array none;
  const net::Value* v = d.get(key);
  return v && v->is(net::ValueType::Array) ? v->as_array() : none;
}

std::string whole(double v) { return std::to_string(static_cast<long long>(std::trunc(v))); }

}  // namespace

// The order matters. _enter_tree has already built the region and the enemy body that get their
// models here; the player must exist before the interface, which asks it for mobile mode;
// connecting comes last, once there is something for a snapshot to move. A probe skips the player
// and the interface.
void NetworkWorld::start_client(bool probe) {
  // 1. The region as the client sees it.
  auto terrain = std::make_unique<EnvironmentArt>();
  add_child(std::move(terrain));
  for (std::size_t i = 0; i < ores.size(); ++i) {
    auto model = resource_art::create(ore_catalog::asset(ores[i].kind));
    model->set_position(ores[i].point);
    auto* n = static_cast<engine::Node3D*>(add_child(std::move(model)));
    resource_art::mark_resource(n, ores[i].kind, 0.0);
    ores[i].node = n;
  }
  for (std::size_t i = 0; i < gathers.size(); ++i) {
    auto model = resource_art::create(gathers[i].kind == "herb" ? "WildHerb" : "FallenWood");
    // The model sits 0.25 below the gather point: 0.3 becomes a height of 0.05.
    model->set_position(gathers[i].point - Vec3(0.0f, 0.25f, 0.0f));
    auto* n = static_cast<engine::Node3D*>(add_child(std::move(model)));
    resource_art::mark_resource(n, gathers[i].kind, -0.05);
    gathers[i].node = n;
  }
  auto raptor = engine::instantiate_model("assets/models/world/EmberRaptor.glb");
  raptor->set_scale(Vec3(1.2f));
  enemy->add_child(std::move(raptor));
  auto* tag = enemy->add<engine::Label3D>("EnemyLabel", "EMBER RAPTOR\n\xE2\x96\xBC");
  tag->billboard = true;
  tag->font_size = 32;
  tag->pixel_size = 0.006f;
  tag->set_position({0.0f, 1.5f, 0.0f});
  // The client's enemy never moves by itself.
  enemy->set_collision_mask(0);

  if (!probe) {
    // 2. The local player, moved only by the server.
    auto p = engine::SceneTree::instantiate("scenes/player");
    // If the scene's root is no Player, p drops it at the end of this block and local_player stays
    // null, which the later code checks for. The raw pointer pl stays good after the move because
    // the tree then owns the node.
    if (auto* pl = dynamic_cast<Player*>(p.get())) {
      local_player = pl;
      pl->network_controlled = true;
      pl->set_position({0.0f, 2.0f, 5.0f});
      add_child(std::move(p));
      pl->set_collision_layer(0);
      pl->set_collision_mask(0);
      if (pl->model) {
        auto tool = engine::instantiate_model("assets/models/IronPickaxe.glb");
        tool->set_name("OnlineTool");
        tool->set_scale(Vec3(0.7f));
        tool->set_position({0.5f, 0.65f, -0.3f});
        online_tool = static_cast<engine::Node3D*>(pl->model->add_child(std::move(tool)));
      }
    }
    // 3.
    build_client_interface();
    set_process_unhandled_input(true);
  }

  // 4. Where to connect, and the ticket.
  std::string host = "127.0.0.1";
  int port = PORT;
  if (probe) {
    host = engine::os().get_env("GAME_TEST_HOST").value_or("127.0.0.1");
    if (host.empty()) host = "127.0.0.1";
    const std::string p = engine::os().get_env("GAME_TEST_PORT").value_or("");
    if (!p.empty() && p.size() <= 5 && std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
      port = std::stoi(p);
    held_ticket = engine::os().get_env("GAME_TEST_TICKET").value_or("");
  } else if (engine::Node* root = tree() ? tree()->root() : nullptr; root && root->has_meta("online_connection")) {
    const engine::Json c = root->get_meta<engine::Json>("online_connection", engine::Json::object());
    // Gone from the root at once: a used ticket does not linger.
    root->remove_meta("online_connection");
    host = engine::read_string(c, "host", "127.0.0.1", 253);
    port = engine::read_int(c, "port", PORT, 1, 65535);
    held_ticket = engine::read_string(c, "ticket", "", 100);
  }
  // The handlers are registered before connect() so that no early event can be missed.
  client = add<net::RemoteClient>(protocol(), "Client");
  client->on_connected([this](net::PeerId) {
    // 5.
    client->call("authenticate", {held_ticket});
    // The ticket is sent once: a later connection on this node would send an empty one.
    held_ticket.clear();
  });
  client->on_connection_failed([this](net::DisconnectReason) {
    status_line = "Connection failed. Check server address and UDP firewall.";
  });
  // Clearing ready stops input and actions and cuts status_text back to the status line; the last
  // snapshot's avatars and player stay where they were.
  client->on_disconnected([this](net::DisconnectReason) {
    ready = false;
    status_line = "Server disconnected. Return to offline play.";
  });
  // A connection alone is not enough to play: ready stays false, and nothing but the ticket is
  // sent, until this call arrives.
  client->on_call("welcome", [this](net::PeerId, const net::Args&) {
    ready = true;
    status_line = "Online \xC2\xB7 server-authoritative";
  });
  client->on_call("snapshot", [this](net::PeerId, const net::Args& a) { apply_snapshot(a[0]); });
  if (!client->connect(host, static_cast<std::uint16_t>(port))) status_line = "Unable to start network client.";
}

void NetworkWorld::build_client_interface() {
  auto* layer = add<ui::CanvasLayer>("OnlineInterface", kStatusLayer);
  auto* root = layer->add<ui::Control>("OnlineScreen");
  root->set_anchors_and_offsets_preset(ui::LayoutPreset::FullRect);
  // The root covers the screen; if it took the mouse, clicks and drags would not reach
  // _unhandled_input.
  root->mouse_filter = ui::MouseFilter::Ignore;
  status_label = FantasyUi::label(root, status_line, 16);
  status_label->set_name("Status");
  // The lines sit over sky and lit stone alike: an outline keeps them readable.
  status_label->outline_size = 1;
  status_label->outline_color = engine::Color(0.0f, 0.0f, 0.0f, 0.8f);
  status_label->set_position({16.0f, 14.0f});
  auto* back = root->add<ui::Button>("ReturnOffline", "RETURN OFFLINE");
  FantasyUi::decorate(*back);
  back->set_anchors_preset(ui::LayoutPreset::TopRight);
  // Offsets count from the top right corner: -220 to -16 makes the button 204 wide, 14 to 64 makes
  // it 50 high.
  back->set_offset(ui::SIDE_LEFT, -220.0f);
  back->set_offset(ui::SIDE_RIGHT, -16.0f);
  back->set_offset(ui::SIDE_TOP, 14.0f);
  back->set_offset(ui::SIDE_BOTTOM, 64.0f);
  back->pressed.connect([this] { return_offline(); });
  if (!local_player || !local_player->mobile_mode) return;
  // Touch buttons: a direction pad on the left, actions on the right.
  struct Touch {
    const char* text;
    Vec2 at;
    std::function<void(bool)> held;
  };
  // The pad has one shared direction: a press replaces it and a release zeroes it, so two held
  // buttons do not add up to a diagonal.
  auto dir = [this](Vec2 d) {
    return [this, d](bool down) { touch_direction = down ? d : Vec2(0.0f); };
  };
  // Only the pointer is captured, so action must be a string literal or live as long as the
  // button. Acting on the press alone sends one request per tap.
  auto act = [this](const char* action) {
    return [this, action](bool down) {
      if (down) send_action(action);
    };
  };
  const std::vector<Touch> buttons = {
      {"LEFT", {30, 500}, dir({-1, 0})},     {"UP", {130, 420}, dir({0, -1})},
      {"DOWN", {130, 560}, dir({0, 1})},     {"RIGHT", {230, 500}, dir({1, 0})},
      {"JUMP", {1040, 560}, [this](bool d) { if (d && ready) jump_request = true; }},
      {"GATHER", {920, 560}, act("mine")},   {"ATTACK", {1040, 450}, act("attack")},
      {"SWORD+", {800, 560}, act("sword")},  {"PICKAXE+", {680, 560}, act("pickaxe")},
      {"HEAL", {920, 450}, act("heal")},
      {"VIEW", {1040, 340}, [this](bool d) {
         if (!d || !local_player) return;
         local_player->camera_mode = (local_player->camera_mode + 1) % 3;
         local_player->_update_camera();
       }},
  };
  for (const Touch& t : buttons) {
    auto* b = root->add<ui::Button>(t.text, t.text);
    FantasyUi::decorate(*b);
    b->font_size = 15;
    b->set_position(t.at);
    b->set_size({100.0f, 70.0f});
    // Each callback gets its own copy of the function, because the buttons vector is gone once
    // this method returns.
    b->button_down.connect([fn = t.held] { fn(true); });
    b->button_up.connect([fn = t.held] { fn(false); });
  }
}

// Requests made before the welcome or after a disconnect are dropped, not queued.
void NetworkWorld::send_action(const std::string& action) {
  if (ready && client && client->is_connected()) client->call("request_action", {action});
}

void NetworkWorld::return_offline() {
  if (client) client->disconnect();
  if (tree()) tree()->change_scene(kReturnScene);
}

std::string NetworkWorld::status_text() const {
  if (!ready) return status_line;
  std::string text = status_line + "\nWASD move \xC2\xB7 Shift run \xC2\xB7 Space jump \xC2\xB7 V camera" +
                     "\nE gather/mine \xC2\xB7 Click attack \xC2\xB7 C upgrade sword \xC2\xB7 P upgrade pickaxe "
                     "\xC2\xB7 H herb heal" +
                     "\nForge costs: 3 gold + 2 diamonds per current rank; stand at camp.";
  if (!has_snapshot) return text;
  const net::PeerId own = client ? client->id() : 0;
  for (const net::Value& e : array_at(last_snapshot, "players"))
    if (int_at(e, "id", -1) == own)
      text += "\nHealth " + whole(real_at(e, "health")) + " \xC2\xB7 Stamina " + whole(real_at(e, "stamina"));
  text += "\nSword " + std::to_string(int_at(last_snapshot, "rank", 1)) + " \xC2\xB7 Pickaxe " +
          std::to_string(int_at(last_snapshot, "pickaxe", 1)) + " \xC2\xB7 XP " +
          std::to_string(int_at(last_snapshot, "xp"));
  std::string line;
  const net::Value* inv = last_snapshot.get("inventory");
  for (const char* kind : OnlineActor::KINDS) {
    if (!line.empty()) line += "  ";
    line += std::string(kind) + " " + std::to_string(inv ? int_at(*inv, kind) : 0);
  }
  return text + "\n" + line;
}

void NetworkWorld::client_step(double /*delta*/) {
  if (status_label) status_label->set_text(status_text());
  // A half sine over the action timer: at 0.85 and at 0 the rotation is 0, and halfway, at 0.425,
  // the tool is tipped by -1.5 radians.
  if (online_tool && local_player)
    online_tool->set_rotation({static_cast<float>(-std::sin(std::numbers::pi * local_player->action_timer / 0.85) * 1.5),
                               0.0f, 0.0f});
  // The label and the tool above are updated even while offline; from here on a live, welcomed
  // connection is needed.
  if (!ready || !client || !client->is_connected()) return;
  // Two ticks return here and the third sends, which makes 20 messages a second at 60 ticks.
  if (++input_ticks < INPUT_TICKS) return;
  input_ticks = 0;
  ++input_sequence;
  Vec2 move(0.0f);
  bool sprint = false;
  float yaw = 0.0f;
  // The probe, or a client without a player, still sends: its message carries no movement, yaw 0
  // and no sprint.
  if (mode == Mode::Client && local_player) {
    if (local_player->mobile_mode) {
      move = touch_direction;
    } else if (tree()) {
      move = tree()->input().get_vector("move_left", "move_right", "move_forward", "move_back");
    }
    sprint = tree() && tree()->input().is_action_pressed("sprint");
    yaw = local_player->yaw;
  }
  client->call("submit_input", {input_sequence, move, yaw, jump_request, sprint});
  // Cleared only after a send, so a jump pressed between two messages is kept for the next one.
  jump_request = false;
}

void NetworkWorld::_unhandled_input(engine::InputEvent& event) {
  if (mode != Mode::Client) return;
  using T = engine::InputEvent::Type;
  // The touch turn area: right of x = 400 and above y = 400.
  if (event.type == T::Drag && local_player && event.position.x > 400.0f && event.position.y < 400.0f) {
    // 100 pixels turn the view by 0.5 radians. This runs before the ready check, so the camera can
    // be turned while still connecting. The new yaw reaches the server with the next input
    // message.
    local_player->yaw -= event.relative.x * 0.005f;
    local_player->pitch = std::clamp(local_player->pitch - event.relative.y * 0.005f, -1.15f, 1.0f);
    local_player->_update_camera();
    return;
  }
  if (!ready) return;
  if (event.type == T::Key && event.pressed && !event.echo) {
    const char* action = nullptr;
    switch (event.physical_key) {
      case engine::key::E: action = "mine"; break;
      case engine::key::C: action = "sword"; break;
      case engine::key::P: action = "pickaxe"; break;
      case engine::key::H: action = "heal"; break;
      default: break;
    }
    if (action) send_action(action);
    // A jump is only noted here; client_step sends it with the next input message.
    if (tree() && tree()->input().event_is_action(event, "jump")) jump_request = true;
  } else if (event.type == T::MouseButton && event.pressed && event.button == engine::mouse_button::LEFT) {
    send_action("attack");
  }
}

// Applies one full state of the region. Each part is checked by itself, so a bad or missing field
// keeps its old value or takes a fallback while the rest is still applied.
void NetworkWorld::apply_snapshot(const net::Value& data) {
  if (!data.is(net::ValueType::Dict)) return;
  last_snapshot = data;
  has_snapshot = true;
  const auto& players = array_at(data, "players");
  if (mode == Mode::Probe) {
    std::printf("PROBE snapshot players=%zu\n", players.size());
    std::fflush(stdout);
    // The probe's success is seeing two players at once; with fewer it waits for the next
    // snapshot.
    if (players.size() >= 2 && tree()) tree()->quit(0);
    return;
  }
  const net::PeerId own = client ? client->id() : 0;
  std::set<net::PeerId> seen;
  for (const net::Value& e : players) {
    if (!e.is(net::ValueType::Dict)) continue;
    const std::int64_t pid = int_at(e, "id", -1);
    // The range is checked before the narrowing cast, so an oversized id cannot turn into another
    // player's. A missing id reads as -1 and is skipped too.
    if (pid < 2 || pid > std::numeric_limits<int>::max()) continue;
    const auto id = static_cast<net::PeerId>(pid);
    const Vec3 velocity = vec3_at(e, "velocity");
    if (id == own) {
      if (local_player) {
        // A position that is no place keeps the last one.
        local_player->set_global_position(vec3_at(e, "position", local_player->global_position()));
        local_player->set_velocity(velocity);
        local_player->stamina = static_cast<float>(std::clamp(real_at(e, "stamina", 100.0), 0.0, 100.0));
        const std::int64_t action = int_at(e, "action");
        // Snapshots repeat the same action number, so only a change starts the animation;
        // otherwise it would restart with each snapshot. A change to 0 is remembered but plays
        // nothing.
        if (action != last_action_seen) {
          last_action_seen = action;
          if (action > 0) local_player->play_action(true);
        }
      }
      continue;
    }
    seen.insert(id);
    engine::Node3D*& avatar = avatars[id];
    if (!avatar) {
      auto* holder = add<engine::Node3D>("Avatar" + std::to_string(id));
      auto knight = engine::instantiate_model("assets/characters/Knight.glb");
      knight->set_scale(Vec3(0.78f));
      holder->add_child(std::move(knight));
      const net::Value* name = e.get("name");
      auto* label = holder->add<engine::Label3D>(
          "NameTag", name && name->is(net::ValueType::Text) ? name->as_text().substr(0, 128) : std::string());
      label->billboard = true;
      label->font_size = 28;
      label->pixel_size = 0.006f;
      label->set_position({0.0f, 2.8f, 0.0f});
      avatar = holder;
    }
    avatar->set_global_position(vec3_at(e, "position", avatar->global_position()));
    avatar->set_rotation({0.0f, static_cast<float>(real_at(e, "yaw") + std::numbers::pi), 0.0f});
    std::vector<engine::AnimationPlayer*> animators;
    avatar->find_all(animators);
    if (!animators.empty()) {
      // The length includes vertical speed, so an avatar that falls faster than 0.2 also walks.
      const char* clip = glm::length(velocity) > 0.2f ? "Walking_A" : "Idle";
      if (animators.front()->assigned_animation() != clip || !animators.front()->is_playing()) {
        animators.front()->set_animation_loop(clip, true);
        animators.front()->play(clip, 0.1);
      }
    }
  }
  // Players no longer reported lose their avatar. erase returns the next iterator, as the erased
  // one is no longer valid. A snapshot without a players array leaves seen empty and so removes
  // all avatars.
  for (auto it = avatars.begin(); it != avatars.end();) {
    if (!seen.count(it->first)) {
      if (it->second) it->second->queue_free();
      it = avatars.erase(it);
    } else {
      ++it;
    }
  }
  const auto& ore_stock = array_at(data, "ores");
  // Entries match by index. A short array or an entry of the wrong type leaves those ores as they
  // were; stock 0 hides the ore.
  for (std::size_t i = 0; i < ores.size() && i < ore_stock.size(); ++i)
    if (ores[i].node && ore_stock[i].is(net::ValueType::Int)) ores[i].node->set_visible(ore_stock[i].as_int() > 0);
  const auto& gather_flags = array_at(data, "gathers");
  for (std::size_t i = 0; i < gathers.size() && i < gather_flags.size(); ++i)
    if (gathers[i].node && gather_flags[i].is(net::ValueType::Bool)) gathers[i].node->set_visible(gather_flags[i].as_bool());
  if (enemy) {
    enemy->set_global_position(vec3_at(data, "enemy", enemy->global_position()));
    // A missing enemy_hp reads as 0 and hides the enemy.
    const bool alive = int_at(data, "enemy_hp", 0) > 0;
    enemy->set_visible(alive);
    // Hiding does not affect collision, so a dead enemy also leaves its layer.
    enemy->set_collision_layer(alive ? 1u : 0u);
  }
}

}  // namespace game
