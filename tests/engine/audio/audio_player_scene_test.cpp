// Player nodes in a scene tree stepped tick by tick: voice caps, the tree's pause
// rules, leaving the tree, and the clock drive used when no device is open.
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/audio_stream_player.h"
#include "engine/scene/scene_tree.h"

using namespace engine;
using namespace engine::audio;

namespace {

constexpr int kRate = 22050;

// Samples stay between 1000 and 5999, so a sounding voice can't be taken for silence. The loop
// flag is set on the stream, not on a player.
std::shared_ptr<AudioStream> tone(int frames, bool loop = false) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(1000 + i % 5000);
  auto clip = AudioStream::from_pcm16(std::move(s), kRate);
  clip->set_loop(loop);
  return clip;
}

// A Manual server installed as audio(): the test mixes.
struct ManualPlayers : ::testing::Test {
  // The order of these members matters. They are destroyed in reverse, so the tree and its players
  // go first, while the override still points at a living server.
  AudioServer server{kRate};
  ScopedAudioOverride use{server};
  SceneTree tree;
  ManualPlayers() { server.set_manual(true); }
  // Throws the sound away: it is called to move the voices' positions on.
  void mix(int frames) {
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    server.mix(out.data(), frames);
  }
  // The tree owns the node. The returned pointer is good for as long as the node stays in the
  // tree.
  AudioStreamPlayer* player(const char* name, std::shared_ptr<AudioStream> s) {
    auto* p = tree.root()->add<AudioStreamPlayer>(name);
    p->set_stream(std::move(s));
    return p;
  }
};

}  // namespace

TEST_F(ManualPlayers, AFifthPlayPastACapOfFourReplacesTheOldestAndStartsFromTheBeginning) {
  auto* fx = player("Mine", tone(kRate));
  fx->set_max_voices(4);
  std::vector<double> started;
  // Before the fifth play the four voices stand at 4000, 3000, 2000 and 1000 frames. The oldest is
  // dropped for the new one, so the count stays at 4 and the reported position returns to 0.
  for (int i = 0; i < 5; ++i) {
    fx->play();
    EXPECT_DOUBLE_EQ(fx->playback_position(), 0.0) << "play " << i + 1 << " starts at the beginning";
    mix(1000);
  }
  EXPECT_EQ(fx->voice_count(), 4);
  EXPECT_EQ(server.voice_count(), 4);
  EXPECT_DOUBLE_EQ(fx->playback_position(), 1000.0 / kRate) << "the newest voice is reported";

  // A plain player (cap 1) restarts instead of overlapping.
  auto* once = player("Once", tone(kRate));
  once->play();
  mix(500);
  once->play();
  EXPECT_EQ(once->voice_count(), 1);
  EXPECT_DOUBLE_EQ(once->playback_position(), 0.0);
}

TEST_F(ManualPlayers, WhileTheTreeIsPausedAnAlwaysPlayerGoesOnAndAPausableOneHoldsItsPlace) {
  auto* music = player("Music", tone(kRate, true));
  music->set_process_mode(Node::ProcessMode::Always);
  music->set_bus("Music");
  auto* ocean = player("Ocean", tone(kRate, true));
  music->play();
  ocean->play();
  // 2205 frames at 22050 Hz are 0.1 s, and the other mixes here are sized in the same way. Under
  // the pause 4410 frames add 0.2 s to the music and nothing to the ocean.
  mix(2205);
  EXPECT_DOUBLE_EQ(ocean->playback_position(), 0.1);

  tree.set_paused(true);
  mix(4410);
  EXPECT_DOUBLE_EQ(music->playback_position(), 0.3) << "the music plays on under the pause";
  EXPECT_DOUBLE_EQ(ocean->playback_position(), 0.1) << "the ambience holds";
  EXPECT_TRUE(ocean->is_playing()) << "held, not stopped";

  // A play during the pause starts held too.
  auto* fx = player("Fx", tone(kRate));
  // The 100 frames mixed next must not count for this voice: after the pause it reaches exactly
  // 0.1 s.
  fx->play();
  mix(100);
  EXPECT_DOUBLE_EQ(fx->playback_position(), 0.0);

  tree.set_paused(false);
  mix(2205);
  EXPECT_DOUBLE_EQ(ocean->playback_position(), 0.2) << "it goes on from where it was";
  EXPECT_DOUBLE_EQ(fx->playback_position(), 0.1);

  // The tree is running here, so this hold comes from the player's own flag, apart from the pause
  // rules tested above.
  ocean->set_stream_paused(true);
  mix(2205);
  EXPECT_DOUBLE_EQ(ocean->playback_position(), 0.2) << "paused by its owner";
  ocean->set_stream_paused(false);
  mix(2205);
  EXPECT_DOUBLE_EQ(ocean->playback_position(), 0.3);
}

