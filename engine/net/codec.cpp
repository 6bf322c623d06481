/*
 * Turns values and calls into packet bytes and back through two mirrored halves: Writer appends to
 * a caller's string, Reader moves a pointer through a caller's buffer, and both recurse into
 * arrays and dictionaries with the same depth arithmetic. Writer can stop midway, so encode_call
 * and encode_value clear the output when it fails. decode_call runs peek_call first, then reads
 * the header again, decodes the arguments and compares them with the declaration last. Keys and
 * calls travel as indexes, so both peers need the same protocol tables.
 */
#include "engine/net/codec.h"

#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace engine::net {

namespace {

// These numbers are the wire format, so renumbering one breaks exchange with a peer that uses the
// old table. A new tag needs handling in both Writer::value and Reader::value.
enum Tag : std::uint8_t {
  kTagInt = 0,
  kTagReal = 1,
  kTagFalse = 2,
  kTagTrue = 3,
  kTagText = 4,
  kTagVec2 = 5,
  kTagVec3 = 6,
  kTagArray = 7,
  kTagDict = 8,
  // An array element: a dictionary with the keys, in order, of the element before it.
  kTagDictSameKeys = 9,
};

// Order counts: {a, b} and {b, a} differ here, because the short form sends values by position
// alone.
bool same_keys(const Value::Dict& a, const Value::Dict& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key) return false;
  return true;
}

constexpr std::uint8_t kHelloMagic[4] = {'V', 'M', 'R', 'C'};

// A dictionary never holds a key twice: a receiver could not tell which counts.
bool distinct_keys(const Value::Dict& entries) {
  // Up to 16 entries, comparing pairs costs at most 16 * 15 / 2 = 120 comparisons and no
  // allocation. Longer dictionaries use the set, which keeps the cost from growing with the square
  // of the size.
  if (entries.size() <= 16) {
    for (std::size_t i = 1; i < entries.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (entries[i].key == entries[j].key) return false;
    return true;
  }
  // The views point into the entries' own keys, which stay unchanged while the set lives.
  std::unordered_set<std::string_view> seen;
  for (const auto& e : entries)
    if (!seen.insert(e.key).second) return false;
  return true;
}

// Writing ---------------------------------------------------------------------

struct Writer {
  const Protocol& protocol;
  // Appended to and never cleared here, so after a false return it holds a partial packet that the
  // caller has to drop.
  std::string& out;

  void byte(std::uint8_t b) { out.push_back(static_cast<char>(b)); }
  // Low seven bits go first, and each byte but the last has its high bit set: 300 becomes 0xAC
  // (0x2C plus the high bit), then 0x02. Values below 128 take one byte.
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      byte(static_cast<std::uint8_t>(v) | 0x80);
      v >>= 7;
    }
    byte(static_cast<std::uint8_t>(v));
  }
  void real(float f) {
    // Shifting the integer, rather than copying its memory, gives the same byte order on hosts of
    // either endianness.
    const auto bits = std::bit_cast<std::uint32_t>(f);
    for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  bool text(const std::string& s) {
    // The cap counts bytes, not characters. Reader::text makes the same two checks, so a string
    // refused here would be refused there under equal limits.
    if (s.size() > protocol.limits().max_text || !valid_utf8(s.data(), s.size())) return false;
    varint(s.size());
    out.append(s);
    return true;
  }

  bool value(const Value& v, int depth) {
    // Stops a large tree early. Bytes written after the last of these checks can still pass the
    // cap, which is why the callers test the final size again.
    if (out.size() > protocol.limits().max_packet) return false;
    switch (v.type()) {
      case ValueType::Int: {
        const auto i = v.as_int();
        byte(kTagInt);
        // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so small negative numbers stay short. The shift
        // by 63 gives all ones for a negative number and zero otherwise.
        varint((static_cast<std::uint64_t>(i) << 1) ^ static_cast<std::uint64_t>(i >> 63));
        return true;
      }
      case ValueType::Real:
        byte(kTagReal);
        real(v.as_real());
        return true;
      case ValueType::Bool:
        byte(v.as_bool() ? kTagTrue : kTagFalse);
        return true;
      case ValueType::Text:
        byte(kTagText);
        return text(v.as_text());
      case ValueType::Vec2:
        byte(kTagVec2);
        real(v.as_vec2().x);
        real(v.as_vec2().y);
        return true;
      case ValueType::Vec3:
        byte(kTagVec3);
        real(v.as_vec3().x);
        real(v.as_vec3().y);
        real(v.as_vec3().z);
        return true;
      case ValueType::Array: {
        const auto& items = v.as_array();
        // Depth counts the enclosing containers: with a max_depth of 2, an array inside an array
        // passes and a third level is refused.
        if (depth >= protocol.limits().max_depth || items.size() > protocol.limits().max_list) return false;
        byte(kTagArray);
        varint(items.size());
        const Value* previous = nullptr;
        for (const auto& item : items) {
          // Lists of records (the players of a snapshot) send their keys once.
          if (previous && item.is(ValueType::Dict) && previous->is(ValueType::Dict) &&
              same_keys(item.as_dict(), previous->as_dict()) && depth + 1 < protocol.limits().max_depth) {
            byte(kTagDictSameKeys);
            // The values sit at depth + 2, just as in a dictionary written in full at depth + 1.
            // Duplicates need no test, since these keys equal those of an element that already
            // passed it.
            for (const auto& e : item.as_dict())
              if (!value(e.value, depth + 2)) return false;
          } else if (!value(item, depth + 1)) {
            return false;
          }
          previous = &item;
        }
        return true;
      }
      case ValueType::Dict: {
        const auto& entries = v.as_dict();
        if (depth >= protocol.limits().max_depth || entries.size() > protocol.limits().max_list) return false;
        if (!distinct_keys(entries)) return false;
        byte(kTagDict);
        varint(entries.size());
        for (const auto& e : entries) {
          const int k = protocol.key_index(e.key);
          if (k >= 0) {
            // Shifted by one because 0 announces a key sent as text: table entry 4 goes out as 5.
            varint(static_cast<std::uint64_t>(k) + 1);
          } else {
            varint(0);
            if (!text(e.key)) return false;
          }
          if (!value(e.value, depth + 1)) return false;
        }
        return true;
      }
    }
    return false;
  }
};

