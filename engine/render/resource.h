#pragma once
// Base of render resources (textures, meshes, materials): CPU data that the renderer
// uploads lazily. `version` changes with the data so the renderer knows to re-upload;
// `gpu_data` is the renderer's own cache (its deleter frees the GPU objects); it
// remembers the GL context it was made in and is uploaded again in another one.
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class RenderResource {
public:
  virtual ~RenderResource() = default;
  std::uint64_t version() const { return version_; }
  void touch() { ++version_; }
  std::string name;
  // Owned by the renderer; never read by other code.
  mutable std::shared_ptr<void> gpu_data;
  mutable std::uint64_t gpu_version = UINT64_MAX;

protected:
  RenderResource() = default;
  RenderResource(const RenderResource& o) : name(o.name) {}  // a copy has no GPU side yet

private:
  std::uint64_t version_ = 0;
};

}  // namespace engine
