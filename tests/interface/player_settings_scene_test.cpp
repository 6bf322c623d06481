// The settings and profile menu: its keys, every row's action, the preference file
// (round trip and hostile files), the chapter card after a load from the open
// screen, and touch scrolling that follows only the topmost panel.
#include "interface/player_settings.h"

#include <filesystem>

#include "engine/render/lights.h"
#include "interface/fantasy_ui.h"
#include "interface/full_map.h"
#include "interface/hud_icon_button.h"
#include "interface/touch_scroll.h"
#include "services/background_music.h"
#include "services/cloud_account.h"
#include "services/release_update.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::InputEvent;
using engine::Vec2;
using engine::Vec3;
namespace fs = std::filesystem;
namespace key = engine::key;
namespace ui = engine::ui;

namespace {

// Every test starts from begin(), which builds a main scene and hands back its settings screen. A
// test may call begin() again to imitate a later start over the same files; the menu pointer must
// then be taken from the new call, as the tests below do with `s = begin({})`.
class Settings : public SurvivalScene {
protected:
  // The default arguments matter: under --test-mode the preference file is not read at the start,
  // though Apply & Save still writes it. Pass {} to have the file read. One frame runs before the
  // menu is returned.
  game::PlayerSettings* begin(std::vector<std::string> args = {"--test-mode"}) {
    start(std::move(args));
    ticks(1);
    return menu();
  }
  game::PlayerSettings* menu() { return game()->settings_menu; }
  std::string prefs_path() const { return path("player_settings.cfg"); }
  // ASSERT_TRUE leaves only this helper, not the calling test, so after a failed write the test
  // goes on with whatever file was there before.
  void write_prefs(const std::string& text) { ASSERT_TRUE(engine::write_file_atomic(prefs_path(), text)); }
  // Loads the file anew on each call, so it shows what is on disk and not what the menu holds in
  // memory. EXPECT is used because ASSERT cannot stand in a function that returns a value; a
  // failed load is reported and the object still comes back.
  engine::PrefFile prefs() const {
    engine::PrefFile f;
    EXPECT_TRUE(f.load(prefs_path()));
    return f;
  }
  // The first directional light stands for the whole scene. The second emptiness test is needed
  // because EXPECT_FALSE does not stop the function, and front() on an empty vector is undefined.
  bool shadows() {
    std::vector<engine::DirectionalLight3D*> lights;
    tree_->current_scene()->find_all(lights);
    EXPECT_FALSE(lights.empty());
    return !lights.empty() && lights.front()->shadow_enabled;
  }
  std::vector<std::string> backups() const { return files_starting("survival_backup_"); }
};

}  // namespace

TEST_F(Settings, IsRowFiveOnLayerThirtyAndF10AndEscapeWorkTheScreen) {
  game::PlayerSettings* s = begin();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(dynamic_cast<ui::CanvasLayer*>(s->parent())->layer(), 30);
  EXPECT_FALSE(s->panel_open());
  EXPECT_FALSE(s->shade->is_visible());
  // F10 over the open satchel: the satchel closes, the screen opens and locks.
  game()->presentation->inventory_panel->show();
  // The satchel was shown directly and not through its key, so the controller's menu state is
  // brought up to date by hand before F10 arrives.
  game()->_menu_state();
  press(key::F10);
  EXPECT_TRUE(s->panel_open());
  EXPECT_TRUE(s->shade->is_visible());
  EXPECT_FALSE(game()->presentation->inventory_panel->is_visible());
  EXPECT_TRUE(player()->controls_locked);
  // While it is open no other key acts; Escape closes it.
  press(key::I);
  EXPECT_FALSE(game()->presentation->inventory_panel->is_visible());
  press(key::M);
  EXPECT_FALSE(game()->full_map->is_visible());
  press(key::ESCAPE);
  EXPECT_FALSE(s->panel_open());
  // Closing must also give back the lock taken when the screen opened, otherwise the player could
  // not move again.
  EXPECT_FALSE(player()->controls_locked);
  // The launcher toggles too; once the chapter is finished nothing opens it.
  s->settings_launcher->press();
  EXPECT_TRUE(s->panel_open());
  s->return_button->press();
  EXPECT_FALSE(s->panel_open());
  // The flag is set directly, which spares the test from playing a chapter to its end.
  game()->controls_finished = true;
  press(key::F10);
  s->settings_launcher->press();
  EXPECT_FALSE(s->panel_open());
}

