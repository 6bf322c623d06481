// The forge: costs by rank, crafting and its refusals, the upgrade celebration, the
// home campfire forge, and the starter chapter with its card.
#include <algorithm>

#include "engine/render/cpu_particles3d.h"
#include "engine/render/image_io.h"
#include "engine/render/label3d.h"
#include "interface/fantasy_ui.h"
#include "tests/core/island_fake.h"
#include "island/progression_shop.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Vec3;
namespace key = engine::key;

namespace {

using Cost = std::vector<std::pair<std::string, int>>;

// The shop's owned swords and points, as the forge sees them.
class FakeShop : public engine::Node, public game::ProgressionBalance {
public:
  // Starts with no swords, so a test fills owned itself. A list assigned directly must be in
  // ascending order, because rank takes its last element as the highest tier.
  FakeShop() : engine::Node("FakeShop") {}
  void setup(game::Survival&) {}
  // No points to spend, so a craft that succeeds with this shop attached has been paid for in
  // ingredients alone.
  int points() const override { return 0; }
  // Answers only for "sword": owned {1, 3} gives 3, while an empty list or another kind gives 0.
  int rank(std::string_view kind) const override {
    return kind == "sword" && !owned.empty() ? owned.back() : 0;
  }
  // Adding a tier twice keeps one entry, and the sort puts the highest tier last for rank. Adding
  // 4 to {1, 3} gives {1, 3, 4}.
  void add_owned_sword(int tier) override {
    if (std::find(owned.begin(), owned.end(), tier) == owned.end()) owned.push_back(tier);
    std::sort(owned.begin(), owned.end());
  }
  std::vector<int> owned;
};

// Fixture that drives the real controller at the camp workbench, with helpers to move the player,
// hand out ingredients and find the effects a craft leaves in the scene.
class Forge : public SurvivalScene {
protected:
  // Each call replaces the whole scene tree, so pointers taken from an earlier scene (the
  // controller, a fake shop, a fake island) must not be used after it. The player ends at the
  // workbench with one tick run. Tests that check the file written by a craft or a finished
  // chapter pass an empty argument list instead of the test mode.
  game::Survival* begin(std::vector<std::string> args = {"--test-mode"}) {
    game::Survival* g = start(std::move(args));
    place(g->camp + Vec3(0, 1, 0));
    ticks(1);
    return g;
  }
  // Velocity is cleared so that a fall or walk from before the move does not carry the player away
  // from the new spot.
  void place(const Vec3& at) {
    player()->set_position(at);
    player()->velocity = Vec3(0);
  }
  // Assigns the counts instead of adding to them, so paying the same cost afterwards must leave
  // exactly 0 of each kind.
  void give(const Cost& cost) {
    for (const auto& [kind, n] : cost) game()->inventory[kind] = n;
  }
  FakeIsland* add_island() { return game()->attach(std::make_unique<FakeIsland>()); }
  // Every goal of the starter chapter met.
  void meet_goals() {
    // Sets the state directly at the smallest values the tests use: sword tier 2 and one defeated
    // raptor. A test can then undo a single goal and know that the other five still hold.
    game::Survival* g = game();
    g->quest_mined = {{"gold", true}, {"diamond", true}, {"ruby", true}};
    g->equipment["sword"] = 2;
    g->boars_defeated = 1;
    g->shelter_built = true;
  }
  // Bursts come out in child order, so a later one follows an earlier one, as the celebration test
  // expects from its indices 0 and 1.
  std::vector<engine::CPUParticles3D*> bursts() const {
    std::vector<engine::CPUParticles3D*> out;
    for (std::size_t i = 0; i < game()->child_count(); ++i)
      if (auto* b = dynamic_cast<engine::CPUParticles3D*>(game()->child(i)); b && b->name() == "Burst") out.push_back(b);
    return out;
  }
  // Null when no text floats, which is how a test sees that it has gone.
  engine::Label3D* upgrade_text() const { return game()->find_child_of<engine::Label3D>("UpgradeText", false); }
};

}  // namespace

