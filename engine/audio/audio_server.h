#pragma once
// The mixer. Voices (one playing of a stream) are mixed through named buses into
// one interleaved stereo float buffer by mix(), which is the only place sound is
// made:
//  - on a device, SDL's audio callback calls mix() for every buffer it needs;
//  - tests and benchmarks make a Manual server and call mix() themselves, so
//    silence, loops and positions are checked sample by sample with no device and
//    no wall clock;
//  - with no device (none opened yet, --headless, no display, or a driver that
//    failed to open) the server is Clock driven: nothing is heard, and each player
//    node advances its voices with the game clock (advance()), so every call still
//    works and reports honest state (playing, position, finished).
//
// Buses: "Master" (where everything ends) and "Music" (which feeds "Master") exist
// from the start; add_bus() adds more. A voice on an unknown bus plays on "Master".
// Every level is in dB; -80 dB is silence. A muted bus or a voice at -80 dB still
// advances its position (a muted track plays on silently).
//
// Resampling: every voice is converted from its stream's rate to the mix rate
// (linear interpolation; equal rates pass samples through unchanged). Mono plays
// on both channels at full level.
//
// Threads: the callback runs on SDL's audio thread; every public call takes the
// server's lock, so they are safe from the main thread. Decoding happens inside
// mix(), as the voice needs it.
//
// Window focus: SceneTree::on_focus_changed tells game code when the window loses
// or regains focus (a module suspends its ambience there); the server itself plays
// on.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/audio_stream.h"

namespace engine::audio {

using PlaybackId = std::uint64_t;
inline constexpr PlaybackId kNoPlayback = 0;

class Voice;

class AudioServer {
public:
  enum class Drive { Clock, Manual, Device };

  // A Clock-driven server (no device) mixing at `mix_rate` frames per second.
  explicit AudioServer(int mix_rate = 48000);
  ~AudioServer();
  AudioServer(const AudioServer&) = delete;
  AudioServer& operator=(const AudioServer&) = delete;

  // Opens the sound device through SDL (SDL_AUDIODRIVER picks the driver), unless
  // `--headless` is given or no display exists. When no device opens the server
  // stays Clock driven and one line on standard error says sound is off and why.
  // Returns whether a device is open. Calling it again does nothing.
  bool start();
  // Opens the device whatever the display (what start() does once it may).
  bool open_device();
  // Closes the device (the server becomes Clock driven again); voices stay.
  void shutdown();
  // Tests and benchmarks: nobody but the caller runs mix().
  void set_manual(bool on);
  Drive drive() const;
  bool device_open() const { return drive() == Drive::Device; }
  int mix_rate() const { return mix_rate_; }

  // Fills `frames` frames of interleaved stereo (2 x frames floats, -1..1),
  // advancing every voice that is not paused. Silence when nothing plays.
  void mix(float* out, int frames);

  // Buses ------------------------------------------------------------------------
  bool has_bus(const std::string& name) const;
  // A new bus feeding `send` (an unknown send feeds "Master"). False when it exists.
  bool add_bus(const std::string& name, const std::string& send = "Master");
  // The bus a voice asking for `name` plays on: `name` when it exists, else "Master".
  std::string resolve_bus(const std::string& name) const;
  void set_bus_volume_db(const std::string& name, float db);
  float bus_volume_db(const std::string& name) const;
  void set_bus_mute(const std::string& name, bool mute);
  bool is_bus_mute(const std::string& name) const;

  // Voices -----------------------------------------------------------------------
  // Starts `stream` from `from_seconds` (clamped to the stream) on `bus`. A stream
  // whose decoder cannot open gives kNoPlayback (with one log line).
  PlaybackId play(std::shared_ptr<const AudioStream> stream, const std::string& bus = "Master",
                  float volume_db = 0.0f, double from_seconds = 0.0);
  void stop(PlaybackId id);
  // Playing: started, not stopped and not at its end (a paused voice is playing).
  bool is_playing(PlaybackId id) const;
  // Seconds into the stream of the next frame to be heard (0 for an unknown id).
  double position(PlaybackId id) const;
  void set_volume_db(PlaybackId id, float db);
  void set_bus(PlaybackId id, const std::string& bus);
  // A paused voice holds its position and makes no sound.
  void set_paused(PlaybackId id, bool paused);
  bool is_paused(PlaybackId id) const;
  // Clock drive: moves a voice on by `seconds` as if it had been mixed (decoding
  // and dropping what it would have played). Does nothing on a paused voice.
  void advance(PlaybackId id, double seconds);
  // Voices started and not yet stopped or finished.
  int voice_count() const;

private:
  struct Bus {
    std::string name;
    int send = -1;  // index of the bus it feeds; -1 for "Master"
    float volume_db = 0.0f;
    bool mute = false;
  };
  int bus_index_locked(const std::string& name) const;
  float bus_gain_locked(int index) const;
  Voice* find_locked(PlaybackId id) const;

  int mix_rate_;
  mutable std::recursive_mutex mutex_;
  Drive drive_ = Drive::Clock;
  std::uint32_t device_ = 0;
  bool started_ = false;
  std::vector<Bus> buses_;
  std::vector<std::unique_ptr<Voice>> voices_;
  PlaybackId next_id_ = 1;
};

// The program's server (a Clock-driven one until start() opens a device), or the
// test override in force.
AudioServer& audio();

// Installs `replacement` as audio() for the scope's lifetime.
class ScopedAudioOverride {
public:
  explicit ScopedAudioOverride(AudioServer& replacement);
  ~ScopedAudioOverride();
  ScopedAudioOverride(const ScopedAudioOverride&) = delete;
  ScopedAudioOverride& operator=(const ScopedAudioOverride&) = delete;

private:
  AudioServer* previous_;
};

}  // namespace engine::audio
