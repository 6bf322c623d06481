// Ogg Vorbis through libvorbisfile, reading the bytes in memory through callbacks
// (seekable, so the length is known from the last page). Mono or stereo only; a
// chained stream that changes its channel count ends there.
#include <vorbis/vorbisfile.h>

#include <cstring>

#include "engine/audio/decoder.h"

namespace engine::audio {
namespace {

// Works like fread and returns whole items. With 10 bytes left, size 4 and count 5, `want` is 2, 8
// bytes are copied and 2 is returned. Capping by division also keeps want * size from overflowing.
size_t cb_read(void* ptr, size_t size, size_t count, void* source) {
  if (size == 0 || count == 0) return 0;
  auto* m = static_cast<MemoryCursor*>(source);
  const size_t want = count > (m->size - m->at) / size ? (m->size - m->at) / size : count;
  return m->read(ptr, want * size) / size;
}
int cb_seek(void* source, ogg_int64_t offset, int whence) {
  return static_cast<MemoryCursor*>(source)->seek(offset, whence) ? 0 : -1;
}
// The library learns the size of the data by seeking to the end and asking for the position here.
long cb_tell(void* source) { return static_cast<long>(static_cast<MemoryCursor*>(source)->at); }

class OggDecoder : public Decoder {
public:
  explicit OggDecoder(std::shared_ptr<const Bytes> bytes) : bytes_(std::move(bytes)) {
    mem_.data = bytes_->data();
    mem_.size = bytes_->size();
  }
  ~OggDecoder() override {
    // vf_ needs releasing only once ov_open_callbacks() has succeeded. open_ is set right after
    // that, so the later refusals in open() are covered too.
    if (open_) ov_clear(&vf_);
  }

  bool open(std::string* error) {
    if (bytes_->size() < 4 || std::memcmp(bytes_->data(), "OggS", 4) != 0) return decode_fail(error, "not an Ogg stream");
    // There is no close callback: the data belongs to bytes_, so ov_clear() has no source to
    // close.
    const ov_callbacks cb{cb_read, cb_seek, nullptr, cb_tell};
    if (ov_open_callbacks(&mem_, &vf_, nullptr, 0, cb) != 0) return decode_fail(error, "not an Ogg Vorbis stream");
    open_ = true;
    const vorbis_info* vi = ov_info(&vf_, -1);
    if (!vi || (vi->channels != 1 && vi->channels != 2)) return decode_fail(error, "Ogg Vorbis channel count not supported");
    if (vi->rate < 1 || vi->rate > 384000) return decode_fail(error, "Ogg Vorbis sample rate not supported");
    const ogg_int64_t total = ov_pcm_total(&vf_, -1);
    if (total <= 0) return decode_fail(error, "Ogg Vorbis stream has no length");
    info_.channels = vi->channels;
    info_.sample_rate = static_cast<int>(vi->rate);
    info_.length_frames = total;
    return true;
  }

  int read(float* out, int frames) override {
    int got = 0;
    int holes = 0;
    while (got < frames && !ended_) {
      float** pcm = nullptr;
      int link = 0;
      const long n = ov_read_float(&vf_, &pcm, frames - got, &link);
      // Each call skips up to 15 gaps; the 16th falls through with its negative code and ends the
      // stream.
      if (n == OV_HOLE && ++holes < 16) continue;  // a gap in the data: go on after it
      if (n <= 0) {
        ended_ = true;
        break;
      }
      const vorbis_info* vi = ov_info(&vf_, link);
      // Checked before a sample is written: the copy below reads info_.channels arrays from `pcm`,
      // and `out` has room for only frames - got more frames.
      if (!vi || vi->channels != info_.channels || n > frames - got) {
        ended_ = true;
        break;
      }
      const int ch = info_.channels;
      // The library gives one array per channel, and this interleaves them. In stereo, with got =
      // 100, i = 2 and c = 1, the sample goes to out[205].
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < ch; ++c) out[(got + i) * ch + c] = clean_sample(pcm[c][i]);
      got += static_cast<int>(n);
    }
    return got;
  }

  bool seek(std::int64_t frame) override {
    if (frame < 0 || frame > info_.length_frames) return false;
    if (ov_pcm_seek(&vf_, frame) != 0) return false;
    // Lets reading go on after the end, as a loop back to an earlier frame needs.
    ended_ = false;
    return true;
  }

private:
  std::shared_ptr<const Bytes> bytes_;
  MemoryCursor mem_;
  OggVorbis_File vf_{};
  bool open_ = false;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> open_ogg(const std::shared_ptr<const Bytes>& bytes, std::string* error) {
  return open_as<OggDecoder>(bytes, error);
}

}  // namespace engine::audio
