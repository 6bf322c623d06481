// The music player in the main scene under the dummy audio driver: the first start,
// the preference file, every handler, the import and removal flows, playing on while
// the tree is paused, and letting go of the stream when the module leaves.
#include "services/background_music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/survival.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/io/prefs.h"
#include "engine/ui/file_dialog.h"
#include "engine/ui/file_picker.h"
#include "interface/player_settings.h"
#include "tests/core/survival_fixture.h"
#include "tests/engine/audio/audio_fixtures.h"
#include "tests/services/music_fixtures.h"

namespace fs = std::filesystem;
using game::BackgroundMusic;
using game::MusicLibrary;

namespace {

class MusicScene : public survival_test::SurvivalScene {
protected:
  BackgroundMusic* start_music() {
    start({"--test-mode"});
    engine::ui::Gui::of(*tree_).set_canvas_size(engine::Vec2(1152, 648));
    BackgroundMusic* m = game() ? game()->music : nullptr;
    EXPECT_NE(m, nullptr);
    return m;
  }
  // A file on the "device", outside the user folder.
  std::string device_file(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_.path() / "device" / name;
    fs::create_directories(p.parent_path());
    EXPECT_TRUE(engine::write_file_atomic(p.string(), bytes));
    return p.string();
  }
  // Imports before the game starts, as an earlier run would have.
  void import_before_start(int count) {
    MusicLibrary lib;
    lib.load_manifest();
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(lib.add_file(device_file("Song " + std::to_string(i) + ".wav", music_fixtures::wav(1.0, 300 + 50 * i))).ok());
  }
  void write_prefs(const std::string& text) { ASSERT_TRUE(engine::write_file_atomic(BackgroundMusic::PREFS, text)); }
  engine::PrefFile prefs() const {
    engine::PrefFile p;
    p.load(BackgroundMusic::PREFS);
    return p;
  }
  void frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) tree_->iteration(dt);
  }
  // Whether the player holds built-in track `index` (the ten differ in length).
  static bool plays_built_in(const BackgroundMusic& m, int index) {
    const auto& playing = m.player->stream();
    const auto track = engine::audio::AudioStream::from_wav_file(BackgroundMusic::built_in_path(index));
    return playing && track && m.player->is_playing() && playing->length_frames() == track->length_frames();
  }
};

TEST_F(MusicScene, FirstStartPlaysReturningHomeOnTheMusicBus) {
  BackgroundMusic* m = start_music();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->layer(), 180);
  EXPECT_EQ(m->process_mode(), engine::Node::ProcessMode::Always);
  EXPECT_EQ(m->selected, 9);
  EXPECT_EQ(m->track_title(9), "Returning Home");
  EXPECT_TRUE(m->enabled);
  EXPECT_FALSE(m->muted);
  EXPECT_DOUBLE_EQ(m->volume, 0.26);
  ASSERT_TRUE(m->player);
  EXPECT_TRUE(m->player->is_playing());
  EXPECT_NEAR(m->player->volume_db(), -11.70, 0.005);
  EXPECT_EQ(m->player->effective_bus(), "Music");
  const auto& stream = m->player->stream();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->format(), engine::audio::Format::Wav);
  EXPECT_TRUE(stream->loop());
  EXPECT_EQ(stream->loop_begin(), 0);
  EXPECT_EQ(stream->loop_end(), stream->length_frames());
  EXPECT_GE(stream->length_seconds(), 30.0);
  EXPECT_EQ(m->status->text(), "Soundtrack playing");
  EXPECT_EQ(m->feedback->text(), "Import MP3, OGG Vorbis or WAV, up to 50 MB each.");
}

TEST_F(MusicScene, EveryBuiltInTrackPlays) {
  BackgroundMusic* m = start_music();
  ASSERT_TRUE(m);
  for (int i = 0; i < 10; ++i) {
    m->selector->choose(i);
    EXPECT_EQ(m->selected, i);
    EXPECT_TRUE(m->player->is_playing()) << m->track_title(i);
    ASSERT_TRUE(m->player->stream());
    EXPECT_GE(m->player->stream()->length_seconds(), 30.0) << m->track_title(i);
  }
}

