#pragma once
// A camera: perspective (vertical field of view in degrees) or orthographic (size is
// the view's height in metres). One camera per 3D world is current.
#include <memory>

#include "engine/scene/node3d.h"
#include "engine/scene/world3d.h"

namespace engine {

class Environment;

// Per-world facts the renderer keeps up to date: the size, in canvas pixels, of the
// view the world's current camera draws into.
struct ViewportInfo {
  Vec2 size{1152.0f, 648.0f};
};

class Camera3D : public Node3D {
  VM_NODE_CLASS(Camera3D)
public:
  enum class Projection { Perspective, Orthogonal };
  explicit Camera3D(std::string name = "Camera3D") : Node3D(std::move(name)) {}

  Projection projection = Projection::Perspective;
  float fov = 75.0f;
  float size = 10.0f;
  float near = 0.05f;
  float far = 4000.0f;
  // Replaces the world's environment while this camera is current.
  std::shared_ptr<Environment> environment;

  void make_current();
  void clear_current();
  bool is_current() const;
  // The world's current camera, if any.
  static Camera3D* current_in(const World3D* world);

  // Projection maths, for a view of `viewport` pixels (defaults to the world's).
  Mat4 projection_matrix(float aspect) const;
  Mat4 view_matrix() const;
  Vec2 viewport_size() const;
  bool is_position_behind(const Vec3& world_point) const;
  Vec2 unproject_position(const Vec3& world_point) const;
  Vec3 project_ray_origin(const Vec2& screen_point) const;
  Vec3 project_ray_normal(const Vec2& screen_point) const;

protected:
  Camera3D(const Camera3D& o);
  void _enter_tree() override;
  void _exit_tree() override;

private:
  bool want_current_ = false;
};

}  // namespace engine
