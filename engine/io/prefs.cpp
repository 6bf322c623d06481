/*
 * Converts TOML text to and from one JSON object, data_, which maps section to key to value.
 * Loading scans the text for overlong dotted keys, parses it, converts the tree with from_toml and
 * installs the result; saving rebuilds a TOML tree through to_toml and formats it. set_value
 * admits only what storable accepts, so to_toml can convert without reporting errors. Scalar
 * getters find a value with get_raw and pass it to the checked readers, a shared null standing in
 * for a missing key.
 */
#include "engine/io/prefs.h"

#include <cmath>
#include <sstream>

#include <toml++/toml.h>

#include "engine/io/files.h"

namespace engine {

namespace {

// Has static lifetime because value_or_null hands out references to it.
const Json kNull;

// TOML -> JSON. Dates and times have no JSON type; they become their TOML text.
Json from_toml(const toml::node& n) {
  // Each as_* call yields a null pointer for a node of another type, so only the matching branch
  // runs.
  if (auto* t = n.as_table()) {
    Json o = Json::object();
    for (auto&& [k, v] : *t) o[std::string(k.str())] = from_toml(v);
    return o;
  }
  if (auto* a = n.as_array()) {
    Json arr = Json::array();
    for (auto& v : *a) arr.push_back(from_toml(v));
    return arr;
  }
  if (auto* s = n.as_string()) return s->get();
  if (auto* i = n.as_integer()) return i->get();
  if (auto* f = n.as_floating_point()) return f->get();
  if (auto* b = n.as_boolean()) return b->get();
  // Text is all that remains of a date, so a later save writes it as a quoted string.
  std::ostringstream out;
  n.visit([&](auto&& v) { out << v; });
  return out.str();
}

// toml++ builds one nested table per part of a dotted key and recurses through
// them, so a line like "[a.a.a....]" with tens of thousands of parts overflows
// the stack. Keys (before "=", or a header) may have at most kMaxKeyDots dots and
// a line at most kMaxLineDots outside strings and comments; inline tables and
// arrays are limited by the parser itself.
constexpr int kMaxKeyDots = 64;
// Dots after "=" do not count as key dots, so this limit is what bounds dotted keys inside an
// inline table.
constexpr int kMaxLineDots = 2048;

// Single pass that tracks just enough syntax to tell code from strings and comments. It does not
// validate: an unterminated string simply reaches the end and returns true, leaving the error to
// the parser.
bool dotted_keys_within_limits(std::string_view text) {
  enum class In { Code, Comment, Basic, Literal, MultiBasic, MultiLiteral } in = In::Code;
  int key_dots = 0, line_dots = 0;
  bool key_part = true;
  auto at = [&](std::size_t i, std::string_view what) { return text.substr(i, what.size()) == what; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (in) {
      case In::Code:
        if (c == '\n') {
          key_dots = line_dots = 0;
          key_part = true;
        } else if (c == '#') {
          in = In::Comment;
        } else if (c == '=') {
          // From here to the line end a dot may belong to a value such as 1.5, so it counts only
          // toward the line total.
          key_part = false;
        } else if (c == '.') {
          // The counters advance inside the test: the 64th key dot passes, the 65th returns false.
          if ((key_part && ++key_dots > kMaxKeyDots) || ++line_dots > kMaxLineDots) return false;
        } else if (c == '"') {
          in = at(i, "\"\"\"") ? In::MultiBasic : In::Basic;
          // With the loop's own ++i this skips all three quotes; otherwise the second would be
          // read as a closing quote.
          if (in == In::MultiBasic) i += 2;
        } else if (c == '\'') {
          in = at(i, "'''") ? In::MultiLiteral : In::Literal;
          if (in == In::MultiLiteral) i += 2;
        }
        break;
      case In::Comment:
      case In::Basic:
      case In::Literal:
        // A single-line string or comment ends at the line end, which Code then sees.
        if (c == '\n') {
          in = In::Code;
          // Steps back so the newline is read again as Code and resets the counters. i is at least
          // 1 here, since an earlier character opened the string or comment.
          --i;
        } else if (in == In::Basic && c == '\\') {
          // Skips the escaped character, so \" does not close the string. Literal strings have no
          // escapes, hence the test for Basic.
          ++i;
        } else if ((in == In::Basic && c == '"') || (in == In::Literal && c == '\'')) {
          in = In::Code;
        }
        break;
      case In::MultiBasic:
        if (c == '\\') {
          ++i;
        } else if (at(i, "\"\"\"")) {
          in = In::Code;
          i += 2;
        }
        break;
      case In::MultiLiteral:
        if (at(i, "'''")) {
          in = In::Code;
          i += 2;
        }
        break;
    }
  }
  return true;
}

// Decodes each sequence to its code point, because correct byte patterns alone do not rule out
// overlong forms or surrogates. Empty text is valid.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length; 0 marks a stray continuation byte or an
    // impossible lead.
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) return false;
    // Drops the length bits: for E2 82 AC, len is 3, the mask 0x0F leaves 2, and the two following
    // bytes bring it to 0x20AC.
    std::uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point that needs each length, indexed by len. C0 80 decodes to 0, below 0x80,
    // and is refused as overlong.
    static const std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

// Whether a JSON value has a TOML form (see set_value).
bool storable(const Json& v, int depth) {
  if (depth > kJsonMaxDepth) return false;
  switch (v.type()) {
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_float:
      return true;
    case Json::value_t::number_unsigned:
      // TOML integers are signed 64-bit, and to_toml casts to that type without a check of its
      // own.
      return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX);
    case Json::value_t::string:
      return valid_utf8(v.get_ref<const std::string&>());
    case Json::value_t::array:
      for (const auto& e : v)
        if (!storable(e, depth + 1)) return false;
      return true;
    case Json::value_t::object:
      for (auto it = v.begin(); it != v.end(); ++it)
        if (!valid_utf8(it.key()) || !storable(it.value(), depth + 1)) return false;
      return true;
    // Null lands here, so a null anywhere inside a list or record refuses the whole value.
    default:
      return false;
  }
}