TEST_F(MusicScene, ReadsThePreferenceFileClamped) {
  struct Case {
    const char* text;
    int track;
    bool enabled, muted;
    double volume;
  };
  const Case cases[] = {
      {"[music]\ntrack = 25\n", 12, true, false, 0.26},  // three imported tracks: 0..12
      {"[music]\ntrack = -4\nvolume = 7.5\n", 0, true, false, 1.0},
      {"[music]\ntrack = 11\nenabled = false\nmuted = true\nvolume = 0.5\n", 11, false, true, 0.5},
      {"[music]\ntrack = \"five\"\nvolume = \"loud\"\nenabled = 1\n", 9, true, false, 0.26},
      {"this is [not a preference file", 9, true, false, 0.26},
  };
  import_before_start(3);
  for (const Case& c : cases) {
    write_prefs(c.text);
    BackgroundMusic* m = start_music();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->selected, c.track) << c.text;
    EXPECT_EQ(m->enabled, c.enabled) << c.text;
    EXPECT_EQ(m->muted, c.muted) << c.text;
    EXPECT_DOUBLE_EQ(m->volume, c.volume) << c.text;
    EXPECT_EQ(m->player->is_playing(), c.enabled) << c.text;
    EXPECT_EQ(m->player->stream() != nullptr, c.enabled) << "a stopped player holds no stream";
    EXPECT_EQ(m->selector->item_count(), 13);
    EXPECT_EQ(m->selector->selected(), c.track);
    EXPECT_EQ(m->selector->item_text(12), "My music \xc2\xb7 Song 2");
  }
}

TEST_F(MusicScene, SelectingWhileStoppedPlaysTheNewTrackFromItsStart) {
  BackgroundMusic* m = start_music();
  ASSERT_TRUE(m);
  frames(30);
  m->stop_button->press();
  EXPECT_FALSE(m->enabled);
  EXPECT_FALSE(m->player->is_playing());
  EXPECT_FALSE(m->player->stream());
  EXPECT_TRUE(m->stop_button->is_disabled());
  EXPECT_FALSE(m->play_toggle->is_pressed());
  EXPECT_EQ(m->status->text(), "Stopped");
  EXPECT_EQ(m->feedback->text(), "Music stopped. Select Play music to continue.");
  EXPECT_FALSE(prefs().get_value("music", "enabled", true));

  m->selector->choose(2);
  EXPECT_TRUE(m->enabled);
  EXPECT_TRUE(m->player->is_playing());
  EXPECT_LT(m->player->playback_position(), 0.05);
  EXPECT_TRUE(m->play_toggle->is_pressed());
  EXPECT_FALSE(m->stop_button->is_disabled());
  EXPECT_EQ(prefs().get_value("music", "track", -1), 2);
  EXPECT_TRUE(prefs().get_value("music", "enabled", false));

  // While playing, another choice also starts from the beginning.
  frames(60);
  EXPECT_GT(m->player->playback_position(), 0.5);
  m->selector->choose(4);
  EXPECT_LT(m->player->playback_position(), 0.05);

  // "Play music" off and on again.
  m->play_toggle->press();
  EXPECT_FALSE(m->enabled);
  EXPECT_FALSE(m->player->is_playing());
  m->play_toggle->press();
  EXPECT_TRUE(m->enabled);
  EXPECT_TRUE(m->player->is_playing());
  EXPECT_EQ(m->selected, 4);
}

