// The imported music library: format by content, the size limits (on sparse files),
// only regular files, digest-named copies checked on every read, titles, the manifest
// with bad entries, and import and removal when a file step fails.
#include "services/music_library.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/audio_stream.h"
#include "engine/crypto/crypto.h"
#include "engine/io/files.h"
#include "engine/io/prefs.h"
#include "tests/services/music_fixtures.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using game::MusicLibrary;

namespace {

// One temporary folder holds both sides: "user" stands for the game's user folder and "device" for
// the places a player picks files from. GoogleTest builds a new fixture for each test, so
// `library` starts empty every time.
class MusicLibraryTest : public ::testing::Test {
protected:
  void SetUp() override { engine::set_user_dir_override(dir_.path() / "user"); }
  void TearDown() override {
    engine::set_user_dir_override(std::nullopt);
    // Disarms a failure that a test armed but never used up, which would otherwise hit the first
    // write of the next test.
    engine::fail_next_write_for_tests(engine::WriteStage::None);
  }

  // A file outside the user folder, as the player would pick it.
  std::string picked(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_.path() / "device" / name;
    fs::create_directories(p.parent_path());
    // This uses the same atomic write that fail_next_write_for_tests() breaks, so a test must pick
    // its files before it arms a failure.
    EXPECT_TRUE(engine::write_file_atomic(p.string(), bytes));
    return p.string();
  }
  // A sparse file of `size` bytes (nothing is written but its length).
  std::string sparse(const std::string& name, std::uint64_t size, const std::string& head = "") {
    // The head is written first and the file is then stretched to `size`, so a file can start with
    // a real header and still take almost no disk space.
    const std::string p = picked(name, head);
    EXPECT_EQ(::truncate(p.c_str(), static_cast<off_t>(size)), 0);
    return p;
  }
  fs::path folder() const { return dir_.path() / "user" / "imported_music"; }
  std::vector<std::string> stored_files() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a folder that was never made gives an empty list instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(folder(), ec)) out.push_back(e.path().filename().string());
    // Directory order is not defined, so the names are sorted for comparison. Digests begin with
    // 0-9 or a-f and so come before "library.cfg".
    std::sort(out.begin(), out.end());
    return out;
  }

  testing_support::TempDir dir_{"vellmora-music-library"};
  MusicLibrary library;
};

