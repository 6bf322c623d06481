/*
 * Parses small argument lists against one fixed switch table and checks the error, warning and
 * stored values that come back. The helper parses as a debug build by default, so release
 * behaviour is tested by passing false. A bad value shows up as text in the result, so the tests
 * that read values assert ok() first. The same table feeds the usage text, and the last test
 * covers the escaping that also appears in the warnings.
 */
#include <gtest/gtest.h>

#include "engine/os/command_line.h"

using namespace engine;
using Kind = Switch::Kind;

namespace {

// The trailing true marks a debug-only switch, and the two numbers after it are inclusive bounds:
// --ticks takes 1000 and refuses 1001. --headless leaves the mark out, so a release parse still
// honours it.
constexpr Switch kTable[] = {
    {"--headless", Kind::Flag, "", "no window"},
    {"--ticks", Kind::Number, "N", "step N ticks", true, 0, 1000},
    {"--frames", Kind::Number, "N", "show N frames", true, 1, 50},
    {"--script", Kind::Text, "FILE", "run a script", true},
    {"--loop", Kind::Flag, "", "save every tick", true},
};

CommandLine parse(std::vector<std::string> args, bool debug = true) { return parse_command_line(args, kTable, debug); }

}  // namespace

TEST(CommandLine, BadValuesAreRefusedWithTheirMessage) {
  // A missing value and a rejected one read differently. With nothing after the switch, or another
  // switch next, the message ends at the range; a rejected value, even an empty one, is added in
  // quotes.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--ticks"}, "--ticks needs a whole number from 0 to 1000"},
      {{"--ticks", "--headless"}, "--ticks needs a whole number from 0 to 1000"},
      {{"--ticks", ""}, "--ticks needs a whole number from 0 to 1000, got \"\""},
      {{"--ticks", "-3"}, "--ticks needs a whole number from 0 to 1000, got \"-3\""},
      {{"--ticks", "+3"}, "--ticks needs a whole number from 0 to 1000, got \"+3\""},
      {{"--ticks", "1001"}, "--ticks needs a whole number from 0 to 1000, got \"1001\""},
      {{"--ticks", "99999999999999999999"}, "--ticks needs a whole number from 0 to 1000, got \"99999999999999999999\""},
      {{"--ticks", "12a"}, "--ticks needs a whole number from 0 to 1000, got \"12a\""},
      {{"--ticks", " 5"}, "--ticks needs a whole number from 0 to 1000, got \" 5\""},
      {{"--ticks", "0x10"}, "--ticks needs a whole number from 0 to 1000, got \"0x10\""},
      {{"--frames", "0"}, "--frames needs a whole number from 1 to 50, got \"0\""},
      {{"--script"}, "--script needs a file"},
      {{"--script", ""}, "--script needs a file, got \"\""},
      // The first bad value is the one reported.
      {{"--frames", "x", "--ticks", "y"}, "--frames needs a whole number from 1 to 50, got \"x\""},
  };
  for (const auto& c : cases) {
    const CommandLine cl = parse(c.args);
    EXPECT_EQ(cl.error, c.error) << c.args[0];
  }
}

TEST(CommandLine, GoodValuesUnknownSwitchesAndReleaseBuilds) {
  // Leading zeros are still decimal, so 0007 gives 7. An unknown switch takes nothing with it:
  // --headless right after --bogus still counts.
  const CommandLine cl = parse({"--ticks", "0007", "--bogus", "--headless", "word", "--script", "a b.txt"});
  ASSERT_TRUE(cl.ok()) << cl.error;
  EXPECT_EQ(cl.number("--ticks"), 7);
  EXPECT_EQ(cl.text("--script"), "a b.txt");
  EXPECT_TRUE(cl.has("--headless"));
  EXPECT_FALSE(cl.has("--loop"));
  EXPECT_EQ(cl.warning(), "ignoring unknown switches --bogus, word");
  EXPECT_EQ(parse({"--ticks", "1000"}).number("--ticks"), 1000);
  EXPECT_EQ(parse({"--headless"}).warning(), "");

  // A release build ignores the debug-only switches, values and all, whatever the
  // value, and names them in the same warning.
  const CommandLine rel = parse({"--ticks", "x", "--loop", "--headless", "--odd\x1b"}, false);
  ASSERT_TRUE(rel.ok()) << rel.error;
  EXPECT_FALSE(rel.has("--ticks"));
  EXPECT_FALSE(rel.has("--loop"));
  EXPECT_TRUE(rel.has("--headless"));
  // Unknown names come first and debug-only ones follow the semicolon. The name with a control
  // byte is quoted and escaped, while --bogus above is printed bare.
  EXPECT_EQ(rel.warning(), "ignoring unknown switch \"--odd\\x1b\"; --ticks, --loop (debug builds only)");
  // A missing value is no error either once the switch itself is ignored.
  EXPECT_EQ(parse({"--script"}, false).warning(), "ignoring --script (debug builds only)");
}

TEST(CommandLine, HelpListsEverySwitch) {
  const std::string debug = usage_text("game", kTable, true);
  EXPECT_TRUE(debug.starts_with("Usage: game [SWITCHES]\n"));
  for (const Switch& s : kTable) EXPECT_NE(debug.find(s.name), std::string::npos) << s.name;
  EXPECT_NE(debug.find("  --ticks N                 step N ticks (debug builds)\n"), std::string::npos) << debug;
  EXPECT_NE(usage_text("game", kTable, false).find("step N ticks (debug builds only; ignored here)"), std::string::npos);
}

TEST(CommandLine, QuotedTextEscapesControlBytes) {
  EXPECT_EQ(quoted("plain name.txt"), "\"plain name.txt\"");
  EXPECT_EQ(quoted("a\x1b[2Jb\n\t\r\x7f\"\\"), "\"a\\x1b[2Jb\\n\\t\\r\\x7f\\\"\\\\\"");
  // The literal is split because a hex escape swallows every hex digit after it, and b is one.
  // Unlike quoted(), this call leaves double quotes alone and adds none.
  EXPECT_EQ(escape_control_bytes("cannot open a\x1b" "b: \"x\""), "cannot open a\\x1bb: \"x\"");
  EXPECT_EQ(quoted("caf\xc3\xa9"), "\"caf\xc3\xa9\"");  // UTF-8 stays as it is
}
