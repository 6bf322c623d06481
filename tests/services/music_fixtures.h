#pragma once
// Small audio files made by the tests themselves: a sine as 16-bit mono WAV, and
// silent MPEG-1 Layer III frames (a valid MP3 that decodes to silence).
#include <cmath>
#include <cstdint>
#include <string>

namespace music_fixtures {

inline void put_le(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// `seconds` of a sine at `hz`, 22050 Hz mono 16-bit PCM.
inline std::string wav(double seconds, double hz = 440.0, int rate = 22050) {
  const auto frames = static_cast<std::uint32_t>(std::lround(seconds * rate));
  std::string out = "RIFF";
  put_le(out, 36 + frames * 2, 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);
  put_le(out, 1, 2);
  put_le(out, static_cast<std::uint32_t>(rate), 4);
  put_le(out, static_cast<std::uint32_t>(rate * 2), 4);
  put_le(out, 2, 2);
  put_le(out, 16, 2);
  out += "data";
  put_le(out, frames * 2, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double v = 0.3 * std::sin(2 * 3.141592653589793 * hz * i / rate);
    put_le(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
  }
  return out;
}

// `frames` frames of MPEG-1 Layer III, 128 kbit/s, 44100 Hz, mono, every side-info
// and main-data bit zero: 1152 samples of silence each (about 26 ms).
inline std::string mp3(int frames) {
  std::string out;
  for (int f = 0; f < frames; ++f) {
    std::string frame(417, '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);  // MPEG-1, Layer III, no CRC
    frame[2] = static_cast<char>(0x90);  // 128 kbit/s, 44100 Hz, no padding
    frame[3] = static_cast<char>(0xC4);  // mono, original
    out += frame;
  }
  return out;
}

}  // namespace music_fixtures
