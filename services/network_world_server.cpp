// The dedicated server: start-up in its order, the fixed step, the actions and
// the enemy, and its requests to the account service.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/math/mathf.h"
#include "engine/io/files.h"
#include "engine/net/http_client.h"
#include "engine/net/http_request.h"
#include "engine/net/remote_calls.h"
#include "engine/os/os.h"
#include "engine/physics/character_body_3d.h"
#include "engine/scene/scene_tree.h"
#include "services/account_endpoint.h"
#include "services/network_world.h"

namespace game {

using engine::Vec3;

namespace {

// With these two values a jump peaks at about 6.5 * 6.5 / (2 * 20) = 1.06 units above its start.
constexpr double kGravity = 20.0;
constexpr double kJumpSpeed = 6.5;
constexpr double kWalk = 4.5, kRun = 7.5;
constexpr double kEnemySpeed = 2.7;
constexpr double kActionCooldown = 0.65;
constexpr float kReach = 2.8f;

float distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }

// GAME_PORT: unset or empty means the default; anything but a whole number
// 1..65535 is refused.
bool parse_port(const std::optional<std::string>& text, int& port) {
  if (!text || text->empty()) {
    port = NetworkWorld::PORT;
    return true;
  }
  // The limit of five digits comes before stoi, so the largest value it can meet is 99999 and it
  // neither overflows nor throws. Signs and spaces fail the digit test; "0" and "70000" pass it
  // and are refused by the range below.
  if (text->size() > 5 || !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  port = std::stoi(*text);
  return port >= 1 && port <= 65535;
}

}  // namespace

engine::CharacterBody3D* make_online_body(engine::Node& parent, const std::string& name, const Vec3& at);

void NetworkWorld::exit_with(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::fflush(stderr);
  // The world may not be in a tree yet, hence the test. Callers still return right after exit_with
  // and do not count on it ending the process by itself.
  if (tree()) tree()->quit(1);
  engine::os().quit(1);
}

bool NetworkWorld::start_server() {
  // 1. The region file, when there is one, must load.
  if (engine::file_exists(WORLD_SAVE_PATH) && !load_world_state()) {
    exit_with("Shared-region save is invalid; refusing to reset depleted resources or defeated enemies.");
    return false;
  }
  // 2. The account service and the key.
  api_url = server_account_endpoint();
  // An unset key becomes an empty string, which the length test below refuses like any other short
  // key.
  server_key = engine::os().get_env("GAME_SERVER_KEY").value_or("");
  if (api_url.empty() || server_key.size() < 32) {
    exit_with("Set VELLMORA_API_URL and GAME_SERVER_KEY (32+ characters).");
    return false;
  }
  // The key goes only over https, or over http to this machine (tests).
  if (!account_endpoint_allowed(api_url, true)) {
    exit_with("VELLMORA_API_URL must use https (http only to 127.0.0.1 or localhost).");
    return false;
  }
  // 3. Deliver what the journal still holds.
  if (!replay_outbox()) {
    // The journal file has not been rewritten at this point, so its entries are still there for
    // the next start. Accepting players now could let someone join with a state older than the
    // save waiting in the journal.
    exit_with("Pending save recovery failed; server will not accept players.");
    return false;
  }
  // 4. The journal, now empty, written back.
  if (!_write_outbox()) return false;
  // 5. The port.
  int port = 0;
  if (!parse_port(engine::os().get_env("GAME_PORT"), port)) {
    exit_with("Cannot bind game UDP port.");
    return false;
  }
  // Created only after the journal is delivered, so no peer can connect during the recovery.
  server = add<engine::net::RemoteServer>(protocol(), "Server");
  if (!server->listen(static_cast<std::uint16_t>(port), MAX_PLAYERS)) {
    exit_with("Cannot bind game UDP port.");
    return false;
  }
  bound_port = server->port();
  // 6. Peers joining and leaving, the calls, and the ready line.
  server->on_peer_connected([this](engine::net::PeerId p) { peer_connected(p); });
  server->on_peer_disconnected([this](engine::net::PeerId p, engine::net::DisconnectReason) { peer_disconnected(p); });
  // The indexes and as_ calls in these handlers must match the argument lists in protocol(). A
  // change to one needs the same change in the other.
  server->on_call("authenticate", [this](engine::net::PeerId from, const engine::net::Args& a) {
    authenticate(from, a[0].as_text());
  });
  server->on_call("submit_input", [this](engine::net::PeerId from, const engine::net::Args& a) {
    submit_input(from, a[0].as_int(), a[1].as_vec2(), a[2].as_real(), a[3].as_bool(), a[4].as_bool());
  });
  server->on_call("request_action", [this](engine::net::PeerId from, const engine::net::Args& a) {
    request_action(from, a[0].as_text());
  });
  // The rest of the world reaches the network only through these three functions and tests each
  // before calling it, so the game logic also runs where none is set.
  disconnect_peer = [this](engine::net::PeerId p) {
    if (server) server->kick(p);
  };
  send_welcome = [this](engine::net::PeerId p) {
    if (server) server->call(p, "welcome", {});
  };
  send_snapshot = [this](engine::net::PeerId p, const engine::net::Value& s) {
    if (server) server->call(p, "snapshot", {s});
  };
  // A stop request (SIGTERM, SIGINT) drains: nobody new, every dirty actor
  // journalled, the region file written, then exit 0 without waiting for the
  // service; the next start delivers the journal.
  tree()->set_auto_accept_quit(false);
  tree()->on_close_request(id(), [this] {
    // drain() must come first: it journals the actors while they are still in the table with their
    // bodies, before the connections are closed.
    drain();
    if (server) server->close();
    tree()->quit(0);
  });
  std::printf("Dedicated server ready on UDP %d\n", bound_port);
  std::fflush(stdout);
  return true;
}

void NetworkWorld::_api(const std::string& path, const engine::Json& data, engine::net::HttpMethod method,
                        std::function<void(const engine::Json&)> done) {
  // When a hook is set it takes over the whole request, including the duty to call done.
  if (api_hook) return api_hook(path, data, method, std::move(done));
  engine::net::HttpRequestOptions o;
  o.method = method;
  o.url = api_url + path;
  o.headers = {{"Content-Type", "application/json"}, {"X-Game-Server-Key", server_key}};
  o.body = engine::write_json(data);
  o.timeout_seconds = API_TIMEOUT_SECONDS;
  o.max_body_bytes = API_BODY_LIMIT;
  // With redirects off, the request and its key header are not repeated at another address.
  o.max_redirects = 0;
  // Captures its own copy of done, so the original can still be called below when the request
  // cannot be sent.
  auto finish = [done](const engine::net::HttpResponse& r) {
    if (!r.ok()) {
      std::fprintf(stderr, "Backend request failed: HTTP %d\n", r.transferred() ? r.status : 0);
      return done(engine::Json::object());
    }
    auto parsed = engine::parse_json(r.body);
    // A reply that does not parse or is not an object reaches the caller as an empty object, the
    // same as a failed request. Callers therefore test only for empty, and a service reply of {}
    // counts as a failure too.
    done(parsed && parsed->is_object() ? *parsed : engine::Json::object());
  };
  // If sending fails, done runs before _api returns. Callers must have their state in order before
  // the call, as _save_actor does by setting its flags first.
  if (!http_ || http_->send(std::move(o), finish) == 0) done(engine::Json::object());
}

// The fixed step --------------------------------------------------------------------------

void NetworkWorld::server_step(double delta) {
  // 1. Peers that never authenticated.
  const std::int64_t now = now_ms();
  for (auto it = pending_peers.begin(); it != pending_peers.end();) {
    if (now - it->second > AUTH_LIMIT_MS) {
      // The id is copied before erase makes the iterator invalid. The entry is gone before the
      // disconnect, so peer_disconnected finds nothing left to erase here even if it is called at
      // once.
      const engine::net::PeerId p = it->first;
      it = pending_peers.erase(it);
      if (disconnect_peer) disconnect_peer(p);
    } else {
      ++it;
    }
  }
  // 2. Each connected actor, in table order.
  for (auto& up : actors) {
    OnlineActor& a = *up;
    if (!a.connected || !a.body) continue;
    const engine::Vec2 input = now - a.last_input < INPUT_STALE_MS ? a.axes : engine::Vec2(0.0f);
    a.cooldown = std::max(0.0, a.cooldown - delta);
    // Standing still with sprint held costs no stamina, and at 1 or less the player walks. A full
    // bar drains at 20 a second, so a sprint from 100 lasts about 5 seconds, and it refills at 16
    // a second.
    const bool sprint = a.run && a.stamina > 1.0 && glm::length(input) > 0.1f;
    const double speed = sprint ? kRun : kWalk;
    const float c = static_cast<float>(std::cos(a.yaw)), s = static_cast<float>(std::sin(a.yaw));
    // (x, 0, y) turned about the vertical axis by yaw.
    const float vx = input.x * c + input.y * s;
    // At yaw 0 the input passes unchanged. At a quarter turn (c = 0, s = 1) the input (0, 1) gives
    // vx = 1, vz = 0, and (1, 0) gives vx = 0, vz = -1.
    const float vz = -input.x * s + input.y * c;
    // Starts from the body's velocity because y must build up from step to step under gravity,
    // while x and z are replaced by the input each time.
    Vec3 v = a.body->velocity();
    v.x = static_cast<float>(vx * speed);
    v.z = static_cast<float>(vz * speed);
    v.y = static_cast<float>(v.y - kGravity * delta);
    if (a.jump && a.body->is_on_floor()) v.y = static_cast<float>(kJumpSpeed);
    // Cleared whether or not the jump happened, so a request made in the air is dropped and not
    // kept until landing.
    a.jump = false;
    a.body->set_velocity(v);
    a.stamina = std::clamp(a.stamina + (sprint ? -20.0 : 16.0) * delta, 0.0, 100.0);
    a.body->move_and_slide(delta);
    Vec3 p = a.body->global_position();
    // The position is written back only when the actor is past the border at 46, so normal
    // movement is left to move_and_slide.
    if (std::abs(p.x) > 46.0f || std::abs(p.z) > 46.0f) {
      p.x = std::clamp(p.x, -46.0f, 46.0f);
      p.z = std::clamp(p.z, -46.0f, 46.0f);
      a.body->set_global_position(p);
    }
    // Falling out of the region and dying end the same way: back at the camp with full health, the
    // inventory untouched. step_enemy runs after this loop, so a deadly hit is handled in the next
    // step.
    if (p.y < -10.0f || a.health <= 0.0) {
      a.body->teleport(CAMP + Vec3(0.0f, 2.0f, 2.0f));
      a.health = 100.0;
    }
    // Walking changes the saved x and z, so it marks the actor for the next save. A player who
    // stands idle causes no requests.
    if (input != engine::Vec2(0.0f)) a.dirty = true;
  }
  // 3.
  step_enemy(delta);
  // 4. The two clocks count ticks, so they fire at exactly 10 Hz and every 10 s.
  if (++snapshot_ticks >= SNAPSHOT_TICKS) {
    snapshot_ticks = 0;
    _broadcast();
  }
  if (++save_ticks >= SAVE_TICKS) {
    save_ticks = 0;
    // The ids are copied first because _save_actor may get its reply before it returns, and that
    // reply can erase an actor from the table. The list includes disconnected actors, whose failed
    // last save is tried again here.
    std::vector<engine::net::PeerId> ids;
    for (auto& a : actors) ids.push_back(a->peer);
    for (auto id : ids) _save_actor(id);
  }
}

void NetworkWorld::step_enemy(double delta) {
  enemy_attack_timer = std::max(0.0, enemy_attack_timer - delta);
  if (!enemy) return;
  // Also covers a region file loaded with the enemy already at 0. The visibility test makes the
  // hiding happen once, and without collision layers the body no longer blocks anyone.
  if (enemy_hp <= 0) {
    if (enemy->visible()) {
      enemy->set_visible(false);
      enemy->set_collision_layer(0);
      enemy->set_collision_mask(0);
    }
    return;
  }
  const Vec3 at = enemy->global_position();
  OnlineActor* target = nullptr;
  float best = std::numeric_limits<float>::max();
  // Picks the nearest connected player within 12 units, leaving out those within 5 units of the
  // camp, which is a refuge. The comparison is strict, so on equal distances the first in the
  // table stays the target.
  for (auto& a : actors) {
    if (!a->connected || !a->body) continue;
    const Vec3 p = a->body->global_position();
    const float d = distance(at, p);
    if (d < 12.0f && distance(p, CAMP) > 5.0f && d < best) {
      best = d;
      target = a.get();
    }
  }
  Vec3 dir(0.0f);
  if (target) {
    // The offset includes height, but only x and z drive the movement. An offset of (3, 0, 4) has
    // length 5 and direction (0.6, 0, 0.8), which gives a velocity of 1.62 in x and 2.16 in z.
    // With no target the direction stays zero and the enemy stands still.
    const Vec3 to = target->body->global_position() - at;
    const float len = glm::length(to);
    if (len > 0.0f) dir = to / len;  // at distance 0 the direction is zero, never NaN
    // The timer starts at the hit, so a player in reach loses 8 health every 1.4 seconds. From 100
    // health the 13th hit is the deadly one, 16.8 seconds after the first.
    if (len < 2.0f && enemy_attack_timer <= 0.0) {
      target->health -= 8.0;
      enemy_attack_timer = 1.4;
    }
  }
  Vec3 v = enemy->velocity();
  v.x = static_cast<float>(kEnemySpeed * dir.x);
  v.z = static_cast<float>(kEnemySpeed * dir.z);
  v.y = static_cast<float>(v.y - kGravity * delta);
  enemy->set_velocity(v);
  enemy->move_and_slide(delta);
}

// Actions ------------------------------------------------------------------------------------

void NetworkWorld::apply_action(engine::net::PeerId id, const std::string& action) {
  OnlineActor* a = actor(id);
  if (!a || !a->connected || !a->body || a->cooldown > 0.0) return;
  // Any text uses up the cooldown, also one that names no action.
  a->cooldown = kActionCooldown;
  const Vec3 at = a->body->global_position();
  if (action == "mine") {
    // The stamina test covers only the ore loop. A tired player, or one with no ore in reach, goes
    // on to the gathers, which cost no stamina.
    if (a->stamina >= 8.0)
      for (Ore& ore : ores)
        if (ore.remaining > 0 && distance(at, ore.point) <= kReach) {
          // A pickaxe of tier 3 on an ore with 2 left takes 2, so the remainder never drops below
          // zero.
          const int units = std::min(a->pickaxe, ore.remaining);
          ore.remaining -= units;
          a->inventory[ore.kind] += units;
          a->xp += 4;
          a->stamina -= 8.0;
          a->action += 1;
          a->dirty = true;
          // The region file is written at once, while the player's own save waits for its next
          // turn. A restart in between does not bring back what was taken.
          _persist_world();
          // One action works one ore: the first in list order within reach, not the nearest.
          return;
        }
    for (Gather& g : gathers)
      if (g.available && distance(at, g.point) <= kReach) {
        // A gather gives its 2 units once and is then used up. Unlike ore it brings no xp and does
        // not raise the action count.
        g.available = false;
        a->inventory[g.kind] += 2;
        a->dirty = true;
        _persist_world();
        return;
      }
  } else if (action == "attack") {
    // A swing out of reach or without the stamina costs only the cooldown. A hit takes 15 + 5 *
    // rank, so 20 at rank 1 and 40 at rank 5.
    if (enemy_hp > 0 && enemy && distance(at, enemy->global_position()) < 3.0f && a->stamina >= 10.0) {
      a->stamina -= 10.0;
      enemy_hp = std::max(0, enemy_hp - (15 + 5 * a->rank));
      a->action += 1;
      // The branch is entered only while hit points are left, so the reward is given once, to the
      // player who lands the last hit. Damage short of that stays in memory until the region file
      // is next written.
      if (enemy_hp == 0) {
        a->inventory["hide"] += 2;
        a->xp += 20;
        a->dirty = true;
        _persist_world();
      }
    }
  } else if (action == "sword" || action == "pickaxe") {
    // A reference to the actor's own field, so both tools share the price check and the increment
    // below changes the right one.
    int& tier = action == "sword" ? a->rank : a->pickaxe;
    if (distance(at, CAMP) < 4.0f && tier < 5 && a->inventory["gold"] >= 3 * tier &&
        a->inventory["diamond"] >= 2 * tier) {
      // Both costs depend on the current tier, so they are taken before it rises. Going from tier
      // 2 to 3 costs 6 gold and 4 diamond; the whole way from 1 to 5 costs 30 and 20.
      a->inventory["gold"] -= 3 * tier;
      a->inventory["diamond"] -= 2 * tier;
      tier += 1;
      a->action += 1;
      a->dirty = true;
    }
  } else if (action == "heal") {
    if (a->inventory["herb"] > 0) {
      a->inventory["herb"] -= 1;
      // Capped at full health: 85 becomes 100, not 115.
      a->health = std::min(100.0, a->health + 30.0);
      a->dirty = true;
    }
  }
}

// Expects an answer that consume_reply_valid has passed and an account not yet in the table, both
// checked by authenticate. The fields inside the state are not checked there, so each is read here
// with its own default and range.
OnlineActor& NetworkWorld::add_actor(engine::net::PeerId peer, const engine::Json& consumed) {
  auto up = std::make_unique<OnlineActor>();
  OnlineActor& a = *up;
  a.peer = peer;
  a.account = engine::read_int64(consumed, "player_id", 0, 0, std::numeric_limits<std::int64_t>::max());
  a.name = engine::read_string(consumed, "name", "", 1 << 12);
  // Cut to 32 code points, never inside a UTF-8 sequence.
  std::size_t cut = 0, points = 0;
  // Each round takes one leading byte and then the continuation bytes that follow it, those of the
  // form 10xxxxxx. A name of 40 two-byte letters is cut to 32 letters, which is 64 bytes.
  while (cut < a.name.size() && points < 32) {
    ++cut;
    while (cut < a.name.size() && (static_cast<unsigned char>(a.name[cut]) & 0xC0) == 0x80) ++cut;
    ++points;
  }
  a.name.resize(cut);
  a.revision = engine::read_int64(consumed, "revision", 0, 0, std::numeric_limits<std::int64_t>::max());
  const engine::Json& state = engine::read_object(consumed, "state");
  const engine::Json& inv = engine::read_object(state, "inventory");
  for (const char* kind : OnlineActor::KINDS) a.inventory[kind] = engine::read_int64(inv, kind, 0, 0, 99999);
  // Copper in the state is counted as gold, and iron as diamond: 5 gold and 3 copper become 8
  // gold.
  a.inventory["gold"] += engine::read_int64(inv, "copper", 0, 0, 99999);
  a.inventory["diamond"] += engine::read_int64(inv, "iron", 0, 0, 99999);
  a.xp = engine::read_int64(state, "xp", 0, 0, std::numeric_limits<std::int32_t>::max());
  a.rank = engine::read_int(state, "rank", 1, 1, 5);
  a.pickaxe = engine::read_int(state, "pickaxe", 1, 1, 5);
  // The limit of 45 keeps the start inside the border at 46 that server_step enforces. The state
  // holds no height, so the actor starts at 2 and drops to the ground.
  const float x = static_cast<float>(engine::read_real(state, "x", 0.0, -45.0, 45.0));
  const float z = static_cast<float>(engine::read_real(state, "z", 5.0, -45.0, 45.0));
  a.body = make_online_body(*this, "Actor" + std::to_string(peer), Vec3(x, 2.0f, z));
  a.last_position = Vec3(x, 2.0f, z);
  // Moving the pointer into the table does not move the actor itself, so the reference returned
  // below stays valid, also when the table grows later.
  actors.push_back(std::move(up));
  return a;
}

}  // namespace game
