// The progression shop: prices, refusals and purchases with their texts, points
// earned and what becomes affordable, the level purchase, T and P, the launcher's
// glow and the save section with hostile values.
#include <functional>

#include "engine/ui/gui.h"
#include "island/adventure_growth.h"
#include "island/island_survival.h"
#include "island/progression_shop.h"
#include "tests/core/island_fake.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Vec3;
using game::ProgressionShop;
namespace key = engine::key;

namespace {

// The table cases expect this text in the feedback line when an action leaves no line of its own
// there, whether it succeeded or was refused.
constexpr const char* kHint = "Buy to equip or use. Closed lock: more points needed.";

// Fixture for these tests. Table tests call begin() once per row, so the shop is fetched through
// game() on each use instead of being kept in a member that could point into an earlier game.
class Shop : public SurvivalScene {
protected:
  // A game that saves by itself (so purchases ask for a save), far from camp.
  game::Survival* begin() {
    game::Survival* g = start();
    g->player->set_position(Vec3(30, 2, -5));
    ticks(1);
    // A known text in the message line, set after the first frame so that nothing said during that
    // frame remains. A later "before" therefore means the action under test told the player
    // nothing.
    g->tell("before");
    return g;
  }
  ProgressionShop* shop() { return game()->progression; }
  // The game takes ownership through the unique_ptr; the returned pointer is only for looking at
  // what the fake recorded.
  FakeIsland* add_island() { return game()->attach(std::make_unique<FakeIsland>()); }
};

// What a purchase may change.
struct Outcome {
  // The result of the call itself, kept apart from the effects below because a refusal may still
  // leave texts behind.
  bool ok = false;
  int points = 0;
  std::string message = "before";
  std::string feedback = kHint;
  bool saved = false;
  std::string state;  // the owned things, as text
  // Compares all six fields, so a row also fails on a side effect it did not expect, such as a
  // refused purchase that asks for a save.
  bool operator==(const Outcome&) const = default;
};

// Lets GoogleTest print both outcomes readably when a comparison fails. It has to stay in the
// namespace of Outcome to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& o, const Outcome& s) {
  return o << "{" << s.ok << " " << s.points << " \"" << s.message << "\" \"" << s.feedback << "\" saved " << s.saved
           << " [" << s.state << "]}";
}

// Flattens what the player owns into one line, so that a row can state its expected change as a
// text replacement. Sword tiers are joined without a separator: tiers 1 and 3 read "swords 13",
// which is unambiguous while tiers have one digit. A new kind of goods has to be added here before
// the table can notice a change in it.
std::string owned(const game::Survival& g) {
  const ProgressionShop& s = *g.progression;
  std::string swords;
  for (int t : s.owned_swords) swords += std::to_string(t);
  return "swords " + swords + " sword " + std::to_string(g.equipment.at("sword")) + " tool " + g.tool + " armor " +
         std::to_string(g.equipment.at("armor")) + " suit " + std::to_string(s.suit) + " combat " +
         std::to_string(s.skills.at("combat")) + " construction " + std::to_string(s.skills.at("construction")) +
         " seeds " + std::to_string(g.inventory.at("tree_seeds"));
}

}  // namespace

