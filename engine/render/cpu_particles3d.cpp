/*
 * Runs a pool of particle slots on the CPU: a step first ages and moves the live slots, then fills
 * those whose birth time in the emission cycle falls inside that step. The node's process callback
 * drives simulate(), which calls spawn() for each birth, and spawn() draws its randomness from the
 * emitter's own generator. Positions are kept in world space or, with local_coords, in the node's
 * space, which world_aabb() converts back. A one-shot emitter stops after one cycle and reports
 * its end once no particle is alive.
 */
#include "engine/render/cpu_particles3d.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
constexpr float kPi = 3.14159265358979f;
}

CPUParticles3D::CPUParticles3D(std::string name) : VisualInstance3D(std::move(name)) { set_process(true); }

// A copy takes the settings and the generator's state, so it continues the same random sequence;
// live particles and cycle progress are left out, and it starts with an empty pool.
CPUParticles3D::CPUParticles3D(const CPUParticles3D& o)
    : VisualInstance3D(o),
      emitting(o.emitting),
      amount(o.amount),
      lifetime(o.lifetime),
      one_shot(o.one_shot),
      explosiveness(o.explosiveness),
      speed_scale(o.speed_scale),
      local_coords(o.local_coords),
      emission_shape(o.emission_shape),
      emission_sphere_radius(o.emission_sphere_radius),
      emission_box_extents(o.emission_box_extents),
      direction(o.direction),
      spread(o.spread),
      initial_velocity_min(o.initial_velocity_min),
      initial_velocity_max(o.initial_velocity_max),
      gravity(o.gravity),
      angular_velocity_min(o.angular_velocity_min),
      angular_velocity_max(o.angular_velocity_max),
      scale_amount_min(o.scale_amount_min),
      scale_amount_max(o.scale_amount_max),
      mesh(o.mesh),
      quad_size(o.quad_size),
      material_override(o.material_override),
      color(o.color),
      use_color_ramp(o.use_color_ramp),
      color_ramp_start(o.color_ramp_start),
      color_ramp_end(o.color_ramp_end),
      // on_finished is not copied: it usually captures the original's owner.
      rng_(o.rng_) {}

float CPUParticles3D::rand01() {
  // xorshift64*: cheap and reproducible per emitter.
  rng_ ^= rng_ >> 12;
  rng_ ^= rng_ << 25;
  rng_ ^= rng_ >> 27;
  // The top 24 bits over 2^24 fit a float exactly, so the result lies in [0, 1) and never rounds
  // up to 1. A zero state would stay zero, hence set_seed() turns 0 into 1.
  return static_cast<float>((rng_ * 2685821657736338717ull) >> 40) / static_cast<float>(1ull << 24);
}

void CPUParticles3D::restart() {
  for (auto& p : particles_) p.alive = false;
  cycle_time_ = 0.0;
  cycle_started_ = false;
  finished_ = false;
  emitting = true;
}

int CPUParticles3D::live_count() const {
  return static_cast<int>(std::count_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.alive; }));
}

Color CPUParticles3D::particle_color(const Particle& p) const {
  if (!use_color_ramp) return color;
  // With a lifetime of 2 and an age of 0.5, t is 0.25, so the default ramp gives 0.75 of the
  // colour's alpha.
  float t = lifetime > 0.0f ? std::clamp(p.age / lifetime, 0.0f, 1.0f) : 1.0f;
  return color * color_ramp_start.lerp(color_ramp_end, t);
}

