// RIFF/WAVE: PCM of 8 (unsigned), 16, 24 and 32 bits and 32-bit IEEE float, mono or
// stereo, also in the extensible form. Chunks are walked with every size checked
// against what is left of the buffer; a data chunk that claims more than the file
// holds plays what is there (whole frames only).
#include <algorithm>
#include <cstring>

#include "engine/audio/decoder.h"

namespace engine::audio {
namespace {

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters. Each
// byte is widened to unsigned before its shift, because a top byte of 0x80 or more shifted by 24
// would not fit a signed int. Bytes 44 AC 00 00 (hex) give 0xAC44, which is 44100.
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

enum class Encoding { Pcm, Float };

// open() must succeed before read(): it sets the offset, frame size and encoding that read()
// relies on. Samples stay in the shared byte buffer and are converted on each read.
class WavDecoder : public SampleDecoder {
public:
  explicit WavDecoder(std::shared_ptr<const Bytes> bytes) : bytes_(std::move(bytes)) {}

  bool open(std::string* error) {
    const Bytes& b = *bytes_;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
      return decode_fail(error, "not a WAV file");
    std::size_t at = 12;
    bool have_fmt = false;
    // `at` never passes the end, since a skip larger than what is left stops the walk, so this
    // unsigned subtraction cannot wrap.
    while (b.size() - at >= 8) {
      const std::uint8_t* h = b.data() + at;
      const std::uint32_t size = le32(h + 4);
      const std::size_t body = at + 8;
      const std::size_t left = b.size() - body;
      if (std::memcmp(h, "fmt ", 4) == 0) {
        // read_format reads the first 16 bytes without a check of its own.
        if (size < 16 || size > left) return decode_fail(error, "WAV format chunk cut short");
        if (!read_format(b.data() + body, size, error)) return false;
        have_fmt = true;
      } else if (std::memcmp(h, "data", 4) == 0) {
        // frame_bytes_ is still 0 until a format has been accepted, and the division below needs
        // it.
        if (!have_fmt) return decode_fail(error, "WAV data before its format");
        data_ = body;
        // With 4-byte frames, a chunk that claims 1000 bytes when 403 are left gives 100 frames;
        // the last 3 bytes are dropped.
        const std::size_t bytes = std::min<std::size_t>(size, left);
        info_.length_frames = static_cast<std::int64_t>(bytes / frame_bytes_);
        if (info_.length_frames <= 0) return decode_fail(error, "WAV file holds no sound");
        return true;
      }
      // Chunks are padded to an even size.
      const std::size_t skip = std::size_t(size) + (size & 1u);
      // A chunk of 5 bytes takes 6. One that runs past the end leaves nowhere to look for another
      // header.
      if (skip > left) break;
      at = body + skip;
    }
    return decode_fail(error, have_fmt ? "WAV file has no data" : "WAV file has no format");
  }

  int read(float* out, int frames) override {
    const int n = available(frames);
    if (n == 0) return 0;
    const int ch = info_.channels;
    const std::uint8_t* p = bytes_->data() + data_ + static_cast<std::size_t>(pos_) * frame_bytes_;
    const int count = n * ch;
    switch (bits_) {
      case 8:
        // Unsigned samples have their zero at 128: 0 becomes -1.0, 128 becomes 0.0 and 255 about
        // 0.992.
        for (int i = 0; i < count; ++i) out[i] = (static_cast<int>(p[i]) - 128) * (1.0f / 128.0f);
        break;
      case 16:
        for (int i = 0; i < count; ++i)
          out[i] = static_cast<std::int16_t>(le16(p + 2 * i)) * (1.0f / 32768.0f);
        break;
      case 24:
        for (int i = 0; i < count; ++i) {
          const std::uint8_t* s = p + 3 * i;
          std::int32_t v = s[0] | s[1] << 8 | s[2] << 16;
          // Bit 23 is the sign. 0xFFFFFF reads as 16777215, and taking away 16777216 leaves -1.
          if (v & 0x800000) v -= 0x1000000;
          out[i] = static_cast<float>(v) * (1.0f / 8388608.0f);
        }
        break;
      case 32:
        for (int i = 0; i < count; ++i) {
          const std::uint32_t u = le32(p + 4 * i);
          if (encoding_ == Encoding::Float) {
            float f;
            // Copying the bits reinterprets them without breaking the aliasing rules.
            std::memcpy(&f, &u, sizeof f);
            // Bad floats are silence, loud ones are clamped.
            out[i] = f == f ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
          } else {
            // A double holds any 32-bit integer exactly, so rounding happens once, in the final
            // cast to float.
            out[i] = static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u)) * (1.0 / 2147483648.0));
          }
        }
        break;
    }
    pos_ += n;
    return n;
  }

private:
  bool read_format(const std::uint8_t* f, std::uint32_t size, std::string* error) {
    std::uint16_t tag = le16(f);
    const int channels = le16(f + 2);
    const std::uint32_t rate = le32(f + 4);
    const int align = le16(f + 12);
    bits_ = le16(f + 14);
    if (tag == 0xFFFE) {  // extensible: the real tag opens the sub-format GUID
      // The 16-byte GUID starts at offset 24, so the chunk must reach 40.
      if (size < 40) return decode_fail(error, "WAV extensible format cut short");
      tag = le16(f + 24);
    }
    if (tag == 1) {
      encoding_ = Encoding::Pcm;
      if (bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32) return decode_fail(error, "WAV sample size not supported");
    } else if (tag == 3) {
      encoding_ = Encoding::Float;
      if (bits_ != 32) return decode_fail(error, "WAV float size not supported");
    } else {
      return decode_fail(error, "WAV encoding not supported");
    }
    if (channels != 1 && channels != 2) return decode_fail(error, "WAV channel count not supported");
    if (rate < 1 || rate > 384000) return decode_fail(error, "WAV sample rate not supported");
    frame_bytes_ = static_cast<std::size_t>(channels) * (bits_ / 8);
    // read() steps by the sample size alone. Stereo 24-bit needs 6 bytes a frame; a file that pads
    // each sample to 4 bytes declares 8 and is refused.
    if (static_cast<std::size_t>(align) != frame_bytes_) return decode_fail(error, "WAV block size does not match");
    info_.channels = channels;
    info_.sample_rate = static_cast<int>(rate);
    return true;
  }

  std::shared_ptr<const Bytes> bytes_;
  std::size_t data_ = 0;
  std::size_t frame_bytes_ = 0;
  int bits_ = 0;
  Encoding encoding_ = Encoding::Pcm;
};

}  // namespace

std::unique_ptr<Decoder> open_wav(const std::shared_ptr<const Bytes>& bytes, std::string* error) {
  return open_as<WavDecoder>(bytes, error);
}

}  // namespace engine::audio
