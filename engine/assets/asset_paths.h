#pragma once
// Where read-only game data lives. Loaders (textures, models, SVG files) pass every
// path they are given through the resolver before opening it, so the data folder
// lookup can be replaced (tests). The default uses the game data folders
// (engine/io/files.h data_path) for relative and "res://" names.
#include <functional>
#include <string>

namespace engine {

using DataPathResolver = std::function<std::string(const std::string&)>;

// An empty function restores the default.
void set_data_path_resolver(DataPathResolver resolver);
std::string resolve_data_path(const std::string& path);

}  // namespace engine