TEST(MusicLibraryFormats, DetectsTheFormatByContent) {
  struct Case {
    std::string bytes;
    const char* format;
  };
  // Eight zero bytes bring a four-byte mark to 12 bytes, the shortest length that is recognised.
  // "ID3" has three, so its case adds one more character.
  const std::string pad(8, '\0');
  // Strings with zero bytes inside need an explicit length, or they would end at the first zero.
  // The MP3 sync is eleven set bits: ff e0 has them all, while ff df lacks the third bit of its
  // second byte.
  const std::vector<Case> cases = {
      {"", ""},
      {std::string("RIFF\0\0\0\0WAV", 11), ""},  // 11 bytes: too short whatever they hold
      {std::string("RIFF\0\0\0\0WAVE", 12), "wav"},
      {std::string("RIFX\0\0\0\0WAVE", 12), ""},
      {std::string("RIFF\0\0\0\0AVI ", 12), ""},
      {"OggS" + pad, "ogg"},
      {"ID3" + pad + "x", "mp3"},
      {std::string("\xff\xfb\x90\x00", 4) + pad, "mp3"},
      {std::string("\xff\xe0", 2) + pad + "xx", "mp3"},
      {std::string("\xff\xdf", 2) + pad + "xx", ""},  // only two of the three sync bits
      {"Just a text!", ""},
      {"fLaC" + pad, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MusicLibrary::detect_format(c.bytes), c.format) << c.bytes.size() << " bytes";
}

TEST(MusicLibraryFormats, ValidStoredNamesOnly) {
  const std::string hex(64, 'a');
  EXPECT_TRUE(MusicLibrary::valid_filename(hex + ".mp3"));
  EXPECT_TRUE(MusicLibrary::valid_filename("0123456789abcdef" + std::string(48, '0') + ".ogg"));
  EXPECT_TRUE(MusicLibrary::valid_filename(hex + ".wav"));
  // Each name breaks one part of the form: the letter case, a length of 63 or 65, the extension,
  // or something before or after. "../" with 61 digits is again 64 characters long, so the length
  // alone would not refuse it, and 'g' is the first letter past the hex digits.
  for (const std::string& bad : {std::string(64, 'A') + ".mp3", hex.substr(1) + ".mp3", hex + "a.mp3",
                                 hex + ".flac", hex + ".MP3", hex + ".mp3\n", "x" + hex + ".mp3", hex + "/mp3",
                                 "../" + hex.substr(3) + ".mp3", std::string(64, 'g') + ".wav", std::string()})
    EXPECT_FALSE(MusicLibrary::valid_filename(bad)) << bad;
}

TEST(MusicLibraryFormats, DecodesOnlyTheFormatItIsGiven) {
  const std::string wav = music_fixtures::wav(0.5);
  auto stream = MusicLibrary::decode(wav, "wav");
  ASSERT_TRUE(stream);
  EXPECT_NEAR(stream->length_seconds(), 0.5, 1e-3);
  // The named format is binding: valid WAV bytes under another name give no stream instead of
  // being detected again.
  EXPECT_FALSE(MusicLibrary::decode(wav, "mp3"));
  EXPECT_FALSE(MusicLibrary::decode(wav, "flac"));
  EXPECT_FALSE(MusicLibrary::decode(wav, ""));
  // The format fields of this header run from byte 20 to 35, so 30 bytes end in the middle of
  // them.
  EXPECT_FALSE(MusicLibrary::decode(wav.substr(0, 30), "wav"));
}

TEST(MusicLibraryTitles, FromThePickedPath) {
  struct Case {
    const char* path;
    std::string title;
  };
  // Two bytes in UTF-8. The 100 letters below are cut to 80, which is 160 bytes, so the title
  // limit counts characters and never splits one.
  const std::string e_acute = "\xc3\xa9";
  std::string long_name, cut;
  for (int i = 0; i < 100; ++i) long_name += e_acute;
  for (int i = 0; i < 80; ++i) cut += e_acute;
  // A named string, because Case keeps only a pointer and the text must outlive the loop.
  const std::string long_path = "/m/" + long_name + ".ogg";
  // Escapes are decoded before the path is split, so album%2Fside%20b becomes "side b". Bytes that
  // are not UTF-8 and control characters each turn into U+FFFD, and a lone percent sign stays. The
  // literals are split before "bytes" and "break" because a 'b' right after \xbd would be read as
  // another hex digit.
  const std::vector<Case> cases = {
      {"/home/p/Music/My%20Song.mp3", "My Song"},
      {"/home/p/Music/Sea Shanty.wav", "Sea Shanty"},
      {"/m/   spaced out \t.ogg", "spaced out"},
      {"/m/album%2Fside%20b.mp3", "side b"},  // an escaped slash still parts the name
      {"/m/%E2%99%AA%20tune.mp3", "\xe2\x99\xaa tune"},
      {"/m/bad%FF%FEbytes.mp3", "bad\xef\xbf\xbd\xef\xbf\xbd" "bytes"},
      {"/m/line%0Abreak%7F.mp3", "line\xef\xbf\xbd" "break\xef\xbf\xbd"},
      {"/m/100%.mp3", "100%"},
      {"/m/no_extension", "no_extension"},
      {"/m/two.dots.wav", "two.dots"},
      {"/m/.mp3", "My music 4"},
      {"/m/%20%20.wav", "My music 4"},
      {long_path.c_str(), cut},
  };
  // The 3 shows up only in the fallback title, as "My music 4", when nothing is left of the name.
  for (const auto& c : cases) EXPECT_EQ(MusicLibrary::title_for_path(c.path, 3), c.title) << c.path;
}

TEST_F(MusicLibraryTest, SizeLimitsOnSparseFiles) {
  // An empty file gets the same error as one that is too big.
  EXPECT_EQ(library.add_file(sparse("empty.wav", 0)).error, MusicLibrary::TOO_LARGE);
  // It begins with a real WAV, so only the one byte over the limit can refuse it.
  EXPECT_EQ(library.add_file(sparse("huge.wav", MusicLibrary::MAX_BYTES + 1, music_fixtures::wav(0.2))).error,
            MusicLibrary::TOO_LARGE);
  // Exactly 50 MiB passes the size test and meets the next one: zeros are no format.
  EXPECT_EQ(library.add_file(sparse("zeros.mp3", MusicLibrary::MAX_BYTES)).error, MusicLibrary::UNSUPPORTED);
  EXPECT_TRUE(library.tracks.empty());
  EXPECT_TRUE(stored_files().empty());
}

TEST_F(MusicLibraryTest, OnlyRegularFilesAreRead) {
  const fs::path fifo = dir_.path() / "device" / "pipe.mp3";
  fs::create_directories(fifo.parent_path());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder_path = dir_.path() / "device" / "folder.mp3";
  // The pipe and the folder carry .mp3 names, so the name gives no reason to refuse them.
  // /dev/zero is a device that never reaches an end, so reading it whole would not finish.
  fs::create_directories(folder_path);
  // A FIFO with no writer would block an ordinary open; it must come back at once.
  for (const std::string& path : {fifo.string(), folder_path.string(), std::string("/dev/zero"),
                                  (dir_.path() / "device" / "missing.mp3").string()})
    EXPECT_EQ(library.add_file(path).error, MusicLibrary::CANNOT_READ) << path;
}

TEST_F(MusicLibraryTest, RefusesWhatIsNotPlayableMusic) {
  EXPECT_EQ(library.add_file(picked("notes.mp3", "These are my notes, not a song.")).error, MusicLibrary::UNSUPPORTED);
  EXPECT_EQ(library.add_file(picked("short.wav", std::string("RIFF\x04\0\0\0WAV", 11))).error, MusicLibrary::UNSUPPORTED);
  std::string broken = music_fixtures::wav(0.3);
  // Byte 20 is the low byte of the encoding tag in the WAV header. The first 12 bytes are
  // untouched, so the file is still detected as WAV and fails later, in decoding: UNPLAYABLE, not
  // UNSUPPORTED.
  broken[20] = 0x55;  // an encoding no decoder knows
  EXPECT_EQ(library.add_file(picked("broken.wav", broken)).error, MusicLibrary::UNPLAYABLE);
  // No samples at all: the 44-byte header is valid, but a track without length is refused.
  EXPECT_EQ(library.add_file(picked("silent.wav", music_fixtures::wav(0.0))).error, MusicLibrary::UNPLAYABLE);
  EXPECT_TRUE(stored_files().empty());
}

TEST_F(MusicLibraryTest, StoresTheCopyUnderItsDigestAndFormat) {
  // 40 frames of 1152 samples at 44100 Hz last about 1.04 seconds, well over the 0.5 checked
  // below.
  const std::string mp3 = music_fixtures::mp3(40);
  const auto r = library.add_file(picked("Island%20Song.wav", mp3));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.index, 0);
  EXPECT_FALSE(r.existing);
  EXPECT_EQ(r.title, "Island Song");
  const std::string name = engine::sha256_hex(mp3) + ".mp3";  // the content decides, not ".wav"
  ASSERT_EQ(library.tracks.size(), 1u);
  EXPECT_EQ(library.tracks[0].file, name);
  EXPECT_EQ(stored_files(), (std::vector<std::string>{name, "library.cfg"}));
  auto copy = engine::read_file((folder() / name).string());
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, mp3);

  // A second library starts empty, so whatever it shows has come from the disk.
  MusicLibrary again;
  again.load_manifest();
  EXPECT_EQ(again.tracks, library.tracks);
  auto stream = again.load_stream(0);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->format(), engine::audio::Format::Mp3);
  EXPECT_GT(stream->length_seconds(), 0.5);
  EXPECT_FALSE(again.load_stream(1));
  EXPECT_FALSE(again.load_stream(-1));
}

