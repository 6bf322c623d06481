// The player character stepped tick by tick on flat ground and on the island's
// height field, with scripted action presses and input events.
#include <gtest/gtest.h>

#include "engine/render/environment.h"


#include <cmath>
#include <limits>

#include "core/environment_art.h"
#include "core/player.h"
#include "core/world.h"
#include "engine/anim/animation_player.h"
#include "engine/assets/asset_paths.h"
#include "engine/assets/gltf_loader.h"
#include "engine/os/os.h"
#include "engine/os/project_settings.h"
#include "engine/physics/collision_shape_3d.h"
#include "engine/physics/spring_arm_3d.h"
#include "engine/physics/static_body_3d.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/scene/scene_tree.h"
#include "tests/support/gltf_fixture.h"
#include "tests/support/physics_fixtures.h"
#include "tests/support/test_support.h"

using namespace engine;
using game::Player;

namespace {

// Picks the surface that build() lays. PlayerOnGround takes it as its parameter, so its tests run
// on both.
enum class Ground { Flat, Terrain };

// Stands in for the glider module: records what the player asks of it.
struct FakeTravelTools : game::PlayerTravelTools {
  // While this is false a request for the glider is refused and opened does not count, so a
  // refusal shows as a zero.
  bool owned = false;
  int opened = 0, flights = 0, closed = 0;
  float last_impact = 0.0f, max_impact = 0.0f;
  bool open_glider() override {
    if (owned) ++opened;
    return owned;
  }
  void flight(double) override { ++flights; }
  // Keeps the hardest landing beside the latest one, because a later soft touch overwrites
  // last_impact.
  void land(float impact) override {
    last_impact = impact;
    max_impact = std::max(max_impact, impact);
  }
  void close_glider() override { ++closed; }
};

// Records the mouse mode at each left click it sees, as the controller does before
// it decides to attack. Added after the player, so it sees events first.
class ClickWitness : public Node3D {
public:
  ClickWitness() : Node3D("Survival") { set_process_unhandled_input(true); }
  std::vector<MouseMode> modes;

protected:
  void _unhandled_input(InputEvent& e) override {
    // Counts the press and skips the release, so one click() adds one entry.
    if (e.type == InputEvent::Type::MouseButton && e.pressed && e.button == mouse_button::LEFT)
      modes.push_back(tree()->input().mouse_mode());
  }
};

// Takes a flat list of vertices, three to a triangle, and moves it into the shape. The parent owns
// the body; the returned pointer is just a handle to it.
StaticBody3D* add_trimesh(Node* parent, std::vector<Vec3> faces, const std::string& name) {
  auto* body = parent->add<StaticBody3D>(name);
  body->add<CollisionShape3D>("Shape", std::make_shared<TriangleMeshShape3D>(std::move(faces)));
  return body;
}

class PlayerScene : public ::testing::Test {
protected:
  // The order of these members matters: the override refers to os_, and the tree is destroyed
  // before both because members go in reverse order. The three node pointers below own nothing;
  // the tree does.
  OS os_;
  ScopedOsOverride scoped_{os_};
  SceneTree tree;
  Node3D* main = nullptr;
  game::EnvironmentArt* art = nullptr;
  Player* player = nullptr;

  void SetUp() override {
    // Binds the game's default keys to their action names first, so the names the tests press
    // exist before a player is spawned.
    for (const auto& a : game::World::default_actions()) {
      tree.input().add_action(a.action);
      tree.input().action_add_event(a.action, InputEvent::key_event(a.physical_key, true));
    }
    main = tree.root()->add<Node3D>("Main");
  }

  // Flat ground at y = 0, or the island's drawn ground (the 2.5 m grid of
  // mesh_ground_height) around the start, with the terrain node as first child.
  void build(Ground g, float half = 40.0f) {
    if (g == Ground::Terrain) {
      // Stays null on flat ground, so tests that use art must build the terrain. It has to exist
      // before the mesh below, which reads its heights through the lambda.
      art = main->add<game::EnvironmentArt>();
      const float cell = static_cast<float>(game::EnvironmentArt::kGridCell);
      // With half = 20 and the 2.5 m cell this gives 16 cells a side, from -20 to 20. The cast
      // cuts off a part cell, so a half that does not fit the grid ends short on the far side.
      const int cells = static_cast<int>(2.0f * half / cell);
      add_trimesh(main,
                  test_support::grid_triangles(-half, -half, cells, cells, cell,
                                               [this](float x, float z) {
                                                 return static_cast<float>(art->mesh_ground_height(x, z));
                                               }),
                  "Ground");
    } else {
      // Flat ground keeps 32 cells a side whatever its size, so the cell grows with half: 2.5 m at
      // 40, 3.75 m at 60.
      add_trimesh(main, test_support::grid_triangles(-half, -half, 32, 32, 2.0f * half / 32, [](float, float) { return 0.0f; }),
                  "Ground");
    }
  }

  // Places the player before it joins the tree, so its set-up already runs at the right spot. A
  // second call adds another player and points the member at the new one; the earlier one stays
  // until it is freed.
  Player* spawn(const Vec3& at) {
    auto p = game::make_player_scene();
    static_cast<Node3D*>(p.get())->set_position(at);
    player = static_cast<Player*>(main->add_child(std::move(p)));
    return player;
  }

  // Steps until the player stands on the floor (at most 3 s).
  void settle() {
    // At 60 ticks a second, 180 ticks are the 3 s limit.
    for (int i = 0; i < 180 && !player->is_on_floor(); ++i) tree.step_tick();
    tree.step_ticks(5);
    // A fatal check inside a helper leaves just the helper: the test that called settle() goes on,
    // marked as failed.
    ASSERT_TRUE(player->is_on_floor());
  }

  // Sends a real key event through the tree, so the nodes' input handlers see it. The tests use it
  // for keys such as V, Escape or Ctrl and press named actions directly on the input object.
  void key(int k, bool down) { tree.push_input(InputEvent::key_event(k, down)); }
  void tap(int k) {
    key(k, true);
    key(k, false);
  }
  // Press and release together. For a wheel button this makes one notch of zoom.
  void click(int button) {
    tree.push_input(InputEvent::mouse_button_event(button, true, {100, 100}));
    tree.push_input(InputEvent::mouse_button_event(button, false, {100, 100}));
  }
  Input& in() { return tree.input(); }

  // Steps (at most 5 s) until a player spawned away from x = 0 is back at the
  // start; returns the lowest height it reached.
  float fall_until_respawn() {
    float lowest = player->global_position().y;
    // The return to the start is noticed by x alone, so the player must be spawned at x above 1;
    // otherwise the loop ends at once and the start height comes back.
    for (int i = 0; i < 300 && player->global_position().x > 1.0f; ++i) {
      // Read before the step, so the tick that moves the player back to the start adds nothing to
      // the minimum.
      lowest = std::min(lowest, player->global_position().y);
      tree.step_tick();
    }
    return lowest;
  }

  // Horizontal metres covered per second over `ticks`, after `warm` ticks of run-up.
  float measured_speed(int warm = 30, int ticks = 60) {
    // The run-up lets the speed level out first, so that acceleration does not pull the average
    // down.
    tree.step_ticks(warm);
    const Vec3 a = player->global_position();
    tree.step_ticks(ticks);
    const Vec3 b = player->global_position();
    // Straight-line distance between two points, so the path must not bend during the measurement.
    // Height is left out, so a slope does not count as extra speed. With 60 ticks the divisor is
    // exactly one second.
    return std::hypot(b.x - a.x, b.z - a.z) / (ticks / 60.0f);
  }
};

// Each TEST_P on this class runs once on flat ground and once on the terrain.
class PlayerOnGround : public PlayerScene, public ::testing::WithParamInterface<Ground> {};

}  // namespace

