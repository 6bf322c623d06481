#include <gtest/gtest.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/io/document_limits.h"
#include "engine/io/files.h"
#include "engine/io/json.h"

#include "tests/support/child_process.h"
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
  // Without its settings the server stops at once; nothing of the island is built or saved.
  auto r = run_program({VELLMORA_GAME_BIN, "--server", "--quit-after-ticks", "10"},
                       {{"VELLMORA_USER_DIR", user.str()}, {"VELLMORA_API_URL", ""}, {"GAME_SERVER_KEY", ""}});
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find("Set VELLMORA_API_URL and GAME_SERVER_KEY (32+ characters)."), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(user.path() / "survival_save_v1.json"));
}

// Each bad value is refused before anything starts: exit code 2 and one line naming it.
TEST(GameProcess, RefusesBadSwitchValues) {
  const std::string ticks = "vellmora: --quit-after-ticks needs a whole number from 0 to 2147483647";
  const std::string frames = "vellmora: --quit-after-frames needs a whole number from 1 to 2147483647";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--quit-after-ticks", "99999999999999999999"}, ticks + ", got \"99999999999999999999\"\n"},
      {{"--quit-after-ticks"}, ticks + "\n"},
      {{"--quit-after-ticks", ""}, ticks + ", got \"\"\n"},
      {{"--quit-after-ticks", "-3"}, ticks + ", got \"-3\"\n"},
      {{"--quit-after-ticks", "many"}, ticks + ", got \"many\"\n"},
      {{"--quit-after-frames", "-3"}, frames + ", got \"-3\"\n"},
      {{"--quit-after-frames", "0"}, frames + ", got \"0\"\n"},
      {{"--screenshot", "--quit-after-frames", "3"}, "vellmora: --screenshot needs a file\n"},
      {{"--script"}, "vellmora: --script needs a file\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {VELLMORA_GAME_BIN, "--headless", "--test-mode"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = run_program(argv, {}, 20.0);
    EXPECT_EQ(r.exit_code, 2) << c.args[0] << " " << r.output;
    EXPECT_EQ(r.output, c.message) << c.args[0];
  }
}

TEST(GameProcess, HelpVersionAndUnknownSwitches) {
  auto help = run_program({VELLMORA_GAME_BIN, "--help", "--quit-after-ticks", "x"}, {}, 20.0);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: vellmora [SWITCHES]\n")) << help.output;
  for (const char* s : {"--headless", "--mobile-preview", "--server", "--test-mode", "--network-probe", "--quit-after-ticks N",
                        "--screenshot FILE", "--quit-after-frames N", "--script FILE", "--save-loop", "--version"})
    EXPECT_NE(help.output.find(s), std::string::npos) << s;

  auto version = run_program({VELLMORA_GAME_BIN, "--version"}, {}, 20.0);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, "Vellmora 0.1.0\n");

  testing_support::TempDir user;
  auto odd = run_program({VELLMORA_GAME_BIN, "--bogus", "--headless", "--test-mode", "--quit-after-ticks", "2", "-x"},
                         {{"VELLMORA_USER_DIR", user.str()}}, 30.0);
  EXPECT_EQ(odd.exit_code, 0);
  // One warning line names them (the sound layer's own line may follow).
  EXPECT_EQ(odd.output.substr(0, odd.output.find('\n') + 1), "vellmora: ignoring unknown switches --bogus, -x\n");
  EXPECT_EQ(odd.output.find("ignoring", 20), std::string::npos);
}

// The system's stop request is the window's close request: the progress is saved
// (automatic saves are on without --test-mode), then the run ends with 0.
TEST(GameProcess, StopSignalsSaveAndExitZero) {
  for (int sig : {SIGTERM, SIGINT}) {
    testing_support::TempDir user;
    const auto save = user.path() / "survival_save_v1.json";
    ASSERT_TRUE(engine::write_file_atomic(save.string(), R"({"version":1,"inventory":{"gold":7}})"));
    // Past the intro (nothing is saved while it is shown), then a long stretch of play.
    const auto script = user.path() / "play.txt";
    std::string text = "tick 2170\npress-control Begin\nprint player\n";
    for (int i = 0; i < 9; ++i) text += "tick 36000\n";
    ASSERT_TRUE(engine::write_file_atomic(script.string(), text));
    auto game = testing_support::ChildProcess::start({VELLMORA_GAME_BIN, "--headless", "--script", script.string()},
                                                     {{"VELLMORA_USER_DIR", user.str()}},
                                                     (user.path() / "out.txt").string(),
                                                     (user.path() / "err.txt").string());
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->wait_for_line("player ", 60)) << game->stderr_text();
    const int code = game->stop(sig, 30);
    EXPECT_EQ(code, 0) << "signal " << sig << ": " << game->stderr_text();
    auto doc = engine::load_json_file(save.string());
    ASSERT_TRUE(doc) << "signal " << sig;
    EXPECT_EQ(engine::read_int(engine::read_object(*doc, "inventory"), "gold", -1), 7);
    EXPECT_TRUE(engine::has_key(*doc, "position")) << "the game wrote the save on stopping";
  }
}

// A save file under the size limit made of millions of tiny values: refused without
// building them (the peak memory stays near the file's own size), kept aside under
// another name when the game next saves, and the game goes on with a new document.
TEST(GameProcess, HostileLargeSaveIsRefusedAndKeptAside) {
  testing_support::TempDir user;
  const std::map<std::string, std::string> env = {{"VELLMORA_USER_DIR", user.str()}};
  const auto script = user.path() / "save.txt";
  // Past the intro (whose keys wait), then the save key.
  ASSERT_TRUE(engine::write_file_atomic(script.string(), "tick 2170\npress-control Begin\ntick 2\nkey F6\ntick 1\n"));
  const std::vector<std::string> argv = {VELLMORA_GAME_BIN, "--headless", "--script", script.string()};
  auto baseline = run_program(argv, env);
  ASSERT_EQ(baseline.exit_code, 0) << baseline.output;
  std::filesystem::remove(user.path() / "survival_save_v1.json");

  std::string hostile = R"({"version":1,"inventory":{"gold":5},"x":[)";
  const std::size_t size = engine::kSaveDocumentMaxBytes - (std::size_t{1} << 20);
  hostile.reserve(size);
  while (hostile.size() + 8 < size) hostile += "{},";
  hostile += "{}]}";
  const auto save = user.path() / "survival_save_v1.json";
  ASSERT_TRUE(engine::write_file_atomic(save.string(), hostile));

  auto r = run_program(argv, env);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_LE(r.peak_rss_kb - baseline.peak_rss_kb, static_cast<long>(8 * hostile.size() / 1024))
      << "peak " << r.peak_rss_kb << " KB, without the file " << baseline.peak_rss_kb << " KB";
  std::vector<std::filesystem::path> aside;
  for (const auto& e : std::filesystem::directory_iterator(user.path()))
    if (e.path().filename().string().starts_with("survival_save_v1.refused_")) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(aside[0]), hostile.size());
  auto doc = engine::load_json_file(save.string());
  ASSERT_TRUE(doc) << doc.status.message;
  EXPECT_EQ(engine::read_int(engine::read_object(*doc, "inventory"), "gold", -1), 0) << "nothing of it was loaded";
}
