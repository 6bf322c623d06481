#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/test_support.h"

using testing_support::run_program;

// The game as a user starts it: headless, stepped a fixed number of ticks.
TEST(GameProcess, RunsHeadlessForTicksAndExitsCleanly) {
  testing_support::TempDir user;
  auto r = run_program({VELLMORA_GAME_BIN, "--headless", "--test-mode", "--quit-after-ticks", "120"},
                       {{"VELLMORA_USER_DIR", user.str()}});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.output;
}

TEST(GameProcess, ServerSwitchLeavesTheIslandAlone) {
  testing_support::TempDir user;
  auto r = run_program({VELLMORA_GAME_BIN, "--server", "--headless", "--quit-after-ticks", "10"},
                       {{"VELLMORA_USER_DIR", user.str()}});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(std::filesystem::exists(user.path() / "survival_save_v1.json"));
}

TEST(GameProcess, RejectsAMalformedTickCount) {
  auto r = run_program({VELLMORA_GAME_BIN, "--headless", "--quit-after-ticks", "many"}, {}, 20.0);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.output.find("--quit-after-ticks needs a whole number"), std::string::npos) << r.output;
}
