#pragma once
// The five sword tiers: how far each reaches and how its blade is drawn, and the 3D
// sword built from those numbers. The shape lives in a 64 x 64 drawing grid (x to
// the right, y downward, the hilt's lower end at (32, 52)); the held sword, the
// shop's sword and the sword icons all draw from the same grid, so they agree.
// No instance: constexpr tables and free functions.
#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "engine/math/transform.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/scene/node3d.h"

namespace game::sword_design {

inline constexpr int MIN_TIER = 1;
inline constexpr int MAX_TIER = 5;

struct Profile {
  int tier;
  float reach;       // metres a strike reaches
  float size_scale;  // the model's overall scale
  int half_width;    // 2 + tier
  int tip;           // grid y of the blade's point: 25 - 4 x tier
  int guard_left;    // 25 - tier
  int guard_right;   // 39 + tier
  std::string_view color;  // the blade colour that marks the tier
};

inline constexpr std::array<Profile, 5> PROFILES{{
    {1, 1.0f, 1.0f, 3, 21, 24, 40, "#aebdc8"},
    {2, 1.5f, 1.15f, 4, 17, 23, 41, "#bd7546"},
    {3, 2.0f, 1.3f, 5, 13, 22, 42, "#7285a5"},
    {4, 2.5f, 1.5f, 6, 9, 21, 43, "#29cce3"},
    {5, 3.0f, 2.0f, 7, 5, 20, 44, "#b378e4"},
}};
// The tier colours in tier order (icons colour armour and suits by tier with them).
inline constexpr std::array<std::string_view, 5> COLORS{PROFILES[0].color, PROFILES[1].color, PROFILES[2].color,
                                                        PROFILES[3].color, PROFILES[4].color};
inline constexpr std::string_view GOLD = "#e9ca80";       // guard and grip
inline constexpr std::string_view HIGHLIGHT = "#e9ffff";  // the light line down the blade

// Strikes against creatures forgive this much beyond the reach.
inline constexpr float CREATURE_REACH_MARGIN = 0.45f;
// The top tier is drawn taller still, on top of its size scale.
inline constexpr float TOP_TIER_HEIGHT_STRETCH = 1.35f;

// Grid to model space: one grid unit is 2.5 cm, the origin is the hilt's lower end.
inline constexpr float GRID_UNIT = 0.025f;
inline constexpr float GRID_ORIGIN_X = 32.0f;
inline constexpr float GRID_ORIGIN_Y = 52.0f;
// Depths (m): the blade spans +-BLADE_HALF_DEPTH; guard and grip are HILT_DEPTH deep;
// the highlights sit just proud of either face.
inline constexpr float BLADE_HALF_DEPTH = 0.035f;
inline constexpr float HILT_DEPTH = 0.1f;
inline constexpr float HIGHLIGHT_DEPTH = 0.036f;
inline constexpr float HIGHLIGHT_THICKNESS = 0.003f;
inline constexpr float ROUGHNESS = 0.65f;

constexpr int clamp_tier(int tier) { return std::clamp(tier, MIN_TIER, MAX_TIER); }

// The profile of a tier; tiers outside 1..5 take the nearest one.
constexpr const Profile& profile(int tier) { return PROFILES[clamp_tier(tier) - 1]; }

// Drawing-grid shapes (y downward), shared by the model and the sword icons.
struct GridPoint {
  float x, y;
};
struct GridRect {
  float left, top, right, bottom;
  constexpr float width() const { return right - left; }
  constexpr float height() const { return bottom - top; }
  constexpr GridPoint center() const { return {(left + right) * 0.5f, (top + bottom) * 0.5f}; }
};
struct Outline {
  // The blade's pentagon: bottom left, top of the left side, point, top of the right
  // side, bottom right. Straight sides run from the guard up to tip + 10.
  std::array<GridPoint, 5> blade;
  GridRect guard;      // the cross-guard bar, 5 units tall about y 44
  GridRect grip;       // 5 units wide, y 47 to 58
  GridRect highlight;  // 2 units wide, from 5 units below the point to y 39
};

constexpr Outline outline(const Profile& p) {
  const float l = GRID_ORIGIN_X - p.half_width, r = GRID_ORIGIN_X + p.half_width;
  const float shoulder = p.tip + 10.0f;
  return Outline{
      {{{l, 45.0f}, {l, shoulder}, {GRID_ORIGIN_X, float(p.tip)}, {r, shoulder}, {r, 45.0f}}},
      {float(p.guard_left), 41.5f, float(p.guard_right), 46.5f},
      {29.5f, 47.0f, 34.5f, 58.0f},
      {31.0f, p.tip + 5.0f, 33.0f, 39.0f},
  };
}
constexpr Outline outline(int tier) { return outline(profile(tier)); }

// The model root's scale: uniform by size_scale, the top tier stretched in height.
constexpr engine::Vec3 model_scale(int tier) {
  const Profile& p = profile(tier);
  const float height = p.tier == MAX_TIER ? p.size_scale * TOP_TIER_HEIGHT_STRETCH : p.size_scale;
  return {p.size_scale, height, p.size_scale};
}

// A grid point at depth z in model space: blade along +y, origin at the hilt's end.
constexpr engine::Vec3 point(float x, float y, float z) {
  return {(x - GRID_ORIGIN_X) * GRID_UNIT, (GRID_ORIGIN_Y - y) * GRID_UNIT, z};
}

// A lit, double-sided material of an "#rrggbb" colour (roughness 0.65).
std::shared_ptr<engine::StandardMaterial> material(std::string_view color);

// A box piece named `title` centred at `at` (model space) under root.
engine::MeshInstance3D* bar(engine::Node* root, std::string_view title, const engine::Vec3& at,
                            const engine::Vec3& size, std::string_view color);

// A new sword model "EquippedSword" of the tier (clamped), for the caller to add:
// "Blade", "Guard", "Grip" and two "BladeHighlight" strips.
std::unique_ptr<engine::Node3D> create(int tier);

}  // namespace game::sword_design