// Reading ---------------------------------------------------------------------

struct Reader {
  const Protocol& protocol;
  // Next unread byte. Reads check what is left before moving it, so it never passes `end`; a
  // failed read can leave it partway through a value, so the decode must then be given up.
  const std::uint8_t* p;
  const std::uint8_t* end;
  // Bytes of text and keys the decoded value may hold. Repeated keys are copies,
  // so without it a small packet could expand into a large value.
  std::size_t text_budget = 8 * protocol.limits().max_packet;

  bool spend(std::size_t n) {
    // Compared before subtracting, since the unsigned budget would otherwise wrap to a huge
    // number.
    if (n > text_budget) return false;
    text_budget -= n;
    return true;
  }

  std::size_t left() const { return static_cast<std::size_t>(end - p); }
  bool byte(std::uint8_t& b) {
    if (p >= end) return false;
    b = *p++;
    return true;
  }
  bool varint(std::uint64_t& v) {
    v = 0;
    // Shifts run 0, 7, ... 63, which allows ten bytes at most.
    for (int shift = 0; shift < 64; shift += 7) {
      std::uint8_t b;
      if (!byte(b)) return false;
      // The tenth byte holds only the top bit of a 64-bit value.
      if (shift == 63 && b > 1) return false;
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  // A count that must fit the cap and cannot exceed the bytes left (each element
  // takes at least one), so a tiny packet cannot ask for a huge allocation.
  bool count(std::size_t& n) {
    std::uint64_t v;
    // The tests run on the 64-bit number, before the cast to size_t could cut it down to something
    // small.
    if (!varint(v) || v > protocol.limits().max_list || v > left()) return false;
    n = static_cast<std::size_t>(v);
    return true;
  }
  bool real(float& f) {
    if (left() < 4) return false;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    p += 4;
    f = std::bit_cast<float>(bits);
    return true;
  }
  bool text(std::string& s) {
    std::uint64_t n;
    if (!varint(n) || n > protocol.limits().max_text || n > left()) return false;
    const char* start = reinterpret_cast<const char*>(p);
    // The budget is charged before the copy below, so a refused string costs no memory.
    if (!spend(static_cast<std::size_t>(n)) || !valid_utf8(start, static_cast<std::size_t>(n))) return false;
    s.assign(start, static_cast<std::size_t>(n));
    p += n;
    return true;
  }

  bool value(Value& out, int depth) {
    std::uint8_t tag;
    if (!byte(tag)) return false;
    switch (tag) {
      case kTagInt: {
        std::uint64_t z;
        if (!varint(z)) return false;
        // Undoes the zigzag: ~(z & 1) + 1 is the low bit negated, so zero or all ones. For z = 3
        // that is 1 ^ all ones = -2.
        out = Value(static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1)));
        return true;
      }
      case kTagReal: {
        float f;
        if (!real(f)) return false;
        out = Value(f);
        return true;
      }
      case kTagFalse: out = Value(false); return true;
      case kTagTrue: out = Value(true); return true;
      case kTagText: {
        std::string s;
        if (!text(s)) return false;
        out = Value(std::move(s));
        return true;
      }
      case kTagVec2: {
        Vec2 v;
        if (!real(v.x) || !real(v.y)) return false;
        out = Value(v);
        return true;
      }
      case kTagVec3: {
        Vec3 v;
        if (!real(v.x) || !real(v.y) || !real(v.z)) return false;
        out = Value(v);
        return true;
      }
      case kTagArray: {
        std::size_t n;
        if (depth >= protocol.limits().max_depth || !count(n)) return false;
        // Sized once and never grown, so the `keys` reference into items[i - 1] stays valid while
        // items[i] is being decoded.
        Value::Array items(n);
        for (std::size_t i = 0; i < n; ++i) {
          // The short form is accepted just here, in front of an array element. Anywhere else the
          // tag falls to the default case and fails.
          if (p < end && *p == kTagDictSameKeys) {
            ++p;
            // The first element has no predecessor to take keys from, and the depth test is the
            // one a full dictionary at depth + 1 would meet.
            if (i == 0 || !items[i - 1].is(ValueType::Dict) || depth + 1 >= protocol.limits().max_depth) return false;
            const Value::Dict& keys = items[i - 1].as_dict();
            Value::Dict entries(keys.size());
            for (std::size_t k = 0; k < keys.size(); ++k) {
              if (!spend(keys[k].key.size())) return false;
              entries[k].key = keys[k].key;
              if (!value(entries[k].value, depth + 2)) return false;
            }
            items[i] = Value(std::move(entries));
          } else if (!value(items[i], depth + 1)) {
            return false;
          }
        }
        out = Value(std::move(items));
        return true;
      }
      case kTagDict: {
        std::size_t n;
        if (depth >= protocol.limits().max_depth || !count(n)) return false;
        Value::Dict entries(n);
        for (auto& e : entries) {
          std::uint64_t k;
          if (!varint(k)) return false;
          if (k == 0) {
            if (!text(e.key)) return false;
          } else {
            // k is at least 1 in this branch, so k - 1 cannot wrap.
            if (k - 1 >= protocol.keys().size()) return false;
            e.key = protocol.keys()[static_cast<std::size_t>(k - 1)];
            if (!spend(e.key.size())) return false;
          }
          if (!value(e.value, depth + 1)) return false;
        }
        // Runs on the resolved names, so it also catches a key sent once by index and once as
        // text.
        if (!distinct_keys(entries)) return false;
        out = Value(std::move(entries));
        return true;
      }
      default: return false;
    }
  }
};