// ----------------------------------------------------------------------------------
// Scene and set-up

TEST_F(PlayerScene, SceneHasModelCollisionAndCameraRig) {
  build(Ground::Flat);
  spawn({0, 2, 5});
  auto* model = player->find_child_of<Node3D>("Model", false);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(player->model, model);
  EXPECT_EQ(model->scale(), Vec3(0.5f));
  auto* collision = player->find_child_of<CollisionShape3D>("Collision", false);
  ASSERT_NE(collision, nullptr);
  auto* capsule = dynamic_cast<CapsuleShape3D*>(collision->shape().get());
  ASSERT_NE(capsule, nullptr);
  // A capsule's shape is centred on its node, so raising the node by half the height puts the
  // lowest point at the player's origin.
  EXPECT_FLOAT_EQ(collision->position().y, capsule->height() / 2) << "the origin is at the feet";

  ASSERT_NE(player->camera, nullptr);
  ASSERT_NE(player->arm, nullptr);
  // The rig is a chain: the pivot turns, the arm under it keeps the distance, and the camera hangs
  // at the arm's end.
  EXPECT_EQ(player->camera->parent(), player->arm);
  EXPECT_EQ(player->arm->parent(), player->pivot);
  EXPECT_TRUE(player->camera->is_current());
  EXPECT_FLOAT_EQ(player->camera->near, 0.08f);
  EXPECT_FLOAT_EQ(player->camera->fov, 72.0f);
  EXPECT_FLOAT_EQ(player->arm->margin(), 0.25f);
  EXPECT_FLOAT_EQ(player->arm->probe_radius(), 0.2f);
  // The generated character model brings its animation player and clips.
  ASSERT_NE(player->character, nullptr);
  ASSERT_NE(player->animator, nullptr);
  EXPECT_TRUE(player->animator->has_animation("Idle"));
  EXPECT_TRUE(player->animator->has_animation("Running_A"));
  ASSERT_NE(player->underwater_environment, nullptr);
  EXPECT_TRUE(player->underwater_environment->fog_enabled);
  EXPECT_FLOAT_EQ(player->underwater_environment->fog_density, 0.065f);
  EXPECT_EQ(player->underwater_environment->background, engine::Environment::Background::Color);
}

TEST_F(PlayerScene, GravityIsReadOnceFromTheProjectSettings) {
  project_settings().set("physics/3d/default_gravity", 20.0);
  auto first = game::make_player_scene();
  // Reset before the first player is looked at: its 20 must have been stored when the scene was
  // made. The reset also keeps the changed gravity away from the second player and from later
  // tests.
  project_settings().reset();
  EXPECT_FLOAT_EQ(static_cast<Player*>(first.get())->gravity, 20.0f);
  auto second = game::make_player_scene();
  EXPECT_FLOAT_EQ(static_cast<Player*>(second.get())->gravity, 9.8f);
}

// ----------------------------------------------------------------------------------
// Walking, running, stamina, jumping

TEST_P(PlayerOnGround, WalksAtFourAndAHalfAndRunsAtSevenAndAHalf) {
  build(GetParam());
  spawn({0, 2, 5});
  settle();
  // Facing +x: on the island the walk leaves the flat start clearing for the gently
  // rolling meadow, over the drawn mesh's triangle edges.
  player->yaw = -1.5707963f;
  // A yaw of zero faces -z, and a quarter turn to the negative side faces +x.
  in().action_press("move_forward");
  EXPECT_NEAR(measured_speed(), 4.5f, 0.1f);
  // The measurement took 90 ticks, 1.5 s. The measured second alone covers about 4.5 m, so passing
  // x = 4 proves the direction and not just the pace.
  EXPECT_GT(player->global_position().x, 4.0f);
  in().action_press("sprint");
  EXPECT_NEAR(measured_speed(), 7.5f, 0.15f);
  EXPECT_LT(player->stamina, 100.0f);
  if (GetParam() == Ground::Terrain) {
    // Height gained shows that the terrain run really crossed sloping triangles; on level ground
    // the speed checks would repeat the flat case.
    EXPECT_GT(player->global_position().y, 0.2f) << "left the flat clearing";
  }
  in().action_release("sprint");
  in().action_release("move_forward");
  tree.step_ticks(30);
  EXPECT_LT(std::hypot(player->velocity.x, player->velocity.z), 0.01f) << "stops when the keys are let go";
}

TEST_P(PlayerOnGround, JumpApexFollowsTheJumpSpeed) {
  build(GetParam());
  spawn({0, 2, 5});
  settle();
  const float y0 = player->global_position().y;
  // Jump stays down for the whole loop of 120 ticks, two seconds, and the player must be standing
  // again at the end of it.
  in().action_press("jump");
  float apex = y0;
  bool left_floor = false;
  for (int i = 0; i < 120; ++i) {
    tree.step_tick();
    apex = std::max(apex, player->global_position().y);
    // Remembers a single airborne tick, since the player is back on the floor when the loop ends
    // and the final state would not show the jump.
    left_floor = left_floor || !player->is_on_floor();
  }
  in().action_release("jump");
  EXPECT_TRUE(left_floor);
  // The extra v / 120 is half of one tick's travel at full speed. It appears because the first
  // tick moves at the whole jump speed before gravity takes its share; if gravity were applied
  // first, the same term would be subtracted.
  const float v = Player::JUMP_SPEED, g = player->gravity;
  // v^2 / 2g, plus half a tick's rise from the discrete steps.
  EXPECT_NEAR(apex - y0, v * v / (2 * g) + v / 120.0f, 0.03f);
  EXPECT_TRUE(player->is_on_floor()) << "landed again";
}

// The generator gives readable endings, so a failing case is reported as Flat or Terrain instead
// of by index.
INSTANTIATE_TEST_SUITE_P(Grounds, PlayerOnGround, ::testing::Values(Ground::Flat, Ground::Terrain),
                         [](const auto& info) { return info.param == Ground::Flat ? "Flat" : "Terrain"; });

TEST_F(PlayerScene, ExhaustionBlocksSprintUntilStaminaReaches25) {
  // The run heads for -z from z = 40, so a half size of 60 leaves 100 m of ground ahead for the
  // sprint and the recovery walk.
  build(Ground::Flat, 60.0f);
  spawn({0, 2, 40});
  settle();
  in().action_press("move_forward");
  in().action_press("sprint");
  int ticks = 0;
  // The limit of 600 ticks, 10 s, ends the loop if stamina does not run out; the assertion after
  // it then reports the failure.
  while (!player->exhausted && ticks < 600) {
    tree.step_tick();
    ++ticks;
  }
  ASSERT_TRUE(player->exhausted);
  EXPECT_FLOAT_EQ(player->stamina, 0.0f);
  // A full bar of 100 divided by the drain per second gives the sprint's length in seconds.
  EXPECT_NEAR(ticks / 60.0f, 100.0f / Player::SPRINT_DRAIN, 0.1f);
  // Still holding sprint: walking pace while stamina climbs back to 25.
  int recover = 0;
  // The drop from 7.5 to 4.5 m/s takes 3 / 28 s, about 6.4 ticks, so the pace is checked from the
  // ninth tick on.
  while (player->exhausted && recover < 600) {
    // Slowing from the run takes a few ticks at 28 m/s^2.
    if (recover > 8) {
      EXPECT_NEAR(std::hypot(player->velocity.x, player->velocity.z), 4.5f, 1e-3f);
    }
    tree.step_tick();
    ++recover;
  }
  EXPECT_FALSE(player->exhausted);
  // Stamina starts from zero here, so the wait is 25 divided by the regeneration per second.
  EXPECT_NEAR(recover / 60.0f, 25.0f / player->stamina_regen, 0.05f);
  // The tick that ends the exhaustion already sprints.
  EXPECT_NEAR(player->stamina, 25.0f - Player::SPRINT_DRAIN / 60.0f, 0.4f);
  // Time to speed up again from 4.5 to 7.5 m/s before the pace is read.
  tree.step_ticks(20);
  EXPECT_NEAR(std::hypot(player->velocity.x, player->velocity.z), 7.5f, 0.01f) << "sprints again";
}