// One keystroke reaches the tree as a key event and as a text event. The field has to take the
// text, while the key event must not reach the map's shortcut.
TEST_F(Settings, TypingMInTheNameFieldTypesItAndLeavesTheMapShut) {
  game::PlayerSettings* s = begin();
  s->toggle();
  s->name_field->set_text("Ada");
  s->name_field->grab_focus();
  // Column 3 is the end of "Ada", so the typed letter gives "Adam"; at column 0 the result would
  // be "mAda".
  s->name_field->set_caret_column(3);
  // The events are pushed one by one so that the text arrives between key down and key up.
  tree_->push_input(InputEvent::key_event(key::M, true));
  InputEvent typed;
  typed.type = InputEvent::Type::TextInput;
  typed.text = "m";
  tree_->push_input(typed);
  tree_->push_input(InputEvent::key_event(key::M, false));
  EXPECT_EQ(s->name_field->text(), "Adam");
  EXPECT_FALSE(game()->full_map->is_visible());
}

TEST_F(Settings, SaveLoadAndBackupRows) {
  game::PlayerSettings* s = begin();
  s->toggle();
  // Rows are found by their label text, so changing a label in the menu means changing it here
  // too.
  auto tool = [&](const char* name) { s->tools.at(name)->press(); };
  // Load with no save.
  tool("Load progress");
  EXPECT_EQ(s->feedback->text(), "No valid save found.");
  // Save: written at once, with the controller's own line.
  game()->inventory["gold"] = 7;
  tool("Save progress");
  EXPECT_EQ(s->feedback->text(), "Progress saved.");
  // Two texts are checked: the feedback line on the settings screen above, and here the message
  // that belongs to the controller.
  EXPECT_EQ(game()->message, "Progress saved locally.");
  EXPECT_EQ(saved()["inventory"]["gold"], 7);
  // The amount in memory is moved away from the saved 7, so only a real load can bring 7 back.
  game()->inventory["gold"] = 1;
  tool("Load progress");
  EXPECT_EQ(s->feedback->text(), "Progress loaded.");
  EXPECT_EQ(game()->inventory["gold"], 7);

  // Backup: a fresh write first, then its copy; the same second shares one name.
  os_.set_unix_time(1700000000.4);
  game()->inventory["gold"] = 9;
  tool("Backup save");
  EXPECT_EQ(s->feedback->text(), "Backup created in the local save folder.");
  // The name carries whole seconds: a clock at 1700000000.4 gives 1700000000.
  ASSERT_EQ(backups(), std::vector<std::string>{"survival_backup_1700000000.json"});
  EXPECT_EQ(read(path("survival_backup_1700000000.json")), read(save_path()));
  EXPECT_EQ(saved()["inventory"]["gold"], 9) << "the copy is of this moment, not of the last save";
  // The clock has not moved since the first backup, so the second one replaces the file of the
  // same name: still one backup, now holding 11 instead of 9.
  game()->inventory["gold"] = 11;
  tool("Backup save");
  EXPECT_EQ(backups().size(), 1u);
  auto copy = engine::parse_json(read(path("survival_backup_1700000000.json")));
  ASSERT_TRUE(copy);
  EXPECT_EQ((*copy)["inventory"]["gold"], 11);
  // A save that fails makes no copy.
  os_.set_unix_time(1700000100.0);
  // Only the next write fails, and that is the save which comes before the copy. The clock was
  // moved on by 100 s first, so a copy made in spite of the failure would get a new name and raise
  // the count to 2 instead of overwriting the old one unnoticed.
  engine::fail_next_write_for_tests(engine::WriteStage::Write);
  tool("Backup save");
  EXPECT_EQ(s->feedback->text(), "Backup failed: could not save.");
  EXPECT_EQ(backups().size(), 1u);
  // Reopening clears the line.
  s->toggle();
  s->toggle();
  EXPECT_EQ(s->feedback->text(), "");
}