TEST_F(Forge, EachRecipeCostsByRankAndCraftsItsResult) {
  // The cost serves twice: it is the expected answer of recipe_cost and the exact amount handed to
  // the player. The equipment entries set the rank before the cost is asked for.
  struct Case {
    const char* recipe;
    std::map<std::string, int> equipment;
    Cost cost;
    std::function<bool(game::Survival&)> result;
  };
  const Case cases[] = {
      {"pickaxe", {{"pickaxe", 3}}, {{"gold", 9}, {"diamond", 3}},
       [](game::Survival& g) { return g.equipment["pickaxe"] == 4; }},
      {"armor", {{"armor", 0}}, {{"sapphire", 2}, {"hide", 1}},
       [](game::Survival& g) { return g.equipment["armor"] == 1; }},
      {"armor", {{"armor", 1}}, {{"sapphire", 2}, {"hide", 1}},
       [](game::Survival& g) { return g.equipment["armor"] == 2; }},
      // The shop owns tiers 1 and 2 (below); the forged tier joins them and is equipped.
      {"sword", {{"sword", 2}}, {{"diamond", 4}, {"gold", 2}},
       [](game::Survival& g) {
         return g.equipment["sword"] == 3 && g.progression->owned_swords == std::vector<int>{1, 2, 3};
       }},
      {"shelter", {}, {{"wood", 5}, {"gold", 2}},
       [](game::Survival& g) { return g.shelter_built && g.shelter->visible(); }},
      {"medicine", {}, {{"herb", 2}}, [](game::Survival& g) { return g.inventory["medicine"] == 2; }},
  };
  for (const Case& c : cases) {
    game::Survival* g = begin();
    for (const auto& [k, v] : c.equipment) g->equipment[k] = v;
    g->progression->add_owned_sword(2);
    EXPECT_EQ(g->recipe_cost(c.recipe), c.cost) << c.recipe;
    give(c.cost);
    // The panel is shown directly, without a key press. Starting from an open panel gives the
    // later check meaning: a panel that was never open would also count as closed.
    g->craft_panel->close_panel();
    dynamic_cast<engine::ui::Control*>(g->craft_panel)->show();
    g->_menu_state();
    ASSERT_TRUE(g->craft(c.recipe)) << c.recipe;
    EXPECT_TRUE(c.result(*g)) << c.recipe;
    for (const auto& [kind, n] : c.cost) EXPECT_EQ(g->inventory[kind], 0) << c.recipe << " pays " << kind;
    // Every case starts a new scene, so the 5 points come from this one craft and do not add up
    // over the loop.
    EXPECT_DOUBLE_EQ(g->xp["survival"], 5.0) << c.recipe;
    EXPECT_EQ(g->message, std::string("Crafted: ") + c.recipe);
    EXPECT_FALSE(g->craft_panel->panel_open()) << c.recipe << ": the celebration closes the forge";
    EXPECT_FALSE(player()->controls_locked);
    EXPECT_DOUBLE_EQ(g->cooldown, 1.5);
  }
  EXPECT_TRUE(game()->recipe_cost("nothing").empty());
}

