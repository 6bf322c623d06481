// The island's home camp: the design cards, the camp site, the visit to the camp
// and the walk that marks it visited.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/player.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "interface/fantasy_ui.h"
#include "interface/item_icons.h"
#include "island/camp_catalog.h"
#include "island/island_survival.h"

namespace game {

namespace {

using engine::Json;
using engine::Vec3;

// The first shelter's place in the camp frame (stage 0).
const Vec3 kFirstShelter(-4.0f, 0.0f, 0.0f);
constexpr float kCardWidth = 150.0f, kCardHeight = 64.0f, kBadge = 22.0f;

std::string points_text(int points) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d points", points);
  return buf;
}

}  // namespace

std::optional<Vec3> IslandSurvival::built_camp_site() const {
  if (camp_level_ <= 0) return std::nullopt;
  return auto_camp_site;
}

Vec3 IslandSurvival::unified_camp_site() const {
  return custom_camp_site ? auto_camp_site : Survival::camp - Vec3(0.0f, 0.0f, 8.0f);
}

void IslandSurvival::visit_camp() {
  if (!game) return;
  if (camp_level_ <= 0) {
    game->tell("Choose a design, then tap BUILD to establish your camp.");
    return;
  }
  home_visited_ = true;
  if (Player* p = game->player) {
    p->teleport(auto_camp_site + Vec3(0.0f, float(VISIT_LIFT), 0.0f));
    p->velocity = Vec3(0.0f);
    p->camera_mode = 1;
    p->pitch = float(VISIT_PITCH);
    // Facing the first shelter as the layout places it (the camp's turn aside).
    const Vec3 shelter = camp_catalog::apply_layout(camp_catalog::layout(selected_design), kFirstShelter);
    p->yaw = std::atan2(-shelter.x, -shelter.z);
    p->_update_camera();
  }
  game->_menu_state();
  char buf[96];
  std::snprintf(buf, sizeof buf, "Your camp - level %d. Open Shop > Home & Design to upgrade.", camp_level_);
  game->tell(buf);
}

void IslandSurvival::step_camp() {
  if (!game || !game->player || camp_level_ <= 0 || home_visited_) return;
  const Vec3 at = game->player->global_position();
  if (std::hypot(at.x - auto_camp_site.x, at.z - auto_camp_site.z) > REACH_CAMP) return;
  home_visited_ = true;
  if (game->auto_save) game->save_game(false);
}

void IslandSurvival::refresh_design_picker() {
  const std::string chosen = camp_catalog::id(selected_design);
  bool offered = false;
  for (const Json& d : camp_designs) offered = offered || camp_catalog::id(d) == chosen;
  // A saved design stays on offer when the catalogue no longer has it.
  if (!offered && camp_catalog::valid_design(selected_design)) camp_designs.push_back(selected_design);
  if (!design_grid) return;
  for (const auto& c : design_grid->children()) c->queue_free();
  auto* grid = design_grid->add<engine::ui::GridContainer>("DesignCards", CARD_COLUMNS);
  design_cards_ = grid->id();
  const int points = game ? game->progression_points() : 0;
  for (std::size_t i = 0; i < camp_designs.size(); ++i) {
    const Json& d = camp_designs[i];
    const int price = camp_catalog::cost(d, 0);
    auto* card = grid->add<engine::ui::Button>("Design_" + camp_catalog::id(d),
                                               camp_catalog::name(d) + "\n" + points_text(price));
    FantasyUi::decorate(*card);
    card->set_custom_minimum_size(engine::Vec2(kCardWidth, kCardHeight));
    card->icon_max_width = 40.0f;
    auto* badge = card->add<engine::ui::TextureRect>("Affordability");
    badge->ignore_texture_size = true;
    badge->set_position(engine::Vec2(kCardWidth - kBadge - 4.0f, 4.0f));
    badge->set_size(engine::Vec2(kBadge));
    card->pressed.connect([this, i] { choose_design(i); });
  }
  update_design_cards(points);
}

void IslandSurvival::update_design_cards(int points) {
  auto* grid = engine::node_by_id<engine::ui::GridContainer>(design_cards_);
  if (!grid) return;
  const std::string chosen = camp_catalog::id(selected_design);
  std::size_t i = 0;
  for (const auto& c : grid->children()) {
    auto* card = dynamic_cast<engine::ui::Button*>(c.get());
    if (!card || i >= camp_designs.size()) continue;
    const Json& d = camp_designs[i++];
    const bool affordable = points >= camp_catalog::cost(d, 0);
    card->set_disabled((camp_level_ > 0 && camp_catalog::id(d) == chosen) || !affordable);
    if (auto* badge = card->find_child_of<engine::ui::TextureRect>("Affordability", false))
      badge->texture = item_icons::get_icon(affordable ? "unlocked" : "locked");
  }
}

void IslandSurvival::choose_design(std::size_t index) {
  if (index >= camp_designs.size()) return;
  if (camp_level_ > 0) {
    // Switching a built camp's design is the camp editor's purchase.
    if (on_switch_design) on_switch_design(camp_designs[index]);
    return;
  }
  selected_design = camp_designs[index];
  if (on_home_chosen) on_home_chosen();
}

}  // namespace game
