// The online protocol: the five calls, who may make them, their channels and
// checks; joining through the ticket exchange; and the snapshots.
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/math/mathf.h"
#include "engine/net/remote_calls.h"
#include "engine/physics/character_body_3d.h"
#include "services/network_world.h"

namespace game {

namespace net = engine::net;
using net::PeerId;
using net::Value;
using net::ValueType;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The angle wrapped into [-pi, pi).
double wrap_angle(double a) {
  // fmod keeps the sign of its dividend, so a negative remainder gets one more turn before pi is
  // taken off again. For a = 4 the sum 7.1416 leaves 0.8584 and the result is -2.2832. For a = -4
  // the remainder -0.8584 becomes 5.4248 and the result is 2.2832. An input of exactly pi comes
  // out as -pi.
  double w = std::fmod(a + kPi, 2.0 * kPi);
  if (w < 0.0) w += 2.0 * kPi;
  return w - kPi;
}

// A whole number that is finite, within [lo, hi] (the reply's numbers are reals).
bool whole_in(const engine::Json& v, double lo, double hi) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && d == std::floor(d) && d >= lo && d <= hi;
}

// The ticket exchange's answer, checked before an actor is made of it.
bool consume_reply_valid(const engine::Json& r) {
  if (!r.is_object()) return false;
  auto id = r.find("player_id");
  auto name = r.find("name");
  // The upper limit is 2^53 - 1: up to there a double holds each whole number exactly, so an id is
  // not rounded to a neighbouring account's id.
  if (id == r.end() || !whole_in(*id, 1.0, 9007199254740991.0)) return false;
  if (name == r.end() || !name->is_string()) return false;
  // The revision and the state may be missing, and add_actor then falls back to its defaults. When
  // present they must have the right type, or the whole answer is refused.
  if (auto rev = r.find("revision"); rev != r.end() && !whole_in(*rev, 0.0, 9007199254740991.0)) return false;
  if (auto st = r.find("state"); st != r.end() && !st->is_object()) return false;
  return true;
}

}  // namespace

// The order of the value types is a contract with the handlers in start_server, which read the
// arguments by index. Inputs and snapshots have a channel each, apart from the reliable calls on
// channel 0. Either may be lost, because the next one carries the full current values again.
net::Protocol NetworkWorld::protocol() {
  net::Protocol p;
  p.declare("authenticate", net::CallAuthority::AnyPeer, net::Transfer::Reliable, 0, {ValueType::Text});
  p.declare("welcome", net::CallAuthority::ServerOnly, net::Transfer::Reliable, 0, {});
  p.declare("submit_input", net::CallAuthority::AnyPeer, net::Transfer::UnreliableOrdered, 1,
            {ValueType::Int, ValueType::Vec2, ValueType::Real, ValueType::Bool, ValueType::Bool});
  p.declare("request_action", net::CallAuthority::AnyPeer, net::Transfer::Reliable, 0, {ValueType::Text});
  p.declare("snapshot", net::CallAuthority::ServerOnly, net::Transfer::UnreliableOrdered, 2, {ValueType::Dict});
  // The snapshot's keys travel as small indices.
  p.set_keys({"players", "id", "name", "position", "velocity", "yaw", "health", "stamina", "action", "ores",
              "gathers", "enemy", "enemy_hp", "inventory", "rank", "pickaxe", "xp", "gold", "diamond", "ruby",
              "sapphire", "jade", "wood", "herb", "hide"});
  return p;
}

// Server handlers -------------------------------------------------------------------------

void NetworkWorld::peer_connected(PeerId peer) {
  // Recorded apart from pending_peers, because authenticate takes the peer out of that table
  // before its exchange ends and then needs this set to tell whether the peer is still there.
  connected_peers.insert(peer);
  if (draining) {
    if (disconnect_peer) disconnect_peer(peer);
    return;
  }
  // server_step compares this time with AUTH_LIMIT_MS and disconnects a peer that is still pending
  // after it.
  pending_peers[peer] = now_ms();
}

void NetworkWorld::peer_disconnected(PeerId peer) {
  connected_peers.erase(peer);
  pending_peers.erase(peer);
  OnlineActor* a = actor(peer);
  // A peer that never got an actor has nothing to save, and a second notice for the same peer ends
  // here too.
  if (!a || !a->connected) return;
  a->connected = false;
  // Set even when nothing changed, since _save_actor skips a clean actor and the actor leaves the
  // table only in the reply to a save. If a save is already in flight, the call below returns at
  // once and that reply starts the next save.
  a->dirty = true;
  if (a->body) {
    // Unseen from now on: out of every collision, keeping its place for the save.
    a->last_position = a->body->global_position();
    a->body->set_collision_layer(0);
    a->body->set_collision_mask(0);
  }
  _save_actor(peer);
}

