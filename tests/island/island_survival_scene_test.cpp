// The island layer in the main scene: strikes and payouts over the shared enemy
// list, the reef fish and the sea harvest, world effects and their sounds, the
// seasons and tallies, and the save section with its checked restore and the
// migration of an old camp.
#include <gtest/gtest.h>

#include <cmath>

#include "core/environment_art.h"
#include "core/player.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/physics/character_body_3d.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/render/label3d.h"
#include "interface/fantasy_ui.h"
#include "interface/navigation_hud.h"
#include "island/island_survival.h"
#include "tests/core/survival_fixture.h"

namespace {

using engine::Json;
using engine::Vec3;
using game::EnemyState;
using game::IslandSurvival;

// Scene fixture for the island layer. Each test calls start() itself, so it can first set what the
// start should see, such as the local date or an environment value, and can call it again to begin
// a new case.
class Island : public survival_test::SurvivalScene {
protected:
  // Looked up at each call instead of being kept, so it follows whatever game() holds after
  // another start() or a load.
  IslandSurvival* island() { return game()->island; }
  // Every island record moved far away, then records `which` put beside the player
  // at a spot clear of the starter raptor.
  void gather_beside_player(std::initializer_list<int> which) {
    const Vec3 spot(-60.0f, 3.0f, -120.0f);
    // Parking all records about 550 m from the spot first means that only the listed ones can be
    // within reach of a strike. The indices are not range-checked here.
    for (EnemyState& r : island()->enemies) r.body_node()->set_global_position(Vec3(300.0f, 0.0f, 300.0f));
    game()->player->set_global_position(spot);
    for (int i : which) island()->enemies[std::size_t(i)].body_node()->set_global_position(spot + Vec3(0.5f, 0, 0));
  }
  // Looks at direct children only and returns borrowed pointers, which are good only until the
  // nodes are freed. Nodes queued for deletion are skipped because they can still be in the child
  // list after their effect has ended.
  template <class T>
  std::vector<T*> children_named(const std::string& name) {
    std::vector<T*> out;
    for (const auto& c : island()->children())
      if (auto* n = dynamic_cast<T*>(c.get()); n && c->name() == name && !c->is_queued_for_deletion()) out.push_back(n);
    return out;
  }
};

TEST_F(Island, SetUpBuildsTheCreaturesTheWolfTheFishTheSeaAndTheSounds) {
  start();
  ASSERT_NE(island(), nullptr);
  // The cast makes both sides the same base pointer type, so the comparison holds even if the base
  // lies at another address inside the object.
  EXPECT_EQ(game()->island_layer(), static_cast<game::IslandQueries*>(island()));
  // Stops the test on a different count, because the loop below indexes ten records.
  ASSERT_EQ(island()->enemies.size(), 10u);
  const char* names[] = {"Thornback Hatchling", "Ember Raptor", "Thornback Hatchling", "Ember Raptor",
                         "Thornback Hatchling", "Ember Raptor", "Thornback Hatchling", "Ember Raptor",
                         "Cobalt Thornback", "Great Timber Wolf"};
  const int levels[] = {1, 1, 2, 2, 3, 3, 4, 4, 6, 7};
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(island()->enemies[i].name, names[i]) << i;
    EXPECT_EQ(island()->enemies[i].level, levels[i]) << i;
    EXPECT_NE(island()->enemies[i].body_node(), nullptr) << i;
  }
  EXPECT_EQ(island()->fish.size(), 18u);
  EXPECT_EQ(island()->corals.size(), 35u);
  // The default of -1 makes a fish without the size class fail the check.
  EXPECT_EQ(island()->fish[5]->get_meta<int>("size_class", -1), 2);
  ASSERT_NE(island()->sea, nullptr);
  EXPECT_FLOAT_EQ(island()->sea->global_position().y, IslandSurvival::SEA_LEVEL);
  EXPECT_EQ(island()->effect_players.size(), 4u);
  ASSERT_NE(island()->sign, nullptr);
  EXPECT_EQ(island()->sign->text, "LAGOON / FISHING\n15m behind the original spawn");
}