// `types` must be at least as long as `args`; both callers compare the sizes first.
bool matches(const Args& args, const std::vector<ValueType>& types) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (!args[i].is(types[i])) return false;
  return true;
}

}  // namespace

bool valid_utf8(const char* text, std::size_t size) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text);
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n;
    std::uint32_t cp;
    // 0xC0 and 0xC1 could only begin overlong forms, 0x80 to 0xBF are continuation bytes, and
    // leads above 0xF4 would pass U+10FFFF, so these all end in the final else.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead needs n more bytes after it, so size - i must be at least n + 1.
    if (size - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // E2 82 AC builds 0x20AC and passes. E0 80 80 builds 0, which is overlong for three bytes, and
    // ED A0 80 builds the surrogate 0xD800.
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

bool encode_call(const Protocol& protocol, CallId id, const Args& args, std::string& out) {
  out.clear();
  if (id >= protocol.call_count()) return false;
  const CallDecl& decl = protocol.call(id);
  // The size comparison has to come first, because `matches` indexes the declared types by
  // argument position.
  if (args.size() != decl.args.size() || !matches(args, decl.args)) return false;
  Writer w{protocol, out};
  w.byte(static_cast<std::uint8_t>(PacketKind::Call));
  w.varint(id);
  w.varint(args.size());
  for (const auto& a : args)
    if (!w.value(a, 0)) {
      out.clear();
      return false;
    }
  if (out.size() > protocol.limits().max_packet) {
    out.clear();
    return false;
  }
  return true;
}

bool encode_value(const Protocol& protocol, const Value& value, std::string& out) {
  out.clear();
  Writer w{protocol, out};
  if (!w.value(value, 0) || out.size() > protocol.limits().max_packet) {
    out.clear();
    return false;
  }
  return true;
}

std::optional<CallId> peek_call(const Protocol& protocol, const std::uint8_t* data, std::size_t size) {
  if (size > protocol.limits().max_packet) return std::nullopt;
  Reader r{protocol, data, data + size};
  std::uint8_t kind;
  std::uint64_t id;
  if (!r.byte(kind) || kind != static_cast<std::uint8_t>(PacketKind::Call) || !r.varint(id) ||
      id >= protocol.call_count())
    return std::nullopt;
  // The id is already below call_count here, so narrowing it loses nothing.
  return static_cast<CallId>(id);
}

CallDrop decode_call(const Protocol& protocol, const std::uint8_t* data, std::size_t size, DecodedCall& out) {
  out.args.clear();
  const auto id = peek_call(protocol, data, size);
  if (!id) return CallDrop::Undecodable;
  Reader r{protocol, data, data + size};
  std::uint8_t kind;
  std::uint64_t skip;
  // Results are ignored because peek_call has just read these same bytes successfully.
  r.byte(kind);
  r.varint(skip);
  std::size_t n;
  if (!r.count(n)) return CallDrop::Undecodable;
  out.id = *id;
  out.args.resize(n);
  for (auto& a : out.args)
    if (!r.value(a, 0)) {
      out.args.clear();
      return CallDrop::Undecodable;
    }
  if (r.left() != 0) {
    out.args.clear();
    return CallDrop::Undecodable;
  }
  const CallDecl& decl = protocol.call(*id);
  // From here on the packet was well formed, so a mismatch returns with out.id and out.args still
  // filled, unlike Undecodable, which leaves no arguments.
  if (n != decl.args.size()) return CallDrop::Arity;
  if (!matches(out.args, decl.args)) return CallDrop::Types;
  return CallDrop::None;
}

bool decode_value(const Protocol& protocol, const std::uint8_t* data, std::size_t size, Value& out) {
  if (size > protocol.limits().max_packet) return false;
  Reader r{protocol, data, data + size};
  // Decoding into a local leaves `out` untouched on failure.
  Value v;
  if (!r.value(v, 0) || r.left() != 0) return false;
  out = std::move(v);
  return true;
}

std::string encode_hello(std::uint64_t fingerprint) {
  std::string out;
  out.push_back(static_cast<char>(PacketKind::Hello));
  out.append(reinterpret_cast<const char*>(kHelloMagic), 4);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(fingerprint >> (8 * i)));
  return out;
}

