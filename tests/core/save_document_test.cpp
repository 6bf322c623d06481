// The save document's format: refusals, and reading hostile or malformed values.
#include <gtest/gtest.h>

#include <functional>

#include "core/save_document.h"

namespace sd = game::save_document;
using engine::Json;

// The expected results fix the order of the checks: text must parse before its top level is
// judged, and only an object has its version looked at, so an array that wraps a valid document is
// NotObject. The version is compared as a number, so 1.0 passes while 0.5 and the string "1" do
// not.
TEST(SaveDocument, ParseRefusesWholeDocuments) {
  struct Case {
    std::string text;
    sd::Refusal want;
  };
  // The case with a raw NUL needs the explicit length of 21, because a std::string built from the
  // bare literal would end at that byte; this is also why text is not a const char*. The last case
  // has balanced brackets and is refused for its nesting alone.
  const Case cases[] = {
      {R"({"version":1})", sd::Refusal::None},
      {R"({"version":1.0})", sd::Refusal::None},
      {R"({"version":2})", sd::Refusal::WrongVersion},
      {R"({"version":0.5})", sd::Refusal::WrongVersion},
      {R"({"version":"1"})", sd::Refusal::WrongVersion},
      {R"({"version":null})", sd::Refusal::WrongVersion},
      {R"({"version":1e400})", sd::Refusal::WrongVersion},  // an overflowing number is missing
      {R"({})", sd::Refusal::WrongVersion},
      {R"([{"version":1}])", sd::Refusal::NotObject},
      {R"("version")", sd::Refusal::NotObject},
      {"", sd::Refusal::NotJson},
      {"{\"version\":1", sd::Refusal::NotJson},
      {std::string("{\"version\":1,\"a\":\"\0\"}", 21), sd::Refusal::NotJson},
      {R"({"version":1,"x":)" + std::string(100, '[') + std::string(100, ']') + "}", sd::Refusal::NotJson},
  };
  for (const Case& c : cases) EXPECT_EQ(sd::parse(c.text).refusal, c.want) << c.text.substr(0, 60);
}

// Values of the wrong type count as absent; numbers are clamped on both sides.
TEST(SaveDocument, ReadsHostileValuesAsFarAsValid) {
  struct Case {
    const char* name;
    const char* doc;
    std::function<void(const sd::ControllerKeys&)> check;
  };
  // These documents go straight to parse_json and read_controller_keys, so they need no version
  // key.
  const Case cases[] = {
      {"wrong types keep the defaults",
       R"({"inventory":[1,2],"xp":"a","equipment":7,"health":"9","warmth":{},"shelter":1,"position":"here",
           "animal_level":[3],"deposits":{"0":1},"gathers":5,"animal_vitals":[1],"weather_time":true,
           "stamina":null,"quest_mined":[true],"boars_defeated":"4","chapter_complete":"yes","planted_trees":{}})",
       [](const sd::ControllerKeys& k) {
         // Comparing the whole struct also catches a bad value leaking into some other field.
         // Position is the exception to keeping defaults: a malformed one reads as empty.
         sd::ControllerKeys def;
         def.position.reset();  // malformed position
         EXPECT_EQ(k, def);
       }},
      {"inventory entries of the wrong type are absent",
       R"({"inventory":{"gold":"5","ruby":null,"jade":[1],"wood":{"n":2},"herb":true,"hide":4}})",
       [](const sd::ControllerKeys& k) {
         // Absent is distinct from zero here: a wrong type leaves the slot empty, whereas a
         // negative number, as in the next case, fills it with 0.
         for (int i : {0, 2, 4, 5, 6}) EXPECT_FALSE(k.inventory[i].has_value()) << sd::INVENTORY_KEYS[i];
         EXPECT_EQ(k.inventory[7], 4);
       }},
      {"huge and negative numbers clamp both ways",
       R"({"inventory":{"gold":1e308,"ruby":-1e308,"copper":1.8e19,"iron":-3},"xp":{"mining":1e308,"combat":-1},
           "health":1e308,"weather_time":1e308,"stamina":-1e308,"boars_defeated":18446744073709551615,
           "animal_level":-9,"animal_health":1e308,"position":[1e308,-1e308,1e38]})",
       [](const sd::ControllerKeys& k) {
         // Clamping has to come before the conversion to an integer: 1.8e19 is above the int64
         // maximum of about 9.2e18, and 18446744073709551615 would turn into -1 if its bits were
         // reused as signed.
         EXPECT_EQ(k.inventory[0], sd::MAX_COUNT);
         EXPECT_EQ(k.inventory[2], 0);
         // Copper and iron land in their own legacy fields, not in inventory slots, under the same
         // limits.
         EXPECT_EQ(k.legacy_copper, sd::MAX_COUNT);
         EXPECT_EQ(k.legacy_iron, 0);
         EXPECT_DOUBLE_EQ(k.xp[0], sd::MAX_XP);
         EXPECT_DOUBLE_EQ(k.xp[1], 0);
         EXPECT_DOUBLE_EQ(k.health, 100);
         EXPECT_DOUBLE_EQ(k.weather_time, sd::MAX_PLAY_CLOCK);
         EXPECT_DOUBLE_EQ(k.stamina, 0);
         EXPECT_EQ(k.boars_defeated, sd::MAX_COUNT);
         EXPECT_EQ(k.animal_level, 1);
         EXPECT_DOUBLE_EQ(k.animal_health, sd::MAX_ANIMAL_HEALTH);
         // An ASSERT inside a lambda leaves only that lambda, which is enough to keep the
         // dereference below from running on an empty position.
         ASSERT_TRUE(k.position);
         // Each axis is clamped by itself. 1e308 does not fit in a float while 1e38 does, and both
         // must end at the same bound.
         EXPECT_EQ(*k.position, engine::Vec3(1998, -100, 1998));
       }},
      {"reals become whole numbers by truncation",
       R"({"inventory":{"gold":2.9},"equipment":{"pickaxe":4.99,"armor":-0.5},"deposits":[{"remaining":15.7}]})",
       [](const sd::ControllerKeys& k) {
         EXPECT_EQ(k.inventory[0], 2);
         // Rounding would give 5 here; truncation drops the fraction, and -0.5 likewise becomes 0.
         EXPECT_EQ(k.pickaxe, 4);
         EXPECT_EQ(k.armor, 0);
         EXPECT_EQ(k.deposits[0].remaining, 15);
       }},
      {"lists are capped",
       R"({"deposits":[1,2,3,4,5,6,7,8,9,10,11,12,13,14],"gathers":[{},{},{},{},{},{},{},{},{},{},{},{},{},{}]})",
       [](const sd::ControllerKeys& k) {
         // Both lists hold 14 entries and keep 12.
         EXPECT_EQ(k.deposits.size(), 12u);
         EXPECT_EQ(k.deposits[0].remaining, 16) << "an entry that is not an object takes the default";
         EXPECT_EQ(k.gathers.size(), 12u);
       }},
      {"a snapshot of the wrong shape is absent, a partial one has fallbacks",
       R"({"animal_vitals":{"hp":"x","max_hp":-5,"level":99,"retreat":1,"reward_claimed":0}})",
       [](const sd::ControllerKeys& k) {
         ASSERT_TRUE(k.animal_vitals);
         EXPECT_DOUBLE_EQ(k.animal_vitals->hp, 0);
         EXPECT_DOUBLE_EQ(k.animal_vitals->max_hp, 0);
         // 99 comes down to the upper level bound; the lower bound of 1 is covered by animal_level
         // above.
         EXPECT_EQ(k.animal_vitals->level, 50);
         EXPECT_TRUE(k.animal_vitals->retreat);
         EXPECT_FALSE(k.animal_vitals->reward_claimed);
       }},
      {"position needs exactly three numbers", R"({"position":[1,2,"3"]})",
       [](const sd::ControllerKeys& k) { EXPECT_FALSE(k.position); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = engine::parse_json(c.doc);
    ASSERT_TRUE(parsed) << parsed.status.message;
    c.check(sd::read_controller_keys(*parsed));
  }
}

