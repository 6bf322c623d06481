// Any bytes as a picked music file, as add_file sees them: the format by content, then
// the trial decode. Neither may crash, read out of bounds or hang, and a stream that
// results is of the format that was detected, with a sane length.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/audio/audio_stream.h"
#include "services/music_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string format = game::MusicLibrary::detect_format(bytes);
  if (format.empty()) {
    // No format found: the decoders still get the bytes under each name, and must
    // hold up to anything.
    for (const char* f : {"wav", "ogg", "mp3"}) game::MusicLibrary::decode(bytes, f);
    return 0;
  }
  if (format != "wav" && format != "ogg" && format != "mp3") std::abort();
  const auto stream = game::MusicLibrary::decode(bytes, format);
  if (!stream) return 0;
  if (std::string(engine::audio::format_name(stream->format())) != format) std::abort();
  const double seconds = stream->length_seconds();
  if (!std::isfinite(seconds) || seconds < 0) std::abort();
  return 0;
}
