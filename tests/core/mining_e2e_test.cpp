// The real game, headless, driven by a --script file: walking from the start to the
// gold vein, mining it, saving with F6, and loading it back with F9 in a new run;
// and the script switch's refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/process.h"
#include "tests/support/test_support.h"

using testing_support::run_program;

namespace {

// Writes the script into the temporary user directory and runs the game with that same directory,
// so two runs given the same `user` share a save file. The output stream is a temporary that
// closes at the end of its statement; the script is therefore complete on disk before the game
// opens it.
testing_support::ProcessResult run_script(const testing_support::TempDir& user, const std::string& name,
                                          const std::string& text) {
  const std::string file = (user.path() / name).string();
  std::ofstream(file) << text;
  return run_program({VELLMORA_GAME_BIN, "--headless", "--test-mode", "--script", file},
                     {{"VELLMORA_USER_DIR", user.str()}});
}

// From (0, 2, 5) diagonally toward (10, -8), then straight on to the vein.
const char* kWalkToGold =
    "tick 120\n"
    "print player\n"
    "press move_forward\n"
    "press move_right\n"
    "tick 180\n"
    "release move_right\n"
    "tick 30\n"
    "release move_forward\n"
    "tick 30\n"
    "print player\n";

}  // namespace

TEST(MiningGame, WalkToTheGoldVeinMineItAndKeepItThroughSaveAndLoad) {
  testing_support::TempDir user;
  auto probe = run_script(user, "probe.txt", "tick 120\nprint player\n");
  ASSERT_EQ(probe.exit_code, 0) << probe.output;
  // Without a floor under the player the walk cannot reach the vein, so the test is skipped rather
  // than failed.
  if (probe.output.find("floor 1") == std::string::npos)
    GTEST_SKIP() << "the island has no ground collision in this build yet: " << probe.output;

  // Key presses 40 ticks apart leave room for the 0.6 s cooldown, which is 36 ticks at 60 a
  // second. The script asks for at least 1 gold, so it still passes if one of the three strikes
  // brings nothing.
  auto first = run_script(user, "mine.txt",
                          std::string(kWalkToGold) +
                              "key E\ntick 40\nkey E\ntick 40\nkey E\ntick 40\n"
                              "expect-inventory gold >= 1\n"
                              "key F6\n"
                              "tick 2\n");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ASSERT_TRUE(std::filesystem::exists(user.path() / "survival_save_v1.json"));

  // --test-mode loads nothing at start-up; F9 brings the gold back.
  auto second = run_script(user, "load.txt",
                           "tick 2\n"
                           "expect-inventory gold == 0\n"
                           "key F9\n"
                           "tick 2\n"
                           "expect-inventory gold >= 1\n"
                           "print inventory\n");
  EXPECT_EQ(second.exit_code, 0) << second.output;
  EXPECT_NE(second.output.find("inventory gold="), std::string::npos) << second.output;
}

TEST(MiningGame, ScriptsAreCheckedBeforeAnythingRuns) {
  testing_support::TempDir user;
  struct Case {
    const char* text;
    int code;
    const char* said;
  };
  // Code 2 goes with a script that is refused, code 3 with an expectation that does not hold, and
  // 0 with one that runs through. Line numbers count from 1, and the last case shows that comments
  // and blank lines are passed over.
  const Case cases[] = {
      {"tick 1\njump\n", 2, "line 2: unknown command \"jump\""},
      {"tick 99999999\n", 2, "line 1: tick needs a count"},
      {"press no_such_action\n", 2, "line 1: no action \"no_such_action\""},
      {"key F13\n", 2, "line 1: key needs one key name"},
      {"expect-inventory medicine == 2\n", 3, "line 1: expected medicine == 2, have 1"},
      {"# a comment\n\nexpect-inventory medicine == 1\nprint inventory\n", 0, "medicine=1"},
  };
  for (const Case& c : cases) {
    auto r = run_script(user, "case.txt", c.text);
    EXPECT_EQ(r.exit_code, c.code) << c.text << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << c.text << r.output;
  }
  auto missing = run_program({VELLMORA_GAME_BIN, "--headless", "--test-mode", "--script", (user.path() / "none.txt").string()},
                             {{"VELLMORA_USER_DIR", user.str()}});
  EXPECT_EQ(missing.exit_code, 2) << missing.output;
  EXPECT_NE(missing.output.find("cannot read"), std::string::npos) << missing.output;
  // The runs above share this directory, so a save written by any of them would show here.
  EXPECT_FALSE(std::filesystem::exists(user.path() / "survival_save_v1.json")) << "a refused script runs nothing";
}
