// The controller's keys and left click, the menu lock with the mouse capture, the
// input order they rely on, and the two HUD lines.
#include "interface/fantasy_ui.h"
#include "interface/mobile_item_selector.h"
#include "engine/ui/button.h"
#include "island/minion_company.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::InputEvent;
using engine::MouseMode;
using engine::Vec3;
namespace key = engine::key;

namespace {

// What a key may change, read after it.
struct Observed {
  std::string message;
  std::string tool;
  double health;
  int medicine;
  bool satchel, forge, saved;
  // Comparing whole snapshots makes a row fail when its key also changes something the row does
  // not mention, such as the tool or the save file.
  bool operator==(const Observed&) const = default;
};

// GoogleTest finds this operator through the argument's namespace, so it must stay beside
// Observed; a failed comparison then prints readable fields instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Observed& s) {
  return o << "{\"" << s.message << "\" " << s.tool << " hp " << s.health << " med " << s.medicine << " satchel "
           << s.satchel << " forge " << s.forge << " saved " << s.saved << "}";
}

// Each test drives the real controller by pushing events into the tree, then reads the result from
// the game, the player and the HUD.
class Keys : public SurvivalScene {
protected:
  // Removing the save first matters because a file left by an earlier case would make has_save()
  // true. The other values leave room for a change to show: health 50 can take the full 45 of a
  // medicine, and "before" replaces the start-up message, so an unchanged text means that nothing
  // was told.
  game::Survival* begin(bool at_forge) {
    std::filesystem::remove(save_path());
    game::Survival* g = start({"--test-mode"});
    g->tool = "sword";
    g->health = 50;
    g->tell("before");
    // The camp position is within reach of the workbench. The other place is far enough from the
    // bench, deposits and pickups that using E there finds nothing.
    place(at_forge ? g->camp + Vec3(0, 1, 0) : Vec3(30, 2, -5));
    return g;
  }
  // Speed is cleared along with the position, so motion from before the move cannot carry the
  // player away from the new place.
  void place(const Vec3& at) {
    player()->set_position(at);
    player()->velocity = Vec3(0);
  }
  Observed observe() {
    game::Survival* g = game();
    return {g->message,
            g->tool,
            g->health,
            g->inventory["medicine"],
            g->inventory_panel->panel_open(),
            g->craft_panel->panel_open(),
            has_save()};
  }
  // The release follows the press at the same point, so no button is left held when the next click
  // is sent.
  void click() {
    tree_->push_input(InputEvent::mouse_button_event(engine::mouse_button::LEFT, true, {600, 300}));
    tree_->push_input(InputEvent::mouse_button_event(engine::mouse_button::LEFT, false, {600, 300}));
  }
  MouseMode mouse() { return tree_->input().mouse_mode(); }
  // The satchel's shown close button: its header's X once fitted to the screen.
  void close_satchel() {
    auto* x = hud()->inventory_panel->find_child_of<engine::ui::Button>("ModalClose");
    (x ? x : hud()->close_button)->press();
  }
  game::FantasyUi* hud() { return game()->presentation; }
};

}  // namespace