TEST_F(PlayerScene, NoSprintDrainInTheAir) {
  build(Ground::Flat);
  spawn({0, 2, 20});
  settle();
  // Starts half full, because a full bar could not rise and the check for regeneration would have
  // nothing to see.
  player->stamina = 50.0f;
  in().action_press("move_forward");
  in().action_press("sprint");
  in().action_press("jump");
  tree.step_tick();
  in().action_release("jump");
  // Read after the take-off tick, which began on the floor with sprint held, so that tick is not
  // compared.
  float last = player->stamina;
  int airborne = 0;
  for (int i = 0; i < 60 && !player->is_on_floor(); ++i) {
    tree.step_tick();
    EXPECT_GT(player->stamina, last) << "regenerates while airborne, sprint held";
    last = player->stamina;
    ++airborne;
  }
  // Makes sure the loop ran: had the jump failed, it would have ended at once with no check made.
  EXPECT_GT(airborne, 30);
}

TEST_F(PlayerScene, JumpInTheAirAsksForTheGliderAndLandingReportsTheImpact) {
  build(Ground::Flat);
  FakeTravelTools tools;
  spawn({0, 6, 5})->travel_tools = &tools;
  // Five ticks of a fall from 6 m leave the player well above the ground, so the jump that follows
  // is pressed in the air.
  tree.step_ticks(5);
  in().action_press("jump");
  tree.step_tick();
  in().action_release("jump");
  EXPECT_EQ(tools.opened, 0) << "not owned: nothing opens";
  tools.owned = true;
  in().action_press("jump");
  // Taken before the step. Gravity makes the next value smaller, while a jump's push would make it
  // larger.
  const float vy = player->velocity.y;
  tree.step_tick();
  in().action_release("jump");
  EXPECT_EQ(tools.opened, 1);
  EXPECT_LT(player->velocity.y, vy) << "a jump in the air does not push up";
  settle();
  // A 6 m drop lands at about sqrt(2 g h).
  EXPECT_NEAR(tools.max_impact, std::sqrt(2 * 9.8f * 6.0f), 0.4f);
  EXPECT_GT(tools.flights, 0);
  // On the floor a jump always jumps.
  in().action_press("jump");
  tree.step_tick();
  in().action_release("jump");
  EXPECT_EQ(tools.opened, 1);
  EXPECT_FALSE(player->is_on_floor());
}

// ----------------------------------------------------------------------------------
// Swimming

TEST_F(PlayerScene, SwimmingIsTheSeaBeyondZ20AndTheRiverBand) {
  spawn({0, 0, 0});
  // The river winds, so its middle is given as an x for each z; the rows below measure their
  // distance from it.
  const float river = static_cast<float>(game::EnvironmentArt::river_center(-100.0));
  struct Case {
    Vec3 at;
    bool swimming;
  } cases[] = {
      {{0, -1, 25}, true},    // sea
      {{0, -1, 20}, false},   // not beyond 20
      {{0, -0.5f, 30}, false},  // origin at the surface line
      {{0, -0.51f, 30}, true},
      {{river, -1, -100}, true},
      {{river + 4.4f, -1, -100}, true},
      {{river + 4.6f, -1, -100}, false},
      {{river - 20, -1, -100}, false},
      {{static_cast<float>(game::EnvironmentArt::river_center(-263.0)), -1, -263}, false},  // band is exclusive
      {{static_cast<float>(game::EnvironmentArt::river_center(-262.9)), -1, -262.9f}, true},
  };
  for (const Case& c : cases) {
    // No tick runs between placing and asking, so the answer depends on the position alone and the
    // player does not fall, though there is no ground here.
    player->set_global_position(c.at);
    EXPECT_EQ(player->is_swimming(), c.swimming) << c.at.x << ", " << c.at.y << ", " << c.at.z;
  }
  // Deep in the sea, where a row like the first would swim, so the flag alone makes the
  // difference.
  player->set_global_position({0, -2, 30});
  player->network_controlled = true;
  EXPECT_FALSE(player->is_swimming()) << "a network-controlled player never swims";
}

TEST_F(PlayerScene, SwimmerFloatsRisesToTheCapAndDives) {
  // Sea floor at -4 under the swimmer.
  add_trimesh(main, test_support::grid_triangles(-20, 10, 20, 20, 2, [](float, float) { return -4.0f; }), "SeaFloor");
  spawn({0, -2, 30});
  tree.step_ticks(30);
  EXPECT_TRUE(player->is_swimming());
  // Half a second of gravity would have pulled the player down by more than a metre.
  EXPECT_NEAR(player->global_position().y, -2.0f, 1e-3f) << "no gravity in the water";

  in().action_press("jump");
  // Starts below any height the swimmer can have here, so the first tick replaces it.
  float highest = -10.0f;
  for (int i = 0; i < 120; ++i) {
    tree.step_tick();
    highest = std::max(highest, player->global_position().y);
  }
  in().action_release("jump");
  EXPECT_GE(highest, Player::SWIM_RISE_CAP);
  // The last rising tick may carry the swimmer past the cap, by at most one tick of vertical
  // speed. The small constant absorbs float rounding.
  EXPECT_LE(highest, Player::SWIM_RISE_CAP + Player::SWIM_VERTICAL_SPEED / 60.0f + 1e-4f);
  EXPECT_TRUE(player->is_swimming()) << "the cap keeps the swimmer in the water";

  // The dive follows the physical Ctrl key, so it needs a key event and a matching release;
  // otherwise the swimmer would go on sinking in the steps below.
  key(key::LEFT_CTRL, true);
  const float before = player->global_position().y;
  tree.step_ticks(30);
  key(key::LEFT_CTRL, false);
  // 30 ticks are 0.5 s, which at 2 m/s gives the 1 m expected.
  EXPECT_NEAR(before - player->global_position().y, 1.0f, 0.05f) << "dives at 2 m/s";

  in().action_press("move_forward");
  in().action_press("sprint");
  // Sprint is held, and the pace must still be the swimming one.
  EXPECT_NEAR(measured_speed(), Player::SWIM_SPEED, 0.05f);
  EXPECT_FLOAT_EQ(player->stamina, 100.0f) << "floating is not standing: no sprint drain";
}

TEST_F(PlayerScene, SwimmerOnTheBedDrainsStaminaAtSwimSpeed) {
  add_trimesh(main, test_support::grid_triangles(-20, 10, 20, 30, 2, [](float, float) { return -3.0f; }), "SeaFloor");
  spawn({0, -2.9f, 30});
  // Ctrl stays down to the end, which presses the swimmer to the bed. That contact is what
  // separates this case from the floating one, where sprint costs nothing.
  key(key::LEFT_CTRL, true);
  tree.step_ticks(20);
  ASSERT_TRUE(player->is_on_floor());
  ASSERT_TRUE(player->is_swimming());
  in().action_press("move_forward");
  in().action_press("sprint");
  EXPECT_NEAR(measured_speed(), Player::SWIM_SPEED, 0.05f);
  // The measurement lasts 90 ticks, 1.5 s. One unit per second is taken off the drain as slack.
  EXPECT_LT(player->stamina, 100.0f - 1.5f * (Player::SPRINT_DRAIN - 1));
}

