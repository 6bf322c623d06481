// The real game, saving on every tick, killed at random moments: the save file on
// disk is always a whole document, the previous one or the next.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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

// Inode of the save file (each atomic save renames a new file over it); 0 when absent.
ino_t save_inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs the game until it has replaced the save file once more (or 60 s passed),
// then kills it; how long that took.
std::chrono::microseconds time_to_next_save(const std::string& dir, const std::string& save) {
  using clock = std::chrono::steady_clock;
  const ino_t before = save_inode(save);
  pid_t pid = spawn_game(dir);
  if (pid <= 0) return std::chrono::microseconds{-1};
  const auto t0 = clock::now();
  while ((save_inode(save) == before || save_inode(save) == 0) && clock::now() - t0 < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - t0);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return took;
}

}  // namespace

TEST(SaveCrash, KilledWhileSavingLeavesAWholeDocument) {
  testing_support::TempDir dir("vellmora-crash");
  const std::string save = (dir.path() / "survival_save_v1.json").string();
  // How long the game takes to its first save on this machine (sanitizer builds are
  // slower, and a loaded machine's speed drifts): the kills then fall anywhere from
  // start-up to well into the saving. Measured again every 20 runs so the window
  // follows the machine's load.
  auto first_save = time_to_next_save(dir.str(), save);
  ASSERT_TRUE(engine::file_exists(save)) << "the game never saved";
  std::mt19937 rng(20261231);
  std::int64_t last_gold = -1;
  int advanced = 0;
  for (int run = 0; run < 200; ++run) {
    if (run > 0 && run % 20 == 0) {
      first_save = std::max(time_to_next_save(dir.str(), save), std::chrono::microseconds{0});
      // The measuring run's own save is not a killed run's progress.
      auto doc = engine::parse_json(engine::read_file(save).value.value_or(""));
      ASSERT_TRUE(doc) << "run " << run << ": torn save after measuring";
      const std::int64_t gold = engine::read_int64(engine::read_object(*doc, "inventory"), "gold", -1);
      ASSERT_GE(gold, last_gold) << "run " << run;
      last_gold = gold;
    }
    std::uniform_int_distribution<long> delay_us(0, 2 * first_save.count() + 50000);
    pid_t pid = spawn_game(dir.str());
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(engine::file_exists(save)) << "run " << run << ": the save file vanished";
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
  std::printf("first save after %lld us; %d of 200 runs saved new progress; last gold %lld\n",
              static_cast<long long>(first_save.count()), advanced, static_cast<long long>(last_gold));
}
