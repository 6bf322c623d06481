#pragma once
// Collision shape resources. A shape is plain data held by shared_ptr, so one
// shape may serve many bodies (every rock of the island shares one hull). Each
// body that uses a shape builds its own physics instance from it, scaled by the
// body's global scale, so sharing never couples the bodies' scales.
//
// Units are metres. Shapes are centred on their CollisionShape3D node's origin;
// capsules and cylinders stand along the node's local Y axis.
//
// Changing a shape's parameters after bodies use it is allowed: every body that
// holds it rebuilds its instance before the next physics query or step.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/transform.h"

namespace engine {

class CollisionShape3D;

namespace physics_detail {
struct TrimeshData;
}

class Shape3D : public std::enable_shared_from_this<Shape3D> {
public:
  enum class Kind { Box, Sphere, Capsule, Cylinder, ConvexHull, TriangleMesh };

  virtual ~Shape3D();
  Shape3D(const Shape3D&) = delete;
  Shape3D& operator=(const Shape3D&) = delete;

  Kind kind() const { return kind_; }
  // Convex shapes can be swept (character bodies, cast_motion, spring arms).
  bool is_convex() const { return kind_ != Kind::TriangleMesh; }
  // Changes with every parameter change; unique across all shapes, so a version
  // names one shape's content even after that shape is gone.
  std::uint64_t version() const { return version_; }

  // Internal: the collision shape nodes that currently use this resource.
  void _add_user(CollisionShape3D* user);
  void _remove_user(CollisionShape3D* user);

protected:
  explicit Shape3D(Kind kind);
  void changed();
  // Sets a length parameter; non-finite or negative values are refused.
  bool assign_length(float& field, float value);

private:
  Kind kind_;
  std::uint64_t version_;
  std::vector<CollisionShape3D*> users_;
};

// A box given by its full SIZE (edge lengths) along x, y, z, as modelling tools
// state it. half_extents() is size / 2.
class BoxShape3D final : public Shape3D {
public:
  explicit BoxShape3D(const Vec3& size = Vec3(1.0f));
  const Vec3& size() const { return size_; }
  Vec3 half_extents() const { return size_ * 0.5f; }
  // Non-finite or negative edges are refused (the size is kept).
  bool set_size(const Vec3& size);

private:
  Vec3 size_;
};

class SphereShape3D final : public Shape3D {
public:
  explicit SphereShape3D(float radius = 0.5f);
  float radius() const { return radius_; }
  bool set_radius(float radius);

private:
  float radius_;
};

// A capsule given by its radius and its TOTAL height, tip to tip, including both
// hemispherical caps (a 1.8 m character is height 1.8). The straight middle part
// is height - 2 * radius; a height below 2 * radius makes a sphere of that radius.
class CapsuleShape3D final : public Shape3D {
public:
  explicit CapsuleShape3D(float radius = 0.5f, float height = 2.0f);
  float radius() const { return radius_; }
  float height() const { return height_; }
  // Length of the straight middle part (what the physics library calls the height).
  float mid_height() const { return height_ > 2.0f * radius_ ? height_ - 2.0f * radius_ : 0.0f; }
  bool set_radius(float radius);
  bool set_height(float height);

private:
  float radius_;
  float height_;
};

// An upright cylinder of a radius and a total height.
class CylinderShape3D final : public Shape3D {
public:
  explicit CylinderShape3D(float radius = 0.5f, float height = 2.0f);
  float radius() const { return radius_; }
  float height() const { return height_; }
  bool set_radius(float radius);
  bool set_height(float height);

private:
  float radius_;
  float height_;
};

// The convex hull of a point cloud (a rock's collision). A body's non-uniform
// scale is applied to the points exactly. Non-finite points are dropped.
// Any point cloud will do (a whole mesh's vertices): it is reduced once to the
// hull's corners, which is all the bodies keep and test against.
class ConvexHullShape3D final : public Shape3D {
public:
  explicit ConvexHullShape3D(std::vector<Vec3> points = {});
  // The points as given (finite ones only).
  const std::vector<Vec3>& points() const { return points_; }
  // The corners of their hull.
  const std::vector<Vec3>& hull_points() const { return hull_; }
  void set_points(std::vector<Vec3> points);

private:
  void reduce();
  std::vector<Vec3> points_;
  std::vector<Vec3> hull_;
};

// A static concave triangle mesh (ground, walls). `faces` is a triangle list:
// every three vertices make one triangle. Triangles with a non-finite vertex are
// dropped. Meant for static bodies: it is never swept itself.
class TriangleMeshShape3D final : public Shape3D {
public:
  explicit TriangleMeshShape3D(std::vector<Vec3> faces = {});
  ~TriangleMeshShape3D() override;
  const std::vector<Vec3>& faces() const { return faces_; }
  std::size_t triangle_count() const { return faces_.size() / 3; }
  void set_faces(std::vector<Vec3> faces);

  // The 12 triangles of a box of this full size centred on the origin, facing out.
  static std::vector<Vec3> box_faces(const Vec3& size);
  static std::shared_ptr<TriangleMeshShape3D> from_box(const Vec3& size);

  // Internal: the acceleration structure, built on first use and shared by every
  // body using this mesh.
  std::shared_ptr<physics_detail::TrimeshData> _data() const;

private:
  std::vector<Vec3> faces_;
  mutable std::shared_ptr<physics_detail::TrimeshData> data_;
};

}  // namespace engine
