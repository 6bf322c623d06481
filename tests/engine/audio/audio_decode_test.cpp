// Decoding streams from bytes in memory: formats, lengths and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/audio/audio_server.h"
#include "engine/io/files.h"
#include "tests/engine/audio/audio_fixtures.h"

using namespace engine::audio;
using audio_fixtures::wav_bytes;

TEST(WavStream, EachSampleEncodingDecodesToTheSameSound) {
  struct Case {
    int bits;
    bool is_float;
    float tolerance;
  };
  const Case cases[] = {{8, false, 1.0f / 50}, {16, false, 1e-4f}, {24, false, 1e-6f}, {32, false, 1e-6f}, {32, true, 1e-6f}};
  for (const Case& c : cases) {
    for (int channels : {1, 2}) {
      const int rate = 22050;
      std::vector<float> wave;
      for (int i = 0; i < 500; ++i)
        for (int ch = 0; ch < channels; ++ch) wave.push_back(0.5f * std::sin(0.05f * i + ch));
      const Bytes bytes = wav_bytes(wave, rate, channels, c.bits, c.is_float);
      std::string error;
      auto s = AudioStream::from_bytes(bytes, Format::Wav, &error);
      ASSERT_TRUE(s) << c.bits << " bits: " << error;
      EXPECT_EQ(s->channels(), channels);
      EXPECT_EQ(s->length_frames(), 500);
      EXPECT_DOUBLE_EQ(s->length_seconds(), 500.0 / rate);

      AudioServer server(rate);
      server.set_manual(true);
      server.play(s);
      std::vector<float> out(2 * 500);
      server.mix(out.data(), 500);
      for (int i = 0; i < 500; ++i) {
        const float l = wave[static_cast<std::size_t>(i * channels)];
        const float r = wave[static_cast<std::size_t>(i * channels + channels - 1)];
        ASSERT_NEAR(out[2 * i], l, c.tolerance) << c.bits << " bits, frame " << i;
        ASSERT_NEAR(out[2 * i + 1], r, c.tolerance) << c.bits << " bits, frame " << i;
      }
    }
  }
}

TEST(WavStream, AFileByPathLoopsForwardFromZeroToTheGivenEnd) {
  std::vector<float> wave;
  for (int i = 0; i < 400; ++i) wave.push_back((i % 100) / 200.0f);
  const std::string path = audio_fixtures::scratch_path("loop.wav");
  ASSERT_TRUE(engine::write_file_atomic(path, audio_fixtures::as_text(wav_bytes(wave, 22050, 1, 16, false))).ok());
  auto s = AudioStream::from_wav_file(path);
  ASSERT_TRUE(s);
  s->set_loop(true);
  s->set_loop_range(0, 250);
  AudioServer server(22050);
  server.set_manual(true);
  const PlaybackId id = server.play(s);
  std::vector<float> out(2 * 600);
  server.mix(out.data(), 600);
  for (int i = 0; i < 600; ++i) ASSERT_NEAR(out[2 * i], wave[static_cast<std::size_t>(i % 250)], 1e-4f) << i;
  EXPECT_DOUBLE_EQ(server.position(id), 100.0 / 22050);
  EXPECT_FALSE(AudioStream::from_wav_file(path + ".missing"));
}
