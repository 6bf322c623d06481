/*
 * Keeps every playing stream as a Voice and sums them into one stereo buffer, decoding on demand:
 * mix() calls render() on a voice, render() pulls source frames from next_frame(), and
 * next_frame() calls refill() when its block runs out. advance() drives the same path with no
 * output buffer, so positions, loops and endings come out the same way without a device. The voice
 * list, the buses and the drive state share one mutex, and helpers ending in _locked expect the
 * caller to hold it. Voice takes no lock itself: play() prepares it before it joins the list, and
 * from then on it is touched under the server's lock.
 */
#include "engine/audio/audio_server.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/audio/decoder.h"
#include "engine/os/os.h"

namespace engine::audio {

namespace {
constexpr int kBlockFrames = 512;
}

// One playing of a stream: its reader, a block of decoded frames and the
// resampler's two frames (the one heard now and the next).
class Voice {
public:
  PlaybackId id = kNoPlayback;
  std::shared_ptr<const AudioStream> stream;
  std::unique_ptr<Decoder> reader;
  int channels = 1;
  int bus = 0;
  float volume_db = 0.0f;
  float gain = 1.0f;
  bool paused = false;
  bool done = false;
  bool loop = false;
  std::int64_t loop_begin = 0, loop_end = 0;
  // Stream frames consumed per output frame: a 44100 Hz stream in a 48000 Hz mix steps by 0.91875.
  double step = 1.0;
  // Fraction of a mix frame left over by advance(), added to its next call.
  double clock_carry = 0.0;

  std::vector<float> block = std::vector<float>(2 * kBlockFrames);
  int block_len = 0, block_pos = 0;
  // block_first is the stream frame held at block[0]; read_frame is the frame the decoder delivers
  // next. Both count from the start of the stream, so positions stay right across loops.
  std::int64_t block_first = 0, read_frame = 0;

  float cur[2] = {0, 0}, nxt[2] = {0, 0};
  bool have_cur = false, have_nxt = false;
  std::int64_t cur_frame = 0, nxt_frame = 0;
  // Distance from cur towards nxt, kept in [0, 1) between output frames.
  double frac = 0.0;

