/*
 * Tests the JSON layer in two halves: parsing and writing, then the readers that take values out
 * of a parsed document. Parsing is strict and bounded by nesting depth, by an estimate of the
 * tree's memory and, for files, by size; crossing a bound gives an error status instead of a
 * partial tree. The readers don't report errors: a missing key or a wrong type gives the caller's
 * default, and finite numbers out of range are clamped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <malloc.h>

#include "engine/io/files.h"
#include "engine/io/json.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {
// A failed parse is recorded as a test failure and a null document is returned, so the calling
// test runs on instead of dereferencing an empty result.
Json doc(const char* text) {
  auto r = parse_json(text);
  EXPECT_TRUE(r) << text << ": " << r.status.message;
  return r ? *r : Json();
}
}  // namespace

TEST(JsonParse, MalformedAndHostileTextIsRefused) {
  // Apart from broken syntax, the list has text that looser parsers let through: trailing commas,
  // comments, single quotes, half a surrogate pair, a raw control byte, invalid UTF-8 and numbers
  // too large for a double.
  const char* bad[] = {
      "",          "{",         "{\"a\":}",        "[1,2,]",    "{\"a\":1,}",  "NaN",         "[Infinity]",
      "{'a':1}",   "tru",       "{\"a\":1} x",     "\"\\ud800", "1e400",       "[-1e999]",    "{\"a\" 1}",
      "/* c */ 1", "\"a\x01\"", "\"\xff\xfe\"",
  };
  for (const char* t : bad) {
    auto r = parse_json(t);
    EXPECT_FALSE(r) << t;
    EXPECT_EQ(r.status.code, IoError::ParseFailed) << t;
    EXPECT_FALSE(r.status.message.empty()) << t;
  }
  // Nesting: 64 levels parse, 65 do not; brackets inside strings do not count.
  auto nested = [](int n, char open, char close) { return std::string(n, open) + std::string(n, close); };
  EXPECT_TRUE(parse_json(nested(64, '[', ']')));
  EXPECT_FALSE(parse_json(nested(65, '[', ']')));
  // Depth has to be caught early: recursing a million levels could exhaust the stack before the
  // missing end is noticed.
  EXPECT_FALSE(parse_json(std::string(1000000, '[')));
  // Objects count towards the same limit as arrays, and 100 levels are over 64.
  std::string deep_objects;
  for (int i = 0; i < 100; ++i) deep_objects += "{\"a\":";
  deep_objects += "1" + std::string(100, '}');
  EXPECT_FALSE(parse_json(deep_objects));
  // The escaped quote matters as much as the 500 brackets: a depth scan that took it for the end
  // of the string would count the two brackets behind it.
  EXPECT_TRUE(parse_json("[\"" + std::string(500, '[') + "\\\"[[\"]"));
  // The limit is inclusive for a caller's own value too: 10 levels pass at 10 and 11 don't.
  EXPECT_TRUE(parse_json(nested(10, '[', ']'), 10));
  EXPECT_FALSE(parse_json(nested(11, '[', ']'), 10));
}

// On request a number a double cannot hold reads as null and the rest stays; strings
// that look like numbers and other faults are untouched.
TEST(JsonParse, OverflowingNumbersCanReadAsNull) {
  // Keeps the default depth and memory bounds and changes just the overflow rule.
  auto as_null = [](std::string_view t) { return parse_json(t, kJsonMaxDepth, kJsonMaxTreeBytes, JsonOverflow::AsNull); };
  auto r = as_null(R"({"a":1e400,"b":[-1e999,2.5e3],"c":"1e400","d":1e-400,"e\"1e400":7})");
  ASSERT_TRUE(r) << r.status.message;
  // 1e-400 is too small, not too large, so it reads as 0.0 and isn't nulled. The last key holds an
  // escaped quote followed by 1e400, which a careless search for numbers would damage.
  EXPECT_EQ(write_json(*r), R"({"a":null,"b":[null,2500.0],"c":"1e400","d":0.0,"e\"1e400":7})");
  // The lenient mode forgives overflow alone; a trailing comma or a missing brace still fails.
  EXPECT_FALSE(as_null("[1e400,]"));
  EXPECT_FALSE(as_null("{\"a\":1e400"));
}