TEST_F(PlayerScene, UnderwaterViewInTheSeaOnly) {
  build(Ground::Flat, 60.0f);
  spawn({0, -3, 30});
  player->camera_mode = 0;
  // Writing camera_mode alone does not move the rig, so the change is applied by hand. In first
  // person the arm is 0 and the pivot is 1.5 m up, which puts the eye at -1.5, below the surface.
  player->_update_camera();
  tree.step_tick();
  EXPECT_TRUE(player->underwater_view);
  // Same depth and same camera as in the sea, so just the kind of water differs.
  player->set_global_position({static_cast<float>(game::EnvironmentArt::river_center(-50.0)), -3, -50});
  tree.step_tick();
  EXPECT_TRUE(player->is_swimming());
  EXPECT_FALSE(player->underwater_view) << "never in the river";
}

// ----------------------------------------------------------------------------------
// Recovery and respawn

// Rocks on the first k offsets: the player ends on offset k, or back at the start.
TEST_F(PlayerScene, RockRecoveryTriesTheSevenOffsetsInOrder) {
  build(Ground::Terrain, 30.0f);
  // The 0.08 is the same lift above the ground that the expected positions below add, so a player
  // that is not moved already fits them.
  const Vec3 at{2, 0.08f, -8};  // flat clearing ground at height 0
  // Order of the search: the spot itself, 1 m along z both ways, 1 m along x both ways, then 3 m
  // along z. The second component is a z offset.
  const Vec2 offsets[] = {{0, 0}, {0, 1}, {0, -1}, {1, 0}, {-1, 0}, {0, 3}, {0, -3}};
  FakeTravelTools tools;
  // k counts the blocked places. With k = 2 the spot and its +z neighbour hold rocks, so the
  // player must end on offset 2, at z = -9. With k = 7 no place is left.
  for (int k = 0; k <= 7; ++k) {
    std::vector<Node*> rocks;
    for (int i = 0; i < k; ++i) {
      auto* rock = main->add<StaticBody3D>("Rock");
      rock->add_to_group("solid_rocks");
      rock->set_position({at.x + offsets[i].x, 1.2f, at.z + offsets[i].y});
      // A rock reaches 0.6 m from its centre, so the places 1 m away stay free for the player. At
      // 2.4 m high and centred at 1.2 it stands on the ground.
      rock->add<CollisionShape3D>("Shape", std::make_shared<BoxShape3D>(Vec3(1.2f, 2.4f, 1.2f)));
      rocks.push_back(rock);
    }
    // Every round gets a new player but shares the same tools, so closed adds up over the rounds.
    spawn(at)->travel_tools = &tools;
    const bool moved = player->recover_from_rock();
    const Vec3 p = player->global_position();
    if (k == 0) {
      EXPECT_FALSE(moved) << "standing clear";
      EXPECT_EQ(p, at);
    } else if (k < 7) {
      EXPECT_TRUE(moved);
      const Vec3 want{at.x + offsets[k].x, static_cast<float>(art->height_at(at.x + offsets[k].x, at.z + offsets[k].y)) + 0.08f,
                      at.z + offsets[k].y};
      EXPECT_NEAR(glm::length(p - want), 0.0f, 1e-4f) << "rocks on " << k << " offsets";
    } else {
      EXPECT_TRUE(moved);
      EXPECT_EQ(p, Player::RESPAWN_POINT) << "no clear offset: back to the start";
      // Exactly one over all eight rounds: going back to the start closes the glider, and a short
      // move to a free offset does not.
      EXPECT_EQ(tools.closed, 1);
    }
    // Freed at once and not at the end of a tick, because no tick runs here and left-over rocks
    // would block the next round.
    for (Node* r : rocks) r->free_now();
    player->free_now();
  }
}

TEST_F(PlayerScene, WedgedPlayerIsFreedOnTheNextTickUnlessLocked) {
  build(Ground::Terrain, 30.0f);
  auto* rock = main->add<StaticBody3D>("Rock");
  rock->add_to_group("solid_rocks");
  rock->set_position({2, 1.2f, -8});
  rock->add<CollisionShape3D>("Shape", std::make_shared<BoxShape3D>(Vec3(1.2f, 2.4f, 1.2f)));
  spawn({2, 0.08f, -8});
  player->controls_locked = true;
  tree.step_tick();
  // The flag must survive the locked tick, or the player would stay stuck after the menu closes.
  EXPECT_TRUE(player->needs_rock_check) << "the check waits while a menu is open";
  player->controls_locked = false;
  tree.step_tick();
  EXPECT_FALSE(player->needs_rock_check);
  // The rock blocks the spot itself, so the first free offset is +1 in z: -8 + 1 = -7. The
  // tolerance allows for movement in the rest of that tick.
  EXPECT_NEAR(player->global_position().z, -7.0f, 0.05f);
}

TEST_F(PlayerScene, FallingFarBelowTheGroundRespawnsAtTheStart) {
  // The island's terrain with no collision under x = 30: a gap in the ground.
  build(Ground::Terrain, 20.0f);
  // Counts the glider's closing, which belongs to the return to the start.
  FakeTravelTools tools;
  spawn({30, 3, -10})->travel_tools = &tools;
  // On the terrain the limit is relative: 8 m below the ground height at the player's x and z. The
  // heights exist there even though the collision mesh ends at 20.
  const float floor = static_cast<float>(art->height_at(30, -10)) - 8.0f;
  const float lowest = fall_until_respawn();
  EXPECT_EQ(player->global_position(), Player::RESPAWN_POINT);
  EXPECT_EQ(player->velocity, Vec3(0.0f));
  // The fall crosses the limit between two ticks, so half a metre of overshoot is allowed.
  EXPECT_GT(lowest, floor - 0.5f);
  EXPECT_EQ(tools.closed, 1);
}

TEST_F(PlayerScene, WithoutTerrainTheFallFloorIsMinus12) {
  // Neither ground nor terrain node here, so the player drops from height 0 and no ground height
  // is available for the limit.
  spawn({10, 0, 10});
  const float lowest = fall_until_respawn();
  EXPECT_EQ(player->global_position(), Player::RESPAWN_POINT);
  // Free fall over 12 m ends at about 15 m/s, a quarter of a metre per tick, so the lowest
  // recorded height lies within half a metre of the limit.
  EXPECT_LT(lowest, -11.5f);
  EXPECT_GT(lowest, -12.5f);
}

TEST_F(PlayerScene, ResetKeyRespawns) {
  build(Ground::Flat);
  spawn({7, 1, -3});
  tree.step_ticks(3);
  tap(key::R);
  // Compared without a tick after the key: the event itself does the respawn, and a step would let
  // gravity move the player off the exact point.
  EXPECT_EQ(player->global_position(), Player::RESPAWN_POINT);
}

// ----------------------------------------------------------------------------------
// Profiles and the character model

