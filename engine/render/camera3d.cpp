/*
 * Implements the camera's projection maths and tracks which camera is current in each world. The
 * current camera is stored in the world as an object id, and want_current_ remembers the wish
 * while a camera is outside one; _enter_tree() and _exit_tree() carry it between the two. The
 * screen conversions all build on projection_matrix() and view_matrix().
 */
#include "engine/render/camera3d.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {
namespace {
struct CurrentCamera {
  ObjectId id = kInvalidObjectId;
};
}  // namespace

Camera3D::Camera3D(const Camera3D& o)
    : Node3D(o),
      projection(o.projection),
      fov(o.fov),
      size(o.size),
      near(o.near),
      far(o.far),
      environment(o.environment),
      want_current_(false) {}

void Camera3D::make_current() {
  want_current_ = true;
  if (World3D* w = world_3d()) w->get_or_create<CurrentCamera>().id = id();
}

void Camera3D::clear_current() {
  want_current_ = false;
  if (World3D* w = world_3d()) {
    auto& c = w->get_or_create<CurrentCamera>();
    // Only the holder may clear the entry; otherwise this would switch off another camera.
    if (c.id == id()) c.id = kInvalidObjectId;
  }
}

bool Camera3D::is_current() const {
  const World3D* w = world_3d();
  if (!w) return want_current_;
  auto* c = w->find<CurrentCamera>();
  return c && c->id == id();
}

Camera3D* Camera3D::current_in(const World3D* world) {
  if (!world) return nullptr;
  auto* c = world->find<CurrentCamera>();
  if (!c) return nullptr;
  // The cast turns a failed lookup, or an id that names something other than a camera, into
  // nullptr.
  return dynamic_cast<Camera3D*>(object_db::get(c->id));
}

void Camera3D::_enter_tree() {
  World3D* w = world_3d();
  if (!w) return;
  auto& c = w->get_or_create<CurrentCamera>();
  // The first camera in a world becomes current; one asked to be current takes over.
  auto* holder = dynamic_cast<Camera3D*>(object_db::get(c.id));
  if (want_current_ || !holder || !holder->is_inside_tree()) c.id = id();
}

void Camera3D::_exit_tree() {
  if (World3D* w = world_3d()) {
    auto& c = w->get_or_create<CurrentCamera>();
    if (c.id == id()) {
      want_current_ = true;  // becomes current again when it comes back
      // No other camera is promoted here, so the world has no current one until a camera enters or
      // asks for it.
      c.id = kInvalidObjectId;
    }
  }
}

Vec2 Camera3D::viewport_size() const {
  if (const World3D* w = world_3d())
    if (auto* v = w->find<ViewportInfo>()) return v->size;
  return ViewportInfo{}.size;
}

Mat4 Camera3D::projection_matrix(float aspect) const {
  // Written as a negation so that NaN, which a 0 by 0 viewport produces, also falls back to 16:9.
  if (!(aspect > 0.0f)) aspect = 16.0f / 9.0f;
  if (projection == Projection::Orthogonal) {
    float h = size * 0.5f, w = h * aspect;
    return glm::ortho(-w, w, -h, h, near, far);
  }
  return glm::perspective(glm::radians(fov), aspect, near, far);
}

Mat4 Camera3D::view_matrix() const { return global_transform().inverse().to_mat4(); }

bool Camera3D::is_position_behind(const Vec3& p) const {
  const Transform3D& g = global_transform();
  // Measured against the near distance, so a point in front of the camera but closer than near
  // counts as behind.
  return glm::dot(p - g.origin, g.forward()) < near;
}

Vec2 Camera3D::unproject_position(const Vec3& p) const {
  Vec2 vp = viewport_size();
  Vec4 clip = projection_matrix(vp.x / vp.y) * view_matrix() * Vec4(p, 1.0f);
  // In perspective, w is 0 for points in the camera's own plane, where the division has no result.
  if (std::abs(clip.w) < 1e-9f) return Vec2(0.0f);
  Vec3 ndc = Vec3(clip) / clip.w;
  // Screen y runs downwards while NDC y runs upwards, hence the flip: NDC y = 1 maps to row 0.
  return {(ndc.x * 0.5f + 0.5f) * vp.x, (0.5f - ndc.y * 0.5f) * vp.y};
}

Vec3 Camera3D::project_ray_origin(const Vec2& s) const {
  if (projection == Projection::Perspective) return global_transform().origin;
  Vec2 vp = viewport_size();
  Mat4 inv = glm::inverse(projection_matrix(vp.x / vp.y) * view_matrix());
  Vec4 p = inv * Vec4(s.x / vp.x * 2.0f - 1.0f, 1.0f - s.y / vp.y * 2.0f, -1.0f, 1.0f);
  return Vec3(p) / p.w;
}

Vec3 Camera3D::project_ray_normal(const Vec2& s) const {
  Vec2 vp = viewport_size();
  if (projection == Projection::Orthogonal) return global_transform().forward();
  // Unprojects the same pixel at two depths and takes the direction between them. Each point needs
  // its own division by w before the subtraction, since the two w values differ in perspective.
  Mat4 inv = glm::inverse(projection_matrix(vp.x / vp.y) * view_matrix());
  Vec4 a = inv * Vec4(s.x / vp.x * 2.0f - 1.0f, 1.0f - s.y / vp.y * 2.0f, -1.0f, 1.0f);
  Vec4 b = inv * Vec4(s.x / vp.x * 2.0f - 1.0f, 1.0f - s.y / vp.y * 2.0f, 1.0f, 1.0f);
  return glm::normalize(Vec3(b) / b.w - Vec3(a) / a.w);
}

}  // namespace engine