TEST(JsonParse, WriteRoundTripKeepsOrderAndTypes) {
  Json j = doc(R"({"version":1,"b":[1.5,true,null,"x"],"a":{"z":-3}})");
  // The keys are deliberately out of alphabetical order, so a writer or tree that sorted them
  // would fail.
  EXPECT_EQ(write_json(j), R"({"version":1,"b":[1.5,true,null,"x"],"a":{"z":-3}})");
  std::string pretty = write_json(j, true);
  EXPECT_NE(pretty.find("\n  \"b\": [\n"), std::string::npos);
  EXPECT_EQ(*parse_json(pretty), j);
  // Non-finite numbers and broken UTF-8 never make the writer throw.
  Json odd = {{"inf", std::numeric_limits<double>::infinity()}, {"s", std::string("ok\xff")}};
  std::string text = write_json(odd);
  // The invalid byte becomes U+FFFD, written as the three bytes EF BF BD, and infinity becomes
  // null. The result is therefore text the strict parser accepts again.
  EXPECT_EQ(text, "{\"inf\":null,\"s\":\"ok\xEF\xBF\xBD\"}");
  EXPECT_TRUE(parse_json(text));
}

// Objects keep their key order at any size; a repeated key keeps its first place
// and takes the last value, in small objects and in large (indexed) ones.
TEST(JsonParse, LargeObjectsAndRepeatedKeys) {
  EXPECT_EQ(write_json(doc(R"({"b":1,"a":2,"b":3})")), R"({"b":3,"a":2})");
  std::string text = "{";
  // Each entry ends with a comma because the repeated keys follow on the next line.
  for (int i = 0; i < 5000; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += R"("k7":"again","k4999":[{"x":1,"x":2}]})";
  Json big = doc(text.c_str());
  // The two repeated keys replace earlier values, so the count stays at 5000. k7 must not move to
  // the end either, which is why k4999 is still the last key.
  ASSERT_EQ(big.size(), 5000u);
  EXPECT_EQ(big.begin().key(), "k0");
  EXPECT_EQ(std::prev(big.end()).key(), "k4999");
  EXPECT_EQ(big["k7"], "again");
  EXPECT_EQ(big["k4999"], Json::parse(R"([{"x":2}])"));
  EXPECT_EQ(big["k4998"], 4998);
}

// Text made of tiny values costs many times its size as a tree: the parser stops
// once its estimate of the tree passes the budget. The estimate must not fall short
// of what the tree really takes (or a file under the size limit could still take
// gigabytes), nor overshoot so far that real documents are refused.
TEST(JsonParse, TreeBudgetBoundsWhatTinyValuesCost) {
  // Joins n copies of an item with commas between the opening and closing text: "{}" three times
  // in brackets gives [{},{},{}].
  auto repeat = [](const char* open, const std::string& item, int n, const char* close) {
    std::string t = open;
    for (int i = 0; i < n; ++i) t += (i ? "," : "") + item;
    return t + close;
  };
  std::string keys = "{";
  for (int i = 0; i < 20000; ++i) keys += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
  keys += "}";
  const struct {
    const char* name;
    std::string text;
  } shapes[] = {
      {"empty objects", repeat("[", "{}", 20000, "]")},
      {"zeros", repeat("[", "0", 20000, "]")},
      {"empty strings", repeat("[", "\"\"", 20000, "]")},
      {"long strings", repeat("[", "\"" + std::string(40, 'a') + "\"", 20000, "]")},
      {"one-key objects", repeat("[", R"({"a":[]})", 20000, "]")},
      {"many keys", keys},
  };
  // Asks glibc for the bytes now allocated. The difference between two readings is what a tree
  // really costs, overhead of the allocator included.
  auto heap_in_use = [] {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // small blocks and mapped large ones
  };
  for (const auto& shape : shapes) {
    // The text is already in memory at this point and so isn't counted as part of the tree.
    const std::size_t before = heap_in_use();
    std::size_t tree = 0;
    {
      // Measured while the result is alive. The inner scope then frees this tree before the two
      // budgeted parses build their own.
      auto r = parse_json(shape.text);
      ASSERT_TRUE(r) << shape.name;
      tree = heap_in_use() - before;
    }
    if (tree == 0) continue;  // no heap statistics under this allocator (a sanitizer's)
    // Together these two parses fence in the estimate: it may be at most three times the real cost
    // and must be more than nine tenths of it. For a tree of 1000 bytes, a budget of 3000 has to
    // pass and one of 900 has to be refused.
    EXPECT_TRUE(parse_json(shape.text, kJsonMaxDepth, 3 * tree)) << shape.name << ", " << tree << " bytes";
    auto refused = parse_json(shape.text, kJsonMaxDepth, tree * 9 / 10);
    ASSERT_FALSE(refused) << shape.name << ", " << tree << " bytes";
    EXPECT_EQ(refused.status.code, IoError::ParseFailed);
  }
  // The text is about 300 kB, well under the budget of 1 MiB, so the refusal comes from the size
  // of the tree and not of the input.
  auto r = parse_json(repeat("[", "{}", 100000, "]"), kJsonMaxDepth, std::size_t{1} << 20);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.status.message, "the document would take more than 1 MiB in memory");
}

