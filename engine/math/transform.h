#pragma once
// Rigid transforms in a y-up, right-handed world (forward is -Z).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;

// Rotation from Euler angles applied in Y, X, Z order (yaw, then pitch, then roll),
// the usual order for characters and cameras.
Mat3 basis_from_euler(const Vec3& euler);
// Inverse of basis_from_euler for an orthonormal basis.
Vec3 euler_from_basis(const Mat3& rotation);

struct Transform3D {
  Mat3 basis{1.0f};
  Vec3 origin{0.0f};

  Transform3D() = default;
  Transform3D(const Mat3& b, const Vec3& o) : basis(b), origin(o) {}
  static Transform3D from_position(const Vec3& p) { return {Mat3(1.0f), p}; }
  static Transform3D from_trs(const Vec3& position, const Vec3& euler, const Vec3& scale);

  Transform3D operator*(const Transform3D& o) const { return {basis * o.basis, basis * o.origin + origin}; }
  Vec3 xform(const Vec3& p) const { return basis * p + origin; }
  Vec3 xform_dir(const Vec3& d) const { return basis * d; }
  Transform3D inverse() const;
  // Basis columns: x (right), y (up), z (back).
  Vec3 right() const { return basis[0]; }
  Vec3 up() const { return basis[1]; }
  Vec3 back() const { return basis[2]; }
  Vec3 forward() const { return -basis[2]; }
  Vec3 scale() const { return {glm::length(basis[0]), glm::length(basis[1]), glm::length(basis[2])}; }
  // Same origin, facing `target` (-Z toward it), with `up` kept as close as possible.
  Transform3D looking_at(const Vec3& target, const Vec3& up = Vec3(0, 1, 0)) const;
  Mat4 to_mat4() const;
  static Transform3D from_mat4(const Mat4& m);
  bool operator==(const Transform3D& o) const { return basis == o.basis && origin == o.origin; }
};

// An orthonormal basis whose -Z looks along `dir` (must be non-zero).
Mat3 basis_looking(const Vec3& dir, const Vec3& up = Vec3(0, 1, 0));

}  // namespace engine
