/*
 * Checks PrefFile, a store of typed values under a section and a key, from its setters and getters
 * to its text form on disk. Values go in through set_value or parse, reach disk with save, and are
 * read back by a second object with load, so a comparison covers the written text and not just
 * memory. Getters take a fallback that also picks the type asked for, and return it when the
 * stored value does not fit. Each test builds its own PrefFile, and those that write files keep
 * them in a TempDir.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/io/files.h"
#include "engine/io/prefs.h"
#include "tests/support/test_support.h"

using namespace engine;

TEST(Prefs, TypedValuesRoundTripThroughAFile) {
  testing_support::TempDir dir;
  auto path = (dir.path() / "player_settings.cfg").string();
  PrefFile p;
  // Quotes and a newline must be escaped by the writer, or the text would end early when it is
  // parsed again.
  ASSERT_TRUE(p.set_value("profile", "name", "Traveler \"the\" bold\n"));
  ASSERT_TRUE(p.set_value("profile", "character", "male_arcanist"));
  ASSERT_TRUE(p.set_value("settings", "sensitivity", 1.3));
  ASSERT_TRUE(p.set_value("settings", "invert", true));
  ASSERT_TRUE(p.set_value("settings", "volume", 7));
  // 2^60 is far past the range of a 32-bit int, so a narrowing step in storing, writing or reading
  // would show.
  ASSERT_TRUE(p.set_value("settings", "big", std::int64_t{1} << 60));
  ASSERT_TRUE(p.set_value("music", "order", Json::array({"a", "b", "ümlaut ♪"})));
  ASSERT_TRUE(p.set_value("library", "tracks",
                          Json::array({{{"title", "Dawn"}, {"file", "dawn.ogg"}, {"length", 93.5}},
                                       {{"title", "Dusk"}, {"file", "dusk.ogg"}, {"tags", Json::array({1, 2})}}})));
  // An empty section name addresses keys that belong to no named section.
  ASSERT_TRUE(p.set_value("", "top", "level"));
  ASSERT_TRUE(p.save(path));

  PrefFile q;
  ASSERT_TRUE(q.load(path)) << q.to_text();
  EXPECT_EQ(q.get_value("profile", "name", "x"), "Traveler \"the\" bold\n");
  EXPECT_EQ(q.get_value("profile", "character", std::string("x")), "male_arcanist");
  EXPECT_DOUBLE_EQ(q.get_value("settings", "sensitivity", 0.0), 1.3);
  EXPECT_TRUE(q.get_value("settings", "invert", false));
  EXPECT_EQ(q.get_value("settings", "volume", 0), 7);
  EXPECT_EQ(q.get_value("settings", "big", std::int64_t{0}), std::int64_t{1} << 60);
  EXPECT_EQ(q.get_value("music", "order", std::vector<std::string>{}),
            (std::vector<std::string>{"a", "b", "ümlaut ♪"}));
  auto tracks = q.get_list("library", "tracks");
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(read_string(tracks[0], "title", ""), "Dawn");
  EXPECT_DOUBLE_EQ(read_real(tracks[0], "length", 0), 93.5);
  EXPECT_EQ(read_array(tracks[1], "tags").size(), 2u);
  EXPECT_EQ(q.get_value("", "top", ""), "level");
  // Parsing both sides into nlohmann::json compares the content only; the order in which keys were
  // written has no effect.
  EXPECT_EQ(nlohmann::json::parse(write_json(q.data())), nlohmann::json::parse(write_json(p.data())));
  // Names come back sorted, not in the order of insertion: "profile" was set first but is listed
  // fourth, and the empty name leads.
  EXPECT_EQ(q.sections(), (std::vector<std::string>{"", "library", "music", "profile", "settings"}));
  EXPECT_EQ(q.keys("settings"), (std::vector<std::string>{"big", "invert", "sensitivity", "volume"}));
  EXPECT_TRUE(q.keys("nowhere").empty());
}

TEST(Prefs, EditingSectionsAndKeys) {
  PrefFile p;
  EXPECT_TRUE(p.set_value("a", "x", 1));
  EXPECT_TRUE(p.set_value("a", "y", 2));
  EXPECT_TRUE(p.set_value("b", "z", 3));
  EXPECT_TRUE(p.has_section_key("a", "x"));
  EXPECT_FALSE(p.has_section_key("a", "z"));
  EXPECT_FALSE(p.has_section_key("c", "x"));
  p.erase("a", "x");
  EXPECT_FALSE(p.has_section_key("a", "x"));
  // Key x is already gone, so losing y empties the section, and a section without keys stops
  // existing.
  EXPECT_TRUE(p.set_value("a", "y", nullptr));  // null erases
  EXPECT_FALSE(p.has_section("a"));
  // Erasing from a section that does not exist is a harmless no-op.
  p.erase("none", "x");
  p.erase_section("b");
  EXPECT_TRUE(p.empty());

  // Values a file cannot hold are refused and change nothing.
  EXPECT_TRUE(p.set_value("s", "k", "keep"));
  // A null is an erase request only at the top level; inside an array it makes the whole value
  // unacceptable.
  EXPECT_FALSE(p.set_value("s", "k", Json::array({1, nullptr})));
  // 2^63 is one more than the largest signed 64-bit integer.
  EXPECT_FALSE(p.set_value("s", "k", std::uint64_t{1} << 63));
  EXPECT_FALSE(p.set_value("s", "k", std::string("bad\xff")));
  // Key names are held to the same UTF-8 rule as values, so the bad key fails although its value
  // is fine.
  EXPECT_FALSE(p.set_value("s", "bad\xc0\xaf", 1));
  Json deep = 1;
  for (int i = 0; i < 100; ++i) deep = Json::array({deep});
  EXPECT_FALSE(p.set_value("s", "k", deep));
  EXPECT_EQ(p.get_value("s", "k", ""), "keep");
  EXPECT_EQ(p.keys("s"), std::vector<std::string>{"k"});
}

TEST(Prefs, WrongTypesGiveDefaultsAndNumbersConvertSafely) {
  PrefFile p;
  ASSERT_TRUE(p.parse(R"(
[profile]
name = 5
character = ["Knight"]
[settings]
sensitivity = "fast"
invert = 1
quality = true
volume = 2.7
huge = 1e300
inf = inf
nan = nan
count = 9223372036854775807
list = [1, "two", 3.0, "four"]
when = 1979-05-27T07:32:00Z
)"));
  // Numbers and text are not converted into each other, nor are numbers and booleans: 5 is no
  // name, and 1 is not true.
  EXPECT_EQ(p.get_value("profile", "name", "Traveler"), "Traveler");
  EXPECT_EQ(p.get_value("profile", "character", "Knight"), "Knight");
  EXPECT_DOUBLE_EQ(p.get_value("settings", "sensitivity", 1.0), 1.0);
  EXPECT_FALSE(p.get_value("settings", "invert", false));
  EXPECT_EQ(p.get_value("settings", "quality", "Balanced"), "Balanced");
  // A real read as an int loses its fraction: 2.7 gives 2, not the nearest value 3.
  EXPECT_EQ(p.get_value("settings", "volume", 0), 2);
  // A finite number out of range is clamped to the nearer bound, 10, instead of giving the
  // fallback 0.
  EXPECT_EQ(p.get_int("settings", "huge", 0, 0, 10), 10);
  EXPECT_EQ(p.get_value("settings", "huge", 0), std::numeric_limits<int>::max());
  EXPECT_DOUBLE_EQ(p.get_real("settings", "huge", 1.0, 0.3, 2.5), 2.5);
  // Infinity and NaN count as unusable and give the fallback, unlike the merely huge 1e300 above.
  EXPECT_DOUBLE_EQ(p.get_value("settings", "inf", 1.0), 1.0);
  EXPECT_DOUBLE_EQ(p.get_value("settings", "nan", 1.0), 1.0);
  EXPECT_EQ(p.get_value("settings", "count", 0), std::numeric_limits<int>::max());
  EXPECT_DOUBLE_EQ(p.get_value("settings", "count", 0.0), 9223372036854775807.0);
  EXPECT_EQ(p.get_value("settings", "list", std::vector<std::string>{"d"}),
            (std::vector<std::string>{"two", "four"}));
  // The last argument caps how many strings are returned. It counts strings kept, not elements
  // visited: the leading 1 is skipped and "two" still fits in a cap of one.
  EXPECT_EQ(p.get_value("settings", "list", std::vector<std::string>{}, 1), std::vector<std::string>{"two"});
  EXPECT_EQ(p.get_value("settings", "when", ""), "1979-05-27T07:32:00Z");
  EXPECT_EQ(p.get_string("profile", "missing", "d", 4), "d");
  EXPECT_EQ(p.get_list("settings", "volume").size(), 0u);
}

TEST(Prefs, MalformedFilesLoadAsEmptyWithoutCrashing) {
  testing_support::TempDir dir;
  std::string deep_header = "[a" + std::string(200000, '.') + "]\n";
  // 200000 nested levels would exhaust the stack of a parser that recurses once per level, so such
  // text has to be refused before it gets that far.
  std::string deep_header2 = "[a";
  for (int i = 0; i < 200000; ++i) deep_header2 += ".a";
  deep_header2 += "]\nx = 1\n";
  std::string deep_key = "a";
  for (int i = 0; i < 100; ++i) deep_key += ".a";
  deep_key += " = 1\n";
  std::string deep_inline = "k = ";
  for (int i = 0; i < 100000; ++i) deep_inline += "{a=";
  std::string deep_array = "k = " + std::string(100000, '[');
  std::string many_dots_in_line = "[s]\nk = {";
  for (int i = 0; i < 3000; ++i) many_dots_in_line += "a.";
  many_dots_in_line += "b = 1}\n";
  // The binary case passes its length explicitly because its first byte is NUL; built from the
  // bare literal it would be an empty string, which parses successfully.
  const std::pair<const char*, std::string> cases[] = {
      {"garbage", "this is not a preference file"},
      {"unterminated string", "[profile]\nname = \"Trav\n"},
      {"unclosed header", "[profile\nname = 1\n"},
      {"duplicate key", "[s]\nk = 1\nk = 2\n"},
      {"duplicate section", "[s]\nk = 1\n[s]\nj = 2\n"},
      {"invalid utf-8", "[s]\nk = \"\xff\xfe\"\n"},
      {"binary", std::string("\x00\x01\x02[s]\x7f", 8)},
      {"value without key", "[s]\n= 3\n"},
      {"bad number", "[s]\nk = 1.2.3\n"},
      {"deep header", deep_header2},
      {"dots only", deep_header},
      {"deep dotted key", deep_key},
      {"deep inline tables", deep_inline},
      {"deep arrays", deep_array},
      {"dotted keys in an inline table", many_dots_in_line},
  };
  for (const auto& [name, text] : cases) {
    auto path = (dir.path() / "bad.cfg").string();
    ASSERT_TRUE(write_file_atomic(path, text));
    PrefFile p;
    // The old value has to vanish as well: a failed load leaves the object empty, not holding what
    // it had before.
    p.set_value("old", "k", 1);
    Status s = p.load(path);
    EXPECT_FALSE(s) << name;
    EXPECT_EQ(s.code, IoError::ParseFailed) << name;
    EXPECT_TRUE(p.empty()) << name;
    EXPECT_EQ(p.get_value("s", "k", 42), 42) << name;
  }
  PrefFile p;
  EXPECT_EQ(p.load((dir.path() / "missing.cfg").string()).code, IoError::NotFound);
  EXPECT_EQ(p.load("user://../escape.cfg").code, IoError::InvalidPath);
  EXPECT_TRUE(p.empty());

  // What the check must still let through: dots in strings, comments and reals.
  std::string fine = "# a.b.c.d" + std::string(100, '.') + "\n[s]\nk = \"" + std::string(100, '.') +
                     "\"\nm = '''\n" + std::string(5000, '.') + "\n'''\nr = [1.5, 2.5, 3.5]\n\"q.u.o.t.e.d\" = 1\n";
  ASSERT_TRUE(p.parse(fine));
  EXPECT_EQ(p.get_value("s", "k", "").size(), 100u);
  EXPECT_EQ(p.get_list("s", "r").size(), 3u);
  // Quoting makes the dotted name one key instead of six nested levels.
  EXPECT_EQ(p.get_value("s", "q.u.o.t.e.d", 0), 1);
  // Empty text is valid input, and parsing it replaces what the previous parse left in p.
  EXPECT_TRUE(p.parse(""));
  EXPECT_TRUE(p.empty());
}

TEST(Prefs, FailedSaveKeepsTheOldFile) {
  testing_support::TempDir dir;
  auto path = (dir.path() / "music.cfg").string();
  PrefFile p;
  p.set_value("music", "volume", 0.5);
  ASSERT_TRUE(p.save(path));
  p.set_value("music", "volume", 0.9);
  // Armed after the first save, so the failure hits the second one, when a good file already
  // exists at the path.
  fail_next_write_for_tests(WriteStage::Sync);
  EXPECT_EQ(p.save(path).code, IoError::SyncFailed);
  // Reading the disk through a new object matters here, since p itself already holds 0.9.
  PrefFile q;
  ASSERT_TRUE(q.load(path));
  EXPECT_DOUBLE_EQ(q.get_value("music", "volume", 0.0), 0.5);
}