TEST_F(Keys, EachKeyDoesItsActionAndNothingElse) {
  // The values follow the field order of Observed: message, tool, health, medicine, satchel,
  // forge, saved. The game starts with one medicine, which the H case uses up.
  const Observed base{"before", "sword", 50, 1, false, false, false};
  // Copies the base and applies one change, so a row states just its difference and every other
  // field is still required to keep its base value.
  auto with = [&](auto change) {
    Observed o = base;
    change(o);
    return o;
  };
  struct Case {
    const char* what;
    int key;
    bool at_forge;
    Observed expected;
    bool roster = false;  // the key opens the minion roster, which locks the controls too
  };
  const Case cases[] = {
      {"E away", key::E, false,
       with([](Observed& o) { o.message = "Move near a precious gem vein, fallen wood, herbs, or the camp workbench."; })},
      {"E at the workbench", key::E, true, with([](Observed& o) { o.forge = true; })},
      {"Home without a home", key::HOME, false,
       with([](Observed& o) { o.message = "Build and visit your home before using the Home shortcut."; })},
      {"I", key::I, false, with([](Observed& o) { o.satchel = true; })},
      {"C at the workbench", key::C, true, with([](Observed& o) { o.forge = true; })},
      {"F at the workbench", key::F, true, with([](Observed& o) { o.forge = true; })},
      {"C away", key::C, false,
       with([](Observed& o) { o.message = "Stand beside the camp workbench or your visited home's campfire forge."; })},
      {"1", key::NUM_1, false,
       with([](Observed& o) {
         o.tool = "pickaxe";
         o.message = "Pickaxe: strike precious gem veins to collect gems and Mining XP.";
       })},
      {"H", key::H, false,
       with([](Observed& o) {
         // 50 health plus 45 from the medicine gives 95, below the full 100, so the whole amount
         // shows.
         o.health = 95;
         o.medicine = 0;
         o.message = "Used medicine: +45 health.";
       })},
      {"F6", key::F6, false,
       with([](Observed& o) {
         o.saved = true;
         o.message = "Progress saved locally.";
       })},
      {"F9 without a save", key::F9, false,
       with([](Observed& o) { o.message = "New adventure. Gather precious gems in the cave and return to camp."; })},
      {"Escape", key::ESCAPE, false, base},
      {"G without seeds", key::G, false,
       with([](Observed& o) { o.message = "Buy pine seeds from the Shop first. Plant with G on clear ground."; })},
      {"N", key::N, false, base, true},
      // Its action lives in a module this build does not hold (2, the weapon
      // picker, has its own tests).
      {"3", key::NUM_3, false, base},
  };
  // Every case starts a new game through begin(), so a panel opened or a save written by one key
  // does not reach the next row.
  for (const Case& c : cases) {
    begin(c.at_forge);
    // Taken after begin() has placed the player and before the key, so the comparison below covers
    // just the key press.
    const Vec3 at = player()->position();
    press(c.key);
    EXPECT_EQ(observe(), c.expected) << c.what;
    EXPECT_EQ(player()->position(), at) << c.what << ": keys never move the player";
    // The lock is derived from the panels the row expects to be open; a key that opens none must
    // leave the controls free.
    EXPECT_EQ(player()->controls_locked, c.expected.satchel || c.expected.forge || c.roster) << c.what;
    EXPECT_EQ(game()->minions->panel_open(), c.roster) << c.what;
  }
}

TEST_F(Keys, KeyRepeatsAndReleasesDoNothing) {
  game::Survival* g = begin(false);
  tree_->push_input(InputEvent::key_event(key::I, true, /*echo=*/true));
  tree_->push_input(InputEvent::key_event(key::I, false));
  EXPECT_FALSE(g->inventory_panel->panel_open());
}

// Opening locks the controls and frees the mouse; closing the last panel captures
// it again, except after Escape, which leaves it free until the next click.
TEST_F(Keys, PanelsLockTheControlsAndFreeTheMouse) {
  game::Survival* g = begin(true);
  // The checks below look for a return to the captured state, so the test is pointless unless the
  // game starts in it.
  ASSERT_EQ(mouse(), MouseMode::Captured);
  // The fake module has a plain open flag instead of a real panel. Flipping it sends no event, so
  // the test calls _menu_state() itself to make the controller look at the panels again.
  FakeModule* other = add_module("other");

  struct Opener {
    const char* what;
    std::function<void()> open, close;
  };
  const Opener openers[] = {
      {"satchel (I, its close button)", [&] { press(key::I); }, [&] { close_satchel(); }},
      {"forge (C, C)", [&] { press(key::C); }, [&] { press(key::C); }},
      {"forge (E, close button)", [&] { press(key::E); }, [&] { hud()->close_button->press(); }},
      {"a module's panel", [&] { other->open = true; g->_menu_state(); },
       [&] { other->open = false; g->_menu_state(); }},
  };
  // All openers run in one game. Each must end unlocked and captured, which is also the state the
  // next one starts from.
  for (const Opener& o : openers) {
    o.open();
    EXPECT_TRUE(player()->controls_locked) << o.what;
    EXPECT_EQ(mouse(), MouseMode::Visible) << o.what;
    o.close();
    EXPECT_FALSE(player()->controls_locked) << o.what;
    EXPECT_EQ(mouse(), MouseMode::Captured) << o.what;
  }
  // Two panels: closing one keeps the lock.
  press(key::C);
  other->open = true;
  g->_menu_state();
  // The forge closes but the module still reports itself open, so the lock must depend on all
  // panels and not on the one that just closed.
  press(key::C);
  EXPECT_FALSE(g->craft_panel->panel_open());
  EXPECT_TRUE(player()->controls_locked);
  EXPECT_EQ(mouse(), MouseMode::Visible);
  other->open = false;
  g->_menu_state();
  EXPECT_EQ(mouse(), MouseMode::Captured);

  // Escape closes the forge and the mouse stays free, also when a later menu closes.
  press(key::C);
  // The result differs from closing with C: the lock goes, but the mouse is not captured.
  press(key::ESCAPE);
  EXPECT_FALSE(g->craft_panel->panel_open());
  EXPECT_FALSE(player()->controls_locked);
  EXPECT_EQ(mouse(), MouseMode::Visible);
  // Opening and closing another menu would normally capture the mouse, as in the loop above. After
  // Escape it must not, so the controller has to remember the free mouse across menus.
  other->open = true;
  g->_menu_state();
  other->open = false;
  g->_menu_state();
  EXPECT_EQ(mouse(), MouseMode::Visible);
  click();
  EXPECT_EQ(mouse(), MouseMode::Captured);
}

