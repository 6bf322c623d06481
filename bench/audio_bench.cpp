// The mixer's cost per device buffer: 32 effect voices (generated 0.25 s clips at
// 22050 Hz, resampled) and one Ogg Vorbis track decoded as it plays, mixed into one
// 10 ms stereo buffer at 48000 Hz. "ms_per_s" is the mixing time per second of
// sound, in milliseconds: the share of the 10 ms each buffer holds, times 1000
// (goal: under 2 %, that is under 20).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/audio/audio_server.h"

namespace {

namespace au = engine::audio;

std::shared_ptr<au::AudioStream> effect_clip(double freq) {
  std::vector<std::int16_t> s(22050 / 4);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / 22050.0;
    s[i] = static_cast<std::int16_t>(24000 * 0.35 * std::sin(2 * M_PI * freq * t) * std::pow(1 - t / 0.25, 3));
  }
  auto clip = au::AudioStream::from_pcm16(std::move(s));
  clip->set_loop(true);  // keeps all 32 voices sounding for the whole run
  return clip;
}

void BM_MixEffectsAndOggStream(benchmark::State& state) {
  constexpr int kFrames = 480;  // 10 ms at 48000 Hz
  au::AudioServer server(48000);
  server.set_manual(true);
  const double freqs[] = {1600, 95, 650, 220};
  for (int i = 0; i < 32; ++i) {
    server.play(effect_clip(freqs[i % 4]), "Master", -12.0f, 0.007 * i);
  }
  std::ifstream in(VELLMORA_AUDIO_FIXTURES "/music_44100_stereo.ogg", std::ios::binary);
  auto music = au::AudioStream::from_bytes(au::Bytes(std::istreambuf_iterator<char>(in), {}), au::Format::Ogg);
  if (!music) {
    state.SkipWithError("the Ogg fixture did not decode");
    return;
  }
  music->set_loop(true);
  server.play(music, "Music", -11.7f);
  std::vector<float> out(2 * kFrames);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    server.mix(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (server.voice_count() != 33) state.SkipWithError("a voice stopped");
  const double per_buffer = seconds / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["ms_per_s"] = per_buffer / 0.01 * 1000.0;
}
BENCHMARK(BM_MixEffectsAndOggStream)->Unit(benchmark::kMicrosecond);

}  // namespace
