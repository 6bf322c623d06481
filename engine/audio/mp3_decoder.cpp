// MP3 (MPEG audio) through libmpg123, reading the bytes in memory through its
// reader callbacks. The bytes must start as an MP3 file does (an ID3 tag or a
// frame sync): the library would otherwise hunt for frames inside any data. The
// length comes from a scan of the frame headers (no decoding).
#include <mpg123.h>

#include <mutex>

#include "engine/audio/decoder.h"

namespace engine::audio {
namespace {

// Returns 0 at the end of the bytes, which the library takes as the end of the file.
ssize_t cb_read(void* source, void* out, size_t n) {
  return static_cast<ssize_t>(static_cast<MemoryCursor*>(source)->read(out, n));
}
// Follows lseek: the new offset on success, or -1 with the cursor unmoved when the target lies
// outside the bytes.
off_t cb_seek(void* source, off_t offset, int whence) {
  auto* m = static_cast<MemoryCursor*>(source);
  return m->seek(offset, whence) ? static_cast<off_t>(m->at) : -1;
}

class Mp3Decoder : public Decoder {
public:
  // mem_ points into the vector that bytes_ keeps alive. open() gives the library the address of
  // mem_, so the object must stay where it is; open_as() builds it on the heap.
  explicit Mp3Decoder(std::shared_ptr<const Bytes> bytes) : bytes_(std::move(bytes)) {
    mem_.data = bytes_->data();
    mem_.size = bytes_->size();
  }
  // Also releases the handle when open() refuses the stream after mpg123_new(), so the early
  // returns there need no cleanup.
  ~Mp3Decoder() override {
    if (mh_) {
      mpg123_close(mh_);
      mpg123_delete(mh_);
    }
  }

  bool open(std::string* error) {
    if (detect_format(*bytes_) != Format::Mp3) return decode_fail(error, "not an MP3 file");
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int err = MPG123_OK;
    mh_ = mpg123_new(nullptr, &err);
    if (!mh_) return decode_fail(error, "MP3 decoder unavailable");
    mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
    // Clears the accepted output formats, then allows only 32-bit float in mono or stereo at each
    // rate the library lists. read() relies on this when it treats the output as floats.
    mpg123_format_none(mh_);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(mh_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_replace_reader_handle(mh_, cb_read, cb_seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh_, &mem_) != MPG123_OK)
      return decode_fail(error, "MP3 stream does not open");
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh_, &rate, &channels, &encoding) != MPG123_OK) return decode_fail(error, "no MP3 frames found");
    if (channels != 1 && channels != 2) return decode_fail(error, "MP3 channel count not supported");
    if (rate < 1 || rate > 384000) return decode_fail(error, "MP3 sample rate not supported");
    // Must come before mpg123_length(), which may otherwise return only an estimate.
    if (mpg123_scan(mh_) != MPG123_OK) return decode_fail(error, "MP3 stream does not scan");
    const off_t length = mpg123_length(mh_);
    if (length <= 0) return decode_fail(error, "MP3 stream has no length");
    info_.channels = channels;
    info_.sample_rate = static_cast<int>(rate);
    info_.length_frames = length;
    return true;
  }

  int read(float* out, int frames) override {
    int got = 0;
    const int ch = info_.channels;
    int tries = 0;
    // At most 63 library calls per read, so a stream that keeps answering without output cannot
    // hold the caller. Running out leaves ended_ false, and the next read goes on.
    while (got < frames && !ended_ && ++tries < 64) {
      size_t done = 0;
      const size_t room = static_cast<size_t>(frames - got) * ch * sizeof(float);
      const int r = mpg123_read(mh_, reinterpret_cast<unsigned char*>(out + got * ch), room, &done);
      // `done` is in bytes: 8192 in stereo is 8192 / (2 * 4) = 1024 frames. They are counted
      // before `r` is examined, so samples that arrive with a final status are kept.
      const int n = static_cast<int>(done / (ch * sizeof(float)));
      for (int i = got * ch, e = (got + n) * ch; i < e; ++i) out[i] = clean_sample(out[i]);
      got += n;
      if (r == MPG123_NEW_FORMAT) {
        long rate = 0;
        int c = 0, enc = 0;
        mpg123_getformat(mh_, &rate, &c, &enc);
        if (c != ch || rate != info_.sample_rate) ended_ = true;  // a stream that changes shape ends
      } else if (r != MPG123_OK) {
        ended_ = true;
      }
    }
    return got;
  }

  bool seek(std::int64_t frame) override {
    if (frame < 0 || frame > info_.length_frames) return false;
    if (mpg123_seek(mh_, static_cast<off_t>(frame), SEEK_SET) < 0) return false;
    // Without this, read() would return 0 for good once the end had been reached.
    ended_ = false;
    return true;
  }

private:
  std::shared_ptr<const Bytes> bytes_;
  MemoryCursor mem_;
  mpg123_handle* mh_ = nullptr;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> open_mp3(const std::shared_ptr<const Bytes>& bytes, std::string* error) {
  return open_as<Mp3Decoder>(bytes, error);
}

}  // namespace engine::audio
