/*
 * Feeds script texts to the parser and checks the commands or the error that come back; no game is
 * started. A good text yields commands in order, each with its operation, arguments and source
 * line, while a bad one yields an error naming the line and no commands at all. The remaining
 * tests cover the limits on ticks, commands and text size, and the comparison helper for inventory
 * expectations.
 */
#include "core/test_script.h"

#include <gtest/gtest.h>

#include "engine/input/input_event.h"

namespace ts = game::test_script;

TEST(TestScript, ParsesEveryCommand) {
  // The text also mixes in a carriage return, blanks around a command and a last line without a
  // newline, none of which may disturb the result.
  const ts::Script s = ts::parse(
      "# walk\r\n"
      "tick 5\n"
      "  press move_forward  \n"
      "release move_forward\n"
      "key F6\n"
      "key E\n"
      "key 0\n"
      "expect-inventory gold >= 3\n"
      "print inventory\n"
      "print player");
  ASSERT_TRUE(s.ok()) << s.error;
  // Ten lines of text give nine commands, as the comment line yields none.
  ASSERT_EQ(s.commands.size(), 9u);
  EXPECT_EQ(s.commands[0].op, ts::Op::Tick);
  EXPECT_EQ(s.commands[0].count, 5);
  EXPECT_EQ(s.commands[0].line, 2);
  EXPECT_EQ(s.commands[1].op, ts::Op::Press);
  EXPECT_EQ(s.commands[1].name, "move_forward");
  EXPECT_EQ(s.commands[2].op, ts::Op::Release);
  EXPECT_EQ(s.commands[3].key, engine::key::F6);
  EXPECT_EQ(s.commands[4].key, engine::key::E);
  EXPECT_EQ(s.commands[5].key, engine::key::NUM_0);
  EXPECT_EQ(s.commands[6].op, ts::Op::ExpectInventory);
  EXPECT_EQ(s.commands[6].name, "gold");
  EXPECT_EQ(s.commands[6].compare, ts::Compare::AtLeast);
  EXPECT_EQ(s.commands[6].count, 3);
  EXPECT_EQ(s.commands[7].op, ts::Op::PrintInventory);
  EXPECT_EQ(s.commands[8].op, ts::Op::PrintPlayer);
  EXPECT_EQ(s.commands[8].line, 10);

  // What a player does with the mouse, walking somewhere, and what the screen shows.
  const ts::Script m = ts::parse("click\nattack\npress-control Recipe_sword\nwalk-to 10.5 -8\nprint texts\n");
  ASSERT_TRUE(m.ok()) << m.error;
  ASSERT_EQ(m.commands.size(), 5u);
  EXPECT_EQ(m.commands[0].op, ts::Op::Click);
  EXPECT_EQ(m.commands[1].op, ts::Op::Attack);
  EXPECT_EQ(m.commands[2].op, ts::Op::PressControl);
  EXPECT_EQ(m.commands[2].name, "Recipe_sword");
  EXPECT_EQ(m.commands[3].op, ts::Op::WalkTo);
  // Coordinates are kept as doubles and may be fractional or negative.
  EXPECT_DOUBLE_EQ(m.commands[3].x, 10.5);
  EXPECT_DOUBLE_EQ(m.commands[3].z, -8.0);
  EXPECT_EQ(m.commands[4].op, ts::Op::PrintTexts);
}

TEST(TestScript, RefusesTheWholeScriptAtTheFirstBadLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"tick 0", "line 1: tick needs a count from 1 to 36000"},
      {"tick 36001", "line 1: tick needs a count from 1 to 36000"},
      {"tick -4", "line 1: tick needs a count from 1 to 36000"},
      {"tick 5x", "line 1: tick needs a count from 1 to 36000"},
      {"tick 1\ntick", "line 2: tick needs a count from 1 to 36000"},
      {"press Move", "line 1: press needs one action name"},
      {"press a b", "line 1: press needs one action name"},
      {"key e", "line 1: key needs one key name such as E or F6"},
      {"key F0", "line 1: key needs one key name such as E or F6"},
      {"expect-inventory gold => 1", "line 1: expect-inventory needs KIND OP COUNT, e.g. \"expect-inventory gold >= 1\""},
      {"expect-inventory copper >= 1", "line 1: expect-inventory needs KIND OP COUNT, e.g. \"expect-inventory gold >= 1\""},
      {"print everything", "line 1: print needs \"inventory\", \"player\" or \"texts\""},
      {"click twice", "line 1: click takes nothing more"},
      {"attack 3", "line 1: attack takes nothing more"},
      {"press-control", "line 1: press-control needs one control name such as CraftButton"},
      {"press-control Craft-Button", "line 1: press-control needs one control name such as CraftButton"},
      {"walk-to 10", "line 1: walk-to needs X Z within the world, e.g. \"walk-to 10 -8\""},
      {"walk-to 10 nan", "line 1: walk-to needs X Z within the world, e.g. \"walk-to 10 -8\""},
      {"walk-to 5000 0", "line 1: walk-to needs X Z within the world, e.g. \"walk-to 10 -8\""},
      {"\n\nrm -rf /", "line 3: unknown command \"rm\""},
      {"\x01\x02 x", "line 1: unknown command \"??\""},
  };
  for (const auto& c : cases) {
    const ts::Script s = ts::parse(c.text);
    EXPECT_EQ(s.error, c.error) << c.text;
    // A script must not run halfway: in "tick 1\ntick" the first line is valid, yet its command is
    // dropped along with the bad one.
    EXPECT_TRUE(s.commands.empty()) << c.text;
  }
}

TEST(TestScript, BoundsTheRunAndTheText) {
  std::string hour;
  for (int i = 0; i < 10; ++i) hour += "tick 36000\n";
  EXPECT_TRUE(ts::parse(hour).ok());
  EXPECT_EQ(ts::parse(hour + "tick 1\n").error, "line 11: more than 360000 ticks in all");
  std::string many;
  // The loop includes its bound, so it writes MAX_COMMANDS + 1 lines and the last one is refused.
  for (std::size_t i = 0; i <= ts::MAX_COMMANDS; ++i) many += "print player\n";
  EXPECT_EQ(ts::parse(many).error, "line 10001: more than 10000 commands");
  // A run of '#' would otherwise be one harmless comment, so only the size limit, passed by a
  // single byte, can refuse it.
  EXPECT_FALSE(ts::parse(std::string(ts::MAX_TEXT_BYTES + 1, '#')).ok());
}

// The amount held comes first and the wanted amount last: holds(2, AtLeast, 3) asks whether 2 >=
// 3. Above is strict, so equal amounts fail it.
TEST(TestScript, Comparisons) {
  EXPECT_TRUE(ts::holds(3, ts::Compare::AtLeast, 3));
  EXPECT_FALSE(ts::holds(2, ts::Compare::AtLeast, 3));
  EXPECT_TRUE(ts::holds(3, ts::Compare::AtMost, 3));
  EXPECT_TRUE(ts::holds(3, ts::Compare::Equal, 3));
  EXPECT_FALSE(ts::holds(3, ts::Compare::Above, 3));
  EXPECT_TRUE(ts::holds(2, ts::Compare::Below, 3));
}
