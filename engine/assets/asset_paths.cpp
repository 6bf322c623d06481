#include "engine/assets/asset_paths.h"

namespace engine {
namespace {
DataPathResolver& resolver() {
  static DataPathResolver r;
  return r;
}
}  // namespace

void set_data_path_resolver(DataPathResolver r) { resolver() = std::move(r); }

std::string resolve_data_path(const std::string& path) {
  auto& r = resolver();
  return r ? r(path) : path;
}

}  // namespace engine