TEST_F(PlayerScene, SelectCharacterMapsLegacyNamesAndRefusesUnknownOnes) {
  build(Ground::Flat);
  spawn({0, 2, 5});
  struct Case {
    const char* choice;
    bool ok;
    // The name expected after the row. The rows build on each other, since a refused choice keeps
    // the name of the last accepted one: "Paladin" leaves female_runesinger in place. Case and
    // trailing spaces count.
    const char* now;
  } cases[] = {
      {"Rogue", true, "male_wayfinder"},   {"female_runesinger", true, "female_runesinger"},
      {"Paladin", false, "female_runesinger"}, {"", false, "female_runesinger"},
      {"rogue", false, "female_runesinger"},  {"Knight", true, "male_vanguard"},
      {"Mage", true, "male_arcanist"},      {"male_vanguard ", false, "male_arcanist"},
  };
  for (const Case& c : cases) {
    // Not zero on purpose: an accepted choice clears a running action, and a refused one must
    // leave it alone.
    player->action_timer = 0.3f;
    EXPECT_EQ(player->select_character(c.choice), c.ok) << c.choice;
    EXPECT_EQ(player->character_name, c.now) << c.choice;
    EXPECT_FLOAT_EQ(player->action_timer, c.ok ? 0.0f : 0.3f) << c.choice;
  }
  tree.step_tick();
  // Several models were chosen without a tick between them; the replaced ones leave the tree
  // during this step.
  EXPECT_EQ(player->model->child_count(), 1u) << "old models are gone by the end of the frame";
  EXPECT_EQ(player->model->child(0), player->character);

  EXPECT_EQ(Player::character_ids("Male"), (std::vector<std::string>{"male_vanguard", "male_wayfinder", "male_arcanist"}));
  EXPECT_EQ(Player::character_ids("Female"),
            (std::vector<std::string>{"female_dawnwarden", "female_trailkeeper", "female_runesinger"}));
  // An unknown group gives an empty list and no fallback.
  EXPECT_TRUE(Player::character_ids("Other").empty());
}

namespace {

// A clip without tracks moves nothing. Name and length are enough, since the choice of clip and
// the action timer depend on just these.
std::shared_ptr<Animation> clip(const std::string& name, double length) {
  auto a = std::make_shared<Animation>();
  a->name = name;
  a->length = length;
  return a;
}

// A loaded character model as the glTF loader builds one.
std::unique_ptr<Node3D> fake_model(const std::vector<std::pair<std::string, double>>& clips) {
  auto root = std::make_unique<Node3D>("male_vanguard");
  auto* armature = root->add<Node3D>("Armature");
  armature->add<MeshInstance3D>("Body");
  // The suffix shows that the match is not on the bare name alone, and the nested mesh shows that
  // removing a node takes its children with it.
  armature->add<MeshInstance3D>("Icosphere.001")->add<MeshInstance3D>("Icosphere_inner");
  armature->add<MeshInstance3D>("Sword_1H");
  armature->add<MeshInstance3D>("Round_Shield");
  auto* anim = root->add<AnimationPlayer>("AnimationPlayer");
  // The clips come from the caller, so each case can leave some out and force a fallback.
  for (auto& [name, length] : clips) anim->add_animation(name, clip(name, length));
  return root;
}

}  // namespace

TEST_F(PlayerScene, CharacterModelIsTrimmedScaledAndTurned) {
  auto m = fake_model({{"Idle", 1.0}, {"Walking_A", 1.0}, {"Running_A", 1.0}, {"Jump_Idle", 1.0}, {"Wave", 1.0}});
  // The second argument selects the scale: true gives 0.78 and false 0.98.
  AnimationPlayer* anim = Player::prepare_character_model(*m, true);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(m->scale(), Vec3(0.78f));
  // Half a turn about the vertical axis.
  EXPECT_NEAR(m->rotation().y, 3.14159265f, 1e-5f);
  EXPECT_EQ(m->find_child("Icosphere.001"), nullptr);
  EXPECT_EQ(m->find_child("Icosphere_inner"), nullptr);
  // Weapons and shields are hidden but stay in the tree, unlike the Icosphere nodes, which are
  // removed.
  EXPECT_FALSE(m->find_child_of<Node3D>("Sword_1H")->visible());
  EXPECT_FALSE(m->find_child_of<Node3D>("Round_Shield")->visible());
  EXPECT_TRUE(m->find_child_of<Node3D>("Body")->visible());
  for (const char* c : {"Idle", "Walking_A", "Running_A", "Jump_Idle"}) EXPECT_TRUE(anim->animation_loops(c)) << c;
  // Looping is switched on for the movement clips by name; any other clip plays once.
  EXPECT_FALSE(anim->animation_loops("Wave"));
  auto male = fake_model({});
  Player::prepare_character_model(*male, false);
  EXPECT_EQ(male->scale(), Vec3(0.98f));
}

// Which clip an action plays, and for how long, by what the model holds.
TEST_F(PlayerScene, ActionClipsFallBackAndTimeTheAction) {
  build(Ground::Flat);
  spawn({0, 2, 5});
  struct Case {
    std::vector<std::pair<std::string, double>> clips;
    // Mining prefers the two-handed chop, then the one-handed one, and does not fall back to Idle.
    // The other action prefers the diagonal slice and then Idle.
    bool mining;
    const char* plays;  // null: nothing plays
    // Clip length divided by 1.45 and held between 0.38 and 0.85 s. A length of 1.0 gives 0.69;
    // 0.2 would give 0.14 and is raised to 0.38; 2.0 would give 1.38 and is cut to 0.85. With no
    // clip to play it is 0.35.
    float timer;
  } cases[] = {
      {{{"2H_Melee_Attack_Chop", 1.0}, {"1H_Melee_Attack_Chop", 0.5}}, true, "2H_Melee_Attack_Chop", 1.0f / 1.45f},
      {{{"1H_Melee_Attack_Chop", 0.2}}, true, "1H_Melee_Attack_Chop", 0.38f},
      {{{"Idle", 3.0}}, true, nullptr, 0.35f},
      {{{"1H_Melee_Attack_Slice_Diagonal", 2.0}, {"Idle", 1.0}}, false, "1H_Melee_Attack_Slice_Diagonal", 0.85f},
      {{{"Idle", 1.0}}, false, "Idle", 1.0f / 1.45f},
      {{}, false, nullptr, 0.35f},
  };
  for (const Case& c : cases) {
    auto m = fake_model(c.clips);
    // Fetched before the model is moved into the tree. The pointer stays valid, because moving the
    // owner does not move the nodes.
    AnimationPlayer* anim = Player::prepare_character_model(*m, false);
    player->model->add_child(std::move(m));
    player->animator = anim;
    player->play_action(c.mining);
    EXPECT_NEAR(player->action_timer, c.timer, 1e-5f);
    // The empty name means that nothing is playing.
    EXPECT_EQ(anim->current_animation(), c.plays ? c.plays : "");
  }
  player->animator = nullptr;
  player->play_action("mining");
  EXPECT_FLOAT_EQ(player->action_timer, 0.35f) << "no model: the plain timer";
}

