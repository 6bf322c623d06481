/*
 * Builds the table of remote calls and shared dictionary keys, and reduces it to one hash that two
 * ends can compare. A call's id is its position in calls_ and a key's index its position in keys_,
 * so the order of declaration is part of the protocol. A bad declaration is still stored, so ids
 * stay in step with positions, and the first error is the one kept.
 */
#include "engine/net/protocol.h"

namespace engine::net {

CallId Protocol::declare(std::string name, CallAuthority authority, Transfer transfer, int channel,
                         std::vector<ValueType> args) {
  const auto id = static_cast<CallId>(calls_.size());
  if (name.empty() && error_.empty()) error_ = "a remote call needs a name";
  if (by_name_.count(name) && error_.empty()) error_ = "remote call \"" + name + "\" is declared twice";
  if ((channel < 0 || channel >= kMaxChannels) && error_.empty())
    error_ = "remote call \"" + name + "\" uses channel " + std::to_string(channel) + " (0.." +
             std::to_string(kMaxChannels - 1) + " allowed)";
  if (calls_.size() >= 0xFFFF && error_.empty()) error_ = "too many remote calls";
  // Clamped so that a refused declaration still leaves a usable channel count: -1 becomes 0, and
  // 40 becomes 31, which asks for 32 channels.
  const int ch = channel < 0 ? 0 : (channel >= kMaxChannels ? kMaxChannels - 1 : channel);
  if (ch + 1 > channels_) channels_ = ch + 1;
  // Copies the name before the next line moves it away; a repeated name keeps its first id.
  by_name_.emplace(name, id);
  calls_.push_back({std::move(name), authority, transfer, static_cast<std::uint8_t>(ch), std::move(args)});
  return id;
}

void Protocol::set_keys(std::vector<std::string> keys) {
  keys_.clear();
  key_index_.clear();
  for (auto& k : keys) {
    // A duplicate takes no index: a, b, a, c gives a=0, b=1, c=2.
    if (key_index_.count(k)) continue;
    key_index_.emplace(k, static_cast<int>(keys_.size()));
    keys_.push_back(std::move(k));
  }
}

std::optional<CallId> Protocol::find(std::string_view name) const {
  auto it = by_name_.find(std::string(name));
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

int Protocol::key_index(std::string_view key) const {
  auto it = key_index_.find(std::string(key));
  return it == key_index_.end() ? -1 : it->second;
}

std::uint64_t Protocol::fingerprint() const {
  // FNV-1a over a canonical listing; lengths go in so that "ab"+"c" != "a"+"bc".
  std::uint64_t h = 0xcbf29ce484222325ULL;
  auto byte = [&](std::uint8_t b) {
    h ^= b;
    h *= 0x100000001b3ULL;
  };
  auto num = [&](std::uint64_t v) {
    // Shifting out the low byte first makes the hash independent of the machine's byte order.
    for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto text = [&](const std::string& s) {
    num(s.size());
    for (char c : s) byte(static_cast<std::uint8_t>(c));
  };
  num(1);  // encoding version
  num(calls_.size());
  for (const auto& c : calls_) {
    text(c.name);
    byte(static_cast<std::uint8_t>(c.authority));
    byte(static_cast<std::uint8_t>(c.transfer));
    byte(c.channel);
    num(c.args.size());
    for (ValueType t : c.args) byte(static_cast<std::uint8_t>(t));
  }
  num(keys_.size());
  for (const auto& k : keys_) text(k);
  num(limits_.max_text);
  num(limits_.max_list);
  num(static_cast<std::uint64_t>(limits_.max_depth));
  num(limits_.max_packet);
  return h;
}

}  // namespace engine::net