TEST_F(ManualPlayers, LeavingTheTreeStopsEveryVoiceAndVolumeAndBusFollowToSoundingVoices) {
  auto* p = player("Loop", tone(kRate, true));
  p->set_max_voices(3);
  p->play();
  p->play();
  // Changed after play() on purpose: bus and volume have to reach the two voices already sounding,
  // not just later ones.
  p->set_bus("Nowhere");
  EXPECT_EQ(p->effective_bus(), "Master");
  p->set_volume_db(-80.0f);
  std::vector<float> out(200, 1.0f);
  server.mix(out.data(), 100);
  EXPECT_EQ(out, std::vector<float>(200, 0.0f));
  // remove_child hands over ownership, and `detached` keeps the player alive for the next check.
  // The clip loops, so its voices could not have ended by themselves.
  auto detached = tree.root()->remove_child(p);
  EXPECT_FALSE(static_cast<AudioStreamPlayer*>(detached.get())->is_playing());
  EXPECT_EQ(server.voice_count(), 0);
}

TEST(ClockPlayers, WithoutADeviceVoicesFollowTheGameClockEndAndReportFinishedOnce) {
  AudioServer server(48000);  // no device: Clock driven
  ScopedAudioOverride use(server);
  SceneTree tree;
  auto* fx = tree.root()->add<AudioStreamPlayer>("Fx");
  // The clip's own rate sets its length in game time; the server's 48000 Hz doesn't change it.
  fx->set_stream(tone(kRate / 4));  // 0.25 s
  auto* ocean = tree.root()->add<AudioStreamPlayer>("Ocean");
  ocean->set_stream(tone(8 * kRate, true));
  int finished = 0;
  fx->finished.connect([&] { ++finished; });
  fx->play();
  ocean->play();
  // One tick is 1/60 s. Six ticks leave the clip of 0.25 s playing, and twelve more reach 0.3 s,
  // past its end.
  tree.step_ticks(6);  // 0.1 s
  EXPECT_TRUE(fx->is_playing());
  EXPECT_NEAR(fx->playback_position(), 0.1, 1e-3);
  tree.step_ticks(12);
  EXPECT_FALSE(fx->is_playing());
  EXPECT_EQ(finished, 1);
  // 6 + 12 + 60 ticks make the 78 expected for the ocean. The finished count must stay at 1
  // through the extra second.
  tree.step_ticks(60);
  EXPECT_EQ(finished, 1);
  EXPECT_NEAR(ocean->playback_position(), 78.0 / 60.0, 1e-3);

  tree.set_paused(true);
  tree.step_ticks(60);
  EXPECT_NEAR(ocean->playback_position(), 78.0 / 60.0, 1e-3) << "a pausable player holds under the clock too";
  tree.set_paused(false);
  // The 60 paused ticks don't count, so 78 + 420 = 498 ticks, or 8.3 s, have passed. That is 0.3 s
  // into the second pass.
  tree.step_ticks(60 * 7);
  EXPECT_NEAR(ocean->playback_position(), 498.0 / 60.0 - 8.0, 1e-3) << "the 8 s loop wrapped";
  fx->stop();
  EXPECT_EQ(finished, 1) << "stop is not an end";
}
