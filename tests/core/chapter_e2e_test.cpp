// The starter chapter played through the real game, headless, from a fresh start:
// mine the three gems, gather wood on the way, forge the sword and the shelter at
// the workbench by pressing the forge's buttons, defeat the raptor with clicks and
// swings, and finish at the workbench. The chapter card shows once.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace {

std::string strikes(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "key E\ntick 40\n";
  return s;
}

std::string chapter_script() {
  std::string s = "tick 60\n";
  // Gold, beside the raptor's home; the pickaxe comes to hand by itself.
  s += "walk-to 9 -6.8\n" + strikes(5) + "expect-inventory gold >= 3\n";
  // Diamond, west of the trail.
  s += "walk-to -14.8 -13.2\n" + strikes(4) + "expect-inventory diamond >= 2\n";
  // Ruby, just inside the cave mouth.
  s += "walk-to -2 -9\nwalk-to 0 -20\nwalk-to 0.5 -28.5\nwalk-to 1.2 -31\n" + strikes(2) +
       "expect-inventory ruby >= 1\n";
  // The wood lay along the trail and was picked up on the way.
  s += "expect-inventory wood >= 5\n";
  // The forge: the sword, then the shelter (each upgrade closes the forge).
  s += "walk-to 0 -20\nwalk-to 0 -9\nwalk-to -3 6.5\n"
       "key C\ntick 2\npress-control Recipe_sword\npress-control CraftButton\ntick 120\n"
       "key C\ntick 2\npress-control Recipe_shelter\npress-control CraftButton\ntick 120\n"
       "print texts\n";
  // The raptor, away from the gold vein where every swing would be mining: the first
  // click captures the mouse, the next ones and the attacks swing the sword.
  s += "walk-to 6 -2\nwalk-to 5 -8.5\nclick\ntick 2\n";
  // The island's creatures that followed stand nearer and take the first swings; the
  // sword needs stamina, so the fight goes in bursts with breaths between them.
  for (int i = 0; i < 14; ++i) s += "attack\ntick 30\nattack\ntick 30\nattack\ntick 30\nattack\ntick 30\ntick 180\n";
  s += "expect-inventory hide >= 2\n";
  // Back at the workbench: E finishes the chapter.
  s += "walk-to 0 -2\nwalk-to -3 6.5\nkey E\ntick 2\nprint texts\n"
       "press-control ContinueExploring\ntick 30\nprint texts\nkey E\ntick 300\nprint texts\n";
  return s;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace

TEST(ChapterGame, PlaysTheStarterChapterToTheCardFromAFreshStart) {
  testing_support::TempDir user;
  const std::string file = (user.path() / "chapter.txt").string();
  std::ofstream(file) << chapter_script();
  auto run = testing_support::run_program({VELLMORA_GAME_BIN, "--headless", "--test-mode", "--script", file},
                                          {{"VELLMORA_USER_DIR", user.str()}},
                                          /*timeout_seconds=*/180.0);
  // About 20,000 ticks of the whole game: a loaded machine needs more than the usual minute.
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The island's creatures roam the trail, so the wood picked up on the way varies;
  // the forge's own line tells that the shelter was made.
  EXPECT_NE(run.output.find("Crafted: shelter"), std::string::npos) << run.output;
  EXPECT_EQ(count(run.output, "CHAPTER COMPLETE"), 1) << run.output;
  EXPECT_NE(run.output.find("texts CHAPTER COMPLETE | A Light in Old Hollow"), std::string::npos) << run.output;
}
