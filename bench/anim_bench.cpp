#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment3d.h"
#include "engine/anim/skeleton3d.h"
#include "engine/anim/tween.h"
#include "engine/scene/scene_tree.h"

using namespace engine;

namespace {

// A character-sized rig: a chain of 30 bones, each with an attachment node, and a
// 1 s looping clip keying position, rotation and scale of every bone at 30 frames.
std::unique_ptr<Node3D> make_character() {
  auto root = std::make_unique<Node3D>("Character");
  auto* sk = root->add<Skeleton3D>("Skeleton3D");
  auto clip = std::make_shared<Animation>();
  for (int b = 0; b < 30; ++b) {
    const std::string name = "bone" + std::to_string(b);
    sk->add_bone(name, b - 1, Transform3D::from_position(Vec3(0, 0.1f, 0)));
    sk->add<BoneAttachment3D>(name)->set_bone_name(name);
    const auto p = clip->add_track(Animation::TrackType::Position, "Skeleton3D", name);
    const auto r = clip->add_track(Animation::TrackType::Rotation, "Skeleton3D", name);
    const auto s = clip->add_track(Animation::TrackType::Scale, "Skeleton3D", name);
    for (int k = 0; k <= 30; ++k) {
      const float t = k / 30.0f;
      clip->add_position_key(p, t, Vec3(0, 0.1f + 0.01f * std::sin(t * 6.28f), 0));
      clip->add_rotation_key(r, t, glm::angleAxis(0.2f * std::sin(t * 6.28f + b), Vec3(1, 0, 0)));
      clip->add_scale_key(s, t, Vec3(1.0f));
    }
  }
  auto* player = root->add<AnimationPlayer>("AnimationPlayer");
  player->add_animation("Walk", clip);
  player->add_animation("Run", clip);
  player->set_animation_loop("Walk", true);
  player->set_animation_loop("Run", true);
  return root;
}

}  // namespace

// One 60 Hz frame of a playing 30-bone character, attachments included.
static void BM_AnimationFrame30Bones(benchmark::State& state) {
  SceneTree tree;
  Node* c = tree.root()->add_child(make_character());
  auto* player = c->find_child_of<AnimationPlayer>("AnimationPlayer");
  player->play("Walk");
  for (auto _ : state) player->advance(1.0 / 60.0);
}
BENCHMARK(BM_AnimationFrame30Bones);

// The same frame during a cross-fade.
static void BM_AnimationFrame30BonesFading(benchmark::State& state) {
  SceneTree tree;
  Node* c = tree.root()->add_child(make_character());
  auto* player = c->find_child_of<AnimationPlayer>("AnimationPlayer");
  player->play("Walk");
  player->advance(0.1);
  player->play("Run", 1e9);
  for (auto _ : state) player->advance(1.0 / 60.0);
}
BENCHMARK(BM_AnimationFrame30BonesFading);

// A model instance is a deep copy of the cached prototype.
static void BM_DuplicateCharacter(benchmark::State& state) {
  auto proto = make_character();
  for (auto _ : state) benchmark::DoNotOptimize(proto->duplicate());
}
BENCHMARK(BM_DuplicateCharacter);

// 1000 live position tweens in one tree frame.
static void BM_Tweens1000(benchmark::State& state) {
  SceneTree tree;
  auto* parent = tree.root()->add<Node3D>("Parent");
  for (int i = 0; i < 1000; ++i) {
    auto* n = parent->add<Node3D>("N");
    Tween::create(n)->tween_position(n, Vec3(1e6f), 1e9);
  }
  for (auto _ : state) tree.step_tick();
}
BENCHMARK(BM_Tweens1000);
