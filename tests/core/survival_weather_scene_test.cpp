// Seasons and their rain and snow, cover from them, and the pines planted from seeds.
#include <cmath>
#include <numbers>

#include "core/environment_art.h"
#include "core/tree_chopping.h"
#include "core/tree_chopping_hook.h"
#include "core/world_stream.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/image_io.h"
#include "interface/fantasy_ui.h"
#include "island/world_interaction.h"
#include "tests/core/island_fake.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Vec3;
using game::EnvironmentArt;
using game::Survival;
namespace key = engine::key;

namespace {

// The helpers reach through game(), so a test has to call start() before using them. They look up
// the current game at each call, so a test can start a new game half way through and keep using
// rain(), snow() and tint() without stale pointers.
class Weather : public SurvivalScene {
protected:
  void TearDown() override {
    // The callback is set through a free function rather than on the game, and a test may give it
    // a lambda that refers to its own locals. Those locals are gone by now, so it is cleared
    // before the base teardown can touch any trees.
    game::tree_chopping_hook::set_register(nullptr);
    SurvivalScene::TearDown();
  }
  const EnvironmentArt& art() const { return *game()->terrain(); }
  double ground(double x, double z) const { return art().height_at(x, z); }
  // Stands the player on the ground at (x, z), facing along yaw.
  void stand(double x, double z, float yaw = 0.0f) {
    // Callers give only x and z; the height is looked up here, with a 0.05 m lift so that the
    // player starts just above the surface.
    player()->set_position({static_cast<float>(x), static_cast<float>(ground(x, z)) + 0.05f, static_cast<float>(z)});
    // Speed left over from an earlier step would otherwise carry the player off the new spot.
    player()->velocity = Vec3(0);
    player()->yaw = yaw;
  }
  engine::CPUParticles3D* rain() const { return dynamic_cast<engine::CPUParticles3D*>(game()->rain); }
  engine::CPUParticles3D* snow() const { return dynamic_cast<engine::CPUParticles3D*>(game()->snow); }
  float tint() const { return game()->presentation->storm_overlay->color.a; }
  // The game takes ownership through attach(); the returned pointer is for setting roofs and
  // campfires and lasts no longer than that game.
  FakeIsland* add_island() { return game()->attach(std::make_unique<FakeIsland>()); }

  // Open, flat ground at (x, z) and at (x + 3.5, z), with no tree within 12 m: where
  // a pine may be planted, and another one beside it.
  bool plantable(double x, double z) const {
    // Flat means that the four diagonal corners 1 m out differ by at most 0.8 m in height. This is
    // stricter than the 1.3 m spread used for the steep slope below, so a spot accepted here is
    // well clear of that refusal.
    auto flat = [&](double px, double pz) {
      const double h[4] = {ground(px + 1, pz + 1), ground(px + 1, pz - 1), ground(px - 1, pz + 1), ground(px - 1, pz - 1)};
      return ground(px, pz) >= 0.0 && *std::max_element(h, h + 4) - *std::min_element(h, h + 4) <= 0.8;
    };
    // The planting test uses x, x + 3.0 and x + 3.5 in turn, so all three must be good ground.
    // Otherwise a refusal at x + 3.0 could come from the slope and not from the pine beside it.
    if (!flat(x, z) || !flat(x + 3.0, z) || !flat(x + 3.5, z)) return false;
    // Leaves out the band of ground along the cave, where planting is refused.
    if (z > -210 && z < -20 && std::abs(x) < 15) return false;
    for (const double px : {x, x + 3.0, x + 3.5})
      if (game::WorldInteraction::protected_route(nullptr, Vec3(float(px), 0, float(z)))) return false;
    for (engine::Node* n : tree_->get_nodes_in_group("choppable_trees")) {
      const Vec3 p = static_cast<engine::Node3D*>(n)->global_position();
      // The distance is measured in plan from (x, z) only. A tree just over 12 m away on the +x
      // side is still more than 8.5 m from the second spot at x + 3.5.
      if (std::hypot(p.x - x, p.z - z) < 12.0) return false;
    }
    return true;
  }
  // Scans a grid in 2 m steps, nearest z first, and returns the first match. The result has y = 0,
  // not the ground height, so callers pass its x and z to stand().
  Vec3 meadow() const {
    for (double z = -10; z > -60; z -= 2)
      for (double x = 20; x < 60; x += 2)
        if (plantable(x, z)) return {static_cast<float>(x), 0.0f, static_cast<float>(z)};
    // This marks the test as failed but does not stop it, so the caller carries on with the origin
    // and may report further failures that follow from this one.
    ADD_FAILURE() << "no open meadow";
    return Vec3(0);
  }
};

}  // namespace