TEST_F(PlayerScene, LocomotionClipFollowsSpeedAirAndTheSprintInput) {
  build(Ground::Flat, 60.0f);
  spawn({0, 2, 40});
  auto m = fake_model({{"Idle", 1.0}, {"Walking_A", 1.0}, {"Running_A", 1.0}, {"Jump_Idle", 1.0}});
  player->animator = Player::prepare_character_model(*m, false);
  player->model->add_child(std::move(m));
  tree.step_tick();
  // Spawned 2 m up, so after one tick the player is still falling.
  EXPECT_EQ(player->animator->current_animation(), "Jump_Idle");
  settle();
  EXPECT_EQ(player->animator->current_animation(), "Idle");
  in().action_press("move_forward");
  tree.step_ticks(10);
  EXPECT_EQ(player->animator->current_animation(), "Walking_A");
  // Exhausted with an empty bar, so the sprint is refused while its key is down, and the clip and
  // the real pace come apart.
  player->stamina = 0.0f;
  player->exhausted = true;
  in().action_press("sprint");
  tree.step_ticks(5);
  EXPECT_TRUE(player->exhausted);
  EXPECT_EQ(player->animator->current_animation(), "Running_A") << "the clip follows the input, not the sprint";
  // An action clip holds until its timer runs out.
  player->animator->add_animation("2H_Melee_Attack_Chop", clip("2H_Melee_Attack_Chop", 0.58));
  player->play_action(true);
  tree.step_ticks(10);
  EXPECT_EQ(player->animator->current_animation(), "2H_Melee_Attack_Chop");
  tree.step_ticks(20);
  EXPECT_EQ(player->animator->current_animation(), "Running_A");
}

// ----------------------------------------------------------------------------------
// Camera

TEST_F(PlayerScene, CameraModesCycleAndSelect) {
  build(Ground::Flat);
  spawn({0, 2, 5});
  EXPECT_EQ(player->camera_mode, 1);
  EXPECT_EQ(player->camera_name(), "THIRD PERSON");
  // V steps through 1, 2, 0 and round again, while F1, F2 and F3 pick 0, 1 and 2 directly. Each
  // row starts from the mode the row before it left.
  const struct {
    int key;
    int mode;
    const char* name;
  } steps[] = {{key::V, 2, "TOP DOWN"}, {key::V, 0, "FIRST PERSON"}, {key::V, 1, "THIRD PERSON"},
               {key::F3, 2, "TOP DOWN"}, {key::F1, 0, "FIRST PERSON"}, {key::F2, 1, "THIRD PERSON"}};
  for (const auto& s : steps) {
    tap(s.key);
    EXPECT_EQ(player->camera_mode, s.mode);
    EXPECT_EQ(player->camera_name(), s.name);
  }
  player->controls_locked = true;
  tap(key::V);
  EXPECT_EQ(player->camera_mode, 1) << "locked: the keys do nothing";
}

TEST_F(PlayerScene, CameraRigFollowsModePitchYawAndZoom) {
  build(Ground::Flat);
  spawn({0, 2, 5});
  player->yaw = 0.4f;
  player->pitch = -0.3f;
  struct Case {
    int mode;
    // Expected pivot height, pivot pitch and arm length. Top down uses its own fixed pitch and
    // ignores the player's; the yaw turns the rig in all three modes.
    float pivot_y, pitch, arm;
  } cases[] = {{0, 1.5f, -0.3f, 0.0f}, {1, 0.8f, -0.3f, 4.5f}, {2, 0.8f, -1.05f, 12.0f}};
  for (const Case& c : cases) {
    player->camera_mode = c.mode;
    player->_update_camera();
    EXPECT_FLOAT_EQ(player->pivot->position().y, c.pivot_y);
    EXPECT_FLOAT_EQ(player->pivot->rotation().x, c.pitch);
    EXPECT_FLOAT_EQ(player->pivot->rotation().y, 0.4f);
    EXPECT_FLOAT_EQ(player->arm->length(), c.arm);
  }
  // Zoom by the wheel outside first person, clamped to 0.6..1.6.
  player->camera_mode = 1;
  player->_update_camera();
  click(mouse_button::WHEEL_UP);
  EXPECT_FLOAT_EQ(player->zoom, 0.9f);
  // The arm is the mode's base length times the zoom, and it follows the wheel at once, without a
  // tick.
  EXPECT_FLOAT_EQ(player->arm->length(), 4.5f * 0.9f);
  // Twelve steps of 0.1 from 0.9 would reach 2.1, so the result shows the upper limit.
  for (int i = 0; i < 12; ++i) click(mouse_button::WHEEL_DOWN);
  EXPECT_FLOAT_EQ(player->zoom, 1.6f);
  tap(key::F1);
  click(mouse_button::WHEEL_UP);
  EXPECT_FLOAT_EQ(player->zoom, 1.6f) << "no zoom in first person";
}

TEST_F(PlayerScene, ModelCastsShadowOnlyInFirstPersonAndHidesWhenTheArmIsPulledIn) {
  build(Ground::Flat);
  spawn({0, 2, 5});
  // Adds its own mesh, so the shadow checks have a known node whatever the loaded character
  // contains.
  auto* mesh = player->character->add<MeshInstance3D>("Body");
  player->camera_mode = 0;
  player->_update_camera();
  // First person leaves the body out of the picture and keeps its shadow on the ground.
  EXPECT_EQ(mesh->cast_shadow, VisualInstance3D::ShadowCasting::ShadowsOnly);
  player->camera_mode = 1;
  player->_update_camera();
  EXPECT_EQ(mesh->cast_shadow, VisualInstance3D::ShadowCasting::On);
  settle();
  EXPECT_TRUE(player->character->visible());
  // A wall right behind the player pulls the arm into the head.
  auto* wall = main->add<StaticBody3D>("Wall");
  const Vec3 p = player->global_position();
  // The camera hangs on the +z side. The wall is 0.2 thick and centred 0.9 behind the player, so
  // its near face is 0.8 m away, which is why the arm must end below 0.85.
  wall->set_position({p.x, p.y + 1, p.z + 0.9f});
  wall->add<CollisionShape3D>("Shape", std::make_shared<BoxShape3D>(Vec3(6, 6, 0.2f)));
  // The arm measures against the wall during a tick, so the shorter length and the hidden model
  // show up after the step.
  tree.step_tick();
  EXPECT_LT(player->arm->current_length(), 0.85f);
  EXPECT_FALSE(player->character->visible());
  player->camera_mode = 0;
  player->_update_camera();
  tree.step_tick();
  EXPECT_TRUE(player->character->visible()) << "always shown in first person";
}

// ----------------------------------------------------------------------------------
// Mouse capture, focus and the input order

TEST_F(PlayerScene, FirstClickAfterEscapeOnlyCapturesTheMouse) {
  build(Ground::Flat);
  spawn({0, 2, 5});
  auto* controller = main->add<ClickWitness>();
  EXPECT_EQ(in().mouse_mode(), MouseMode::Captured) << "captured at set-up";
  tap(key::ESCAPE);
  EXPECT_EQ(in().mouse_mode(), MouseMode::Visible);
  // Escape does more than free the mouse: this flag makes later capture requests wait for a click.
  EXPECT_TRUE(player->capture_needs_click);
  player->set_mouse_capture(true);  // a menu closing asks for capture
  EXPECT_EQ(in().mouse_mode(), MouseMode::Visible) << "stays free until a click";
  click(mouse_button::LEFT);
  EXPECT_EQ(in().mouse_mode(), MouseMode::Captured);
  click(mouse_button::LEFT);
  // Two left clicks gave two entries, each noted before the player reacted to that click. This
  // rests on the witness being added after the player.
  ASSERT_EQ(controller->modes.size(), 2u);
  EXPECT_EQ(controller->modes[0], MouseMode::Visible) << "the controller saw a free mouse: no attack";
  EXPECT_EQ(controller->modes[1], MouseMode::Captured) << "the second click attacks";
}