TEST_F(Keys, AnOpenSatchelSwallowsKeys) {
  game::Survival* g = begin(true);
  // Only the satchel: I and Escape are swallowed by the lock.
  press(key::I);
  press(key::I);
  press(key::ESCAPE);
  EXPECT_TRUE(g->inventory_panel->panel_open());
  close_satchel();
  EXPECT_FALSE(g->inventory_panel->panel_open());
}

// With the forge open every key of the table reaches its action; interact and the
// roster do nothing while the controls are locked.
TEST_F(Keys, WithTheForgeOpenEveryKeyActs) {
  // The forge field is true here because each case opens the forge before its key. Opening it
  // tells nothing, so the message is still "before".
  const Observed base{"before", "sword", 50, 1, false, true, false};
  auto with = [&](auto change) {
    Observed o = base;
    change(o);
    return o;
  };
  struct Case {
    const char* what;
    int key;
    Observed expected;
    // The weapon picker is not part of Observed, so it has its own column and its own share in the
    // expected lock.
    bool picker = false;
  };
  const Case cases[] = {
      {"C closes it", key::C, with([](Observed& o) { o.forge = false; })},
      {"F closes it", key::F, with([](Observed& o) { o.forge = false; })},
      {"I opens the satchel beside it", key::I, with([](Observed& o) { o.satchel = true; })},
      {"Escape closes it", key::ESCAPE, with([](Observed& o) { o.forge = false; })},
      {"H", key::H,
       with([](Observed& o) {
         o.health = 95;
         o.medicine = 0;
         o.message = "Used medicine: +45 health.";
       })},
      {"1", key::NUM_1,
       with([](Observed& o) {
         o.tool = "pickaxe";
         o.message = "Pickaxe: strike precious gem veins to collect gems and Mining XP.";
       })},
      {"G", key::G, with([](Observed& o) { o.message = "Buy pine seeds from the Shop first. Plant with G on clear ground."; })},
      {"2 opens the picker over it", key::NUM_2, base, true},
      {"3", key::NUM_3, base},
      {"Home", key::HOME, with([](Observed& o) { o.message = "Build and visit your home before using the Home shortcut."; })},
      {"F6", key::F6,
       with([](Observed& o) {
         o.saved = true;
         o.message = "Progress saved locally.";
       })},
      {"F9", key::F9, with([](Observed& o) { o.message = "New adventure. Gather precious gems in the cave and return to camp."; })},
      {"E: interact is locked", key::E, base},
      {"N: the roster opens nothing while locked", key::N, base},
  };
  for (const Case& c : cases) {
    game::Survival* g = begin(true);
    press(key::C);
    // Without an open forge the rows would repeat the earlier table, so a failure here ends the
    // test.
    ASSERT_TRUE(g->craft_panel->panel_open()) << c.what;
    press(c.key);
    EXPECT_EQ(observe(), c.expected) << c.what;
    EXPECT_EQ(g->weapon_selector->panel_open(), c.picker) << c.what;
    EXPECT_EQ(player()->controls_locked, c.expected.satchel || c.expected.forge || c.picker) << c.what;
  }
  // I then Escape: both close.
  game::Survival* g = begin(true);
  press(key::C);
  press(key::I);
  // Escape is swallowed when the satchel is open alone, but with the forge open too it gets
  // through and closes both.
  press(key::ESCAPE);
  EXPECT_FALSE(g->craft_panel->panel_open());
  EXPECT_FALSE(g->inventory_panel->panel_open());
  EXPECT_FALSE(player()->controls_locked);
}