// Declared ahead of to_toml, which calls both while they call it back for nested values.
toml::array to_toml_array(const Json& v);
toml::table to_toml_table(const Json& v);

// Passes the converted value to `insert` with its own C++ type, so one switch serves both array
// push_back and table insert_or_assign.
template <class Insert>
void to_toml(const Json& v, Insert&& insert) {
  switch (v.type()) {
    case Json::value_t::boolean: insert(v.get<bool>()); break;
    case Json::value_t::number_integer: insert(v.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: insert(static_cast<std::int64_t>(v.get<std::uint64_t>())); break;
    case Json::value_t::number_float: insert(v.get<double>()); break;
    case Json::value_t::string: insert(v.get<std::string>()); break;
    case Json::value_t::array: insert(to_toml_array(v)); break;
    case Json::value_t::object: insert(to_toml_table(v)); break;
    default: break;  // refused by storable()
  }
}

toml::array to_toml_array(const Json& v) {
  toml::array a;
  for (const auto& e : v) to_toml(e, [&](auto&& x) { a.push_back(std::forward<decltype(x)>(x)); });
  return a;
}

toml::table to_toml_table(const Json& v) {
  toml::table t;
  for (auto it = v.begin(); it != v.end(); ++it)
    to_toml(it.value(), [&](auto&& x) { t.insert_or_assign(it.key(), std::forward<decltype(x)>(x)); });
  return t;
}

}  // namespace

// Files ------------------------------------------------------------------------------------

Status PrefFile::load(std::string_view path) {
  clear();
  auto text = read_file(path, kMaxFileBytes);
  if (!text) return text.status;
  return parse(*text);
}

Status PrefFile::parse(std::string_view text) {
  clear();
  // Must come before toml::parse: a stack overflow is not an exception, so the catch below could
  // not turn it into a status.
  if (!dotted_keys_within_limits(text)) return Status::failure(IoError::ParseFailed, "keys nested too deeply");
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const std::exception& e) {
    return Status::failure(IoError::ParseFailed, e.what());
  }
  // Keys outside any section first, as a file lists them.
  Json loaded = Json::object();
  // Anything but a table counts as loose, including a top-level array of tables: [[tracks]] ends
  // up as key "tracks" of section "", while [[library.tracks]] belongs to section "library".
  for (auto&& [k, v] : root)
    if (!v.is_table()) loaded[""][std::string(k.str())] = from_toml(v);
  for (auto&& [k, v] : root)
    if (v.is_table()) loaded[std::string(k.str())] = from_toml(v);
  // Installed only once fully converted; the failure returns above leave the contents empty from
  // clear().
  data_ = std::move(loaded);
  return Status::success();
}

std::string PrefFile::to_text() const {
  toml::table root;
  // Section "" has no header in TOML, so its keys go straight into the root table.
  if (auto* top = find_key(data_, "")) {
    for (auto it = top->begin(); it != top->end(); ++it)
      to_toml(it.value(), [&](auto&& x) { root.insert_or_assign(it.key(), std::forward<decltype(x)>(x)); });
  }
  for (auto it = data_.begin(); it != data_.end(); ++it)
    if (!it.key().empty()) root.insert_or_assign(it.key(), to_toml_table(it.value()));
  std::ostringstream out;
  out << toml::toml_formatter(root, toml::toml_formatter::default_flags & ~toml::format_flags::indentation);
  out << '\n';
  return out.str();
}