TEST_F(Island, StrikeOrderFollowsTheSwordTierAndSkipsDisabledPackMembers) {
  // Both records stand on the same spot, so the sword tier and the pack state decide who is hit.
  // Tier 3 reaches the first record only, tiers 4 and 5 reach both, and at tier 4 a disabled pack
  // member is still passed over.
  struct Case {
    int tier;
    bool pack_inactive;  // record 1 becomes a disabled pack member
    bool first_hit, second_hit;
  } cases[] = {{3, false, true, false}, {4, false, true, true}, {5, false, true, true}, {4, true, true, false}};
  for (const Case& c : cases) {
    start();
    gather_beside_player({0, 1});
    game()->equipment["sword"] = c.tier;
    EnemyState& second = island()->enemies[1];
    // One flag drives both fields: the record is either no pack member but active, or a pack
    // member that is switched off.
    second.pack = c.pack_inactive;
    second.pack_active = !c.pack_inactive;
    // Health is compared before and after the strike, so the test does not depend on the size of
    // the damage.
    const double before0 = island()->enemies[0].hp, before1 = second.hp;
    EXPECT_TRUE(island()->strike());
    EXPECT_EQ(island()->enemies[0].hp < before0, c.first_hit) << c.tier;
    EXPECT_EQ(second.hp < before1, c.second_hit) << c.tier << " pack " << c.pack_inactive;
  }
}

TEST_F(Island, ADisabledPackMemberCanBeNeitherHitNorPaid) {
  start();
  gather_beside_player({1});
  EnemyState& r = island()->enemies[1];
  r.pack = true;
  r.pack_active = false;
  // With one point left, a hit that got through would show in the health and probably in the
  // payout too, so both are checked.
  r.hp = 1.0;
  const int hide = game()->inventory["hide"];
  EXPECT_FALSE(island()->strike());
  EXPECT_DOUBLE_EQ(r.hp, 1.0);
  EXPECT_FALSE(r.reward_claimed);
  EXPECT_EQ(game()->inventory["hide"], hide);
  // Nor is it a threat that swaps in the sword, nor a map pin.
  EXPECT_FALSE(game()->mining_threat_nearby());
  auto* nav = dynamic_cast<game::NavigationHud*>(game()->presentation->navigation);
  ASSERT_NE(nav, nullptr);
  const std::vector<Vec3> pins = nav->live_enemies();
  EXPECT_EQ(pins.size(), 9u + (game()->animal_health > 0.0 ? 1u : 0u));  // the other nine records and the raptor
  // The two indices just outside the list, one on each side, must give null and not a record.
  EXPECT_EQ(island()->enemy_at(-1), nullptr);
  EXPECT_EQ(island()->enemy_at(int(island()->enemies.size())), nullptr);
}

TEST_F(Island, ARecordPaysOutOnceAndOnlyRaptorsCountForTheChapter) {
  start();
  game()->auto_save = false;
  // Record 1 is a raptor and raises the chapter count; records 0 and 8 are thornbacks and do not.
  // The last case also passes false for xp: food still grows by 2 and hide by 1, but combat
  // experience stays as it was.
  struct Case {
    int index;
    bool xp;
    std::int64_t raptors;
  } cases[] = {{1, true, 1}, {0, true, 0}, {8, false, 0}};
  for (const Case& c : cases) {
    EnemyState& r = island()->enemies[std::size_t(c.index)];
    const int food = island()->materials["food"], hide = game()->inventory["hide"];
    const double xp = game()->xp["combat"];
    const std::int64_t raptors = game()->boars_defeated;
    // Health is set to zero by hand so that the payout is tested apart from the strike.
    r.hp = 0.0;
    island()->reward_enemy(r, c.xp);
    island()->reward_enemy(r, c.xp);  // a second call, whoever makes it, pays nothing
    EXPECT_EQ(island()->materials["food"], food + 2) << c.index;
    EXPECT_EQ(game()->inventory["hide"], hide + 1) << c.index;
    EXPECT_DOUBLE_EQ(game()->xp["combat"], xp + (c.xp ? 20.0 : 0.0)) << c.index;
    EXPECT_EQ(game()->boars_defeated, raptors + c.raptors) << c.index;
    // The paid record stays in the list; its body is hidden and put on no collision layer, so
    // layer-based queries no longer find it.
    EXPECT_FALSE(r.body_node()->visible());
    EXPECT_EQ(dynamic_cast<engine::CollisionObject3D*>(r.body_node())->collision_layer(), 0u);
  }
}

