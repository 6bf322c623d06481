#pragma once
// Preference files: sections of typed values (bool, int, real, text, lists, lists
// of records), stored as TOML:
//
//   [profile]
//   name = "Traveler"
//   [settings]
//   sensitivity = 1.0
//   [[library.tracks]]
//   title = "Dawn"
//
// Values are held as JSON values (records are objects), so the checked readers of
// json.h apply to them. A missing, unreadable or malformed file loads as empty:
// every get then returns its default. A value of the wrong type also gives the
// default; integers and reals convert into each other (through the checked
// conversion), nothing else does. Keys outside any section belong to section "".
// A loaded file lists its sections and keys in name order (section "" first).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/json.h"
#include "engine/io/result.h"

namespace engine {

class PrefFile {
public:
  static constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

  // Replaces the contents by the file's; on failure the contents are empty and
  // the status says why (NotFound for a file that is not there).
  Status load(std::string_view path);
  Status parse(std::string_view text);
  // Writes every section through the atomic write.
  Status save(std::string_view path) const;
  std::string to_text() const;

  void clear() { data_ = Json::object(); }
  bool empty() const { return data_.empty(); }

  bool has_section(std::string_view section) const;
  bool has_section_key(std::string_view section, std::string_view key) const;
  std::vector<std::string> sections() const;
  std::vector<std::string> keys(std::string_view section) const;
  void erase(std::string_view section, std::string_view key);  // an emptied section goes too
  void erase_section(std::string_view section);

  // Stores a value: bool, integer, real, string, or arrays / objects of those.
  // Null erases the key. A value a preference file cannot hold (null inside a
  // list, an integer beyond 64 bits, invalid UTF-8, deeper than the JSON limit)
  // is refused and nothing changes.
  bool set_value(std::string_view section, std::string_view key, const Json& value);

  // The stored value, or nullptr.
  const Json* get_raw(std::string_view section, std::string_view key) const;

  bool get_value(std::string_view section, std::string_view key, bool def) const;
  int get_value(std::string_view section, std::string_view key, int def) const;
  std::int64_t get_value(std::string_view section, std::string_view key, std::int64_t def) const;
  double get_value(std::string_view section, std::string_view key, double def) const;
  std::string get_value(std::string_view section, std::string_view key, const std::string& def) const;
  std::string get_value(std::string_view section, std::string_view key, const char* def) const;
  // A list of texts; elements that are not text are skipped, at most `max_len` kept.
  std::vector<std::string> get_value(std::string_view section, std::string_view key,
                                     const std::vector<std::string>& def, std::size_t max_len = kJsonMaxArray) const;

  // Clamped and capped forms.
  int get_int(std::string_view section, std::string_view key, int def, int lo, int hi) const;
  double get_real(std::string_view section, std::string_view key, double def, double lo, double hi) const;
  std::string get_string(std::string_view section, std::string_view key, const std::string& def,
                         std::size_t max_len) const;
  // Lists of anything (records are objects), capped.
  JsonArrayView get_list(std::string_view section, std::string_view key, std::size_t max_len = kJsonMaxArray) const;

  // The whole contents: section -> key -> value.
  const Json& data() const { return data_; }

private:
  Json data_ = Json::object();
};

}  // namespace engine
