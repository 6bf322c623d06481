#pragma once
// The five minerals the whole game mines: their kinds, model assets and the
// progression points each unit pays. Kinds outside the catalogue (wood, herb,
// hide...) get the fallbacks of the queries below.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace game::ore_catalog {

// In catalogue order; the streamed world draws its deposits from this list.
inline constexpr std::array<std::string_view, 5> TYPES{"gold", "diamond", "ruby", "sapphire", "jade"};
// Model asset and points per unit, index for index with TYPES.
inline constexpr std::array<std::string_view, 5> ASSETS{"GoldVein", "DiamondVein", "RubyVein", "SapphireVein",
                                                        "JadeVein"};
inline constexpr std::array<int, 5> POINTS{8, 13, 11, 10, 10};
// The minerals of the starter cave (and of the online region's deposits).
inline constexpr std::array<std::string_view, 3> STARTER_TYPES{"gold", "diamond", "ruby"};

// Where the model assets lie: one file per asset name.
inline constexpr std::string_view MODEL_DIR = "assets/models/world/";
inline constexpr std::string_view MODEL_EXTENSION = ".glb";

// Index of the kind in TYPES, or TYPES.size() for any other kind.
constexpr std::size_t index_of(std::string_view kind) {
  for (std::size_t i = 0; i < TYPES.size(); ++i)
    if (TYPES[i] == kind) return i;
  return TYPES.size();
}

constexpr bool is_mineral(std::string_view kind) { return index_of(kind) < TYPES.size(); }

// The kind's model asset name; "GoldVein" for any other kind.
constexpr std::string_view asset(std::string_view kind) {
  std::size_t i = index_of(kind);
  return i < TYPES.size() ? ASSETS[i] : ASSETS[0];
}

// Points per unit; 1 for anything that is not a mineral.
constexpr int points(std::string_view kind) {
  std::size_t i = index_of(kind);
  return i < TYPES.size() ? POINTS[i] : 1;
}

// Game data path of a model asset, e.g. "assets/models/world/GoldVein.glb".
std::string model_path(std::string_view asset_name);

}  // namespace game::ore_catalog