TEST_F(Forge, RefusalsChangeNothing) {
  game::Survival* g = begin();
  // A tier 1 sword needs 2 diamonds and 1 gold for the next tier. The gold suffices and the
  // diamond does not, so a craft that paid the gold before noticing the shortage would change the
  // inventory compared below.
  g->inventory["diamond"] = 1;
  g->inventory["gold"] = 5;
  const auto before = g->inventory;
  EXPECT_FALSE(g->craft("sword"));
  EXPECT_EQ(g->message, "Not enough resources for sword");
  EXPECT_FALSE(g->craft("medicine"));
  EXPECT_EQ(g->message, "Not enough resources for medicine");
  // An unknown recipe gets the workbench message even though the player is standing at the
  // workbench.
  EXPECT_FALSE(g->craft("hammer"));
  EXPECT_EQ(g->message, "Use the workbench at camp.");
  EXPECT_EQ(g->inventory, before);
  EXPECT_EQ(g->equipment["sword"], 1);
  EXPECT_DOUBLE_EQ(g->xp["survival"], 0.0);
  EXPECT_DOUBLE_EQ(g->cooldown, 0.0);

  // A pickaxe at rank 5 is complete: no message, nothing paid.
  g->equipment["pickaxe"] = 5;
  // Far more than any cost here, so the refusal can only come from the rank. The "before" message
  // is a marker that a silent refusal leaves in place.
  g->inventory["gold"] = 100;
  g->inventory["diamond"] = 100;
  g->tell("before");
  EXPECT_FALSE(g->craft("pickaxe"));
  EXPECT_EQ(g->message, "before");
  EXPECT_EQ(g->inventory["gold"], 100);

  g->shelter_built = true;
  // With the 100 gold left from above this covers the shelter's 5 wood and 2 gold, so only the
  // finished shelter stands in the way.
  g->inventory["wood"] = 5;
  EXPECT_FALSE(g->craft("shelter"));
  EXPECT_EQ(g->message, "Your shelter is already built.");
  EXPECT_EQ(g->inventory["wood"], 5);

  // The herbs are still too few, yet the message now names the workbench: the place is checked
  // before the ingredients.
  place(Vec3(30, 2, -5));
  ticks(1);
  EXPECT_FALSE(g->craft("medicine"));
  EXPECT_EQ(g->message, "Use the workbench at camp.");
}

TEST_F(Forge, SwordRankIsTheHighestOwnedTier) {
  game::Survival* g = begin();
  auto* shop = g->attach(std::make_unique<FakeShop>());
  shop->owned = {1, 3};
  // Equipped tier 1 and owned tier 3 differ on purpose. The rank follows the owned tier, so the
  // cost is 2 x 3 diamonds and 3 gold, and the craft equips tier 4 instead of tier 2.
  g->equipment["sword"] = 1;
  EXPECT_EQ(g->recipe_rank("sword"), 3);
  EXPECT_EQ(g->recipe_cost("sword"), (Cost{{"diamond", 6}, {"gold", 3}}));
  give({{"diamond", 6}, {"gold", 3}});
  ASSERT_TRUE(g->craft("sword"));
  EXPECT_EQ(g->equipment["sword"], 4);
  EXPECT_EQ(shop->owned, (std::vector<int>{1, 3, 4}));
  // Recipes without tiers report -1, which keeps them apart from armour at rank 0.
  EXPECT_EQ(g->recipe_rank("shelter"), -1);
  EXPECT_EQ(g->recipe_rank("medicine"), -1);
}

TEST_F(Forge, MedicineHasNoLimit) {
  game::Survival* g = begin();
  // Three crafts use 6 of the 7 herbs, and the one left over is too few for a fourth. The player
  // starts with 1 medicine, so three more make 4.
  g->inventory["herb"] = 7;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g->recipe_cost("medicine"), (Cost{{"herb", 2}}));
    EXPECT_TRUE(g->craft("medicine"));
  }
  EXPECT_EQ(g->inventory["herb"], 1);
  EXPECT_EQ(g->inventory["medicine"], 4);
  EXPECT_FALSE(g->craft("medicine"));
}

