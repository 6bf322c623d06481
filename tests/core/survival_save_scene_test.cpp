// The save document through the controller: round trip, refusals, failed writes,
// coalesced and automatic saves, the load's order and clamps, quit and restart.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/environment_art.h"
#include "engine/ui/button.h"
#include "engine/ui/dialog.h"
#include "island/adventure_growth.h"
#include "island/progression_shop.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
namespace fs = std::filesystem;
using engine::key::F6;
using engine::key::F9;

namespace {

const char* kSaved = "Progress saved locally.";
const char* kLoaded = "Progress loaded.";
const char* kInvalid = "Save file is invalid; current progress was kept.";
const char* kNewAdventure = "New adventure. Gather precious gems in the cave and return to camp.";

// Every controller key away from its start value (and consistent with the load's mapping).
void change_everything(game::Survival& g) {
  // Counting up from 3 gives the items different amounts, so two keys swapped in the document
  // would show.
  int n = 3;
  for (auto& [kind, count] : g.inventory) count = n++;
  g.inventory["diamond"] = 0;  // so the diamond goal stays unmarked
  g.inventory["gold"] = 31;
  // These fractions, like those of the position below, are exact in binary, so they can be
  // compared exactly after the trip through text.
  g.xp = {{"mining", 89.5}, {"combat", 12.25}, {"survival", 7.0}, {"stamina", 0.75}};
  g.equipment = {{"pickaxe", 4}, {"sword", 3}, {"armor", 2}};
  g.health = 63.5;
  g.warmth = 88.0;
  g.shelter_built = true;
  // The place must lie within the limits of 1998 and 200 and above the ground, because the load
  // would move it otherwise and the round trip would differ.
  g.player->set_position({12.5f, 3.25f, -40.75f});
  g.player->stamina = 42.0f;
  g.animal_level = 3;
  g.animal_state.level = 3;
  // The profile gives 40 health at level 1 and 32 more for each further level: 40 + 32 * 2 = 104.
  // The current health is set to half of that.
  g.animal_state.max_hp = 104.0;  // the level-3 raptor
  g.animal_health = 52.0;
  g.deposits[0].remaining = 0;
  // The load hides the node of an empty deposit, so the node is hidden here too to match what a
  // played game looks like.
  g.deposits[0].node->hide();
  g.deposits[5].remaining = 7;
  g.gathers[2].collected = true;
  g.gathers[2].node->hide();
  g.weather_time = 1234.5;
  // Ruby has to be true because the load marks it whenever gold is marked. Gold with ruby false
  // would come back changed.
  g.quest_mined = {{"gold", true}, {"diamond", false}, {"ruby", true}};
  g.boars_defeated = 4;
  g.chapter_complete = true;
  // The arguments are x, z, age and angle. An age of 20 puts the pine in stage 1, which the load
  // has to work out again.
  g.create_planted_pine(3.5, -7.25, 20.0, 1.5);
  game::PlantedPine& felled = g.create_planted_pine(-30.0, 12.0, 90.0, 0.25);
  // Felling is kept as a mark on the node; the pine itself stays in the list.
  felled.node->set_meta("felled", true);
  game::tree_chopping::saved_hits()[game::tree_chopping::key(*felled.node)] = 10;  // as its last hit left it
  // The shop's and adventure growth's sections.
  g.progression->add_owned_sword(2);
  g.progression->add_owned_sword(3);
  g.progression->points_value = 77;
  g.progression->skills["mining"] = 2;
  g.progression->suit = 1;
  g.health_recovery.credit = 4.5;
  g.adventure->gear["boots"] = true;
  g.adventure->purchased_levels = 2;
  g.adventure->seasonal = {1, 2, false};
  g.adventure->lookout_repairs["rest_stop"] = true;
  g.adventure->story_step = 2;
  g.adventure->farmer_time = 12.5;
}

// The confirmations share one size, so the helper checks it here and the callers pass just the
// texts.
void expect_dialog(const game::ConfirmRequest& r, const char* title, const char* text, const char* ok) {
  EXPECT_EQ(r.title, title);
  EXPECT_EQ(r.text, text);
  EXPECT_EQ(r.ok_text, ok);
  EXPECT_EQ(r.size, engine::Vec2(440, 180));
}

}  // namespace