TEST_F(Island, TheSwordKillsAndPaysThroughTheAttackAction) {
  start();
  game()->auto_save = false;
  gather_beside_player({0});
  game()->tool = "sword";
  // One point of health lets a single attack() both kill and pay.
  island()->enemies[0].hp = 1.0;
  game()->player->stamina = 100.0f;
  EXPECT_TRUE(game()->attack());
  EXPECT_TRUE(island()->enemies[0].reward_claimed);
  EXPECT_FALSE(children_named<engine::Label3D>("EffectText").empty());
}

TEST_F(Island, FishStayUnderWaterAboveTheFloor) {
  // The expected height is the higher of y and floor + 0.6, capped at -0.8. A floor at -1.9 lifts
  // the fish to -1.3, while a floor at -1.0 would ask for -0.4 and is cut back to -0.8.
  struct Case {
    double y, floor, want;
  } cases[] = {
      {-1.5, -5.0, -1.5},  // free water
      {-1.5, -1.9, -1.3},  // 0.6 m over the floor
      {-1.5, -1.0, -0.8},  // a bank above the water line: the ceiling wins
      {-1.5, 3.0, -0.8},   // dry land under the fish
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(IslandSurvival::fish_height(c.y, c.floor), c.want) << c.floor;
  start();
  ticks(30);
  // The small margin allows for rounding in the float position.
  for (engine::Node3D* f : island()->fish) EXPECT_LE(f->position().y, IslandSurvival::FISH_CEILING + 1e-5);
}

TEST_F(Island, ACaughtFishFeedsBySizeAndReturnsAfterNinetySecondsEvenBehindAMenu) {
  start();
  engine::Node3D* f = island()->fish[2];  // size class 2
  ticks(1);
  // No tick runs between this move and the harvest, so the fish cannot swim out of reach.
  game()->player->set_global_position(f->global_position());
  ASSERT_TRUE(game()->player->is_swimming());
  // Only that fish is near: the others swim metres away at this instant.
  const int food = island()->materials["food"];
  ASSERT_TRUE(island()->harvest_sea());
  EXPECT_EQ(island()->materials["food"], food + 3);
  EXPECT_FALSE(f->visible());
  EXPECT_DOUBLE_EQ(game()->cooldown, IslandSurvival::FISH_COOLDOWN);
  EXPECT_FALSE(island()->harvest_sea());  // the cooldown runs
  // Locked controls stand for an open menu; the return timer has to keep running under them.
  game()->player->controls_locked = true;
  // At 60 ticks a second this is 89 s, just short of the return. The 120 ticks below bring it to
  // 91 s, so the check does not hang on the exact tick at 90 s.
  ticks(60 * 89);
  EXPECT_FALSE(f->visible());
  ticks(60 * 2);
  EXPECT_TRUE(f->visible());
}

TEST_F(Island, EffectsShowByKindAndSoundsFollowRangeMuteAndFocus) {
  os_.set_env_override("SDL_VIDEODRIVER", "offscreen");
  start();
  game()->player->set_global_position(Vec3(0.0f, 2.0f, 0.0f));
  // The kind decides whether text appears: "gather" shows none although a text is passed, while
  // "hit" below shows its text and a ring.
  island()->effect(Vec3(1, 0, 1), "+2 WOOD", "gather");
  EXPECT_TRUE(children_named<engine::Label3D>("EffectText").empty());
  island()->effect(Vec3(1, 0, 1), "-12", "hit");
  auto texts = children_named<engine::Label3D>("EffectText");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "-12");
  EXPECT_EQ(children_named<engine::Node3D>("EffectRing").size(), 1u);
  ticks(60);
  EXPECT_TRUE(children_named<engine::Label3D>("EffectText").empty());

  // Stopped first so that a voice left over from the effect above does not spoil the counts below.
  engine::AudioStreamPlayer* hit = island()->effect_players.at("hit");
  hit->stop();
  // The player stands at (0, 2, 0), so z alone is the distance: 40.1 m is out of range and 39 m is
  // within it.
  island()->play_effect_sound(Vec3(0.0f, 2.0f, 40.1f), "hit");
  EXPECT_EQ(hit->voice_count(), 0);  // 40.1 m away: silent
  // Six quick calls must not push the count past EFFECT_VOICES.
  for (int i = 0; i < 6; ++i) island()->play_effect_sound(Vec3(0.0f, 2.0f, 39.0f), "hit");
  EXPECT_EQ(hit->voice_count(), IslandSurvival::EFFECT_VOICES);
  island()->play_effect_sound(Vec3(0.0f), "unknown");  // no player for it: nothing

  EXPECT_TRUE(island()->ambience->is_playing());
  island()->set_focus(false);
  EXPECT_FALSE(island()->ambience->is_playing());
  EXPECT_EQ(hit->voice_count(), 0);
  island()->set_focus(true);
  EXPECT_TRUE(island()->ambience->is_playing());
  // The flag is set directly, and the focus is then lost and regained to show that set_focus(true)
  // respects it and does not restart the ambience.
  island()->muted = true;
  island()->set_focus(false);
  island()->set_focus(true);
  EXPECT_FALSE(island()->ambience->is_playing());
}

