// Decoding streams from bytes in memory: formats, lengths and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/audio/audio_server.h"
#include "engine/audio/decoder.h"
#include "engine/io/files.h"
#include "tests/engine/audio/audio_fixtures.h"

using namespace engine::audio;
using audio_fixtures::wav_bytes;

// Encodes one wave in every supported sample format and plays it through a mixer, expecting the
// same values back. The server runs at the file's own rate, so output frames match input frames
// one to one.
TEST(WavStream, EachSampleEncodingDecodesToTheSameSound) {
  struct Case {
    int bits;
    bool is_float;
    float tolerance;
  };
  // Tolerances follow the sample step: 8 bits step by 1/128, about 0.008, and 16 bits by 1/32768,
  // about 0.00003. The finer formats are limited mainly by float rounding.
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
      // In manual mode the test pulls the sound itself through mix(), which writes interleaved
      // stereo: two floats per frame.
      server.set_manual(true);
      server.play(s);
      std::vector<float> out(2 * 500);
      server.mix(out.data(), 500);
      for (int i = 0; i < 500; ++i) {
        const float l = wave[static_cast<std::size_t>(i * channels)];
        // For stereo this is the second sample of the frame; for mono it is the same sample as the
        // left, as one channel must reach both sides. The stereo channels differ in phase, so a
        // swap would show.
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
  // The end is exclusive: frame 249 is the last one played and frame 250 must be frame 0 again.
  // The wave is at 0.25 there, not 0, so a loop that ran on would be noticed.
  s->set_loop_range(0, 250);
  AudioServer server(22050);
  server.set_manual(true);
  const PlaybackId id = server.play(s);
  std::vector<float> out(2 * 600);
  server.mix(out.data(), 600);
  for (int i = 0; i < 600; ++i) ASSERT_NEAR(out[2 * i], wave[static_cast<std::size_t>(i % 250)], 1e-4f) << i;
  // 600 frames are two passes of 250 plus 100, and the position is counted within the loop.
  EXPECT_DOUBLE_EQ(server.position(id), 100.0 / 22050);
  EXPECT_FALSE(AudioStream::from_wav_file(path + ".missing"));
}

namespace {

using audio_fixtures::encoded;

// Every frame a fresh decoder gives, read to the end.
std::vector<float> decode_all(const Bytes& bytes, Format f, int* channels = nullptr) {
  // Returns interleaved samples, or an empty vector if the decoder can't be opened, in which case
  // channels is left untouched.
  std::string error;
  auto d = engine::audio::open_decoder(std::make_shared<const Bytes>(bytes), f, &error);
  std::vector<float> all;
  if (!d) return all;
  const int ch = d->info().channels;
  if (channels) *channels = ch;
  std::vector<float> block(2 * 1000);
  // read() counts in frames, so n * ch samples are kept. The block has room for 1000 stereo
  // frames, and the loop ends at the first read that gives nothing.
  for (int n; (n = d->read(block.data(), 1000)) > 0;) all.insert(all.end(), block.begin(), block.begin() + n * ch);
  return all;
}

// Upward zero crossings per second of one channel, skipping the first 0.1 s.
double frequency(const std::vector<float>& s, int channels, int channel, int rate) {
  // The signal must be longer than the 0.1 s skipped here, as the rate is taken over the frames
  // that remain.
  const std::size_t frames = s.size() / channels, from = rate / 10;
  int rising = 0;
  for (std::size_t i = from + 1; i < frames; ++i)
    rising += s[(i - 1) * channels + channel] < 0.0f && s[i * channels + channel] >= 0.0f;
  // For 1 s at 22050 Hz, 19845 frames are left; a 440 Hz tone rises through zero 396 times in
  // them, and 396 * 22050 / 19845 is 440. One crossing more or less moves the result by about 1.1
  // Hz.
  return rising * static_cast<double>(rate) / static_cast<double>(frames - from);
}

struct Encoded {
  const char* file;
  Format format;
  int rate;
  int channels;
  double seconds;
};

// The cut test further down picks entries 0 and 2, the short mono files, by position, so keep
// their places when adding rows.
const Encoded kEncoded[] = {
    {"tone_22050_mono.ogg", Format::Ogg, 22050, 1, 1.0},
    {"tone_44100_stereo.ogg", Format::Ogg, 44100, 2, 2.0},
    {"tone_22050_mono.mp3", Format::Mp3, 22050, 1, 1.0},
    {"tone_44100_stereo.mp3", Format::Mp3, 44100, 2, 2.0},
};

}  // namespace

TEST(EncodedStream, OggAndMp3BytesDecodeWithTheirLengthRateChannelsAndTone) {
  for (const Encoded& e : kEncoded) {
    const Bytes bytes = encoded(e.file);
    ASSERT_FALSE(bytes.empty()) << e.file;
    EXPECT_EQ(detect_format(bytes), e.format) << e.file;
    std::string error;
    auto s = AudioStream::from_bytes(bytes, e.format, &error);
    ASSERT_TRUE(s) << e.file << ": " << error;
    EXPECT_EQ(s->sample_rate(), e.rate) << e.file;
    EXPECT_EQ(s->channels(), e.channels) << e.file;
    // A millisecond is 22 frames at 22050 Hz, much less than one MP3 frame, so padding added by
    // the encoder must not be counted.
    EXPECT_NEAR(s->length_seconds(), e.seconds, 0.001) << e.file;

    int ch = 0;
    const std::vector<float> pcm = decode_all(bytes, e.format, &ch);
    EXPECT_EQ(static_cast<std::int64_t>(pcm.size() / ch), s->length_frames()) << e.file << ": the length is what plays";
    // Left carries 440 Hz and right 660 Hz, so swapped or blended channels fail.
    EXPECT_NEAR(frequency(pcm, ch, 0, e.rate), 440.0, 3.0) << e.file;
    if (ch == 2) EXPECT_NEAR(frequency(pcm, ch, 1, e.rate), 660.0, 3.0) << e.file;
  }
}

TEST(EncodedStream, AStreamPlaysThroughTheMixerAndLoopsFromItsStart) {
  for (const Encoded& e : kEncoded) {
    auto s = AudioStream::from_bytes(encoded(e.file), e.format);
    ASSERT_TRUE(s);
    s->set_loop(true);
    // The rate differs from every file's rate, so each stream is also resampled on its way through
    // the mixer.
    AudioServer server(48000);
    server.set_manual(true);
    const PlaybackId id = server.play(s, "Music");
    std::vector<float> out(2 * 4800);
    double peak = 0;
    // Each block is 0.1 s. A one-second file gets 13 blocks, 1.3 s, and has to stand at 0.3 after
    // wrapping once.
    for (int i = 0; i < 10 * static_cast<int>(e.seconds) + 3; ++i) {  // 0.3 s past the end
      server.mix(out.data(), 4800);
      for (float v : out) peak = std::max(peak, static_cast<double>(std::fabs(v)));
    }
    EXPECT_TRUE(server.is_playing(id)) << e.file;
    EXPECT_NEAR(server.position(id), 0.3, 0.002) << e.file << " wrapped to its start";
    EXPECT_NEAR(peak, 0.5, 0.05) << e.file;

    // Started part way in, it counts on from there.
    const PlaybackId later = server.play(s, "Music", 0.0f, 0.5);
    // Read before any further mixing, so this is the start offset itself; the next block then adds
    // 0.1 s.
    EXPECT_NEAR(server.position(later), 0.5, 0.001) << e.file;
    server.mix(out.data(), 4800);
    EXPECT_NEAR(server.position(later), 0.6, 0.001) << e.file;
  }
}

// Tries damaged headers, valid files given to the wrong decoder, and WAV variants outside the
// supported set. A refusal means a null stream together with a message.
TEST(EncodedStream, BadBytesAreRefusedByEveryDecoder) {
  const Bytes wav = wav_bytes(std::vector<float>(800, 0.25f), 22050, 1, 16, false);
  const Bytes ogg = encoded("tone_22050_mono.ogg");
  const Bytes mp3 = encoded("tone_22050_mono.mp3");
  // Copies the first n bytes; n must not exceed the size of the input.
  auto cut = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
  const std::string text = "Just some text that ends in .mp3, not a sound at all.";
  struct Case {
    const char* what;
    Bytes bytes;
    Format as;
  };
  const std::vector<Case> cases = {
      {"empty WAV", {}, Format::Wav},
      {"empty Ogg", {}, Format::Ogg},
      {"empty MP3", {}, Format::Mp3},
      {"11 bytes of WAV", cut(wav, 11), Format::Wav},
      {"11 bytes of Ogg", cut(ogg, 11), Format::Ogg},
      {"11 bytes of MP3", cut(mp3, 11), Format::Mp3},
      {"WAV header cut short", cut(wav, 30), Format::Wav},
      {"WAV header without data", cut(wav, 44), Format::Wav},
      {"Ogg header cut short", cut(ogg, 60), Format::Ogg},
      {"MP3 cut inside its first frame", cut(mp3, 40), Format::Mp3},
      {"WAV to the Ogg decoder", wav, Format::Ogg},
      {"WAV to the MP3 decoder", wav, Format::Mp3},
      {"Ogg to the WAV decoder", ogg, Format::Wav},
      {"Ogg to the MP3 decoder", ogg, Format::Mp3},
      {"MP3 to the WAV decoder", mp3, Format::Wav},
      {"MP3 to the Ogg decoder", mp3, Format::Ogg},
      {"text as MP3", Bytes(text.begin(), text.end()), Format::Mp3},
      {"WAV as no format", wav, Format::None},
      {"WAV as a clip", wav, Format::Pcm},
      {"ADPCM WAV", wav_bytes(std::vector<float>(800, 0.2f), 22050, 1, 16, false, 2), Format::Wav},
      {"12-bit WAV", wav_bytes(std::vector<float>(800, 0.2f), 22050, 1, 12, false), Format::Wav},
      {"64-bit float WAV", wav_bytes(std::vector<float>(800, 0.2f), 22050, 1, 64, true, 3), Format::Wav},
      {"three-channel WAV", wav_bytes(std::vector<float>(900, 0.2f), 22050, 3, 16, false), Format::Wav},
      {"WAV at 0 Hz", wav_bytes(std::vector<float>(800, 0.2f), 0, 1, 16, false), Format::Wav},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(AudioStream::from_bytes(c.bytes, c.as, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  EXPECT_EQ(detect_format(cut(wav, 11)), Format::None) << "fewer than 12 bytes is no format";
  EXPECT_EQ(detect_format(Bytes(text.begin(), text.end())), Format::None);
}

TEST(EncodedStream, AStreamCutInItsDataPlaysWhatIsThereAndReportsThatLength) {
  const std::vector<float> wave = audio_fixtures::tone_wave(22050, 2, 20.0);
  struct Case {
    const char* what;
    Bytes bytes;
    Format format;
    double tolerance;  // seconds between the reported length and the cut's share
  };
  // 20 s of sound cut at 60 % of the file: about 12 s remain (an Ogg page or an MP3
  // frame either way; a WAV header's share).
  const Case cases[] = {
      {"WAV", wav_bytes(wave, 22050, 2, 16, false), Format::Wav, 0.01},
      {"Ogg", encoded("music_44100_stereo.ogg"), Format::Ogg, 1.5},
      {"MP3", encoded("music_44100_stereo.mp3"), Format::Mp3, 0.1},
  };
  for (const Case& c : cases) {
    // Multiplies before dividing, so the integer arithmetic loses less than a byte. The WAV header
    // is untouched and still claims the full 20 s, so the reported length has to come from the
    // bytes present.
    Bytes part(c.bytes.begin(), c.bytes.begin() + static_cast<long>(c.bytes.size() * 6 / 10));
    if (c.format == Format::Wav) part.pop_back();  // half a sample too
    std::string error;
    auto s = AudioStream::from_bytes(part, c.format, &error);
    ASSERT_TRUE(s) << c.what << ": " << error;
    EXPECT_NEAR(s->length_seconds(), 12.0, c.tolerance) << c.what;
    int ch = 0;
    const std::vector<float> pcm = decode_all(part, c.format, &ch);
    // WAV must agree to the frame. The compressed formats may differ by up to 1152 frames, the
    // size of one MP3 frame at this rate.
    EXPECT_NEAR(static_cast<double>(pcm.size() / ch), static_cast<double>(s->length_frames()),
                c.format == Format::Wav ? 0 : 1152)
        << c.what << ": what plays is what was reported";
  }
}

TEST(EncodedStream, EveryCutOfASmallFileDecodesOrIsRefusedWithinItsBuffer) {
  // Each cut lives in a buffer of exactly its size: the sanitizer builds catch a
  // read past it; every build catches a crash or a length beyond the full one.
  const Encoded* small[] = {&kEncoded[0], &kEncoded[2]};
  for (const Encoded* e : small) {
    const Bytes full = encoded(e->file);
    const auto whole = AudioStream::from_bytes(full, e->format);
    ASSERT_TRUE(whole);
    // Steps of 7 bytes through the first 600, where the headers are, then 331 to keep the test
    // short. It starts with an empty buffer.
    for (std::size_t n = 0; n < full.size(); n += n < 600 ? 7 : 331) {
      const Bytes part(full.begin(), full.begin() + static_cast<long>(n));
      // A refusal is as good as a stream here; only a stream that was accepted has its length
      // checked.
      if (auto s = AudioStream::from_bytes(part, e->format)) {
        // An MP3 cut before its end loses the encoder's exact length and counts its
        // padding frames too.
        EXPECT_LE(s->length_frames(), whole->length_frames() + 2 * 1152) << e->file << " cut at " << n;
        // The samples are dropped: reading to the end is what exercises the decoder on the cut
        // data.
        decode_all(part, e->format);
      }
    }
  }
}
