#pragma once
// JSON on nlohmann's ordered_json (key order kept as written), with the checked
// readers every value from a file, the network or a save goes through.
//
// Reading rules: a reader returns its default when the key is absent or holds the
// wrong JSON type; numbers must be finite and are clamped into the caller's
// range; a number becomes an integer only after that check (a real is truncated
// toward zero; huge values clamp instead of overflowing); strings and arrays have
// a length cap. Nothing here throws.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "engine/io/document_limits.h"
#include "engine/io/result.h"

namespace engine {

using Json = nlohmann::ordered_json;

constexpr int kJsonMaxDepth = 64;
constexpr std::size_t kJsonMaxString = 4096;
constexpr std::size_t kJsonMaxArray = 4096;
// The most heap a parsed document may take. Twice the largest save document
// (engine/io/document_limits.h): a real document's tree is a few times its text,
// while a hostile file of millions of tiny values is refused once its tree reaches
// this, so reading any accepted file costs at most its text plus this much.
constexpr std::size_t kJsonMaxTreeBytes = 2 * kSaveDocumentMaxBytes;
// The largest file load_json_file() reads.
constexpr std::size_t kJsonMaxFileBytes = kSaveDocumentMaxBytes;

// What a number beyond the range of a double does to a parse.
enum class JsonOverflow {
  Refuse,  // the whole text is a parse failure
  AsNull,  // that number reads as null, so a checked reader takes its default
};

// Parses a whole document. Text nested deeper than `max_depth` arrays/objects is
// refused before the parser sees it; a document whose tree would take more than
// `max_tree_bytes` is refused when the parser gets there. A number beyond the range
// of a double is a parse failure, or reads as null with JsonOverflow::AsNull.
Result<Json> parse_json(std::string_view text, int max_depth = kJsonMaxDepth,
                        std::size_t max_tree_bytes = kJsonMaxTreeBytes, JsonOverflow overflow = JsonOverflow::Refuse);
// Compact by default; pretty uses two spaces. Invalid UTF-8 in strings is
// replaced, non-finite numbers become null.
std::string write_json(const Json& value, bool pretty = false);

// A file read (with a size cap) and parsed; a file written through the atomic write.
Result<Json> load_json_file(std::string_view path, int max_depth = kJsonMaxDepth,
                            std::size_t max_bytes = kJsonMaxFileBytes, std::size_t max_tree_bytes = kJsonMaxTreeBytes);
Status save_json_file(std::string_view path, const Json& value, bool pretty = false);

// Single values ---------------------------------------------------------------------
bool as_bool(const Json& v, bool def);
// Also takes a number: 0 is false, any other finite number true (older files
// stored flags as 0/1).
bool as_bool_lenient(const Json& v, bool def);
double as_real(const Json& v, double def, double lo = std::numeric_limits<double>::lowest(),
               double hi = std::numeric_limits<double>::max());
std::int64_t as_int64(const Json& v, std::int64_t def, std::int64_t lo = std::numeric_limits<std::int64_t>::min(),
                      std::int64_t hi = std::numeric_limits<std::int64_t>::max());
int as_int(const Json& v, int def, int lo = std::numeric_limits<int>::min(), int hi = std::numeric_limits<int>::max());
// A string no longer than `max_len` bytes; a longer one counts as wrong.
std::string as_string(const Json& v, const std::string& def, std::size_t max_len = kJsonMaxString);
// An array of exactly three finite numbers (each clamped to the float range).
glm::vec3 as_vec3(const Json& v, const glm::vec3& def);
Json vec3_to_json(const glm::vec3& v);

// A read-only view of the first min(size, cap) elements of an array; empty for
// anything that is not an array.
class JsonArrayView {
public:
  JsonArrayView();
  JsonArrayView(const Json* array, std::size_t count) : array_(array), count_(count) {}
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // True when the array held more elements than the cap.
  bool truncated() const { return array_ && array_->size() > count_; }
  const Json& operator[](std::size_t i) const { return (*array_)[i]; }
  Json::const_iterator begin() const { return array_->cbegin(); }
  Json::const_iterator end() const { return array_->cbegin() + static_cast<std::ptrdiff_t>(count_); }

private:
  const Json* array_;
  std::size_t count_ = 0;
};
JsonArrayView as_array(const Json& v, std::size_t max_len = kJsonMaxArray);
// The value if it is an object, else a shared empty object.
const Json& as_object(const Json& v);

// Keyed readers: `obj` may be anything; a non-object has no keys --------------------
// The value at `key`, or nullptr.
const Json* find_key(const Json& obj, std::string_view key);
bool has_key(const Json& obj, std::string_view key);

bool read_bool(const Json& obj, std::string_view key, bool def);
bool read_bool_lenient(const Json& obj, std::string_view key, bool def);
double read_real(const Json& obj, std::string_view key, double def, double lo = std::numeric_limits<double>::lowest(),
                 double hi = std::numeric_limits<double>::max());
std::int64_t read_int64(const Json& obj, std::string_view key, std::int64_t def,
                        std::int64_t lo = std::numeric_limits<std::int64_t>::min(),
                        std::int64_t hi = std::numeric_limits<std::int64_t>::max());
int read_int(const Json& obj, std::string_view key, int def, int lo = std::numeric_limits<int>::min(),
             int hi = std::numeric_limits<int>::max());
std::string read_string(const Json& obj, std::string_view key, const std::string& def,
                        std::size_t max_len = kJsonMaxString);
glm::vec3 read_vec3(const Json& obj, std::string_view key, const glm::vec3& def);
JsonArrayView read_array(const Json& obj, std::string_view key, std::size_t max_len = kJsonMaxArray);
const Json& read_object(const Json& obj, std::string_view key);

}  // namespace engine
