// The outfit visual: the owned armour and suit drawn on the player character in
// the tier colours, rebuilt when the equipment, the suit, the tool or the
// character model changes.
#include <cmath>
#include <string>

#include "core/player.h"
#include "engine/render/image_io.h"
#include "island/daily_quests.h"
#include "island/progression_shop.h"

namespace game {

namespace {

using engine::Color;
using engine::Vec3;

// The pieces' sizes and heights are in the holder's units. This game's characters
// stand about 1.8 m with their feet at the player's origin and their shoulders
// near 1.2 m: at 1.0 the guards sit on the shoulders and the chest on the chest (a
// holder of 0.5 would hang the armour about the knees).
constexpr float kHolderScale = 1.0f;
constexpr const char* kVisualName = "OutfitVisual";

Color tier_colour(int tier) { return engine::color_hex(ProgressionShop::COLORS[std::clamp(tier, 1, 5) - 1]); }
Color darker(Color c, float by) { return c.lerp(Color(0, 0, 0, c.a), by).with_alpha(c.a); }
Color lighter(Color c, float by) { return c.lerp(Color(1, 1, 1, c.a), by).with_alpha(c.a); }

}  // namespace

std::string ProgressionShop::outfit_key() const {
  if (!game || !game->player) return {};
  std::string key;
  for (const auto& [kind, value] : game->equipment) key += kind + "=" + std::to_string(value) + ";";
  key += "suit=" + std::to_string(suit) + ";tool=" + game->tool + ";model=";
  key += std::to_string(game->player->character ? game->player->character->id() : engine::kInvalidObjectId);
  return key;
}

void ProgressionShop::sync_outfit() {
  Player* player = game ? game->player : nullptr;
  if (!player) return;
  auto* visual = outfit_id_ == engine::kInvalidObjectId
                     ? nullptr
                     : dynamic_cast<engine::Node3D*>(engine::object_db::get(outfit_id_));
  const std::string key = outfit_key();
  if (!visual || key != signature) {
    if (visual) visual->queue_free();
    signature = key;
    visual = build_outfit(*player);
    outfit_id_ = visual->id();
  }
  // It turns with the model and stays out of the first-person view.
  if (player->model) visual->set_rotation(Vec3(0.0f, player->model->rotation().y, 0.0f));
  visual->set_visible(player->camera_mode != 0);
}

engine::Node3D* ProgressionShop::build_outfit(Player& player) {
  auto* holder = player.add<engine::Node3D>(kVisualName);
  holder->set_scale(Vec3(kHolderScale));
  // The model faces -z: "in front" is toward -z.
  const auto armor_it = game->equipment.find("armor");
  const int a = std::clamp(armor_it == game->equipment.end() ? 0 : armor_it->second, 0, MAX_TIER);
  if (a > 0) {
    const Color c = tier_colour(a);
    const float fa = static_cast<float>(a);
    game->_piece(holder, {0.0f, 0.94f, -0.18f}, {0.44f + 0.025f * fa, 0.39f, 0.2f}, c, a == 1);
    for (float side : {-1.0f, 1.0f}) {
      game->_piece(holder, {0.2f * side, 0.38f, -0.12f}, {0.12f + 0.015f * fa, 0.3f, 0.13f}, darker(c, 0.15f),
                   a <= 2);
      game->_piece(holder, {0.4f * side, 1.12f, 0.0f}, {0.19f + 0.035f * fa, 0.15f + 0.025f * fa, 0.32f}, c, a <= 2);
      for (int k = 0; k < a - 2; ++k) {
        engine::Node3D* spike = game->_piece(holder, {(0.36f + 0.09f * float(k)) * side, 1.28f + 0.025f * float(k), 0.0f},
                                             {0.07f, 0.16f, 0.07f}, lighter(c, 0.25f));
        spike->set_rotation(Vec3(0.0f, 0.0f, -0.4f * side));
      }
    }
  }
  if (suit > 0) {
    const float fs = static_cast<float>(suit);
    game->_piece(holder, {0.0f, 0.85f, 0.3f}, {0.43f + 0.035f * fs, 0.5f + 0.06f * fs, 0.06f},
                 darker(tier_colour(suit), 0.25f));
  }
  // The daily quests' sunrise skin: a gold cape with a pale stripe, behind the back.
  if (game->daily_quests && game->daily_quests->skin_equipped) {
    game->_piece(holder, {0.0f, 0.9f, 0.23f}, {0.6f, 0.85f, 0.08f}, engine::color_hex("#e9b64b"));
    game->_piece(holder, {0.0f, 0.9f, 0.28f}, {0.12f, 0.75f, 0.02f}, engine::color_hex("#fff1ca"));
  }
  return holder;
}

}  // namespace game
