// The file picker: the engine's own dialog driven by clicks in a stepped tree, and
// the desktop's dialog through a stand-in zenity on PATH.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/os/os.h"
#include "engine/os/system_file_dialog.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/file_dialog.h"
#include "engine/ui/file_picker.h"
#include "engine/ui/gui.h"

using namespace engine;
using namespace engine::ui;
namespace fs = std::filesystem;

namespace {

// A folder of its own per test, removed afterwards.
struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& tag) {
    path = fs::temp_directory_path() / ("vellmora-picker-" + tag + "-" + std::to_string(::getpid()));
    // Leftovers from a process that had the same id and ended early would otherwise show up in the
    // listings.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  void file(const fs::path& rel, const std::string& text = "x") {
    // Creates the parent first, so "albums/c.wav" works without a separate step for the folder.
    fs::create_directories((path / rel).parent_path());
    std::ofstream(path / rel) << text;
  }
};

// The request used by the tests below. The start folder is passed on unchecked, so tests can name
// one that does not exist. The 0.9 caps the 760 x 520 size on small canvases.
FileDialogRequest music_request(const fs::path& start) {
  FileDialogRequest r;
  r.title = "Choose music from your device";
  r.filters.push_back({"Audio files", split_list("*.mp3,*.ogg,*.wav"), split_list("audio/mpeg,audio/ogg,audio/wav,audio/x-wav")});
  r.start_folder = start.string();
  r.size = Vec2(760, 520);
  r.max_screen_share = 0.9f;
  return r;
}

// Runs the picker with the engine's own dialog and records its signals. Members are initialised in
// the order written: gui and picker both need tree, so tree must stay above them. dir comes first
// and is therefore removed last, after the tree is gone.
struct OwnPicker : ::testing::Test {
  TempDir dir{"own"};
  SceneTree tree;
  Gui& gui = Gui::of(tree);
  FilePicker* picker = tree.root()->add<FilePicker>();
  std::vector<std::string> chosen;
  int cancels = 0;

  OwnPicker() {
    gui.set_canvas_size(Vec2(1152, 648));
    picker->backend = FilePicker::Backend::Own;
    picker->file_selected.connect([this](const std::string& p) { chosen.push_back(p); });
    picker->canceled.connect([this] { ++cancels; });
    // These names cover the filter's cases: an upper-case extension, a wrong type, a dot file
    // whose extension does match, and a subfolder with one match of its own.
    dir.file("song one.MP3");
    dir.file("b.ogg");
    dir.file("notes.txt");
    dir.file(".hidden.wav");
    dir.file("albums/c.wav");
    dir.file("albums/cover.png");
  }
  FileDialog* dialog() const { return picker->own_dialog(); }
  // Steps a tick and lays out first, so that rows rebuilt after a folder change exist and have
  // their rectangles before one is looked up. A failed ASSERT here leaves only this helper; the
  // calling test goes on.
  void click(const std::string& name) {
    tree.step_tick();
    gui.layout();
    Control* c = dialog()->find_child_of<Control>(name);
    ASSERT_TRUE(c && c->is_visible_in_tree()) << name;
    const Vec2 at = c->global_rect().center();
    // The motion comes first so that the pointer is already over the control when the button goes
    // down.
    tree.push_input(InputEvent::mouse_motion(at, {0, 0}));
    tree.push_input(InputEvent::mouse_button_event(mouse_button::LEFT, true, at));
    tree.push_input(InputEvent::mouse_button_event(mouse_button::LEFT, false, at));
  }
};

}  // namespace

TEST_F(OwnPicker, TheFilterHidesOtherFilesAndFoldersCanBeEnteredAndLeft) {
  picker->open(music_request(dir.path));
  ASSERT_TRUE(dialog());
  EXPECT_FALSE(picker->used_system_dialog());
  EXPECT_TRUE(picker->is_open());
  EXPECT_EQ(dialog()->title(), "Choose music from your device");
  EXPECT_EQ(dialog()->folder(), dir.path);
  EXPECT_EQ(dialog()->folder_names(), (std::vector<std::string>{"albums"}));
  // .hidden.wav would pass the *.wav pattern, so it is missing because of its leading dot and not
  // because of the filter.
  EXPECT_EQ(dialog()->file_names(), (std::vector<std::string>{"b.ogg", "song one.MP3"}))
      << "patterns ignore case; text and hidden files are not listed";

  click("Folder:albums");
  EXPECT_EQ(dialog()->folder(), dir.path / "albums");
  EXPECT_EQ(dialog()->file_names(), (std::vector<std::string>{"c.wav"}));
  EXPECT_EQ(dialog()->find_child_of<Label>("Path")->text(), (dir.path / "albums").string());
  click("Up");
  EXPECT_EQ(dialog()->folder(), dir.path);
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(cancels, 0);
}