TEST_F(Forge, TheCelebrationSwingsBurstsAndFloatsItsText) {
  game::Survival* g = begin();
  FakeIsland* island = add_island();
  // The exact price of going from sword tier 1 to tier 2.
  give({{"diamond", 2}, {"gold", 1}});
  ASSERT_TRUE(g->craft("sword"));
  ASSERT_EQ(island->effects.size(), 1u);
  EXPECT_EQ(island->effects[0].text, "UPGRADED");
  EXPECT_EQ(island->effects[0].kind, "build");
  EXPECT_EQ(island->effects[0].point, player()->global_position());
  EXPECT_DOUBLE_EQ(g->swing_time, 0.35);

  engine::Label3D* text = upgrade_text();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "SWORD UPGRADED");
  EXPECT_EQ(text->font_size, 40);
  EXPECT_EQ(text->modulate, engine::color_hex("#ffd68b"));
  EXPECT_TRUE(text->billboard);
  EXPECT_TRUE(text->no_depth_test);
  const Vec3 start = player()->global_position() + Vec3(0, 2.6f, 0);
  EXPECT_EQ(text->position(), start);
  EXPECT_TRUE(bursts().empty());

  // Every action waits: E at the workbench does nothing during the cooldown.
  press(key::E);
  ticks(1);
  EXPECT_FALSE(g->craft_panel->panel_open());

  // Times count from the craft at 60 ticks per second. The tick after the key press belongs to
  // them, so 1 + 17 = 18 ticks are 0.3 s.
  ticks(17);  // 0.3 s
  ASSERT_EQ(bursts().size(), 1u);
  EXPECT_EQ(bursts()[0]->position(), g->camp + Vec3(0, 1, 0));
  // Cleared by hand so that the 0.35 read after the next 18 ticks can only come from a newly
  // started swing.
  g->swing_time = 0;
  ticks(18);  // 0.6 s: the second swing
  ASSERT_EQ(bursts().size(), 2u);
  EXPECT_NEAR(bursts()[1]->position().y, player()->global_position().y + 1.0f, 0.05f);
  EXPECT_NEAR(g->swing_time, 0.35, 1e-9);
  ticks(48);  // 1.4 s: risen
  ASSERT_NE(upgrade_text(), nullptr);
  EXPECT_NEAR(upgrade_text()->position().y, start.y + 0.8f, 1e-4);
  EXPECT_NEAR(upgrade_text()->modulate.a, 1.0f, 1e-4);
  // The text is opaque at 1.4 s and half faded at 1.6 s, so the fade ends at 1.8 s. The 13 ticks
  // that follow bring the total to 109, just past the 108 ticks of 1.8 s.
  ticks(12);  // 1.6 s: half faded
  EXPECT_NEAR(upgrade_text()->modulate.a, 0.5f, 0.03f);
  ticks(13);
  EXPECT_EQ(upgrade_text(), nullptr);
  // The cooldown has passed; the forge opens again.
  press(key::E);
  ticks(1);
  EXPECT_TRUE(g->craft_panel->panel_open());
}

TEST_F(Forge, CraftedRecipesSayCraftedAndSave) {
  game::Survival* g = begin({});
  g->inventory["herb"] = 2;
  ASSERT_TRUE(g->craft("medicine"));
  ASSERT_NE(upgrade_text(), nullptr);
  EXPECT_EQ(upgrade_text()->text, "MEDICINE CRAFTED");
  ticks(1);
  // The starting medicine plus the crafted one, read back from the save file and not from memory.
  EXPECT_EQ(saved()["inventory"]["medicine"], 2);
}

TEST_F(Forge, AVisitedLevelTwoHomeCampfireIsAForge) {
  game::Survival* g = begin();
  // Far from the camp, so the workbench cannot make at_forge true and the campfire alone decides.
  const Vec3 fire(40, 0, -40);
  place(fire + Vec3(0, 1, 0));
  ticks(1);
  // Read after the tick, so the campfire distances are measured from where the player really
  // stands.
  const Vec3 at = player()->global_position();
  FakeIsland* island = add_island();
  island->campfires = {Vec3(at.x + 3.5f, at.y, at.z)};
  struct Case {
    int level;
    bool visited;
    bool forge;
  } cases[] = {{2, true, true}, {3, true, true}, {1, true, false}, {2, false, false}};
  for (const Case& c : cases) {
    island->level = c.level;
    island->visited = c.visited;
    EXPECT_EQ(g->at_forge(), c.forge) << c.level << " " << c.visited;
  }
  island->campfires = {Vec3(at.x + 4.5f, at.y, at.z)};
  EXPECT_FALSE(g->at_forge()) << "beyond 4 m";

  // C opens the forge at the campfire; E with every goal met opens it too and does
  // not finish the chapter there.
  island->campfires = {Vec3(at.x + 1.0f, at.y, at.z)};
  island->level = 2;
  island->visited = true;
  press(key::C);
  ticks(1);
  EXPECT_TRUE(g->craft_panel->panel_open());
  press(key::C);
  ticks(1);
  meet_goals();
  press(key::E);
  ticks(1);
  EXPECT_TRUE(g->craft_panel->panel_open());
  EXPECT_FALSE(g->chapter_complete);
}