TEST_F(Weather, SeasonsLastTwentyMinutes) {
  const std::pair<double, int> cases[] = {{0, 0},    {1199.9, 0}, {1200, 1}, {2400, 2},
                                          {3600, 3}, {4799, 3},   {4800, 0}, {-5, 0}};
  // Each season is 1200 s and the year wraps at 4800 s. A clock below zero gives season 0;
  // wrapping -5 round to 4795 would give season 3 instead.
  for (const auto& [clock, season] : cases) EXPECT_EQ(Survival::season_index(clock), season) << clock;
}

TEST_F(Weather, PrecipitationFollowsTheSeasonOnlyWithTheIslandLayer) {
  Survival* g = start({"--test-mode"});
  remove_island();
  // Seasons 0 and 2 rain for their first 150 s, season 3 snows for its first 480 s and season 1
  // stays clear. For example, 4079 is 479 s into winter and still snows, while 4080 is clear. The
  // last row, 8400 = 4800 + 3600, is winter in the second year.
  const std::pair<double, const char*> cases[] = {
      {0, "rain"},     {149.9, "rain"},  {150, "clear"},  {1200, "clear"}, {1300, "clear"}, {2400, "rain"},
      {2549, "rain"},  {2550, "clear"},  {3600, "snow"},  {4079, "snow"},  {4080, "clear"}, {4800, "rain"},
      {8400, "snow"}};
  for (const auto& [clock, kind] : cases) {
    g->weather_time = clock;
    EXPECT_EQ(g->precipitation_kind(), "clear") << clock << ": no island layer, no weather";
  }
  add_island();
  for (const auto& [clock, kind] : cases) {
    g->weather_time = clock;
    EXPECT_EQ(g->precipitation_kind(), kind) << clock;
  }
  // The clock still stands at 8400, in snowfall, so this also shows that seasonal snow does not
  // count as a storm.
  EXPECT_FALSE(g->storm_active());
}

TEST_F(Weather, EmittersAreBuiltIdleWithTheirLook) {
  Survival* g = start({"--test-mode"});
  // The checks below dereference both emitters, and the cast gives null for a node of another
  // type, so the test has to stop here in that case.
  ASSERT_NE(rain(), nullptr);
  ASSERT_NE(snow(), nullptr);
  EXPECT_EQ(rain()->name(), "SeasonalRain");
  EXPECT_EQ(snow()->name(), "WinterSnowfall");
  for (auto* e : {rain(), snow()}) {
    EXPECT_FALSE(e->visible());
    EXPECT_FALSE(e->emitting);
    EXPECT_EQ(e->emission_shape, engine::CPUParticles3D::EmissionShape::Box);
  }
  EXPECT_EQ(rain()->amount, 180);
  EXPECT_FLOAT_EQ(rain()->lifetime, 0.7f);
  EXPECT_EQ(rain()->emission_box_extents, Vec3(9, 0.1f, 9));
  EXPECT_EQ(rain()->direction, Vec3(0.15f, -1, 0));
  EXPECT_FLOAT_EQ(rain()->spread, 3);
  EXPECT_FLOAT_EQ(rain()->initial_velocity_min, 13);
  EXPECT_FLOAT_EQ(rain()->initial_velocity_max, 18);
  ASSERT_NE(rain()->mesh, nullptr);
  EXPECT_EQ(rain()->mesh->aabb().size, Vec3(0.015f, 0.3f, 0.015f));
  EXPECT_EQ(std::static_pointer_cast<engine::StandardMaterial>(rain()->material_override)->albedo,
            engine::color_hex("#a8bccc"));

  EXPECT_EQ(snow()->amount, 240);
  EXPECT_FLOAT_EQ(snow()->lifetime, 4.2f);
  EXPECT_EQ(snow()->emission_box_extents, Vec3(11, 0.2f, 11));
  EXPECT_EQ(snow()->direction, Vec3(0.08f, -1, 0.04f));
  EXPECT_FLOAT_EQ(snow()->spread, 22);
  EXPECT_FLOAT_EQ(snow()->initial_velocity_min, 0.75f);
  EXPECT_FLOAT_EQ(snow()->initial_velocity_max, 1.8f);
  EXPECT_EQ(snow()->gravity, Vec3(0, -0.22f, 0));
  EXPECT_FLOAT_EQ(snow()->angular_velocity_min, -40);
  EXPECT_FLOAT_EQ(snow()->angular_velocity_max, 40);
  // With no mesh set, the flake's size is given by quad_size, checked next.
  EXPECT_EQ(snow()->mesh, nullptr) << "camera-facing squares";
  EXPECT_EQ(snow()->quad_size, engine::Vec2(0.045f));
  auto flake = std::static_pointer_cast<engine::StandardMaterial>(snow()->material_override);
  EXPECT_EQ(flake->albedo, engine::color_hex("#eef7ff"));
  EXPECT_TRUE(flake->unshaded);
  EXPECT_EQ(flake->blend, engine::Material::Blend::Alpha);
  // Rain and snow come from the season clock; they are built right after the HUD.
  EXPECT_EQ(g->rain->parent(), g);
  EXPECT_FLOAT_EQ(tint(), 0);
}