TEST_F(MusicLibraryTest, SameContentTwiceIsOneEntryEvenWhenFull) {
  for (int i = 0; i < MusicLibrary::MAX_TRACKS; ++i) {
    // Tones of 200, 210 and so on up to 490 Hz give 30 different contents and so 30 digests. 900
    // Hz is not among them, while 240 Hz is song 4.
    const auto r = library.add_file(picked("song" + std::to_string(i) + ".wav", music_fixtures::wav(0.05, 200 + i * 10)));
    ASSERT_TRUE(r.ok()) << i << ": " << r.error;
  }
  EXPECT_EQ(library.add_file(picked("one_more.wav", music_fixtures::wav(0.05, 900))).error, MusicLibrary::FULL);
  // Song 4's content under another name: the first entry, its title unchanged.
  const auto r = library.add_file(picked("Renamed copy.wav", music_fixtures::wav(0.05, 240)));
  ASSERT_TRUE(r.ok()) << r.error;
  // The library is full at this point, so known content has to be found before the limit is
  // applied, or this would end in FULL.
  EXPECT_TRUE(r.existing);
  EXPECT_EQ(r.index, 4);
  EXPECT_EQ(r.title, "song4");
  EXPECT_EQ(library.tracks.size(), 30u);
  EXPECT_EQ(stored_files().size(), 31u);  // 30 copies and the manifest
}

