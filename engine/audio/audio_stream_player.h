#pragma once
// A node that plays a stream through the program's mixer (audio()): music, an
// ambience loop, or an effect that may overlap itself.
//
// Voices: each play() starts the stream from the given point as a new voice. With
// the default cap of 1, that replaces the voice already sounding (a restart). With a
// cap of N (set_max_voices), up to N voices overlap and a play past the cap replaces
// the oldest one. Every voice uses the player's volume and bus.
//
// Pause: the player follows the scene tree's rules. A node that may process while
// the tree is paused (ProcessMode::Always, inherited or its own) keeps playing; a
// pausable one holds its voices where they are and goes on from there when the tree
// runs again. set_stream_paused() holds them whatever the tree does.
//
// Leaving the tree stops every voice. `finished` is emitted (on the main thread,
// from the node's frame step) when the last voice of a play ends by itself; a
// looping stream never finishes, stop() never emits it.
//
// Without a device (Clock drive) the voices advance with the node's frame time.
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_server.h"
#include "engine/core/signal.h"
#include "engine/scene/node.h"

namespace engine {

class SceneTree;

class AudioStreamPlayer : public Node {
  VM_NODE_CLASS(AudioStreamPlayer)
public:
  explicit AudioStreamPlayer(std::string name = "AudioStreamPlayer");
  ~AudioStreamPlayer() override;

  // Setting another stream stops the voices of the old one.
  void set_stream(std::shared_ptr<const audio::AudioStream> stream);
  const std::shared_ptr<const audio::AudioStream>& stream() const { return stream_; }

  // dB; -80 is silence. Applies to the voices sounding now too.
  void set_volume_db(float db);
  float volume_db() const { return volume_db_; }
  // The bus asked for; an unknown name plays on "Master".
  void set_bus(std::string bus);
  const std::string& bus() const { return bus_; }
  // The bus voices actually play on.
  std::string effective_bus() const;

  void set_max_voices(int n);
  int max_voices() const { return max_voices_; }

  // Starts the stream from `from_seconds` (nothing without a stream).
  void play(double from_seconds = 0.0);
  void stop();
  // Whether any voice is sounding (or would be, when paused or silent).
  bool is_playing() const;
  // Seconds into the stream of the newest voice; 0 when none plays.
  double playback_position() const;
  int voice_count() const;

  void set_stream_paused(bool paused);
  bool stream_paused() const { return stream_paused_; }

  Signal<> finished;

protected:
  AudioStreamPlayer(const AudioStreamPlayer& o);
  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta) override;

private:
  void prune() const;
  void apply_pause();
  bool held() const;

  std::shared_ptr<const audio::AudioStream> stream_;
  float volume_db_ = 0.0f;
  std::string bus_ = "Master";
  int max_voices_ = 1;
  bool stream_paused_ = false;
  bool tree_held_ = false;
  bool finish_pending_ = false;
  // Newest last. The server the voices were started on (audio() at play time); it
  // must outlive the player (a test's ScopedAudioOverride outlives its tree).
  mutable std::vector<audio::PlaybackId> voices_;
  audio::AudioServer* server_ = nullptr;
  SceneTree* listening_ = nullptr;
};

}  // namespace engine
