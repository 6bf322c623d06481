#pragma once
// Sound fixtures the tests make themselves: WAV bytes from float samples.
#include <cstdint>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

#include "engine/audio/audio_stream.h"

namespace audio_fixtures {

inline void put32(engine::audio::Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put16(engine::audio::Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A RIFF/WAVE file of interleaved samples in -1..1 at `bits` (8, 16, 24, 32 PCM, or
// 32 float). `tag` overrides the format tag (to make a file of another encoding).
inline engine::audio::Bytes wav_bytes(const std::vector<float>& samples, int rate, int channels, int bits,
                                      bool is_float, int tag = -1) {
  engine::audio::Bytes data;
  for (float f : samples) {
    if (is_float) {
      std::uint32_t u;
      std::memcpy(&u, &f, 4);
      put32(data, u);
    } else if (bits == 8) {
      data.push_back(static_cast<std::uint8_t>(128 + static_cast<int>(f * 127.0f)));
    } else {
      const double scale = std::ldexp(1.0, bits - 1) - 1.0;
      const auto v = static_cast<std::int64_t>(std::llround(f * scale));
      for (int i = 0; i < bits / 8; ++i) data.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    }
  }
  engine::audio::Bytes b{'R', 'I', 'F', 'F'};
  put32(b, static_cast<std::uint32_t>(36 + data.size()));
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(c));
  put32(b, 16);
  put16(b, static_cast<std::uint16_t>(tag >= 0 ? tag : (is_float ? 3 : 1)));
  put16(b, static_cast<std::uint16_t>(channels));
  put32(b, static_cast<std::uint32_t>(rate));
  put32(b, static_cast<std::uint32_t>(rate * channels * bits / 8));
  put16(b, static_cast<std::uint16_t>(channels * bits / 8));
  put16(b, static_cast<std::uint16_t>(bits));
  for (char c : std::string("data")) b.push_back(static_cast<std::uint8_t>(c));
  put32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

inline std::string as_text(const engine::audio::Bytes& b) { return std::string(b.begin(), b.end()); }

// A file name in a scratch folder of this test program.
inline std::string scratch_path(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("vellmora-audio-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

}  // namespace audio_fixtures

namespace audio_fixtures {

// An encoded fixture made at build time by tools/audiofix ("tone_22050_mono.ogg").
inline engine::audio::Bytes encoded(const std::string& name) {
  std::ifstream in(std::string(VELLMORA_AUDIO_FIXTURES) + "/" + name, std::ios::binary);
  return engine::audio::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixtures' tone: 440 Hz left (and mono), 660 Hz right, at half scale.
inline std::vector<float> tone_wave(int rate, int channels, double seconds) {
  const auto frames = static_cast<std::size_t>(rate * seconds);
  std::vector<float> s(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[i * channels + c] = static_cast<float>(0.5 * std::sin(2 * M_PI * (c ? 660.0 : 440.0) * i / rate));
  return s;
}

}  // namespace audio_fixtures
