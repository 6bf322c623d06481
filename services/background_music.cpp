/*
 * Plays one looping soundtrack at a time and offers a dialog to choose, stop, mute, import and
 * remove tracks. Four fields hold the state: selected, enabled, muted and volume. The handlers
 * change them, bring the player in line through apply_volume, apply_playback or drop_stream,
 * refresh the widgets with sync_controls and save with write_prefs. One track index runs through
 * it all, with built-in tracks first and the library's entries after them, so the selector must be
 * refilled whenever the library changes. setup has to run before the handlers can make any sound.
 */
#include "services/background_music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/player.h"
#include "core/survival.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/io/files.h"
#include "engine/io/prefs.h"
#include "engine/os/system_file_dialog.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/file_picker.h"
#include "interface/fantasy_ui.h"

namespace game {

namespace ui = engine::ui;
using engine::Color;
using engine::Vec2;

namespace {

const Color kBackground{0.065f, 0.08f, 0.065f, 0.97f};
// The softer text colour of the status and the note; it has no link to the muted state.
const Color kMuted{0.80f, 0.78f, 0.72f, 1.0f};

ui::Label* text_line(engine::Node* parent, const char* name, const std::string& text, int size, bool wrap) {
  ui::Label* l = FantasyUi::label(parent, text, size);
  l->set_name(name);
  l->autowrap = wrap;
  l->font = FantasyUi::serif();
  return l;
}

// B is a button type that can be built from a node name and a caption. The 38 px is only a minimum
// height, which a caller may replace, as the Stop button does.
template <class B>
B* control_button(engine::Node* parent, const char* name, const std::string& text) {
  auto* b = parent->add<B>(name, text);
  FantasyUi::decorate(*b);
  b->font_size = 17;
  b->set_custom_minimum_size(Vec2(0.0f, 38.0f));
  return b;
}

}  // namespace

MusicDialog::MusicDialog() : ui::AcceptDialog("MusicDialog") {
  ui::VBoxContainer* b = body();
  // The text keeps its own height; the scrolling column takes the rest.
  if (ui::Label* t = text_label()) t->size_flags_vertical = ui::SIZE_FILL;
  scroll = b->add<ui::ScrollContainer>("Scroll");
  scroll->size_flags_vertical = ui::SIZE_EXPAND_FILL;
  // The scroll area was added last, behind the dialog's own button row. Index count - 2 moves it
  // one place up: with three children it goes from 2 to 1, and the row returns to the end.
  b->move_child(scroll, b->child_count() - 2);
  column = scroll->add<ui::VBoxContainer>("Column");
  column->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  column->separation = 8;
}

BackgroundMusic::BackgroundMusic() : ui::CanvasLayer("BackgroundMusic", LAYER) {}

BackgroundMusic::~BackgroundMusic() = default;

// An index outside the table is clamped to its nearest end, so 12 gives the last track and -1 the
// first. The file name comes from the stem, which often differs from the title shown.
std::string BackgroundMusic::built_in_path(int index) {
  const auto i = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(BUILT_IN.size()) - 1));
  return engine::data_path(std::string("assets/music/") + BUILT_IN[i].stem + ".wav").string();
}

// Index 12 is the library's entry 2. An index outside the combined list gives an empty title, not
// a clamped one.
std::string BackgroundMusic::track_title(int index) const {
  if (index < 0 || index >= track_count()) return "";
  if (index < FIRST_IMPORTED) return BUILT_IN[static_cast<std::size_t>(index)].title;
  return library.tracks[static_cast<std::size_t>(index - FIRST_IMPORTED)].title;
}

float BackgroundMusic::level_db() const {
  // Written as !(volume > 0.0) so that NaN also ends up silent, and so that log10 never sees 0,
  // where it is minus infinity.
  if (muted || !(volume > 0.0)) return SILENT_DB;
  // The default volume of 0.26 gives about -11.7 dB and 0.01 gives -40 dB.
  return std::max(SILENT_DB, static_cast<float>(20.0 * std::log10(volume)));
}

std::string BackgroundMusic::status_text() const {
  // Stopped is tested first, so a track that is both stopped and muted reads as stopped.
  if (!enabled) return STATUS_STOPPED;
  return muted ? STATUS_MUTED : STATUS_PLAYING;
}

Vec2 BackgroundMusic::dialog_size(Vec2 s) {
  // A 1152 x 648 screen leaves room for 1120 x 612, so the dialog is 520 x 612. A 400 x 500 screen
  // leaves 368 x 464, and the dialog takes just that. The max with 0 keeps a tiny screen from
  // giving a negative size.
  const Vec2 room(std::max(0.0f, s.x - SCREEN_MARGIN_X), std::max(0.0f, s.y - SCREEN_MARGIN_Y));
  const Vec2 want(std::min(DIALOG_WIDTH, room.x), std::min(DIALOG_HEIGHT, room.y));
  // The minimum holds only where the screen has room for it; a shorter screen gets a
  // dialog that fits and scrolls.
  return glm::max(want, glm::min(Vec2(DIALOG_MIN_WIDTH, DIALOG_MIN_HEIGHT), room));
}

