#pragma once
// A node with a 3D transform and visibility. The local transform is kept as
// position, Euler rotation (Y, X, Z order) and scale; the global transform is
// cached and recomputed when this node or an ancestor moves.
#include "engine/core/signal.h"
#include "engine/math/transform.h"
#include "engine/scene/node.h"

namespace engine {

class Node3D : public Node {
  VM_NODE_CLASS(Node3D)
public:
  DrawKind draw_kind() const override { return DrawKind::Spatial; }
public:
  explicit Node3D(std::string name = "Node3D") : Node(std::move(name)) {}

  // Local ----------------------------------------------------------------------
  const Vec3& position() const { return position_; }
  const Vec3& rotation() const { return rotation_; }
  const Vec3& scale() const { return scale_; }
  void set_position(const Vec3& p);
  void set_rotation(const Vec3& euler);
  void set_scale(const Vec3& s);
  void set_rotation_y(float y) { set_rotation({rotation_.x, y, rotation_.z}); }
  Transform3D transform() const;
  // Decomposed into position, rotation and scale (shear is not kept).
  void set_transform(const Transform3D& t);

  // Global ---------------------------------------------------------------------
  const Transform3D& global_transform() const;
  void set_global_transform(const Transform3D& t);
  Vec3 global_position() const { return global_transform().origin; }
  void set_global_position(const Vec3& p);
  // Turn so that -Z faces `target` (global), keeping scale.
  void look_at(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));

  // Visibility -----------------------------------------------------------------
  bool visible() const { return visible_; }
  void set_visible(bool v);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  // Visible itself and every 3D ancestor visible, inside a tree.
  bool is_visible_in_tree() const;
  // Emitted when this node's own visibility flag changes (not an ancestor's).
  Signal<> visibility_changed;

  // The nearest ancestor that is a Node3D.
  Node3D* parent_3d() const;
  // Bumped whenever the global transform changes (renderer and physics sync on it).
  std::uint64_t transform_version() const { return transform_version_; }

protected:
  Node3D(const Node3D& o);
  void _parent_changed() override { mark_global_dirty(); }
  // Notified after the global transform changed.
  virtual void _transform_changed() {}
  virtual void _visibility_changed() {}

private:
  void mark_global_dirty();
  void local_changed();

  Vec3 position_{0.0f};
  Vec3 rotation_{0.0f};
  Vec3 scale_{1.0f};
  bool visible_ = true;
  mutable Transform3D global_;
  mutable bool global_dirty_ = true;
  std::uint64_t transform_version_ = 0;
};

}  // namespace engine