void NetworkWorld::authenticate(PeerId sender, const std::string& ticket) {
  // 1.
  if (!pending_peers.count(sender) || actor(sender) || ticket.size() > 100) return;
  // 2.
  pending_peers.erase(sender);
  // 3.
  const engine::ObjectId self = id();
  // The reply may come after this world is gone, so the callback holds the object id and looks the
  // world up again instead of keeping a pointer.
  _api("/internal/game/consume", engine::Json{{"ticket", ticket}}, engine::net::HttpMethod::Post,
       [self, sender](const engine::Json& r) {
    auto* w = dynamic_cast<NetworkWorld*>(engine::object_db::get(self));
    if (!w) return;
    // 4. The peer left during the exchange.
    if (!w->connected_peers.count(sender)) return;
    // 5. Any failure, or an answer that is not what the service gives.
    if (r.empty() || !consume_reply_valid(r) || w->draining) {
      if (w->disconnect_peer) w->disconnect_peer(sender);
      return;
    }
    // 6. One account plays once at a time, also while its last save is in flight.
    const std::int64_t account = engine::read_int64(r, "player_id", 0);
    // Disconnected actors stay in this table until their save is confirmed, so a quick reconnect
    // is refused until then. Otherwise the new actor could start from a state older than the one
    // being saved.
    for (auto& a : w->actors)
      if (a->account == account) {
        if (w->disconnect_peer) w->disconnect_peer(sender);
        return;
      }
    // 7. and 8.
    w->add_actor(sender, r);
    // Sent after add_actor, so the calls a client makes on being welcomed already find their
    // actor.
    if (w->send_welcome) w->send_welcome(sender);
    std::printf("Player joined: %d\n", sender);
    std::fflush(stdout);
  });
}

void NetworkWorld::submit_input(PeerId sender, std::int64_t seq, engine::Vec2 axes, double yaw, bool jump,
                                bool sprint) {
  OnlineActor* a = actor(sender);
  // 1.
  if (!a || !a->connected || !std::isfinite(axes.x) || !std::isfinite(axes.y) || !std::isfinite(yaw)) return;
  // 2. In 64-bit integers: the window never overflows.
  if (seq <= a->sequence || seq > a->sequence + 10000) return;
  // 3.
  a->sequence = seq;
  // Only vectors longer than 1 are shortened: (1, 1) becomes about (0.71, 0.71), so a diagonal is
  // no faster than a straight line, while (0.3, 0) keeps its slower pace.
  const float len = glm::length(axes);
  a->axes = len > 1.0f ? axes / len : axes;
  a->yaw = wrap_angle(yaw);
  // Only ever set here and cleared by server_step. If two inputs arrive between steps, the second
  // without a jump does not wipe out the first one's.
  if (jump) a->jump = true;
  a->run = sprint;
  // server_step treats the axes as zero once this is INPUT_STALE_MS old, so a silent client stops
  // walking.
  a->last_input = now_ms();
}

void NetworkWorld::request_action(PeerId sender, const std::string& action) {
  if (actor(sender)) apply_action(sender, action);
}

// Snapshots --------------------------------------------------------------------------------------

Value NetworkWorld::snapshot_players() const {
  Value players = Value::array();
  for (const auto& a : actors) {
    // Leaves out actors that have disconnected and remain only until their last save is confirmed.
    if (!a->connected || !a->body) continue;
    Value e = Value::dict();
    e.set("id", a->peer);
    e.set("name", a->name);
    e.set("position", a->body->global_position());
    e.set("velocity", a->body->velocity());
    e.set("yaw", a->yaw);
    e.set("health", a->health);
    e.set("stamina", a->stamina);
    // A running count, raised by mining ore, striking the enemy and upgrading a tool, so a client
    // can notice a new action by the change in value.
    e.set("action", a->action);
    players.push(std::move(e));
  }
  return players;
}

// The players, ores and enemy are the same for everyone. The inventory, rank, pickaxe and xp are
// the receiver's own and go to no other player.
Value NetworkWorld::snapshot_for(const OnlineActor& receiver, const Value& players) const {
  Value s = Value::dict();
  s.set("players", players);
  Value ore_list = Value::array();
  // Only the amounts are sent, without kind or place, so the index is what identifies an ore. The
  // gathers below work the same way.
  for (const Ore& o : ores) ore_list.push(o.remaining);
  s.set("ores", std::move(ore_list));
  Value gather_list = Value::array();
  for (const Gather& g : gathers) gather_list.push(g.available);
  s.set("gathers", std::move(gather_list));
  s.set("enemy", enemy ? enemy->global_position() : engine::Vec3(0.0f));
  s.set("enemy_hp", enemy_hp);
  Value inv = Value::dict();
  for (const char* kind : OnlineActor::KINDS) {
    auto it = receiver.inventory.find(kind);
    inv.set(kind, it == receiver.inventory.end() ? 0 : it->second);
  }
  s.set("inventory", std::move(inv));
  s.set("rank", receiver.rank);
  s.set("pickaxe", receiver.pickaxe);
  s.set("xp", receiver.xp);
  return s;
}

void NetworkWorld::_broadcast() {
  if (!send_snapshot) return;
  // Built once for the whole broadcast, so every receiver gets the same view of the players.
  const Value players = snapshot_players();
  for (const auto& a : actors)
    if (a->connected) send_snapshot(a->peer, snapshot_for(*a, players));
}

}  // namespace game
