/*
 * Assembles a camp from two short-lived builders and keeps just their nodes. An island builder
 * lays the stages' pieces and a growth builder the decorations; both results move under the view's
 * own stage, and the builders are then destroyed. The order matters: the light call makes the
 * stage that the rest hangs on, and the nodes must be taken out before their builder goes.
 */
#include "island/camp_model_preview.h"

#include <algorithm>
#include <memory>
#include <numbers>

#include "core/survival.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/lights.h"
#include "island/adventure_growth.h"
#include "island/island_survival.h"

namespace game {

namespace {

using engine::Color;
using engine::Vec3;

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
const Vec3 kViewFrom(18.0f, 17.0f, 26.0f);

}  // namespace

namespace preview_kit {

engine::Node3D* light(engine::SubViewport& view, Color background, Color ambient, float ambient_energy, float pitch,
                      float yaw, float sun_energy) {
  auto env = std::make_shared<engine::Environment>();
  env->background = engine::Environment::Background::Color;
  env->background_color = background;
  env->ambient_light_color = ambient;
  env->ambient_light_energy = ambient_energy;
  view.environment = env;
  // The view draws a single time, so later changes under the stage do not show by themselves.
  view.update_mode = engine::SubViewport::UpdateMode::Once;
  auto* stage = view.add<engine::Node3D>("Stage");
  auto* sun = stage->add<engine::DirectionalLight3D>("Sun");
  sun->light_energy = sun_energy;
  sun->set_rotation(Vec3(pitch * kDegree, yaw * kDegree, 0.0f));
  return stage;
}

std::unique_ptr<IslandSurvival> builder(Survival& g, const engine::Json& design, int level) {
  auto b = std::make_unique<IslandSurvival>();
  b->game = &g;
  b->selected_design = design;
  // The level is set directly, without playing through the stages; the caller still has to build
  // the pieces.
  b->camp_level_ = std::clamp(level, 0, 3);
  b->auto_camp_site = Vec3(0.0f);
  return b;
}

// The walk goes over the building records rather than the children, so other nodes of the builder
// stay behind. A record whose node no longer exists is skipped. The records themselves are left in
// place, with ids that now name nodes under the new holder.
engine::Node3D* take_pieces(IslandSurvival& from, engine::Node3D& to, const char* name) {
  auto* holder = to.add<engine::Node3D>(name);
  for (const BuildingRecord& r : from.buildings)
    if (auto* n = engine::node_by_id<engine::Node3D>(r.node)) holder->add_child(from.remove_child(n));
  return holder;
}

engine::Camera3D* camera(engine::Node3D& stage, float size, const Vec3& target, const Vec3& offset) {
  auto* c = stage.add<engine::Camera3D>("View");
  c->projection = engine::Camera3D::Projection::Orthogonal;
  c->size = size;
  // The position comes first, because look_at turns the camera from where it stands.
  c->set_position(target + offset);
  c->look_at(target);
  c->make_current();
  return c;
}

}  // namespace preview_kit

CampModelPreview::CampModelPreview(std::string name) : engine::SubViewport(std::move(name)) {}

void CampModelPreview::setup(Survival& g, const engine::Json& design, int level) {
  // Clamped here as well as in the builder, since the loop and the camera below use this copy.
  level = std::clamp(level, 0, 3);
  set_size({WIDTH, HEIGHT});
  stage = preview_kit::light(*this, Color::rgb8(0x12, 0x3b, 0x3d), Color::rgb8(0xb4, 0xc2, 0xd4), 0.8f, -50.0f, -30.0f,
                             1.2f);

  // The stages below the level, from a builder island at the origin.
  std::unique_ptr<IslandSurvival> builder = preview_kit::builder(g, design, level);
  // Level 2 builds stages 0 and 1; level 0 builds none and leaves the "Camp" holder empty.
  for (int s = 0; s < level; ++s) builder->build_camp_stage(s);
  pieces = preview_kit::take_pieces(*builder, *stage, "Camp");

  // The decorations of that level, from a fresh instance that follows the builder. Its
  // holder stands at the builder's default site; it moves to the origin with the
  // pieces.
  auto decorations = std::make_unique<AdventureGrowth>();
  decorations->game = &g;
  decorations->camp_island = builder.get();
  decorations->rebuild_camp();
  if (engine::Node3D* holder = decorations->camp_visuals) {
    scenery = static_cast<engine::Node3D*>(stage->add_child(decorations->remove_child(holder)));
    scenery->set_position(Vec3(0.0f));
  }
  // The decorations hold a plain pointer to the builder island, so they go first.
  decorations.reset();
  builder.reset();

  // Centred at -0.16 and 0.2 thick, the slab has its top at -0.06, just below the pieces' ground
  // level, so the two do not share a plane.
  ground = g._piece(stage, {0.0f, -0.16f, 0.0f}, {29.0f, 0.2f, 27.0f}, Color::rgb8(0x5f, 0x8f, 0x45));
  ground->set_name("Grass");
  // Level 3 gets a wider picture centred on the origin; the lower levels are framed closer, one
  // unit toward -x.
  view = preview_kit::camera(*stage, level < 3 ? 18.0f : 32.0f, level < 3 ? Vec3(-1.0f, 0.0f, 0.0f) : Vec3(0.0f),
                             kViewFrom);
}

}  // namespace game