engine::FileDialogRequest BackgroundMusic::picker_request() {
  engine::FileDialogRequest r;
  r.title = PICKER_TITLE;
  r.filters.push_back({"Audio files", engine::split_list("*.mp3,*.ogg,*.wav"),
                       engine::split_list("audio/mpeg,audio/ogg,audio/wav,audio/x-wav")});
  // Used only when the folder exists ("" when there is none).
  r.start_folder = engine::system_music_folder();
  r.size = Vec2(760.0f, 520.0f);
  r.max_screen_share = 0.9f;
  return r;
}

// Start-up ---------------------------------------------------------------------------

void BackgroundMusic::setup(Survival& g) {
  game = &g;
  // Layer 180, running while the game is paused (the intro, the confirmations).
  set_process_mode(ProcessMode::Always);
  // The manifest comes before the preferences, because read_prefs bounds the saved track by
  // track_count(), which includes the library's entries. The other way round, a saved imported
  // track would lie outside the range.
  library.load_manifest();
  read_prefs();
  player = add<engine::AudioStreamPlayer>("MusicPlayer");
  player->set_bus(engine::audio::audio().has_bus("Music") ? "Music" : "Master");
  build_dialog();
  fill_selector();
  apply_volume();
  apply_playback();
  // Comes after apply_playback, which switches enabled off when the track cannot be loaded; the
  // controls then show the real state.
  sync_controls();
  set_process(true);
}

void BackgroundMusic::read_prefs() {
  engine::PrefFile prefs;
  // Without a readable file the members keep their defaults: track 9, playing, not muted, volume
  // 0.26.
  if (!prefs.load(PREFS)) return;
  selected = prefs.get_int(SECTION, "track", DEFAULT_TRACK, 0, track_count() - 1);
  enabled = prefs.get_value(SECTION, "enabled", true);
  muted = prefs.get_value(SECTION, "muted", false);
  volume = prefs.get_real(SECTION, "volume", DEFAULT_VOLUME, 0.0, 1.0);
}

// Writes all four values into a new PrefFile each time. A failed save is only reported on stderr;
// the music and the state in memory carry on.
void BackgroundMusic::write_prefs() const {
  engine::PrefFile prefs;
  prefs.set_value(SECTION, "track", selected);
  prefs.set_value(SECTION, "enabled", enabled);
  prefs.set_value(SECTION, "muted", muted);
  prefs.set_value(SECTION, "volume", volume);
  if (auto s = prefs.save(PREFS); !s) std::fprintf(stderr, "music: preferences not saved: %s\n", s.message.c_str());
}