TEST_F(Weather, RainAndSnowFallOnlyOutdoorsAndOutsideTheCave) {
  start({"--test-mode"});
  const Vec3 open = meadow();
  // One row of the table. place runs after the game and the island layer exist, because it moves
  // the player and may add cover around the spot where the player then stands. Its argument is
  // null in rows without the layer.
  struct Case {
    const char* where;
    double clock;
    bool island;
    std::function<void(FakeIsland*)> place;
    bool raining, snowing;
  };
  // x and z are copied into the inner lambda, since it runs long after this call has returned.
  auto at = [this](double x, double z) { return [this, x, z](FakeIsland*) { stand(x, z); }; };
  auto meadow_at = [this, open](FakeIsland*) { stand(open.x, open.z); };
  const double mouth_floor = EnvironmentArt::cave_floor(-20);
  const Case cases[] = {
      {"spring meadow", 10, true, meadow_at, true, false},
      {"spring meadow, no island layer", 10, false, meadow_at, false, false},
      {"spring after 150 s", 160, true, meadow_at, false, false},
      {"summer", 1210, true, meadow_at, false, false},
      {"autumn", 2410, true, meadow_at, true, false},
      {"winter", 3610, true, meadow_at, false, true},
      {"winter after 480 s", 4085, true, meadow_at, false, false},
      {"deep in the cave", 10, true, at(0, -60), false, false},
      {"deep in the cave, winter", 3610, true, at(0, -60), false, false},
      // Not yet the cave's cover (z above -24), but inside its passage.
      {"cave mouth", 10, true,
       [this, mouth_floor](FakeIsland*) {
         // Placed from the cave floor's height and not through stand(), which would use the
         // terrain height at this point.
         player()->set_position({0, static_cast<float>(mouth_floor) + 0.5f, -20});
       },
       false, false},
      {"under a roof", 10, true,
       [this, open](FakeIsland* i) {
         stand(open.x, open.z);
         // The roof is 1.5 m to the side and 2.5 m up, so cover does not need a roof exactly
         // overhead.
         i->roofs = {player()->global_position() + Vec3(1.5f, 2.5f, 0)};
       },
       false, false},
      {"beside a campfire", 10, true,
       [this, open](FakeIsland* i) {
         stand(open.x, open.z);
         // This row and the next sit on either side of the 3 m limit: 2.9 m gives cover, 3.2 m
         // does not.
         i->campfires = {player()->global_position() + Vec3(2.9f, 0, 0)};
       },
       false, false},
      {"near a campfire, beyond 3 m", 10, true,
       [this, open](FakeIsland* i) {
         stand(open.x, open.z);
         i->campfires = {player()->global_position() + Vec3(3.2f, 0, 0)};
       },
       true, false},
  };
  for (const Case& c : cases) {
    // A new game for each row keeps rain, tint or cover from one row out of the next. The meadow
    // was found in the first game, so the table relies on the terrain being the same in each of
    // them.
    Survival* g = start({"--test-mode"});
    if (!c.island) remove_island();
    FakeIsland* island = c.island ? add_island() : nullptr;
    c.place(island);
    g->weather_time = c.clock;
    // The emitters and the tint change in the game's update, so one tick has to pass after the
    // clock and position are set.
    ticks(1);
    // Read after the tick, because the player may have moved during it and the emitters are
    // compared with where the player is now.
    const Vec3 p = player()->global_position();
    EXPECT_EQ(rain()->visible(), c.raining) << c.where;
    EXPECT_EQ(rain()->emitting, c.raining) << c.where;
    EXPECT_EQ(snow()->visible(), c.snowing) << c.where;
    EXPECT_EQ(snow()->emitting, c.snowing) << c.where;
    EXPECT_FLOAT_EQ(tint(), c.raining ? 0.035f : c.snowing ? 0.018f : 0.0f) << c.where;
    // Checked in dry rows too: both emitters stay above the player, rain at 8 m and snow at 7 m,
    // whether or not they are emitting.
    EXPECT_NEAR(glm::distance(rain()->position(), p + Vec3(0, 8, 0)), 0, 0.05) << c.where;
    EXPECT_NEAR(glm::distance(snow()->position(), p + Vec3(0, 7, 0)), 0, 0.05) << c.where;
    if (c.raining || c.snowing) {
      // Half a second at 60 ticks a second, enough for the emitter to have particles in the air
      // and not just its flag set.
      ticks(30);
      EXPECT_GT((c.raining ? rain() : snow())->live_count(), 0) << c.where;
    }
  }
}

