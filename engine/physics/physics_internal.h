#pragma once
// Private to engine/physics/*.cpp: the physics library's types behind the nodes.
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/math/transform.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"

namespace engine {
class CollisionShape3D;

namespace physics_detail {

inline btVector3 to_bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 from_bt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btMatrix3x3 to_bt(const Mat3& m) {
  // glm is column-major: m[c][r].
  return btMatrix3x3(m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]);
}
inline btTransform to_bt(const Mat3& rotation, const Vec3& origin) { return btTransform(to_bt(rotation), to_bt(origin)); }

inline bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Transform3D& t);

// Splits a basis into a rotation and per-axis scale (shear is dropped).
void decompose(const Mat3& basis, Mat3& rotation, Vec3& scale);

struct TrimeshData {
  std::vector<btVector3> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> arrays;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
};

// One physics instance of a shape resource, with its placement in the body's
// unscaled frame.
struct ShapeInstance {
  std::unique_ptr<btCollisionShape> owned;
  btCollisionShape* shape = nullptr;
  std::shared_ptr<TrimeshData> keep;  // the shared mesh a scaled view points into
  btTransform local = btTransform::getIdentity();
  bool convex = false;
};

// `basis` and `origin` place the shape relative to the body's unscaled frame and
// carry every scale (the body's and the shape node's). Returns an empty instance
// when the shape has nothing to collide with (an empty mesh).
ShapeInstance build_instance(const Shape3D& shape, const Mat3& basis, const Vec3& origin);

struct ShapeEntry {
  CollisionShape3D* node = nullptr;
  ShapeInstance instance;
  // What the instance was built from, to spot changes.
  Vec3 position{0.0f}, rotation{0.0f}, scale{1.0f}, body_scale{1.0f};
  std::uint64_t version = 0;
  const Shape3D* resource = nullptr;  // identity only: never dereferenced
  Shape3D::Kind kind = Shape3D::Kind::Box;
};

struct BodyImpl {
  btCollisionObject object;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<ShapeEntry> entries;
  btTransform rigid = btTransform::getIdentity();  // body's global transform without scale
  Vec3 body_scale{1.0f};
  Transform3D last_good;                           // last finite node transform
  bool has_last_good = false;
  std::uint64_t synced_version = 0;                // the node's transform_version() at the last sync
  bool in_world = false;
  bool has_shape = false;
};

struct SpaceImpl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btNullPairCache pairs;
  btDbvtBroadphase broadphase{&pairs};
  btCollisionWorld world{&dispatcher, &broadphase, &config};
};

// The node of a physics object (nullptr for foreign objects).
inline CollisionObject3D* body_of(const btCollisionObject* o) {
  return o ? static_cast<CollisionObject3D*>(o->getUserPointer()) : nullptr;
}

// The usual filter: mask against the other's layer, minus exclusions, exceptions
// and the querying body itself.
struct Filter {
  std::uint32_t mask = 0xFFFFFFFFu;
  const std::vector<ObjectId>* exclude = nullptr;
  const CollisionObject3D* self = nullptr;
  bool accepts(const btCollisionObject* other) const;
};

struct SweepResult {
  bool hit = false;
  float fraction = 1.0f;
  btVector3 normal{0, 0, 0};  // turned against the motion
  btVector3 point{0, 0, 0};
  const btCollisionObject* object = nullptr;
};
// Closest hit of a convex shape moved by `motion` from `from` (translation only).
SweepResult sweep(const btCollisionWorld& world, const btConvexShape* shape, const btTransform& from,
                  const btVector3& motion, const Filter& filter);

}  // namespace physics_detail
}  // namespace engine