void BackgroundMusic::build_dialog() {
  dialog = add<MusicDialog>();
  dialog->style = FantasyUi::style(kBackground, FantasyUi::GOLD);
  dialog->set_title(TITLE);
  if (ui::Label* t = dialog->title_label()) {
    t->font = FantasyUi::serif();
    t->font_size = 26;
    t->font_color = FantasyUi::GOLD;
  }
  dialog->set_text(INTRO);
  if (ui::Label* t = dialog->text_label()) {
    t->font = FantasyUi::serif();
    t->font_size = 17;
    t->font_color = FantasyUi::IVORY;
    t->horizontal_alignment = ui::HAlign::Center;
  }
  if (ui::Button* ok = dialog->ok_button()) FantasyUi::decorate(*ok);
  ui::VBoxContainer* c = dialog->column;

  ui::Label* heading = text_line(c, "Heading", HEADING, 16, true);
  heading->font_color = FantasyUi::GOLD;

  selector = c->add<ui::OptionButton>("TrackSelector");
  FantasyUi::decorate(*selector);
  selector->font_size = 17;
  selector->set_custom_minimum_size(Vec2(0.0f, 38.0f));
  selector->item_selected.connect([this](int index) { on_track_selected(index); });

  add_button = control_button<ui::Button>(c, "AddMusic", "ADD MUSIC FROM DEVICE");
  add_button->pressed.connect([this] { on_add_pressed(); });

  auto* play_row = c->add<ui::HBoxContainer>("PlayRow");
  play_row->separation = 10;
  play_toggle = control_button<ui::CheckButton>(play_row, "PlayMusic", "Play music");
  play_toggle->toggle_mode = true;
  play_toggle->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  play_toggle->toggled.connect([this](bool on) { on_play_toggled(on); });
  stop_button = control_button<ui::Button>(play_row, "Stop", "Stop");
  stop_button->set_custom_minimum_size(Vec2(110.0f, 38.0f));
  stop_button->pressed.connect([this] { on_stop(); });

  status = text_line(c, "Status", STATUS_STOPPED, 16, true);
  status->font_color = kMuted;

  mute_toggle = control_button<ui::CheckButton>(c, "Mute", "Mute");
  mute_toggle->toggle_mode = true;
  mute_toggle->toggled.connect([this](bool on) { on_mute_toggled(on); });

  auto* volume_row = c->add<ui::HBoxContainer>("VolumeRow");
  volume_row->separation = 12;
  ui::Label* volume_label = text_line(volume_row, "VolumeLabel", "Volume", 17, false);
  volume_label->size_flags_vertical = ui::SIZE_SHRINK_CENTER;
  slider = volume_row->add<ui::HSlider>("Volume");
  slider->set_min(0.0);
  slider->set_max(1.0);
  slider->set_step(0.01);
  slider->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
  slider->size_flags_vertical = ui::SIZE_SHRINK_CENTER;
  // Connected after the range and step are set, so a value change caused by that set-up cannot
  // reach on_volume_changed and overwrite the saved volume.
  slider->value_changed.connect([this](double v) { on_volume_changed(v); });

  remove_button = control_button<ui::Button>(c, "RemoveTrack", "Remove imported track");
  remove_button->tooltip_text = REMOVE_TOOLTIP;
  remove_button->pressed.connect([this] { remove_selected(); });

  feedback = text_line(c, "Feedback", FEEDBACK_START, 16, true);
  ui::Label* note = text_line(c, "Note", NOTE, 14, true);
  note->font_color = kMuted;

  // A child of this layer and not of the dialog, since the dialog is hidden while the picker is
  // open.
  picker = add<ui::FilePicker>("MusicPicker");
  picker->file_selected.connect([this](const std::string& path) { on_file_chosen(path); });
  picker->canceled.connect([this] { on_picker_canceled(); });
}

// Playback ---------------------------------------------------------------------------

void BackgroundMusic::fill_selector() {
  // The library may have shrunk since the track was chosen. The clamp comes before the null check,
  // so selected is valid even without a selector.
  selected = std::clamp(selected, 0, track_count() - 1);
  if (!selector) return;
  selector->clear();
  // Items are added in track index order, so the position the selector reports can be used
  // directly as the track index.
  for (const BuiltIn& t : BUILT_IN) selector->add_item(t.title);
  for (const ImportedTrack& t : library.tracks) selector->add_item(IMPORTED_PREFIX + t.title);
  selector->select(selected);
}

void BackgroundMusic::apply_volume() {
  if (player) player->set_volume_db(level_db());
}

// Once the player has stopped, the next apply_playback no longer returns early and loads the
// selected track afresh.
void BackgroundMusic::drop_stream() {
  if (!player) return;
  player->stop();
  player->set_stream(nullptr);
}

// Makes the player match enabled and selected. It does not notice a changed track while one is
// playing, so a caller that changes selected must call drop_stream first.
void BackgroundMusic::apply_playback() {
  apply_volume();
  if (!player) return;
  if (!enabled) {
    drop_stream();
    return;
  }
  // Leaves a running track alone, so switching on what already plays does not restart it.
  if (player->is_playing()) return;
  std::shared_ptr<engine::audio::AudioStream> stream;
  if (selected < FIRST_IMPORTED)
    stream = engine::audio::AudioStream::from_wav_file(built_in_path(selected));
  else
    stream = library.load_stream(selected - FIRST_IMPORTED);
  if (!stream) {
    // A track that cannot be loaded counts as stopped, so the caller's sync_controls shows it that
    // way and the player can choose another.
    enabled = false;
    drop_stream();
    if (feedback) feedback->set_text(CANNOT_PLAY);
    return;
  }
  // The WAV loop end is a sample position: 2.5 s at 44100 Hz gives 110250. It is rounded because
  // the product can fall a hair short of the whole number and would lose a sample if cut off.
  stream->set_loop(true);
  // A WAV loops over the whole sound; MP3 and Ogg Vorbis from their start.
  if (stream->format() == engine::audio::Format::Wav)
    stream->set_loop_range(0, std::llround(stream->length_seconds() * stream->sample_rate()));
  else
    stream->set_loop_range(0, 0);
  player->set_stream(stream);
  player->play();
}