namespace {

// A panel that closes itself on Escape before anything else sees the key, then asks
// the menu lock to recapture the mouse.
class EscapePanel : public Node {
public:
  Player* player = nullptr;
  // Listens in the earlier input stage, ahead of handlers for unhandled input.
  EscapePanel() : Node("Panel") { set_process_input(true); }

protected:
  void _input(InputEvent& e) override {
    if (e.type == InputEvent::Type::Key && e.pressed && e.physical_key == key::ESCAPE) {
      e.handled = true;
      // Asks for capture while the same Escape press is still being delivered, so the player has
      // to keep the mouse free whichever of the two acts first.
      player->set_mouse_capture(true);
    }
  }
};

}  // namespace

TEST_F(PlayerScene, EscapeFreesTheMouseEvenWhenAPanelTakesTheKeyFirst) {
  build(Ground::Flat);
  spawn({0, 2, 5});
  // Set right after the panel is added, because its handler uses the pointer without a check.
  main->add<EscapePanel>()->player = player;
  ASSERT_EQ(in().mouse_mode(), MouseMode::Captured);
  tap(key::ESCAPE);
  EXPECT_EQ(in().mouse_mode(), MouseMode::Visible) << "closing the panel does not recapture";
  // The pending click is recorded although the panel marked the key as handled.
  EXPECT_TRUE(player->capture_needs_click);
  click(mouse_button::LEFT);
  EXPECT_EQ(in().mouse_mode(), MouseMode::Captured);
}

TEST_F(PlayerScene, FocusLossSuspendsAndTheMouseStaysFreeAfterwards) {
  build(Ground::Flat);
  spawn({0, 2, 5});
  settle();
  in().action_press("move_forward");
  // Stick and run button are set along with the key, so the focus loss has all three kinds of held
  // input to clear.
  player->touch_move = {0.5f, 0.5f};
  player->touch_run = true;
  tree.step_ticks(10);
  tree.notify_focus(false);
  EXPECT_TRUE(player->focus_suspended);
  EXPECT_EQ(in().mouse_mode(), MouseMode::Visible);
  EXPECT_FALSE(in().is_action_pressed("move_forward"));
  EXPECT_EQ(player->touch_move, Vec2(0.0f));
  EXPECT_FALSE(player->touch_run);
  in().action_press("move_forward");  // still held somewhere: a suspended player does not move
  const Vec3 at = player->global_position();
  tree.step_ticks(10);
  EXPECT_EQ(player->global_position(), at);
  // Velocity is zero as well, so the player does not slide on when focus returns.
  EXPECT_EQ(player->velocity, Vec3(0.0f));
  click(mouse_button::LEFT);
  EXPECT_EQ(in().mouse_mode(), MouseMode::Visible) << "no capture without focus";
  // Let go before focus comes back, so the key does not start a walk in the remaining checks.
  in().action_release("move_forward");

  tree.notify_focus(true);
  EXPECT_FALSE(player->focus_suspended);
  player->set_mouse_capture(true);
  EXPECT_EQ(in().mouse_mode(), MouseMode::Visible) << "a click is still pending";
  // The second argument overrides the pending click; the plain call just above does not.
  player->set_mouse_capture(true, true);
  EXPECT_EQ(in().mouse_mode(), MouseMode::Captured) << "an explicit capture with focus";
}

TEST_F(PlayerScene, MouseLookTurnsYawAndClampsPitch) {
  build(Ground::Flat);
  spawn({0, 2, 5});
  ASSERT_EQ(in().mouse_mode(), MouseMode::Captured);
  tree.push_input(InputEvent::mouse_motion({0, 0}, {100, 0}));
  // 100 pixels to the right turn the view by 0.25 rad to the negative side, 0.0025 rad per pixel.
  EXPECT_NEAR(player->yaw, -0.25f, 1e-6f);
  tree.push_input(InputEvent::mouse_motion({0, 0}, {0, -1000}));
  // At the same rate 1000 pixels would be 2.5 rad, so the pitch stops at its upper limit.
  EXPECT_FLOAT_EQ(player->pitch, 1.0f);
  player->invert_y = true;
  tree.push_input(InputEvent::mouse_motion({0, 0}, {0, -1000}));
  // The same motion with the axis inverted goes from 1.0 down past the lower limit, which is not
  // the mirror of the upper one.
  EXPECT_FLOAT_EQ(player->pitch, -1.15f);
  EXPECT_FLOAT_EQ(player->pivot->rotation().y, player->yaw);
  tree.push_input(InputEvent::mouse_motion({0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}));
  EXPECT_TRUE(std::isfinite(player->yaw));
  in().set_mouse_mode(MouseMode::Visible);
  tree.push_input(InputEvent::mouse_motion({0, 0}, {100, 0}));
  // The unchanged -0.25 also shows that the motion with the bad value before it was dropped whole.
  EXPECT_NEAR(player->yaw, -0.25f, 1e-6f) << "no look with a free mouse";
}

TEST_F(PlayerScene, MobileModeNeverCapturesAndStartsZoomedOut) {
  // Given before the player is made, so that its set-up finds the mobile option.
  os_.set_user_arguments({"--mobile-preview"});
  build(Ground::Flat);
  spawn({0, 2, 5});
  EXPECT_TRUE(player->mobile_mode);
  EXPECT_FLOAT_EQ(player->zoom, 1.4f);
  EXPECT_EQ(in().mouse_mode(), MouseMode::Visible);
  click(mouse_button::LEFT);
  EXPECT_EQ(in().mouse_mode(), MouseMode::Visible);
  // The stick drives movement, and the lookout deck caps the pace.
  settle();
  // Negative y on the stick is forward, and full deflection without the run button walks at the
  // normal pace.
  player->touch_move = {0.0f, -1.0f};
  EXPECT_NEAR(measured_speed(), 4.5f, 0.1f);
  // Answers yes for any place, so the 3 m/s cap applies on this flat ground. It holds even with
  // the run button down.
  player->near_lookout_path = [](const Vec3&) { return true; };
  player->touch_run = true;
  EXPECT_NEAR(measured_speed(), 3.0f, 0.1f);
}

// ----------------------------------------------------------------------------------
// Network control and bad values

TEST_F(PlayerScene, NetworkControlledPlayerOnlyAnimatesAndTurns) {
  add_trimesh(main, test_support::grid_triangles(-20, 10, 20, 20, 2, [](float, float) { return -4.0f; }), "SeaFloor");
  auto p = game::make_player_scene();
  auto* np = static_cast<Player*>(p.get());
  // Set before the player joins the tree, so not even its set-up runs as a local player. That is
  // why spawn() is not used here.
  np->network_controlled = true;
  np->set_position({0, -2, 30});
  player = static_cast<Player*>(main->add_child(std::move(p)));
  player->yaw = 0.7f;
  in().action_press("move_forward");
  tree.step_ticks(30);
  EXPECT_EQ(player->global_position(), Vec3(0, -2, 30)) << "no gravity, no input";
  // The body still turns with the yaw that a remote side would supply.
  EXPECT_FLOAT_EQ(player->model->rotation().y, 0.7f);
  EXPECT_FALSE(player->is_swimming());
  tap(key::V);
  EXPECT_EQ(player->camera_mode, 2) << "camera keys still work";
}

TEST_F(PlayerScene, NonFiniteValuesNeverReachThePhysics) {
  build(Ground::Flat);
  spawn({0, 2, 5});
  settle();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Four bad values at once: velocity, view angle, stick and pace. Any of them reaching the
  // position would spread through later ticks, since arithmetic with NaN stays NaN.
  player->velocity = {nan, 0, 0};
  player->yaw = std::numeric_limits<float>::infinity();
  player->touch_move = {nan, nan};
  player->exploration_speed = nan;
  in().action_press("move_forward");
  tree.step_ticks(30);
  const Vec3 p = player->global_position();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  EXPECT_TRUE(std::isfinite(player->yaw));
  // Finite is not enough: the player must walk at the normal pace again, so the bad values were
  // replaced and not merely stopped.
  EXPECT_NEAR(measured_speed(), 4.5f, 0.1f);
}

