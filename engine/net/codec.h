#pragma once
// The wire encoding of remote calls, shared by both ends.
//
// A packet starts with one kind byte:
//   call:   kind, call index (varint), argument count (varint), the arguments;
//   hello:  kind, magic "VMRC", the protocol fingerprint (8 bytes, little-endian);
//   assign: kind, the client's peer id (varint).
// A value is a type tag followed by its payload: int (zigzag varint), real (4 bytes,
// IEEE 754, little-endian), bool (two tags, no payload), text (length varint,
// UTF-8 bytes), vec2 / vec3 (2 / 3 reals), array (count varint, values),
// dictionary (count varint, then key and value per entry). A dictionary key is a
// varint: k >= 1 names entry k - 1 of the protocol's key table, 0 is followed by
// the key as text. In an array, a dictionary with the same keys in the same
// order as the element before it is sent as one tag followed by its values only,
// so a list of records carries its keys once.
//
// The decoder is bounded: it never reads past its buffer, refuses anything past
// the protocol's Limits, invalid UTF-8, duplicate dictionary keys, trailing bytes
// and varints longer than their type, allocates no more elements than the packet
// has bytes left, and holds at most 8 x the packet cap of text and keys.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/net/protocol.h"
#include "engine/net/value.h"

namespace engine::net {

enum class PacketKind : std::uint8_t { Call = 1, Hello = 2, Assign = 3 };

// Why a received call was not delivered. The transport adds the sender checks.
enum class CallDrop {
  None,
  Undecodable,  // bad bytes, past a cap, unknown call index
  WrongSender,  // the sender may not make this call
  Arity,        // wrong argument count
  Types,        // an argument of the wrong type
};

struct DecodedCall {
  CallId id = 0;
  Args args;
};

// Encodes one call into `out` (replaced). False, with `out` empty, when the
// arguments do not match the declaration or the call breaks a cap.
bool encode_call(const Protocol& protocol, CallId id, const Args& args, std::string& out);
// Encodes one value alone (the benchmarks and tests measure values with it).
bool encode_value(const Protocol& protocol, const Value& value, std::string& out);

// The call index of a call packet, read without decoding the arguments; nullopt
// when the packet is not a call of this protocol.
std::optional<CallId> peek_call(const Protocol& protocol, const std::uint8_t* data, std::size_t size);
// Decodes a call packet and checks its arguments against the declaration.
CallDrop decode_call(const Protocol& protocol, const std::uint8_t* data, std::size_t size, DecodedCall& out);
// Decodes one value that fills the whole buffer.
bool decode_value(const Protocol& protocol, const std::uint8_t* data, std::size_t size, Value& out);

std::string encode_hello(std::uint64_t fingerprint);
std::optional<std::uint64_t> decode_hello(const std::uint8_t* data, std::size_t size);
std::string encode_assign(PeerId id);
std::optional<PeerId> decode_assign(const std::uint8_t* data, std::size_t size);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points
// past U+10FFFF).
bool valid_utf8(const char* text, std::size_t size);

}  // namespace engine::net