TEST_F(Weather, TheStarterShelterCoversWithinTwoMetres) {
  Survival* g = start({"--test-mode"});
  add_island();
  ASSERT_LT(ground(4, 8), 2.0) << "the shelter point must be reachable";
  stand(4, 8);
  g->weather_time = 10;
  ticks(1);
  EXPECT_FALSE(g->sheltered());
  EXPECT_TRUE(rain()->visible()) << "no shelter built yet";
  // Setting the flag is enough: the cover test reads it, and the next tick turns the rain off.
  g->shelter_built = true;
  ticks(1);
  EXPECT_TRUE(g->sheltered());
  EXPECT_FALSE(rain()->visible());
  EXPECT_FLOAT_EQ(tint(), 0);
  // 2.5 m from the shelter point, just outside its 2 m reach, so the rain must come back although
  // the shelter still stands.
  stand(4 + 2.5, 8);
  ticks(1);
  EXPECT_FALSE(g->sheltered());
  EXPECT_TRUE(rain()->visible());
}

TEST_F(Weather, CoverWithoutTheIslandLayerIsOnlyTheShelter) {
  Survival* g = start({"--test-mode"});
  remove_island();
  stand(0, -60);
  // No tick is needed before these checks, as sheltered() works from the player's position at the
  // time of the call.
  EXPECT_FALSE(g->sheltered()) << "the cave counts with the island layer";
  EXPECT_FALSE(g->position_is_inside_cave(player()->global_position()));
  g->shelter_built = true;
  stand(4, 8);
  EXPECT_TRUE(g->sheltered());
}

TEST_F(Weather, TheCavePassage) {
  Survival* g = start({"--test-mode"});
  add_island();
  // Takes the height relative to the cave floor at that z, so the limits below hold whatever the
  // floor's own height is there.
  auto inside = [&](double x, double y_above_floor, double z) {
    return g->position_is_inside_cave(
        {static_cast<float>(x), static_cast<float>(EnvironmentArt::cave_floor(z) + y_above_floor), static_cast<float>(z)});
  };
  // The passage reaches 1.2 m beyond the half width on each side. The checks at w - 0.01 and w +
  // 0.01 pin that edge down to a centimetre.
  const double w = EnvironmentArt::cave_half_width(-100) + 1.2;
  EXPECT_TRUE(inside(0, 1, -100));
  // Both ends, z = -18 and z = -180, belong to the passage; 0.1 m further out does not.
  EXPECT_TRUE(inside(0, 1, -18));
  EXPECT_TRUE(inside(0, 1, -180));
  EXPECT_FALSE(inside(0, 1, -17.9));
  EXPECT_FALSE(inside(0, 1, -180.1));
  EXPECT_TRUE(inside(w - 0.01, 1, -100));
  EXPECT_FALSE(inside(w + 0.01, 1, -100));
  // The height range runs from 0.2 m below the floor to 5.8 m above it, and each limit is tested
  // 0.01 m to either side.
  EXPECT_TRUE(inside(0, -0.19, -100));
  EXPECT_FALSE(inside(0, -0.21, -100));
  EXPECT_TRUE(inside(0, 5.79, -100));
  EXPECT_FALSE(inside(0, 5.81, -100));
}

