#pragma once
// A protocol shaped like the online region's (an authentication, a welcome, a
// stream of inputs, action requests and per-player snapshots) plus a few calls the
// transport tests use. Shared by the tests, the benchmarks and the fuzz target.
#include <string>

#include "engine/net/protocol.h"
#include "engine/net/value.h"

namespace sample {

using namespace engine::net;
using engine::Vec2;
using engine::Vec3;

inline Protocol protocol() {
  Protocol p;
  p.declare("authenticate", CallAuthority::AnyPeer, Transfer::Reliable, 0, {ValueType::Text});
  p.declare("welcome", CallAuthority::ServerOnly, Transfer::Reliable, 0, {});
  p.declare("submit_input", CallAuthority::AnyPeer, Transfer::UnreliableOrdered, 1,
            {ValueType::Int, ValueType::Vec2, ValueType::Real, ValueType::Bool, ValueType::Bool});
  p.declare("request_action", CallAuthority::AnyPeer, Transfer::Reliable, 0, {ValueType::Text});
  p.declare("snapshot", CallAuthority::ServerOnly, Transfer::UnreliableOrdered, 2, {ValueType::Dict});
  p.declare("ping", CallAuthority::AnyPeer, Transfer::Reliable, 0, {ValueType::Int});
  p.declare("pong", CallAuthority::ServerOnly, Transfer::Reliable, 0, {ValueType::Int});
  p.declare("burst", CallAuthority::ServerOnly, Transfer::UnreliableOrdered, 3, {ValueType::Int, ValueType::Array});
  p.set_keys({"players", "id", "name", "position", "velocity", "yaw", "health", "stamina", "action", "ores",
              "gathers", "enemy", "enemy_hp", "inventory", "gold", "diamond", "ruby", "sapphire", "jade", "wood",
              "herb", "hide", "rank", "pickaxe", "xp"});
  return p;
}

// A snapshot as one receiver gets it, with `players` entries; with a name length,
// every name is that many characters long.
inline Value snapshot(int players, std::size_t name_length = 0) {
  Value players_list = Value::array();
  for (int i = 0; i < players; ++i) {
    Value p = Value::dict();
    p.set("id", 2 + i);
    std::string name = "Player " + std::to_string(i + 1) + " of the island";
    if (name_length > 0) name.resize(name_length, '.');
    p.set("name", std::move(name));
    p.set("position", Vec3(-20.0f + 2.5f * static_cast<float>(i), 1.25f, 7.5f - 1.5f * static_cast<float>(i)));
    p.set("velocity", Vec3(4.5f, -0.3f, 0.25f * static_cast<float>(i)));
    p.set("yaw", 0.1f * static_cast<float>(i) - 3.0f);
    p.set("health", 100.0f - static_cast<float>(i));
    p.set("stamina", 64.5f);
    p.set("action", 40 + i);
    players_list.push(std::move(p));
  }
  Value inventory = Value::dict();
  for (const char* kind : {"gold", "diamond", "ruby", "sapphire", "jade", "wood", "herb", "hide"})
    inventory.set(kind, 12);
  Value s = Value::dict();
  s.set("players", std::move(players_list));
  s.set("ores", Value::array({16, 9, 0}));
  s.set("gathers", Value::array({true, false, true, true, false, true, true, true}));
  s.set("enemy", Vec3(8.0f, 1.0f, -10.0f));
  s.set("enemy_hp", 75);
  s.set("inventory", std::move(inventory));
  s.set("rank", 2);
  s.set("pickaxe", 3);
  s.set("xp", 1234);
  return s;
}

}  // namespace sample
