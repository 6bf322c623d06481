#pragma once
// Shader files on disk: finding them (source tree, working folder, beside the
// executable), reading them with `#include "file"` expanded, and reading the
// `uniform` declarations out of them. No GL needed.
#include <string>
#include <vector>

namespace engine {

// The full path of a shader file given as e.g. "shaders/sky.glsl", searched as given,
// under the source tree (root, engine/render/, data/) and beside the executable.
// Empty when not found.
std::string find_shader_file(const std::string& path);
// The file's text with includes expanded (relative to the including file, then the
// engine's shader folder). False, with a message in `error`, when it cannot be read.
bool load_shader_source(const std::string& path, std::string& out, std::string* error = nullptr);

struct UniformDecl {
  std::string type;  // GLSL type, e.g. "vec3", "sampler2D"
  std::string name;
  int array_size = 0;
};
// Every `uniform` declared in GLSL source (comments ignored).
std::vector<UniformDecl> parse_uniforms(const std::string& source);

}  // namespace engine
