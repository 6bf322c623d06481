#pragma once
// The game's small square pictures for items, skills, building pieces and touch
// actions. Each icon is vector art on a 64 x 64 canvas, rasterised once into a
// 64 x 64 texture and then handed to every later caller: the cache lives for the
// whole run and never drops an entry, so asking for an icon inside per-frame
// drawing costs one lookup.
//
// Kinds are the game's own names ("planks", "sword", "HEAL", ...); aliases share a
// drawing ("combat" and "ATTACK" are the sword, "TOOL" is the pickaxe) and a kind
// without a drawing gets the fallback: two crossing pale-gold bars. Tiers 1 to 5
// colour the sword family, "armor" and "suit" with the sword tier colours.
//
// Main thread only, like the rest of the interface.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/texture.h"

namespace game::item_icons {

constexpr int SIZE = 64;
// The padlock badge of purchase icons: its side and its top-left corner.
constexpr int BADGE_SIZE = 28;
constexpr int BADGE_AT = 36;

// The blade colour of a sword tier, "#rrggbb"; tiers below 1 take tier 1's, above 5 tier 5's.
std::string_view tier_color(int tier);

// The 64 x 64 icon of `kind`. `tier` matters to the sword family, "armor" and
// "suit"; `control` only to the sword family, which then fills the whole icon (a
// button face) instead of standing at its size in the world (a display).
std::shared_ptr<engine::Texture> get_icon(std::string_view kind, int tier = 1, bool control = false);

// The icon of `kind` (tier 1, display form) with a padlock in its lower-right
// corner: open and green when `affordable`, closed and tan otherwise.
std::shared_ptr<engine::Texture> purchase_icon(std::string_view kind, bool affordable);

// Every kind with a drawing of its own, aliases included, in catalogue order.
const std::vector<std::string_view>& kinds();
// The SVG document that get_icon rasterises for these arguments.
std::string svg(std::string_view kind, int tier = 1, bool control = false);

}  // namespace game::item_icons
