#pragma once
// Software-rendered contact sheets of the generated models, for reviewing them by eye
// without the game's renderer.
#include "model.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace assetgen {

bool write_previews(const std::vector<std::pair<std::string, Model>>& models,
                    const std::filesystem::path& folder, std::string* error);

}  // namespace assetgen