TEST_F(Weather, PlantingRefusesWithoutSeedsWaterCaveOrSlope) {
  Survival* g = start({"--test-mode"});
  const Vec3 open = meadow();
  // The seed goes in 3.5 m ahead of the player and yaw 0 faces -z, so standing at z + 3.5 aims at
  // the meadow point itself. The ground there is good, which leaves the missing seeds as the
  // reason for the refusal.
  stand(open.x, open.z + 3.5, 0.0f);
  EXPECT_FALSE(g->plant_tree_seed());
  EXPECT_EQ(g->message, "Buy pine seeds from the Shop first. Plant with G on clear ground.");

  g->inventory["tree_seeds"] = 3;
  // Facing the sea from the beach.
  double z = 10;
  while (ground(0, z + 3.5) >= -0.15) z += 0.5;
  // The loop walked towards +z until the ground 3.5 m ahead dropped below -0.15, the water limit.
  // This check makes sure the shore turned up where it was expected.
  ASSERT_LT(z, 40);
  // Half a turn faces +z, so the planting spot is the underwater point the loop just found.
  stand(0, z, std::numbers::pi_v<float>);
  EXPECT_FALSE(g->plant_tree_seed());
  EXPECT_EQ(g->message, "Pine seeds need open ground outside water and caves.");
  // Inside the cave's band.
  stand(0, -60);
  EXPECT_FALSE(g->plant_tree_seed());
  EXPECT_EQ(g->message, "Pine seeds need open ground outside water and caves.");
  // On the camp's path to the cave mouth, and on the south bridge.
  for (const Vec3 on : {Vec3(0, 0, 5), Vec3(EnvironmentArt::river_center(0) - 12, 0, 2)}) {
    // A spot below -0.15 would be refused as water with a different message, so each point must be
    // dry for the route rule to be what is tested.
    ASSERT_GE(ground(on.x, on.z), -0.15);
    stand(on.x, on.z + 3.5, 0.0f);
    EXPECT_FALSE(g->plant_tree_seed());
    EXPECT_EQ(g->message, "Choose clear ground away from trails, bridges, and cave entrances.") << on.x << ", " << on.z;
  }
  // A steep slope above water.
  Vec3 steep(0);
  bool found = false;
  for (double x = -150; x < 150 && !found; x += 1)
    for (double zz = -150; zz < 40 && !found; zz += 1) {
      // The cave band and the protected routes are skipped because each has its own refusal
      // message and would hide the one for slopes.
      if (zz > -210 && zz < -20 && std::abs(x) < 12) continue;
      if (game::WorldInteraction::protected_route(nullptr, Vec3(float(x), 0, float(zz)))) continue;
      const double h[4] = {ground(x + 1, zz + 1), ground(x + 1, zz - 1), ground(x - 1, zz + 1), ground(x - 1, zz - 1)};
      // The same four corners as in plantable(), but with a spread above 1.3 m. The centre must be
      // over 0.5 m high so that the water rule cannot apply.
      if (ground(x, zz) > 0.5 && *std::max_element(h, h + 4) - *std::min_element(h, h + 4) > 1.3) {
        steep = Vec3(static_cast<float>(x), 0, static_cast<float>(zz));
        found = true;
      }
    }
  ASSERT_TRUE(found);
  stand(steep.x, steep.z + 3.5, 0.0f);
  EXPECT_FALSE(g->plant_tree_seed());
  EXPECT_EQ(g->message, "Choose a flatter patch of ground so the pine can take root.");
  // Still the 3 set above, after all the refusals made with seeds in hand.
  EXPECT_EQ(g->inventory["tree_seeds"], 3) << "refusals keep the seed";
  EXPECT_TRUE(g->planted_trees.empty());
}

