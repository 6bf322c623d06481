#pragma once
#include "model.h"

#include <filesystem>
#include <string>

namespace assetgen {

// Serialises the model as binary glTF (.glb) bytes.
std::string to_glb(const Model& model);

// Writes bytes to path through a temporary file and a rename, so that a reader never sees
// half a file. Creates missing folders. Returns false with a message on failure.
bool write_file(const std::filesystem::path& path, const std::string& bytes, std::string* error);

}  // namespace assetgen