TEST_F(SurvivalScene, SaveAndLoadRoundTripEveryControllerKey) {
  game::Survival* g = start();
  EXPECT_EQ(g->message, kNewAdventure);
  change_everything(*g);
  // Taken from memory before the save, so it is compared later with what a second run builds after
  // reading the file.
  const Json before = g->build_document();
  press(F6);
  EXPECT_EQ(g->message, kSaved);
  ASSERT_TRUE(has_save());

  // A new run loads it at start-up.
  g = start();
  EXPECT_EQ(g->message, kLoaded);
  // Comparing whole documents covers each key written, including ones added later. Both are
  // printed because a bare mismatch would not say which key differs.
  EXPECT_EQ(g->build_document(), before) << g->build_document().dump(1) << "\n" << before.dump(1);
  // And the state behind the document, spot-checked where the load rebuilds nodes.
  EXPECT_EQ(g->inventory["gold"], 31);
  EXPECT_DOUBLE_EQ(g->xp["mining"], 89.5);
  EXPECT_EQ(g->equipment["sword"], 3);
  EXPECT_EQ(g->player->position(), engine::Vec3(12.5f, 3.25f, -40.75f));
  EXPECT_FLOAT_EQ(g->player->stamina, 42.0f);
  EXPECT_TRUE(g->shelter->visible());
  EXPECT_FALSE(g->deposits[0].node->visible());
  EXPECT_TRUE(g->deposits[5].node->visible());
  EXPECT_TRUE(g->gathers[2].collected);
  EXPECT_FALSE(g->gathers[2].node->visible());
  EXPECT_EQ(g->animal_level, 3);
  EXPECT_DOUBLE_EQ(g->animal_health, 52.0);
  ASSERT_EQ(g->planted_trees.size(), 2u);
  // The stage comes from the age, 20, and was not set by the test.
  EXPECT_EQ(g->planted_trees[0].stage, 1);
  // The felled pine keeps its entry and returns with a hidden node, so a load does not bring the
  // tree back.
  EXPECT_FALSE(g->planted_trees[1].node->visible());
  EXPECT_TRUE(g->planted_trees[1].node->get_meta<bool>("felled", false));
  EXPECT_EQ(g->boars_defeated, 4);
  EXPECT_TRUE(g->chapter_complete);
}

TEST_F(SurvivalScene, ModuleSectionsTravelAndRestoreInTheirOrder) {
  game::Survival* g = start();
  std::vector<std::string> order;
  auto log = [&](FakeModule& m) { order.push_back(std::string(m.save_key())); };
  FakeModule* shop = add_module("progression");
  FakeModule* island = add_module("island");
  FakeModule* minions = add_module("minions");
  FakeModule* packs = add_module("hunter_packs");
  for (FakeModule* m : {shop, island, minions, packs}) m->on_restore = log;
  shop->state = {{"points", 12}};
  island->state = {{"camp_level", 2}};
  minions->state = Json::array({{{"role", "miner"}}});
  // The shop restores after the equipment and before everything else.
  double health_at_shop = -1;
  int sword_at_shop = -1;
  // This replaces the hook set in the loop above, so it has to call log itself or the shop would
  // be missing from the order.
  shop->on_restore = [&](FakeModule& m) {
    log(m);
    health_at_shop = m.game->health;
    sword_at_shop = m.game->equipment["sword"];
  };
  g->equipment["sword"] = 4;
  g->health = 50;
  ASSERT_TRUE(g->save_game());
  Json doc = saved();
  // A copy of the exported state, kept so that the restored section is compared with what was
  // saved.
  const Json progression = shop->state;
  EXPECT_EQ(doc["progression"], progression);
  EXPECT_EQ(doc["minions"], minions->state);
  EXPECT_EQ(doc["version"], 1);

  // Minions missing: an empty list; island of the wrong type: an empty object.
  doc.erase("minions");
  doc["island"] = "not an object";
  doc.erase("hunter_packs");
  // The file now says 90 while memory will hold 20. The shop seeing 20 therefore means that health
  // had not been read from the file yet.
  doc["health"] = 90;
  // The file holds sword 4, so 4 at the shop's restore can only come from the document and not
  // from memory.
  g->equipment["sword"] = 1;
  g->health = 20;
  write_save(doc);
  ASSERT_TRUE(g->load_game());
  EXPECT_EQ(order, (std::vector<std::string>{"progression", "island", "minions", "hunter_packs"}));
  EXPECT_EQ(sword_at_shop, 4) << "equipment is loaded before the shop";
  EXPECT_DOUBLE_EQ(health_at_shop, 20) << "health is loaded after the shop";
  EXPECT_EQ(shop->restored, progression);
  EXPECT_EQ(island->restored, Json::object());
  // The minions' section is a list, so its empty form is [] where the other modules get {}.
  EXPECT_EQ(minions->restored, Json::array());
  EXPECT_EQ(packs->restored, Json::object());
}

