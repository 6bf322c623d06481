// The mixer, checked sample by sample with no device: a Manual server whose mix()
// the test calls.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/audio_server.h"

using namespace engine::audio;

namespace {

// The rate of the fixture's server. The from_pcm16 calls below that give no rate rely on the
// default being this same value, so one clip frame becomes one output frame and no interpolation
// blurs the comparisons.
constexpr int kRate = 22050;

// Starts at `scale` rather than 0, so the first sample differs from silence. The modulo keeps
// values below 32000 and so inside int16: at scale 100, 300 samples run from 100 to 30000 without
// repeating, and sample 320 falls back to 0.
std::vector<std::int16_t> ramp(int n, int scale = 100) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((i + 1) * scale % 32000);
  return s;
}

// Gives each test its own server. Manual drive has to be set before anything plays, so that frames
// move on by the test's own mix() calls and positions can be compared exactly.
struct Mixer : ::testing::Test {
  AudioServer server{kRate};
  Mixer() { server.set_manual(true); }
  // The buffer holds two interleaved floats per frame and is filled with 99, a value outside the
  // sound range. A frame the mixer left unwritten would therefore show up instead of passing for
  // silence.
  std::vector<float> mix(int frames) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames), 99.0f);
    server.mix(out.data(), frames);
    return out;
  }
};

// The scale the mixer is expected to use: 16384 becomes 0.5 and -32768 becomes -1. Dividing by a
// power of two is exact in float, so tests at unit gain can compare with ASSERT_EQ.
float pcm(std::int16_t s) { return s / 32768.0f; }

}  // namespace

TEST_F(Mixer, AGeneratedClipPlaysSampleBySampleOnBothChannelsThenEnds) {
  const auto samples = ramp(300);
  auto clip = AudioStream::from_pcm16(samples);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->length_frames(), 300);
  EXPECT_DOUBLE_EQ(clip->length_seconds(), 300.0 / kRate);

  const PlaybackId id = server.play(clip);
  EXPECT_TRUE(server.is_playing(id));
  EXPECT_DOUBLE_EQ(server.position(id), 0.0);
  std::vector<float> out = mix(200);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(out[2 * i], pcm(samples[i])) << i;
    ASSERT_EQ(out[2 * i + 1], pcm(samples[i])) << i;
  }
  // The position counts the clip frames already mixed, given in seconds.
  EXPECT_DOUBLE_EQ(server.position(id), 200.0 / kRate);
  // 100 of the 300 frames are left, so this buffer is half sound and half silence. The voice ends
  // inside the call, and that is why it is gone from the server right afterwards.
  out = mix(200);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(out[2 * i], pcm(samples[200 + i])) << i;
  for (int i = 100; i < 200; ++i) ASSERT_EQ(out[2 * i], 0.0f) << "silence after the end, frame " << i;
  EXPECT_FALSE(server.is_playing(id));
  EXPECT_EQ(server.voice_count(), 0);
  EXPECT_EQ(mix(64), std::vector<float>(128, 0.0f)) << "nothing plays: silence";
}

TEST_F(Mixer, ALoopedClipWrapsToItsStartAndKeepsPlaying) {
  const auto samples = ramp(100);
  auto clip = AudioStream::from_pcm16(samples);
  clip->set_loop(true);
  const PlaybackId id = server.play(clip);
  // 1050 frames are ten full passes of 100 and half of another, which is why the position reads 50
  // frames: it is the place within the clip, not the total time played.
  const std::vector<float> out = mix(1050);
  for (int i = 0; i < 1050; ++i) ASSERT_EQ(out[2 * i], pcm(samples[i % 100])) << i;
  EXPECT_TRUE(server.is_playing(id));
  EXPECT_DOUBLE_EQ(server.position(id), 50.0 / kRate);
}

TEST_F(Mixer, ALoopRangeRepeatsOnlyItsPartAfterTheFirstPass) {
  const auto samples = ramp(100);
  auto clip = AudioStream::from_pcm16(samples);
  clip->set_loop(true);
  // The end is exclusive. Frames 0 to 59 play once, then samples 20 to 59 repeat: output frame 60
  // is sample 20, frame 99 is sample 59 and frame 100 is sample 20 again.
  clip->set_loop_range(20, 60);
  server.play(clip);
  const std::vector<float> out = mix(140);
  for (int i = 0; i < 60; ++i) ASSERT_EQ(out[2 * i], pcm(samples[i])) << i;
  for (int i = 60; i < 140; ++i) ASSERT_EQ(out[2 * i], pcm(samples[20 + (i - 60) % 40])) << i;
}

