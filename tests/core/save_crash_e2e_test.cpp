// The real game, saving on every tick, killed at random moments: the save file on
// disk is always a whole document, the previous one or the next.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/io/files.h"
#include "engine/io/json.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

pid_t spawn_game(const std::string& user_dir) {
  std::vector<std::string> env_store = {"VELLMORA_USER_DIR=" + user_dir, "SDL_VIDEODRIVER=dummy",
                                        "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (!v.starts_with("VELLMORA_USER_DIR=") && !v.starts_with("SDL_VIDEODRIVER=") && !v.starts_with("SDL_AUDIODRIVER="))
      env_store.push_back(v);
  }
  std::vector<char*> envp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string bin = VELLMORA_GAME_BIN;
  std::vector<std::string> args = {bin, "--save-loop", "--quit-after-ticks", "200000"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, bin.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

}  // namespace

TEST(SaveCrash, KilledWhileSavingLeavesAWholeDocument) {
  testing_support::TempDir dir("vellmora-crash");
  const std::string save = (dir.path() / "survival_save_v1.json").string();
  // The kill window follows the game's start-up time, so that a slower start-up
  // (more scenery, a loaded machine) still leaves many runs that reach a save.
  std::int64_t last_gold = -1;
  int window_us = 60000;
  {
    const auto began = std::chrono::steady_clock::now();
    pid_t pid = spawn_game(dir.str());
    ASSERT_GT(pid, 0);
    while (!engine::file_exists(save) && std::chrono::steady_clock::now() - began < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    const auto first_save = std::chrono::steady_clock::now() - began;
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(engine::file_exists(save)) << "the game never saved";
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(first_save).count();
    window_us = std::max(window_us, static_cast<int>(std::min<long long>(2 * us, 5'000'000)));
    if (auto text = engine::read_file(save))
      if (auto doc = engine::parse_json(*text)) last_gold = engine::read_int64(engine::read_object(*doc, "inventory"), "gold", -1);
  }
  std::mt19937 rng(20261231);
  std::uniform_int_distribution<int> delay_us(0, window_us);
  int advanced = 0;
  for (int run = 0; run < 200; ++run) {
    pid_t pid = spawn_game(dir.str());
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (!engine::file_exists(save)) {
      ASSERT_EQ(last_gold, -1) << "run " << run << ": the save file vanished";
      continue;
    }
    auto text = engine::read_file(save);
    ASSERT_TRUE(text) << "run " << run;
    auto doc = engine::parse_json(*text);
    ASSERT_TRUE(doc) << "run " << run << ": torn save: " << text->substr(0, 200);
    ASSERT_EQ(engine::read_int(*doc, "version", 0), 1) << "run " << run;
    for (const char* key : {"inventory", "xp", "equipment", "position", "deposits", "gathers", "planted_trees"})
      ASSERT_TRUE(doc->contains(key)) << "run " << run << " lacks " << key;
    // Each run loads the last document and adds to it: the count never goes back.
    const std::int64_t gold = engine::read_int64(engine::read_object(*doc, "inventory"), "gold", -1);
    ASSERT_GE(gold, last_gold) << "run " << run;
    if (gold > last_gold) ++advanced;
    last_gold = gold;
  }
  EXPECT_GT(advanced, 20) << "the game should have saved in many runs";
  std::printf("%d of 200 runs saved new progress; last gold %lld\n", advanced, static_cast<long long>(last_gold));
}
