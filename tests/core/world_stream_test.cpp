// The streamed world's pure rules: cells, keys, danger tiers, regions, the sentinel
// sites, and the change record read back from a save.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/world_stream.h"

namespace {

using engine::Json;
using engine::Vec3;
using game::ChunkCell;
using game::WorldChanges;
using game::WorldStream;

// Cells are 100 m wide and centred on multiples of 100, so 49.9 is still cell 0, 50.0 is cell 1
// and -50.1 is cell -1. The rows sit on both sides of such borders because a slip there would give
// a place another key.
TEST(WorldStreamRules, CellsKeysTiersAndRegions) {
  const struct {
    Vec3 at;
    ChunkCell cell;
    // Tier does not follow the cell: x 399.9 and 400.0 share cell 4 but give tiers 1 and 2.
    int tier;
    const char* region;
  } cases[] = {
      {{49.9f, 0, 0}, {0, 0}, 1, "Diderezo"},
      {{50.0f, 0, 0}, {1, 0}, 1, "Diderezo"},
      {{-50.1f, 0, 0}, {-1, 0}, 1, "Diderezo"},
      {{0, 0, 30}, {0, 0}, 1, "Azure Lagoon"},  // within 120 m, but the lagoon comes first
      {{-500, 0, -700}, {-5, -7}, 3, "Frost Ridge"},
      {{700, 0, -100}, {7, -1}, 2, "Ashen Highlands"},
      {{-600, 0, -100}, {-6, -1}, 2, "Gemwood"},
      {{300, 0, -100}, {3, -1}, 1, "Riverlands"},
      {{399.9f, 0, 0}, {4, 0}, 1, "Riverlands"},
      {{400.0f, 0, 0}, {4, 0}, 2, "Riverlands"},
      {{2000.0f, 0, 0}, {20, 0}, 5, "Ashen Highlands"},
      {{0, 0, -5000}, {0, -50}, 5, "Frost Ridge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.z);
    EXPECT_EQ(WorldStream::cell(c.at), c.cell);
    EXPECT_EQ(WorldStream::tier(c.at), c.tier);
    EXPECT_EQ(WorldStream::region(c.at), c.region);
  }
  EXPECT_EQ(WorldStream::key_for({2, -2}), "2:-2");
  // A point that is no place names no buildable cell and counts as tier 1.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Casting NaN to an integer is undefined in C++, so cell() has to deal with it before any cast
  // and answer beyond MAX_CELL.
  EXPECT_GT(std::abs(WorldStream::cell(Vec3(nan, 0, 1e30f)).x), WorldStream::MAX_CELL);
  EXPECT_EQ(WorldStream::tier(Vec3(nan, 0, 0)), 1);
  for (ChunkCell c : {ChunkCell{2, -2}, ChunkCell{-3, -3}, ChunkCell{4, 1}, ChunkCell{-2, 4}})
    EXPECT_TRUE(WorldStream::has_highland_sentinel_site(c));
  // This mirrors the site {2, -2}, so the sign of z counts.
  EXPECT_FALSE(WorldStream::has_highland_sentinel_site({2, 2}));
}

TEST(WorldStreamRules, TheChangeRecordRoundTripsAndClampsWhatItReads) {
  WorldChanges c;
  // An ore key with no record reads as 12.
  EXPECT_EQ(c.ore_units("1:0:ore:0"), 12);
  c.set_ore_units("1:0:ore:0", 10);
  c.set_ore_units("1:0:ore:1", -3);
  c.mark_defeated("1:0:boar");
  game::VitalsSnapshot v;
  v.hp = 30.0;
  v.max_hp = 104.0;
  v.level = 3;
  v.stamina = 80.0;
  v.retreat = false;
  v.last_hit = 0.0;
  v.reward_claimed = false;
  c.set_vitals("1:0:patrol:2", v);
  const Json saved = c.to_json();
  EXPECT_EQ(saved["1:0:ore:0"], 10);
  EXPECT_EQ(saved["1:0:ore:1"], 0);
  EXPECT_EQ(saved["1:0:boar"], true);
  EXPECT_EQ(saved["1:0:patrol:2:vitals"]["hp"], 30.0);
  EXPECT_EQ(saved["1:0:patrol:2:vitals"]["level"], 3);
  // Two ore counts, one defeat and one vitals entry: saving vitals adds no plain 1:0:patrol:2 key.
  EXPECT_EQ(saved.size(), 4u);
  const WorldChanges back = WorldChanges::from_json(saved);
  EXPECT_EQ(back.to_json(), saved);

  // Keys that name nothing the world builds, in odd spellings, are dropped.
  for (const char* key : {"1:0:ore:3", "1:0:ore:-1", "01:0:boar", "+1:0:boar", "21:0:boar", "1:0:patrol:0",
                          "1:0:patrol:4", "1:0:boar:extra", "1:0:revenant:vitals:vitals", "1:0", "", "::::",
                          "1:0:ore:0:vitals", "0:0:ore:0"}) {
    // Each record holds one entry, so empty() proves that this very key was dropped. 1:0:ore:3
    // gets a number, as an ore count would, so its index and not the value's type rules it out.
    const Json one = {{key, key == std::string("1:0:ore:3") ? Json(5) : Json(true)}};
    EXPECT_TRUE(WorldChanges::from_json(one).empty()) << key;
  }
  // A root that is not an object yields an empty record instead of an exception.
  EXPECT_TRUE(WorldChanges::from_json(Json::array({1, 2})).empty());
  EXPECT_TRUE(WorldChanges::from_json(Json("x")).empty());
}

}  // namespace