// Refused documents change nothing, and survive the next save under another name.
TEST_F(SurvivalScene, RefusedDocumentKeepsStateAndIsSetAside) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The documents with an inventory offer 50 gold against the 5 in memory, so a refused file that
  // was applied in part would show.
  const Case cases[] = {
      {"version 2", R"({"version": 2, "inventory": {"gold": 50}})"},
      {"no version", R"({"inventory": {"gold": 50}})"},
      {"version as text", R"({"version": "1", "inventory": {"gold": 50}})"},
      {"not JSON", R"({"version": 1, "inventory": )"},
      {"an array", R"([1, 2, 3])"},
      {"too deep", R"({"version": 1, "x": )" + std::string(5000, '[') + std::string(5000, ']') + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder. It is emptied so that start() finds no earlier save and the
    // count of refused files begins at zero.
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove_all(e.path());
    game::Survival* g = start();
    g->inventory["gold"] = 5;
    write_save_text(c.text);
    press(F9);
    EXPECT_EQ(g->message, kInvalid);
    EXPECT_EQ(g->inventory["gold"], 5);
    EXPECT_TRUE(g->load_refused);
    // The refused file is kept under a new name in the same folder at once, before
    // any save could write over it.
    int at_refusal = 0;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      at_refusal += e.path().filename().string().starts_with("survival_save_v1.refused_");
    // Counted before any save is asked for, so the copy must come from the refusal itself.
    EXPECT_EQ(at_refusal, 1);
    // The automatic save is only noted here; the tick below writes it. It must go to the normal
    // name, with the gold kept in memory.
    g->save_game(false);
    ticks(1);
    EXPECT_EQ(saved()["inventory"]["gold"], 5);
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("survival_save_v1.refused_")) {
        ++aside;
        // The text must be the same byte for byte, even where it is not valid JSON, so the file is
        // kept as it is and not written again from parsed data.
        EXPECT_EQ(read(e.path().string()), c.text);
      }
    }
    EXPECT_EQ(aside, 1);
    // Once set aside, later saves do not copy again.
    press(F6);
    int after = 0;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      after += e.path().filename().string().starts_with("survival_save_v1.refused_");
    EXPECT_EQ(after, 1);
  }
}

TEST_F(SurvivalScene, RefusedAtStartUpKeepsStartValuesAndTheFile) {
  write_save_text(R"({"version": 2, "inventory": {"gold": 50}})");
  game::Survival* g = start();
  EXPECT_EQ(g->message, kInvalid);
  // Here the refusal happens in the start-up load, so there is no earlier progress to keep and the
  // start value of 0 stands.
  EXPECT_EQ(g->inventory["gold"], 0);
  g->save_game(false);
  ticks(1);
  bool found = false;
  // Every file in the folder is read, so the check does not depend on the name the refused
  // document was given.
  for (const auto& e : fs::directory_iterator(dir_.path()))
    found |= read(e.path().string()) == R"({"version": 2, "inventory": {"gold": 50}})";
  EXPECT_TRUE(found);
}

TEST_F(SurvivalScene, VersionOnePointZeroIsAccepted) {
  // JSON makes 1.0 a floating-point number, yet its value equals 1, so it passes where the text
  // "1" is refused.
  write_save_text(R"({"version": 1.0, "inventory": {"gold": 6}})");
  game::Survival* g = start();
  EXPECT_EQ(g->message, kLoaded);
  EXPECT_EQ(g->inventory["gold"], 6);
}

// A failed write is told, returns false and leaves the previous document as it was.
TEST_F(SurvivalScene, FailedWritesKeepTheOldFile) {
  game::Survival* g = start();
  g->inventory["gold"] = 1;
  ASSERT_TRUE(g->save_game());
  // The bytes on disk hold gold 1 while memory moves on to 2, so a failed save that replaced the
  // file would be noticed.
  const std::string good = read(save_path());
  g->inventory["gold"] = 2;
  struct Case {
    engine::WriteStage stage;
    const char* message;
  };
  // A failure to open speaks of folder access. The later stages share one message, because the
  // temporary file could be created by then.
  const Case cases[] = {
      {engine::WriteStage::Open, "Could not save: check folder access."},
      {engine::WriteStage::Write, "Could not finish saving."},
      {engine::WriteStage::Sync, "Could not finish saving."},
      {engine::WriteStage::Close, "Could not finish saving."},
      {engine::WriteStage::Rename, "Could not finish saving."},
  };
  for (const Case& c : cases) {
    // Four cases expect the same text, so it is cleared first; otherwise a message left by the
    // previous case could pass for a new one.
    g->tell("");
    engine::fail_next_write_for_tests(c.stage);
    EXPECT_FALSE(g->save_game());
    EXPECT_EQ(g->message, c.message);
    EXPECT_EQ(read(save_path()), good);
    // The document is first written beside the save and then renamed over it. After a failure at
    // any stage no temporary file may be left.
    EXPECT_FALSE(fs::exists(save_path() + ".tmp"));
    // The coalesced save fails the same way, told, without the success message.
    engine::fail_next_write_for_tests(c.stage);
    // Called without a check of its result, because the write and its failure come at the end of
    // the frame, after this call has returned.
    g->save_game(false);
    ticks(1);
    EXPECT_EQ(g->message, c.message);
    EXPECT_EQ(read(save_path()), good);
  }
}