std::optional<std::uint64_t> decode_hello(const std::uint8_t* data, std::size_t size) {
  // 13 is the kind byte, 4 magic bytes and 8 fingerprint bytes. Testing the size first also guards
  // the reads of `data` that follow.
  if (size != 13 || data[0] != static_cast<std::uint8_t>(PacketKind::Hello) ||
      std::memcmp(data + 1, kHelloMagic, 4) != 0)
    return std::nullopt;
  std::uint64_t f = 0;
  for (int i = 0; i < 8; ++i) f |= static_cast<std::uint64_t>(data[5 + i]) << (8 * i);
  return f;
}

std::string encode_assign(PeerId id) {
  std::string out;
  out.push_back(static_cast<char>(PacketKind::Assign));
  // Same byte layout as Writer::varint, which decode_assign relies on when it reads the id with
  // Reader::varint.
  auto v = static_cast<std::uint64_t>(id);
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
  return out;
}

std::optional<PeerId> decode_assign(const std::uint8_t* data, std::size_t size) {
  // Reader needs a protocol to refer to and to set its text budget, but byte and varint consult no
  // limits, so a default one will do.
  static const Protocol kBare;
  Reader r{kBare, data, data + size};
  std::uint8_t kind;
  std::uint64_t id;
  // Ids up to and including the server's own are refused, as are those above the largest signed
  // 32-bit number.
  if (!r.byte(kind) || kind != static_cast<std::uint8_t>(PacketKind::Assign) || !r.varint(id) || r.left() != 0 ||
      id <= static_cast<std::uint64_t>(kServerPeer) || id > 0x7FFFFFFF)
    return std::nullopt;
  return static_cast<PeerId>(id);
}

}  // namespace engine::net