TEST_F(Settings, ReturnToCampRestartExitAndTheLiveControls) {
  game::PlayerSettings* s = begin();
  // Collects the confirmation requests, so Restart and Exit can be pressed without ending the
  // test. It is a reference: requests made later appear in it, in the order of the presses.
  std::vector<game::ConfirmRequest>& asked = capture_confirmations();
  s->toggle();
  player()->set_position(Vec3(40, 9, -60));
  player()->velocity = Vec3(3, 0, 0);
  // Cleared beforehand, so finding it true after the press shows that the row itself asked for the
  // check.
  player()->needs_rock_check = false;
  s->tools.at("Return to camp")->press();
  EXPECT_EQ(player()->global_position(), game()->camp + Vec3(2, 1, 2));
  EXPECT_EQ(player()->velocity, Vec3(0));
  EXPECT_TRUE(player()->needs_rock_check);
  EXPECT_FALSE(s->panel_open());
  // Returning to camp has closed the screen, so it is opened again for the next rows.
  s->toggle();
  s->tools.at("Restart game")->press();
  s->tools.at("Exit game")->press();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title, "Restart game?");
  EXPECT_EQ(asked[1].title, "Exit game?");
  // Tool tips and node names the other modules look for.
  EXPECT_EQ(s->tools.at("Background music")->name(), "BackgroundMusicSettings");
  EXPECT_EQ(s->tools.at("Exit game")->tooltip_text, "Save progress and close the game");
  EXPECT_EQ(s->updates_button->name(), "Updates");

  // Sensitivity, inversion and graphics act at once.
  s->sensitivity_slider->set_value(1.84);
  // The slider works in steps of 0.1, so 1.84 becomes 1.8. The player gets the value at once,
  // without Apply & Save.
  EXPECT_FLOAT_EQ(player()->sensitivity, 1.8f);
  EXPECT_EQ(s->sensitivity_label->text(), "Mouse sensitivity: 1.8");
  s->invert_toggle->press();
  EXPECT_TRUE(player()->invert_y);
  EXPECT_TRUE(shadows());
  // Entry 1 is "Low", which turns the sun's shadows off; entry 0 below brings them back.
  s->graphics_selector->choose(1);
  EXPECT_EQ(s->quality, "Low");
  EXPECT_FALSE(shadows());
  s->graphics_selector->choose(0);
  EXPECT_TRUE(shadows());

  // Gender and design switch the player at once; "Male" again starts at the first.
  s->gender_selector->choose(1);
  EXPECT_EQ(player()->character_name, "female_dawnwarden");
  // Changing the gender refills the design list and selects its first entry, hence the dawnwarden
  // above.
  EXPECT_EQ(s->design_selector->item_count(), 3);
  EXPECT_EQ(s->design_caption->text(), "Female \u00b7 Dawnwarden selected. Apply & Save to keep this choice.");
  s->design_selector->choose(2);
  EXPECT_EQ(player()->character_name, "female_runesinger");
  // The third design was selected just before. Going back to entry 0 gives male_vanguard, the
  // first male design, so the old position in the list is not carried over.
  s->gender_selector->choose(0);
  EXPECT_EQ(player()->character_name, "male_vanguard");
}

