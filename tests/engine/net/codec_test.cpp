// The remote-call encoding: values survive a round trip, the caps hold at both
// ends, and no malformed packet gets past the decoder.
#include "engine/net/codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/engine/net/sample_protocol.h"

namespace {

using namespace engine::net;
using engine::Vec2;
using engine::Vec3;

// The pointer refers to the string's own buffer, so s must outlive its use and stay unchanged
// meanwhile.
const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// A literal with its NUL bytes kept.
template <std::size_t N>
std::string raw(const char (&s)[N]) {
  // N includes the literal's closing NUL, hence N - 1. A std::string made from a plain pointer
  // would stop at the first zero byte, and many packets below contain one.
  return std::string(s, N - 1);
}

// Wraps the number 1 in depth arrays: nested(0) is 1 itself and nested(2) is [[1]].
Value nested(int depth) {
  Value v = 1;
  for (int i = 0; i < depth; ++i) v = Value::array({v});
  return v;
}

TEST(RemoteCodec, ValuesRoundTrip) {
  const Protocol p = sample::protocol();
  Value mixed = Value::dict();
  mixed.set("id", 7);                       // a table key
  mixed.set("not in the table", "inline");  // an inline key
  mixed.set("list", Value::array({Value::array(), Value::dict(), Vec2(1.5f, -2.0f)}));
  const Value cases[] = {
      0,
      -1,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::max(),
      0.1f,
      -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::quiet_NaN(),  // the receiver decides what a NaN means
      true,
      false,
      "",
      "Grüße, 島 🏝",
      Vec2(3.0f, -4.0f),
      Vec3(1e-30f, 0.0f, -1e30f),
      Value::array(),
      mixed,
      sample::snapshot(16),
      nested(p.limits().max_depth - 1),
  };
  for (const Value& v : cases) {
    std::string wire;
    ASSERT_TRUE(encode_value(p, v, wire)) << value_type_name(v.type());
    Value back;
    ASSERT_TRUE(decode_value(p, bytes(wire), wire.size(), back)) << value_type_name(v.type());
    // The NaN case passes only if Value's == accepts a NaN as equal to a NaN, which plain float
    // comparison does not.
    EXPECT_TRUE(back == v) << value_type_name(v.type());
  }
}

TEST(RemoteCodec, TableKeysAreOneByteAndSnapshotsFitTheTrafficBudget) {
  const Protocol p = sample::protocol();
  Value table_key = Value::dict(), inline_key = Value::dict();
  table_key.set("position", 1);
  // Same length as the real key but one letter off, so it is missing from the table and has to
  // travel as text.
  inline_key.set("positiom", 1);
  std::string a, b;
  ASSERT_TRUE(encode_value(p, table_key, a));
  ASSERT_TRUE(encode_value(p, inline_key, b));
  // The inline form costs a length byte and the 8 letters on top of the one byte both forms need,
  // so 9 bytes more.
  EXPECT_EQ(b.size() - a.size(), 1 + std::string("positiom").size());

  // Ten snapshots a second of 16 players with names of the longest display length
  // stay under 16 KB/s per player, counting each datagram's IP, UDP and ENet
  // fragment headers (56 bytes per fragment of at most 1372).
  std::string wire;
  ASSERT_TRUE(encode_call(p, *p.find("snapshot"), {sample::snapshot(16, 32)}, wire));
  // Rounds up: 1372 bytes need one fragment and 1373 need two.
  const std::size_t fragments = (wire.size() + 1371) / 1372;
  EXPECT_LT((wire.size() + 56 * fragments) * 10, 16u * 1024u) << wire.size() << " bytes";
}

TEST(RemoteCodec, EncoderRefusesWhatBreaksACapOrTheDeclaration) {
  const Protocol p = sample::protocol();
  const Limits& l = p.limits();
  Value duplicate = Value::dict();
  // Appended straight to the item list, because the case needs two entries with the same key.
  duplicate.dict_items().push_back({"id", 1});
  duplicate.dict_items().push_back({"id", 2});
  Value long_list = Value::array();
  // The <= makes the list one element longer than the cap.
  for (std::size_t i = 0; i <= l.max_list; ++i) long_list.push(0);
  Value huge = Value::array();
  // Each text is exactly at its own cap and thus legal; only the total size can make this value
  // fail.
  for (int i = 0; i < 40; ++i) huge.push(std::string(l.max_text, 'x'));
  const struct {
    const char* what;
    Value value;
  } cases[] = {
      {"text past the cap", std::string(l.max_text + 1, 'x')},
      {"invalid UTF-8", std::string("\xC3\x28")},
      {"list past the cap", long_list},
      {"nesting past the cap", nested(l.max_depth + 1)},
      {"packet past the cap", huge},
      {"duplicate key", duplicate},
  };
  for (const auto& c : cases) {
    // Old content in the output shows that a refused encode clears it, so no caller can send
    // leftover bytes by mistake.
    std::string wire = "stale";
    EXPECT_FALSE(encode_value(p, c.value, wire)) << c.what;
    EXPECT_TRUE(wire.empty()) << c.what;
  }
  std::string wire;
  // The caps are inclusive: a text or a nesting depth exactly at the limit still encodes.
  EXPECT_TRUE(encode_value(p, std::string(l.max_text, 'x'), wire));
  EXPECT_TRUE(encode_value(p, nested(l.max_depth), wire));
  const CallId action = *p.find("request_action");
  EXPECT_FALSE(encode_call(p, action, {}, wire)) << "arity";
  EXPECT_FALSE(encode_call(p, action, {42}, wire)) << "types";
  // Ids count up from 0, so call_count() is the first one that names no call.
  EXPECT_FALSE(encode_call(p, static_cast<CallId>(p.call_count()), {}, wire)) << "unknown call";
}

TEST(RemoteCodec, DecoderRefusesMalformedValues) {
  const Protocol p = sample::protocol();
  // Table keys are numbered from 1, since 0 announces an inline key; size() + 1 is therefore the
  // first index past the table.
  const std::string key_past_table =
      raw("\x08\x01") + std::string(1, static_cast<char>(p.keys().size() + 1)) + raw("\x00\x00");
  std::string deep;
  // Runs max_depth + 1 times, each pass opening a list of one element, which puts the innermost
  // value one level too deep.
  for (int i = 0; i <= p.limits().max_depth; ++i) deep += "\x07\x01";
  deep += raw("\x00\x00");
  // Cases aimed at a cap carry their full payload, 1025 or 257 bytes, so the cap and not a short
  // buffer must reject them. In the text case the literal is split before "abc" because a, b and c
  // are hex digits and would join the escape.
  const struct {
    const char* what;
    std::string wire;
  } cases[] = {
      {"empty", ""},
      {"unknown tag", raw("\x09")},
      {"truncated int", raw("\x00\x80")},
      {"varint longer than 64 bits", raw("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x02")},
      {"truncated real", raw("\x01\x00\x00")},
      {"truncated vec3", raw("\x06\x00\x00\x00\x00\x00\x00\x00\x00")},
      {"text past the buffer", raw("\x04\x05" "abc")},
      {"text past the cap", raw("\x04\x81\x08") + std::string(1025, 'x')},
      {"overlong UTF-8", raw("\x04\x02\xC0\x80")},
      {"UTF-16 surrogate", raw("\x04\x03\xED\xA0\x80")},
      {"count past the bytes left", raw("\x07\x7F\x00")},
      {"count past the cap", raw("\x07\x81\x02") + std::string(257, '\x02')},
      {"key index past the table", key_past_table},
      {"duplicate inline key", raw("\x08\x02\x00\x01k\x02\x00\x01k\x03")},
      {"nesting past the cap", deep},
      {"trailing bytes", raw("\x02\x02")},
  };
  for (const auto& c : cases) {
    // A failed decode leaves the output as it was, unlike a failed encode, which empties it.
    Value out = "untouched";
    EXPECT_FALSE(decode_value(p, bytes(c.wire), c.wire.size(), out)) << c.what;
    EXPECT_EQ(out.as_text(), "untouched") << c.what;
  }
}

TEST(RemoteCodec, DecodeCallSortsEveryDropAndNoTruncationPasses) {
  const Protocol p = sample::protocol();
  // A liar declares the same calls with other argument lists, as a modified client would.
  Protocol liar;
  // Calls are identified by number on the wire, so the liar's calls 0 and 1 are judged by p's
  // declarations of 0 and 1. One argument of the wrong type gives Types, and a wrong number of
  // arguments gives Arity.
  liar.declare("authenticate", CallAuthority::AnyPeer, Transfer::Reliable, 0, {ValueType::Int});
  liar.declare("welcome", CallAuthority::ServerOnly, Transfer::Reliable, 0, {ValueType::Text});
  // With the same key table on both sides, only the argument lists can cause the drops.
  liar.set_keys(p.keys());

  std::string wire;
  DecodedCall out;
  ASSERT_TRUE(encode_call(liar, 0, {5}, wire));
  EXPECT_EQ(decode_call(p, bytes(wire), wire.size(), out), CallDrop::Types);
  ASSERT_TRUE(encode_call(liar, 1, {"x"}, wire));
  EXPECT_EQ(decode_call(p, bytes(wire), wire.size(), out), CallDrop::Arity);
  const std::string unknown_call = raw("\x01\x7F\x00");
  EXPECT_EQ(decode_call(p, bytes(unknown_call), unknown_call.size(), out), CallDrop::Undecodable);
  const std::string not_a_call = encode_hello(p.fingerprint());
  EXPECT_EQ(decode_call(p, bytes(not_a_call), not_a_call.size(), out), CallDrop::Undecodable);

  const Args input = {41, Vec2(0.6f, -0.8f), 3.0f, true, false};
  ASSERT_TRUE(encode_call(p, *p.find("submit_input"), input, wire));
  ASSERT_EQ(decode_call(p, bytes(wire), wire.size(), out), CallDrop::None);
  EXPECT_EQ(out.id, *p.find("submit_input"));
  EXPECT_TRUE(out.args == input);

  ASSERT_TRUE(encode_call(p, *p.find("snapshot"), {sample::snapshot(16)}, wire));
  // Tries each proper prefix, from the empty packet to one byte short. Any field read without a
  // bounds check, or a cut that still looked complete, would fail here.
  for (std::size_t n = 0; n < wire.size(); ++n)
    ASSERT_EQ(decode_call(p, bytes(wire), n, out), CallDrop::Undecodable) << "cut at " << n;
  // One byte over the packet cap, starting with the byte that marks a call so that it is not
  // dropped for its kind.
  std::string past_cap(p.limits().max_packet + 1, '\x02');
  past_cap[0] = '\x01';
  EXPECT_EQ(decode_call(p, bytes(past_cap), past_cap.size(), out), CallDrop::Undecodable);
}

TEST(RemoteCodec, HandshakePacketsAndProtocolChecks) {
  const Protocol p = sample::protocol();
  const std::string hello = encode_hello(p.fingerprint());
  EXPECT_EQ(decode_hello(bytes(hello), hello.size()), p.fingerprint());
  EXPECT_FALSE(decode_hello(bytes(hello), hello.size() - 1));
  // The ids span the smallest accepted value, one too large for a single byte and the largest
  // signed 32-bit integer.
  for (PeerId id : {2, 300, 0x7FFFFFFF}) {
    const std::string a = encode_assign(id);
    EXPECT_EQ(decode_assign(bytes(a), a.size()), id);
  }
  // encode_assign accepts 0 and 1 without complaint; it is the receiving side that refuses them as
  // ids for a new peer.
  for (PeerId bad : {0, 1}) {
    const std::string a = encode_assign(bad);
    EXPECT_FALSE(decode_assign(bytes(a), a.size())) << bad;
  }

  Protocol changed = sample::protocol();
  // The channel count is the highest channel plus one, so a call on channel 5 gives 6 even though
  // nothing uses channel 4.
  changed.declare("extra", CallAuthority::AnyPeer, Transfer::Reliable, 5, {});
  EXPECT_NE(changed.fingerprint(), p.fingerprint());
  EXPECT_EQ(changed.channel_count(), 6);
  EXPECT_EQ(p.channel_count(), 4);

  Protocol twice = sample::protocol();
  // A name declared twice is not reported by the declare call here; it shows up in valid(), which
  // therefore needs checking once all calls are declared.
  twice.declare("ping", CallAuthority::AnyPeer, Transfer::Reliable, 0, {});
  EXPECT_FALSE(twice.valid());
  Protocol far;
  // Channels are numbered from 0, so kMaxChannels itself is the first number out of range.
  far.declare("far", CallAuthority::AnyPeer, Transfer::Reliable, Protocol::kMaxChannels, {});
  EXPECT_FALSE(far.valid());
}

}  // namespace
