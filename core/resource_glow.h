#pragma once
// The glow marker of a gatherable thing: a pulsing ring draped on the ground around
// it, a soft rim pass on its meshes and a few rising motes. It is placed as a child of
// the resource's root (the source); kind and ground offset are set before it enters
// the tree, then it looks after itself: it refits the ring when the source moves or
// the terrain's plot list changes, and hides with the source or beyond 45 m.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/render/cpu_particles3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/scene/node3d.h"

namespace game {

class EnvironmentArt;

class ResourceGlow : public engine::Node3D {
  VM_NODE_CLASS(ResourceGlow)
public:
  // The ground grid the ring is draped over, and the ring's height above it.
  static constexpr double TERRAIN_STEP = 2.5;
  static constexpr double GROUND_CLEARANCE = 0.11;
  // Beyond this camera distance the marker hides itself.
  static constexpr float CULL_DISTANCE = 45.0f;

  ResourceGlow();

  std::string kind = "wood";
  // Height of the flat ring and of the motes for a resource without terrain below.
  double ground_offset = 0.0;

  bool is_mineral() const;
  // Tint and brilliance of a kind (minerals glow brighter).
  static engine::Color tint_for(std::string_view kind);
  static float brilliance_for(std::string_view kind);

  // Shows the marker only while the source is visible in the tree and the current
  // camera (if any) is within 45 m; the motes emit only while it shows.
  void sync_visibility();

  // What the marker found and drew (null before it entered a tree).
  engine::Node3D* source() const { return source_; }
  EnvironmentArt* terrain() const { return terrain_; }
  engine::MeshInstance3D* ring() const { return ring_; }
  engine::CPUParticles3D* motes() const { return motes_; }
  // Side of the square the ring is drawn in, metres.
  double ring_extent() const { return extent_; }
  // Times the ring was fitted (a refit rebuilds its mesh).
  int fit_count() const { return fit_count_; }

  // The two marker shaders, shared by every marker.
  static const char* const RING_SHADER;
  static const char* const EDGE_SHADER;

protected:
  // A copy starts unfitted: it finds its own source and terrain when it enters.
  ResourceGlow(const ResourceGlow& o);
  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta) override;

private:
  void set_up();
  void find_terrain();
  void add_rim();
  void fit_ring();
  std::uint64_t terrain_revision() const;
  std::shared_ptr<engine::ShaderMaterial> marker_material(const char* shader) const;

  engine::Node3D* source_ = nullptr;
  EnvironmentArt* terrain_ = nullptr;
  engine::MeshInstance3D* ring_ = nullptr;
  engine::CPUParticles3D* motes_ = nullptr;
  std::shared_ptr<engine::ShaderMaterial> edge_material_;
  double extent_ = 0.0;
  std::uint64_t fitted_revision_ = 0;
  engine::Transform3D fitted_transform_;
  bool built_ = false;
  int fit_count_ = 0;
  std::uint64_t visibility_connection_ = 0;
};

}  // namespace game