TEST_F(Shop, PricesRefusalsAndPurchasesWithTheirTexts) {
  // The state of a new game. It has to match the wording and order of owned() exactly, since the
  // two are compared as strings.
  const std::string fresh = "swords 1 sword 1 tool pickaxe armor 0 suit 0 combat 0 construction 0 seeds 0";
  // Returns a copy with the first match of `from` replaced. Searching "sword 1" skips "swords 1"
  // because of the "s", so the owned list and the equipped tier can be changed separately. A
  // `from` that is absent makes replace() throw std::out_of_range, so a misspelt row does not pass
  // unnoticed. Nested calls apply from the inside out.
  auto with = [](std::string s, const std::string& from, const std::string& to) {
    return s.replace(s.find(from), from.size(), to);
  };
  struct Case {
    const char* what;
    int points;
    // May be null when the new game needs no changes. It runs after the points are set, so it
    // could still override them.
    std::function<void(game::Survival&)> prepare;
    std::function<bool(ProgressionShop&)> act;
    Outcome expected;
  };
  // Armour tier 1 costs 20, so with 0 points all 20 are missing. buy() puts this refusal in both
  // the message and the feedback line.
  const std::string need20 = "Need 20 more points. Gather precious gems; diamonds are worth the most.";
  const std::string highest = "You already own the highest tier.";
  // The rows also fix where a refusal is shown. Short of points, buy() for armour or combat fills
  // message and feedback, buy_sword() and the level request only feedback, and pine seeds neither.
  // Swords cost 20 per tier in the rows here: 40 for tier 2, 60 for tier 3, and tier 3 can be
  // bought without tier 2. With tiers 1 and 5 owned, buy("sword") refuses instead of filling the
  // gap, so the next tier is counted from the highest owned one.
  const Case cases[] = {
      {"armour with nothing", 0, nullptr, [](ProgressionShop& s) { return s.buy("armor"); },
       {false, 0, need20, need20, false, fresh}},
      {"armour tier 1", 25, nullptr, [](ProgressionShop& s) { return s.buy("armor"); },
       {true, 5, "before", kHint, true, with(fresh, "armor 0", "armor 1")}},
      {"armour at the last tier", 500, [](game::Survival& g) { g.equipment["armor"] = 5; },
       [](ProgressionShop& s) { return s.buy("armor"); },
       {false, 500, highest, highest, false, with(fresh, "armor 0", "armor 5")}},
      {"combat tier 2 costs 60", 100, [](game::Survival& g) { g.progression->skills["combat"] = 1; },
       [](ProgressionShop& s) { return s.buy("combat"); },
       {true, 40, "before", kHint, true, with(fresh, "combat 0", "combat 2")}},
      {"combat short by 1", 59, [](game::Survival& g) { g.progression->skills["combat"] = 1; },
       [](ProgressionShop& s) { return s.buy("combat"); },
       {false, 59, "Need 1 more points. Gather precious gems; diamonds are worth the most.",
        "Need 1 more points. Gather precious gems; diamonds are worth the most.", false,
        with(fresh, "combat 0", "combat 1")}},
      {"construction once", 30, nullptr, [](ProgressionShop& s) { return s.buy("construction"); },
       {true, 0, "before", kHint, true, with(fresh, "construction 0", "construction 1")}},
      {"construction twice", 90, [](game::Survival& g) { g.progression->skills["construction"] = 1; },
       [](ProgressionShop& s) { return s.buy("construction"); },
       {false, 90, highest, highest, false, with(fresh, "construction 0", "construction 1")}},
      {"suit tier 1", 20, nullptr, [](ProgressionShop& s) { return s.buy("suit"); },
       {true, 0, "before", kHint, true, with(fresh, "suit 0", "suit 1")}},
      {"survival is never sold", 500, nullptr, [](ProgressionShop& s) { return s.buy("survival"); },
       {false, 500, "before", kHint, false, fresh}},
      {"an unknown kind", 500, nullptr, [](ProgressionShop& s) { return s.buy("pickaxe"); },
       {false, 500, "before", kHint, false, fresh}},
      {"sword tier 3 while owning 1", 60, nullptr, [](ProgressionShop& s) { return s.buy_sword(3); },
       {true, 0, "Equipped Iron Vanguard.", "Equipped Iron Vanguard.", true,
        with(with(with(fresh, "swords 1", "swords 13"), "sword 1", "sword 3"), "tool pickaxe", "tool sword")}},
      {"sword tier 2 short by 10", 30, nullptr, [](ProgressionShop& s) { return s.buy_sword(2); },
       {false, 30, "before", "Need 10 more points. Gather precious gems; diamonds are worth the most.", false, fresh}},
      {"sword tier 6", 500, nullptr, [](ProgressionShop& s) { return s.buy_sword(6); },
       {false, 500, "before", kHint, false, fresh}},
      {"buy(sword) past tier 5", 500, [](game::Survival& g) { g.progression->add_owned_sword(5); },
       [](ProgressionShop& s) { return s.buy("sword"); },
       {false, 500, "before", kHint, false, with(fresh, "swords 1", "swords 15")}},
      {"buy(sword) takes the next tier", 40, nullptr, [](ProgressionShop& s) { return s.buy("sword"); },
       {true, 0, "Equipped Copper Guard.", "Equipped Copper Guard.", true,
        with(with(with(fresh, "swords 1", "swords 12"), "sword 1", "sword 2"), "tool pickaxe", "tool sword")}},
      {"an owned tier is equipped for free", 5, [](game::Survival& g) { g.progression->add_owned_sword(4); },
       [](ProgressionShop& s) { return s.buy_sword(1); },
       {true, 5, "Equipped Traveler. Press T to cycle owned swords.",
        "Equipped Traveler. Press T to cycle owned swords.", true,
        with(with(fresh, "swords 1", "swords 14"), "tool pickaxe", "tool sword")}},
      {"equip a tier not owned", 500, nullptr, [](ProgressionShop& s) { return s.equip_sword(2); },
       {false, 500, "before", kHint, false, fresh}},
      {"pine seeds", 12, nullptr, [](ProgressionShop& s) { return s.buy_tree_seeds(); },
       {true, 0, "before", "Bought 3 pine seeds. Press G on suitable open ground to plant one.", true,
        with(fresh, "seeds 0", "seeds 3")}},
      {"pine seeds short", 11, nullptr, [](ProgressionShop& s) { return s.buy_tree_seeds(); },
       {false, 11, "before", kHint, false, fresh}},
      {"planks without the island", 50,
       [](game::Survival& g) {
         // The node is freed before the pointer is cleared, as the pointer is what reaches it.
         // Clearing it then matters as much: the shop must see null, not the address of a freed
         // island, and refuse without taking the 50 points.
         if (g.island) g.island->free_now();
         g.island = nullptr;
       },
       [](ProgressionShop& s) { return s.buy_material("planks"); },
       {false, 50, "before", kHint, false, fresh}},
      {"a level short", 50, nullptr,
       [](ProgressionShop& s) {
         // The request itself only leads to a dialog, so the row takes the dialog's visibility as
         // its result. Level 2 costs 100, and with 50 points the dialog stays closed and the
         // feedback names the missing 50.
         s.request_character_level();
         return s.level_dialog->is_visible();
       },
       {false, 50, "before", "Need 50 more points. Gather precious gems, defeat enemies or claim rewards.", false,
        fresh}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new start for each row, so that purchases and prepared tiers do not carry over into the
    // next one.
    game::Survival* g = begin();
    shop()->points_value = c.points;
    if (c.prepare) c.prepare(*g);
    // Points and tiers were written straight into the fields, so the shop's display is brought up
    // to date before the action.
    shop()->refresh();
    const bool ok = c.act(*shop());
    // Built after the action has returned, so the fields show its effects. save_pending() tells
    // that a save was asked for, not that one was written.
    const Outcome got{ok, shop()->points_value, g->message, shop()->feedback, g->save_pending(), owned(*g)};
    EXPECT_EQ(got, c.expected);
    // The visible label must agree with the stored text on refusals as well as on purchases.
    EXPECT_EQ(shop()->feedback_label->text(), shop()->feedback);
  }
}

TEST_F(Shop, MaterialsGoToTheIslandAndOnlyPlanksAndBlocksAreSold) {
  game::Survival* g = begin();
  FakeIsland* island = add_island();
  // The two packs cost 10 together: 11 - 10 leaves 1, too little for a second pack of blocks.
  shop()->points_value = 11;
  EXPECT_TRUE(shop()->buy_material("planks"));
  EXPECT_TRUE(shop()->buy_material("blocks"));
  EXPECT_FALSE(shop()->buy_material("blocks")) << "1 point left";
  EXPECT_FALSE(shop()->buy_material("food"));
  EXPECT_EQ(shop()->points_value, 1);
  // One pack of each was paid for and each holds 4 pieces; the refused calls must have added
  // nothing.
  EXPECT_EQ(island->materials, (std::map<std::string, int>{{"blocks", 4}, {"planks", 4}}));
  EXPECT_EQ(g->message, "before");
}

TEST_F(Shop, TheLevelPurchaseConfirmsRaisesTheLevelAndAnnouncesIt) {
  game::Survival* g = begin();
  // Bought levels come on top of the starting level: 1 + 6 = 7. The price is 100 times the current
  // level, hence 700 here and 800 after the purchase.
  g->adventure->purchased_levels = 6;
  ticks(1);
  EXPECT_EQ(g->player_level(), 7);
  EXPECT_EQ(shop()->character_level_price(), 700);
  // Enough for one purchase but not for two: 750 - 700 = 50, while the next level costs 800.
  shop()->points_value = 750;
  shop()->request_character_level();
  ASSERT_TRUE(shop()->level_dialog->is_visible());
  EXPECT_EQ(shop()->level_dialog->title(), "Instant Character Level-Up");
  EXPECT_EQ(shop()->level_dialog->text(),
            "Spend 700 points to instantly raise your character from level 7 to level 8? This purchase cannot be "
            "refunded.");
  EXPECT_EQ(shop()->level_dialog->ok_button()->text(), "BUY LEVEL");
  EXPECT_EQ(shop()->level_dialog->cancel_button()->text(), "CANCEL");
  // Accepting the dialog is what carries out the purchase. The balance of 50 afterwards shows that
  // request and confirmation together charge the price once.
  shop()->level_dialog->confirm();
  EXPECT_EQ(g->player_level(), 8);
  EXPECT_EQ(shop()->points_value, 50);
  EXPECT_EQ(shop()->character_level_price(), 800);
  EXPECT_EQ(g->message, "Character level increased to 8.");
  EXPECT_EQ(shop()->feedback, "Character level 8 purchased. Your progress is saved.");
  EXPECT_EQ(g->adventure->level_notice, "LEVEL UP!  Level 8");
  EXPECT_DOUBLE_EQ(g->adventure->level_notice_time, 4.0);
  EXPECT_TRUE(g->save_pending());
  // Accepting again with too few points.
  EXPECT_FALSE(shop()->buy_character_level());
  // buy_character_level() checks the balance itself, without relying on the check made before the
  // dialog opens, and refuses with a text of its own.
  EXPECT_EQ(shop()->feedback, "Not enough points for a character level-up.");
  EXPECT_EQ(g->player_level(), 8);
}

TEST_F(Shop, EarningPaysByKindAndAnnouncesOnlyWhatBecameAffordable) {
  game::Survival* g = begin();
  FakeIsland* island = add_island();
  // A diamond pays 13 points, so three take the balance from 0 to 39. The announcement lists what
  // that step brought within reach; the tier 2 sword at 40 is still one point away.
  shop()->earn("diamond", 3);
  EXPECT_EQ(shop()->points_value, 39);
  EXPECT_EQ(g->message,
            "You can now afford: Armor tier 1, Suit tier 1, Combat tier 1, Mining tier 1, Stamina tier 1, "
            "Construction unlock, Planks x4, Blocks x4, Pine seeds x3");
  // Gold pays 8: the step from 39 to 47 crosses 40, so only the tier 2 sword is new and the goods
  // announced before are not repeated.
  shop()->earn("gold", 1);
  EXPECT_EQ(shop()->points_value, 47);
  EXPECT_EQ(g->message, "You can now afford: Copper Guard Sword");
  g->tell("quiet");
  // Wood pays 1 each. No price lies between 47 and 49, so the earlier message must stay.
  shop()->earn("wood", 2);
  EXPECT_EQ(shop()->points_value, 49);
  EXPECT_EQ(g->message, "quiet") << "nothing new";
  shop()->earn("ruby", 1);
  shop()->earn("sapphire", 1);
  shop()->earn("jade", 1);
  EXPECT_EQ(shop()->points_value, 80);
  // Each earning is also passed on to the island with its kind and amount, in the order it
  // happened, even when nothing was announced.
  EXPECT_EQ(island->tasks, (std::vector<std::pair<std::string, int>>{
                               {"diamond", 3}, {"gold", 1}, {"wood", 2}, {"ruby", 1}, {"sapphire", 1}, {"jade", 1}}));
  // Past the cap nothing wraps.
  shop()->points_value = ProgressionShop::MAX_POINTS - 5;
  // 1000 diamonds are worth 13,000 points, far more than the 5 left below the cap, so the balance
  // stops at the cap.
  shop()->earn("diamond", 1000);
  EXPECT_EQ(shop()->points_value, ProgressionShop::MAX_POINTS);
}

TEST_F(Shop, TheLauncherGlowsForSwordsAndLevelsButNotForMaterials) {
  game::Survival* g = begin();
  add_island();
  struct Case {
    const char* what;
    std::function<void(game::Survival&)> prepare;
    int points;
    bool glows;
  };
  // Raises tiers, skills and gear to their limits so that only the character level and the
  // materials are left to buy. Sword tiers start at 2 because a new game already owns tier 1. With
  // 99 points planks are affordable but the level is not, which shows that materials do not light
  // the launcher.
  auto own_everything = [](game::Survival& g) {
    for (int t = 2; t <= 5; ++t) g.progression->add_owned_sword(t);
    g.equipment["armor"] = 5;
    g.progression->suit = 5;
    for (const char* s : {"combat", "mining", "stamina"}) g.progression->skills[s] = 5;
    g.progression->skills["construction"] = 1;
    for (const char* f : {"boots", "charm", "glider", "bow"}) g.adventure->gear[f] = true;
  };
  const Case cases[] = {
      {"nothing covered", own_everything, 99, false},
      {"only planks covered", own_everything, 5, false},
      {"the level covered", own_everything, 100, true},
      {"a sword tier covered",
       [&](game::Survival& g) {
         own_everything(g);
         // The list is replaced outright because own_everything() has already added tier 4. The
         // glow must find this gap below the highest owned tier, although buy("sword") would not
         // sell it.
         g.progression->owned_swords = {1, 2, 3, 5};  // tier 4 costs 80
       },
       99, true},
      {"armour covered on a fresh game", nullptr, 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g = begin();
    // The fake belongs to the game it was attached to, so the game begun for this row needs one of
    // its own.
    add_island();
    if (c.prepare) c.prepare(*g);
    shop()->points_value = c.points;
    EXPECT_EQ(shop()->has_affordable_item(), c.glows);
    // has_affordable_item() answers from the current values at once; the launcher's flag is only
    // expected to follow after a frame.
    ticks(1);
    EXPECT_EQ(shop()->launcher->affordable, c.glows);
  }
}

TEST_F(Shop, TCyclesOwnedSwordsPTogglesThePanelAndEscapeClosesIt) {
  game::Survival* g = begin();
  // With one sword owned there is nothing to cycle to, but T still swaps the pickaxe for the sword
  // in hand.
  press(key::T);
  ticks(1);
  EXPECT_EQ(g->message, "Equipped Traveler. Press T to cycle owned swords.");
  EXPECT_EQ(g->tool, "sword");
  shop()->add_owned_sword(3);
  shop()->add_owned_sword(5);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    press(key::T);
    // One frame per press, so that each key press is handled on its own and not merged with the
    // next.
    ticks(1);
    seen.push_back(g->equipment["sword"]);
  }
  // With 1, 3 and 5 owned and 1 equipped, T moves up through the owned tiers and wraps around: 3,
  // 5, 1, then 3 again.
  EXPECT_EQ(seen, (std::vector<int>{3, 5, 1, 3}));
  g->equipment["sword"] = 2;  // not owned: T goes to the first owned
  press(key::T);
  ticks(1);
  EXPECT_EQ(g->equipment["sword"], 1);

  press(key::P);
  ticks(1);
  ASSERT_TRUE(shop()->panel_open());
  EXPECT_TRUE(g->player->controls_locked);
  EXPECT_FALSE(shop()->launcher->is_visible()) << "the launcher hides under a menu";
  press(key::T);
  ticks(1);
  // Tier 3 is owned, so a T that got through would have equipped it; staying at 1 proves the key
  // was ignored.
  EXPECT_EQ(g->equipment["sword"], 1) << "T waits while a menu is open";
  press(key::ESCAPE);
  ticks(1);
  EXPECT_FALSE(shop()->panel_open());
  EXPECT_FALSE(g->player->controls_locked);
  press(key::P);
  ticks(1);
  press(key::P);
  ticks(1);
  EXPECT_FALSE(shop()->panel_open());
  // Another menu holds the lock: P opens nothing over it.
  press(key::I);
  ticks(1);
  press(key::P);
  ticks(1);
  EXPECT_FALSE(shop()->panel_open());
}

TEST_F(Shop, TheOpenPanelFollowsTheBalanceAndItsCardsReadTheirState) {
  game::Survival* g = begin();
  shop()->toggle();
  ASSERT_TRUE(shop()->panel_open());
  // Searches the whole panel by name on each use, so the test holds no button pointer while the
  // cards are being refreshed.
  auto button = [&](const char* name) { return shop()->panel->find_child_of<engine::ui::Button>(name, true); };
  EXPECT_EQ(shop()->balance_label->text(), "YOUR BALANCE: 0 ADVENTURE POINTS");
  // The first line gives what is still missing and the second the full price. They are equal here
  // because the balance is 0.
  EXPECT_EQ(button("CharacterLevelAction")->text(), "NEED 100 MORE\n100 total");
  EXPECT_TRUE(button("CharacterLevelAction")->is_disabled());
  EXPECT_EQ(button("SwordAction1")->text(), "EQUIPPED");
  EXPECT_EQ(button("SwordAction2")->text(), "NEED 40 MORE\nPrice: 40");
  EXPECT_EQ(button("Gear_boots")->text(), "Trail boots: +15% movement\nLOCKED \u2014 need 60 more points");
  // Another module pays points: the next frame shows them.
  shop()->points_value = 120;
  // No refresh() is called after the balance was written, so the open panel has to notice the
  // change by itself.
  ticks(1);
  EXPECT_EQ(shop()->balance_label->text(), "YOUR BALANCE: 120 ADVENTURE POINTS");
  EXPECT_EQ(button("CharacterLevelAction")->text(), "BUY LEVEL\n100 points");
  EXPECT_EQ(button("SwordAction2")->text(), "BUY\n40 points");
  EXPECT_EQ(button("Buy_armor")->text(), "BUY\n20 points");
  EXPECT_EQ(button("Gear_boots")->text(), "Trail boots: +15% movement\nBUY \u2014 60 points");
  // Goes through the button's own handler. The sword is equipped and both cards reworded within
  // the press, with no frame in between.
  button("SwordAction2")->press();
  EXPECT_EQ(g->equipment["sword"], 2);
  EXPECT_EQ(button("SwordAction2")->text(), "EQUIPPED");
  EXPECT_EQ(button("SwordAction1")->text(), "EQUIP");
  // At the last tier the armour card keeps the last title instead of reading past the table.
  g->equipment["armor"] = 5;
  // The tier was written directly, so the redraw is asked for here instead of waiting for a frame.
  shop()->refresh();
  auto* card = shop()->panel->find_child_of<engine::ui::Control>("Card_armor", true);
  ASSERT_NE(card, nullptr);
  auto* name = card->find_child_of<engine::ui::Label>("Label", true);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "Royal Titan Armor");
  EXPECT_EQ(button("Buy_armor")->text(), "MAX TIER");
  EXPECT_TRUE(button("Buy_armor")->is_disabled());
  g->progression->skills["construction"] = 1;
  shop()->refresh();
  // Construction is a single unlock without tiers, so a bought one reads "OWNED" where armour
  // reads "MAX TIER".
  EXPECT_EQ(button("Buy_construction")->text(), "OWNED");
  button("CloseMenu")->press();
  EXPECT_FALSE(shop()->panel_open());
}

