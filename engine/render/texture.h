#pragma once
#include <memory>

#include "engine/render/image.h"
#include "engine/render/resource.h"

namespace engine {

// A texture made from an image. Changing the image calls touch() so it is uploaded again.
class Texture : public RenderResource {
public:
  enum class Filter { Nearest, Linear };
  Texture() = default;
  explicit Texture(std::shared_ptr<Image> img) : image_(std::move(img)) {}
  static std::shared_ptr<Texture> from_image(Image img) {
    return std::make_shared<Texture>(std::make_shared<Image>(std::move(img)));
  }

  const std::shared_ptr<Image>& image() const { return image_; }
  void set_image(std::shared_ptr<Image> img) {
    image_ = std::move(img);
    touch();
  }
  // The image's size, or for a GPU-only texture the size of its render target.
  int width() const { return image_ ? image_->width() : gpu_size_.x; }
  int height() const { return image_ ? image_->height() : gpu_size_.y; }
  void set_gpu_size(glm::ivec2 size) { gpu_size_ = size; }

  bool mipmaps = true;
  bool repeat = true;
  Filter filter = Filter::Linear;
  // Colour data in sRGB (albedo, UI) versus linear data (normal maps).
  bool srgb = true;

  // Set by render targets: the texture's pixels live only on the GPU (an offscreen
  // viewport) and `image` may be empty.
  bool gpu_only = false;

private:
  std::shared_ptr<Image> image_;
  glm::ivec2 gpu_size_{0, 0};
};

}  // namespace engine