TEST_F(Settings, ApplyAndSaveWritesTheProfileWhichTheNextStartReads) {
  game::PlayerSettings* s = begin();  // --test-mode: the file is not read, but written
  s->toggle();
  // A name of spaces only counts as empty. The press is refused before anything is written, which
  // the missing file below confirms.
  s->name_field->set_text("   ");
  s->apply_button->press();
  EXPECT_EQ(s->feedback->text(), "Enter a player name.");
  EXPECT_FALSE(engine::file_exists(prefs_path()));
  s->name_field->set_text("  Mira  ");
  s->design_selector->choose(1);
  s->sensitivity_slider->set_value(0.7);
  s->invert_toggle->press();
  s->set_quality("Low");
  s->apply_button->press();
  EXPECT_EQ(s->feedback->text(), "Profile and settings saved.");
  EXPECT_EQ(game()->message, "Playing as Mira / male_wayfinder");
  engine::PrefFile f = prefs();
  EXPECT_EQ(f.get_value("profile", "name", ""), "Mira");
  EXPECT_EQ(f.get_value("profile", "character", ""), "male_wayfinder");
  // The sensitivity is held as a float and widened when stored. 0.7f as a double is about
  // 0.69999999, too far from the literal 0.7 for EXPECT_DOUBLE_EQ, so the expected value takes the
  // same way through float.
  EXPECT_DOUBLE_EQ(f.get_value("settings", "sensitivity", 0.0), static_cast<double>(0.7f));
  // Here and in the next line the fallback is the opposite of the expected value, so a key missing
  // from the file fails the test instead of passing by default.
  EXPECT_TRUE(f.get_value("settings", "invert", false));
  EXPECT_FALSE(f.get_value("settings", "warnings", true));
  EXPECT_EQ(f.get_value("settings", "quality", ""), "Low");
  // An edit left without "APPLY & SAVE" is dropped when the screen opens again.
  s->name_field->set_text("Other");
  // The first toggle closes the screen with the edit still in the field, the second opens it and
  // refills the field from the stored name.
  s->toggle();
  s->toggle();
  EXPECT_EQ(s->name_field->text(), "Mira");

  // A start that saves by itself reads it back.
  s = begin({});
  EXPECT_EQ(s->player_name, "Mira");
  EXPECT_EQ(player()->character_name, "male_wayfinder");
  EXPECT_NEAR(player()->sensitivity, 0.7f, 1e-6);
  EXPECT_TRUE(player()->invert_y);
  EXPECT_EQ(s->quality, "Low");
  EXPECT_FALSE(shadows());
  EXPECT_EQ(s->name_field->text(), "Mira");
  // The file holds only the identifier; the selector's position has to be worked out from it, and
  // male_wayfinder is entry 1.
  EXPECT_EQ(s->design_selector->selected(), 1);
}