TEST(SaveDocument, PlantedTreesAreCappedAndSkipNonObjects) {
  Json doc = Json::object();
  Json pines = Json::array();
  // Odd indices are objects and even ones the number 7, so the 50 entries past the cap hold 25
  // more objects that must not be counted.
  for (std::size_t i = 0; i < sd::MAX_PLANTED_TREES + 50; ++i) pines.push_back(i % 2 ? Json{{"x", 1}} : Json(7));
  doc["planted_trees"] = pines;
  // Only the first MAX_PLANTED_TREES entries are looked at; half of them are objects.
  EXPECT_EQ(sd::read_controller_keys(doc).planted_trees.size(), sd::MAX_PLANTED_TREES / 2);
}

TEST(SaveDocument, WrittenKeysReadBackUnchanged) {
  sd::ControllerKeys k;
  // Every slot gets a different value, so two swapped keys would break the comparison.
  for (std::size_t i = 0; i < k.inventory.size(); ++i) k.inventory[i] = static_cast<std::int64_t>(i * 7);
  k.xp = {1.5, 2.25, 3, 4};
  k.pickaxe = 5;
  k.sword = 2;
  k.armor = 0;
  k.health = 55.5;
  k.warmth = 99;
  k.shelter = true;
  k.position = engine::Vec3(-3.5f, 1.25f, 17);
  k.animal_level = 4;
  k.deposits = {{0}, {16}, {9}};
  k.gathers = {{true}, {false}};
  k.animal_vitals = sd::VitalsSave{30, 136, 12, 4.5, true, false, 4};
  k.animal_health = 30;
  k.weather_time = 4000.25;
  k.stamina = 33;
  k.quest_mined = {true, false, true, false, false};
  k.boars_defeated = 3;
  k.chapter_complete = true;
  k.planted_trees = {{1, 2, 3, 4, false}, {-5, 6, 70, 0.5, true}};
  Json doc = Json::object();
  sd::write_controller_keys(k, doc);
  // Going through text, not just the Json tree, also covers how numbers are printed and parsed;
  // the fractions used are exact in binary, so plain equality works.
  auto again = engine::parse_json(engine::write_json(doc));
  ASSERT_TRUE(again);
  EXPECT_EQ(sd::read_controller_keys(*again), k);
  // These look at the document itself, since comparing structs says nothing about the layout on
  // disk: the timers are written as 0.0, and a gather set to true is stored as collected and not
  // visible.
  EXPECT_EQ(doc["animal_timer"], 0.0);
  EXPECT_EQ(doc["deposits"][0], (Json{{"remaining", 0}, {"timer", 0.0}}));
  EXPECT_EQ(doc["gathers"][0], (Json{{"visible", false}, {"timer", 0.0}, {"collected", true}}));
}