TEST_F(Mixer, SilentLevelsAndMutedBusesMakeNoSoundWhileThePositionMovesOn) {
  struct Case {
    const char* what;
    float voice_db;
    const char* bus;
    const char* muted_bus;
    const char* silent_bus;
  };
  // A voice can be silenced by its own level, by its bus or by Master above that bus. The fourth
  // row covers the last way: the voice plays on Music while Master holds the mute.
  const Case cases[] = {
      {"voice at -80 dB", -80.0f, "Master", nullptr, nullptr},
      {"voice below -80 dB", -200.0f, "Music", nullptr, nullptr},
      {"Master muted", 0.0f, "Master", "Master", nullptr},
      {"Master muted under Music", 0.0f, "Music", "Master", nullptr},
      {"Music muted", 0.0f, "Music", "Music", nullptr},
      {"Music at -80 dB", 0.0f, "Music", nullptr, "Music"},
  };
  auto clip = AudioStream::from_pcm16(ramp(1000));
  for (const Case& c : cases) {
    // A new server for each case keeps one case's mutes and levels out of the next. The clip is
    // shared, and its 1000 frames outlast the 400 mixed, so the voice must still be playing.
    AudioServer s(kRate);
    s.set_manual(true);
    if (c.muted_bus) s.set_bus_mute(c.muted_bus, true);
    if (c.silent_bus) s.set_bus_volume_db(c.silent_bus, -80.0f);
    const PlaybackId id = s.play(clip, c.bus, c.voice_db);
    // Filled with 1 so that the zeros compared below must have been written by the mixer.
    std::vector<float> out(2 * 400, 1.0f);
    s.mix(out.data(), 400);
    EXPECT_EQ(out, std::vector<float>(800, 0.0f)) << c.what;
    EXPECT_TRUE(s.is_playing(id)) << c.what;
    EXPECT_DOUBLE_EQ(s.position(id), 400.0 / kRate) << c.what;
  }
}

TEST_F(Mixer, LevelsInDecibelsMultiplyAlongTheBusChain) {
  // A level in decibels is 20 * log10(gain), so a gain of one half is about -6.0206 dB.
  EXPECT_NEAR(db_to_linear(-6.0206f), 0.5f, 1e-5f);
  EXPECT_EQ(db_to_linear(-80.0f), 0.0f);
  // A level that is not a number gives silence, so it can't spread NaN through the mix.
  EXPECT_EQ(db_to_linear(NAN), 0.0f);
  EXPECT_NEAR(linear_to_db(0.26f), -11.70f, 0.005f);
  // The scale has its floor at -80 dB, where zero gain would otherwise give minus infinity.
  EXPECT_EQ(linear_to_db(0.0f), -80.0f);

  EXPECT_TRUE(server.has_bus("Master"));
  EXPECT_TRUE(server.has_bus("Music"));
  EXPECT_EQ(server.resolve_bus("Music"), "Music");
  EXPECT_EQ(server.resolve_bus("Ambience"), "Master") << "an unknown bus falls back to Master";

  // A constant clip at half of full scale, so any output frame shows the summed gain directly.
  auto clip = AudioStream::from_pcm16(std::vector<std::int16_t>(64, 16384));
  server.set_bus_volume_db("Master", -6.0206f);
  server.set_bus_volume_db("Music", -6.0206f);
  server.play(clip, "Music", 0.0f);
  server.play(clip, "Nowhere", -6.0206f);  // plays on Master
  const std::vector<float> out = mix(8);
  // 0.5 x 0.25 (Music then Master) + 0.5 x 0.5 (own level then Master) of 0.5.
  EXPECT_NEAR(out[0], 0.5f * 0.25f + 0.5f * 0.25f, 1e-5f);
}

TEST_F(Mixer, AStereoClipKeepsItsChannelsAndStartsWhereAsked) {
  // Left counts up, right counts down.
  std::vector<std::int16_t> s;
  // Left and right values alternate, so 200 numbers make the 100 frames checked below.
  for (int i = 0; i < 100; ++i) {
    s.push_back(static_cast<std::int16_t>(i * 10));
    s.push_back(static_cast<std::int16_t>(-i * 10));
  }
  auto clip = AudioStream::from_pcm16(s, kRate, 2);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->length_frames(), 100);
  // The start offset is in seconds. 40 / kRate is frame 40, so the first output pair is 400 on the
  // left and -400 on the right.
  const PlaybackId id = server.play(clip, "Master", 0.0f, 40.0 / kRate);
  EXPECT_DOUBLE_EQ(server.position(id), 40.0 / kRate);
  const std::vector<float> out = mix(10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(out[2 * i], pcm(static_cast<std::int16_t>((40 + i) * 10)));
    EXPECT_EQ(out[2 * i + 1], pcm(static_cast<std::int16_t>(-(40 + i) * 10)));
  }
}