Status PrefFile::save(std::string_view path) const { return write_file_atomic(path, to_text()); }

// Sections and keys ----------------------------------------------------------------------

bool PrefFile::has_section(std::string_view section) const { return has_key(data_, section); }

bool PrefFile::has_section_key(std::string_view section, std::string_view key) const {
  return get_raw(section, key) != nullptr;
}

// Returns copies of the names, so a caller may erase sections while looping over them.
std::vector<std::string> PrefFile::sections() const {
  std::vector<std::string> out;
  for (auto it = data_.begin(); it != data_.end(); ++it) out.push_back(it.key());
  return out;
}

std::vector<std::string> PrefFile::keys(std::string_view section) const {
  std::vector<std::string> out;
  const Json& s = read_object(data_, section);
  for (auto it = s.begin(); it != s.end(); ++it) out.push_back(it.key());
  return out;
}

void PrefFile::erase(std::string_view section, std::string_view key) {
  auto it = data_.find(section);
  if (it == data_.end()) return;
  // Changes only the inner object, so `it`, which points into data_, stays valid for the erase
  // that follows.
  it->erase(std::string(key));
  if (it->empty()) data_.erase(it);
}

void PrefFile::erase_section(std::string_view section) { data_.erase(std::string(section)); }

bool PrefFile::set_value(std::string_view section, std::string_view key, const Json& value) {
  // Succeeds even if the key was not there.
  if (value.is_null()) {
    erase(section, key);
    return true;
  }
  // Checked before the write because operator[] creates a missing section, which a later refusal
  // would leave behind.
  if (!valid_utf8(section) || !valid_utf8(key) || !storable(value, 0)) return false;
  data_[std::string(section)][std::string(key)] = value;
  return true;
}

// Values ------------------------------------------------------------------------------------

const Json* PrefFile::get_raw(std::string_view section, std::string_view key) const {
  return find_key(read_object(data_, section), key);
}

namespace {
const Json& value_or_null(const Json* v) { return v ? *v : kNull; }
}  // namespace

// The type of the default selects the overload: false reads a bool, 5 an int, 5.0 a double.
bool PrefFile::get_value(std::string_view section, std::string_view key, bool def) const {
  return as_bool(value_or_null(get_raw(section, key)), def);
}

int PrefFile::get_value(std::string_view section, std::string_view key, int def) const {
  return as_int(value_or_null(get_raw(section, key)), def);
}

std::int64_t PrefFile::get_value(std::string_view section, std::string_view key, std::int64_t def) const {
  return as_int64(value_or_null(get_raw(section, key)), def);
}

double PrefFile::get_value(std::string_view section, std::string_view key, double def) const {
  return as_real(value_or_null(get_raw(section, key)), def);
}

std::string PrefFile::get_value(std::string_view section, std::string_view key, const std::string& def) const {
  return as_string(value_or_null(get_raw(section, key)), def);
}

// Needed for literals: without this overload a const char* default would convert to bool in
// preference to std::string. A null default becomes empty text.
std::string PrefFile::get_value(std::string_view section, std::string_view key, const char* def) const {
  return get_value(section, key, std::string(def ? def : ""));
}

std::vector<std::string> PrefFile::get_value(std::string_view section, std::string_view key,
                                             const std::vector<std::string>& def, std::size_t max_len) const {
  const Json* v = get_raw(section, key);
  // The default covers only a missing or non-list value; a list whose elements are all skipped
  // gives an empty result.
  if (!v || !v->is_array()) return def;
  std::vector<std::string> out;
  for (const Json& e : *v) {
    // Counts kept elements, not visited ones: with max_len 2, ["a", 5, "b", "c"] gives "a" and
    // "b".
    if (out.size() >= max_len) break;
    if (e.is_string() && e.get_ref<const std::string&>().size() <= kJsonMaxString) out.push_back(e.get<std::string>());
  }
  return out;
}

int PrefFile::get_int(std::string_view section, std::string_view key, int def, int lo, int hi) const {
  return as_int(value_or_null(get_raw(section, key)), def, lo, hi);
}

double PrefFile::get_real(std::string_view section, std::string_view key, double def, double lo, double hi) const {
  return as_real(value_or_null(get_raw(section, key)), def, lo, hi);
}

std::string PrefFile::get_string(std::string_view section, std::string_view key, const std::string& def,
                                 std::size_t max_len) const {
  return as_string(value_or_null(get_raw(section, key)), def, max_len);
}

// Takes no default; a missing key reaches as_array as null.
JsonArrayView PrefFile::get_list(std::string_view section, std::string_view key, std::size_t max_len) const {
  return as_array(value_or_null(get_raw(section, key)), max_len);
}

}  // namespace engine