  // Decodes the next block, cut short at the loop's end so that no frame past it is heard: with
  // loop_end 1000 and read_frame 900 it asks for 100 frames, and the following call wraps. Returns
  // false when nothing more can be read, which ends the voice.
  bool refill() {
    int want = kBlockFrames;
    if (loop) {
      if (read_frame >= loop_end) seek_to(loop_begin);
      want = static_cast<int>(std::min<std::int64_t>(want, loop_end - read_frame));
    }
    int n = want > 0 ? reader->read(block.data(), want) : 0;
    // If reading from loop_begin itself gave nothing, another wrap would give nothing either, so
    // the voice ends rather than retrying.
    if (n <= 0 && loop && read_frame != loop_begin) {
      // The data ended before the loop's end: wrap there instead.
      if (!seek_to(loop_begin)) return false;
      n = reader->read(block.data(), static_cast<int>(std::min<std::int64_t>(kBlockFrames, loop_end - loop_begin)));
    }
    if (n <= 0) return false;
    block_first = read_frame;
    read_frame += n;
    block_len = n;
    block_pos = 0;
    return true;
  }
  // Moves the decoder and empties the block, so the next next_frame() decodes from the new place.
  // A failed seek leaves the bookkeeping as it was.
  bool seek_to(std::int64_t frame) {
    if (!reader->seek(frame)) return false;
    read_frame = frame;
    block_len = block_pos = 0;
    return true;
  }
  bool next_frame(float* f, std::int64_t* index) {
    if (block_pos >= block_len && !refill()) return false;
    const float* s = block.data() + block_pos * channels;
    f[0] = s[0];
    f[1] = channels == 2 ? s[1] : s[0];
    *index = block_first + block_pos;
    ++block_pos;
    return true;
  }
  // Loads cur and nxt, which render() expects to be in place. A stream with one frame left has cur
  // but no nxt and still plays; with no frame at all the voice is done at once.
  void prime(std::int64_t from) {
    have_cur = have_nxt = false;
    frac = 0.0;
    if (!seek_to(from)) {
      done = true;
      return;
    }
    have_cur = next_frame(cur, &cur_frame);
    if (have_cur) have_nxt = next_frame(nxt, &nxt_frame);
    done = !have_cur;
  }
  // Adds (or, with out == nullptr, only steps over) `frames` output frames.
  void render(float* out, int frames, float g) {
    for (int i = 0; i < frames; ++i) {
      if (!have_cur) {
        done = true;
        return;
      }
      if (out) {
        float l = cur[0], r = cur[1];
        // Without a next frame the last one is held as it is, since nxt then contains stale
        // samples.
        if (frac > 0.0 && have_nxt) {
          const float t = static_cast<float>(frac);
          l += (nxt[0] - l) * t;
          r += (nxt[1] - r) * t;
        }
        out[2 * i] += l * g;
        out[2 * i + 1] += r * g;
      }
      // Stepping happens with or without an output buffer. With step 0.5 the outputs are cur, the
      // midpoint, then the next frame; with step 2.0 the loop below runs twice per output and
      // skips every other frame.
      frac += step;
      while (frac >= 1.0) {
        frac -= 1.0;
        cur[0] = nxt[0];
        cur[1] = nxt[1];
        cur_frame = nxt_frame;
        have_cur = have_nxt;
        if (!have_cur) break;
        have_nxt = next_frame(nxt, &nxt_frame);
      }
    }
    // Catches a voice whose last frame fell on the end of this buffer, so it counts as finished
    // now and not one call later.
    if (!have_cur) done = true;
  }
  // cur_frame is an index into the stream, so a looping voice's position jumps back at each wrap
  // rather than growing.
  double position_seconds() const {
    if (done || !have_cur) return 0.0;
    return (static_cast<double>(cur_frame) + frac) / stream->sample_rate();
  }
};

namespace {

AudioServer* g_override = nullptr;

// SDL gives the length in bytes and a stereo float frame takes 8, so 4096 bytes are 512 frames.
void sdl_callback(void* user, Uint8* stream, int len) {
  static_cast<AudioServer*>(user)->mix(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
}

}  // namespace

AudioServer::AudioServer(int mix_rate) : mix_rate_(std::clamp(mix_rate, 8000, 192000)) {
  // Master must stay at index 0: unknown bus names fall back to that index, and its send of -1
  // ends the gain walk.
  buses_.push_back({"Master", -1, 0.0f, false});
  buses_.push_back({"Music", 0, 0.0f, false});
}

AudioServer::~AudioServer() { shutdown(); }

// started_ is set before the checks, so after a headless or failed first attempt later calls only
// report the state. open_device() can still be called directly.
bool AudioServer::start() {
  {
    std::lock_guard lock(mutex_);
    if (started_) return drive_ == Drive::Device;
    started_ = true;
  }
  const char* why = nullptr;
  if (os().has_argument("--headless"))
    why = "--headless";
  else if (!os().has_display())
    why = "no display";
  if (why) {
    std::fprintf(stderr, "sound: off (%s)\n", why);
    return false;
  }
  return open_device();
}

bool AudioServer::open_device() {
  std::lock_guard lock(mutex_);
  if (device_) return true;
  // A Manual server refuses a device, because the callback would then run mix() alongside the
  // caller.
  if (drive_ == Drive::Manual) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "sound: off (%s)\n", SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = mix_rate_;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = sdl_callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts our float stereo to whatever the device takes.
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) {
    std::fprintf(stderr, "sound: off (%s)\n", SDL_GetError());
    // Balances the SDL_InitSubSystem above, as SDL counts these calls; shutdown() does the same
    // for a device that did open.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  device_ = dev;
  drive_ = Drive::Device;
  // SDL opens devices paused, so the callback starts running only from here.
  SDL_PauseAudioDevice(dev, 0);
  return true;
}

// Takes the device id out under the lock, so a second call, such as the destructor's after an
// explicit shutdown, finds 0 and closes nothing. Manual drive is left as it is.
void AudioServer::shutdown() {
  SDL_AudioDeviceID dev = 0;
  {
    std::lock_guard lock(mutex_);
    dev = device_;
    device_ = 0;
    if (drive_ == Drive::Device) drive_ = Drive::Clock;
  }
  // Outside the lock: closing waits for a callback that may be waiting for it.
  if (dev) {
    SDL_CloseAudioDevice(dev);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void AudioServer::set_manual(bool on) {
  // Must come before the lock: the mutex is recursive, so shutdown() releasing its own hold would
  // not free it for a waiting callback, and closing the device would hang.
  if (on) shutdown();
  std::lock_guard lock(mutex_);
  if (on)
    drive_ = Drive::Manual;
  else if (drive_ == Drive::Manual)
    drive_ = Drive::Clock;
}

AudioServer::Drive AudioServer::drive() const {
  std::lock_guard lock(mutex_);
  return drive_;
}

void AudioServer::mix(float* out, int frames) {
  if (!out || frames <= 0) return;
  std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
  std::lock_guard lock(mutex_);
  // Gains of the first 16 buses are worked out once per call; a voice on a later bus walks its own
  // chain.
  float bus_gain[16];
  const int nb = std::min<int>(static_cast<int>(buses_.size()), 16);
  for (int b = 0; b < nb; ++b) bus_gain[b] = bus_gain_locked(b);
  for (auto& v : voices_) {
    if (v->paused || v->done) continue;
    const float g = v->gain * (v->bus < nb ? bus_gain[v->bus] : bus_gain_locked(v->bus));
    v->render(out, frames, g);
  }
  // Finished voices leave the list here, after which their ids are simply unknown to the other
  // calls.
  std::erase_if(voices_, [](const auto& v) { return v->done; });
  for (std::size_t i = 0, n = 2 * static_cast<std::size_t>(frames); i < n; ++i)
    out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Buses ----------------------------------------------------------------------------

int AudioServer::bus_index_locked(const std::string& name) const {
  for (std::size_t i = 0; i < buses_.size(); ++i)
    if (buses_[i].name == name) return static_cast<int>(i);
  return -1;
}

// Multiplies the linear gains from the bus up to Master, so 0.5 on Music and 0.5 on Master give
// 0.25. One muted bus on the way silences the whole chain.
float AudioServer::bus_gain_locked(int index) const {
  float g = 1.0f;
  // Sends only point at earlier buses, so the walk ends.
  for (int i = index; i >= 0; i = buses_[static_cast<std::size_t>(i)].send) {
    const Bus& b = buses_[static_cast<std::size_t>(i)];
    if (b.mute) return 0.0f;
    g *= db_to_linear(b.volume_db);
  }
  return g;
}

bool AudioServer::has_bus(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return bus_index_locked(name) >= 0;
}

bool AudioServer::add_bus(const std::string& name, const std::string& send) {
  std::lock_guard lock(mutex_);
  if (name.empty() || bus_index_locked(name) >= 0) return false;
  // The send is looked up before the new bus is added, so it always has a lower index. A bus
  // naming itself as its send is not found and feeds Master.
  buses_.push_back({name, std::max(0, bus_index_locked(send)), 0.0f, false});
  return true;
}

std::string AudioServer::resolve_bus(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const int i = bus_index_locked(name);
  return i >= 0 ? name : "Master";
}

void AudioServer::set_bus_volume_db(const std::string& name, float db) {
  std::lock_guard lock(mutex_);
  if (int i = bus_index_locked(name); i >= 0) buses_[static_cast<std::size_t>(i)].volume_db = db;
}

float AudioServer::bus_volume_db(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const int i = bus_index_locked(name);
  return i >= 0 ? buses_[static_cast<std::size_t>(i)].volume_db : 0.0f;
}

void AudioServer::set_bus_mute(const std::string& name, bool mute) {
  std::lock_guard lock(mutex_);
  if (int i = bus_index_locked(name); i >= 0) buses_[static_cast<std::size_t>(i)].mute = mute;
}

bool AudioServer::is_bus_mute(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const int i = bus_index_locked(name);
  return i >= 0 && buses_[static_cast<std::size_t>(i)].mute;
}

// Voices ---------------------------------------------------------------------------

Voice* AudioServer::find_locked(PlaybackId id) const {
  for (auto& v : voices_)
    if (v->id == id) return v.get();
  return nullptr;
}

PlaybackId AudioServer::play(std::shared_ptr<const AudioStream> stream, const std::string& bus, float volume_db,
                             double from_seconds) {
  if (!stream) return kNoPlayback;
  // Opening a decoder parses headers: done before taking the lock the callback needs.
  std::string error;
  std::unique_ptr<Decoder> reader = open_reader(stream, &error);
  if (!reader) {
    std::fprintf(stderr, "sound: cannot play a %s stream: %s\n", format_name(stream->format()), error.c_str());
    return kNoPlayback;
  }
  auto v = std::make_unique<Voice>();
  v->channels = reader->info().channels;
  v->reader = std::move(reader);
  v->stream = stream;
  v->volume_db = volume_db;
  v->gain = db_to_linear(volume_db);
  v->step = static_cast<double>(stream->sample_rate()) / mix_rate_;
  const std::int64_t length = stream->length_frames();
  v->loop = stream->loop();
  if (v->loop) {
    // A loop end of 0 or less means the end of the stream, and the begin is held at least one
    // frame before the end. An empty stream leaves no room for a loop, so looping is turned off.
    v->loop_end = stream->loop_end() > 0 ? std::min(stream->loop_end(), length) : length;
    v->loop_begin = std::clamp<std::int64_t>(stream->loop_begin(), 0, std::max<std::int64_t>(0, v->loop_end - 1));
    if (v->loop_end <= v->loop_begin) v->loop = false;
  }
  // NaN, infinite and negative starts become 0. A start at or past the loop's end wraps to
  // loop_begin on the first refill.
  double from = std::isfinite(from_seconds) ? std::max(0.0, from_seconds) : 0.0;
  std::int64_t frame = std::min<std::int64_t>(static_cast<std::int64_t>(from * stream->sample_rate()), length);
  // Decodes the first block while the voice is still private, so the mixer is not held up.
  v->prime(frame);

  std::lock_guard lock(mutex_);
  v->id = next_id_++;
  const int b = bus_index_locked(bus);
  v->bus = b >= 0 ? b : 0;
  const PlaybackId id = v->id;
  // A voice with nothing to play is dropped but its id is still returned; is_playing() then
  // answers false, which callers can tell apart from kNoPlayback.
  if (!v->done) voices_.push_back(std::move(v));
  return id;
}

void AudioServer::stop(PlaybackId id) {
  // Declared before the lock guard because locals are destroyed in reverse order: the mutex is
  // released first, then the voice and its decoder.
  std::unique_ptr<Voice> gone;  // freed outside the lock
  std::lock_guard lock(mutex_);
  for (auto it = voices_.begin(); it != voices_.end(); ++it)
    if ((*it)->id == id) {
      gone = std::move(*it);
      voices_.erase(it);
      break;
    }
}

bool AudioServer::is_playing(PlaybackId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = find_locked(id);
  return v && !v->done;
}

double AudioServer::position(PlaybackId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = find_locked(id);
  return v ? v->position_seconds() : 0.0;
}

void AudioServer::set_volume_db(PlaybackId id, float db) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find_locked(id)) {
    v->volume_db = db;
    v->gain = db_to_linear(db);
  }
}

void AudioServer::set_bus(PlaybackId id, const std::string& bus) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find_locked(id)) v->bus = std::max(0, bus_index_locked(bus));
}

void AudioServer::set_paused(PlaybackId id, bool paused) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find_locked(id)) v->paused = paused;
}