TEST_F(SurvivalScene, ReadOnlyFolderIsToldAsAFailure) {
  game::Survival* g = start();
  ASSERT_TRUE(g->save_game());
  const std::string good = read(save_path());
  g->inventory["gold"] = 9;
  if (::geteuid() != 0) {
    // Mode 0555 takes away the right to create files in the folder, while the existing save can
    // still be read. The mode is put back afterwards so the folder can be written again.
    ASSERT_EQ(::chmod(dir_.str().c_str(), 0555), 0);
    EXPECT_FALSE(g->save_game());
    ::chmod(dir_.str().c_str(), 0755);
  } else {
    // Permissions do not bind root; a folder in the temporary file's place makes
    // the create fail for everyone.
    fs::create_directory(save_path() + ".tmp");
    EXPECT_FALSE(g->save_game());
    fs::remove(save_path() + ".tmp");
  }
  EXPECT_EQ(g->message, "Could not save: check folder access.");
  EXPECT_EQ(read(save_path()), good);
}

TEST_F(SurvivalScene, AutomaticSavesCoalesceIntoOneWriteAtTheEndOfTheFrame) {
  game::Survival* g = start();
  FakeModule* m = add_module("island");
  // True means that the request was accepted, not that a file was written; the next line shows
  // that the disk is still untouched.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(g->save_game(false));
  EXPECT_FALSE(has_save()) << "nothing is written before the end of the frame";
  EXPECT_TRUE(g->save_pending());
  ticks(1);
  EXPECT_TRUE(has_save());
  // One export for fifty requests shows that the document is built once, at the end of the frame,
  // and not at each request.
  EXPECT_EQ(m->exports, 1);
  EXPECT_FALSE(g->save_pending());
  EXPECT_NE(g->message, kSaved) << "automatic saves are silent";
  // An explicit save in the same frame takes the pending one along.
  g->save_game(false);
  g->save_game();
  ticks(1);
  // One export from the first part and one from the explicit save make 2. A pending save left
  // alive would have added a third in the tick.
  EXPECT_EQ(m->exports, 2);
}

TEST_F(SurvivalScene, ThirtySecondAutoSave) {
  game::Survival* g = start();
  FakeModule* m = add_module("island");
  // At 60 ticks a second this stops at 1799, one tick before the half minute. The next tick both
  // starts the save and writes it.
  ticks(30 * 60 - 1);
  EXPECT_FALSE(has_save());
  ticks(1);
  EXPECT_TRUE(has_save());
  EXPECT_EQ(m->exports, 1);
  // The timer returns to zero at the save, so the next one is a full half minute away.
  EXPECT_DOUBLE_EQ(g->save_timer, 0.0);
}

TEST_F(SurvivalScene, NoSaveBeforeTheStartUpLoad) {
  write_save_text(R"({"version": 1, "inventory": {"gold": 50}})");
  const std::string original = read(save_path());
  // A controller whose start-up has not reached its load writes nothing, whoever asks.
  game::Survival early;
  EXPECT_FALSE(early.save_game(false));
  EXPECT_FALSE(early.save_game());
  EXPECT_EQ(read(save_path()), original);
}

TEST_F(SurvivalScene, TestModeLoadsNothingAndNeverSavesByItself) {
  write_save_text(R"({"version": 1, "inventory": {"gold": 50}})");
  const std::string original = read(save_path());
  game::Survival* g = start({"--test-mode"});
  EXPECT_FALSE(g->auto_save);
  EXPECT_EQ(g->inventory["gold"], 0);
  EXPECT_FALSE(g->save_game(false));
  // One second more than the automatic save's interval, so the timer had its chance to write.
  ticks(31 * 60);
  tree_->notify_app_paused();
  EXPECT_EQ(read(save_path()), original);
  // The save and load keys still work.
  g->inventory["gold"] = 3;
  // Test mode turns off saves the game makes by itself, not those the user asks for.
  press(F6);
  EXPECT_EQ(g->message, kSaved);
  EXPECT_EQ(saved()["inventory"]["gold"], 3);
  g->inventory["gold"] = 0;
  press(F9);
  EXPECT_EQ(g->message, kLoaded);
  EXPECT_EQ(g->inventory["gold"], 3);
  // Closing the window quits without saving.
  g->inventory["gold"] = 4;
  tree_->notify_close_request();
  EXPECT_TRUE(tree_->quit_requested());
  // Memory holds 4 by now, so 3 in the file shows that closing wrote nothing.
  EXPECT_EQ(saved()["inventory"]["gold"], 3);
}

