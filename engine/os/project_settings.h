#pragma once
// The project's own settings: a small typed store of named values
// ("physics/3d/default_gravity"), filled with the game's defaults. Modules read
// what they need when they start; tests change a value and call reset() after.
//
// Reads are typed and forgiving: a missing name, or a value of another kind, gives
// the caller's fallback (an integer is accepted where a real is asked for, and a
// non-finite real is never handed out).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class ProjectSettings {
public:
  using Value = std::variant<bool, std::int64_t, double, std::string>;

  ProjectSettings() { reset(); }

  bool has(std::string_view name) const { return values_.find(name) != values_.end(); }
  void set(const std::string& name, Value value) { values_[name] = std::move(value); }
  void erase(std::string_view name);

  bool get_bool(std::string_view name, bool fallback = false) const;
  std::int64_t get_int(std::string_view name, std::int64_t fallback = 0) const;
  double get_real(std::string_view name, double fallback = 0.0) const;
  std::string get_string(std::string_view name, std::string fallback = {}) const;

  // Back to the defaults the game ships with.
  void reset();

private:
  const Value* find(std::string_view name) const;

  std::map<std::string, Value, std::less<>> values_;
};

// The program's settings.
ProjectSettings& project_settings();

}  // namespace engine