bool AudioServer::is_paused(PlaybackId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = find_locked(id);
  return v && v->paused;
}

void AudioServer::advance(PlaybackId id, double seconds) {
  // Written as a negation so that NaN is rejected too.
  if (!(seconds > 0.0)) return;
  std::lock_guard lock(mutex_);
  Voice* v = find_locked(id);
  if (!v || v->paused || v->done) return;
  // At 144 calls a second and 48000 Hz each call is worth 333.33 frames: 333 are stepped and the
  // rest is carried, so the voice does not drift behind the clock.
  v->clock_carry += seconds * mix_rate_;
  const auto frames = static_cast<std::int64_t>(v->clock_carry);
  v->clock_carry -= static_cast<double>(frames);
  // In slices, so a long frame cannot stall; a finished voice stops early.
  for (std::int64_t left = frames; left > 0 && !v->done;) {
    const int n = static_cast<int>(std::min<std::int64_t>(left, 1 << 16));
    v->render(nullptr, n, 0.0f);
    left -= n;
  }
}

int AudioServer::voice_count() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  // Voices finished by advance() remain in the list until mix() or stop() removes them, so they
  // are left out of the count.
  for (auto& v : voices_) n += !v->done;
  return n;
}

AudioServer& audio() {
  if (g_override) return *g_override;
  static AudioServer program;
  return program;
}

// Remembers the override in force, so scopes can nest if they end in reverse order. Only a pointer
// is kept: the replacement must outlive the scope.
ScopedAudioOverride::ScopedAudioOverride(AudioServer& replacement) : previous_(g_override) {
  g_override = &replacement;
}
ScopedAudioOverride::~ScopedAudioOverride() { g_override = previous_; }

}  // namespace engine::audio
