/*
 * Builds a model asset's path from folder, name and extension, reserving the full length
 * beforehand.
 */
#include "core/ore_catalog.h"

namespace game::ore_catalog {

std::string model_path(std::string_view asset_name) {
  std::string path;
  path.reserve(MODEL_DIR.size() + asset_name.size() + MODEL_EXTENSION.size());
  path.append(MODEL_DIR).append(asset_name).append(MODEL_EXTENSION);
  return path;
}

}  // namespace game::ore_catalog
