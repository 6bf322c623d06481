#include "engine/io/json.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "engine/io/files.h"

namespace engine {

namespace {

const Json& empty_array() {
  static const Json a = Json::array();
  return a;
}

const Json& empty_object() {
  static const Json o = Json::object();
  return o;
}

const Json& null_json() {
  static const Json n;
  return n;
}

// The heap block the allocator hands out for `n` bytes (a size word, 16-byte steps,
// 32 at least), and the most a vector holds beyond its size (it doubles).
constexpr std::size_t heap_block(std::size_t n) { return std::max<std::size_t>(32, (n + 8 + 15) & ~std::size_t{15}); }
constexpr std::size_t kSlack = 2;
constexpr std::size_t kArraySlot = kSlack * sizeof(Json);
constexpr std::size_t kMemberSlot = kSlack * sizeof(Json::object_t::value_type);

std::string over_budget(std::size_t budget) {
  return "the document would take more than " + std::to_string(budget >> 20) + " MiB in memory";
}

// One pass over the text before the parser sees it: the nesting of arrays and
// objects must stay within `max_depth`, and a lower bound of the tree's heap (each
// container, each array element after a comma, each object member) within the
// budget, so text of millions of tiny values is refused at the speed of a scan.
// Returns the refusal, or an empty string.
std::string prescan(std::string_view text, int max_depth, std::size_t budget) {
  int depth = 0;
  std::uint64_t in_object = 0;  // bit d: the container at depth d+1 is an object
  std::size_t spent = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        continue;
      case '[':
      case '{':
        if (++depth > max_depth) return "nested deeper than " + std::to_string(max_depth) + " levels";
        if (depth <= 64) {
          const std::uint64_t bit = std::uint64_t{1} << (depth - 1);
          in_object = c == '{' ? in_object | bit : in_object & ~bit;
        }
        spent += heap_block(sizeof(Json::array_t));
        break;
      case ']':
      case '}':
        --depth;
        continue;
      case ':':
        spent += kMemberSlot;
        break;
      case ',':
        if (depth >= 1 && depth <= 64 && !(in_object >> (depth - 1) & 1)) spent += kArraySlot;
        break;
      default:
        continue;
    }
    if (spent > budget) return over_budget(budget);
  }
  return {};
}

std::optional<double> finite_number(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Builds an ordered document from parser events. The library's own builder looks
// every new key up with a linear scan of its object, which makes an object of n
// keys cost n^2/2 comparisons (50 000 keys: seconds). Here large objects get a
// hash index while they are built; a repeated key replaces the earlier value, as
// the library does.
//
// It also keeps a running estimate of the heap the document takes and stops once
// past the budget: text of tiny values ("[{},{},...]", "[0,0,...]") costs 10 to 30
// bytes of tree per byte of text, so without a bound a file under the size limit
// could still take gigabytes.
class OrderedBuilder {
public:
  using string_t = Json::string_t;

  explicit OrderedBuilder(std::size_t budget) : budget_(budget) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const string_t&) { return put(Json(v)); }
  bool string(string_t& v) {
    if (!charge(block(sizeof(string_t)) + long_string(v))) return false;
    return put(Json(std::move(v)));
  }
  bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) {
    if (!charge(block(sizeof(Json::object_t)))) return false;
    Json* obj = place(Json::object());
    if (!obj) return false;
    frames_.push_back({obj, {}});
    return true;
  }
  bool key(string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (!charge(block(sizeof(Json::array_t)))) return false;
    Json* arr = place(Json::array());
    if (!arr) return false;
    frames_.push_back({arr, {}});
    return true;
  }
  bool end_array() {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    overflowed_ = e.id == kNumberOverflow;
    return false;
  }
  // The parse stopped at a number beyond the range of a double.
  bool overflowed() const { return overflowed_; }

  Json& result() { return root_; }
  const std::string& error() const { return error_; }

