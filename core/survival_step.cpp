// The controller's fixed step.
#include <algorithm>

#include "core/player.h"
#include "core/survival.h"
#include "engine/scene/scene_tree.h"

namespace game {

namespace {
void count_down(double& value, double delta) { value = std::max(0.0, value - delta); }
// Sums of 1/60 s ticks fall a hair short of whole seconds; the intervals count as
// reached within this margin.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

void Survival::_physics_process(double delta) {
  // 1.
  count_down(respawn_protection, delta);
  count_down(cooldown, delta);
  count_down(combo_window, delta);
  count_down(message_time, delta);
  // 2.
  weather_time += delta;
  // 3. Pines grow whether or not a menu is open.
  step_planted_pines(delta);
  // 4.
  count_down(swing_time, delta);
  // 5. A menu stops the play clock and the free-play steps.
  const bool locked = player && player->controls_locked;
  if (locked) {
    weather_time -= delta;
  } else {
    auto_gather();
    update_mining_tool();
    step_raptor(delta);
    warmth = 100.0;
    survival_timer += delta;
    if (survival_timer + kTimeEpsilon >= 5.0) {
      survival_timer = 0.0;
      xp["survival"] += 1.0;
    }
    if (player && tree()->input().is_action_pressed("sprint") && glm::length(player->velocity) > 5.0f)
      xp["stamina"] += 0.5 * delta;
  }
  weather_time = std::clamp(weather_time, 0.0, save_document::MAX_PLAY_CLOCK);
  // 6. Stamina regeneration.
  if (player) {
    const double base = 16.0 + std::min(8, level("stamina") - 1) + expedition_stamina_bonus();
    player->stamina_regen = static_cast<float>(base * recovery_factor());
  }
  // 7.
  step_health_recovery(delta);
  // 8.
  update_weather();
  // 9.
  sync_held_tool();
  // 10. The 30-second save; the timer runs on while auto-save is off.
  save_timer += delta;
  if (auto_save && save_timer + kTimeEpsilon >= AUTO_SAVE_INTERVAL) {
    save_timer = 0.0;
    save_game(false);
  }
  // 11.
  write_hud_lines();
  // 12. Walking away from the forge closes it.
  if (craft_panel && craft_panel->panel_open() && !at_forge()) {
    craft_panel->close_panel();
    _menu_state();
  }
}

}  // namespace game
