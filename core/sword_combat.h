#pragma once
// The sword in motion: the held sword's orientation through a swing of the
// three-step combo, and the fading slash trail drawn at every swing. No instance.
#include <algorithm>
#include <array>
#include <string_view>

#include "engine/math/transform.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/scene/node.h"

namespace game {
class Survival;
}

namespace game::sword_combat {

inline constexpr int COMBO_STEPS = 3;
// A swing lasts this long; a swing within the window of the last continues the combo.
inline constexpr double SWING_SECONDS = 0.35;
inline constexpr double COMBO_WINDOW = 1.15;

// The sweep runs from -SWEEP to +SWEEP (reversed on step 1), eased, and is complete at
// SWEEP_DONE of the swing.
inline constexpr float SWEEP = 1.25f;
inline constexpr float SWEEP_DONE = 0.85f;
// Roll of the swing plane by combo step; step 2 is a steep overhead cut.
inline constexpr std::array<float, COMBO_STEPS> TILTS{-0.35f, 0.35f, 1.05f};

// The slash trail: a band of arc segments between two radii about the player.
inline constexpr const char* SLASH_NAME = "SwordSlash";
inline constexpr std::array<std::string_view, COMBO_STEPS> SLASH_COLORS{"#81eaff", "#c8a0ff", "#ffd477"};
inline constexpr int SLASH_SEGMENTS = 24;
inline constexpr float SLASH_INNER_RADIUS = 1.2f;
inline constexpr float SLASH_OUTER_RADIUS = 1.8f;
inline constexpr float SLASH_HEIGHT = 1.15f;  // above the player's origin
inline constexpr float SLASH_OPACITY = 0.7f;  // at the start of the fade
inline constexpr double SLASH_FADE_SECONDS = 0.28;

// Combo steps outside 0..2 take the nearest one.
constexpr int clamp_step(int step) { return std::clamp(step, 0, COMBO_STEPS - 1); }

// The step of the next swing: the one after `step` (-1 before the first swing) while
// the combo window is still open, else 0.
constexpr int next_step(int step, double window_left) {
  return window_left > 0.0 && step >= 0 ? (clamp_step(step) + 1) % COMBO_STEPS : 0;
}

// Swing progress 0..1 from the swing time left.
constexpr double swing_progress(double swing_time_left) {
  return 1.0 - std::clamp(swing_time_left / SWING_SECONDS, 0.0, 1.0);
}

// The sweep angle (rad) at a point of the swing.
float sweep(int step, double progress);

// The roll of the swing plane about the forward axis (0, 0, -1) by the step's tilt.
engine::Mat3 tilt_basis(int step);

// Orientation of the held sword: turned by yaw, rolled by the step's tilt, swept
// about the vertical, and laid forward (the blade points along +y in the model).
engine::Mat3 pose(int step, double progress, double yaw);

// The slash trail of a swing at `position` (the trail's centre, in root's frame)
// facing `yaw`: a "SwordSlash" mesh under root that fades out and then frees itself.
// Null without a root.
engine::MeshInstance3D* slash(engine::Node* root, const engine::Vec3& position, float yaw, int step);

// The same around the game's player, under the main scene root, raised to sword
// height. Null without a player or a scene root.
engine::MeshInstance3D* slash(Survival& game, int step);

}  // namespace game::sword_combat