TEST_F(Shop, TheSectionLoadsClampedAndHostileValuesCountAsMissing) {
  struct Case {
    const char* what;
    Json section;
    int equipped;
    std::vector<int> swords;
    int sword_after;
    int points;
  };
  // In the first row the repeated 3 is kept once, 9 is clamped to 5 and tier 1 is added though the
  // list lacks it: 1, 3, 5. Without a usable list the tiers up to the equipped one count as owned,
  // so 3 gives 1, 2, 3. An equipped tier missing from a usable list falls back to 1. In the last
  // row 2.9 is cut to 2, and the string "4" does not grant tier 4.
  const Case cases[] = {
      {"duplicates and tiers past 5", {{"owned_swords", {3, 3, 9}}}, 3, {1, 3, 5}, 3, 0},
      {"no list: tiers up to the equipped", Json::object(), 3, {1, 2, 3}, 3, 0},
      {"the equipped tier not owned", {{"owned_swords", {1, 2}}}, 4, {1, 2}, 1, 0},
      {"negative points", {{"points", -5}}, 1, {1}, 1, 0},
      {"points past the cap", {{"points", 12'000'000}}, 1, {1}, 1, 9'999'999},
      {"wrong types everywhere",
       {{"owned_swords", "many"},
        {"points", "lots"},
        {"skills", {1, 2}},
        {"suit", {{"tier", 3}}},
        {"health_credit", "full"},
        {"tree_hits", 5}},
       2,
       {1, 2},
       2,
       0},
      {"strings inside the list", {{"owned_swords", {"4", nullptr, 2.9, true}}}, 1, {1, 2}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game::Survival* g = begin();
    // Values unlike the defaults, so that a reset can be told from a field left alone. No section
    // in the table has a usable suit, credit or skills: suit and credit must drop to 0 while
    // mining keeps its 3.
    shop()->skills["mining"] = 3;
    shop()->suit = 2;
    g->health_recovery.credit = 5;
    // Has to be set before restore(), which reads the equipped tier to fill in a missing list and
    // may correct it.
    g->equipment["sword"] = c.equipped;
    shop()->restore(c.section);
    EXPECT_EQ(shop()->owned_swords, c.swords);
    EXPECT_EQ(g->equipment["sword"], c.sword_after);
    EXPECT_EQ(shop()->points_value, c.points);
    EXPECT_EQ(shop()->suit, 0);
    EXPECT_EQ(shop()->skills["mining"], 3) << "skills that are not a dictionary stay as they are";
    EXPECT_DOUBLE_EQ(g->health_recovery.credit, 0.0);
  }
  game::Survival* g = begin();
  // Here the types mostly fit and the ranges do not. Tiers are held to 0 to 5, so combat 9 becomes
  // 5, mining -2 becomes 0 and suit 7 becomes 5; the credit of 40 is held to 10. The unreadable
  // stamina counts as 0.
  shop()->restore({{"skills", {{"combat", 9}, {"mining", -2}, {"stamina", "x"}}}, {"suit", 7}, {"health_credit", 40}});
  EXPECT_EQ(shop()->skills, (std::map<std::string, int, std::less<>>{
                                {"combat", 5}, {"construction", 0}, {"mining", 0}, {"stamina", 0}, {"survival", 0}}));
  EXPECT_EQ(shop()->suit, 5);
  EXPECT_DOUBLE_EQ(g->health_recovery.credit, 10.0);
  // The skill's own level 1 plus the 5 bought tiers.
  EXPECT_EQ(g->level("combat"), 6) << "bought points add to the skill's level";

  // A whole document whose section is not even an object loads with the defaults.
  Json doc = g->build_document();
  // The rest of the document comes from build_document() and stays valid, so the load can succeed
  // and only this section falls back to its defaults.
  doc["progression"] = "broken";
  write_save(doc);
  ASSERT_TRUE(g->load_game());
  // With no list to read, ownership follows the equipped sword, which is tier 1 in this game.
  EXPECT_EQ(shop()->owned_swords, (std::vector<int>{1}));
  EXPECT_EQ(shop()->points_value, 0);
}

TEST_F(Shop, TheSectionTravelsWithTheCreditAndTheChops) {
  game::Survival* g = begin();
  shop()->points_value = 321;
  // Owning a tier does not equip it, so the list must be saved by itself and not derived from the
  // sword in hand.
  shop()->add_owned_sword(4);
  shop()->suit = 2;
  shop()->skills["stamina"] = 4;
  g->health_recovery.credit = 3.5;
  ASSERT_TRUE(g->save_game());
  const Json section = saved()["progression"];
  EXPECT_EQ(section["owned_swords"], Json::array({1, 4}));
  EXPECT_EQ(section["points"], 321);
  EXPECT_EQ(section["health_credit"], 3.5);
  // No tree was chopped, yet the entry is written as an object, the type that loading expects.
  EXPECT_TRUE(section["tree_hits"].is_object());
  // A new start picks up the save written above without a call to load_game(). The old pointer is
  // replaced as well, since the checks are meant for the new game.
  g = start();
  EXPECT_EQ(shop()->points_value, 321);
  EXPECT_EQ(shop()->owned_swords, (std::vector<int>{1, 4}));
  EXPECT_EQ(shop()->suit, 2);
  EXPECT_EQ(shop()->skills["stamina"], 4);
  EXPECT_DOUBLE_EQ(g->health_recovery.credit, 3.5);
}

TEST_F(Shop, TheOutfitShowsTheOwnedArmourAndSuitAndFollowsTheirTiers) {
  game::Survival* g = begin();
  // Looked up again on each use because a rebuild replaces the node, which would leave a stored
  // pointer dangling.
  auto outfit = [&] { return g->player->find_child_of<engine::Node3D>("OutfitVisual", false); };
  ASSERT_NE(outfit(), nullptr);
  EXPECT_EQ(outfit()->child_count(), 0u) << "nothing owned, nothing worn";
  g->equipment["armor"] = 1;
  ticks(1);
  ASSERT_NE(outfit(), nullptr);
  // Chest, two hip guards, two shoulder guards; ellipsoids at the low tiers.
  EXPECT_EQ(outfit()->child_count(), 5u);
  // The name of a piece tells its shape, which is how the test sees the change from rounded to
  // boxy armour at tier 4.
  EXPECT_EQ(outfit()->child(0)->name(), "SpherePiece");
  g->equipment["armor"] = 4;
  shop()->suit = 2;
  ticks(2);
  // Tier 4: two spikes per shoulder; the suit adds its back panel.
  EXPECT_EQ(outfit()->child_count(), 5u + 4u + 1u);
  EXPECT_EQ(outfit()->child(0)->name(), "BoxPiece");
  // It turns with the model and hides in the first-person view.
  g->player->model->set_rotation_y(1.25f);
  ticks(1);
  EXPECT_FLOAT_EQ(outfit()->rotation().y, 1.25f);
  g->player->camera_mode = 0;
  ticks(1);
  EXPECT_FALSE(outfit()->visible());
  // A cleared signature forces one rebuild.
  const engine::ObjectId before = outfit()->id();
  shop()->signature.clear();
  ticks(2);
  EXPECT_NE(outfit()->id(), before);
  EXPECT_FALSE(engine::object_db::is_alive(before));
}

TEST_F(Shop, ThePointsChipOpensTheShop) {
  game::Survival* g = begin();
  // The chip is part of the HUD and not of the shop panel, so the search starts at the game and
  // goes through all levels below it.
  auto* nav = g->find_child_of<engine::ui::Button>("PointsShop", true);
  ASSERT_NE(nav, nullptr);
  nav->press();
  EXPECT_TRUE(shop()->panel_open());
  EXPECT_TRUE(g->player->controls_locked);
  // Closing through toggle() has to give the controls back too, as the lock was taken when the
  // chip opened the panel.
  shop()->toggle();
  EXPECT_FALSE(shop()->panel_open());
  EXPECT_FALSE(g->player->controls_locked);
}

TEST_F(Shop, TheSettingsMenuOpensOverTheShopAndClosesIt) {
  game::Survival* g = begin();
  ASSERT_NE(g->settings_menu, nullptr);
  press(key::P);
  ticks(1);
  ASSERT_TRUE(shop()->panel_open());
  press(key::F10);
  ticks(1);
  EXPECT_FALSE(shop()->panel_open());
  // The shop is already closed at this point, so the lock must have passed to the settings menu
  // without being released for good.
  EXPECT_TRUE(g->player->controls_locked) << "the settings menu holds the lock";
  // The held lock is what stops P here; without that check the shop would open on top of the
  // settings.
  press(key::P);
  ticks(1);
  EXPECT_FALSE(shop()->panel_open()) << "one menu at a time";
}