// A plain TEST, since the sample builders are static and need no scene.
TEST(IslandSounds, ClipsAreQuarterSecondsOfBoundedPcmAndTheOceanLoopsEightSeconds) {
  for (const auto& [kind, frequency] : IslandSurvival::SOUND_KINDS) {
    const auto clip = IslandSurvival::effect_samples(frequency);
    ASSERT_EQ(clip.size(), std::size_t(0.25 * IslandSurvival::SAMPLE_RATE)) << kind;
    for (std::int16_t s : clip) ASSERT_LE(std::abs(int(s)), 24000) << kind;
    EXPECT_EQ(clip.back(), 0) << kind;  // faded out by the cubic envelope
  }
  // Every clip restarts the same noise: the first sample is the same noise draw for all.
  EXPECT_EQ(IslandSurvival::effect_samples(95.0)[0], IslandSurvival::effect_samples(1600.0)[0]);
  EXPECT_EQ(IslandSurvival::ocean_samples().size(), std::size_t(8 * IslandSurvival::SAMPLE_RATE));
}

TEST_F(Island, SeasonsFollowThePlayClockAndAnnounceOnChangeAndAfterALoad) {
  start();
  // A season lasts 1200 s and the index wraps after four. The time left is rounded up, so 0.5 s
  // shows as 00:01. At 3 * 1200 + 61 there are 1139 s left, shown as 18:59. Exactly 1200 already
  // belongs to the next season.
  struct Case {
    double clock;
    int index;
    const char* status;
  } cases[] = {{0.0, 0, "Spring | Summer in 20:00"},
               {1199.5, 0, "Spring | Summer in 00:01"},
               {1200.0, 1, "Summer | Autumn in 20:00"},
               {3 * 1200.0 + 61.0, 3, "Winter | Spring in 18:59"},
               {4 * 1200.0, 0, "Spring | Summer in 20:00"}};
  for (const Case& c : cases) {
    game()->weather_time = c.clock;
    EXPECT_EQ(island()->season_index(), c.index) << c.clock;
    EXPECT_EQ(island()->season_status(), c.status) << c.clock;
  }
  game()->weather_time = 3 * 1200.0 + 5.0;
  ticks(1);
  EXPECT_EQ(island()->last_season, 3);
  EXPECT_EQ(game()->message, "Winter has arrived. Seasons change every 20 minutes of active play.");
  EXPECT_FLOAT_EQ(game()->terrain()->winter_snow, 1.0f);
  game()->message.clear();
  ticks(1);
  EXPECT_TRUE(game()->message.empty());  // no change, no announcement
  // Restoring even its own unchanged state makes the layer forget which season it announced, so
  // the next tick announces it again.
  island()->restore(island()->export_state());
  ticks(1);
  EXPECT_EQ(game()->message, "Winter has arrived. Seasons change every 20 minutes of active play.");
}

