#pragma once
// Particles simulated on the CPU (so they also run headless and in tests) and drawn
// as instanced copies of a mesh, or of a camera-facing quad when no mesh is given.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/render/image.h"
#include "engine/render/mesh.h"
#include "engine/render/visual_instance3d.h"

namespace engine {

class CPUParticles3D : public VisualInstance3D {
  VM_NODE_CLASS(CPUParticles3D)
public:
  DrawKind draw_kind() const override { return DrawKind::Particles; }
public:
  enum class EmissionShape { Point, Sphere, Box };

  struct Particle {
    Vec3 position{0.0f};  // world space, or local with local_coords
    Vec3 velocity{0.0f};
    float rotation = 0.0f;          // radians about the view axis / local y
    float angular_velocity = 0.0f;  // radians per second
    float age = 0.0f;
    float scale = 1.0f;
    bool alive = false;
  };

  explicit CPUParticles3D(std::string name = "CPUParticles3D");

  // Emission --------------------------------------------------------------------
  bool emitting = true;
  int amount = 8;
  float lifetime = 1.0f;
  // One cycle only; `emitting` turns off when the last particle dies.
  bool one_shot = false;
  // 0 spreads the births over the lifetime, 1 emits all at once.
  float explosiveness = 0.0f;
  float speed_scale = 1.0f;
  // Particles move with the node when on; otherwise they stay where they were born.
  bool local_coords = false;
  EmissionShape emission_shape = EmissionShape::Point;
  float emission_sphere_radius = 1.0f;
  Vec3 emission_box_extents{1.0f};

  // Motion ----------------------------------------------------------------------
  Vec3 direction{1.0f, 0.0f, 0.0f};
  float spread = 45.0f;  // degrees around `direction`
  float initial_velocity_min = 0.0f, initial_velocity_max = 0.0f;
  Vec3 gravity{0.0f, -9.8f, 0.0f};
  float angular_velocity_min = 0.0f, angular_velocity_max = 0.0f;  // degrees per second
  float scale_amount_min = 1.0f, scale_amount_max = 1.0f;

  // Look ------------------------------------------------------------------------
  // Drawn per particle; null draws a camera-facing quad of `quad_size`.
  std::shared_ptr<Mesh> mesh;
  Vec2 quad_size{0.1f, 0.1f};
  std::shared_ptr<Material> material_override;
  Color color{1, 1, 1, 1};
  // With a ramp, the colour goes from start to end over each particle's life.
  bool use_color_ramp = false;
  Color color_ramp_start{1, 1, 1, 1};
  Color color_ramp_end{1, 1, 1, 0};

  // Called once when a one-shot emitter has finished.
  std::function<void()> on_finished;

  // Starts over: kills every particle and begins a new cycle.
  void restart();
  // Advances the simulation (the node does this every frame while in a tree).
  void simulate(double delta);
  int live_count() const;
  const std::vector<Particle>& particles() const { return particles_; }
  Color particle_color(const Particle& p) const;
  // Bounds of the live particles in world space (grown by the mesh's size).
  AABB world_aabb() const;
  void set_seed(std::uint64_t seed) { rng_ = seed ? seed : 1; }

protected:
  CPUParticles3D(const CPUParticles3D& o);
  void _process(double delta) override { simulate(delta); }

private:
  float rand01();
  float rand_range(float a, float b) { return a + (b - a) * rand01(); }
  void spawn(Particle& p);

  std::vector<Particle> particles_;
  double cycle_time_ = 0.0;
  bool cycle_started_ = false;
  bool finished_ = false;
  std::uint64_t rng_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace engine
