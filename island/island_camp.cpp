// The island's home camp: the design cards, the camp site, the visit to the camp
// and the walk that marks it visited.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/environment_art.h"
#include "core/player.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/format.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "interface/fantasy_ui.h"
#include "interface/item_icons.h"
#include "island/adventure_growth.h"
#include "island/progression_shop.h"
#include "island/camp_catalog.h"
#include "island/home_thumbnail.h"
#include "island/island_survival.h"

namespace game {

namespace {

using engine::Json;
using engine::Vec3;

// The first shelter's place in the camp frame (stage 0).
const Vec3 kFirstShelter(-4.0f, 0.0f, 0.0f);
constexpr float kCardWidth = 210.0f, kCardHeight = 76.0f, kBadge = 20.0f, kBadgeMargin = 4.0f;

std::string points_text(int points) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d points", points);
  return buf;
}

}  // namespace

std::optional<Vec3> IslandSurvival::built_camp_site() const {
  // The stored site means nothing until the first stage is built, so the level decides whether
  // there is one.
  if (camp_level_ <= 0) return std::nullopt;
  return auto_camp_site;
}

Vec3 IslandSurvival::unified_camp_site() const {
  // Once a custom site is set, the stored one counts; before that the default lies 8 units towards
  // -z from the survival camp. auto_upgrade_camp stores this result when it founds the camp.
  return custom_camp_site ? auto_camp_site : Survival::camp - Vec3(0.0f, 0.0f, 8.0f);
}

void IslandSurvival::visit_camp() {
  if (!game) return;
  if (camp_level_ <= 0) {
    explain("Choose a design, then tap BUILD to establish your camp.");
    return;
  }
  // Set here as well, so step_camp has nothing left to detect after a visit.
  home_visited_ = true;
  if (Player* p = game->player) {
    p->teleport(auto_camp_site + Vec3(0.0f, float(VISIT_LIFT), 0.0f));
    // Speed from before the jump would otherwise carry the player on from the arrival point.
    p->velocity = Vec3(0.0f);
    p->camera_mode = 1;
    p->pitch = float(VISIT_PITCH);
    // Facing the first shelter as the layout places it (the camp's turn aside).
    const Vec3 shelter = camp_catalog::apply_layout(camp_catalog::layout(selected_design), kFirstShelter);
    // The view direction is (-sin yaw, -cos yaw), so both parts are negated. A shelter at (-4, 0,
    // 0) gives a yaw of pi / 2, which looks along -x.
    p->yaw = std::atan2(-shelter.x, -shelter.z);
    p->_update_camera();
  }
  close_panel();
  // Ends a placement still in progress, so its preview and hidden nodes don't outlast the jump.
  cancel_placement();
  game->_menu_state();
  char buf[96];
  std::snprintf(buf, sizeof buf, "Your camp - level %d. Open Shop > Home & Design to upgrade.", camp_level_);
  game->tell(buf);
}

void IslandSurvival::step_camp() {
  // Once the camp is visited this returns at once, so the distance test and the save below happen
  // a single time per unvisited camp.
  if (!game || !game->player || camp_level_ <= 0 || home_visited_) return;
  const Vec3 at = game->player->global_position();
  if (std::hypot(at.x - auto_camp_site.x, at.z - auto_camp_site.z) > REACH_CAMP) return;
  home_visited_ = true;
  if (game->auto_save) game->save_game(false);
}

void IslandSurvival::refresh_design_picker() {
  const std::string chosen = camp_catalog::id(selected_design);
  bool offered = false;
  // Designs are compared by id, not by content, so an edited catalogue entry still matches the
  // saved choice.
  for (const Json& d : camp_designs) offered = offered || camp_catalog::id(d) == chosen;
  // A saved design stays on offer when the catalogue no longer has it.
  if (!offered && camp_catalog::valid_design(selected_design)) camp_designs.push_back(selected_design);
  // The design list is completed even when the panel is not built; the cards alone need it.
  if (!design_grid) return;
  for (const auto& c : design_grid->children()) c->queue_free();
  auto* grid = design_grid->add<engine::ui::GridContainer>("DesignCards", CARD_COLUMNS);
  // The old cards are merely queued for deletion and may still exist for a moment, so the new grid
  // is remembered by id and not searched by name.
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
    if (design_thumbnail) card->icon = design_thumbnail(d);
    auto* badge = card->add<engine::ui::TextureRect>("Affordability");
    badge->ignore_texture_size = true;
    // In the card's top-right corner, whatever width the grid gives the card.
    badge->set_custom_minimum_size(engine::Vec2(kBadge));
    badge->set_anchors_and_offsets_preset(engine::ui::LayoutPreset::TopRight, kBadgeMargin);
    // The card remembers its index, not its design, so camp_designs must keep its order while
    // these cards exist. Appending at the end is fine.
    card->pressed.connect([this, i] { choose_design(i); });
    if (game) card->add<HomeThumbnail>("Thumbnail")->setup(*game, d);
  }
  // Badges and the disabled state are set here, in the same method that later refreshes them when
  // the points change.
  update_design_cards(points);
}