// The handlers call this themselves, so setting a widget with its signal on would lead straight
// back into them.
void BackgroundMusic::sync_controls() {
  if (play_toggle) play_toggle->set_pressed_no_signal(enabled);
  if (mute_toggle) mute_toggle->set_pressed_no_signal(muted);
  if (slider) slider->set_value_no_signal(volume);
  if (stop_button) stop_button->set_disabled(!enabled);
  if (remove_button) remove_button->set_disabled(selected < FIRST_IMPORTED);
  if (status) status->set_text(status_text());
}

// Handlers ---------------------------------------------------------------------------

void BackgroundMusic::on_track_selected(int index) {
  selected = std::clamp(index, 0, track_count() - 1);
  if (selector) selector->select(selected);
  // Needed because apply_playback keeps whatever is playing. Choosing the current track again
  // therefore starts it from the beginning.
  drop_stream();
  // Choosing a track also starts the music when it was stopped.
  enabled = true;
  apply_playback();
  sync_controls();
  write_prefs();
}

void BackgroundMusic::on_play_toggled(bool on) {
  enabled = on;
  apply_playback();
  sync_controls();
  write_prefs();
}

void BackgroundMusic::on_stop() {
  enabled = false;
  drop_stream();
  sync_controls();
  write_prefs();
  if (feedback) feedback->set_text(STOPPED_FEEDBACK);
}

// Only the level changes. The stream runs on silently, so unmuting picks the track up further
// along.
void BackgroundMusic::on_mute_toggled(bool on) {
  muted = on;
  apply_volume();
  sync_controls();
  write_prefs();
}

void BackgroundMusic::on_volume_changed(double value) {
  // The finite test comes first because clamp would let NaN through, and it would then be saved.
  volume = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : DEFAULT_VOLUME;
  apply_volume();
  sync_controls();
  write_prefs();
}

void BackgroundMusic::on_add_pressed() {
  // The dialog makes way for the picker; on_file_chosen and on_picker_canceled both bring it back.
  if (dialog) dialog->hide();
  if (!picker) return;
  picker->mobile = game && game->player && game->player->mobile_mode;
  picker->open(picker_request());
}

void BackgroundMusic::on_file_chosen(const std::string& path) {
  const ImportResult r = library.add_file(path);
  // A failed import leaves the selection and the music as they were and shows the library's own
  // message.
  if (!r.ok()) {
    if (feedback) feedback->set_text(r.error);
  } else {
    // The selector needs the new entry before on_track_selected can select it. Library entry 2
    // becomes track 12, and choosing it starts it at once.
    fill_selector();
    on_track_selected(FIRST_IMPORTED + r.index);
    if (feedback) feedback->set_text((r.existing ? ALREADY_SAVED : SAVED) + r.title);
  }
  show_panel();
}

void BackgroundMusic::on_picker_canceled() { show_panel(); }

void BackgroundMusic::remove_selected() {
  // Built-in tracks cannot be removed, even when this is called directly and not through the
  // button, which is disabled for them.
  if (selected < FIRST_IMPORTED) return;
  const int index = selected - FIRST_IMPORTED;
  // Stops first, so the player has let go of the stream before the library removes the track. The
  // stop message set here is replaced by the result at the end.
  on_stop();
  const engine::Status removed = library.remove_track(index);
  // Whatever the result, the list is refilled from the library and the selection goes
  // back to the first built-in track, stopped: a second press never removes a track
  // the player did not choose, and "Play music" never plays another under this title.
  selected = 0;
  fill_selector();
  // enabled is false since on_stop, so this starts nothing; the first track waits for the player
  // to press play.
  apply_playback();
  sync_controls();
  write_prefs();
  if (feedback) feedback->set_text(removed ? REMOVED : REMOVE_FAILED);
}

// The dialog ---------------------------------------------------------------------------

Vec2 BackgroundMusic::screen() const {
  // Outside the scene tree there is no canvas to ask, so a fixed size stands in.
  return tree() ? ui::Gui::of(*tree()).canvas_size() : Vec2(1152.0f, 648.0f);
}

void BackgroundMusic::show_panel() {
  if (tree()) tree()->input().set_mouse_mode(engine::MouseMode::Visible);
  if (!dialog) return;
  // The state may have changed while the dialog was closed, so the widgets are refreshed before it
  // appears. The size is set before popup_centered, which needs it to find the middle.
  sync_controls();
  const Vec2 size = dialog_size(screen());
  dialog->set_custom_minimum_size(size);
  dialog->popup_centered();
}

bool BackgroundMusic::panel_shown() const { return dialog && dialog->is_visible(); }

void BackgroundMusic::_process(double /*delta*/) {
  // The dialog follows the screen while it is open.
  if (panel_shown()) dialog->set_custom_minimum_size(dialog_size(screen()));
}

void BackgroundMusic::_exit_tree() {
  drop_stream();
  if (picker) picker->close();
  ui::CanvasLayer::_exit_tree();
}

}  // namespace game