TEST_F(OwnPicker, OpeningAFileReportsItsPathAndCancelReportsCancel) {
  // One picker is opened four times in this test, and chosen and cancels are never reset, so the
  // expected counts build up from one opening to the next.
  picker->open(music_request(dir.path));
  click("OkButton");
  EXPECT_TRUE(chosen.empty()) << "Open does nothing before a file is selected";
  EXPECT_TRUE(picker->is_open());
  click("File:song one.MP3");
  click("OkButton");
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], (dir.path / "song one.MP3").string());
  EXPECT_FALSE(picker->is_open());

  picker->open(music_request(dir.path));
  click("File:b.ogg");
  click("File:b.ogg");  // pressing the selected file again opens it
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[1], (dir.path / "b.ogg").string());

  picker->open(music_request(dir.path));
  click("CancelButton");
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(picker->is_open());
  picker->open(music_request(dir.path));
  // Sent straight after open, with no tick or click between, so the dialog has to take keys as
  // soon as it is up.
  tree.push_input(InputEvent::key_event(key::ESCAPE, true));
  EXPECT_EQ(cancels, 2) << "Escape cancels";
  EXPECT_EQ(chosen.size(), 2u);
}

TEST_F(OwnPicker, ItIsCentredAtTheAskedSizeWithinNinetyPercentOfTheScreenAndWorksWhilePaused) {
  // Without Always the picker would pause with the tree and the clicks below would do nothing.
  picker->set_process_mode(Node::ProcessMode::Always);
  tree.set_paused(true);
  picker->open(music_request(dir.path / "missing"));  // a start folder that does not exist
  gui.layout();
  // 90 percent of 1152 x 648 is 1036.8 x 583.2, so the asked 760 x 520 fits uncut and is centred
  // at (196, 64).
  EXPECT_EQ(dialog()->rect(), Rect2(196, 64, 760, 520));
  // Only says that the missing folder is not kept; where the dialog starts instead is left open.
  EXPECT_NE(dialog()->folder(), dir.path / "missing");
  gui.set_canvas_size(Vec2(800, 500));
  gui.layout();
  // Both sides hit the cap now: 0.9 x 800 = 720 and 0.9 x 500 = 450, centred at (800 - 720) / 2 =
  // 40 and (500 - 450) / 2 = 25. The open dialog must follow the new canvas size.
  EXPECT_EQ(dialog()->rect(), Rect2(40, 25, 720, 450));
  // The start folder was missing, so the dialog stands somewhere else and has to be sent to the
  // test's files first.
  ASSERT_TRUE(dialog()->open_folder(dir.path));
  click("File:b.ogg");
  click("OkButton");
  EXPECT_EQ(chosen, (std::vector<std::string>{(dir.path / "b.ogg").string()})) << "chosen while the tree is paused";
}