TEST_F(Weather, PlantingNeedsRoomAndGrowsThePine) {
  Survival* g = start({});
  std::vector<engine::Node3D*> registered;
  // The streamed chunks' pines register as they are built; only the planted one counts here.
  game::tree_chopping_hook::set_register([&](engine::Node3D& t) {
    // Streamed chunks are told apart by ancestry. The null check comes first because the stream
    // may not exist when a tree registers.
    if (!(g->world_stream && g->world_stream->is_ancestor_of(&t))) registered.push_back(&t);
  });
  const Vec3 open = meadow();
  g->inventory["tree_seeds"] = 3;
  stand(open.x, open.z + 3.5, 0.0f);
  // The first pine goes through the key and a tick, to cover the input path; later ones call
  // plant_tree_seed() directly.
  press(key::G);
  ticks(1);
  ASSERT_EQ(g->planted_trees.size(), 1u);
  EXPECT_EQ(g->message, "Pine planted. It will grow from a sapling into a full-height tree in about 70 seconds.");
  EXPECT_EQ(g->inventory["tree_seeds"], 2);
  EXPECT_EQ(saved()["planted_trees"].size(), 1u) << "planting saves";
  game::PlantedPine& pine = g->planted_trees[0];
  EXPECT_NEAR(pine.x, open.x, 1e-4);
  EXPECT_NEAR(pine.z, open.z, 1e-4);
  EXPECT_GE(pine.angle, 0.0);
  EXPECT_LT(pine.angle, 2 * std::numbers::pi);
  EXPECT_EQ(pine.node->name(), "PlantedPine");
  EXPECT_NEAR(pine.node->position().y, ground(pine.x, pine.z), 1e-4);
  EXPECT_TRUE(pine.node->get_meta<bool>("planted_pine", false));
  EXPECT_TRUE(pine.node->is_in_group("choppable_trees"));
  // Compares the whole list, so a second registration of the same pine would fail as well.
  EXPECT_EQ(registered, std::vector<engine::Node3D*>{pine.node});
  // The random angle turns the model child, not the pine's own node.
  auto* model = pine.node->find_child_of<engine::Node3D>("BlenderTree", false);
  ASSERT_NE(model, nullptr);
  EXPECT_NEAR(model->rotation().y, pine.angle, 1e-4);

  // 3 m from it is too close; 3.5 m is room enough.
  stand(open.x + 3.0, open.z + 3.5, 0.0f);
  EXPECT_FALSE(g->plant_tree_seed());
  EXPECT_EQ(g->message, "There is not enough room to plant a pine here.");
  EXPECT_EQ(g->inventory["tree_seeds"], 2);
  stand(open.x + 3.5, open.z + 3.5, 0.0f);
  EXPECT_TRUE(g->plant_tree_seed());
  EXPECT_EQ(g->planted_trees.size(), 2u);

  // Growth stages by age; a felled pine stops ageing.
  g->planted_trees[1].node->set_meta("felled", true);
  struct Stage {
    int tick, stage;
    float scale;
  } stages[] = {{0, 0, 0.16f}, {12 * 60, 1, 0.34f}, {35 * 60, 2, 0.68f}, {70 * 60, 3, 1.12f}};
  int done = 0;
  for (const Stage& s : stages) {
    // s.tick counts from planting, so only the difference is run: 1, 720, 1380 and 2100 ticks. The
    // one extra tick takes the age just past the threshold, so rounding in the summed time steps
    // cannot leave it short.
    ticks(s.tick + 1 - done);
    done = s.tick + 1;
    game::PlantedPine& p = g->planted_trees[0];
    EXPECT_EQ(p.stage, s.stage) << s.tick;
    EXPECT_FLOAT_EQ(p.node->find_child_of<engine::Node3D>("BlenderTree", false)->scale().x, s.scale) << s.tick;
  }
  // Just before a stage's age it has not grown yet.
  game::PlantedPine& young = g->create_planted_pine(open.x - 20, open.z, 11.9, 0);
  EXPECT_EQ(young.stage, 0);
  ticks(5);
  EXPECT_EQ(young.stage, 0);
  ticks(2);
  EXPECT_EQ(young.stage, 1);
  EXPECT_EQ(g->planted_trees[0].stage, 3);
  // Exactly zero, because this pine was marked felled before any tick had run since its planting.
  EXPECT_DOUBLE_EQ(g->planted_trees[1].age, 0.0);
}

