#pragma once
// An offscreen view with its own 3D world: its descendants (cameras, meshes, lights,
// a WorldEnvironment) live in that world, apart from the main one. The renderer
// draws it into a texture that the interface can show; read_back() copies it out.
#include <memory>

#include "engine/render/environment.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/scene/node.h"
#include "engine/scene/world3d.h"

namespace engine {

class Camera3D;

class SubViewport : public Node {
  VM_NODE_CLASS(SubViewport)
public:
  enum class UpdateMode { Disabled, Once, Always };

  explicit SubViewport(std::string name = "SubViewport");
  ~SubViewport() override;

  glm::ivec2 size() const { return size_; }
  void set_size(glm::ivec2 size);
  UpdateMode update_mode = UpdateMode::Always;
  // Used when the camera has no environment of its own (before a WorldEnvironment inside).
  std::shared_ptr<Environment> environment;
  // Clears to transparent instead of the background.
  bool transparent_bg = false;

  World3D* own_world_3d() override { return world_.get(); }
  World3D* world() const { return world_.get(); }
  Camera3D* camera() const;
  // What the viewport shows; its pixels live on the GPU once rendered.
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  // The last rendered picture (empty without a renderer or before the first render).
  Image read_back() const;
  // How many times the renderer drew it.
  std::uint64_t render_count() const { return render_count_; }

  // Renderer-owned GPU target; never read by other code.
  mutable std::shared_ptr<void> gpu_target;
  void _mark_rendered() { ++render_count_; }

protected:
  SubViewport(const SubViewport& o);

private:
  void sync_info();
  std::unique_ptr<World3D> world_;
  glm::ivec2 size_{512, 512};
  std::shared_ptr<Texture> texture_;
  std::uint64_t render_count_ = 0;
};

}  // namespace engine