TEST_F(MusicScene, VolumeZeroAndMuteAreSilentWhileTheTrackPlaysOn) {
  BackgroundMusic* m = start_music();
  ASSERT_TRUE(m);
  m->slider->set_value(0.0);
  EXPECT_FLOAT_EQ(m->player->volume_db(), -80.0f);
  EXPECT_EQ(m->status->text(), "Soundtrack playing");
  double before = m->player->playback_position();
  frames(30);
  EXPECT_GT(m->player->playback_position(), before + 0.4);
  EXPECT_DOUBLE_EQ(prefs().get_value("music", "volume", -1.0), 0.0);

  m->slider->set_value(0.5);
  EXPECT_NEAR(m->player->volume_db(), 20 * std::log10(0.5), 1e-4);
  m->mute_toggle->press();
  EXPECT_TRUE(m->muted);
  EXPECT_FLOAT_EQ(m->player->volume_db(), -80.0f);
  EXPECT_EQ(m->status->text(), "Muted \xc2\xb7 soundtrack continues silently");
  before = m->player->playback_position();
  frames(30);
  EXPECT_GT(m->player->playback_position(), before + 0.4);
  EXPECT_TRUE(prefs().get_value("music", "muted", false));

  m->mute_toggle->press();
  EXPECT_NEAR(m->player->volume_db(), -6.02, 0.01);
  EXPECT_EQ(m->status->text(), "Soundtrack playing");
  // The slider keeps to its steps and its range.
  m->slider->set_value(0.333);
  EXPECT_NEAR(m->volume, 0.33, 1e-9);
  m->on_volume_changed(4.0);
  EXPECT_DOUBLE_EQ(m->volume, 1.0);
  EXPECT_DOUBLE_EQ(m->slider->value(), 1.0);
}

TEST_F(MusicScene, PlaysOnWhileTheTreeIsPausedAndLetsGoWhenItLeaves) {
  BackgroundMusic* m = start_music();
  ASSERT_TRUE(m);
  tree_->set_paused(true);
  const double before = m->player->playback_position();
  frames(60);
  EXPECT_GT(m->player->playback_position(), before + 0.9);
  EXPECT_TRUE(m->player->is_playing());
  tree_->set_paused(false);

  engine::AudioStreamPlayer* player = m->player;
  auto detached = m->parent()->remove_child(m);
  EXPECT_FALSE(player->is_playing());
  EXPECT_FALSE(player->stream());
}

TEST_F(MusicScene, ImportsThroughThePickerAndSelectsTheTrack) {
  BackgroundMusic* m = start_music();
  ASSERT_TRUE(m);
  const engine::FileDialogRequest r = BackgroundMusic::picker_request();
  EXPECT_EQ(r.title, "Choose music from your device");
  ASSERT_EQ(r.filters.size(), 1u);
  EXPECT_EQ(r.filters[0].name, "Audio files");
  EXPECT_EQ(r.filters[0].patterns, (std::vector<std::string>{"*.mp3", "*.ogg", "*.wav"}));
  EXPECT_EQ(r.filters[0].mime_types, (std::vector<std::string>{"audio/mpeg", "audio/ogg", "audio/wav", "audio/x-wav"}));
  EXPECT_EQ(r.size, engine::Vec2(760, 520));
  EXPECT_FLOAT_EQ(r.max_screen_share, 0.9f);

  m->show_panel();
  m->add_button->press();
  EXPECT_FALSE(m->panel_shown());
  EXPECT_TRUE(m->picker->is_open());
  // No display here: the engine's own dialog, with the request's title and size.
  engine::ui::FileDialog* files = m->picker->own_dialog();
  ASSERT_NE(files, nullptr);
  EXPECT_TRUE(files->is_visible());
  EXPECT_EQ(files->title(), "Choose music from your device");
  files->cancel_button()->press();
  frames(1);
  EXPECT_FALSE(m->picker->is_open());
  EXPECT_TRUE(m->panel_shown()) << "cancelling opens the music dialog again";

  const std::string song = device_file("Harbour%20Lights.wav", music_fixtures::wav(2.0));
  m->add_button->press();
  m->picker->file_selected.emit(song);
  EXPECT_TRUE(m->panel_shown());
  EXPECT_EQ(m->feedback->text(), "Saved on this device: Harbour Lights");
  EXPECT_EQ(m->selected, 10);
  EXPECT_EQ(m->selector->item_count(), 11);
  EXPECT_EQ(m->selector->item_text(10), "My music \xc2\xb7 Harbour Lights");
  EXPECT_EQ(m->selector->selected(), 10);
  EXPECT_TRUE(m->player->is_playing());
  EXPECT_FALSE(m->remove_button->is_disabled());
  EXPECT_EQ(prefs().get_value("music", "track", -1), 10);

  // The same song again, under another name: the entry already there.
  m->selector->choose(0);
  m->picker->file_selected.emit(device_file("copy.wav", music_fixtures::wav(2.0)));
  EXPECT_EQ(m->feedback->text(), "Already saved: Harbour Lights");
  EXPECT_EQ(m->selected, 10);
  EXPECT_EQ(m->selector->item_count(), 11);

  // A library error is shown word for word, and the dialog comes back.
  m->dialog->hide();
  m->picker->file_selected.emit(device_file("notes.mp3", "not music at all"));
  EXPECT_EQ(m->feedback->text(), "Supported formats: MP3, OGG Vorbis and WAV.");
  EXPECT_TRUE(m->panel_shown());
  EXPECT_EQ(m->selected, 10);
}

