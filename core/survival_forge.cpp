// The forge's recipes, their cost by rank and crafting at the workbench.
#include <algorithm>

#include "core/player.h"
#include "core/survival.h"

namespace game {

namespace {

const Recipe* find_recipe(std::string_view name) {
  for (const Recipe& r : Survival::RECIPES)
    if (name == r.name) return &r;
  return nullptr;
}

bool is_equipment(std::string_view name) { return name == "pickaxe" || name == "sword" || name == "armor"; }

}  // namespace

int Survival::recipe_rank(std::string_view recipe) const {
  if (recipe == "sword") return sword_rank();
  if (!is_equipment(recipe)) return -1;
  auto it = equipment.find(std::string(recipe));
  return it == equipment.end() ? 0 : std::clamp(it->second, 0, 5);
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
  // 3.
  if (is_equipment(recipe) && recipe_rank(recipe) >= 5) return false;
  // 4.
  const auto cost = recipe_cost(recipe);
  for (const auto& [kind, amount] : cost)
    if (inventory[kind] < amount) {
      tell("Not enough resources for " + recipe);
      return false;
    }
  // 5.
  for (const auto& [kind, amount] : cost) inventory[kind] -= amount;
  // 6. Without the shop the equipped sword is the highest owned one.
  if (recipe == "sword")
    equipment["sword"] = sword_rank() + 1;
  else if (is_equipment(recipe))
    equipment[recipe] = recipe_rank(recipe) + 1;
  else if (recipe == "shelter") {
    shelter_built = true;
    if (shelter) shelter->show();
  } else {
    ++inventory["medicine"];
  }
  // 7, 8.
  xp["survival"] += 5.0;
  tell("Crafted: " + recipe);
  // 9.
  show_upgrade(recipe);
  // 10.
  _refresh_ui();
  if (auto_save) save_game(false);
  return true;
}

void Survival::show_upgrade(const std::string& /*recipe*/) {
  // The forge closes and every action waits while the celebration plays; its
  // effects, sparks and floating text come with the island layer and the renderer.
  if (craft_panel) craft_panel->close_panel();
  _menu_state();
  cooldown = 1.5;
  swing_time = 0.35;
  if (player) player->play_action(true);
}

}  // namespace game
