#include "engine/assets/asset_paths.h"

#include <filesystem>

#include "engine/io/files.h"

namespace engine {
namespace {
DataPathResolver& resolver() {
  static DataPathResolver r;
  return r;
}

// Absolute paths are used as given; "res://x" and relative names are game data.
std::string default_resolve(const std::string& path) {
  if (path.empty() || std::filesystem::path(path).is_absolute()) return path;
  auto p = data_path(path);
  return p.empty() ? path : p.string();
}
}  // namespace

void set_data_path_resolver(DataPathResolver r) { resolver() = std::move(r); }

std::string resolve_data_path(const std::string& path) {
  auto& r = resolver();
  return r ? r(path) : default_resolve(path);
}

}  // namespace engine
