#pragma once
// The values a remote call carries: 64-bit ints, 32-bit reals, bools, UTF-8 text,
// 2D and 3D vectors, arrays and dictionaries (keys are text, kept in insertion
// order). Both ends of a connection share this vocabulary; the encoding is
// engine/net/codec.h.
//
// Readers never throw: as_int() on a text gives the fallback, get() on a missing
// key gives nullptr. A call's declared argument types are checked before its
// handler runs, so handlers read the top-level arguments directly; what lies
// inside an array or a dictionary is outside data and is checked by its reader.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/math/transform.h"

namespace engine::net {

enum class ValueType : std::uint8_t { Int, Real, Bool, Text, Vec2, Vec3, Array, Dict };

const char* value_type_name(ValueType type);

struct DictEntry;

class Value {
public:
  using Array = std::vector<Value>;
  using Dict = std::vector<DictEntry>;

  // Defined below, once DictEntry is complete (the variant needs it).
  Value();
  Value(bool b);
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  Value(T i);
  template <class T>
    requires std::is_floating_point_v<T>
  Value(T r);
  Value(const char* s);
  Value(std::string s);
  Value(std::string_view s);
  Value(Vec2 v);
  Value(Vec3 v);
  Value(Array a);
  Value(Dict d);

  static Value array(std::initializer_list<Value> items = {});
  static Value dict();

  ValueType type() const { return static_cast<ValueType>(v_.index()); }
  bool is(ValueType t) const { return type() == t; }

  std::int64_t as_int(std::int64_t fallback = 0) const;
  float as_real(float fallback = 0.0f) const;
  bool as_bool(bool fallback = false) const;
  // Empty for anything but text.
  const std::string& as_text() const;
  Vec2 as_vec2(Vec2 fallback = Vec2(0.0f)) const;
  Vec3 as_vec3(Vec3 fallback = Vec3(0.0f)) const;
  // Empty for anything but an array / a dictionary.
  const Array& as_array() const;
  const Dict& as_dict() const;

  // Building arrays and dictionaries. On a value of another type they first turn it
  // into an empty array / dictionary.
  Array& array_items();
  Dict& dict_items();
  void push(Value v);
  // Sets a key (replacing the value of a key already present).
  Value& set(std::string_view key, Value v);

  // The value under `key` of a dictionary, or nullptr (missing key, not a dictionary).
  const Value* get(std::string_view key) const;

  bool operator==(const Value& o) const;

private:
  std::variant<std::int64_t, float, bool, std::string, Vec2, Vec3, Array, Dict> v_;
};

struct DictEntry {
  std::string key;
  Value value;
  bool operator==(const DictEntry&) const = default;
};

inline Value::Value() : v_(std::int64_t{0}) {}
inline Value::Value(bool b) : v_(b) {}
template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
inline Value::Value(T i) : v_(static_cast<std::int64_t>(i)) {}
template <class T>
  requires std::is_floating_point_v<T>
inline Value::Value(T r) : v_(static_cast<float>(r)) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::string(s)) {}
inline Value::Value(Vec2 v) : v_(v) {}
inline Value::Value(Vec3 v) : v_(v) {}
inline Value::Value(Array a) : v_(std::move(a)) {}
inline Value::Value(Dict d) : v_(std::move(d)) {}
inline Value Value::array(std::initializer_list<Value> items) { return Value(Array(items)); }
inline Value Value::dict() { return Value(Dict{}); }

// Handlers see their arguments as a view of the decoded values.
using Args = std::vector<Value>;

}  // namespace engine::net