TEST_F(SurvivalScene, TestModeOnlyCountsInDebugBuilds) {
  // Must be set before start(), which decides about test mode. Outside a debug build the argument
  // is ignored and automatic saving stays on.
  os_.set_debug_build(false);
  EXPECT_TRUE(start({"--test-mode"})->auto_save);
}

TEST_F(SurvivalScene, PauseAndCloseSaveAtOnce) {
  game::Survival* g = start();
  EXPECT_FALSE(tree_->auto_accept_quit()) << "the controller answers the close request";
  g->inventory["gold"] = 8;
  tree_->notify_app_paused();
  // Read without a tick in between: a paused app may get no further frame, so the save cannot wait
  // for the end of one.
  EXPECT_EQ(saved()["inventory"]["gold"], 8);
  EXPECT_FALSE(tree_->quit_requested());
  g->inventory["gold"] = 11;
  tree_->notify_close_request();
  EXPECT_EQ(saved()["inventory"]["gold"], 11);
  EXPECT_TRUE(tree_->quit_requested());
}

TEST_F(SurvivalScene, QuitConfirmation) {
  game::Survival* g = start();
  // The list is held by reference, so requests made after this line appear in it. They are
  // collected instead of shown, and the test answers by calling on_confirm itself.
  std::vector<game::ConfirmRequest>& asked = capture_confirmations();
  g->request_quit();
  ASSERT_EQ(asked.size(), 1u);
  expect_dialog(asked[0], "Exit game?", "Close Vellmora? Your progress will be saved.", "Exit");
  EXPECT_FALSE(tree_->quit_requested());
  // Changed after the question was asked, so 21 in the file shows that the save is made on
  // confirming and not on asking.
  g->inventory["gold"] = 21;
  // The question may be answered while the game is paused, so confirming has to lift the pause as
  // well.
  tree_->set_paused(true);
  asked[0].on_confirm();
  EXPECT_TRUE(tree_->quit_requested());
  EXPECT_FALSE(tree_->is_paused());
  EXPECT_EQ(saved()["inventory"]["gold"], 21);
}

