/*
 * Holds the collision shape resources and turns them into Bullet shapes. Setters validate their
 * input and then call changed(), which takes a fresh version number and notifies every registered
 * CollisionShape3D. build_instance() is the other half: it splits a node's basis into rotation and
 * scale, bakes the scale into a new Bullet shape and returns it with its local transform. Triangle
 * meshes differ, because their search tree is built once in _data() and shared between instances,
 * so an instance must hold that data for as long as it uses the shape.
 */
#include "engine/physics/shape_3d.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/physics_internal.h"

#include <LinearMath/btConvexHullComputer.h>

namespace engine {
namespace {
bool good_length(float v) { return std::isfinite(v) && v >= 0.0f; }

std::vector<Vec3> finite_points(std::vector<Vec3> points) {
  std::erase_if(points, [](const Vec3& p) { return !physics_detail::finite(p); });
  return points;
}

// Works in whole triangles so that the grouping by three survives the filter: one bad corner drops
// all three vertices. Leftover vertices are dropped too, so a list of 7 yields at most 2
// triangles. Testing i + 2 < size, rather than i < size - 2, keeps the unsigned arithmetic from
// wrapping on an empty list.
std::vector<Vec3> finite_triangles(std::vector<Vec3> faces) {
  std::vector<Vec3> out;
  out.reserve(faces.size());
  for (std::size_t i = 0; i + 2 < faces.size(); i += 3) {
    if (physics_detail::finite(faces[i]) && physics_detail::finite(faces[i + 1]) &&
        physics_detail::finite(faces[i + 2])) {
      out.push_back(faces[i]);
      out.push_back(faces[i + 1]);
      out.push_back(faces[i + 2]);
    }
  }
  return out;
}
}  // namespace

namespace {
// One counter serves all shapes, and the first value handed out is 1, so 0 never names a shape's
// content.
std::uint64_t next_shape_version() {
  static std::uint64_t counter = 0;
  return ++counter;
}
}  // namespace

Shape3D::Shape3D(Kind kind) : kind_(kind), version_(next_shape_version()) {}

Shape3D::~Shape3D() = default;

void Shape3D::_add_user(CollisionShape3D* user) {
  // A user is listed once however often it registers, so it gets one notification per change and a
  // single _remove_user() takes it out.
  if (std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
}

void Shape3D::_remove_user(CollisionShape3D* user) { std::erase(users_, user); }

// A refused value leaves both the field and the version alone. An accepted one counts as a change
// even when it equals the old value.
bool Shape3D::assign_length(float& field, float value) {
  if (!good_length(value)) return false;
  field = value;
  changed();
  return true;
}

void Shape3D::changed() {
  // The version moves before the users are told, so a user that reads version() inside
  // _shape_changed() already sees the new one.
  version_ = next_shape_version();
  auto users = users_;  // a user may unregister while notified
  for (CollisionShape3D* u : users) u->_shape_changed();
}

BoxShape3D::BoxShape3D(const Vec3& size) : Shape3D(Kind::Box), size_(Vec3(0.0f)) {
  // One bad edge rejects the whole size: (2, NaN, 1) gives a unit cube, not a box with one edge
  // replaced.
  if (!set_size(size)) size_ = Vec3(1.0f);
}

bool BoxShape3D::set_size(const Vec3& s) {
  if (!good_length(s.x) || !good_length(s.y) || !good_length(s.z)) return false;
  size_ = s;
  changed();
  return true;
}

SphereShape3D::SphereShape3D(float r) : Shape3D(Kind::Sphere), radius_(good_length(r) ? r : 0.5f) {}

bool SphereShape3D::set_radius(float r) { return assign_length(radius_, r); }

CapsuleShape3D::CapsuleShape3D(float r, float h)
    : Shape3D(Kind::Capsule), radius_(good_length(r) ? r : 0.5f), height_(good_length(h) ? h : 2.0f) {}

bool CapsuleShape3D::set_radius(float r) { return assign_length(radius_, r); }

bool CapsuleShape3D::set_height(float h) { return assign_length(height_, h); }

CylinderShape3D::CylinderShape3D(float r, float h)
    : Shape3D(Kind::Cylinder), radius_(good_length(r) ? r : 0.5f), height_(good_length(h) ? h : 2.0f) {}

bool CylinderShape3D::set_radius(float r) { return assign_length(radius_, r); }

bool CylinderShape3D::set_height(float h) { return assign_length(height_, h); }

ConvexHullShape3D::ConvexHullShape3D(std::vector<Vec3> points)
    : Shape3D(Kind::ConvexHull), points_(finite_points(std::move(points))) {
  reduce();
}

void ConvexHullShape3D::set_points(std::vector<Vec3> points) {
  points_ = finite_points(std::move(points));
  // The hull must be reduced before changed() runs, or a notified user could still read the
  // corners of the old cloud.
  reduce();
  changed();
}

void ConvexHullShape3D::reduce() {
  hull_.clear();
  if (points_.size() > 4) {
    btConvexHullComputer computer;
    // The stride lets Bullet walk the Vec3 array in place, and the two zeros ask for no shrinking
    // of the hull. A cube's 8 corners plus a point inside it come back as the 8 corners.
    computer.compute(&points_[0].x, static_cast<int>(sizeof(Vec3)), static_cast<int>(points_.size()), 0, 0);
    for (int i = 0; i < computer.vertices.size(); ++i) hull_.push_back(physics_detail::from_bt(computer.vertices[i]));
  }
  // Flat or tiny clouds stay as given.
  if (hull_.size() < 4) hull_ = points_;
}

TriangleMeshShape3D::TriangleMeshShape3D(std::vector<Vec3> faces)
    : Shape3D(Kind::TriangleMesh), faces_(finite_triangles(std::move(faces))) {}

TriangleMeshShape3D::~TriangleMeshShape3D() = default;

void TriangleMeshShape3D::set_faces(std::vector<Vec3> faces) {
  faces_ = finite_triangles(std::move(faces));
  data_.reset();  // bodies holding the old structure keep it alive until they rebuild
  changed();
}

std::vector<Vec3> TriangleMeshShape3D::box_faces(const Vec3& size) {
  // Corner 5 is binary 101, so it lies at +x, -y, +z.
  const Vec3 h = size * 0.5f;
  // Corners: bit 0 = +x, bit 1 = +y, bit 2 = +z.
  auto c = [&](int i) { return Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z); };
  // Each face as a quad wound counter-clockwise seen from outside.
  static constexpr int quads[6][4] = {
      {1, 3, 7, 5},  // +x
      {0, 4, 6, 2},  // -x
      {2, 6, 7, 3},  // +y
      {0, 1, 5, 4},  // -y
      {4, 5, 7, 6},  // +z
      {0, 2, 3, 1},  // -z
  };
  std::vector<Vec3> out;
  out.reserve(36);
  // Splits each quad a, b, c, d into a, b, c and a, c, d, which keeps the winding. The +x quad {1,
  // 3, 7, 5} becomes 1, 3, 7 and 1, 7, 5.
  for (auto& q : quads) {
    out.push_back(c(q[0]));
    out.push_back(c(q[1]));
    out.push_back(c(q[2]));
    out.push_back(c(q[0]));
    out.push_back(c(q[2]));
    out.push_back(c(q[3]));
  }
  return out;
}

std::shared_ptr<TriangleMeshShape3D> TriangleMeshShape3D::from_box(const Vec3& size) {
  return std::make_shared<TriangleMeshShape3D>(box_faces(size));
}

// Builds the shared structure on the first call and caches it in the mutable data_, which
// set_faces() clears. Returns null for a mesh without faces, and build_instance() relies on that
// to return an empty instance.
std::shared_ptr<physics_detail::TrimeshData> TriangleMeshShape3D::_data() const {
  if (data_ || faces_.empty()) return data_;
  auto d = std::make_shared<physics_detail::TrimeshData>();
  // Weld identical corners so neighbouring triangles share edges.
  d->vertices.reserve(faces_.size());
  d->indices.reserve(faces_.size());
  struct Key {
    float x, y, z;
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    std::size_t operator()(const Key& k) const {
      std::uint32_t b[3];
      std::memcpy(b, &k, sizeof b);
      std::uint64_t h = (std::uint64_t(b[0]) * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(b[1]) * 0xC2B2AE3D27D4EB4Full) ^
                        (std::uint64_t(b[2]) * 0x165667B19E3779F9ull);
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  std::unordered_map<Key, int, Hash> seen;
  seen.reserve(faces_.size());
  for (const Vec3& v : faces_) {
    Key k{v.x, v.y, v.z};
    // A new corner gets the next free index, and a repeated one returns the index it already has.
    // Two triangles sharing an edge have 6 entries in faces_ but end up with 4 vertices and 6
    // indices.
    auto [it, fresh] = seen.emplace(k, static_cast<int>(d->vertices.size()));
    if (fresh) d->vertices.push_back(physics_detail::to_bt(v));
    d->indices.push_back(it->second);
  }
  // Bullet keeps these raw pointers instead of copying the arrays, so both vectors must be
  // complete before data() is taken and must not grow afterwards. They live in the same
  // TrimeshData as the shape that reads them.
  btIndexedMesh mesh;
  mesh.m_numTriangles = static_cast<int>(d->indices.size() / 3);
  mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(d->indices.data());
  mesh.m_triangleIndexStride = 3 * sizeof(int);
  mesh.m_numVertices = static_cast<int>(d->vertices.size());
  mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(d->vertices.data());
  mesh.m_vertexStride = sizeof(btVector3);
  mesh.m_indexType = PHY_INTEGER;
  mesh.m_vertexType = PHY_FLOAT;
  d->arrays = std::make_unique<btTriangleIndexVertexArray>();
  d->arrays->addIndexedMesh(mesh, PHY_INTEGER);
  // Uncompressed tree: it builds in about half the time (streamed chunks build one
  // per frame) and queries just as fast, for some more memory.
  d->shape = std::make_unique<btBvhTriangleMeshShape>(d->arrays.get(), false, true);
  d->shape->setMargin(0.0f);
  data_ = d;
  return data_;
}

namespace physics_detail {

bool finite(const Transform3D& t) {
  for (int c = 0; c < 3; ++c)
    if (!finite(t.basis[c])) return false;
  return finite(t.origin);
}

// Splits a basis into a right-handed rotation and a scale per column. Columns (-2,0,0), (0,3,0),
// (0,0,1) have lengths 2, 3, 1. The cross product of the first two directions is (0,0,-1),
// opposite to the third column, so the scale becomes (2, 3, -1) and the mirror always ends up in
// z.
void decompose(const Mat3& basis, Mat3& rotation, Vec3& scale) {
  rotation = basis;
  for (int i = 0; i < 3; ++i) {
    float len = glm::length(basis[i]);
    scale[i] = len;
    if (len > 1e-12f) {
      rotation[i] = basis[i] / len;
    } else {
      // A flattened axis (scale 0) keeps a direction so the rotation stays valid.
      rotation[i] = Vec3(0.0f);
      rotation[i][i] = 1.0f;
    }
  }
  // Re-orthonormalise (drops shear) and keep a mirror in the scale.
  Vec3 x = glm::normalize(rotation[0]);
  Vec3 y = rotation[1] - x * glm::dot(x, rotation[1]);
  if (glm::length(y) < 1e-6f) {
    // Reached when the second column is parallel to the first, leaving nothing after the
    // projection. The helper axis is chosen so that it cannot be parallel to x as well, which
    // would make the normalise below divide by zero.
    y = std::abs(x.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    y -= x * glm::dot(x, y);
  }
  y = glm::normalize(y);
  Vec3 z = glm::cross(x, y);
  if (glm::dot(z, rotation[2]) < 0.0f) scale.z = -scale.z;
  rotation = Mat3(x, y, z);
}

ShapeInstance build_instance(const Shape3D& shape, const Mat3& basis, const Vec3& origin) {
  ShapeInstance inst;
  Mat3 rot;
  Vec3 s;
  decompose(basis, rot, s);
  // Boxes, spheres, capsules and cylinders are symmetric, so a mirror changes nothing and only the
  // size of the scale counts.
  const Vec3 as(std::abs(s.x), std::abs(s.y), std::abs(s.z));
  inst.local = to_bt(rot, origin);
  inst.convex = shape.is_convex();
  switch (shape.kind()) {
    case Shape3D::Kind::Box: {
      auto& b = static_cast<const BoxShape3D&>(shape);
      Vec3 h = b.half_extents() * as;
      auto box = std::make_unique<btBoxShape>(to_bt(h));
      // The default margin would round small boxes past their size.
      box->setMargin(std::min(0.04f, 0.5f * std::min({h.x, h.y, h.z})));
      inst.owned = std::move(box);
      break;
    }
    case Shape3D::Kind::Sphere: {
      auto& sp = static_cast<const SphereShape3D&>(shape);
      // A Bullet sphere cannot become an ellipsoid, so the largest axis wins: radius 0.5 under
      // scale (1, 2, 1) becomes 1.0.
      inst.owned = std::make_unique<btSphereShape>(sp.radius() * std::max({as.x, as.y, as.z}));
      break;
    }
    case Shape3D::Kind::Capsule: {
      auto& c = static_cast<const CapsuleShape3D&>(shape);
      const float r = c.radius() * std::max(as.x, as.z);
      const float total = c.height() * as.y;
      // Bullet wants only the straight part, and it is worked out after scaling so the caps stay
      // round. Radius 0.5 and height 2 under scale (2, 1, 1) give r = 1 and total = 2, so the
      // middle is 0 and a sphere remains.
      inst.owned = std::make_unique<btCapsuleShape>(r, total > 2.0f * r ? total - 2.0f * r : 0.0f);
      break;
    }
    case Shape3D::Kind::Cylinder: {
      auto& c = static_cast<const CylinderShape3D&>(shape);
      const float r = c.radius() * std::max(as.x, as.z);
      const float h = 0.5f * c.height() * as.y;
      auto cyl = std::make_unique<btCylinderShape>(btVector3(r, h, r));
      cyl->setMargin(std::min(0.04f, 0.5f * std::min(r, h)));
      inst.owned = std::move(cyl);
      break;
    }
    case Shape3D::Kind::ConvexHull: {
      auto& hull = static_cast<const ConvexHullShape3D&>(shape);
      if (hull.hull_points().empty()) return {};
      // Bake the full scale (even a non-uniform one) into the points.
      auto h = std::make_unique<btConvexHullShape>();
      // Passing false puts off the bounds update for each point; recalcLocalAabb() then does it
      // once for all of them.
      for (const Vec3& p : hull.hull_points()) h->addPoint(to_bt(basis * p), false);
      h->recalcLocalAabb();
      h->setMargin(0.01f);
      inst.owned = std::move(h);
      // The points already carry the full basis, so the local transform keeps only the origin.
      // Using rot here would rotate the hull twice.
      inst.local = btTransform(btMatrix3x3::getIdentity(), to_bt(origin));
      break;
    }
    case Shape3D::Kind::TriangleMesh: {
      auto& mesh = static_cast<const TriangleMeshShape3D&>(shape);
      inst.keep = mesh._data();
      if (!inst.keep) return {};
      // The test uses the signed scale, so a mirrored mesh with z = -1 goes on to the scaled
      // wrapper. At scale 1 the shared shape is used directly and owned stays empty, which is why
      // this path returns before the assignment after the switch.
      if (std::abs(s.x - 1.0f) < 1e-6f && std::abs(s.y - 1.0f) < 1e-6f && std::abs(s.z - 1.0f) < 1e-6f) {
        inst.shape = inst.keep->shape.get();
        return inst;
      }
      inst.owned = std::make_unique<btScaledBvhTriangleMeshShape>(inst.keep->shape.get(), to_bt(s));
      break;
    }
  }
  inst.shape = inst.owned.get();
  return inst;
}

}  // namespace physics_detail
}  // namespace engine
