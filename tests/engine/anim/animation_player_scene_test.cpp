#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment3d.h"
#include "engine/anim/skeleton3d.h"
#include "engine/scene/scene_tree.h"

using namespace engine;

namespace {

constexpr double kTick = 1.0 / 60.0;

// Model root with a two-bone skeleton ("root", "arm"), an attachment on "arm",
// a plain node "Lamp" and a player holding:
//   "Lift": arm position y 0 -> 2 over 1 s (linear), Lamp x 0 -> 1
//   "Drop": arm position y 10 -> 10 (constant), arm rotation 0 -> 90 deg about z over 1 s
//   "Snap": arm position y 0 at 0 s, 5 at 0.5 s, step interpolation, length 1 s
std::unique_ptr<Node3D> make_rig() {
  auto root = std::make_unique<Node3D>("Rig");
  auto* sk = root->add<Skeleton3D>("Skeleton3D");
  sk->add_bone("root", -1, Transform3D::from_position(Vec3(0, 1, 0)));
  sk->add_bone("arm", 0, Transform3D::from_position(Vec3(0, 0.5f, 0)));
  sk->add<BoneAttachment3D>("arm")->set_bone_name("arm");
  root->add<Node3D>("Lamp");

  auto lift = std::make_shared<Animation>();
  const auto lp = lift->add_track(Animation::TrackType::Position, "Skeleton3D", "arm");
  lift->add_position_key(lp, 0.0f, Vec3(0, 0, 0));
  lift->add_position_key(lp, 1.0f, Vec3(0, 2, 0));
  const auto lamp = lift->add_track(Animation::TrackType::Position, "Lamp");
  lift->add_position_key(lamp, 0.0f, Vec3(0));
  lift->add_position_key(lamp, 1.0f, Vec3(1, 0, 0));

  auto drop = std::make_shared<Animation>();
  const auto dp = drop->add_track(Animation::TrackType::Position, "Skeleton3D", "arm");
  drop->add_position_key(dp, 0.0f, Vec3(0, 10, 0));
  drop->add_position_key(dp, 1.0f, Vec3(0, 10, 0));
  const auto dr = drop->add_track(Animation::TrackType::Rotation, "Skeleton3D", "arm");
  drop->add_rotation_key(dr, 0.0f, Quat(1, 0, 0, 0));
  drop->add_rotation_key(dr, 1.0f, glm::angleAxis(float(M_PI / 2), Vec3(0, 0, 1)));

  auto snap = std::make_shared<Animation>();
  const auto sp = snap->add_track(Animation::TrackType::Position, "Skeleton3D", "arm");
  snap->track(sp).interpolation = Animation::Interpolation::Step;
  snap->add_position_key(sp, 0.0f, Vec3(0));
  snap->add_position_key(sp, 0.5f, Vec3(0, 5, 0));
  snap->length = 1.0;

  auto* player = root->add<AnimationPlayer>("AnimationPlayer");
  player->add_animation("Lift", lift);
  player->add_animation("Drop", drop);
  player->add_animation("Snap", snap);
  return root;
}

Skeleton3D* skel(Node* rig) { return rig->find_child_of<Skeleton3D>("Skeleton3D"); }
AnimationPlayer* player_of(Node* rig) { return rig->find_child_of<AnimationPlayer>("AnimationPlayer"); }
float arm_y(Node* rig) { return skel(rig)->bone(1).pose_position.y; }

}  // namespace

