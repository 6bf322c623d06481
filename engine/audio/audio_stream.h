#pragma once
// Sounds the mixer plays. One type covers both kinds:
//  - clips: 16-bit PCM that game code generates (any rate, mono or stereo), held
//    whole in memory;
//  - encoded streams: the bytes of a WAV, Ogg Vorbis or MP3 file held in memory and
//    decoded as they play, a block at a time, so a long track never exists as PCM.
// Creating an encoded stream runs a trial decode: the format's header must parse
// and its first block of audio must decode, and the length in frames is known
// afterwards (a file cut short reports the shorter length of what is there). A
// stream that fails is nullptr with a reason; bytes are never trusted.
//
// Each decoder takes only the format it is asked for: WAV bytes handed to the MP3
// decoder are refused, not guessed at. detect_format() picks the format by the first
// bytes. WAV accepts PCM of 8, 16, 24 or 32 bits and 32-bit float, mono or stereo;
// other encodings are refused.
//
// Looping is a property of the stream, taken by a voice when it starts: off by
// default; on, a clip or stream plays from `loop_begin` to `loop_end` (frames; an end
// of 0 or past the length means the end) and goes on at `loop_begin`. The first pass
// starts where play() asked.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine::audio {

enum class Format { None, Pcm, Wav, Ogg, Mp3 };

// "wav", "ogg", "mp3" ("pcm" for a clip, "" for None).
const char* format_name(Format f);
// By the content: "RIFF"...."WAVE" is WAV, "OggS" is Ogg, "ID3" or an MPEG frame sync
// (0xFF then three high bits set) is MP3; fewer than 12 bytes is None.
Format detect_format(std::span<const std::uint8_t> bytes);

// A level in dB as a gain: -80 dB or below is silence (0).
float db_to_linear(float db);
// A gain as dB: 0 or below (or not finite) is -80.
float linear_to_db(float gain);
inline constexpr float kSilenceDb = -80.0f;

using Bytes = std::vector<std::uint8_t>;

class AudioStream {
public:
  // A clip of interleaved 16-bit samples. Empty samples, a rate outside 1..384000 or
  // channels other than 1 and 2 give nullptr.
  static std::shared_ptr<AudioStream> from_pcm16(std::vector<std::int16_t> samples, int sample_rate = 22050,
                                                 int channels = 1);
  // An encoded stream over `bytes` (kept, shared, never copied). `format` names the
  // decoder (Wav, Ogg or Mp3); None or Pcm, or bytes that are not that format, give
  // nullptr and a reason in `error`.
  static std::shared_ptr<AudioStream> from_bytes(std::shared_ptr<const Bytes> bytes, Format format,
                                                 std::string* error = nullptr);
  static std::shared_ptr<AudioStream> from_bytes(Bytes bytes, Format format, std::string* error = nullptr);
  // A WAV file read whole into memory (a private copy: the file may change later).
  // Any path engine::read_file takes ("res://assets/music/x.wav", "user://...").
  // A missing or broken file gives nullptr and one line on standard error.
  static std::shared_ptr<AudioStream> from_wav_file(const std::string& path, std::string* error = nullptr);

  Format format() const { return format_; }
  int sample_rate() const { return rate_; }
  int channels() const { return channels_; }
  std::int64_t length_frames() const { return length_; }
  double length_seconds() const { return rate_ > 0 ? static_cast<double>(length_) / rate_ : 0.0; }

  void set_loop(bool on) { loop_ = on; }
  bool loop() const { return loop_; }
  // Frames; clamped to the stream when a voice starts.
  void set_loop_range(std::int64_t begin, std::int64_t end) {
    loop_begin_ = begin;
    loop_end_ = end;
  }
  std::int64_t loop_begin() const { return loop_begin_; }
  std::int64_t loop_end() const { return loop_end_; }

  // Clips: the samples (interleaved). Empty for encoded streams.
  const std::vector<std::int16_t>& pcm() const { return pcm_; }
  // Encoded streams: the bytes (nullptr for clips).
  const std::shared_ptr<const Bytes>& bytes() const { return bytes_; }

private:
  AudioStream() = default;
  Format format_ = Format::None;
  int rate_ = 0;
  int channels_ = 0;
  std::int64_t length_ = 0;
  bool loop_ = false;
  std::int64_t loop_begin_ = 0, loop_end_ = 0;
  std::vector<std::int16_t> pcm_;
  std::shared_ptr<const Bytes> bytes_;
};

}  // namespace engine::audio
