/*
 * Keeps the settings in one map of variants, which reset() fills with the defaults. The typed
 * getters go through find() and then ask for the stored kind, so a name set with the wrong kind
 * reads as if it were missing.
 */
#include "engine/os/project_settings.h"

#include <cmath>

#ifndef VELLMORA_VERSION
#define VELLMORA_VERSION "0.0.0"
#endif
#ifndef VELLMORA_UPDATE_TITLE
#define VELLMORA_UPDATE_TITLE "Vellmora"
#endif

namespace engine {

void ProjectSettings::reset() {
  values_.clear();
  // The explicit std::string settles which kind is stored, as a literal is a pointer and could
  // also convert to bool.
  values_["application/config/name"] = std::string("Vellmora");
  values_["application/config/update_title"] = std::string(VELLMORA_UPDATE_TITLE);
  values_["application/config/version"] = std::string(VELLMORA_VERSION);
  values_["physics/3d/default_gravity"] = 9.8;
}

void ProjectSettings::erase(std::string_view name) {
  if (auto it = values_.find(name); it != values_.end()) values_.erase(it);
}

const ProjectSettings::Value* ProjectSettings::find(std::string_view name) const {
  auto it = values_.find(name);
  // Points into the map, so it is valid only until the entry is erased or the store is reset.
  return it == values_.end() ? nullptr : &it->second;
}

bool ProjectSettings::get_bool(std::string_view name, bool fallback) const {
  const Value* v = find(name);
  const bool* b = v ? std::get_if<bool>(v) : nullptr;
  return b ? *b : fallback;
}

std::int64_t ProjectSettings::get_int(std::string_view name, std::int64_t fallback) const {
  const Value* v = find(name);
  // Nothing is rounded: a stored 9.8 gives the fallback here, while get_real() reads a stored 10
  // as 10.0.
  const std::int64_t* i = v ? std::get_if<std::int64_t>(v) : nullptr;
  return i ? *i : fallback;
}

double ProjectSettings::get_real(std::string_view name, double fallback) const {
  const Value* v = find(name);
  if (!v) return fallback;
  if (const double* d = std::get_if<double>(v)) return std::isfinite(*d) ? *d : fallback;
  if (const std::int64_t* i = std::get_if<std::int64_t>(v)) return static_cast<double>(*i);
  return fallback;
}

std::string ProjectSettings::get_string(std::string_view name, std::string fallback) const {
  const Value* v = find(name);
  const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
  return s ? *s : fallback;
}

ProjectSettings& project_settings() {
  static ProjectSettings settings;
  return settings;
}

}  // namespace engine