TEST_F(MusicScene, ImportedOggAndMp3LoopFromTheirStart) {
  BackgroundMusic* m = start_music();
  ASSERT_TRUE(m);
  struct Case {
    const char* fixture;
    engine::audio::Format format;
  };
  for (const Case& c : {Case{"tone_22050_mono.ogg", engine::audio::Format::Ogg},
                        Case{"music_44100_stereo.mp3", engine::audio::Format::Mp3}}) {
    const auto bytes = audio_fixtures::encoded(c.fixture);
    ASSERT_FALSE(bytes.empty()) << c.fixture;
    m->on_file_chosen(device_file(c.fixture, audio_fixtures::as_text(bytes)));
    EXPECT_EQ(m->feedback->text(), std::string("Saved on this device: ") + fs::path(c.fixture).stem().string());
    const auto& stream = m->player->stream();
    ASSERT_TRUE(stream) << c.fixture;
    EXPECT_EQ(stream->format(), c.format);
    EXPECT_TRUE(stream->loop());
    EXPECT_EQ(stream->loop_begin(), 0);
    EXPECT_EQ(stream->loop_end(), 0) << "the whole stream, from its start";
    EXPECT_TRUE(m->player->is_playing());
  }
  EXPECT_EQ(m->library.tracks.size(), 2u);
}

TEST_F(MusicScene, ATrackThatCannotBePlayedStopsTheMusic) {
  import_before_start(1);
  BackgroundMusic* m = start_music();
  ASSERT_TRUE(m);
  ASSERT_EQ(m->library.tracks.size(), 1u);
  ASSERT_TRUE(engine::write_file_atomic(MusicLibrary::stored_path(m->library.tracks[0].file), "RIFF junk WAVE junk"));
  m->selector->choose(10);
  EXPECT_FALSE(m->enabled);
  EXPECT_FALSE(m->player->is_playing());
  EXPECT_EQ(m->feedback->text(), "This track cannot be played. Choose another track or add the file again.");
  EXPECT_EQ(m->status->text(), "Stopped");
  EXPECT_FALSE(m->play_toggle->is_pressed());
  EXPECT_FALSE(prefs().get_value("music", "enabled", true));
}

