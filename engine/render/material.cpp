#include "engine/render/material.h"

#include <map>
#include <set>

#include "engine/render/shader_source.h"

namespace engine {

bool ShaderMaterial::has_uniform(const std::string& key) const {
  // Shader files do not change while the game runs: parse each once.
  static std::map<std::string, std::set<std::string>> cache;
  auto it = cache.find(shader_path);
  if (it == cache.end()) {
    std::set<std::string> names;
    std::string src;
    if (load_shader_source(shader_path, src))
      for (auto& u : parse_uniforms(src)) names.insert(u.name);
    it = cache.emplace(shader_path, std::move(names)).first;
  }
  return it->second.count(key) != 0;
}

}  // namespace engine