TEST_F(Mixer, OtherRatesAreResampledToTheMixRate) {
  // Half the mix rate: every other output frame lies halfway between two samples.
  const auto samples = ramp(50, 200);
  // Each clip frame spans two output frames, so output frame 2i is sample i and frame 2i + 1 the
  // midpoint to the next sample. With two floats per frame these lie at out[4i] and out[4i + 2].
  // The loop stops at 49 because the last sample has no successor to blend with.
  server.play(AudioStream::from_pcm16(samples, kRate / 2));
  const std::vector<float> out = mix(120);
  for (int i = 0; i < 49; ++i) {
    ASSERT_FLOAT_EQ(out[4 * i], pcm(samples[i]));
    ASSERT_FLOAT_EQ(out[4 * i + 2], 0.5f * (pcm(samples[i]) + pcm(samples[i + 1])));
  }
  EXPECT_EQ(out[2 * 110], 0.0f) << "ended after twice its length in frames";
  EXPECT_EQ(server.voice_count(), 0);

  // A 1 kHz tone made at 22050 Hz is still 1 kHz at 48000 Hz.
  AudioServer fast(48000);
  fast.set_manual(true);
  std::vector<std::int16_t> tone(kRate);
  for (int i = 0; i < kRate; ++i)
    tone[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(20000 * std::sin(2 * M_PI * 1000.0 * i / kRate));
  // The clip's 22050 frames last one second, which is 48000 frames here. The ten extra frames
  // mixed below carry the voice past its end.
  const PlaybackId id = fast.play(AudioStream::from_pcm16(tone));
  std::vector<float> buf(2 * 48010);
  fast.mix(buf.data(), 48010);
  int rising = 0;
  // Counts steps from negative to non-negative, one per cycle. The tolerance of 2 allows for a
  // crossing gained or lost at the edges.
  for (int i = 1; i < 48000; ++i) rising += buf[2 * (i - 1)] < 0.0f && buf[2 * i] >= 0.0f;
  EXPECT_NEAR(rising, 1000, 2);
  EXPECT_FALSE(fast.is_playing(id)) << "one second of clip took one second of mixing";
}

TEST_F(Mixer, BadClipsAndUnknownIdsAreRefusedQuietly) {
  EXPECT_FALSE(AudioStream::from_pcm16({}));
  EXPECT_FALSE(AudioStream::from_pcm16({1, 2, 3}, 0));
  EXPECT_FALSE(AudioStream::from_pcm16({1, 2, 3}, kRate, 3));
  EXPECT_FALSE(AudioStream::from_pcm16({1}, kRate, 2)) << "half a stereo frame is no sound";
  EXPECT_EQ(server.play(nullptr), kNoPlayback);
  EXPECT_FALSE(server.is_playing(12345));
  EXPECT_EQ(server.position(12345), 0.0);
  // Nothing is asserted for these three calls: the test needs them to return without crashing.
  server.stop(12345);
  server.set_volume_db(12345, 0.0f);
  server.advance(12345, 1.0);
}

TEST(AudioDevice, TheDummyDriverOpensAndClosesAndNoDeviceLeavesTheClockDriving) {
  // The test programs run with SDL_AUDIODRIVER=dummy.
  AudioServer server(48000);
  EXPECT_EQ(server.drive(), AudioServer::Drive::Clock);
  EXPECT_FALSE(server.start()) << "no display in unit tests: sound stays off";
  EXPECT_EQ(server.drive(), AudioServer::Drive::Clock);
  // Opens the device directly, since start() has just declined to.
  ASSERT_TRUE(server.open_device());
  EXPECT_TRUE(server.device_open());
  auto clip = AudioStream::from_pcm16(ramp(2205));
  // Looped so that the clip of 0.1 s can't run out while the device is open, however long that
  // takes.
  clip->set_loop(true);
  const PlaybackId id = server.play(clip);
  EXPECT_TRUE(server.is_playing(id));
  server.shutdown();
  EXPECT_EQ(server.drive(), AudioServer::Drive::Clock);
  EXPECT_TRUE(server.is_playing(id)) << "voices outlive the device";
  // With the device closed nothing pulls frames, so the caller moves the voice on by hand.
  server.advance(id, 0.05);
  EXPECT_TRUE(server.is_playing(id));
}
