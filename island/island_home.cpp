// The home's part of the placement ("home", "move_home"): its rules, its preview
// drawn by a builder, and its confirm.
#include <cmath>
#include <memory>

#include "core/environment_art.h"
#include "engine/text/format.h"
#include "island/adventure_growth.h"
#include "island/camp_catalog.h"
#include "island/island_survival.h"

namespace game {

namespace {

using engine::Vec3;

// The two cave mouths the home keeps clear of, and how near is too near.
constexpr float kCaveMouths[] = {-18.0f, -190.0f};
constexpr float kCaveClearance = 5.0f;
constexpr int kGridReach = 10, kGridStep = 2;
constexpr double kWaterLine = -0.2, kHomeSlope = 1.5;

// A builder: an island made without set-up, drawing the selected design.
std::unique_ptr<IslandSurvival> builder(Survival* game, const engine::Json& design) {
  auto b = std::make_unique<IslandSurvival>();
  b->game = game;
  b->selected_design = design;
  return b;
}

// Moves every piece node of `from` under `to`.
void take_pieces(IslandSurvival& from, engine::Node3D& to) {
  for (const BuildingRecord& r : from.buildings)
    if (auto* n = engine::node_by_id<engine::Node3D>(r.node)) to.add_child(from.remove_child(n));
}

}  // namespace

std::string IslandSurvival::home_problem(const Vec3& point, bool moving) const {
  // 1. and 2.
  if (!moving && camp_level_ > 0) return "Home already built. Use Move or Upgrade.";
  if (moving && camp_level_ == 0) return "Buy a home first.";
  // 3.
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z) ||
      std::abs(point.x) >= BUILD_AREA || std::abs(point.z) >= BUILD_AREA)
    return "Choose ground inside the island.";
  // 4.
  const int price = camp_catalog::cost(selected_design, 0);
  if (!moving && (game ? game->progression_points() : 0) < price) return engine::text::format("Need %d points.", price);
  // 5.
  if ((!moving && int(buildings.size()) + CAMP_PIECES > MAX_BUILDINGS) || int(plots.size()) >= MAX_PLOTS)
    return "Building limit reached.";
  // 6. The ground under the camp, on a 2 m grid 10 m each way.
  if (const EnvironmentArt* art = game ? game->terrain() : nullptr) {
    for (int dx = -kGridReach; dx <= kGridReach; dx += kGridStep)
      for (int dz = -kGridReach; dz <= kGridReach; dz += kGridStep) {
        const Vec3 p = point + Vec3(float(dx), 0.0f, float(dz));
        if (std::abs(p.x) < kCaveClearance)
          for (float mouth : kCaveMouths)
            if (std::abs(p.z - mouth) < kCaveClearance) return "Cave entrance blocked. Move the home aside.";
        const double h = art->height_at(p.x, p.z);
        if (h < kWaterLine) return "Home overlaps water.";
        if (std::abs(h - point.y) > kHomeSlope) return "Choose flatter ground for your home.";
      }
  }
  // 7.
  for (const BuildingRecord& r : buildings) {
    if (moving && is_home_piece(r)) continue;
    if (std::hypot(r.x - point.x, r.z - point.z) < HOME_RADIUS) return "Home overlaps an existing building.";
  }
  return {};
}

void IslandSurvival::build_home_preview(engine::Node3D& root, bool moving) {
  auto b = builder(game, selected_design);
  if (!moving) {
    // Stage 0 around the builder's origin: the player places the site.
    b->build_camp_stage(0);
    take_pieces(*b, root);
    return;
  }
  // A copy of the home in the camp's own frame, so the preview covers it exactly
  // while the target rests on the site at the camp's turn.
  const engine::Mat3 back = engine::basis_from_euler(Vec3(0.0f, float(-camp_rotation_), 0.0f));
  for (const BuildingRecord& r : buildings) {
    if (!is_home_piece(r)) continue;
    BuildingRecord copy = r;
    copy.set_position(back * (r.position() - auto_camp_site));
    copy.angle = r.angle - camp_rotation_;
    b->add_building(std::move(copy));
  }
  take_pieces(*b, root);
  context_target = auto_camp_site;
  has_context_target = true;
  angle = camp_rotation_;
  for (const BuildingRecord& r : buildings)
    if (engine::Node3D* n = engine::node_by_id<engine::Node3D>(r.node); n && is_home_piece(r) && n->visible()) {
      n->hide();
      hidden_for_move.push_back(r.node);
    }
  if (engine::Node3D* scenery = game && game->adventure ? game->adventure->camp_visuals : nullptr;
      scenery && scenery->visible()) {
    scenery->hide();
    hidden_for_move.push_back(scenery->id());
  }
}

bool IslandSurvival::confirm_home(bool moving) {
  const Vec3 at = target();
  if (moving) return relocate_home(at);
  auto_camp_site = at;
  custom_camp_site = true;
  camp_rotation_ = angle;
  // A successful stage visits the camp, which ends the placement.
  return auto_upgrade_camp();
}

}  // namespace game
