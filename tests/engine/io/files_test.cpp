/*
 * Exercises the file layer against real temporary folders: how names turn into paths, how files
 * are written, read, copied and listed, and which error code each failure gives. A write goes to a
 * ".tmp" file beside its target and is then renamed over it, so much of the checking is that a
 * failure leaves the old contents and no temporary behind. The user folder, the OS object and the
 * armed write fault are state shared by the whole process. Fixtures and guards put them back, so
 * that tests don't depend on their order.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/io/files.h"
#include "engine/os/os.h"
#include "tests/support/test_support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
  void SetUp() override { set_user_dir_override(dir.path() / "user"); }
  // Both settings are global. An override left in place would name a deleted folder, and a fault
  // that was armed but not used would hit the next test's first write.
  void TearDown() override {
    set_user_dir_override(std::nullopt);
    fail_next_write_for_tests(WriteStage::None);
  }
  // Reads with a plain stream, so the check doesn't rest on read_file, which is under test too. A
  // missing file gives an empty string.
  std::string text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  testing_support::TempDir dir;
};

}  // namespace

TEST(UserDir, ChosenFromEnvironmentAndCreated) {
  testing_support::TempDir tmp;
  OS fake;
  // Declared after `fake`, so the override ends before the object it points to is destroyed.
  ScopedOsOverride guard(fake);
  fake.set_env_override("HOME", tmp.str());
  // nullopt makes a variable count as unset, so the settings of the machine running the test can't
  // decide the result. The steps below then add variables from the lowest priority to the highest:
  // HOME, XDG_DATA_HOME, VELLMORA_USER_DIR.
  fake.set_env_override("VELLMORA_USER_DIR", std::nullopt);
  fake.set_env_override("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(user_dir(), tmp.path() / ".local/share/vellmora");
  EXPECT_TRUE(fs::is_directory(tmp.path() / ".local/share/vellmora"));

  // A relative value is passed over and the HOME default stays in force.
  fake.set_env_override("XDG_DATA_HOME", "relative/ignored");
  EXPECT_EQ(user_dir(), tmp.path() / ".local/share/vellmora");
  fake.set_env_override("XDG_DATA_HOME", (tmp.path() / "xdg").string());
  EXPECT_EQ(user_dir(), tmp.path() / "xdg/vellmora");
  // This folder is used as given, without the "vellmora" part that is added under XDG_DATA_HOME.
  fake.set_env_override("VELLMORA_USER_DIR", (tmp.path() / "own").string());
  EXPECT_EQ(user_dir(), tmp.path() / "own");
  EXPECT_TRUE(fs::is_directory(tmp.path() / "own"));
  EXPECT_EQ(*resolve_path("user://sub/a.json"), tmp.path() / "own/sub/a.json");
}

TEST_F(FilesTest, EscapingNamesAreRefused) {
  const char* bad[] = {"user://../outside.json", "user:///etc/passwd", "user://a/../../outside", "user://..",
                       "user://a/..", "user://./../x"};
  for (const char* name : bad) {
    EXPECT_FALSE(resolve_path(name).has_value()) << name;
    Status s = write_file_atomic(name, "x");
    EXPECT_EQ(s.code, IoError::InvalidPath) << name;
    EXPECT_EQ(read_file(name).status.code, IoError::InvalidPath) << name;
    EXPECT_EQ(remove_file(name).code, IoError::InvalidPath) << name;
    // The source doesn't exist either, so InvalidPath instead of NotFound shows that the target's
    // name is judged before the source is opened.
    EXPECT_EQ(copy_file("user://ok.json", name).code, IoError::InvalidPath) << name;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "outside.json"));
  EXPECT_FALSE(fs::exists(dir.path() / "outside"));
  EXPECT_FALSE(resolve_path(std::string_view("user://a\0b", 10)).has_value());
  // Dots inside a name are fine.
  EXPECT_EQ(*resolve_path("user://a..b/..c"), dir.path() / "user/a..b/..c");
}

TEST_F(FilesTest, RoundTripsAndFolderOperations) {
  ASSERT_TRUE(write_file_atomic("user://save.json", "{\"a\":1}"));
  EXPECT_TRUE(file_exists("user://save.json"));
  EXPECT_FALSE(file_exists("user://save.json.tmp"));
  EXPECT_EQ(*read_file("user://save.json"), "{\"a\":1}");
  // Seven bytes with a zero in the middle: contents must be handled by size, not as C strings.
  ASSERT_TRUE(write_file_atomic("user://save.json", std::string("bin\0ary", 7)));
  EXPECT_EQ(*read_file("user://save.json"), std::string("bin\0ary", 7));
  // A file over the limit is refused as a whole, not cut to three bytes.
  EXPECT_EQ(read_file("user://save.json", 3).status.code, IoError::TooLarge);

  ASSERT_TRUE(copy_file("user://save.json", "user://before_restart.json"));
  EXPECT_EQ(*read_file("user://before_restart.json"), std::string("bin\0ary", 7));
  ASSERT_TRUE(rename_file("user://before_restart.json", "user://moved.json"));
  EXPECT_FALSE(file_exists("user://before_restart.json"));

  ASSERT_TRUE(make_dirs("user://imported_music/a"));
  // Making folders that already exist counts as success.
  ASSERT_TRUE(make_dirs("user://imported_music/a"));
  EXPECT_TRUE(dir_exists("user://imported_music"));
  EXPECT_FALSE(file_exists("user://imported_music"));
  auto listing = list_dir("user://");
  ASSERT_TRUE(listing);
  // Entries are compared in order, here alphabetical, and a leftover temporary would make the
  // lists differ.
  EXPECT_EQ(*listing, (std::vector<DirEntry>{{"imported_music", true}, {"moved.json", false}, {"save.json", false}}));

  ASSERT_TRUE(remove_file("user://moved.json"));
  EXPECT_EQ(remove_file("user://moved.json").code, IoError::NotFound);
  EXPECT_EQ(remove_file("user://imported_music").code, IoError::IsDirectory);
  EXPECT_EQ(read_file("user://missing.json").status.code, IoError::NotFound);
  EXPECT_EQ(read_file("user://imported_music").status.code, IoError::IsDirectory);
  EXPECT_EQ(copy_file("user://missing.json", "user://x.json").code, IoError::NotFound);
  EXPECT_FALSE(file_exists("user://x.json"));
  EXPECT_EQ(list_dir("user://nothing").status.code, IoError::NotFound);
  // A FIFO would block a plain open and read forever.
  ASSERT_EQ(::mkfifo((dir.path() / "user/pipe").c_str(), 0644), 0);
  EXPECT_EQ(read_file("user://pipe").status.code, IoError::ReadFailed);
  EXPECT_EQ(copy_file("user://pipe", "user://x.json").code, IoError::ReadFailed);

  // Plain paths are used as given.
  auto plain = (dir.path() / "plain.txt").string();
  ASSERT_TRUE(write_file_atomic(plain, "p"));
  EXPECT_EQ(*read_file(plain), "p");
}

TEST_F(FilesTest, FailedWriteKeepsOldFileAndLeavesNoTemporary) {
  const std::pair<WriteStage, IoError> cases[] = {
      {WriteStage::Open, IoError::OpenFailed},   {WriteStage::Write, IoError::WriteFailed},
      {WriteStage::Sync, IoError::SyncFailed},   {WriteStage::Close, IoError::CloseFailed},
      {WriteStage::Rename, IoError::RenameFailed},
  };
  fs::path target = dir.path() / "user/survival_save_v1.json";
  ASSERT_TRUE(write_file_atomic("user://survival_save_v1.json", "old"));
  for (auto [stage, code] : cases) {
    // Arms one fault. The write must stop at that stage and give its code while the target still
    // reads "old", which holds for each stage up to the rename.
    fail_next_write_for_tests(stage);
    Status s = write_file_atomic("user://survival_save_v1.json", "new contents");
    EXPECT_EQ(s.code, code) << static_cast<int>(stage);
    EXPECT_FALSE(s.message.empty());
    EXPECT_EQ(text(target), "old");
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
  }
  // The fault was one-shot: the next write goes through.
  ASSERT_TRUE(write_file_atomic("user://survival_save_v1.json", "new"));
  EXPECT_EQ(text(target), "new");

  // A copy that fails on the way also leaves the old target.
  ASSERT_TRUE(write_file_atomic("user://backup.json", "old backup"));
  // copy_file passes through the same write stages, so the same fault reaches it.
  fail_next_write_for_tests(WriteStage::Write);
  EXPECT_FALSE(copy_file("user://survival_save_v1.json", "user://backup.json"));
  EXPECT_EQ(text(dir.path() / "user/backup.json"), "old backup");
  EXPECT_FALSE(fs::exists(dir.path() / "user/backup.json.tmp"));
}

// A real write error from the kernel: the file-size limit makes write() fail with
// EFBIG, as a full disk would, even for root.
TEST_F(FilesTest, KernelWriteErrorIsReported) {
  fs::path target = dir.path() / "user/big.json";
  ASSERT_TRUE(write_file_atomic("user://big.json", "old"));
  // By default SIGXFSZ ends the process. With it ignored, write() returns the error instead.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Just the soft limit is lowered, so the process may raise it again. 64 bytes is far below the
  // 4096 about to be written.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The old limit is restored before any check runs, because it applies to every file the process
  // writes, test reports included.
  Status s = write_file_atomic("user://big.json", std::string(4096, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(s.code, IoError::WriteFailed);
  EXPECT_EQ(text(target), "old");
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
}

TEST_F(FilesTest, ReadOnlyFolderFailsCleanly) {
  // Root can write here whatever the mode says, so the expected failure would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  fs::path ro = dir.path() / "ro";
  fs::create_directories(ro);
  { std::ofstream(ro / "prefs.cfg") << "old"; }
  ::chmod(ro.c_str(), 0555);
  // The existing file isn't what blocks the write: the temporary can't be created in this folder,
  // hence OpenFailed. Permissions are given back before the checks so the folder can be cleaned
  // up.
  Status s = write_file_atomic((ro / "prefs.cfg").string(), "new");
  ::chmod(ro.c_str(), 0755);
  EXPECT_EQ(s.code, IoError::OpenFailed);
  EXPECT_EQ(text(ro / "prefs.cfg"), "old");
  EXPECT_FALSE(fs::exists(ro / "prefs.cfg.tmp"));
}

TEST_F(FilesTest, TargetThatIsAFolderOrMissingParent) {
  // The folder has something in it, so the test can also see that its contents survive.
  fs::create_directories(dir.path() / "user/taken.json/inner");
  Status s = write_file_atomic("user://taken.json", "x");
  EXPECT_EQ(s.code, IoError::IsDirectory);
  EXPECT_TRUE(fs::is_directory(dir.path() / "user/taken.json/inner"));
  EXPECT_FALSE(fs::exists(dir.path() / "user/taken.json.tmp"));

  // Missing parent folders are not created by a write; make_dirs has to be called first.
  EXPECT_EQ(write_file_atomic("user://no/such/folder.json", "x").code, IoError::OpenFailed);

  // A stale temporary from an interrupted run is simply replaced.
  { std::ofstream(dir.path() / "user/s.json.tmp") << "stale garbage that is longer"; }
  // "fresh" is shorter than the stale text, so a temporary reused without being emptied would
  // leave a visible tail.
  ASSERT_TRUE(write_file_atomic("user://s.json", "fresh"));
  EXPECT_EQ(text(dir.path() / "user/s.json"), "fresh");
  EXPECT_FALSE(fs::exists(dir.path() / "user/s.json.tmp"));
  // ... even when it is a link: the file it points at is not written through.
  { std::ofstream(dir.path() / "other.txt") << "other"; }
  // Opening the temporary through this link would overwrite other.txt, and renaming it would leave
  // the save as a link. The checks below rule out both.
  fs::create_symlink(dir.path() / "other.txt", dir.path() / "user/s.json.tmp");
  ASSERT_TRUE(write_file_atomic("user://s.json", "again"));
  EXPECT_EQ(text(dir.path() / "other.txt"), "other");
  EXPECT_EQ(text(dir.path() / "user/s.json"), "again");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "user/s.json"));
}

TEST(DataPath, RootsAndLookup) {
  testing_support::TempDir data;
  fs::create_directories(data.path() / "data");
  { std::ofstream(data.path() / "data/camp_designs.json") << "[]"; }
  OS fake;
  ScopedOsOverride guard(fake);
  fake.set_env_override("VELLMORA_DATA_DIR", data.str());
  EXPECT_EQ(data_path("data/camp_designs.json"), data.path() / "data/camp_designs.json");
  EXPECT_EQ(data_path("res://data/camp_designs.json"), data.path() / "data/camp_designs.json");
  EXPECT_EQ(*read_file("res://data/camp_designs.json"), "[]");
  // A file that doesn't exist still gets a path under the root, so the caller can name it in an
  // error.
  EXPECT_EQ(data_path("assets/missing.png"), data.path() / "assets/missing.png");
  // Names that leave the root give an empty path here, while resolve_path reports them as no
  // value.
  EXPECT_TRUE(data_path("../etc/passwd").empty());
  EXPECT_TRUE(data_path("/etc/passwd").empty());
  EXPECT_FALSE(resolve_path("res://../x").has_value());

  // Without the variable: beside the executable, then the source tree.
  fake.set_env_override("VELLMORA_DATA_DIR", std::nullopt);
  auto roots = data_roots();
  ASSERT_EQ(roots.size(), 2u);
  // The kernel's link to the running program gives its folder, whatever directory the test was
  // started from.
  EXPECT_EQ(roots[0], fs::read_symlink("/proc/self/exe").parent_path());
  EXPECT_EQ(roots[1], fs::path(VELLMORA_SOURCE_DIR));
  // Lookup goes on to the second root when the first one lacks the file.
  EXPECT_EQ(data_path("CMakePresets.json"), fs::path(VELLMORA_SOURCE_DIR) / "CMakePresets.json");
}