void CPUParticles3D::spawn(Particle& p) {
  Vec3 offset(0.0f);
  switch (emission_shape) {
    case EmissionShape::Point: break;
    case EmissionShape::Sphere: {
      // Uniform inside the ball.
      float u = rand01(), v = rand01(), w = rand01();
      // The cube root offsets the growth of volume with radius: half the radius holds an eighth of
      // the ball, and w = 0.125 gives exactly that half.
      float theta = 2.0f * kPi * u, cz = 2.0f * v - 1.0f, r = emission_sphere_radius * std::cbrt(w);
      float sz = std::sqrt(std::max(0.0f, 1.0f - cz * cz));
      offset = Vec3(sz * std::cos(theta), cz, sz * std::sin(theta)) * r;
      break;
    }
    case EmissionShape::Box:
      offset = Vec3(rand_range(-1, 1), rand_range(-1, 1), rand_range(-1, 1)) * emission_box_extents;
      break;
  }
  // A direction inside the cone of `spread` degrees around `direction`.
  Vec3 axis = glm::length(direction) > 1e-6f ? glm::normalize(direction) : Vec3(1, 0, 0);
  float max_angle = glm::radians(std::clamp(spread, 0.0f, 180.0f));
  // Drawing the cosine evenly, not the angle, spreads directions evenly over the cone's cap. A
  // spread of 0 gives the axis itself, 180 the whole sphere.
  float cos_a = 1.0f - rand01() * (1.0f - std::cos(max_angle));
  float sin_a = std::sqrt(std::max(0.0f, 1.0f - cos_a * cos_a));
  float phi = 2.0f * kPi * rand01();
  // The helper must not be parallel to the axis, or the cross product would vanish and normalising
  // it would fail.
  Vec3 helper = std::abs(axis.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
  Vec3 t1 = glm::normalize(glm::cross(axis, helper)), t2 = glm::cross(axis, t1);
  Vec3 dir = axis * cos_a + (t1 * std::cos(phi) + t2 * std::sin(phi)) * sin_a;
  float speed = rand_range(initial_velocity_min, initial_velocity_max);

  // Slots are reused, so age and every other field start afresh.
  p = Particle{};
  p.alive = true;
  p.rotation = 0.0f;
  p.angular_velocity = glm::radians(rand_range(angular_velocity_min, angular_velocity_max));
  p.scale = rand_range(scale_amount_min, scale_amount_max);
  if (local_coords || !is_inside_tree()) {
    p.position = offset;
    p.velocity = dir * speed;
  } else {
    const Transform3D& g = global_transform();
    p.position = g.xform(offset);
    // Normalising after the basis keeps node scale out of the speed; a basis that flattens the
    // direction to nothing falls back to the untransformed one.
    p.velocity = glm::length(g.basis * dir) > 1e-9f ? glm::normalize(g.basis * dir) * speed : dir * speed;
  }
}

void CPUParticles3D::simulate(double delta) {
  const int n = std::max(0, amount);
  if (static_cast<int>(particles_.size()) != n) particles_.resize(static_cast<std::size_t>(n));
  const float dt = static_cast<float>(std::max(0.0, delta) * std::max(0.0f, speed_scale));
  const float life = std::max(1e-3f, lifetime);

  // Age and move the living.
  for (auto& p : particles_) {
    if (!p.alive) continue;
    p.age += dt;
    if (p.age >= life) {
      p.alive = false;
      continue;
    }
    // Velocity is updated before position, so this step's gravity already moves the particle.
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
    p.rotation += p.angular_velocity * dt;
  }

  // Births: slot i is born at (i / amount) x lifetime x (1 - explosiveness) into each cycle.
  if (emitting && n > 0) {
    if (!cycle_started_) finished_ = false;
    // The start lies just below zero because the interval excludes its lower end; otherwise slot
    // 0, born at time 0, would be missed.
    const double prev = cycle_started_ ? cycle_time_ : -1e-9;
    double now = (cycle_started_ ? cycle_time_ : 0.0) + dt;
    cycle_started_ = true;
    const float span = life * (1.0f - std::clamp(explosiveness, 0.0f, 1.0f));
    // With 8 slots, a life of 1 and no explosiveness, slot 2 is born at 0.25; at explosiveness 1
    // every slot is born at 0.
    auto birth = [&](int i) { return static_cast<double>(span) * i / n; };
    auto emit_between = [&](double a, double b) {
      for (int i = 0; i < n; ++i) {
        double t = birth(i);
        if (t > a && t <= b) spawn(particles_[static_cast<std::size_t>(i)]);
      }
    };
    if (now < life) {
      emit_between(prev, now);
      cycle_time_ = now;
    } else {
      emit_between(prev, life);
      if (one_shot) {
        emitting = false;
        cycle_time_ = 0.0;
        cycle_started_ = false;
      } else {
        // Wrap into the next cycle(s).
        now = std::fmod(now, static_cast<double>(life));
        emit_between(-1e-9, now);
        cycle_time_ = now;
      }
    }
  }

  if (one_shot && !emitting && !finished_ && live_count() == 0) {
    // Set before the callback, so that a restart() made inside it is not undone afterwards.
    finished_ = true;
    if (on_finished) on_finished();
  }
}

AABB CPUParticles3D::world_aabb() const {
  AABB box;
  bool first = true;
  float grow = 0.0f;
  if (mesh) {
    AABB m = mesh->aabb();
    // The length of the largest absolute extents bounds the mesh at any rotation about its origin:
    // a box from (-1, 0, 0) to (1, 2, 0) gives about 2.24.
    grow = glm::length(glm::max(glm::abs(m.position), glm::abs(m.end())));
  } else {
    grow = glm::length(quad_size) * 0.5f;
  }
  grow *= std::max(scale_amount_min, scale_amount_max);
  const Transform3D* g = (local_coords && is_inside_tree()) ? &global_transform() : nullptr;
  for (auto& p : particles_) {
    if (!p.alive) continue;
    Vec3 c = g ? g->xform(p.position) : p.position;
    AABB b{c - Vec3(grow), Vec3(2.0f * grow)};
    // The first live particle replaces the default box, which would otherwise pull the origin into
    // the bounds.
    box = first ? b : box.merged(b);
    first = false;
  }
  return box;
}

}  // namespace engine
