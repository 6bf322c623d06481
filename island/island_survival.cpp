// The island layer's set-up, its fixed step and the controller's queries.
#include "island/island_survival.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/player.h"
#include "engine/scene/scene_tree.h"

namespace game {

IslandSurvival::IslandSurvival() : engine::Node3D("IslandSurvival") {}

void IslandSurvival::setup(Survival& g) {
  game = &g;
  // The sea, the creatures, the wolf, then the sounds.
  build_sea();
  build_creatures();
  build_wolf();
  build_sounds();
  reset_daily_tasks();
  if (engine::SceneTree* t = tree())
    t->on_focus_changed(id(), [this](bool in) { set_focus(in); });
  set_physics_process(true);
  set_process(true);
}

void IslandSurvival::_physics_process(double delta) {
  step_fish(delta);
  if (!game || (game->player && game->player->controls_locked)) return;
  apply_season();
  step_creatures(delta);
}

namespace {

// The saved building records (kind, x, y, z) of a kind, for the cover and forge tests.
template <class F>
bool any_building(const engine::Json& list, std::string_view kind, F&& test) {
  if (!list.is_array()) return false;
  for (const engine::Json& b : list) {
    if (!b.is_object() || engine::read_string(b, "kind", "") != kind) continue;
    const engine::Vec3 at(float(engine::read_real(b, "x", 0.0)), float(engine::read_real(b, "y", 0.0)),
                          float(engine::read_real(b, "z", 0.0)));
    if (test(at)) return true;
  }
  return false;
}

}  // namespace

int IslandSurvival::material(std::string_view kind) const {
  auto it = materials.find(std::string(kind));
  return it == materials.end() ? 0 : it->second;
}

void IslandSurvival::add_material(std::string_view kind, int amount) {
  auto it = materials.find(std::string(kind));
  if (it == materials.end()) return;
  it->second = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{it->second} + amount, 0, MAX_MATERIAL));
}

double IslandSurvival::camp_angle(std::string_view group) const {
  return engine::read_real(camp_angles_, group, 0.0);
}

int IslandSurvival::camp_custom(std::string_view kind) const { return engine::read_int(camp_custom_, kind, 0, 0, 3); }

bool IslandSurvival::has_roof(const engine::Vec3& point) const {
  return any_building(buildings, "roof", [&](const engine::Vec3& r) {
    return std::hypot(r.x - point.x, r.z - point.z) < 2.0f && std::abs(r.y - point.y) < 3.0f;
  });
}

bool IslandSurvival::near_building(std::string_view kind, const engine::Vec3& point, double distance) const {
  return any_building(buildings, kind, [&](const engine::Vec3& b) { return glm::distance(b, point) < distance; });
}

engine::Json* IslandSurvival::building_record(int index) {
  if (!buildings.is_array() || index < 0 || static_cast<std::size_t>(index) >= buildings.size()) return nullptr;
  engine::Json& record = buildings[static_cast<std::size_t>(index)];
  return record.is_object() ? &record : nullptr;
}

}  // namespace game
