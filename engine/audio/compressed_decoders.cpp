// Ogg Vorbis and MP3 decoders: not built yet; refused cleanly.
#include "engine/audio/decoder.h"

namespace engine::audio {

std::unique_ptr<Decoder> open_ogg(const std::shared_ptr<const Bytes>&, std::string* error) {
  if (error) *error = "Ogg Vorbis decoding is not available yet";
  return nullptr;
}

std::unique_ptr<Decoder> open_mp3(const std::shared_ptr<const Bytes>&, std::string* error) {
  if (error) *error = "MP3 decoding is not available yet";
  return nullptr;
}

}  // namespace engine::audio
