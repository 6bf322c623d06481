/*
 * Reads, builds and compares the values that remote calls carry. A reader asks the variant for one
 * exact type and nothing is converted, so as_real() on an int yields the fallback. The builders go
 * through array_items() and dict_items(), which switch the value to the needed type first.
 */
#include "engine/net/value.h"

#include <cstring>

namespace engine::net {

const char* value_type_name(ValueType type) {
  switch (type) {
    case ValueType::Int: return "int";
    case ValueType::Real: return "real";
    case ValueType::Bool: return "bool";
    case ValueType::Text: return "text";
    case ValueType::Vec2: return "vec2";
    case ValueType::Vec3: return "vec3";
    case ValueType::Array: return "array";
    case ValueType::Dict: return "dictionary";
  }
  return "?";
}

std::int64_t Value::as_int(std::int64_t fallback) const {
  const auto* v = std::get_if<std::int64_t>(&v_);
  return v ? *v : fallback;
}

float Value::as_real(float fallback) const {
  const auto* v = std::get_if<float>(&v_);
  return v ? *v : fallback;
}

bool Value::as_bool(bool fallback) const {
  const auto* v = std::get_if<bool>(&v_);
  return v ? *v : fallback;
}

const std::string& Value::as_text() const {
  // Static because the result is a reference: it must outlive the call when there is no text to
  // refer to.
  static const std::string kEmpty;
  const auto* v = std::get_if<std::string>(&v_);
  return v ? *v : kEmpty;
}

Vec2 Value::as_vec2(Vec2 fallback) const {
  const auto* v = std::get_if<Vec2>(&v_);
  return v ? *v : fallback;
}

Vec3 Value::as_vec3(Vec3 fallback) const {
  const auto* v = std::get_if<Vec3>(&v_);
  return v ? *v : fallback;
}

const Value::Array& Value::as_array() const {
  static const Array kEmpty;
  const auto* v = std::get_if<Array>(&v_);
  return v ? *v : kEmpty;
}

const Value::Dict& Value::as_dict() const {
  static const Dict kEmpty;
  const auto* v = std::get_if<Dict>(&v_);
  return v ? *v : kEmpty;
}

Value::Array& Value::array_items() {
  if (!std::holds_alternative<Array>(v_)) v_ = Array{};
  return std::get<Array>(v_);
}

Value::Dict& Value::dict_items() {
  if (!std::holds_alternative<Dict>(v_)) v_ = Dict{};
  return std::get<Dict>(v_);
}

void Value::push(Value v) { array_items().push_back(std::move(v)); }

Value& Value::set(std::string_view key, Value v) {
  // A linear search keeps keys unique and in insertion order. The returned reference holds until a
  // later new key makes the vector grow.
  Dict& d = dict_items();
  for (auto& e : d)
    if (e.key == key) {
      e.value = std::move(v);
      return e.value;
    }
  d.push_back({std::string(key), std::move(v)});
  return d.back().value;
}

const Value* Value::get(std::string_view key) const {
  const auto* d = std::get_if<Dict>(&v_);
  if (!d) return nullptr;
  for (const auto& e : *d)
    if (e.key == key) return &e.value;
  return nullptr;
}

bool Value::operator==(const Value& o) const {
  // Int 1 and real 1.0 are unequal, and the std::get below relies on this check to find a float.
  if (v_.index() != o.v_.index()) return false;
  // Reals compare by bits so that a NaN survives a round trip as "equal".
  if (const auto* a = std::get_if<float>(&v_)) {
    const float b = std::get<float>(o.v_);
    return std::memcmp(a, &b, sizeof b) == 0;
  }
  // Arrays and dictionaries compare element by element through this operator, so nested reals go
  // by bits too, and entry order matters.
  return v_ == o.v_;
}

}  // namespace engine::net