TEST_F(Settings, AHostileFileGivesConvertedAndClampedValues) {
  // One preference file and the state a start must reach from it. Fields that the text does not
  // mention are expected at their defaults: Traveler, male_vanguard, 1.0, not inverted, Balanced.
  struct Case {
    const char* name;
    std::string text;
    std::string player_name;
    std::string character;
    float sensitivity;
    bool invert;
    std::string quality;
  };
  const std::string long_name(30, 'x');
  // Each of these letters takes two bytes in UTF-8. The name limit is 24 characters, not bytes, so
  // the expected result is the first 48 bytes; a cut at 24 bytes would keep only 12 letters.
  const std::string accents = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                              "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
  // Sensitivity is rounded to tenths and held between 0.3 and 2.5: 9 gives 2.5, 1.34 gives 1.3 and
  // 0 gives 0.3. Values that can be converted are used, such as the text "1.5" or the number 42 as
  // a name; those that cannot, such as a list, fall back to the default.
  const Case cases[] = {
      {"too sensitive", "[settings]\nsensitivity = 9\n", "Traveler", "male_vanguard", 2.5f, false, "Balanced"},
      {"between steps", "[settings]\nsensitivity = 1.34\n", "Traveler", "male_vanguard", 1.3f, false, "Balanced"},
      {"zero", "[settings]\nsensitivity = 0\n", "Traveler", "male_vanguard", 0.3f, false, "Balanced"},
      {"text number", "[settings]\nsensitivity = \"1.5\"\ninvert = 1\n", "Traveler", "male_vanguard", 1.5f, true,
       "Balanced"},
      {"legacy Mage", "[profile]\ncharacter = \"Mage\"\n", "Traveler", "male_arcanist", 1.0f, false, "Balanced"},
      {"unknown character", "[profile]\ncharacter = \"Dragon\"\n", "Traveler", "male_vanguard", 1.0f, false,
       "Balanced"},
      {"other quality", "[settings]\nquality = \"Ultra\"\n", "Traveler", "male_vanguard", 1.0f, false, "Balanced"},
      {"long name", "[profile]\nname = \"" + long_name + "\"\n", std::string(24, 'x'), "male_vanguard", 1.0f, false,
       "Balanced"},
      {"long accented name", "[profile]\nname = \"" + accents + "\"\n", accents.substr(0, 48), "male_vanguard", 1.0f,
       false, "Balanced"},
      {"number as name", "[profile]\nname = 42\n", "42", "male_vanguard", 1.0f, false, "Balanced"},
      {"blank name", "[profile]\nname = \"  \"\n", "Traveler", "male_vanguard", 1.0f, false, "Balanced"},
      {"not a preference file", "\x01\x02[[[ = \n", "Traveler", "male_vanguard", 1.0f, false, "Balanced"},
      {"wrong kinds", "[settings]\nsensitivity = [1]\ninvert = \"maybe\"\nquality = 3\n", "Traveler", "male_vanguard",
       1.0f, false, "Balanced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file must be in place before begin(), since the preferences are read while the scene
    // starts.
    write_prefs(c.text);
    game::PlayerSettings* s = begin({});
    EXPECT_EQ(s->player_name, c.player_name);
    EXPECT_EQ(s->name_field->text(), c.player_name);
    EXPECT_EQ(player()->character_name, c.character);
    EXPECT_NEAR(player()->sensitivity, c.sensitivity, 1e-6);
    EXPECT_EQ(player()->invert_y, c.invert);
    EXPECT_EQ(s->quality, c.quality);
    EXPECT_EQ(shadows(), c.quality != "Low");
  }
  // The legacy name is stored as its identifier on the next write.
  write_prefs("[profile]\ncharacter = \"Mage\"\n");
  begin({});
  // Saves without going through the button, so the identifier in the file comes from the loaded
  // state alone and not from an edit on the screen.
  ASSERT_TRUE(menu()->save_preferences());
  EXPECT_EQ(prefs().get_value("profile", "character", ""), "male_arcanist");
  // Under --test-mode the file is not read.
  write_prefs("[profile]\nname = \"Kept\"\n");
  EXPECT_EQ(begin()->player_name, "Traveler");
}

TEST_F(Settings, AFinishedChapterLoadedFromTheOpenScreenShowsItsCardOnceAfterClosing) {
  // Both ways of closing are tried, each in a newly started scene, because the waiting card must
  // block neither of them.
  for (bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "closed with F10" : "closed with RETURN TO GAME");
    game::PlayerSettings* s = begin();
    game()->chapter_complete = true;
    game()->presentation->finish_shown = true;  // the card of this run was seen
    // Saved after chapter_complete was set, so the file loaded below holds a finished chapter.
    ASSERT_TRUE(game()->save_game());
    s->toggle();
    s->tools.at("Load progress")->press();
    // A few frames give the card the chance to appear too early; a check straight after the press
    // could miss that.
    ticks(3);
    EXPECT_FALSE(game()->presentation->card_shown()) << "waits while the screen is open";
    EXPECT_TRUE(s->panel_open());
    if (by_key)
      press(key::F10);
    else
      s->return_button->press();
    EXPECT_FALSE(s->panel_open()) << "closing works while the card waits";
    ticks(3);
    EXPECT_TRUE(game()->presentation->card_shown());
    game()->presentation->continue_button->press();
    ticks(3);
    EXPECT_FALSE(game()->presentation->card_shown()) << "once";
  }
}

