#include "engine/render/sub_viewport.h"

#include <algorithm>

#include "engine/render/camera3d.h"

namespace engine {

SubViewport::SubViewport(std::string name) : Node(std::move(name)), world_(std::make_unique<World3D>()) {
  texture_ = std::make_shared<Texture>();
  texture_->gpu_only = true;
  texture_->mipmaps = false;
  texture_->repeat = false;
  sync_info();
}

SubViewport::SubViewport(const SubViewport& o)
    : Node(o),
      update_mode(o.update_mode),
      environment(o.environment),
      transparent_bg(o.transparent_bg),
      world_(std::make_unique<World3D>()),
      size_(o.size_) {
  texture_ = std::make_shared<Texture>();
  texture_->gpu_only = true;
  texture_->mipmaps = false;
  texture_->repeat = false;
  sync_info();
}

SubViewport::~SubViewport() {
  // Children leave while this world still exists (their exit callbacks reach it).
  while (child_count() > 0) remove_child(child(child_count() - 1));
}

void SubViewport::set_size(glm::ivec2 s) {
  size_ = glm::clamp(s, glm::ivec2(1), glm::ivec2(8192));
  sync_info();
}

void SubViewport::sync_info() {
  world_->get_or_create<ViewportInfo>().size = Vec2(size_);
  // Interface controls size a texture by its dimensions, also one drawn on the GPU.
  texture_->set_gpu_size(size_);
}

Camera3D* SubViewport::camera() const { return Camera3D::current_in(world_.get()); }

}  // namespace engine