TEST_F(MusicLibraryTest, ManifestKeepsTheFirstThirtyValidEntries) {
  fs::create_directories(folder());
  engine::Json list = engine::Json::array();
  std::vector<std::string> valid;
  // Stores a real copy under its proper digest, so an entry fails only through what the test
  // spoils. Frequencies of 300 to 334 and 400 to 402 Hz keep all contents apart.
  auto copy = [&](int i) {
    const std::string bytes = music_fixtures::wav(0.02, 300 + i);
    const std::string name = engine::sha256_hex(bytes) + ".wav";
    EXPECT_TRUE(engine::write_file_atomic((folder() / name).string(), bytes));
    return name;
  };
  for (int i = 0; i < 35; ++i) {
    const std::string name = copy(i);
    valid.push_back(name);
    list.push_back({{"file", name}, {"title", "Track " + std::to_string(i)}});
    // Six bad entries follow the third good one. They must be skipped without ending the load or
    // using up places: tracks 0 to 29 are kept and 30 to 34 fall past the limit.
    if (i == 2) {
      std::string upper = copy(100);
      for (char& ch : upper)
        if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
      // The copy exists under that name too: only the name's form is wrong.
      EXPECT_TRUE(engine::write_file_atomic((folder() / upper).string(), music_fixtures::wav(0.02, 100)));
      list.push_back({{"file", upper}, {"title", "upper-case digest"}});
      list.push_back({{"file", std::string(64, 'b') + ".wav"}, {"title", "missing copy"}});
      // This entry and the next have real copies, so the title alone, a number here and absent
      // there, drops them.
      list.push_back({{"file", copy(101)}, {"title", 7}});
      list.push_back({{"file", copy(102)}});
      list.push_back("not a record");
      // Not a stored name, so the entry is dropped for its form and the path is not followed.
      list.push_back({{"file", "../../survival_save_v1.json"}, {"title", "escape"}});
    }
  }
  engine::PrefFile prefs;
  ASSERT_TRUE(prefs.set_value("library", "tracks", list));
  ASSERT_TRUE(prefs.save(MusicLibrary::MANIFEST));

  library.load_manifest();
  ASSERT_EQ(library.tracks.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(library.tracks[static_cast<std::size_t>(i)].file, valid[static_cast<std::size_t>(i)]);
    EXPECT_EQ(library.tracks[static_cast<std::size_t>(i)].title, "Track " + std::to_string(i));
  }

  // A manifest that is not a list, or not there, loads as empty.
  ASSERT_TRUE(engine::write_file_atomic(MusicLibrary::MANIFEST, "[library]\ntracks = \"none\"\n"));
  // The library still holds 30 tracks here, so an empty list shows that loading replaces what was
  // there.
  library.load_manifest();
  EXPECT_TRUE(library.tracks.empty());
  ASSERT_TRUE(engine::remove_file(MusicLibrary::MANIFEST));
  library.load_manifest();
  EXPECT_TRUE(library.tracks.empty());
}

TEST_F(MusicLibraryTest, ManifestTitlesAreCleanedAndCut) {
  const auto r = library.add_file(picked("a.wav", music_fixtures::wav(0.05)));
  ASSERT_TRUE(r.ok());
  // Written straight into memory, so add_file() has no chance to clean it. Saving and loading must
  // bring the 101 characters down to 80.
  library.tracks[0].title = std::string(100, 'x') + "\x01";
  ASSERT_TRUE(library.save_manifest());
  library.load_manifest();
  ASSERT_EQ(library.tracks.size(), 1u);
  EXPECT_EQ(library.tracks[0].title, std::string(80, 'x'));
}

TEST_F(MusicLibraryTest, ACopyGrownPastTheLimitCannotBePlayed) {
  const auto r = library.add_file(picked("grows.wav", music_fixtures::wav(0.2)));
  ASSERT_TRUE(r.ok());
  // Shows that the copy plays before it is stretched, so the later failure comes from its size.
  ASSERT_TRUE(library.load_stream(0));
  const fs::path copy = folder() / library.tracks[0].file;
  ASSERT_EQ(::truncate(copy.c_str(), static_cast<off_t>(MusicLibrary::MAX_BYTES + 1)), 0);
  EXPECT_FALSE(library.load_stream(0));
  // A name changed in memory is checked again before any read.
  ASSERT_EQ(::truncate(copy.c_str(), 0), 0);
  // From here on the name is no longer a digest with a known extension. Playing gives no stream,
  // and removing reports InvalidPath and keeps the entry.
  library.tracks[0].file = "../music.cfg";
  EXPECT_FALSE(library.load_stream(0));
  EXPECT_EQ(library.remove_track(0).code, engine::IoError::InvalidPath);
  EXPECT_EQ(library.tracks.size(), 1u);
}