TEST_F(Weather, PinesSaveAndLoadWithTheirState) {
  Survival* g = start({"--test-mode"});
  const Vec3 open = meadow();
  g->create_planted_pine(open.x, open.z, 20.0, 1.25);
  // Felled is kept as metadata on the node, and the save has to pick it up from there.
  g->create_planted_pine(open.x + 5, open.z, 90.0, 0.5).node->set_meta("felled", true);
  g->shelter_built = true;
  g->weather_time = 3700;
  const Json doc = g->build_document();
  ASSERT_EQ(doc["planted_trees"].size(), 2u);
  EXPECT_EQ(doc["planted_trees"][0], (Json{{"x", open.x}, {"z", open.z}, {"age", 20.0}, {"angle", 1.25}, {"felled", false}}));
  EXPECT_EQ(doc["planted_trees"][1]["felled"], true);
  EXPECT_EQ(doc["shelter"], true);

  // Adds two bad entries: one with x and age beyond their limits, which must be clamped, and one
  // that is not an object, which must be skipped. Four entries therefore load as three pines.
  Json edited = doc;
  edited["planted_trees"].push_back({{"x", 5000}, {"z", open.z}, {"age", 5e6}, {"angle", 0}});
  edited["planted_trees"].push_back("not a pine");
  write_save(edited);

  g = start({"--test-mode"});
  ASSERT_TRUE(g->load_game());
  // Empties the chop record, so what it holds at the end can only come from the second load.
  game::tree_chopping::clear();
  ASSERT_TRUE(g->load_game()) << "a second load replaces the pines";
  ASSERT_EQ(g->planted_trees.size(), 3u);
  int planted_nodes = 0;
  // Counts nodes in the scene as well as list entries. Pines left over from the first load would
  // bring this to 6.
  for (engine::Node* n : tree_->get_nodes_in_group("choppable_trees"))
    planted_nodes += n->get_meta<bool>("planted_pine", false);
  EXPECT_EQ(planted_nodes, 3);
  const game::PlantedPine& first = g->planted_trees[0];
  // Exact, since no tick has run since the load. Age 20 lies between 12 and 35, hence stage 1.
  EXPECT_DOUBLE_EQ(first.age, 20.0);
  EXPECT_EQ(first.stage, 1);
  EXPECT_TRUE(first.node->visible());
  EXPECT_NEAR(first.node->position().y, ground(open.x, open.z), 1e-4);
  const game::PlantedPine& felled = g->planted_trees[1];
  EXPECT_FALSE(felled.node->visible());
  EXPECT_TRUE(felled.node->get_meta<bool>("felled", false));
  // The save holds only the felled flag; loading turns it into the full 10 hits.
  EXPECT_EQ(felled.node->get_meta<int>("hits", 0), 10);
  EXPECT_EQ(game::tree_chopping::saved_hits(),
            (std::map<std::string, int>{{game::tree_chopping::key(*felled.node), 10}}))
      << "only the felled pine is written to the chop record";
  const game::PlantedPine& clamped = g->planted_trees[2];
  EXPECT_DOUBLE_EQ(clamped.x, 1998.0);
  EXPECT_DOUBLE_EQ(clamped.age, 1'000'000.0);
  EXPECT_EQ(clamped.stage, 3);
  EXPECT_TRUE(g->shelter_built);
  EXPECT_TRUE(g->shelter->visible());
  EXPECT_DOUBLE_EQ(g->weather_time, 3700);
  // A felled pine stays felled.
  ticks(60);
  EXPECT_FALSE(g->planted_trees[1].node->visible());
  // A second of play has passed and the age has not moved from its saved value.
  EXPECT_DOUBLE_EQ(g->planted_trees[1].age, 90.0);
}
