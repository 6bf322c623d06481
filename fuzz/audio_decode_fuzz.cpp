// Any bytes as a sound file the player picked: format detection and every decoder
// never crash, hang or read past the buffer; only the detected format's decoder
// accepts the bytes; what decodes is finite, within -1..1, and seeks stay inside.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/audio/audio_stream.h"
#include "engine/audio/decoder.h"

namespace au = engine::audio;

namespace {

void drain(au::Decoder& d, int budget) {
  std::vector<float> block(2 * 512);
  for (int n; budget > 0 && (n = d.read(block.data(), 512)) > 0; budget -= n) {
    if (n > 512) std::abort();
    for (int i = 0; i < n * d.info().channels; ++i)
      if (!(block[i] >= -1.0f && block[i] <= 1.0f)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy: a read past it is a heap overflow the sanitizer reports.
  auto bytes = std::make_shared<const au::Bytes>(data, data + size);
  const au::Format detected = au::detect_format(*bytes);
  for (au::Format f : {au::Format::Wav, au::Format::Ogg, au::Format::Mp3}) {
    auto stream = au::AudioStream::from_bytes(bytes, f);
    if (!stream) continue;
    if (f != detected) std::abort();
    if (stream->length_frames() <= 0 || (stream->channels() != 1 && stream->channels() != 2)) std::abort();
    auto d = au::open_reader(stream, nullptr);
    if (!d) std::abort();
    drain(*d, 1 << 15);
    if (d->seek(stream->length_frames() / 2)) drain(*d, 2048);
    if (d->seek(stream->length_frames() + 1)) std::abort();
    if (d->seek(0)) drain(*d, 2048);
  }
  return 0;
}