TEST(AnimationPlayer, PlaysBonesAndNodesOverTimeAndFinishesOnce) {
  SceneTree tree;
  Node* rig = tree.root()->add_child(make_rig());
  auto* p = player_of(rig);
  std::vector<std::string> finished;
  p->finished.connect([&](const std::string& n) { finished.push_back(n); });

  ASSERT_TRUE(p->play("Lift"));
  EXPECT_EQ(p->current_animation(), "Lift");
  EXPECT_DOUBLE_EQ(p->current_animation_length(), 1.0);
  tree.step_ticks(15);
  EXPECT_NEAR(arm_y(rig), 0.5f, 1e-4);
  EXPECT_NEAR(rig->get_node_as<Node3D>("Lamp")->position().x, 0.25f, 1e-4);
  // The attachment follows the bone's global pose (root at y 1 + arm).
  auto* att = rig->get_node_as<Node3D>("Skeleton3D/arm");
  EXPECT_NEAR(att->position().y, 1.5f, 1e-4);

  tree.step_ticks(60);
  EXPECT_NEAR(arm_y(rig), 2.0f, 1e-5);
  EXPECT_FALSE(p->is_playing());
  EXPECT_EQ(p->current_animation(), "");
  EXPECT_EQ(p->assigned_animation(), "Lift");
  EXPECT_EQ(finished, std::vector<std::string>{"Lift"});

  EXPECT_FALSE(p->play("Nope"));
  EXPECT_FALSE(p->has_animation("Nope"));
  EXPECT_TRUE(p->has_animation("Drop"));
}

TEST(AnimationPlayer, LoopIsPerPlayerAndWraps) {
  SceneTree tree;
  Node* rig = tree.root()->add_child(make_rig());
  auto* p = player_of(rig);
  p->set_animation_loop("Lift", true);
  bool ended = false;
  p->finished.connect([&](const std::string&) { ended = true; });
  p->play("Lift");
  tree.step_ticks(75);  // 1.25 s
  EXPECT_TRUE(p->is_playing());
  EXPECT_NEAR(arm_y(rig), 0.5f, 1e-3);
  EXPECT_FALSE(ended);
  // The clip object itself is untouched: other instances keep their own setting.
  EXPECT_EQ(p->get_animation("Lift")->loop_mode, Animation::LoopMode::None);
}

TEST(AnimationPlayer, StepInterpolationSpeedAndBackwards) {
  SceneTree tree;
  Node* rig = tree.root()->add_child(make_rig());
  auto* p = player_of(rig);
  p->play("Snap");
  tree.step_ticks(29);
  EXPECT_EQ(arm_y(rig), 0.0f);
  tree.step_ticks(2);
  EXPECT_EQ(arm_y(rig), 5.0f);

  p->play("Lift", 0.0, 2.0);
  tree.step_ticks(15);  // 0.25 s at double speed
  EXPECT_NEAR(arm_y(rig), 1.0f, 1e-4);

  p->stop();
  p->play("Lift", 0.0, -1.0);  // from the end backwards
  tree.step_ticks(15);
  EXPECT_NEAR(arm_y(rig), 1.5f, 1e-4);

  p->stop();
  p->set_speed_scale(0.5);
  p->play("Lift");
  tree.step_ticks(30);
  EXPECT_NEAR(arm_y(rig), 0.5f, 1e-4);
}

