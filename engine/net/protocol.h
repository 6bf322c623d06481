#pragma once
// A remote-call protocol: the calls both ends know, declared once, in one order,
// with who may make each, how it travels and its argument types; the dictionary
// key table both ends share; and the encoding's caps. The server and its clients
// build the same Protocol (one function of the game declares it) and check at
// connection time that their fingerprints agree.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/net/value.h"

namespace engine::net {

using PeerId = int;
// The server's own id; clients get ids 2, 3, ... in the order they join.
inline constexpr PeerId kServerPeer = 1;
inline constexpr PeerId kNoPeer = 0;

enum class CallAuthority : std::uint8_t {
  ServerOnly,  // only the server may make it; from a client it is dropped
  AnyPeer,
};

enum class Transfer : std::uint8_t {
  Reliable,
  // Unreliable, in order: a packet older than one already delivered on its channel
  // is dropped. A call larger than one datagram goes as unreliable fragments, so a
  // lost fragment loses the call; it never becomes reliable.
  UnreliableOrdered,
};

using CallId = std::uint16_t;

struct CallDecl {
  std::string name;
  CallAuthority authority = CallAuthority::AnyPeer;
  Transfer transfer = Transfer::Reliable;
  std::uint8_t channel = 0;
  std::vector<ValueType> args;
};

// Caps of the encoding, enforced by the encoder (a call past them is not sent) and
// by the decoder (a packet past them is dropped).
struct Limits {
  std::size_t max_text = 1024;     // bytes of one text or inline dictionary key
  std::size_t max_list = 256;      // elements of one array, entries of one dictionary
  int max_depth = 8;               // arrays and dictionaries inside one another
  std::size_t max_packet = 32768;  // bytes of one encoded call
};

class Protocol {
public:
  static constexpr int kMaxChannels = 32;

  // Declares the next call. A repeated name or a channel past kMaxChannels - 1 makes
  // the protocol invalid (error() says why); servers and clients refuse it.
  CallId declare(std::string name, CallAuthority authority, Transfer transfer, int channel,
                 std::vector<ValueType> args);
  // The dictionary keys sent as small indices instead of text. Keys not in the
  // table still work; they travel as text.
  void set_keys(std::vector<std::string> keys);
  void set_limits(const Limits& limits) { limits_ = limits; }

  bool valid() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  std::size_t call_count() const { return calls_.size(); }
  const CallDecl& call(CallId id) const { return calls_[id]; }
  std::optional<CallId> find(std::string_view name) const;
  // ENet channels the connection opens: the highest declared channel + 1.
  int channel_count() const { return channels_; }
  const Limits& limits() const { return limits_; }
  const std::vector<std::string>& keys() const { return keys_; }
  // Index of a key in the table, or -1.
  int key_index(std::string_view key) const;
  // Hash of every declaration, the key table and the limits.
  std::uint64_t fingerprint() const;

private:
  std::vector<CallDecl> calls_;
  std::unordered_map<std::string, CallId> by_name_;
  std::vector<std::string> keys_;
  std::unordered_map<std::string, int> key_index_;
  Limits limits_;
  int channels_ = 1;
  std::string error_;
};

}  // namespace engine::net
