#pragma once
// The soundtrack: ten built-in island tracks and the music the player imports
// (MusicLibrary), with play/stop, mute and volume remembered in "music.cfg". Its
// dialog "ISLAND MUSIC" opens from the settings menu (show_panel()).
//
// The controller creates it as `music`, its own overlay layer at order 180 (row 6).
// The layer, the stream player, the dialog and the file picker all run while the
// tree is paused, so the music goes on under the intro and the confirmations. When
// the module leaves the scene (a restart reloads the main scene, the online scene
// replaces it) the player stops and drops its stream.
//
// Track index: 0..9 the built-in tracks, 10 + i the library's entry i.
#include <array>
#include <memory>
#include <string>

#include "engine/os/file_dialog_request.h"
#include "engine/ui/ui.h"
#include "services/music_library.h"

namespace engine {
class AudioStreamPlayer;
namespace ui {
class FilePicker;
}
}  // namespace engine

namespace game {

class Survival;

// The dialog: AcceptDialog with a scrolling column of controls between its text and
// its confirm button.
class MusicDialog : public engine::ui::AcceptDialog {
  VM_NODE_CLASS(MusicDialog)
public:
  MusicDialog();
  engine::ui::ScrollContainer* scroll = nullptr;
  engine::ui::VBoxContainer* column = nullptr;

protected:
  MusicDialog(const MusicDialog&) = default;
};

class BackgroundMusic : public engine::ui::CanvasLayer {
  VM_NODE_CLASS(BackgroundMusic)
public:
  static constexpr int LAYER = 180;
  struct BuiltIn {
    const char* title;
    const char* stem;
  };
  static constexpr std::array<BuiltIn, 10> BUILT_IN = {{
      {"Diderezo Dawn", "campus_morning"},
      {"Quiet Camp", "quiet_library"},
      {"Mountain Air", "mountain_air"},
      {"Orchard Trail", "orchard_walk"},
      {"Starlight Terrace", "starlight_terrace"},
      {"Moonlit Crossing", "galaxy_drift"},
      {"Sunlit Clearing", "solar_day"},
      {"Gentle Discovery", "gentle_discovery"},
      {"Evening by the Forge", "evening_museum"},
      {"Returning Home", "returning_home"},
  }};
  static constexpr int FIRST_IMPORTED = 10;
  static constexpr const char* PREFS = "user://music.cfg";
  static constexpr const char* SECTION = "music";
  static constexpr int DEFAULT_TRACK = 9;
  static constexpr double DEFAULT_VOLUME = 0.26;
  static constexpr float SILENT_DB = -80.0f;
  static constexpr float DIALOG_WIDTH = 520.0f, DIALOG_HEIGHT = 680.0f;
  static constexpr float DIALOG_MIN_WIDTH = 420.0f, DIALOG_MIN_HEIGHT = 570.0f;
  static constexpr float SCREEN_MARGIN_X = 32.0f, SCREEN_MARGIN_Y = 36.0f;

  // Texts.
  static constexpr const char* TITLE = "ISLAND MUSIC";
  static constexpr const char* INTRO = "Choose a soundtrack for your journey.";
  static constexpr const char* HEADING = "TEN ORIGINAL ISLAND TRACKS + YOUR MUSIC";
  static constexpr const char* IMPORTED_PREFIX = "My music \xc2\xb7 ";
  static constexpr const char* STATUS_STOPPED = "Stopped";
  static constexpr const char* STATUS_MUTED = "Muted \xc2\xb7 soundtrack continues silently";
  static constexpr const char* STATUS_PLAYING = "Soundtrack playing";
  static constexpr const char* REMOVE_TOOLTIP =
      "Deletes only the copy stored by this game. Your original file is unchanged.";
  static constexpr const char* FEEDBACK_START = "Import MP3, OGG Vorbis or WAV, up to 50 MB each.";
  static constexpr const char* NOTE =
      "Built-in music is procedurally composed for this game. Import audio you have permission to use.";
  static constexpr const char* CANNOT_PLAY = "This track cannot be played. Choose another track or add the file again.";
  static constexpr const char* STOPPED_FEEDBACK = "Music stopped. Select Play music to continue.";
  static constexpr const char* ALREADY_SAVED = "Already saved: ";
  static constexpr const char* SAVED = "Saved on this device: ";
  static constexpr const char* REMOVE_FAILED = "Could not remove this imported copy.";
  static constexpr const char* REMOVED = "Imported copy removed. The original file was kept.";
  static constexpr const char* PICKER_TITLE = "Choose music from your device";

  BackgroundMusic();
  ~BackgroundMusic() override;

  void setup(Survival& g);
  // Frees the mouse pointer and opens the dialog centred.
  void show_panel();
  bool panel_shown() const;

  // State.
  MusicLibrary library;
  int selected = DEFAULT_TRACK;
  bool enabled = true;
  bool muted = false;
  double volume = DEFAULT_VOLUME;

  // The player's level: -80 dB when muted or at volume 0, else 20 log10(volume).
  float level_db() const;
  std::string status_text() const;
  int track_count() const { return FIRST_IMPORTED + static_cast<int>(library.tracks.size()); }
  // The title shown for a track index ("" outside the list).
  std::string track_title(int index) const;
  // A built-in track's data path.
  static std::string built_in_path(int index);

  // Handlers (the controls call these; so may the settings menu and tests).
  void on_track_selected(int index);
  void on_play_toggled(bool on);
  void on_stop();
  void on_mute_toggled(bool on);
  void on_volume_changed(double value);
  void on_add_pressed();
  void on_file_chosen(const std::string& path);
  void on_picker_canceled();
  void remove_selected();

  // The picker's request (title, filter, start folder, size).
  static engine::FileDialogRequest picker_request();
  // The dialog's size on a screen (canvas) of this size: at most 520 x 680 and
  // 32 x 36 px less than the screen; at least 420 x 570 where the screen allows.
  static engine::Vec2 dialog_size(engine::Vec2 screen);

  Survival* game = nullptr;
  engine::AudioStreamPlayer* player = nullptr;
  engine::ui::FilePicker* picker = nullptr;
  MusicDialog* dialog = nullptr;
  engine::ui::OptionButton* selector = nullptr;
  engine::ui::Button* add_button = nullptr;
  engine::ui::CheckButton* play_toggle = nullptr;
  engine::ui::Button* stop_button = nullptr;
  engine::ui::Label* status = nullptr;
  engine::ui::CheckButton* mute_toggle = nullptr;
  engine::ui::HSlider* slider = nullptr;
  engine::ui::Button* remove_button = nullptr;
  engine::ui::Label* feedback = nullptr;

protected:
  BackgroundMusic(const BackgroundMusic&) = default;
  void _exit_tree() override;
  void _process(double delta) override;

private:
  void read_prefs();
  void write_prefs() const;
  void build_dialog();
  void fill_selector();
  void apply_volume();
  void apply_playback();
  // Stops the player and lets go of its stream.
  void drop_stream();
  // Controls from the state, without firing their handlers.
  void sync_controls();
  engine::Vec2 screen() const;
};

}  // namespace game
