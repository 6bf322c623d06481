/*
 * Starts voices on the audio server and keeps their ids, oldest first, so that later volume, bus
 * and pause changes reach those still sounding. Voices end on the server without notice here;
 * prune() drops their ids when the list is queried, when play() needs room and on each frame step.
 * The player's own pause and the tree's are joined in held(), and apply_pause() passes the result
 * to the voices. _process() notices the end of a play and emits `finished`.
 */
#include "engine/audio/audio_stream_player.h"

#include <algorithm>

#include "engine/scene/scene_tree.h"

namespace engine {

AudioStreamPlayer::AudioStreamPlayer(std::string name) : Node(std::move(name)) { set_process(true); }

// A copy takes the settings and shares the stream but starts without voices, server or tree
// listener. With copied ids, its destructor would stop the original's voices.
AudioStreamPlayer::AudioStreamPlayer(const AudioStreamPlayer& o)
    : Node(o),
      stream_(o.stream_),
      volume_db_(o.volume_db_),
      bus_(o.bus_),
      max_voices_(o.max_voices_),
      stream_paused_(o.stream_paused_) {}

AudioStreamPlayer::~AudioStreamPlayer() { stop(); }

void AudioStreamPlayer::set_stream(std::shared_ptr<const audio::AudioStream> stream) {
  if (stream == stream_) return;
  stop();
  stream_ = std::move(stream);
}

void AudioStreamPlayer::set_volume_db(float db) {
  volume_db_ = db;
  if (server_)
    for (auto id : voices_) server_->set_volume_db(id, db);
}

void AudioStreamPlayer::set_bus(std::string bus) {
  bus_ = std::move(bus);
  if (server_)
    for (auto id : voices_) server_->set_bus(id, bus_);
}

std::string AudioStreamPlayer::effective_bus() const { return (server_ ? *server_ : audio::audio()).resolve_bus(bus_); }

void AudioStreamPlayer::set_max_voices(int n) {
  max_voices_ = std::max(1, n);
  prune();
  // prune() empties the list when there is no server, so the loop body runs only with server_ set.
  while (static_cast<int>(voices_.size()) > max_voices_) {
    server_->stop(voices_.front());
    voices_.erase(voices_.begin());
  }
}

bool AudioStreamPlayer::held() const { return stream_paused_ || tree_held_; }

void AudioStreamPlayer::play(double from_seconds) {
  if (!stream_) return;
  audio::AudioServer& server = audio::audio();
  // Ids belong to the server that issued them, so voices on an earlier server are stopped there
  // before server_ changes.
  if (server_ && server_ != &server) stop();
  server_ = &server;
  prune();
  // Past the cap, the oldest voice gives way.
  while (static_cast<int>(voices_.size()) >= max_voices_) {
    server.stop(voices_.front());
    voices_.erase(voices_.begin());
  }
  tree_held_ = is_inside_tree() && !can_process();
  const audio::PlaybackId id = server.play(stream_, bus_, volume_db_, from_seconds);
  if (id == audio::kNoPlayback) return;
  if (held()) server.set_paused(id, true);
  voices_.push_back(id);
  finish_pending_ = true;
}

void AudioStreamPlayer::stop() {
  if (server_)
    for (auto id : voices_) server_->stop(id);
  voices_.clear();
  finish_pending_ = false;
}

// Const so that queries can call it; voices_ is mutable for this. It leaves finish_pending_ alone,
// so a query that removes the last id does not cost the `finished` signal, which _process() still
// sends.
void AudioStreamPlayer::prune() const {
  if (!server_) {
    voices_.clear();
    return;
  }
  std::erase_if(voices_, [this](audio::PlaybackId id) { return !server_->is_playing(id); });
}

bool AudioStreamPlayer::is_playing() const {
  prune();
  return !voices_.empty();
}

double AudioStreamPlayer::playback_position() const {
  prune();
  return voices_.empty() ? 0.0 : server_->position(voices_.back());
}

int AudioStreamPlayer::voice_count() const {
  prune();
  return static_cast<int>(voices_.size());
}

void AudioStreamPlayer::set_stream_paused(bool paused) {
  stream_paused_ = paused;
  apply_pause();
}

void AudioStreamPlayer::apply_pause() {
  if (!server_) return;
  const bool h = held();
  for (auto id : voices_) server_->set_paused(id, h);
}

void AudioStreamPlayer::_enter_tree() {
  // One listener per tree this node has entered; it ignores the tree once left.
  SceneTree* t = tree();
  if (listening_ != t) {
    listening_ = t;
    t->on_pause_changed(id(), [this, t](bool) {
      if (tree() != t) return;
      tree_held_ = !can_process();
      apply_pause();
    });
  }
  tree_held_ = !can_process();
  apply_pause();
}

void AudioStreamPlayer::_exit_tree() { stop(); }

void AudioStreamPlayer::_process(double delta) {
  // Running now: the tree does not hold this node (its mode may have changed).
  if (tree_held_) {
    tree_held_ = false;
    apply_pause();
  }
  if (server_ && server_->drive() == audio::AudioServer::Drive::Clock)
    for (auto id : voices_) server_->advance(id, delta);
  prune();
  if (finish_pending_ && voices_.empty()) {
    // Cleared before the emit, so that a handler calling play() can set it again for the new
    // voice.
    finish_pending_ = false;
    finished.emit();
  }
}

}  // namespace engine
