/*
 * Turns combo step, swing progress and yaw into the held sword's orientation, and draws the trail
 * that accompanies a swing. Both share tilt_basis(), so the trail lies in the plane the blade
 * sweeps through. The orientation functions keep no state and can be called at any moment of a
 * swing, while each slash() call adds a separate mesh that removes itself. The game-level slash()
 * only works out where the trail belongs and passes it to the other.
 */
#include "core/sword_combat.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "core/player.h"
#include "core/survival.h"
#include "engine/anim/tween.h"
#include "engine/render/image_io.h"
#include "engine/render/primitive_meshes.h"

namespace game::sword_combat {
using engine::Mat3;
using engine::Vec3;

namespace {

constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr Vec3 kForward{0.0f, 0.0f, -1.0f};
constexpr Vec3 kRight{1.0f, 0.0f, 0.0f};

// The axis must have unit length, as the quaternion is built from it directly.
Mat3 turn(const Vec3& axis, float angle) { return glm::mat3_cast(glm::angleAxis(angle, axis)); }

// The band in the swing plane: corner (d sin a, 0, -d cos a) for the angles across
// the sweep and the two radii, forward being angle 0.
std::shared_ptr<engine::Mesh> band_mesh() {
  std::vector<Vec3> positions, normals;
  positions.reserve(SLASH_SEGMENTS * 6);
  auto corner = [](int i, float radius) {
    // Segment borders run from -1.25 at i = 0 through 0 at i = 12 to 1.25 at i = 24.
    const float a = -SWEEP + 2.0f * SWEEP * static_cast<float>(i) / SLASH_SEGMENTS;
    return Vec3(radius * std::sin(a), 0.0f, -radius * std::cos(a));
  };
  for (int i = 0; i < SLASH_SEGMENTS; ++i) {
    const Vec3 in0 = corner(i, SLASH_INNER_RADIUS), in1 = corner(i + 1, SLASH_INNER_RADIUS);
    const Vec3 out0 = corner(i, SLASH_OUTER_RADIUS), out1 = corner(i + 1, SLASH_OUTER_RADIUS);
    // Counter-clockwise seen from above.
    positions.insert(positions.end(), {in0, out1, out0, in0, in1, out1});
  }
  normals.assign(positions.size(), kUp);
  return engine::mesh_from_surface(engine::triangles_surface(std::move(positions), std::move(normals)));
}

}  // namespace

float sweep(int step, double progress) {
  const double s = std::clamp(progress / SWEEP_DONE, 0.0, 1.0);
  // Smoothstep, slow at both ends. Progress 0.425 gives s = 0.5 and angle 0; from 0.85 on the
  // blade holds its end position.
  const double k = 3.0 * s * s - 2.0 * s * s * s;
  const double angle = -SWEEP + 2.0 * SWEEP * k;
  // A positive angle turns a forward blade to the left, so steps 0 and 2 cut right to left and
  // step 1 returns.
  return static_cast<float>(clamp_step(step) == 1 ? -angle : angle);
}

Mat3 tilt_basis(int step) { return turn(kForward, TILTS[clamp_step(step)]); }

Mat3 pose(int step, double progress, double yaw) {
  // Read from the right: the blade is laid from +y to -z, swept while the plane is level, then
  // tilted and turned. Sweeping after the tilt would move the blade around the upright axis
  // instead of within the tilted plane.
  return turn(kUp, static_cast<float>(yaw)) * tilt_basis(step) * turn(kUp, sweep(step, progress)) *
         turn(kRight, static_cast<float>(-std::numbers::pi / 2.0));
}

engine::MeshInstance3D* slash(engine::Node* root, const Vec3& position, float yaw, int step) {
  if (!root) return nullptr;
  step = clamp_step(step);
  // Made anew for each trail because the fade changes its alpha; a shared material would fade
  // every trail together.
  auto material = std::make_shared<engine::StandardMaterial>();
  material->albedo = engine::color_hex(SLASH_COLORS[step]).with_alpha(SLASH_OPACITY);
  material->unshaded = true;
  material->blend = engine::Material::Blend::Alpha;
  // The band is a single flat layer, so both sides must draw for it to show from below.
  material->cull = engine::Material::Cull::Disabled;
  material->no_depth_write = true;

  auto node = std::make_unique<engine::MeshInstance3D>(SLASH_NAME);
  node->mesh = band_mesh();
  node->material_override = material;
  node->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
  node->set_transform(engine::Transform3D(turn(kUp, yaw) * tilt_basis(step), position));
  auto* trail = static_cast<engine::MeshInstance3D*>(root->add_child(std::move(node)));

  // Fades out, then goes: the tween is bound to the trail and dies with it.
  auto fade = engine::Tween::create(trail);
  fade->tween_float([material](float a) { material->albedo.a = a; }, SLASH_OPACITY, 0.0f, SLASH_FADE_SECONDS);
  // The callback keeps an id rather than a pointer, so a trail already gone is simply not found.
  const engine::ObjectId id = trail->id();
  fade->tween_callback([id] {
    if (auto* n = engine::object_db::get(id)) n->queue_free();
  });
  return trail;
}

engine::MeshInstance3D* slash(Survival& game, int step) {
  if (!game.player) return nullptr;
  engine::Node* root = game.parent();
  if (!root) return nullptr;
  Vec3 at = game.player->global_position() + Vec3(0.0f, SLASH_HEIGHT, 0.0f);
  // The other overload expects a position in root's frame. A root that is not 3D has no transform,
  // so the world position serves unchanged.
  if (auto* r3 = dynamic_cast<engine::Node3D*>(root)) at = r3->global_transform().inverse().xform(at);
  return slash(root, at, game.player->yaw, step);
}

}  // namespace game::sword_combat
