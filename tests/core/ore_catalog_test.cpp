/*
 * Checks the ore lookups by kind name: whether a kind is a mineral, which model stands for it, its
 * points and its model path. One table drives the first test, and the list test pins the order
 * that the starter list shares with the full one.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ore_catalog.h"

namespace oc = game::ore_catalog;

TEST(OreCatalog, KindsAssetsAndPoints) {
  struct Row {
    const char* kind;
    bool mineral;
    const char* asset;
    int points;
  };
  const Row rows[] = {
      {"gold", true, "GoldVein", 8},
      {"diamond", true, "DiamondVein", 13},
      {"ruby", true, "RubyVein", 11},
      {"sapphire", true, "SapphireVein", 10},
      {"jade", true, "JadeVein", 10},
      // Everything else falls back: not a mineral, the gold model, 1 point.
      {"wood", false, "GoldVein", 1},
      {"herb", false, "GoldVein", 1},
      {"hide", false, "GoldVein", 1},
      {"ore", false, "GoldVein", 1},
      {"Gold", false, "GoldVein", 1},
      {"", false, "GoldVein", 1},
  };
  for (const Row& r : rows) {
    // Names the kind in a failure message, since all rows run through the same three checks.
    SCOPED_TRACE(r.kind);
    EXPECT_EQ(oc::is_mineral(r.kind), r.mineral);
    EXPECT_EQ(oc::asset(r.kind), r.asset);
    EXPECT_EQ(oc::points(r.kind), r.points);
  }
}

TEST(OreCatalog, ListsKeepTheirOrder) {
  const std::string_view types[] = {"gold", "diamond", "ruby", "sapphire", "jade"};
  ASSERT_EQ(oc::TYPES.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(oc::TYPES[i], types[i]);
  ASSERT_EQ(oc::STARTER_TYPES.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(oc::STARTER_TYPES[i], types[i]);
  // Evaluated at compile time, so the lookups must stay constexpr or the build breaks.
  static_assert(oc::points("diamond") == 13 && oc::is_mineral("jade") && !oc::is_mineral("wood"));
}

TEST(OreCatalog, ModelPath) {
  EXPECT_EQ(oc::model_path(oc::asset("ruby")), "assets/models/world/RubyVein.glb");
  EXPECT_EQ(oc::model_path(oc::asset("wood")), "assets/models/world/GoldVein.glb");
}