TEST_F(MusicLibraryTest, ImportLeavesNothingBehindWhenAStepFails) {
  // Picked before any failure is armed, since picking writes a file too.
  const std::string song = picked("song.wav", music_fixtures::wav(0.1));

  // A failure to open the temporary file has its own message, while the later stages share
  // CANNOT_FINISH.
  engine::fail_next_write_for_tests(engine::WriteStage::Open);
  EXPECT_EQ(library.add_file(song).error, MusicLibrary::CANNOT_SAVE);
  for (auto stage : {engine::WriteStage::Write, engine::WriteStage::Sync, engine::WriteStage::Rename}) {
    // Armed again in each round, because one call breaks only one write.
    engine::fail_next_write_for_tests(stage);
    EXPECT_EQ(library.add_file(song).error, MusicLibrary::CANNOT_FINISH);
  }
  EXPECT_TRUE(stored_files().empty()) << "no copy and no temporary file";

  // The manifest cannot be written (a folder stands in its place): the entry and the
  // copy go again.
  fs::create_directories(folder() / "library.cfg" / "x");
  EXPECT_EQ(library.add_file(song).error, MusicLibrary::CANNOT_SAVE_LIBRARY);
  EXPECT_TRUE(library.tracks.empty());
  // Only the folder standing in the way is left: the copy had already been stored and was taken
  // back.
  EXPECT_EQ(stored_files(), std::vector<std::string>{"library.cfg"});
  // Clears the name so that a plain file can take it for the next case.
  fs::remove_all(folder());

  // The music folder cannot be made (a file stands in its place).
  ASSERT_TRUE(engine::write_file_atomic("user://imported_music", "in the way"));
  EXPECT_EQ(library.add_file(song).error, MusicLibrary::NO_FOLDER);
  EXPECT_TRUE(library.tracks.empty());
}

TEST_F(MusicLibraryTest, RemoveTakesTheEntryAndThenItsCopy) {
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(library.add_file(picked("t" + std::to_string(i) + ".wav", music_fixtures::wav(0.05, 400 + i))).ok());
  const auto before = library.tracks;

  // One past the end, as three tracks have the indexes 0 to 2.
  EXPECT_EQ(library.remove_track(3).code, engine::IoError::InvalidPath);
  EXPECT_EQ(library.remove_track(-1).code, engine::IoError::InvalidPath);
  EXPECT_EQ(library.tracks, before);

  // The manifest write fails: the entry goes back to its place and the copy stays.
  engine::fail_next_write_for_tests(engine::WriteStage::Rename);
  // The first write of a removal is the manifest, so the armed failure hits before the copy is
  // touched.
  EXPECT_FALSE(library.remove_track(1));
  EXPECT_EQ(library.tracks, before);
  EXPECT_TRUE(fs::exists(folder() / before[1].file));

  // The same call works now that the armed failure is used up.
  ASSERT_TRUE(library.remove_track(1));
  // The old third track has moved to index 1, which is why the next removal asks for 1 again.
  EXPECT_EQ(library.tracks, (std::vector<game::ImportedTrack>{before[0], before[2]}));
  EXPECT_FALSE(fs::exists(folder() / before[1].file));
  MusicLibrary reread;
  reread.load_manifest();
  EXPECT_EQ(reread.tracks, library.tracks);

  // The copy cannot be deleted (a non-empty folder under its name): the failure is
  // reported and the manifest no longer lists the track.
  fs::remove(folder() / before[2].file);
  // Something inside is needed, because an empty folder could be removed like a file.
  fs::create_directories(folder() / before[2].file / "keep");
  EXPECT_FALSE(library.remove_track(1));
  EXPECT_EQ(library.tracks, std::vector<game::ImportedTrack>{before[0]});
  // The manifest is saved before the copy is deleted, so a failed delete leaves a stray copy at
  // most, and the track does not come back on the next load.
  reread.load_manifest();
  EXPECT_EQ(reread.tracks, library.tracks);
}

}  // namespace