namespace {

// A stand-in desktop dialog on PATH: writes each argument it got, NUL-terminated,
// beside itself, then prints `answer` and exits with `code`.
struct StandIn {
  TempDir dir;
  // Read by the member initialiser, which runs before the constructor body overrides PATH.
  std::string old_path = os().get_env("PATH").value_or("");
  StandIn(const std::string& tool, const std::string& answer, int code) : dir("standin") {
    const fs::path script = dir.path / tool;
    // The stream is a temporary, closed at the end of the statement. That matters because Linux
    // refuses to run a file that is still open for writing.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                          << "cat \"$(dirname \"$0\")/answer\"\n"
                          << "exit " << code << "\n";
    std::ofstream(dir.path / "answer") << answer;
    fs::permissions(script, fs::perms::owner_all);
    os().set_env_override("PATH", dir.path.string() + ":" + old_path);
  }
  ~StandIn() { os().clear_env_overrides(); }
  std::vector<std::string> args() const {
    std::ifstream in(dir.path / "args", std::ios::binary);
    std::vector<std::string> out;
    // Arguments may hold spaces or newlines, so NUL separates them. The last NUL does not add an
    // empty entry, because getline then finds nothing more to read.
    for (std::string a; std::getline(in, a, '\0');) out.push_back(a);
    return out;
  }
};

// Steps the tree until the picker answers (the dialog is a real process).
void wait_for_answer(SceneTree& tree, FilePicker* picker) {
  // Waits for at most 500 x 10 ms, about five seconds plus the ticks, so a tool that hangs ends in
  // failed checks and not in a stuck run. used_system_dialog is asked as well because after a
  // fallback the picker can stay open in its own dialog.
  for (int i = 0; i < 500 && picker->used_system_dialog() && picker->is_open(); ++i) {
    tree.step_tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  tree.step_tick();
}

}  // namespace

TEST(SystemPicker, AStandInZenityGetsTitleAndFilterAsSeparateArgumentsAndItsPathComesBackExactly) {
  TempDir music("music");
  // Holds quotes, a semicolon, $( ) and backticks, which a shell would interpret. The answer must
  // come back as plain text, with only the final newline removed.
  const std::string odd = "/tmp/My \"best\" song's mix; $(rm -rf x) `id`.mp3";
  StandIn zenity("zenity", odd + "\n", 0);
  SceneTree tree;
  auto* picker = tree.root()->add<FilePicker>();
  picker->backend = FilePicker::Backend::System;
  std::vector<std::string> chosen;
  int cancels = 0;
  picker->file_selected.connect([&](const std::string& p) { chosen.push_back(p); });
  picker->canceled.connect([&] { ++cancels; });
  picker->open(music_request(music.path));
  EXPECT_TRUE(picker->used_system_dialog());
  EXPECT_TRUE(picker->is_open()) << "the main loop goes on while the dialog is open";
  wait_for_answer(tree, picker);
  EXPECT_EQ(chosen, (std::vector<std::string>{odd}));
  EXPECT_EQ(cancels, 0);
  // The title and the filter each stay one argument in spite of their spaces. The slash at the end
  // makes zenity open the folder instead of preselecting it as a file name.
  EXPECT_EQ(zenity.args(), (std::vector<std::string>{"--file-selection", "--title", "Choose music from your device",
                                                     "--file-filter", "Audio files | *.mp3 *.ogg *.wav", "--filename",
                                                     music.path.string() + "/"}));
  EXPECT_FALSE(picker->own_dialog()) << "the engine's dialog was never needed";
}

TEST(SystemPicker, CancelInTheDesktopDialogReportsCancelAndAToolThatFailsFallsBackToTheOwnDialog) {
  SceneTree tree;
  auto* picker = tree.root()->add<FilePicker>();
  picker->backend = FilePicker::Backend::System;
  int cancels = 0;
  picker->canceled.connect([&] { ++cancels; });
  {
    StandIn zenity("zenity", "", 1);
    picker->open(music_request("/nonexistent"));
    wait_for_answer(tree, picker);
    EXPECT_EQ(cancels, 1);
    // The full call has seven arguments; --filename and its value are the two left out.
    EXPECT_EQ(zenity.args().size(), 5u) << "no --filename for a start folder that does not exist";
  }
  {
    // Code 3 is neither an answer nor a cancel, so it counts as the tool having failed.
    StandIn broken("zenity", "", 3);
    picker->open(music_request("/nonexistent"));
    wait_for_answer(tree, picker);
    // Still 1 from the first block: a failed tool is not reported as a cancel, since the user has
    // not decided anything yet.
    EXPECT_EQ(cancels, 1);
    ASSERT_TRUE(picker->own_dialog());
    EXPECT_TRUE(picker->own_dialog()->is_visible()) << "the game's own dialog took over";
  }
}

TEST(SystemPicker, TheMusicFolderComesFromXdgUserDirElseMusicInHomeOnlyWhenItExists) {
  TempDir home("home");
  os().set_env_override("HOME", home.path.string());
  struct Case {
    const char* what;
    std::string answer;  // what the stand-in prints ("" : no stand-in on PATH)
    bool make_home_music;
    std::string expect;
  };
  const std::string xdg_music = (home.path / "Musik").string();
  fs::create_directories(xdg_music);
  // In the first row both Musik and Music exist, so the tool's answer has to win over the
  // fallback. In the second the home folder itself counts as no answer and Music is used. In the
  // third neither folder exists and the result is empty.
  const Case cases[] = {
      {"xdg-user-dir names a folder", xdg_music + "\n", true, xdg_music},
      {"xdg-user-dir answers the home folder", home.path.string() + "\n", true, (home.path / "Music").string()},
      {"xdg-user-dir names a missing folder", (home.path / "Gone").string() + "\n", false, ""},
  };
  for (const Case& c : cases) {
    // All rows share one home folder, so each must put Music into the state it needs.
    if (c.make_home_music) fs::create_directories(home.path / "Music");
    else fs::remove_all(home.path / "Music");
    StandIn tool("xdg-user-dir", c.answer, 0);
    // The StandIn of the previous pass cleared the overrides when it was destroyed, so HOME has to
    // be set again in each pass.
    os().set_env_override("HOME", home.path.string());
    EXPECT_EQ(system_music_folder(), c.expect) << c.what;
    EXPECT_EQ(tool.args(), (std::vector<std::string>{"MUSIC"})) << c.what;
  }
  os().reset_for_tests();
}

TEST(FilePatterns, ListsSplitAndWildcardsMatchWithoutCase) {
  // The blank after the second comma is trimmed; otherwise " *.wav" would match no ordinary name.
  EXPECT_EQ(split_list("*.mp3,*.ogg, *.wav"), (std::vector<std::string>{"*.mp3", "*.ogg", "*.wav"}));
  const std::vector<std::string> audio{"*.mp3", "*.ogg", "*.wav"};
  struct Case {
    const char* name;
    bool match;
  };
  // A pattern has to cover the whole name, so "a.mp3.txt" fails, and * may stand for nothing, so
  // ".wav" passes. Dropping hidden files is thus not the matcher's work.
  const Case cases[] = {{"a.mp3", true}, {"A.MP3", true}, {"x.y.ogg", true}, {".wav", true},
                        {"a.mp3.txt", false}, {"mp3", false}, {"a.mp", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(matches_patterns(c.name, audio), c.match) << c.name;
  // An empty list means no filter, not that nothing matches.
  EXPECT_TRUE(matches_patterns("anything", {}));
  // Each ? takes exactly one character: "07" fills both, "7" leaves one over.
  EXPECT_TRUE(matches_patterns("track07.wav", {"track??.wav"}));
  EXPECT_FALSE(matches_patterns("track7.wav", {"track??.wav"}));
}