private:
  static constexpr std::size_t kIndexFrom = 16;
  static constexpr std::size_t block(std::size_t n) { return heap_block(n); }
  // A hash index entry: its node (link, key, position, hash) and its bucket.
  static std::size_t index_entry() {
    return block(sizeof(void*) + sizeof(string_t) + 2 * sizeof(std::size_t)) + kSlack * sizeof(void*);
  }
  struct Frame {
    Json* node;
    std::unordered_map<string_t, std::size_t> index;  // filled once the object is large
  };

  // Bytes beyond the string object itself (the short-string buffer holds 15). The
  // parser's strings are moved in with the capacity they grew to.
  static std::size_t long_string(const string_t& s) { return s.capacity() > 15 ? block(s.capacity() + 1) : 0; }

  bool charge(std::size_t bytes) {
    spent_ += bytes;
    if (spent_ <= budget_) return true;
    if (error_.empty()) error_ = over_budget(budget_);
    return false;
  }

  bool put(Json&& v) { return place(std::move(v)) != nullptr; }

  // Adds a value where the parser stands; the pointer stays valid while the value is
  // open, because its parent gets no other element before it closes. Null when the
  // budget is spent.
  Json* place(Json&& v) {
    if (frames_.empty()) {
      if (!charge(sizeof(Json))) return nullptr;
      root_ = std::move(v);
      return &root_;
    }
    Frame& f = frames_.back();
    if (f.node->is_array()) {
      if (!charge(kArraySlot)) return nullptr;
      auto& arr = f.node->get_ref<Json::array_t&>();
      arr.push_back(std::move(v));
      return &arr.back();
    }
    auto& items = static_cast<Json::object_t::Container&>(f.node->get_ref<Json::object_t&>());
    std::size_t at = items.size();
    if (f.index.empty()) {
      for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].first == key_) at = i;
    } else if (auto it = f.index.find(key_); it != f.index.end()) {
      at = it->second;
    }
    if (at < items.size()) {
      items[at].second = std::move(v);
      return &items[at].second;
    }
    std::size_t cost = kMemberSlot + long_string(key_);
    if (!f.index.empty() || items.size() + 1 >= kIndexFrom) cost += index_entry() + long_string(key_);
    if (items.size() + 1 == kIndexFrom) cost += (kIndexFrom - 1) * index_entry();
    if (!charge(cost)) return nullptr;
    if (!f.index.empty()) f.index.emplace(key_, at);
    items.emplace_back(std::move(key_), std::move(v));
    if (f.index.empty() && items.size() >= kIndexFrom)
      for (std::size_t i = 0; i < items.size(); ++i) f.index.emplace(items[i].first, i);
    return &items.back().second;
  }

  static constexpr int kNumberOverflow = 406;  // the library's out_of_range id

  Json root_;
  std::vector<Frame> frames_;
  string_t key_;
  std::string error_;
  std::size_t budget_;
  std::size_t spent_ = 0;
  bool overflowed_ = false;
};

// The text with every number outside strings that a double cannot hold written as
// null; everything else is copied as it is.
std::string null_overflowing_numbers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      out += c;
      ++i;
      continue;
    }
    if (c == '"') in_string = true;
    if (c != '-' && !(c >= '0' && c <= '9')) {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && std::string_view("0123456789+-.eE").find(text[end]) != std::string_view::npos) ++end;
    const std::string number(text.substr(i, end - i));
    const double value = std::strtod(number.c_str(), nullptr);
    out += std::isfinite(value) ? number : std::string("null");
    i = end;
  }
  return out;
}

}  // namespace

Result<Json> parse_json(std::string_view text, int max_depth, std::size_t max_tree_bytes, JsonOverflow overflow) {
  if (std::string refusal = prescan(text, max_depth, max_tree_bytes); !refusal.empty())
    return Result<Json>::failure(IoError::ParseFailed, std::move(refusal));
  try {
    OrderedBuilder builder(max_tree_bytes);
    if (Json::sax_parse(text.begin(), text.end(), &builder)) return Result<Json>::success(std::move(builder.result()));
    // The parser stops at an overflowing number; only then is the text copied with
    // such numbers written as null and parsed again.
    if (overflow == JsonOverflow::AsNull && builder.overflowed()) {
      const std::string nulled = null_overflowing_numbers(text);
      OrderedBuilder again(max_tree_bytes);
      if (Json::sax_parse(nulled.begin(), nulled.end(), &again)) return Result<Json>::success(std::move(again.result()));
      return Result<Json>::failure(IoError::ParseFailed, again.error().empty() ? "invalid JSON" : again.error());
    }
    return Result<Json>::failure(IoError::ParseFailed, builder.error().empty() ? "invalid JSON" : builder.error());
  } catch (const std::exception& e) {
    return Result<Json>::failure(IoError::ParseFailed, e.what());
  }
}

std::string write_json(const Json& value, bool pretty) {
  try {
    return value.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception&) {
    return "null";
  }
}

Result<Json> load_json_file(std::string_view path, int max_depth, std::size_t max_bytes, std::size_t max_tree_bytes) {
  auto text = read_file(path, max_bytes);
  if (!text) return Result<Json>::failure(std::move(text.status));
  return parse_json(*text, max_depth, max_tree_bytes);
}