// The longest lists the game writes parse within the default budget (the record of
// chopped trees at its cap, 100 000 position keys).
TEST(JsonParse, TheLargestRealListsFitTheBudget) {
  std::string text = "{";
  // The first key is "-1000.0,12.50,-0.25". Its last part contains i, so no two keys are equal,
  // and the size check below would notice if any were merged.
  for (int i = 0; i < 100000; ++i)
    text += (i ? ",\"" : "\"") + std::to_string(i % 2000 - 1000) + "." + std::to_string(i % 100) + ",12.50,-" +
            std::to_string(i) + ".25\":3";
  text += "}";
  auto r = parse_json(text);
  ASSERT_TRUE(r) << r.status.message;
  EXPECT_EQ(r->size(), 100000u);
}

TEST(JsonParse, FileHelpers) {
  testing_support::TempDir dir;
  auto path = (dir.path() / "doc.json").string();
  ASSERT_TRUE(save_json_file(path, Json{{"k", 2}}));
  auto back = load_json_file(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(read_int(*back, "k", 0), 2);
  // A failure to read the file comes through with its own code and isn't turned into ParseFailed.
  EXPECT_EQ(load_json_file((dir.path() / "none.json").string()).status.code, IoError::NotFound);
  // Three bytes can't hold the saved object, so the size limit stops the load before parsing.
  EXPECT_EQ(load_json_file(path, kJsonMaxDepth, 3).status.code, IoError::TooLarge);
}

TEST(JsonRead, NumbersAreCheckedClampedThenConverted) {
  Json j = doc(R"({
    "one": 1, "one_real": 1.0, "frac": 2.9, "neg_frac": -2.9, "huge": 1e300, "neg_huge": -1e300,
    "big_int": 9223372036854775807, "bigger": 18446744073709551615, "min_int": -9223372036854775808,
    "beyond_i64": 1e19, "text": "5", "flag": true, "nul": null, "arr": [1], "obj": {"a": 1}
  })");
  struct Case {
    const char* key;
    int expected;
  };
  // The range is -100 to 100 and the default 7, so each result tells which path was taken.
  // Fractions drop towards zero (2.9 gives 2, -2.9 gives -2), numbers out of range land on a
  // bound, and anything that isn't a number gives 7, booleans and numeric text included.
  const Case ints[] = {
      {"one", 1},           {"one_real", 1},      {"frac", 2},    {"neg_frac", -2},   {"huge", 100},
      {"neg_huge", -100},   {"big_int", 100},     {"bigger", 100}, {"min_int", -100}, {"beyond_i64", 100},
      {"text", 7},          {"flag", 7},          {"nul", 7},     {"arr", 7},         {"obj", 7},
      {"missing", 7},
  };
  for (const auto& c : ints) EXPECT_EQ(read_int(j, c.key, 7, -100, 100), c.expected) << c.key;

  // Without a range the type's own limits apply. Clamping has to come before the conversion, as
  // casting 1e300 to int is undefined in C++.
  EXPECT_EQ(read_int(j, "huge", 0), std::numeric_limits<int>::max());
  EXPECT_EQ(read_int(j, "neg_huge", 0), std::numeric_limits<int>::min());
  EXPECT_EQ(read_int64(j, "big_int", 0), std::numeric_limits<std::int64_t>::max());
  // 18446744073709551615 fits just an unsigned 64-bit integer. Reinterpreted as signed it would be
  // -1, so it must be clamped to the maximum.
  EXPECT_EQ(read_int64(j, "bigger", 0), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(read_int64(j, "beyond_i64", 0), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(read_int64(j, "min_int", 0), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(read_int64(j, "neg_huge", 0), std::numeric_limits<std::int64_t>::min());

  EXPECT_DOUBLE_EQ(read_real(j, "frac", 0.0), 2.9);
  EXPECT_DOUBLE_EQ(read_real(j, "one", 0.0), 1.0);
  EXPECT_DOUBLE_EQ(read_real(j, "huge", 0.0, 0.0, 100.0), 100.0);
  // A number of the right type but out of range goes to the nearest bound, 0, and not to the
  // default of 5.
  EXPECT_DOUBLE_EQ(read_real(j, "neg_frac", 5.0, 0.0, 100.0), 0.0);
  EXPECT_DOUBLE_EQ(read_real(j, "text", 5.0), 5.0);
  EXPECT_DOUBLE_EQ(read_real(j, "flag", 5.0), 5.0);
  EXPECT_DOUBLE_EQ(read_real(j, "missing", 5.0), 5.0);

  // Values built in code can hold what a parser never yields.
  Json odd = {{"nan", std::nan("")}, {"inf", std::numeric_limits<double>::infinity()}};
  EXPECT_DOUBLE_EQ(read_real(odd, "nan", 3.0), 3.0);
  // Infinity counts as unusable and gives the default, while a huge finite number such as 1e300 is
  // clamped to the bound.
  EXPECT_DOUBLE_EQ(read_real(odd, "inf", 3.0, 0.0, 10.0), 3.0);
  EXPECT_EQ(read_int(odd, "nan", 4), 4);
  EXPECT_EQ(read_int(odd, "inf", 4), 4);
  EXPECT_FALSE(read_bool_lenient(odd, "nan", false));
}

TEST(JsonRead, BoolsStringsVectorsAndContainers) {
  Json j = doc(R"({
    "t": true, "f": false, "zero": 0, "one": 1, "half": 0.5, "s": "Traveler", "e": "",
    "pos": [5000, 300.5, -5000], "pos2": [1, 2], "pos4": [1, 2, 3, 4], "pos_bad": [1, "2", 3],
    "list": [1, 2, 3, 4, 5], "rec": {"x": 1}, "not_list": {"0": 1}
  })");
  EXPECT_TRUE(read_bool(j, "t", false));
  EXPECT_FALSE(read_bool(j, "f", true));
  // Read with both defaults, here and on the next line, because one call could not tell a
  // converted 1 from a returned default.
  EXPECT_TRUE(read_bool(j, "one", true));
  EXPECT_FALSE(read_bool(j, "one", false));  // strict: a number is the wrong type
  EXPECT_FALSE(read_bool(j, "s", false));
  EXPECT_FALSE(read_bool_lenient(j, "zero", true));
  EXPECT_TRUE(read_bool_lenient(j, "one", false));
  // Any number other than zero counts as true, so 0.5 isn't first cut down to 0.
  EXPECT_TRUE(read_bool_lenient(j, "half", false));
  EXPECT_TRUE(read_bool_lenient(j, "f", true) == false);
  // The lenient reader widens to numbers but not to text: "Traveler" gives the default.
  EXPECT_TRUE(read_bool_lenient(j, "s", true));

  EXPECT_EQ(read_string(j, "s", "d"), "Traveler");
  EXPECT_EQ(read_string(j, "e", "d"), "");
  EXPECT_EQ(read_string(j, "one", "d"), "d");
  // The limit is inclusive and "Traveler" has eight characters. At 7 the default comes back, not a
  // shortened name.
  EXPECT_EQ(read_string(j, "s", "d", 8), "Traveler");
  EXPECT_EQ(read_string(j, "s", "d", 7), "d");
  Json huge = {{"s", std::string(10'000'000, 'a')}};
  // Even without a limit from the caller there is a built-in one, below ten million characters.
  EXPECT_EQ(read_string(huge, "s", "d"), "d");
  EXPECT_EQ(read_string(huge, "s", "d", 10'000'000).size(), 10'000'000u);

  const glm::vec3 def(0, 2, 5);
  EXPECT_EQ(read_vec3(j, "pos", def), glm::vec3(5000, 300.5f, -5000));
  // A vector is taken whole or not at all: a wrong count or one bad element gives the full
  // default, with no mixing of read and default parts.
  EXPECT_EQ(read_vec3(j, "pos2", def), def);
  EXPECT_EQ(read_vec3(j, "pos4", def), def);
  EXPECT_EQ(read_vec3(j, "pos_bad", def), def);
  EXPECT_EQ(read_vec3(j, "rec", def), def);
  Json far = doc("{\"p\":[1e300,-1e300,0]}");
  // Values too large for a float are clamped before conversion, so positions stay finite.
  EXPECT_EQ(read_vec3(far, "p", def), glm::vec3(FLT_MAX, -FLT_MAX, 0));
  EXPECT_EQ(*parse_json(write_json(vec3_to_json({1.5f, -2, 3}))), Json::array({1.5, -2.0, 3.0}));

  // Asks for at most 3 of the 5 elements. truncated() lets the caller notice that some were left
  // out, and the sum 1 + 2 + 3 shows that the first ones are kept.
  auto list = read_array(j, "list", 3);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list.truncated());
  int sum = 0;
  for (const Json& v : list) sum += as_int(v, 0);
  EXPECT_EQ(sum, 6);
  EXPECT_FALSE(read_array(j, "list").truncated());
  EXPECT_TRUE(read_array(j, "not_list").empty());
  EXPECT_TRUE(read_array(j, "missing").empty());
  // The body must not run, so a missing list can be looped over without a check first.
  for (const Json& v : read_array(j, "missing")) ADD_FAILURE() << v;

  EXPECT_EQ(read_int(read_object(j, "rec"), "x", 0), 1);
  EXPECT_TRUE(read_object(j, "list").empty());
  // A missing record reads as an empty object, so the readers can be chained on it and give their
  // defaults.
  EXPECT_TRUE(read_object(j, "missing").is_object());
  // Reading from a non-object is reading from nothing.
  EXPECT_EQ(read_int(Json::array({1}), "0", 9), 9);
  // The document itself may be of the wrong type, which gives the default just as a missing key
  // does.
  EXPECT_EQ(read_string(Json("str"), "s", "d"), "d");
  EXPECT_FALSE(has_key(Json(), "x"));
  EXPECT_TRUE(has_key(j, "t"));
}