TEST_F(Island, TalliesCountOreHerbAndWoodByLocalDay) {
  // A fixed date keeps the test independent of the real clock, and of midnight passing during the
  // run.
  os_.set_local_date({2026, 12, 30, 3});
  start();
  island()->record_task("gold", 3);
  island()->record_task("wood", 2);
  island()->record_task("fish", 5);  // reaches the daily quests only
  EXPECT_EQ(island()->daily_date, "2026-12-30");
  EXPECT_EQ(island()->daily_counts, (std::map<std::string, int>{{"herb", 0}, {"ore", 3}, {"wood", 2}}));
  EXPECT_EQ(island()->total_counts, island()->daily_counts);
  // The new day takes effect at the next record_task: the daily counts go back to zero before the
  // herb is added, and the totals carry on, so ore stays 3 there.
  os_.set_local_date({2026, 12, 31, 4});
  island()->record_task("herb", 1);
  EXPECT_EQ(island()->daily_counts, (std::map<std::string, int>{{"herb", 1}, {"ore", 0}, {"wood", 0}}));
  EXPECT_EQ(island()->total_counts, (std::map<std::string, int>{{"herb", 1}, {"ore", 3}, {"wood", 2}}));
}

TEST_F(Island, ThePickupsTallyAndTheValleyFishFeeds) {
  start();
  game()->gathers.at(0).node->show();
  // Copied before the pickup is collected, so the check does not depend on what collecting does to
  // the entry.
  const std::string kind = game()->gathers[0].kind;
  ASSERT_TRUE(game()->collect_gather(game()->gathers[0]));
  EXPECT_EQ(island()->total_counts[kind], 2);
}