Status save_json_file(std::string_view path, const Json& value, bool pretty) {
  return write_file_atomic(path, write_json(value, pretty));
}

// Single values -------------------------------------------------------------------------

bool as_bool(const Json& v, bool def) { return v.is_boolean() ? v.get<bool>() : def; }

bool as_bool_lenient(const Json& v, bool def) {
  if (v.is_boolean()) return v.get<bool>();
  if (auto d = finite_number(v)) return *d != 0.0;
  return def;
}

double as_real(const Json& v, double def, double lo, double hi) {
  auto d = finite_number(v);
  if (!d) return def;
  return std::clamp(*d, lo, hi);
}

std::int64_t as_int64(const Json& v, std::int64_t def, std::int64_t lo, std::int64_t hi) {
  if (lo > hi) return def;
  // Whole numbers stored as integers are read exactly.
  if (v.is_number_unsigned()) {
    std::uint64_t u = v.get<std::uint64_t>();
    if (hi < 0 || u > static_cast<std::uint64_t>(hi)) return hi;
    return std::max(static_cast<std::int64_t>(u), lo);
  }
  if (v.is_number_integer()) return std::clamp(v.get<std::int64_t>(), lo, hi);
  auto d = finite_number(v);
  if (!d) return def;
  // Compare as reals first: only a value strictly inside the range is converted.
  double t = std::trunc(*d);
  if (t <= static_cast<double>(lo)) return lo;
  if (t >= static_cast<double>(hi)) return hi;
  return std::clamp(static_cast<std::int64_t>(t), lo, hi);
}

int as_int(const Json& v, int def, int lo, int hi) {
  return static_cast<int>(as_int64(v, def, lo, hi));
}

std::string as_string(const Json& v, const std::string& def, std::size_t max_len) {
  if (!v.is_string()) return def;
  const auto& s = v.get_ref<const std::string&>();
  return s.size() <= max_len ? s : def;
}

glm::vec3 as_vec3(const Json& v, const glm::vec3& def) {
  if (!v.is_array() || v.size() != 3) return def;
  glm::vec3 out;
  for (int i = 0; i < 3; ++i) {
    auto d = finite_number(v[static_cast<std::size_t>(i)]);
    if (!d) return def;
    out[i] = static_cast<float>(std::clamp(*d, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
  }
  return out;
}

Json vec3_to_json(const glm::vec3& v) { return Json::array({v.x, v.y, v.z}); }

JsonArrayView::JsonArrayView() : array_(&empty_array()) {}

JsonArrayView as_array(const Json& v, std::size_t max_len) {
  if (!v.is_array()) return {};
  return {&v, std::min(v.size(), max_len)};
}

const Json& as_object(const Json& v) { return v.is_object() ? v : empty_object(); }

// Keyed readers -------------------------------------------------------------------------

const Json* find_key(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

bool has_key(const Json& obj, std::string_view key) { return find_key(obj, key) != nullptr; }

namespace {
const Json& at_key(const Json& obj, std::string_view key) {
  const Json* v = find_key(obj, key);
  return v ? *v : null_json();
}
}  // namespace

bool read_bool(const Json& obj, std::string_view key, bool def) { return as_bool(at_key(obj, key), def); }
bool read_bool_lenient(const Json& obj, std::string_view key, bool def) {
  return as_bool_lenient(at_key(obj, key), def);
}
double read_real(const Json& obj, std::string_view key, double def, double lo, double hi) {
  return as_real(at_key(obj, key), def, lo, hi);
}
std::int64_t read_int64(const Json& obj, std::string_view key, std::int64_t def, std::int64_t lo, std::int64_t hi) {
  return as_int64(at_key(obj, key), def, lo, hi);
}
int read_int(const Json& obj, std::string_view key, int def, int lo, int hi) {
  return as_int(at_key(obj, key), def, lo, hi);
}
std::string read_string(const Json& obj, std::string_view key, const std::string& def, std::size_t max_len) {
  return as_string(at_key(obj, key), def, max_len);
}
glm::vec3 read_vec3(const Json& obj, std::string_view key, const glm::vec3& def) {
  return as_vec3(at_key(obj, key), def);
}
JsonArrayView read_array(const Json& obj, std::string_view key, std::size_t max_len) {
  return as_array(at_key(obj, key), max_len);
}
const Json& read_object(const Json& obj, std::string_view key) { return as_object(at_key(obj, key)); }

}  // namespace engine
