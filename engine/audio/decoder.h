#pragma once
// Inside the audio module: a decoder reads one stream's frames as interleaved
// floats, a block at a time, from bytes held in memory. Every length read from the
// bytes is checked against the buffer; nothing is read past its end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Decoded values as the mixer takes them: finite, within -1..1.
inline float clean_sample(float v) { return v == v ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }

// A read-only view of bytes for decoder libraries that pull their input through
// callbacks; every move is bounded by the buffer.
struct MemoryCursor {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  std::size_t read(void* out, std::size_t want) {
    const std::size_t n = std::min(want, size - at);
    if (n) std::memcpy(out, data + at, n);
    at += n;
    return n;
  }
  // SEEK_SET, SEEK_CUR or SEEK_END; false (and no move) outside the buffer.
  bool seek(std::int64_t offset, int whence) {
    std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(at)
                        : whence == SEEK_END ? static_cast<std::int64_t>(size) : -1;
    if (base < 0) return false;
    if (offset < -base || offset > static_cast<std::int64_t>(size) - base) return false;
    at = static_cast<std::size_t>(base + offset);
    return true;
  }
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

// Sets the reason a decoder refused its bytes; always false.
inline bool decode_fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// A decoder of type D over `bytes` when its open(error) accepts them.
template <class D>
std::unique_ptr<Decoder> open_as(const std::shared_ptr<const Bytes>& bytes, std::string* error) {
  if (!bytes) return decode_fail(error, "no bytes"), nullptr;
  auto d = std::make_unique<D>(bytes);
  if (!d->open(error)) return nullptr;
  return d;
}

// A decoder of exactly `format` over `bytes` (kept alive by the decoder), or nullptr
// with the reason in `error`. Pcm opens a reader over a clip.
std::unique_ptr<Decoder> open_decoder(const std::shared_ptr<const Bytes>& bytes, Format format, std::string* error);
std::unique_ptr<Decoder> open_wav(const std::shared_ptr<const Bytes>& bytes, std::string* error);
std::unique_ptr<Decoder> open_ogg(const std::shared_ptr<const Bytes>& bytes, std::string* error);
std::unique_ptr<Decoder> open_mp3(const std::shared_ptr<const Bytes>& bytes, std::string* error);
// A reader of any stream: a clip's samples or its encoded bytes.
std::unique_ptr<Decoder> open_reader(const std::shared_ptr<const AudioStream>& stream, std::string* error);

}  // namespace engine::audio