// The built-in dialog: shown while paused, answered by its buttons, then gone.
TEST_F(SurvivalScene, ConfirmationDialogWorksWhilePausedAndGoesAway) {
  game::Survival* g = start();
  tree_->set_paused(true);
  g->request_quit();
  auto* dialog = g->find_child_of<engine::ui::ConfirmationDialog>("ConfirmDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), "Exit game?");
  EXPECT_EQ(dialog->text(), "Close Vellmora? Your progress will be saved.");
  EXPECT_EQ(dialog->ok_button()->text(), "Exit");
  EXPECT_TRUE(dialog->can_process()) << "it works while the game is paused";
  dialog->cancel_button()->press();
  // The dialog is removed by the end of the frame, not inside the button's press, so one tick is
  // needed before looking for it.
  ticks(1);
  EXPECT_EQ(g->find_child("ConfirmDialog"), nullptr) << "cancelling removes the dialog";
  EXPECT_FALSE(tree_->quit_requested());

  g->request_quit();
  // Looked up again because the first dialog is gone and the old pointer must not be used.
  dialog = g->find_child_of<engine::ui::ConfirmationDialog>("ConfirmDialog");
  ASSERT_NE(dialog, nullptr);
  dialog->ok_button()->press();
  EXPECT_TRUE(tree_->quit_requested());
  EXPECT_FALSE(tree_->is_paused());
}

TEST_F(SurvivalScene, RestartBacksUpAndStartsFresh) {
  game::Survival* g = start();
  // The id is kept and not the pointer, because the new game could be created at the address of
  // the old one and look the same.
  const engine::ObjectId first = g->id();
  g->inventory["gold"] = 9;
  ASSERT_TRUE(g->save_game());
  const std::string old_save = read(save_path());
  std::vector<game::ConfirmRequest>& asked = capture_confirmations();
  g->request_restart();
  ASSERT_EQ(asked.size(), 1u);
  expect_dialog(asked[0], "Restart game?", "Start a new adventure? Your current progress will be backed up.", "Restart");
  tree_->set_paused(true);
  g->save_game(false);  // a pending automatic save must not write over the old game
  asked[0].on_confirm();
  // Automatic saving stops on confirming, so nothing can write the old game between the backup and
  // the reload.
  EXPECT_FALSE(g->auto_save);
  EXPECT_FALSE(tree_->is_paused());
  ticks(1);  // the reload happens at the end of the frame
  EXPECT_EQ(read(path("before_restart.json")), old_save);
  EXPECT_EQ(read(save_path()), old_save) << "the old document stays until the new game's first save";
  game::Survival* fresh = game();
  ASSERT_NE(fresh, nullptr);
  ASSERT_NE(fresh->id(), first);
  // The save with 9 gold is still on disk, so 0 means that the restart skipped the start-up load.
  EXPECT_EQ(fresh->inventory["gold"], 0);
  // The fresh start shows the intro as a new game: "PLAY" only, auto-save held off.
  ASSERT_NE(intro(), nullptr);
  EXPECT_EQ(intro()->start_button->text(), "PLAY");
  EXPECT_EQ(intro()->new_game_button, nullptr);
  EXPECT_FALSE(fresh->auto_save);
  // Leaving the intro turns automatic saving on. Until then the old document is not replaced by an
  // untouched new game.
  intro()->begin();
  EXPECT_TRUE(fresh->auto_save);
  EXPECT_EQ(fresh->message, "Follow the trail to the crystal cave. Mine gold and gems with your pickaxe.");
  // The root outlives the reload, so a mark left there would still be found by a later start.
  EXPECT_FALSE(tree_->root()->has_meta("fresh_start"));
}

TEST_F(SurvivalScene, RestartWhoseBackupFailsChangesNothing) {
  game::Survival* g = start();
  ASSERT_TRUE(g->save_game());
  fs::create_directory(path("before_restart.json"));  // the copy cannot replace a folder
  std::vector<game::ConfirmRequest>& asked = capture_confirmations();
  g->request_restart();
  ASSERT_EQ(asked.size(), 1u);
  asked[0].on_confirm();
  ticks(1);
  // Comparing pointers is enough here because the old game must still be alive. The tick above
  // gave a reload the time to happen.
  EXPECT_EQ(game(), g) << "no reload";
  // A restart that goes ahead turns this off, so a cancelled one has to leave it on or the running
  // game would stop saving.
  EXPECT_TRUE(g->auto_save);
  EXPECT_EQ(g->message, "Could not back up your save. Restart cancelled.");
}

// The load's clamps and legacy mappings, each a document and what it must give.
TEST_F(SurvivalScene, LoadClampsAndMapsOlderDocuments) {
  struct Case {
    const char* name;
    const char* doc;
    std::function<void(game::Survival&)> check;
  };
  const Case cases[] = {
      {"copper and iron join gold and diamond",
       R"({"version":1,"inventory":{"gold":2,"copper":5,"iron":3},"quest_mined":{"copper":true,"iron":true}})",
       [](game::Survival& g) {
         // Copper is added to gold, 2 + 5 = 7, and the 3 iron become 3 diamonds; the quest flags
         // follow the same mapping.
         EXPECT_EQ(g.inventory["gold"], 7);
         EXPECT_EQ(g.inventory["diamond"], 3);
         EXPECT_TRUE(g.quest_mined["gold"]);
         EXPECT_TRUE(g.quest_mined["diamond"]);
       }},
      {"a gold flag marks ruby", R"({"version":1,"quest_mined":{"gold":true}})",
       [](game::Survival& g) {
         EXPECT_TRUE(g.quest_mined["gold"]);
         EXPECT_TRUE(g.quest_mined["ruby"]);
         EXPECT_FALSE(g.quest_mined["diamond"]);
       }},
      {"position clamped", R"({"version":1,"position":[5000,300,-5000]})",
       [](game::Survival& g) { EXPECT_EQ(g.player->position(), engine::Vec3(1998, 200, -1998)); }},
      {"position malformed leaves the player", R"({"version":1,"position":[1,2]})",
       [](game::Survival& g) { EXPECT_EQ(g.player->position(), engine::Vec3(7, 8, 9)); }},
      {"position missing is the start point", R"({"version":1})",
       [](game::Survival& g) { EXPECT_EQ(g.player->position(), engine::Vec3(0, 2, 5)); }},
      {"a place under the ground is raised onto it", R"({"version":1,"position":[20,-50,5.5]})",
       [](game::Survival& g) {
         ASSERT_TRUE(g.terrain());
         // The x and z stay as saved. The height becomes the ground at that point plus 0.08, far
         // from the -50 in the file.
         const engine::Vec3 at = g.player->position();
         EXPECT_EQ(engine::Vec2(at.x, at.z), engine::Vec2(20, 5.5f));
         EXPECT_NEAR(at.y, g.terrain()->height_at(20, 5.5) + 0.08, 1e-4);
         // The start point has x = 0, so a player sent back there for being below the ground would
         // fail the next check.
         g.player->tree()->step_ticks(2);
         EXPECT_NEAR(g.player->position().x, 20, 0.1) << "no trip back to the start point";
       }},
      {"a number too large for a double counts as missing", R"({"version":1,"health":1e400,"inventory":{"ruby":4}})",
       [](game::Survival& g) {
         // The largest double is about 1.8e308, so 1e400 cannot be held. Health falls back to 100
         // and the rest of the document still loads.
         EXPECT_DOUBLE_EQ(g.health, 100);
         EXPECT_EQ(g.inventory["ruby"], 4);
       }},
      {"five deposits", R"({"version":1,"deposits":[{"remaining":0},{"remaining":3},{},{"remaining":99},{"remaining":-4}]})",
       [](game::Survival& g) {
         // 0 and 3 are taken as they are, the empty entry becomes a full 16, 99 is cut to 16 and
         // -4 raised to 0. The seven deposits without an entry keep the 2 set before the load.
         const int want[12] = {0, 3, 16, 16, 0, 2, 2, 2, 2, 2, 2, 2};
         for (int i = 0; i < 12; ++i) EXPECT_EQ(g.deposits[i].remaining, want[i]) << i;
         EXPECT_FALSE(g.deposits[0].node->visible());
         EXPECT_FALSE(g.deposits[4].node->visible());
         EXPECT_TRUE(g.deposits[1].node->visible());
       }},
      {"an invisible pickup is collected", R"({"version":1,"gathers":[{"visible":false,"collected":false},{}]})",
       [](game::Survival& g) {
         // Either sign is enough: the file says collected is false, but the invisible pickup still
         // counts as collected.
         EXPECT_TRUE(g.gathers[0].collected);
         EXPECT_FALSE(g.gathers[0].node->visible());
         EXPECT_FALSE(g.gathers[1].collected);
       }},
      {"vitals clamped", R"({"version":1,"health":0,"warmth":-5,"stamina":250,"equipment":{"armor":9,"sword":0,"pickaxe":"x"}})",
       [](game::Survival& g) {
         // Health is raised to 1 so that a load does not begin with a dead player, while warmth
         // may be 0. Ranks are held between 1 and 5, as sword 0 and armor 9 show.
         EXPECT_DOUBLE_EQ(g.health, 1);
         EXPECT_DOUBLE_EQ(g.warmth, 0);
         EXPECT_FLOAT_EQ(g.player->stamina, 100);
         EXPECT_EQ(g.equipment["armor"], 5);
         EXPECT_EQ(g.equipment["sword"], 1);
         EXPECT_EQ(g.equipment["pickaxe"], 2) << "a wrong type keeps the current rank";
       }},
      {"huge numbers are capped", R"({"version":1,"inventory":{"gold":1e300,"copper":1e300},"xp":{"mining":1e308},
          "weather_time":1e308,"boars_defeated":1e200,"animal_level":1e50})",
       [](game::Survival& g) {
         // The cap must hold for the sum too: gold and copper at one billion each would make two
         // billion.
         EXPECT_EQ(g.inventory["gold"], 1'000'000'000);
         EXPECT_DOUBLE_EQ(g.xp["mining"], 1e9);
         // This matches one level for every 30 XP: 1e9 / 30 is 33333333.3, rounded down, plus the
         // first level.
         EXPECT_EQ(g.level("mining"), 1 + 33333333);
         EXPECT_DOUBLE_EQ(g.weather_time, 1e9);
         EXPECT_EQ(g.boars_defeated, 1'000'000'000);
         // The plain key stops at 5. The level in a raptor snapshot has a wider range, as the
         // level 12 case below shows.
         EXPECT_EQ(g.animal_level, 5);
       }},
      {"older raptor health", R"({"version":1,"animal_level":2,"animal_health":37.5})",
       [](game::Survival& g) {
         EXPECT_EQ(g.animal_level, 2);
         EXPECT_DOUBLE_EQ(g.animal_health, 0.5 * 72);  // half of 75, scaled to the profile's 72
       }},
      {"raptor snapshot wins", R"({"version":1,"animal_level":2,"animal_vitals":{"hp":50,"max_hp":200,"level":12}})",
       [](game::Survival& g) {
         EXPECT_EQ(g.animal_level, 12);
         // The share of health is kept, not the number: 50 of 200 is a quarter, and a quarter of
         // the level 12 maximum of 392 is 98.
         EXPECT_DOUBLE_EQ(g.animal_health, 0.25 * (40 + 32 * 11));
       }},
      {"a dead raptor stays hidden", R"({"version":1,"animal_vitals":{"hp":0,"max_hp":40,"level":1}})",
       [](game::Survival& g) { EXPECT_FALSE(g.animal->visible()); }},
      {"pines clamped", R"({"version":1,"planted_trees":[{"x":9000,"z":-9000,"age":5e6,"angle":1},"junk",{"felled":true}]})",
       [](game::Survival& g) {
         // The text entry is dropped. The entry with just a felled mark is kept with default
         // values, so three entries give two pines.
         ASSERT_EQ(g.planted_trees.size(), 2u);
         EXPECT_DOUBLE_EQ(g.planted_trees[0].x, 1998);
         EXPECT_DOUBLE_EQ(g.planted_trees[0].z, -1998);
         EXPECT_DOUBLE_EQ(g.planted_trees[0].age, 1e6);
         // The stage follows from the clamped age, and an age of 1e6 is far enough for stage 3.
         EXPECT_EQ(g.planted_trees[0].stage, 3);
         EXPECT_FALSE(g.planted_trees[1].node->visible());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Test mode matters here: the save left by the case before must not be loaded at start-up,
    // since each document is loaded by hand below.
    game::Survival* g = start({"--test-mode"});
    // Rank, deposits and position get values that are neither defaults nor in the documents, so a
    // check can tell "kept" from "reset" and from "loaded".
    g->equipment["pickaxe"] = 2;
    for (int i = 0; i < 12; ++i) g->deposits[i].remaining = 2;
    g->player->set_position({7, 8, 9});
    write_save_text(c.doc);
    ASSERT_TRUE(g->load_game()) << g->message;
    c.check(*g);
  }
}

// Wrong types everywhere, huge lists and deep nesting inside an accepted document:
// the load takes what is valid and never crashes.
TEST_F(SurvivalScene, HostileDocumentsLoadAsFarAsValid) {
  // Every section gets a text where a number, list or object belongs, so no part of the load may
  // rely on a type without checking it.
  std::string wrong_types = R"({"version":1)";
  for (const char* key : {"inventory", "xp", "equipment", "health", "warmth", "shelter", "position", "animal_level",
                          "deposits", "gathers", "animal_vitals", "animal_health", "weather_time", "stamina",
                          "quest_mined", "boars_defeated", "chapter_complete", "planted_trees", "progression",
                          "island", "minions", "world"})
    wrong_types += std::string(",\"") + key + "\":\"text\"";
  wrong_types += "}";
  std::string huge_list = R"({"version":1,"planted_trees":[)";
  // Each of these pines is valid, so the limit on their number is what has to stop them. The
  // deposits below are plain numbers and far more than the twelve that exist.
  for (int i = 0; i < 200000; ++i) huge_list += (i ? "," : "") + std::string(R"({"x":1})");
  huge_list += R"(],"deposits":[)";
  for (int i = 0; i < 100000; ++i) huge_list += i ? ",1" : "1";
  huge_list += "]}";
  // Sixty levels are within the accepted depth, unlike the 5000 of the refused document, so the
  // bad values get as far as the sections.
  std::string nested = R"({"version":1,"island":)" + std::string(60, '[') + std::string(60, ']') +
                       R"(,"inventory":{"gold":{"a":[[[1]]]},"ruby":4}})";
  std::string nulls = R"({"version":1,"inventory":{"gold":null,"ruby":true},"xp":null,"position":[null,1,2]})";
  for (const std::string& doc : {wrong_types, huge_list, nested, nulls}) {
    game::Survival* g = start({"--test-mode"});
    FakeModule* island = add_module("island");
    write_save_text(doc);
    ASSERT_TRUE(g->load_game());
    // None of the four documents holds a usable gold count, so the start value of 0 has to remain.
    EXPECT_EQ(g->inventory["gold"], 0);
    EXPECT_LE(g->planted_trees.size(), game::save_document::MAX_PLANTED_TREES);
    // The module is restored once for each load, also when its section is missing or has the wrong
    // type, so it can rely on being reset.
    EXPECT_EQ(island->restores, 1);
    // The state written after such a load is again a valid document.
    ASSERT_TRUE(g->save_game());
    EXPECT_EQ(saved()["version"], 1);
  }
  // The nested document is loaded once more to show that a bad gold value does not cost its
  // neighbour: ruby still arrives as 4.
  game::Survival* g = start({"--test-mode"});
  write_save_text(nested);
  ASSERT_TRUE(g->load_game());
  EXPECT_EQ(g->inventory["ruby"], 4);
}