TEST_F(Keys, TheChapterCardSilencesEveryKeyAndClick) {
  game::Survival* g = begin(true);
  g->chapter_complete = true;
  // The card is raised during a tick, so setting the flag alone would not show it yet.
  ticks(1);
  ASSERT_TRUE(hud()->card_shown());
  // These keys would otherwise open panels, write a save, heal or change the tool, and each of
  // those would show in the snapshot below.
  for (int k : {key::I, key::C, key::F6, key::F9, key::F10, key::H, key::ESCAPE, key::NUM_1}) press(k);
  click();
  // The extra parentheses are needed because the preprocessor would split the braced list at its
  // commas into separate macro arguments.
  EXPECT_EQ(observe(), (Observed{"before", "sword", 50, 1, false, false, false}));
  EXPECT_TRUE(player()->controls_locked);
  hud()->continue_button->press();
  EXPECT_FALSE(g->controls_finished);
  EXPECT_FALSE(player()->controls_locked);
  // The medicine is still there because the H pressed under the card was dropped, not kept for
  // later. Its message proves that keys act again.
  press(key::H);
  EXPECT_EQ(g->message, "Used medicine: +45 health.");
}

// The input order: the controller is a later sibling of the player and modules are
// its descendants, so a module sees an event before the controller, and the
// controller before the player.
TEST_F(Keys, TheFirstClickWithAFreeMouseOnlyCapturesIt) {
  game::Survival* g = begin(false);
  // With the pickaxe an attack becomes the use action, which tells a message when nothing is near.
  // That makes an attack visible in the text alone, without a target.
  g->tool = "pickaxe";
  press(key::ESCAPE);
  ASSERT_EQ(mouse(), MouseMode::Visible);
  click();
  EXPECT_EQ(mouse(), MouseMode::Captured);
  EXPECT_EQ(g->message, "before") << "the capturing click must not attack";
  click();
  EXPECT_EQ(g->message, "Move near a precious gem vein, fallen wood, herbs, or the camp workbench.")
      << "the second click attacks (with the pickaxe: the use action)";
  // A click from touch, a click in touch mode and a locked click never attack.
  g->tell("before");
  InputEvent touch = InputEvent::mouse_button_event(engine::mouse_button::LEFT, true, {600, 300});
  // The mouse is captured by now, so the emulated mark is the reason this press does not attack,
  // not the capture rule tested above.
  touch.emulated = true;
  tree_->push_input(touch);
  EXPECT_EQ(g->message, "before");
  player()->mobile_mode = true;
  click();
  EXPECT_EQ(g->message, "before");
  player()->mobile_mode = false;
  // The open satchel locks the controls, which is the third reason for a click to be ignored.
  press(key::I);
  click();
  EXPECT_EQ(g->message, "before");
}

namespace {
// A building placement: R turns the piece and is used up.
class Placement : public engine::Node {
public:
  Placement() : engine::Node("Placement") {}
  void setup(game::Survival&) { set_process_unhandled_input(true); }
  int turns = 0;

protected:
  void _unhandled_input(InputEvent& e) override {
    // Releases are let through uncounted, so one key stroke is one turn.
    if (e.type == InputEvent::Type::Key && e.pressed && e.physical_key == key::R) {
      ++turns;
      // Marking the event as handled is what keeps it from the player, who comes later in the
      // input order.
      e.handled = true;
    }
  }
};
}  // namespace

TEST_F(Keys, AKeyAModuleUsesNeverReachesThePlayer) {
  game::Survival* g = begin(false);
  const Vec3 away(30, 2, -5);
  press(key::R);
  // This shows first that R does move the player when nobody takes it; otherwise the unchanged
  // position at the end would prove nothing.
  EXPECT_NE(player()->position(), away) << "R alone resets the player";
  place(away);
  auto* placement = g->attach(std::make_unique<Placement>());
  press(key::R);
  EXPECT_EQ(placement->turns, 1);
  EXPECT_EQ(player()->position(), away);
}

