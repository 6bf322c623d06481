// The forge: its recipes, their cost by rank, crafting at the workbench and the
// celebration that follows; and the starter chapter, finished at the workbench.
#include <algorithm>
#include <cctype>

#include "core/player.h"
#include "core/survival.h"
#include "engine/render/image_io.h"
#include "engine/render/label3d.h"

namespace game {

namespace {

constexpr float kForgeReach = 3.0f;
constexpr double kCampfireForgeReach = 4.0;
constexpr int kCampfireForgeLevel = 2;
constexpr int kRankLimit = 5;
constexpr double kCraftXp = 5.0;
constexpr double kCelebrationCooldown = 1.5;
constexpr double kSwingSeconds = 0.35;

const Recipe* find_recipe(std::string_view name) {
  for (const Recipe& r : Survival::RECIPES)
    if (name == r.name) return &r;
  return nullptr;
}

// Equipment recipes are the keys of the controller's equipment.
bool is_equipment(std::string_view name) { return name == "pickaxe" || name == "sword" || name == "armor"; }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The floating text of an upgrade, which also times the rest of the celebration:
// a burst over the workbench, then a second swing with a burst over the player,
// then it rises, fades and goes.
class UpgradeText : public engine::Label3D {
  VM_NODE_CLASS(UpgradeText)
public:
  static constexpr double WORKBENCH_BURST = 0.3;
  static constexpr double SECOND_SWING = 0.6;
  static constexpr double RISE_SECONDS = 0.8;
  static constexpr double FADE_SECONDS = 0.4;
  static constexpr float RISE = 0.8f;

  UpgradeText(std::string text, const engine::Vec3& at) : engine::Label3D("UpgradeText", std::move(text)), start_(at) {
    font_size = 40;
    modulate = engine::color_hex("#ffd68b");
    billboard = true;
    no_depth_test = true;
    set_position(at);
  }

protected:
  UpgradeText(const UpgradeText&) = default;
  void _ready() override { set_process(true); }
  void _process(double delta) override {
    const double before = clock_;
    clock_ += delta;
    auto* game = dynamic_cast<Survival*>(parent());
    if (game && before < WORKBENCH_BURST && clock_ >= WORKBENCH_BURST)
      game->_burst(Survival::camp + engine::Vec3(0.0f, 1.0f, 0.0f), engine::color_hex("#ffbe59"));
    if (game && before < SECOND_SWING && clock_ >= SECOND_SWING) {
      if (game->player) {
        game->player->play_action(true);
        game->_burst(game->player->global_position() + engine::Vec3(0.0f, 1.0f, 0.0f), engine::color_hex("#ffd98c"));
      }
      game->swing_time = kSwingSeconds;
    }
    const double rising = std::clamp((clock_ - SECOND_SWING) / RISE_SECONDS, 0.0, 1.0);
    set_position(start_ + engine::Vec3(0.0f, static_cast<float>(rising) * RISE, 0.0f));
    const double fading = std::clamp((clock_ - SECOND_SWING - RISE_SECONDS) / FADE_SECONDS, 0.0, 1.0);
    modulate.a = static_cast<float>(1.0 - fading);
    if (fading >= 1.0) queue_free();
  }

private:
  engine::Vec3 start_;
  double clock_ = 0.0;
};

}  // namespace

bool Survival::at_forge() const {
  if (!player) return false;
  const engine::Vec3 at = player->global_position();
  if (glm::distance(at, camp) <= kForgeReach) return true;
  // A visited home's campfire, once the camp has grown to level 2.
  const IslandQueries* isle = island_layer();
  return isle && isle->camp_level() >= kCampfireForgeLevel && isle->home_visited() &&
         isle->near_building("campfire", at, kCampfireForgeReach);
}

int Survival::recipe_rank(std::string_view recipe) const {
  if (recipe == "sword") return highest_owned_sword();
  if (!is_equipment(recipe)) return -1;
  auto it = equipment.find(std::string(recipe));
  return it == equipment.end() ? 0 : std::clamp(it->second, 0, kRankLimit);
}

std::vector<std::pair<std::string, int>> Survival::recipe_cost(std::string_view recipe) const {
  std::vector<std::pair<std::string, int>> out;
  const Recipe* r = find_recipe(recipe);
  if (!r) return out;
  const int multiplier = std::max(1, is_equipment(recipe) ? recipe_rank(recipe) : 1);
  for (int i = 0; i < r->parts; ++i) out.emplace_back(r->cost[i].kind, r->cost[i].amount * multiplier);
  return out;
}

bool Survival::craft(const std::string& recipe) {
  // 1.
  if (!find_recipe(recipe) || !at_forge()) {
    tell("Use the workbench at camp.");
    return false;
  }
  // 2.
  if (recipe == "shelter" && shelter_built) {
    tell("Your shelter is already built.");
    return false;
  }
  // 3. The forge shows a finished recipe as completed; nothing to say here.
  if (is_equipment(recipe) && recipe_rank(recipe) >= kRankLimit) return false;
  // 4.
  const auto cost = recipe_cost(recipe);
  for (const auto& [kind, amount] : cost)
    if (inventory[kind] < amount) {
      tell("Not enough resources for " + recipe);
      return false;
    }
  // 5.
  for (const auto& [kind, amount] : cost) inventory[kind] -= amount;
  // 6. A forged sword is one above the highest owned, whatever is equipped now.
  if (recipe == "sword") {
    const int tier = highest_owned_sword() + 1;
    equipment["sword"] = tier;
    if (ProgressionBalance* shop = balance_.get()) shop->add_owned_sword(tier);
  } else if (is_equipment(recipe)) {
    equipment[recipe] = recipe_rank(recipe) + 1;
  } else if (recipe == "shelter") {
    shelter_built = true;
    if (shelter) shelter->show();
  } else {
    ++inventory["medicine"];
  }
  // 7, 8.
  xp["survival"] += kCraftXp;
  tell("Crafted: " + recipe);
  // 9.
  show_upgrade(recipe);
  // 10.
  _refresh_ui();
  if (auto_save) save_game(false);
  return true;
}

void Survival::show_upgrade(const std::string& recipe) {
  // 1.
  if (IslandQueries* isle = island_layer(); isle && player) isle->effect(player->global_position(), "UPGRADED", "build");
  // 2.
  if (craft_panel) craft_panel->close_panel();
  _menu_state();
  // 3. Every action waits while the celebration plays.
  cooldown = kCelebrationCooldown;
  if (player) player->play_action(true);
  swing_time = kSwingSeconds;
  // 4, 5.
  const engine::Vec3 above = (player ? player->global_position() : camp) + engine::Vec3(0.0f, 2.6f, 0.0f);
  add_child(std::make_unique<UpgradeText>(upper(recipe) + (is_equipment(recipe) ? " UPGRADED" : " CRAFTED"), above));
}

// The starter chapter ----------------------------------------------------------------------

bool Survival::finish_chapter() {
  // 1. Only the camp workbench finishes it, not a home campfire.
  if (chapter_complete || !player || glm::distance(player->global_position(), camp) > kForgeReach) return false;
  // 2.
  auto mined = [this](const char* kind) {
    auto it = quest_mined.find(kind);
    return it != quest_mined.end() && it->second;
  };
  auto sword = equipment.find("sword");
  if (!mined("gold") || !mined("diamond") || !mined("ruby") || sword == equipment.end() || sword->second < 2 ||
      boars_defeated < 1 || !shelter_built)
    return false;
  // 3. The presentation shows the chapter card on its next frame.
  chapter_complete = true;
  if (auto_save) save_game(false);
  return true;
}

}  // namespace game