void IslandSurvival::update_design_cards(int points) {
  auto* grid = engine::node_by_id<engine::ui::GridContainer>(design_cards_);
  if (!grid) return;
  const std::string chosen = camp_catalog::id(selected_design);
  std::size_t i = 0;
  for (const auto& c : grid->children()) {
    auto* card = dynamic_cast<engine::ui::Button*>(c.get());
    // Cards and designs are matched by order. A child that is not a button is skipped without
    // using up a design.
    if (!card || i >= camp_designs.size()) continue;
    const Json& d = camp_designs[i++];
    const bool affordable = points >= camp_catalog::cost(d, 0);
    // The design of a built camp cannot be bought again. Before the camp is built, the chosen card
    // stays usable, so a cancelled placement can be started anew. With 30 points, a design costing
    // 50 is disabled and shows the lock.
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
  // Stays chosen even if the placement is cancelled; stage_price and auto_piece read it from here
  // on.
  selected_design = camp_designs[index];
  build_feedback.clear();
  start_placement("home", true);
}

}  // namespace game

// Stages ------------------------------------------------------------------------------

namespace game {

namespace {

using engine::Json;
using engine::Vec3;

constexpr double kQuarter = 1.5707963267948966;

double planar(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// An offset of the camp frame turned about the vertical axis as a node turns.
Vec3 turned(const Vec3& offset, double turn) { return engine::basis_from_euler(Vec3(0.0f, float(turn), 0.0f)) * offset; }

}  // namespace

// The level is also the index of the next stage: level 0 pays for stage 0. A complete camp at
// level 3 still gets the price of stage 2, so callers must test for completion themselves.
int IslandSurvival::stage_price() const { return camp_catalog::cost(selected_design, std::min(camp_level_, 2)); }

bool IslandSurvival::is_home_piece(const BuildingRecord& r) const {
  // Both tests are needed: the radius keeps out camp pieces elsewhere, and the flag keeps out the
  // player's own pieces near the home.
  return r.camp_piece() && planar(r.position(), auto_camp_site) < HOME_RADIUS;
}

// Takes an offset in the camp's own frame: the layout is applied first, then the camp's turn, then
// the site is added. A turn of pi / 2 takes a laid-out offset of (-4, 0, 0) to (0, 0, 4). No
// placement rule is checked and no material is paid; auto_upgrade_camp does the checking and
// charging for the stage.
void IslandSurvival::auto_piece(const std::string& kind, const Vec3& offset, double piece_angle) {
  const Vec3 placed = camp_catalog::apply_layout(camp_catalog::layout(selected_design), Vec3(offset.x, 0.0f, offset.z));
  BuildingRecord r;
  r.kind = kind;
  r.set_position(auto_camp_site + turned(placed, camp_rotation_));
  r.angle = piece_angle + camp_rotation_;
  r.color = camp_catalog::color(selected_design);
  add_building(std::move(r));
}

void IslandSurvival::auto_shelter(const Vec3& offset) {
  auto_piece("foundation", offset);
  auto_piece("roof", offset);
  // Three walls on the back and both sides. The +z side stays open, where the roof has its posts.
  // With the foundation and the roof a shelter takes five pieces.
  for (double a : {0.0, kQuarter, -kQuarter}) auto_piece("wall", offset, a);
}

void IslandSurvival::build_camp_stage(int stage) {
  // A stage outside 0 to 2 is drawn into that range, so a larger number builds the last stage.
  switch (std::clamp(stage, 0, 2)) {
    case 0:
      // The same offset as kFirstShelter, which visit_camp uses to face the shelter; change the
      // two together.
      auto_shelter(Vec3(-4.0f, 0.0f, 0.0f));
      break;
    case 1:
      auto_piece("campfire", Vec3(2.0f, 0.0f, 4.0f));
      auto_piece("well", Vec3(5.0f, 0.0f, 0.0f));
      break;
    default: {
      // A farm bought through the camp editor stands already.
      bool farm = false;
      // Farms away from the home don't count, so they don't keep the camp from getting its own.
      for (const BuildingRecord& r : buildings) farm = farm || (r.kind == "farm" && is_home_piece(r));
      if (!farm) auto_piece("farm", Vec3(4.0f, 0.0f, -5.0f));
      auto_shelter(Vec3(-4.0f, 0.0f, -5.0f));
      break;
    }
  }
}

// Call after the plot is added and auto_camp_site is set: the ground is rebuilt from the plots,
// and the rocks are cleared around the stored site.
void IslandSurvival::prepare_unified_camp() {
  if (EnvironmentArt* art = game ? game->terrain() : nullptr) art->rebuild_ground();
  put_away_camp_rocks();
}

void IslandSurvival::put_away_camp_rocks() {
  engine::SceneTree* t = tree();
  if (!t) return;
  for (engine::Node* n : t->get_nodes_in_group("solid_rocks")) {
    auto* body = dynamic_cast<engine::CollisionObject3D*>(n);
    if (!body || planar(body->global_position(), auto_camp_site) >= ROCK_CLEARING) continue;
    // Hiding the rock alone would leave an invisible obstacle, so its collision is switched off as
    // well. The visible node is the body's parent.
    body->set_collision_layer(0);
    body->set_collision_mask(0);
    if (auto* mesh = dynamic_cast<engine::Node3D*>(body->parent())) mesh->hide();
  }
}

// Every refusal comes before the first change, so a false result leaves points, pieces and plots
// as they were.
bool IslandSurvival::auto_upgrade_camp() {
  if (camp_level_ >= 3) {
    explain("Your camp is complete!");
    return false;
  }
  const int price = stage_price();
  const int points = game ? game->progression_points() : 0;
  if (points < price) {
    // With a price of 50 and 30 points this asks for 20 more.
    explain(engine::text::format("Need %d more points. Mine gold or precious gems, then tap again.", price - points));
    return false;
  }
  // Room for CAMP_PIECES is demanded whichever stage is next. Founding the camp also needs a free
  // plot, while later stages reuse the one it has.
  if (int(buildings.size()) + CAMP_PIECES > MAX_BUILDINGS || (camp_level_ == 0 && int(plots.size()) >= MAX_PLOTS)) {
    explain("Camp building limit reached. Your points were kept.");
    return false;
  }
  if (camp_level_ == 0) {
    // Fixed before anything is built, because the plot, the rock clearing and the position of each
    // piece are taken from it.
    if (!custom_camp_site) auto_camp_site = unified_camp_site();
    add_plot(auto_camp_site);
    prepare_unified_camp();
  }
  // Uses the level before it is raised, so level 0 builds stage 0.
  build_camp_stage(camp_level_);
  if (price > 0 && game && game->progression) game->progression->spend_points(price);
  // Has to come before visit_camp, which turns the player away while the level is 0.
  ++camp_level_;
  explain(engine::text::format("Camp level %d established! Welcome to your camp.", camp_level_));
  effect(auto_camp_site, engine::text::format("CAMP LEVEL %d", camp_level_), "build");
  visit_camp();
  refresh_design_picker();
  if (game && game->auto_save) game->save_game(false);
  return true;
}

// Applies the move without checking any rule, so the caller must have accepted the point. The new
// heading is taken from the current placement angle.
bool IslandSurvival::relocate_home(const Vec3& point) {
  // A copy, because the loop measures each piece from the old site and the member is overwritten
  // afterwards.
  const Vec3 old_site = auto_camp_site;
  // The angle is the camp's new heading, not a change; pieces are turned by the difference. From
  // pi / 2 to pi they turn by pi / 2.
  const double turn = angle - camp_rotation_;
  for (std::size_t i = 0; i < buildings.size(); ++i) {
    BuildingRecord& r = buildings[i];
    if (!r.camp_piece() || planar(r.position(), old_site) >= HOME_RADIUS) continue;
    // Each piece swings around the old site and is then carried to the new one, so the camp keeps
    // its shape and the heights between its pieces.
    r.set_position(point + turned(r.position() - old_site, turn));
    r.angle += turn;
    // The existing node is moved instead of redrawn. A record whose node is gone is still updated.
    if (engine::Node3D* node = building_node(i)) {
      node->set_position(r.position());
      node->set_rotation_y(float(r.angle));
    }
  }
  auto_camp_site = point;
  camp_rotation_ = angle;
  custom_camp_site = true;
  // One plot per site: turning the camp on its own site, or coming back to an old
  // one, must not pile plots up (the old site's plot stays).
  bool has_plot = false;
  for (const LevelPlot& p : plots) has_plot = has_plot || std::hypot(p.x - point.x, p.z - point.z) < SAME_PLOT;
  if (!has_plot) add_plot(point);
  // Runs after the site has changed, since the rocks are cleared around auto_camp_site.
  prepare_unified_camp();
  if (game && game->adventure) game->adventure->rebuild_camp();
  // Also shows the nodes hidden for the move, which by now stand in their new places.
  cancel_placement();
  if (game && game->auto_save) game->save_game(false);
  if (game) game->tell("Home moved.");
  return true;
}

}  // namespace game

// The island panel's camp rows -------------------------------------------------------------

namespace game {

void IslandSurvival::build_camp_rows() {
  if (!rows) return;
  namespace ui = engine::ui;
  auto* cards = rows->add<ui::VBoxContainer>("Designs");
  // The container is added first and filled at the end, so the cards stay above the buttons
  // whenever refresh_design_picker rebuilds them.
  design_grid = cards;
  // The camp editor's floor cards go here.
  rows->add<ui::VBoxContainer>("FloorCards");
  auto button = [&](const char* name, const char* text) {
    auto* b = rows->add<ui::Button>(name, text);
    FantasyUi::decorate(*b);
    b->set_custom_minimum_size(engine::Vec2(0.0f, 56.0f));
    return b;
  };
  // Starts without text; refresh_camp_rows writes it from the camp's level and price.
  upgrade_button_ = button("UpgradeCamp", "");
  upgrade_button_->icon_max_width = 36.0f;
  upgrade_button_->pressed.connect(id(), [this] { auto_upgrade_camp(); });
  move_button_ = button("MoveHome", "Move");
  move_button_->pressed.connect(id(), [this] { start_placement("move_home", true); });
  visit_button_ = button("VisitCamp", "GO TO CAMP / FORGE - FREE");
  visit_button_->pressed.connect(id(), [this] { visit_camp(); });
  auto* help = FantasyUi::label(rows, "Select a home. Drag to position. Place to confirm.", 15);
  help->autowrap = true;
  refresh_design_picker();
  refresh_camp_rows();
}

void IslandSurvival::refresh_camp_rows() {
  const int points = game ? game->progression_points() : 0;
  update_design_cards(points);
  // The three buttons are created together, so testing one covers them all. The design cards above
  // have their own check.
  if (!upgrade_button_) return;
  const bool built = camp_level_ > 0;
  upgrade_button_->set_visible(built);
  move_button_->set_visible(built);
  visit_button_->set_visible(built);
  const int price = stage_price();
  const bool affordable = points >= price;
  upgrade_button_->icon = item_icons::purchase_icon("roof", affordable && camp_level_ < 3);
  // Disabled for either reason, a complete camp or too few points; the text below tells the player
  // which.
  upgrade_button_->set_disabled(camp_level_ >= 3 || !affordable);
  if (camp_level_ >= 3) {
    upgrade_button_->set_text("CAMP COMPLETE");
    return;
  }
  // Level 1 offers the campfire and the well, level 2 the farm and the second shelter. At level 0
  // the button is hidden, so its text is not seen.
  std::string text = std::string("UPGRADE: ") +
                     (camp_level_ <= 1 ? "Upgrade: campfire + well" : "Upgrade: farm + second shelter") +
                     engine::text::format("\nSpend %d adventure points", price);
  if (!affordable) text += engine::text::format(" - Need %d more", price - points);
  upgrade_button_->set_text(std::move(text));
}

}  // namespace game