TEST_F(MusicScene, RemovingResetsToTheFirstTrackStoppedWhateverTheResult) {
  import_before_start(3);
  BackgroundMusic* m = start_music();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->remove_button->tooltip_text,
            "Deletes only the copy stored by this game. Your original file is unchanged.");

  // A built-in track: the button is off and a press does nothing.
  EXPECT_TRUE(m->remove_button->is_disabled());
  m->remove_selected();
  EXPECT_EQ(m->library.tracks.size(), 3u);
  EXPECT_TRUE(m->player->is_playing());

  m->selector->choose(11);
  const std::string removed = m->library.tracks[1].file;
  m->remove_button->press();
  EXPECT_EQ(m->feedback->text(), "Imported copy removed. The original file was kept.");
  EXPECT_EQ(m->library.tracks.size(), 2u);
  EXPECT_FALSE(fs::exists(dir_.path() / "imported_music" / removed));
  EXPECT_EQ(m->selected, 0);
  EXPECT_EQ(m->selector->selected(), 0);
  EXPECT_EQ(m->selector->item_text(0), "Diderezo Dawn");
  EXPECT_EQ(m->selector->item_count(), 12);
  EXPECT_FALSE(m->enabled);
  EXPECT_FALSE(m->player->is_playing());
  EXPECT_TRUE(m->remove_button->is_disabled());
  EXPECT_EQ(prefs().get_value("music", "track", -1), 0);
  EXPECT_FALSE(prefs().get_value("music", "enabled", true));
  m->play_toggle->press();
  EXPECT_TRUE(m->player->is_playing());
  EXPECT_TRUE(plays_built_in(*m, 0)) << "Diderezo Dawn";

  // The copy cannot be deleted (a non-empty folder under its name): the failure is
  // told, and the list still leaves nothing under the old title to press again.
  m->selector->choose(11);
  const std::string stuck = m->library.tracks[1].file;
  const fs::path copy = dir_.path() / "imported_music" / stuck;
  fs::remove(copy);
  fs::create_directories(copy / "keep");
  m->remove_button->press();
  EXPECT_EQ(m->feedback->text(), "Could not remove this imported copy.");
  EXPECT_EQ(m->selected, 0);
  EXPECT_EQ(m->selector->item_count(), 11);
  EXPECT_FALSE(m->enabled);
  EXPECT_FALSE(m->player->is_playing());
  EXPECT_TRUE(m->remove_button->is_disabled());
}

TEST_F(MusicScene, TheSettingsMenuOpensTheDialogAboveItself) {
  BackgroundMusic* m = start_music();
  ASSERT_TRUE(m);
  ASSERT_TRUE(game()->settings_menu);
  game()->settings_menu->toggle();
  auto* button = game()->settings_menu->panel->find_child_of<engine::ui::Button>("BackgroundMusicSettings");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Background music");
  button->press();
  EXPECT_TRUE(m->panel_shown());
  EXPECT_TRUE(game()->settings_menu->panel->is_visible()) << "the settings stay open under it";
  EXPECT_GT(m->layer(), 30);
}

TEST_F(MusicScene, TheDialogFitsTheScreenAndScrolls) {
  BackgroundMusic* m = start_music();
  ASSERT_TRUE(m);
  EXPECT_EQ(BackgroundMusic::dialog_size({1152, 648}), engine::Vec2(520, 612));
  EXPECT_EQ(BackgroundMusic::dialog_size({1920, 1080}), engine::Vec2(520, 680));
  EXPECT_EQ(BackgroundMusic::dialog_size({400, 300}), engine::Vec2(368, 264));

  tree_->input().set_mouse_mode(engine::MouseMode::Captured);
  m->show_panel();
  EXPECT_EQ(tree_->input().mouse_mode(), engine::MouseMode::Visible);
  frames(1);
  engine::ui::Gui::of(*tree_).layout();
  EXPECT_EQ(m->dialog->title(), "ISLAND MUSIC");
  EXPECT_EQ(m->dialog->text(), "Choose a soundtrack for your journey.");
  EXPECT_EQ(m->dialog->size(), engine::Vec2(520, 612));
  EXPECT_EQ(m->dialog->position(), engine::Vec2(316, 18));

  engine::ui::Gui::of(*tree_).set_canvas_size(engine::Vec2(800, 360));
  frames(1);
  engine::ui::Gui::of(*tree_).layout();
  EXPECT_LE(m->dialog->size().y, 360.0f);
  EXPECT_GE(m->dialog->position().y, 0.0f);
  EXPECT_GT(m->dialog->scroll->max_scroll_vertical(), 0) << "the controls scroll on a short screen";

  // Its own confirm button closes it.
  m->dialog->ok_button()->press();
  EXPECT_FALSE(m->panel_shown());
}

}  // namespace
