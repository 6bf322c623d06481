/*
 * Builds and takes apart transforms made of a 3x3 basis and an origin. basis_from_euler and
 * euler_from_basis are a pair that must agree on one rotation order, and looking_at puts the old
 * scale back on the unit basis from basis_looking.
 */
#include "engine/math/transform.h"

#include <cmath>

namespace engine {

Mat3 basis_from_euler(const Vec3& e) {
  const float cx = std::cos(e.x), sx = std::sin(e.x);
  const float cy = std::cos(e.y), sy = std::sin(e.y);
  const float cz = std::cos(e.z), sz = std::sin(e.z);
  // R = Ry * Rx * Rz (column-major glm: m[col][row]).
  Mat3 rx(1, 0, 0, 0, cx, sx, 0, -sx, cx);
  Mat3 ry(cy, 0, -sy, 0, 1, 0, sy, 0, cy);
  Mat3 rz(cz, sz, 0, -sz, cz, 0, 0, 0, 1);
  return ry * rx * rz;
}

Vec3 euler_from_basis(const Mat3& m) {
  // For R = Ry*Rx*Rz: row 1, col 2 holds -sin(x).
  const float m12 = m[2][1];
  Vec3 e;
  if (m12 < 0.99999f) {
    if (m12 > -0.99999f) {
      e.x = std::asin(-m12);
      e.y = std::atan2(m[2][0], m[2][2]);
      e.z = std::atan2(m[0][1], m[1][1]);
    } else {
      e.x = 1.5707963267948966f;
      // At a pitch of 90 degrees yaw and roll turn about the same axis and just their difference
      // survives, so roll becomes 0 and yaw takes it all.
      e.y = std::atan2(-m[0][2], m[0][0]);
      e.z = 0.0f;
    }
  } else {
    e.x = -1.5707963267948966f;
    e.y = std::atan2(-m[0][2], m[0][0]);
    e.z = 0.0f;
  }
  return e;
}

Transform3D Transform3D::from_trs(const Vec3& position, const Vec3& euler, const Vec3& s) {
  Mat3 b = basis_from_euler(euler);
  b[0] *= s.x;
  b[1] *= s.y;
  b[2] *= s.z;
  return {b, position};
}

Transform3D Transform3D::inverse() const {
  Mat3 inv = glm::inverse(basis);
  // Solves p = basis * q + origin for q. A zero scale leaves no inverse.
  return {inv, -(inv * origin)};
}

Mat3 basis_looking(const Vec3& dir, const Vec3& up) {
  Vec3 z = -glm::normalize(dir);
  Vec3 x = glm::cross(up, z);
  if (glm::dot(x, x) < 1e-10f) {
    // Looking straight along `up`: pick any perpendicular right vector.
    x = glm::cross(Vec3(1, 0, 0), z);
    // Reached when z also lies along the X axis.
    if (glm::dot(x, x) < 1e-10f) x = glm::cross(Vec3(0, 0, 1), z);
  }
  x = glm::normalize(x);
  Vec3 y = glm::cross(z, x);
  return Mat3(x, y, z);
}

Transform3D Transform3D::looking_at(const Vec3& target, const Vec3& up) const {
  Vec3 d = target - origin;
  // A target at the origin gives no direction to normalize.
  if (glm::dot(d, d) < 1e-12f) return *this;
  Vec3 s = scale();
  Mat3 b = basis_looking(d, up);
  b[0] *= s.x;
  b[1] *= s.y;
  b[2] *= s.z;
  return {b, origin};
}

Mat4 Transform3D::to_mat4() const {
  Mat4 m(basis);
  m[3] = Vec4(origin, 1.0f);
  return m;
}

Transform3D Transform3D::from_mat4(const Mat4& m) { return {Mat3(m), Vec3(m[3])}; }

}  // namespace engine
