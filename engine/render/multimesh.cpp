/*
 * Keeps the transforms and colours of instanced copies in two arrays of equal length and caches
 * the box around the visible ones. The setters call touch() after a change. The cached box is
 * reused while the versions of this object and of its mesh both equal the stored ones.
 */
#include "engine/render/multimesh.h"

#include <algorithm>

namespace engine {

void MultiMesh::set_instance_count(int count) {
  count = std::max(0, count);
  transforms_.resize(static_cast<std::size_t>(count));
  colors_.resize(static_cast<std::size_t>(count), Color(1, 1, 1, 1));
  touch();
}

// Clamped on reading, so the limit may be set before the instances exist: limit 25 with 10
// instances gives 10.
int MultiMesh::visible_instance_count() const {
  return visible_ < 0 ? instance_count() : std::min(visible_, instance_count());
}

void MultiMesh::set_instance_transform(int i, const Transform3D& t) {
  // A bad index returns before touch(), so the cached box stays in use.
  if (i < 0 || i >= instance_count()) return;
  transforms_[static_cast<std::size_t>(i)] = t;
  touch();
}

Transform3D MultiMesh::instance_transform(int i) const {
  return (i < 0 || i >= instance_count()) ? Transform3D() : transforms_[static_cast<std::size_t>(i)];
}

void MultiMesh::set_instance_color(int i, Color c) {
  if (i < 0 || i >= instance_count()) return;
  colors_[static_cast<std::size_t>(i)] = c;
  touch();
}

Color MultiMesh::instance_color(int i) const {
  return (i < 0 || i >= instance_count()) ? Color() : colors_[static_cast<std::size_t>(i)];
}

AABB MultiMesh::aabb() const {
  const std::uint64_t mv = mesh ? mesh->version() : 0;
  if (aabb_version_ == version() && aabb_mesh_version_ == mv) return aabb_;
  AABB box;
  if (mesh) {
    const AABB local = mesh->aabb();
    const int n = visible_instance_count();
    for (int i = 0; i < n; ++i) {
      AABB b = local.transformed(transforms_[static_cast<std::size_t>(i)]);
      // The first box is taken as it is, since the default box carries no instance's position.
      box = i == 0 ? b : box.merged(b);
    }
  }
  aabb_ = box;
  aabb_version_ = version();
  aabb_mesh_version_ = mv;
  return box;
}

}  // namespace engine