TEST(AnimationPlayer, CrossFadeBlendsThePreviousPoseIntoTheNew) {
  SceneTree tree;
  Node* rig = tree.root()->add_child(make_rig());
  auto* p = player_of(rig);
  p->play("Lift");
  tree.step_ticks(30);  // arm y = 1.0, still moving
  ASSERT_NEAR(arm_y(rig), 1.0f, 1e-4);

  p->play("Drop", 0.2);
  EXPECT_NEAR(arm_y(rig), 1.0f, 1e-4);  // nothing jumps at the start
  tree.step_ticks(6);                   // halfway through the fade
  // The previous clip keeps moving under the fade: Lift at 0.6 s gives 1.2.
  EXPECT_NEAR(arm_y(rig), 0.5f * 1.2f + 0.5f * 10.0f, 1e-3);
  // Rotation only Drop drives fades from the pose held at the start (identity).
  const Quat expected = glm::slerp(Quat(1, 0, 0, 0), glm::angleAxis(float(M_PI / 2) * 0.1f, Vec3(0, 0, 1)), 0.5f);
  EXPECT_NEAR(glm::dot(skel(rig)->bone(1).pose_rotation, expected), 1.0f, 1e-5);
  // Lamp is driven by Lift only: it fades back to where it stood when Drop began.
  tree.step_ticks(6);
  EXPECT_NEAR(arm_y(rig), 10.0f, 1e-4);
  EXPECT_NEAR(rig->get_node_as<Node3D>("Lamp")->position().x, 0.5f, 1e-4);
  tree.step_ticks(6);
  EXPECT_NEAR(rig->get_node_as<Node3D>("Lamp")->position().x, 0.5f, 1e-4);

  // Playing the clip that already plays continues instead of restarting.
  const double pos = p->current_animation_position();
  p->play("Drop", 0.2);
  EXPECT_DOUBLE_EQ(p->current_animation_position(), pos);

  // A fade cut short by another starts from the pose as it stands, without a jump.
  p->play("Snap", 0.2);
  tree.step_ticks(6);
  const float mid = arm_y(rig);
  EXPECT_NEAR(mid, 5.0f, 1e-3);  // halfway from 10 to Snap's 0
  p->play("Lift", 0.2);
  EXPECT_NEAR(arm_y(rig), mid, 1e-4);
  tree.step_ticks(12);
  EXPECT_NEAR(arm_y(rig), 0.4f, 1e-3);  // Lift at 0.2 s
}

TEST(AnimationPlayer, PausedTreeStopsItUnlessItRunsAlways) {
  SceneTree tree;
  Node* rig = tree.root()->add_child(make_rig());
  auto* p = player_of(rig);
  p->play("Lift");
  tree.set_paused(true);
  tree.step_ticks(30);
  EXPECT_EQ(arm_y(rig), 0.0f);
  p->set_process_mode(Node::ProcessMode::Always);
  tree.step_ticks(30);
  EXPECT_NEAR(arm_y(rig), 1.0f, 1e-4);
}

TEST(AnimationPlayer, DuplicateDrivesItsOwnCopy) {
  SceneTree tree;
  Node* a = tree.root()->add_child(make_rig());
  player_of(a)->set_animation_loop("Lift", true);
  player_of(a)->play("Lift");
  tree.step_ticks(30);
  Node* b = tree.root()->add_child(a->duplicate());
  auto* pb = player_of(b);
  EXPECT_TRUE(pb->animation_loops("Lift"));
  EXPECT_EQ(pb->current_animation(), "Lift");
  pb->stop();
  pb->play("Drop");
  tree.step_ticks(24);
  EXPECT_NEAR(arm_y(a), 1.8f, 1e-3);   // the original carries on with Lift (0.9 s in)
  EXPECT_NEAR(arm_y(b), 10.0f, 1e-4);  // the copy plays Drop on its own bones
  EXPECT_NEAR(b->get_node_as<Node3D>("Skeleton3D/arm")->position().y, 11.0f, 1e-4);
  // Freeing the original leaves the copy working.
  a->free_now();
  tree.step_ticks(5);
  EXPECT_NEAR(arm_y(b), 10.0f, 1e-4);
}

TEST(AnimationPlayer, NonFiniteTimesAndSpeedsAreHarmless) {
  SceneTree tree;
  Node* rig = tree.root()->add_child(make_rig());
  auto* p = player_of(rig);
  p->play("Lift", 0.0, std::nan(""));
  tree.step_ticks(15);
  EXPECT_NEAR(arm_y(rig), 0.5f, 1e-4);  // played at speed 1
  p->advance(std::numeric_limits<double>::infinity());
  p->advance(std::nan(""));
  EXPECT_NEAR(arm_y(rig), 0.5f, 1e-4);
  const auto& track = p->get_animation("Lift")->tracks[0];
  EXPECT_EQ(Animation::sample_vec3(track, std::nan("")), Vec3(0));
  EXPECT_EQ(Animation::sample_vec3(track, 1e30), Vec3(0, 2, 0));
  EXPECT_EQ(Animation::sample_vec3(track, -5), Vec3(0));
}