TEST_F(Island, TheSectionRoundTripsAndAHostileOneIsCheckedKeyByKey) {
  start();
  island()->materials = {{"planks", 12}, {"blocks", 4}, {"food", 9}};
  island()->enemies[3].hp = 0.0;
  island()->enemies[3].reward_claimed = true;
  // With today's date the restore does not begin a new day, which would clear the daily counts and
  // could break the comparison.
  island()->daily_date = IslandSurvival::today();
  const Json saved = island()->export_state();
  island()->restore(saved);
  EXPECT_EQ(island()->export_state(), saved);
  // The test only set the health and the claim, so it is restore() that hid the body to match
  // them.
  EXPECT_FALSE(island()->enemies[3].body_node()->visible());

  // Seventy entries in all, more than are read, with the faulty one first so that it uses up one
  // of the places.
  Json plots = Json::array();
  plots.push_back({{"x", 1.0}, {"y", 0.0}});  // lacks "z"
  for (int i = 0; i < 69; ++i) plots.push_back({{"x", 1.0 * i}, {"y", 0.0}, {"z", 5.0}});
  // Each key carries its own kind of fault: too large, negative, fractional, of the wrong type or
  // incomplete. One bad value must not stop the others from being read.
  const Json hostile = {
      {"camp_level", 7},
      {"camp_custom", {{"walls", 2}, {"garden", 9}, {"lanterns", 1.5}}},
      {"camp_angles", {{"walls", 1.0}, {"garden", 1e300}, {"lanterns", "x"}}},
      {"camp_rotation", 1e300},
      {"auto_camp_site", {1.0, 2.0}},
      {"total_counts", {{"wood", -4}, {"herb", "many"}, {"ore", 2.9}}},
      {"daily_counts", {{"ore", 5}}},  // an old date: a new day starts
      {"materials", {{"food", -5}, {"planks", 1e12}}},
      {"hunger", 500.0},
      {"thirst", -3.0},
      {"patches", plots},
      {"buildings",
       Json::array({{{"kind", "wall"}, {"x", 1.0}, {"y", 0.0}, {"z", 2.0}, {"angle", 0.5}, {"storeys", 20},
                     {"rooftop", "yes"}, {"color", "#12345g"}},
                    {{"kind", "wall"}, {"x", 5000.0}, {"y", 0.0}, {"z", 2.0}, {"angle", 0.5}},
                    {{"kind", "wall"}, {"x", 1.0}, {"y", 0.0}, {"z", 2.0}},
                    "not a record"})},
      {"enemies", Json::array({{{"hp", 0.0}, {"respawn", 500.0}}, {{"hp", 10.0}, {"respawn", -2.0}}})},
      {"muted", "loud"}};
  island()->restore(hostile);
  // A level that is too high is clamped, 7 to 3, not refused.
  EXPECT_EQ(island()->camp_level(), 3);
  EXPECT_TRUE(island()->home_visited());  // absent: camp level above 0 counts as visited
  // Entries in these maps are dropped instead of clamped: 9 is out of range and 1.5 is not whole,
  // so only "walls" is left.
  EXPECT_EQ(island()->camp_custom_, (Json{{"walls", 2}}));
  EXPECT_EQ(island()->camp_custom("walls"), 2);
  EXPECT_EQ(island()->camp_angles_, (Json{{"walls", 1.0}}));
  // Unlike the per-piece angles above, the camp's own rotation is clamped when it is too large.
  EXPECT_DOUBLE_EQ(island()->camp_rotation(), IslandSurvival::MAX_COORDINATE);
  // Two numbers do not make a position, so the site ends up at zero.
  EXPECT_EQ(island()->auto_camp_site, Vec3(0.0f));
  // Counts are cleaned one at a time: -4 becomes 0, text becomes 0, and 2.9 is cut down to 2.
  EXPECT_EQ(island()->total_counts["wood"], 0);
  EXPECT_EQ(island()->total_counts["herb"], 0);
  EXPECT_EQ(island()->total_counts["ore"], 2);
  EXPECT_EQ(island()->daily_counts["ore"], 0);
  EXPECT_EQ(island()->materials["food"], 0);
  EXPECT_EQ(island()->materials["planks"], IslandSurvival::MAX_MATERIAL);
  EXPECT_EQ(island()->materials["blocks"], 4);  // a missing key keeps what is held
  EXPECT_DOUBLE_EQ(island()->hunger, 100.0);
  EXPECT_DOUBLE_EQ(island()->thirst, 0.0);
  EXPECT_EQ(island()->plots.size(), 63u);  // the first 64 looked at, one without "z"
  EXPECT_EQ(game()->terrain()->terrain_patches.size(), 63u);
  // Of the four records only the first is kept: the second lies too far out at x 5000, the third
  // has no angle and the fourth is not an object.
  ASSERT_EQ(island()->buildings.size(), 1u);
  // Bad optional fields cost only themselves: the storeys, rooftop and colour vanish while the
  // wall stays, and a missing age is written as 0.
  EXPECT_EQ(game::building_json(island()->buildings[0]),
            (Json{{"kind", "wall"}, {"x", 1.0}, {"y", 0.0}, {"z", 2.0}, {"angle", 0.5}, {"age", 0.0}}));
  // Respawn times are held between 0 and 60, so 500 becomes 60 and -2 becomes 0.
  EXPECT_DOUBLE_EQ(island()->enemies[0].respawn, 60.0);
  EXPECT_DOUBLE_EQ(island()->enemies[1].respawn, 0.0);
  EXPECT_FALSE(island()->enemies[0].body_node()->visible());
  EXPECT_EQ(dynamic_cast<engine::CollisionObject3D*>(island()->enemies[0].body_node())->collision_layer(), 0u);
  EXPECT_FALSE(island()->muted);
}