// The HUD lines ------------------------------------------------------------------------

TEST_F(Keys, ThePromptNamesWhatIsNear) {
  struct Case {
    const char* what;
    std::function<void(game::Survival&)> arrange;
    std::string prompt;
  };
  const Case cases[] = {
      {"nothing near", [](game::Survival&) {}, ""},
      {"a deposit at 1 m",
       [this](game::Survival& g) { g.deposits[0].node->set_position(player()->position() + Vec3(1, 0, 0)); },
       "[E] Collect Gold gems  (16 left)"},
      {"a deposit at 2.5 m with 3 left",
       [this](game::Survival& g) {
         g.deposits[1].remaining = 3;
         g.deposits[1].node->set_position(player()->position() + Vec3(0, 0, 2.5f));
       },
       "[E] Collect Diamond gems  (3 left)"},
      {"an empty deposit", [this](game::Survival& g) {
         g.deposits[0].remaining = 0;
         g.deposits[0].node->set_position(player()->position() + Vec3(1, 0, 0));
       },
       ""},
      {"the workbench", [this](game::Survival& g) { place(g.camp + Vec3(0, 1, 0)); },
       "Workbench: press E or C to open the forge"},
      {"a deposit beats the workbench",
       [this](game::Survival& g) {
         // The player moves first, then the deposit goes one metre from that spot, so both the
         // bench and the deposit are in reach and their priority decides.
         place(g.camp + Vec3(0, 1, 0));
         g.deposits[2].node->set_position(g.camp + Vec3(0, 1, 1));
       },
       "[E] Collect Ruby gems  (16 left)"},
      {"two pickups: the last in list order wins",
       [this](game::Survival& g) {
         // Both pickups are 2 m away, so distance cannot choose between them and the list order
         // must.
         g.gathers[0].node->set_position(player()->position() + Vec3(2, 0, 0));
         g.gathers[1].node->set_position(player()->position() + Vec3(0, 0, 2));
       },
       "Walk closer to collect wood automatically"},
      {"a collected pickup", [this](game::Survival& g) {
         g.gathers[0].collected = true;
         g.gathers[0].node->set_position(player()->position() + Vec3(1, 0, 0));
       },
       ""},
      {"swimming", [this](game::Survival&) { place(Vec3(0, -1.5f, 40)); },
       "Dive: Ctrl / down icon | Rise: Space / up icon | Use/Attack: catch fish"},
  };
  for (const Case& c : cases) {
    game::Survival* g = begin(false);
    // Without gravity the player does not fall during the tick, which would change the distances
    // and the depth in the swimming case.
    player()->gravity = 0;
    c.arrange(*g);
    // The prompt is worked out during a tick, so the arrangement needs one before the text can be
    // read.
    ticks(1);
    EXPECT_EQ(g->prompt_text, c.prompt) << c.what;
    EXPECT_EQ(hud()->prompt->text(), c.prompt) << c.what;
  }
}

TEST_F(Keys, AToldMessageShowsForFiveSecondsAndANewerOneReplacesIt) {
  game::Survival* g = begin(false);
  g->tell("Collected 2 wood");
  ticks(60);
  EXPECT_EQ(hud()->notice->text(), "Collected 2 wood");
  // Told one second into the first message's time, so the checks below also show that the clock
  // starts again with a new message.
  g->tell("Mined 1 gold. Mining level 1");
  ticks(1);
  EXPECT_EQ(hud()->notice->text(), "Mined 1 gold. Mining level 1");
  // With the tick above this makes 298 of the 300 ticks in five seconds, so the line still shows.
  // Three more make 301 and it is gone.
  ticks(5 * 60 - 3);
  EXPECT_EQ(hud()->notice->text(), "Mined 1 gold. Mining level 1");
  ticks(3);
  EXPECT_EQ(hud()->notice->text(), "");
  // The time also runs out while a panel hides the line.
  g->tell("unseen");
  press(key::I);
  ticks(5 * 60 + 1);
  press(key::ESCAPE);
  // A satchel open alone swallows Escape, so the button has to close it before the line can be
  // seen again.
  close_satchel();
  ticks(1);
  EXPECT_EQ(hud()->notice->text(), "");
}