TEST_F(Forge, TheChapterFinishesAtTheWorkbenchOnlyWithEveryGoal) {
  struct Case {
    const char* missing;
    std::function<void(game::Survival&)> undo;
  };
  const Case cases[] = {
      {"gold", [](game::Survival& g) { g.quest_mined["gold"] = false; }},
      {"diamond", [](game::Survival& g) { g.quest_mined["diamond"] = false; }},
      {"ruby", [](game::Survival& g) { g.quest_mined["ruby"] = false; }},
      {"sword tier 2", [](game::Survival& g) { g.equipment["sword"] = 1; }},
      {"a raptor", [](game::Survival& g) { g.boars_defeated = 0; }},
      {"the shelter", [](game::Survival& g) { g.shelter_built = false; }},
  };
  for (const Case& c : cases) {
    game::Survival* g = begin();
    // All goals are met first and then one is undone, so a chapter that finishes anyway points to
    // that single goal.
    meet_goals();
    c.undo(*g);
    EXPECT_FALSE(g->finish_chapter()) << c.missing;
    press(key::E);
    // The card appears one tick after the chapter completes, so two ticks give a wrongly finished
    // chapter time to show it.
    ticks(2);
    EXPECT_FALSE(g->chapter_complete) << c.missing;
    EXPECT_TRUE(g->craft_panel->panel_open()) << c.missing << ": E opens the forge instead";
    EXPECT_FALSE(g->presentation->card_shown()) << c.missing;
  }
}

TEST_F(Forge, FinishingTheChapterSavesAndShowsTheCard) {
  game::Survival* g = begin({});
  meet_goals();
  // More than 3 m from the workbench the chapter does not finish.
  place(g->camp + Vec3(3.5f, 1, 0));
  ticks(1);
  EXPECT_FALSE(g->finish_chapter());

  place(g->camp + Vec3(0, 1, 0));
  ticks(1);
  press(key::E);
  ticks(1);
  EXPECT_TRUE(g->chapter_complete);
  EXPECT_FALSE(g->craft_panel->panel_open()) << "the interaction ends with the chapter";
  EXPECT_EQ(saved()["chapter_complete"], true);
  // Completion and the save came on the previous tick; the card needs this one more.
  ticks(1);
  EXPECT_TRUE(g->presentation->card_shown());
  EXPECT_TRUE(g->controls_finished);
  EXPECT_TRUE(player()->controls_locked);
  EXPECT_FALSE(g->finish_chapter()) << "once only";

  g->presentation->continue_button->press();
  ticks(1);
  EXPECT_FALSE(g->presentation->card_shown());
  press(key::E);
  ticks(1);
  EXPECT_TRUE(g->craft_panel->panel_open()) << "the next E opens the forge";

  // A load of the finished chapter shows the card again.
  g->craft_panel->close_panel();
  // The panel is closed and the menu state updated first, so the load starts from ordinary play.
  // It reads the file written when the chapter finished.
  g->_menu_state();
  ASSERT_TRUE(g->load_game());
  ticks(1);
  EXPECT_TRUE(g->presentation->card_shown());
}
