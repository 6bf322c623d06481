// The camp design catalogue: which entries are designs, the layouts, and the
// readers; plus the game's own catalogue file.
#include <gtest/gtest.h>

#include <string>

#include "engine/io/files.h"
#include "island/camp_catalog.h"

namespace {

using engine::Json;
namespace camp_catalog = game::camp_catalog;

// Checks the catalogue from single entries up to files on disk, building each case from one valid
// design with a single key changed or removed, so a refusal can be traced to that key. validate()
// filters entries and may return an empty list, while load() falls back to the built-in design.
// The readers for layout and cost are tested on their own, since an entry that passes validation
// can still hold an odd layout. good() has no layout key, so it also serves as the case of an
// absent layout.
Json good() { return {{"id", "reef"}, {"name", "Reef House"}, {"costs", {10, 20, 30}}, {"color", "#4f8f9a"}}; }

Json with(const char* key, Json value) {
  Json d = good();
  d[key] = std::move(value);
  return d;
}

Json without(const char* key) {
  Json d = good();
  d.erase(key);
  return d;
}

// A design needs a non-empty text id, a name of at most 80 characters, three numeric costs from 0
// to below 1000000, and a colour of 3, 4, 6 or 8 hexadecimal digits with or without "#". Name
// length is counted in characters, not bytes: 80 two-byte letters are 160 bytes and still pass.
TEST(CampCatalog, ValidationKeepsOnlyWellFormedDesigns) {
  struct Case {
    const char* what;
    Json entry;
    bool kept;
  } cases[] = {
      {"a plain design", good(), true},
      {"extra keys", with("motto", "Salt and sun"), true},
      {"short colour", with("color", "f80"), true},
      {"short colour with alpha", with("color", "#f808"), true},
      {"eight digits", with("color", "#4f8f9aff"), true},
      {"real costs", with("costs", {0, 0.5, 999999}), true},
      {"name of 80 characters", with("name", std::string(80, 'n')), true},
      {"80 characters of two bytes", with("name", [] {
         std::string s;
         for (int i = 0; i < 80; ++i) s += "\xc3\xa9";
         return s;
       }()), true},
      {"layout out of range is still a design", with("layout", 9), true},
      {"not an object", Json::array({1, 2}), false},
      {"4 costs", with("costs", {1, 2, 3, 4}), false},
      {"2 costs", with("costs", {1, 2}), false},
      {"costs not a list", with("costs", 5), false},
      {"a cost of 1000000", with("costs", {1, 1000000, 3}), false},
      {"a negative cost", with("costs", {-1, 2, 3}), false},
      {"a cost as text", with("costs", {"1", 2, 3}), false},
      {"a cost as a flag", with("costs", {true, 2, 3}), false},
      {"name of 81 characters", with("name", std::string(81, 'n')), false},
      {"empty id", with("id", ""), false},
      {"id not a text", with("id", 7), false},
      {"no id", without("id"), false},
      {"no name", without("name"), false},
      {"name not a text", with("name", Json::array()), false},
      {"colour not hexadecimal", with("color", "#12345g"), false},
      {"colour of five digits", with("color", "#12345"), false},
      {"a named colour", with("color", "teal"), false},
      {"no colour", without("color"), false},
      {"colour not a text", with("color", 0x4f8f9a), false},
      {"more than 16 KB of text", with("notes", std::string(16 * 1024, 'x')), false},
  };
  for (const Case& c : cases) {
    // Each entry is checked in a catalogue of its own, so the list size alone tells whether it was
    // kept.
    const auto list = camp_catalog::validate(Json{{"designs", Json::array({c.entry})}});
    ASSERT_EQ(list.size(), c.kept ? 1u : 0u) << c.what;
    if (c.kept) EXPECT_EQ(list[0], c.entry) << c.what;  // a whole copy, extra keys and all
  }
  // The wrong shapes are null, a number, a bare list, an object in place of the list, and a wrong
  // key. Each gives an empty list, not an error.
  for (const Json& not_a_catalogue :
       {Json(), Json(3), Json::array({good()}), Json{{"designs", good()}}, Json{{"list", Json::array({good()})}}})
    EXPECT_TRUE(camp_catalog::validate(not_a_catalogue).empty()) << not_a_catalogue;
}

TEST(CampCatalog, OnlyTheFirstHundredEntriesAreLookedAt) {
  Json designs = Json::array();
  for (int i = 0; i < 150; ++i) {
    // Every third entry is broken; entries past 100 are all good but unseen.
    Json d = with("id", "d" + std::to_string(i));
    if (i % 3 == 0 && i < 100) d["costs"] = {1, 2};
    designs.push_back(d);
  }
  const auto list = camp_catalog::validate(Json{{"designs", designs}});
  // Of the indices 0 to 99, 34 are multiples of 3 and broken, which leaves 66. The last one kept
  // is d98, as 99 is broken too. Reading on past 100 would give 116 entries ending in d149.
  ASSERT_EQ(list.size(), 66u);
  EXPECT_EQ(camp_catalog::id(list.front()), "d1");
  EXPECT_EQ(camp_catalog::id(list.back()), "d98");
}

// Layout 1 negates x, 2 negates z, 3 swaps x and z, and 4 turns (x, z) into (-z, x). The farm at
// (4, -5) becomes (-5, 4) in 3 and (5, 4) in 4; the shelter has z = 0 and looks the same in both,
// so only the farm tells them apart.
TEST(CampCatalog, LayoutsMoveOffsetsAndReadAsZeroWhenOddOrAbsent) {
  const engine::Vec3 shelter(-4.0f, 0.0f, 0.0f), farm(4.0f, 0.0f, -5.0f);
  struct Case {
    Json layout;
    int read;
    engine::Vec3 shelter, farm;
  } cases[] = {
      {nullptr, 0, {-4, 0, 0}, {4, 0, -5}}, {0, 0, {-4, 0, 0}, {4, 0, -5}},  {1, 1, {4, 0, 0}, {-4, 0, -5}},
      {2, 2, {-4, 0, 0}, {4, 0, 5}},        {3, 3, {0, 0, -4}, {-5, 0, 4}},  {4, 4, {0, 0, -4}, {5, 0, 4}},
      {5, 0, {-4, 0, 0}, {4, 0, -5}},       {-1, 0, {-4, 0, 0}, {4, 0, -5}}, {2.5, 0, {-4, 0, 0}, {4, 0, -5}},
      {"3", 0, {-4, 0, 0}, {4, 0, -5}},     {1e300, 0, {-4, 0, 0}, {4, 0, -5}},
  };
  for (const Case& c : cases) {
    // A null layout in the table means that the key is left out, not that it is stored as null.
    const Json d = c.layout.is_null() ? good() : with("layout", c.layout);
    const int layout = camp_catalog::layout(d);
    EXPECT_EQ(layout, c.read) << c.layout;
    EXPECT_EQ(camp_catalog::apply_layout(layout, shelter), c.shelter) << c.layout;
    EXPECT_EQ(camp_catalog::apply_layout(layout, farm), c.farm) << c.layout;
  }
}

TEST(CampCatalog, PricesReadAsWholePointsOfTheirStage) {
  const Json d = with("costs", {12.9, 0, 999999});
  // Fractions are cut off, not rounded: 12.9 costs 12.
  EXPECT_EQ(camp_catalog::cost(d, 0), 12);
  EXPECT_EQ(camp_catalog::cost(d, 1), 0);
  EXPECT_EQ(camp_catalog::cost(d, 2), 999999);
  EXPECT_EQ(camp_catalog::cost(d, 7), 999999);  // past the last stage: the last price
  EXPECT_EQ(camp_catalog::cost(Json::object(), 0), 0);
}

TEST(CampCatalog, TheGameDataOffersFiveDesignsOverTheFiveLayouts) {
  const auto list = camp_catalog::load();
  // The fallback list holds a single design, so this also proves that the game's own file was
  // read.
  ASSERT_GE(list.size(), 5u);
  bool layouts[camp_catalog::LAYOUTS] = {};
  for (const Json& d : list) {
    // layout() turns values out of range into 0, which keeps this index inside the array.
    layouts[camp_catalog::layout(d)] = true;
    EXPECT_LE(camp_catalog::cost(d, 0), camp_catalog::cost(d, 1)) << d;
    EXPECT_LE(camp_catalog::cost(d, 1), camp_catalog::cost(d, 2)) << d;
  }
  for (bool used : layouts) EXPECT_TRUE(used);
}

TEST(CampCatalog, AFileWithoutAValidDesignFallsBackToTheBuiltInOne) {
  const std::string dir = ::testing::TempDir();
  const std::string broken = dir + "/camp_designs_broken.json", empty = dir + "/camp_designs_empty.json";
  ASSERT_TRUE(engine::write_file_atomic(broken, "{\"designs\": [").ok());
  ASSERT_TRUE(engine::write_file_atomic(empty, "{\"designs\": [{\"id\": \"\"}]}").ok());
  // The fallback has to pass the same rules as designs from a file.
  EXPECT_TRUE(camp_catalog::valid_design(camp_catalog::builtin_design()));
  // The three paths fail in different ways: text that does not parse, valid JSON whose only entry
  // is refused, and a file that is not there.
  for (const std::string& path : {broken, empty, dir + "/missing.json"}) {
    const auto list = camp_catalog::load(path);
    ASSERT_EQ(list.size(), 1u) << path;
    EXPECT_EQ(list[0], camp_catalog::builtin_design()) << path;
  }
}

}  // namespace