TEST_F(Settings, TouchScrollingFollowsOnlyTheTopmostPanel) {
  game::PlayerSettings* s = begin();
  // A fixed canvas keeps the scroll range and the touch positions below the same in every run.
  ui::Gui::of(*tree_).set_canvas_size(Vec2(1152, 648));
  s->toggle();
  ticks(2);
  // The scroll range and the rectangle read below come from the layout, so it must be up to date
  // first.
  ui::Gui::of(*tree_).ensure_layout();
  // The swipe covers 80 px; a range above 100 makes sure that the end of the content does not cut
  // it short.
  ASSERT_GT(s->scroll->max_scroll_vertical(), 100);
  ASSERT_NE(game::TouchScroll::of(*s->scroll), nullptr) << "modal closing gave it touch scrolling";
  const ui::Rect2 area = s->scroll->global_rect();
  const Vec2 from(area.position.x + 60, area.end().y - 20);  // over the controls help
  // Finger down, eight drags of 10 px upwards, finger up: 80 px in all. No frame runs in between,
  // so the outcome depends on the events alone.
  auto swipe = [&] {
    tree_->push_input(InputEvent::touch(0, true, from));
    for (int dy = 10; dy <= 80; dy += 10) tree_->push_input(InputEvent::drag(0, from - Vec2(0, dy), Vec2(0, -10)));
    tree_->push_input(InputEvent::touch(0, false, from - Vec2(0, 80)));
  };
  // The account panel over the settings screen (its layer is 45) keeps its touches.
  s->account_button->press();
  ASSERT_TRUE(s->cloud_account->panel_shown());
  ticks(1);
  ui::Gui::of(*tree_).ensure_layout();
  // The same swipe is used twice, from the same point. Here it must leave the list at 0, and after
  // the account panel is closed it must move it by exactly 80, which shows that the first result
  // was due to the panel and not to a swipe that never works.
  swipe();
  EXPECT_EQ(s->scroll->scroll_vertical(), 0) << "the panel on top keeps its touches";
  s->cloud_account->close_account();
  ticks(1);
  swipe();
  EXPECT_EQ(s->scroll->scroll_vertical(), 80);
}

TEST_F(Settings, TheServiceRowsReachTheirModules) {
  game::PlayerSettings* s = begin();
  s->toggle();
  // "Background music" opens the music dialog.
  ASSERT_NE(game()->music, nullptr);
  s->tools.at("Background music")->press();
  EXPECT_TRUE(game()->music->dialog->is_visible());
  // "Updates" asks the release check, as the player's own check.
  ASSERT_NE(game()->release_updates, nullptr);
  s->updates_button->press();
  // Read straight after the press, with no frame run in between, while the check is still under
  // way.
  EXPECT_TRUE(game()->release_updates->checking);
  EXPECT_TRUE(game()->release_updates->panel_shown());
  // Its label follows the check's state and download link.
  EXPECT_EQ(s->updates_button->text(), "Updates");
  // The link is filled in by hand in place of a finished check. Setting the field tells nobody, so
  // the signal has to be emitted as well before the button's label can change.
  game()->release_updates->download_url = "https://example.org/vellmora.tar.gz";
  game()->release_updates->state_changed.emit();
  EXPECT_EQ(s->updates_button->text(), "Updates (new)");
  game()->release_updates->download_url.clear();
  game()->release_updates->state_changed.emit();
  EXPECT_EQ(s->updates_button->text(), "Updates");
  // "ONLINE ACCOUNT" opens the account panel, the screen's own child on layer 45.
  ASSERT_NE(s->cloud_account, nullptr);
  EXPECT_EQ(s->cloud_account->parent(), s);
  // Layer 45 lies above the settings screen's own layer 30, so the account panel is drawn over the
  // screen that opened it.
  EXPECT_EQ(s->cloud_account->layer->layer(), 45);
  s->account_button->press();
  EXPECT_TRUE(s->cloud_account->panel_shown());
}
