#include <gtest/gtest.h>

#include "engine/anim/animation.h"

using namespace engine;

// Tracks are named by index, so keys added to an early track after many later
// tracks were created (the vector moved) still land on it.
TEST(Animation, KeysReachTheirTrackAfterTheTrackListGrows) {
  Animation clip;
  const auto first = clip.add_track(Animation::TrackType::Position, "A");
  std::vector<Animation::TrackId> later;
  for (int i = 0; i < 100; ++i) later.push_back(clip.add_track(Animation::TrackType::Rotation, "B"));
  clip.add_position_key(first, 0.0f, Vec3(0));
  clip.add_position_key(first, 2.0f, Vec3(4, 0, 0));
  clip.add_rotation_key(later.back(), 1.0f, Quat(1, 0, 0, 0));

  EXPECT_EQ(clip.track(first).key_count(), 2u);
  EXPECT_FLOAT_EQ(Animation::sample_vec3(clip.track(first), 1.0).x, 2.0f);
  EXPECT_EQ(clip.track(later.back()).key_count(), 1u);
  EXPECT_EQ(clip.track(later.front()).key_count(), 0u);
  EXPECT_DOUBLE_EQ(clip.length, 2.0);
  EXPECT_THROW(clip.track(later.back() + 1), std::out_of_range);
}