// ----------------------------------------------------------------------------------
// A character model file, loaded by its profile's path

namespace {

// Writes a tiny character: meshes "Body", "Icosphere", "Sword", "Shield" under
// "Armature", and clips that move the armature.
void write_character(const std::string& path, const std::vector<std::pair<std::string, float>>& clips) {
  tinygltf::Model m;
  m.asset.version = "2.0";
  // Stores the bytes in a view of their own and returns the new accessor's index. The count is in
  // elements and not in floats: the nine floats of the triangle are three VEC3.
  auto add_data = [&](const void* data, std::size_t size, int type, std::size_t count) {
    tinygltf::Accessor a;
    a.bufferView = test_support::append_buffer_view(m, data, size);
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    a.type = type;
    a.count = count;
    m.accessors.push_back(a);
    return static_cast<int>(m.accessors.size() - 1);
  };
  const float tri[] = {0, 0, 0, 0.1f, 0, 0, 0, 0.1f, 0};
  tinygltf::Primitive prim;
  prim.attributes["POSITION"] = add_data(tri, sizeof tri, TINYGLTF_TYPE_VEC3, 3);
  // glTF requires bounds on vertex positions, and on key times further down. back() is the right
  // accessor just because nothing was added in between.
  m.accessors.back().minValues = {0, 0, 0};
  m.accessors.back().maxValues = {0.1, 0.1, 0};
  prim.mode = TINYGLTF_MODE_TRIANGLES;
  tinygltf::Mesh mesh;
  mesh.name = "Tri";
  mesh.primitives.push_back(prim);
  m.meshes.push_back(mesh);

  m.nodes.resize(5);
  m.nodes[0].name = "Armature";
  // Indices into the node list: 0 is the parent and 1 to 4 are the parts, which is why the loop
  // writes to i + 1.
  m.nodes[0].children = {1, 2, 3, 4};
  const char* names[] = {"Body", "Icosphere", "Sword", "Shield"};
  for (int i = 0; i < 4; ++i) {
    m.nodes[i + 1].name = names[i];
    // The four parts share one mesh; the tests tell them apart by name.
    m.nodes[i + 1].mesh = 0;
  }
  tinygltf::Scene scene;
  scene.nodes = {0};
  m.scenes.push_back(scene);
  m.defaultScene = 0;

  for (const auto& [name, length] : clips) {
    const float times[] = {0.0f, length};
    // Two VEC3 keys, from the origin to 1 m up, one for each entry in times.
    const float moves[] = {0, 0, 0, 0, 1, 0};
    tinygltf::Animation a;
    a.name = name;
    tinygltf::AnimationSampler s;
    s.input = add_data(times, sizeof times, TINYGLTF_TYPE_SCALAR, 2);
    m.accessors.back().minValues = {0.0};
    m.accessors.back().maxValues = {length};
    s.output = add_data(moves, sizeof moves, TINYGLTF_TYPE_VEC3, 2);
    a.samplers.push_back(s);
    tinygltf::AnimationChannel c;
    c.sampler = 0;
    c.target_node = 0;
    c.target_path = "translation";
    a.channels.push_back(c);
    m.animations.push_back(a);
  }
  tinygltf::TinyGLTF writer;
  // The last argument selects the binary format, which matches the .glb ending. The buffers are
  // embedded, so one file is enough.
  ASSERT_TRUE(writer.WriteGltfSceneToFile(&m, path, true, true, false, true));
}

}  // namespace

TEST_F(PlayerScene, SelectedProfileLoadsItsModelFile) {
  testing_support::TempDir dir;
  write_character(dir.str() + "/female_trailkeeper.glb", {{"Idle", 1.0f}, {"Walking_A", 1.0f}, {"Running_A", 0.8f},
                                                           {"Jump_Idle", 0.5f}, {"2H_Melee_Attack_Chop", 0.9f}});
  // A model cached by an earlier test would hide the files served here.
  clear_model_cache();
  set_data_path_resolver([&](const std::string& p) {
    const std::string folder = "assets/models/characters/";
    // rfind with position 0 tests for a prefix. The folder is swapped for the temporary one, so
    // assets/models/characters/x.glb becomes x.glb in that directory; other paths pass unchanged.
    return p.rfind(folder, 0) == 0 ? dir.str() + "/" + p.substr(folder.size()) : p;
  });
  build(Ground::Flat);
  spawn({0, 2, 5});
  // The directory holds a file for one profile, so the default one loads no animator. The pointer
  // tested below therefore comes from the selection.
  EXPECT_EQ(player->animator, nullptr) << "male_vanguard has no file here";
  ASSERT_TRUE(player->select_character("female_trailkeeper"));
  ASSERT_NE(player->animator, nullptr);
  EXPECT_EQ(player->character->scale(), Vec3(0.78f));
  EXPECT_EQ(player->character->find_child("Icosphere"), nullptr);
  EXPECT_FALSE(player->character->find_child_of<Node3D>("Sword")->visible());
  EXPECT_FALSE(player->character->find_child_of<Node3D>("Shield")->visible());
  EXPECT_EQ(player->animator->current_animation(), "Idle");
  EXPECT_TRUE(player->animator->animation_loops("Running_A"));
  player->play_action(true);
  EXPECT_EQ(player->animator->current_animation(), "2H_Melee_Attack_Chop");
  // 0.9 / 1.45 is about 0.62 s, inside the limits, so the length from the file reaches the timer
  // unchanged.
  EXPECT_NEAR(player->action_timer, 0.9f / 1.45f, 1e-5f);
  player->play_action(false);
  EXPECT_EQ(player->animator->current_animation(), "Idle") << "no sword clip: Idle";
  // The resolver refers to the local directory, so it is removed before that goes away. Clearing
  // the cache keeps this small character out of later tests.
  set_data_path_resolver(nullptr);
  clear_model_cache();
}

TEST_F(PlayerScene, CopyKeepsItsStateAndOwnsItsRig) {
  build(Ground::Flat);
  spawn({0, 2, 5});
  player->stamina = 40.0f;
  ASSERT_TRUE(player->select_character("Mage"));
  auto copy = player->duplicate();
  // Moved aside before joining the tree, so the twin does not start inside the first player.
  static_cast<Node3D*>(copy.get())->set_position({3, 2, 5});
  auto* twin = static_cast<Player*>(main->add_child(std::move(copy)));
  tree.step_tick();
  // The copied 40 plus one tick of regeneration; a fresh player would start with a full bar.
  EXPECT_FLOAT_EQ(twin->stamina, 40.0f + player->stamina_regen / 60.0f);
  EXPECT_EQ(twin->character_name, "male_arcanist");
  ASSERT_NE(twin->camera, nullptr);
  // Pointers copied as they are would still lead to the first player's nodes, so the twin's must
  // differ and lie below the twin itself.
  EXPECT_NE(twin->camera, player->camera);
  EXPECT_TRUE(twin->is_ancestor_of(twin->camera));
  EXPECT_TRUE(twin->is_ancestor_of(twin->character));
  int pivots = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (const auto& c : twin->children()) pivots += c->name() == "Pivot";
  EXPECT_EQ(pivots, 1) << "the copied rig is reused, not doubled";
  // The copied character must be replaced or reused during set-up, not joined by a second one.
  EXPECT_EQ(twin->model->child_count(), 1u);
}
