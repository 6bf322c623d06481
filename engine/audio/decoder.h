#pragma once
// Inside the audio module: a decoder reads one stream's frames as interleaved
// floats, a block at a time, from bytes held in memory. Every length read from the
// bytes is checked against the buffer; nothing is read past its end.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/audio_stream.h"

namespace engine::audio {

struct StreamInfo {
  int sample_rate = 0;
  int channels = 0;
  std::int64_t length_frames = 0;
};

class Decoder {
public:
  virtual ~Decoder() = default;
  const StreamInfo& info() const { return info_; }
  // Up to `frames` frames (info().channels floats each) into `out`; the number read,
  // 0 at the end or when the data stops decoding.
  virtual int read(float* out, int frames) = 0;
  // The next read starts at `frame` (0 <= frame <= length). False when it cannot.
  virtual bool seek(std::int64_t frame) = 0;

protected:
  StreamInfo info_;
};

// Sound already in memory as samples (clips, WAV): reads and seeks are exact.
class SampleDecoder : public Decoder {
public:
  bool seek(std::int64_t frame) override {
    if (frame < 0 || frame > info_.length_frames) return false;
    pos_ = frame;
    return true;
  }

protected:
  // How many of `frames` frames can be read from the current position.
  int available(int frames) const {
    return frames <= 0 || pos_ >= info_.length_frames
               ? 0
               : static_cast<int>(std::min<std::int64_t>(frames, info_.length_frames - pos_));
  }
  std::int64_t pos_ = 0;
};

// A decoder of exactly `format` over `bytes` (kept alive by the decoder), or nullptr
// with the reason in `error`. Pcm opens a reader over a clip.
std::unique_ptr<Decoder> open_decoder(const std::shared_ptr<const Bytes>& bytes, Format format, std::string* error);
std::unique_ptr<Decoder> open_wav(const std::shared_ptr<const Bytes>& bytes, std::string* error);
std::unique_ptr<Decoder> open_ogg(const std::shared_ptr<const Bytes>& bytes, std::string* error);
std::unique_ptr<Decoder> open_mp3(const std::shared_ptr<const Bytes>& bytes, std::string* error);
// A reader of any stream: a clip's samples or its encoded bytes.
std::unique_ptr<Decoder> open_reader(const std::shared_ptr<const AudioStream>& stream, std::string* error);

}  // namespace engine::audio