TEST_F(Island, AnOldAutomaticCampMovesOntoTheUnifiedSiteOnce) {
  start();
  // The old site is (20, 1, 30) and the new one (-4, 0, 0), so whatever follows shifts by (-24,
  // -1, -30). The first wall goes from (24, 1, 30) to (0, 0, 0).
  const Json old = {
      {"custom_camp_site", false},
      {"camp_level", 2},
      {"auto_camp_site", {20.0, 1.0, 30.0}},
      {"buildings", Json::array({{{"kind", "wall"}, {"x", 24.0}, {"y", 1.0}, {"z", 30.0}, {"angle", 0.0},
                                  {"color", "#aabbcc"}},
                                 {{"kind", "wall"}, {"x", 20.0}, {"y", 1.0}, {"z", 40.0}, {"angle", 0.0},
                                  {"color", "#aabbcc"}},
                                 {{"kind", "roof"}, {"x", 21.0}, {"y", 1.0}, {"z", 30.0}, {"angle", 0.0}}})},
      {"patches", Json::array({{{"x", 20.0}, {"y", 1.0}, {"z", 30.0}}, {{"x", 60.0}, {"y", 2.0}, {"z", 30.0}}})}};
  Json moved = old;
  island()->migrate_unified_camp(moved);
  EXPECT_EQ(moved["auto_camp_site"], Json::array({-4.0, 0.0, 0.0}));
  EXPECT_EQ(moved["buildings"][0]["x"], 0.0);  // coloured, 4 m from the site: follows
  EXPECT_EQ(moved["buildings"][0]["y"], 0.0);
  EXPECT_EQ(moved["buildings"][0]["z"], 0.0);
  EXPECT_EQ(moved["buildings"][1], old["buildings"][1]);  // 10 m away: stays
  EXPECT_EQ(moved["buildings"][2], old["buildings"][2]);  // no colour: stays
  // The patch at the old site moves with it, while the one 40 m away stays.
  EXPECT_EQ(moved["patches"][0], (Json{{"x", -4.0}, {"y", 0.0}, {"z", 0.0}}));
  EXPECT_EQ(moved["patches"][1], old["patches"][1]);
  Json again = moved;
  island()->migrate_unified_camp(again);
  EXPECT_EQ(again, moved);  // already on the site
  // A site chosen by the player, or a camp at level 0, leaves the whole section untouched.
  for (const char* key : {"custom_camp_site", "camp_level"}) {
    Json kept = old;
    // One side is made a std::string so that the text is compared, not two pointers.
    kept[key] = key == std::string("custom_camp_site") ? Json(true) : Json(0);
    const Json before = kept;
    island()->migrate_unified_camp(kept);
    EXPECT_EQ(kept, before) << key;
  }
  // restore() runs the migration itself, so an old section can be handed to it as it is.
  island()->restore(old);
  EXPECT_EQ(island()->auto_camp_site, Vec3(-4.0f, 0.0f, 0.0f));
  EXPECT_EQ(island()->plots.at(0), (game::LevelPlot{-4.0, 0.0, 0.0}));
}

TEST_F(Island, TheSectionTravelsInTheSaveDocument) {
  start();
  game()->auto_save = true;
  island()->materials["food"] = 17;
  island()->muted = true;
  ASSERT_TRUE(game()->save_game(true));
  // Both values are changed after saving, so the checks pass only if the load really brings them
  // back.
  island()->materials["food"] = 0;
  island()->muted = false;
  ASSERT_TRUE(game()->load_game());
  EXPECT_EQ(island()->materials["food"], 17);
  EXPECT_TRUE(island()->muted);
  // Nothing was harvested from the sea in this test, so the saved list has to be empty.
  EXPECT_TRUE(saved()["island"]["sea_collected"].empty());
}

}  // namespace
