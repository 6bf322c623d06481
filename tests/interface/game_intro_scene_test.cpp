// The intro: it pauses the tree and hides the layers below it, runs its timeline,
// lets the player choose a traveler, and begins or continues with no save, a valid
// save and a refused save.
#include "interface/game_intro.h"

#include <filesystem>

#include "engine/render/sub_viewport.h"
#include "interface/fantasy_ui.h"
#include "interface/player_settings.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::Vec3;
namespace fs = std::filesystem;
namespace key = engine::key;
namespace ui = engine::ui;

namespace {

class Intro : public SurvivalScene {
protected:
  game::GameIntro* begin_intro() {
    start({}, true);
    return intro();
  }
  std::vector<std::string> card_titles(game::GameIntro* i) const {
    std::vector<std::string> out;
    for (ui::Button* c : i->design_cards) out.push_back(c->text());
    return out;
  }
};

}  // namespace

TEST_F(Intro, PausesTheGameHidesTheLayersBelowAndStartsWithPlayWithoutASave) {
  game::GameIntro* i = begin_intro();
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(dynamic_cast<ui::CanvasLayer*>(i->parent())->layer(), 200);
  EXPECT_TRUE(tree_->is_paused());
  EXPECT_FALSE(game()->auto_save);
  EXPECT_EQ(tree_->input().mouse_mode(), engine::MouseMode::Visible);
  EXPECT_FALSE(game()->presentation->is_visible());
  EXPECT_FALSE(dynamic_cast<ui::CanvasLayer*>(game()->settings_menu->parent())->is_visible());
  EXPECT_EQ(i->start_button->text(), "PLAY");
  EXPECT_EQ(i->new_game_button, nullptr);
  EXPECT_EQ(i->caption->text(), "STEP 1 OF 3  |  MINE A GEM") << "the first frame already shows step 1";
  EXPECT_FALSE(i->choice_shown());
  // Nothing of the game runs or saves while it shows: keys, the fixed step, the timer.
  const Vec3 at = player()->global_position();
  game()->save_timer = game::Survival::AUTO_SAVE_INTERVAL - 0.5;
  press(key::F6);
  press(key::F10);
  ticks(90);
  EXPECT_FALSE(has_save());
  EXPECT_FALSE(game()->settings_menu->panel_open());
  EXPECT_EQ(player()->global_position(), at);
  EXPECT_NEAR(i->elapsed, 1.5, 1e-9) << "the intro itself keeps running";
}

TEST_F(Intro, LeavesTheLayersAboveItAlone) {
  game::GameIntro* i = begin_intro();
  // A notice shown above the intro (the update notice's order) when a new intro starts.
  auto* notice = game()->make_overlay(230);
  auto* below = game()->make_overlay(120);
  i->parent()->free_now();
  auto* again = game()->make_overlay(game::GameIntro::LAYER)->add<game::GameIntro>();
  again->setup(*game(), false);
  EXPECT_TRUE(static_cast<ui::CanvasLayer*>(notice)->is_visible());
  EXPECT_FALSE(static_cast<ui::CanvasLayer*>(below)->is_visible());
  again->begin();
  EXPECT_TRUE(static_cast<ui::CanvasLayer*>(below)->is_visible());
}

TEST_F(Intro, TheTimelineStepsAndTheChoiceOnlyAtTheEnd) {
  game::GameIntro* i = begin_intro();
  struct Case {
    double at;
    const char* caption;
    std::string status;
  };
  const Case cases[] = {
      {0.0, "STEP 1 OF 3  |  MINE A GEM", "GEMS + XP  |  MINING EXPERIENCE EARNED"},
      {10.9, "STEP 1 OF 3  |  MINE A GEM", "GEMS + XP  |  MINING EXPERIENCE EARNED"},
      {10.93, "STEP 1 OF 3  |  MINE A GEM", "LEVEL UP!  LEVEL 1 -> 2"},
      {14.0, "STEP 2 OF 3  |  FIGHT A WEAK RAPTOR", "EMBER RAPTOR  Lv. 1  |  HEALTH 100%"},
      {20.0, "STEP 2 OF 3  |  FIGHT A WEAK RAPTOR", "EMBER RAPTOR  Lv. 1  |  HEALTH 57%"},
      {25.49, "STEP 2 OF 3  |  FIGHT A WEAK RAPTOR", "RAPTOR DEFEATED!  |  COMBAT XP AND MATERIALS EARNED"},
      {28.0, "STEP 3 OF 3  |  CHECK YOUR GOALS", "GOALS SHOW YOUR NEXT TASK"},
      {35.99, "STEP 3 OF 3  |  CHECK YOUR GOALS", "GOALS SHOW YOUR NEXT TASK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    i->elapsed = c.at;
    i->step(0.0);
    EXPECT_EQ(i->caption->text(), c.caption);
    EXPECT_EQ(i->status->text(), c.status);
    EXPECT_NEAR(i->progress->value(), c.at / 36.0 * 100.0, 1e-6);
    EXPECT_FALSE(i->choice_shown()) << "no button of the choice before 36 s";
  }
  // The props of each step.
  i->elapsed = 5.0;
  i->step(0.0);
  EXPECT_TRUE(i->vein->visible());
  EXPECT_TRUE(i->pickaxe->visible());
  EXPECT_FALSE(i->raptor->visible());
  i->elapsed = 26.0;
  i->step(0.0);
  EXPECT_TRUE(i->raptor->visible());
  EXPECT_TRUE(i->sword->visible());
  EXPECT_FALSE(i->vein->visible());
  EXPECT_LT(i->raptor->scale().x, 2.0f) << "tipping over and shrinking";
  EXPECT_EQ(i->clip_last_attack, 8);

  // At 36 s the choice shows on its own and the clip stops.
  i->elapsed = 35.99;
  i->step(0.02);
  EXPECT_TRUE(i->choice_shown());
  EXPECT_EQ(i->caption->text(), "YOUR ADVENTURE BEGINS");
  EXPECT_FALSE(i->clip_frame->is_visible());
  EXPECT_FALSE(i->progress->is_visible());
  EXPECT_EQ(i->clip->update_mode, engine::SubViewport::UpdateMode::Disabled);
  EXPECT_DOUBLE_EQ(i->elapsed, 36.0);
  // Card widths share the screen: max(72, min(150, (w - 72) / n)).
  EXPECT_FLOAT_EQ(game::GameIntro::card_width(1152, 3), 150.0f);
  EXPECT_FLOAT_EQ(game::GameIntro::card_width(400, 3), 109.33333f);
  EXPECT_FLOAT_EQ(game::GameIntro::card_width(200, 3), 72.0f);
}

TEST_F(Intro, ChoosingAGenderOrADesignSwitchesThePlayerAtOnceAndPlayWritesIt) {
  game::GameIntro* i = begin_intro();
  i->elapsed = 36.0;
  i->step(0.0);
  i->female_button->press();
  EXPECT_EQ(player()->character_name, "female_dawnwarden");
  EXPECT_EQ(card_titles(i), (std::vector<std::string>{"Dawnwarden", "Trailkeeper", "Runesinger"}));
  EXPECT_EQ(i->gender_choice, "Female");
  i->design_cards[2]->press();
  EXPECT_EQ(player()->character_name, "female_runesinger");
  EXPECT_EQ(i->_selected_character_id(), "female_runesinger");
  // The selected card is highlighted by its 2 px border.
  auto border = [](ui::Button* b) { return dynamic_cast<ui::StyleBoxFlat*>(b->style_normal.get())->border_width[0]; };
  EXPECT_FLOAT_EQ(border(i->design_cards[2]), 2.0f);
  EXPECT_FLOAT_EQ(border(i->design_cards[0]), 1.0f);
  // "Male" while a male design other than the first is shown starts at the first.
  i->male_button->press();
  i->design_cards[1]->press();
  EXPECT_EQ(player()->character_name, "male_wayfinder");
  i->male_button->press();
  EXPECT_EQ(player()->character_name, "male_vanguard");
  EXPECT_EQ(i->selected_design, 0);
  i->female_button->press();

  // PLAY: the character in the preference file, the game running, the first save.
  i->start_button->press();
  EXPECT_FALSE(tree_->is_paused());
  EXPECT_TRUE(game()->auto_save);
  EXPECT_TRUE(game()->presentation->is_visible());
  engine::PrefFile prefs;
  ASSERT_TRUE(prefs.load(path("player_settings.cfg")));
  EXPECT_EQ(prefs.get_value("profile", "character", ""), "female_dawnwarden");
  EXPECT_EQ(prefs.get_value("profile", "name", ""), "Traveler");
  ticks(1);
  EXPECT_EQ(intro(), nullptr);
  EXPECT_TRUE(has_save()) << "a new adventure's first save";
}

TEST_F(Intro, ALegacyRogueProfileStartsWithTheWayfinderCard) {
  ASSERT_TRUE(engine::write_file_atomic(path("player_settings.cfg"), "[profile]\ncharacter = \"Rogue\"\n"));
  game::GameIntro* i = begin_intro();
  EXPECT_EQ(i->gender_choice, "Male");
  EXPECT_EQ(i->selected_design, 1);
  EXPECT_EQ(i->_selected_character_id(), "male_wayfinder");
}

TEST_F(Intro, ContinueWithAValidSaveAndNewGameStartsOverWithPlay) {
  // A save from an earlier run.
  start({});
  game()->inventory["gold"] = 12;
  ASSERT_TRUE(game()->save_game());
  game::GameIntro* i = begin_intro();
  EXPECT_EQ(game()->inventory["gold"], 12) << "loaded before the intro";
  EXPECT_EQ(i->start_button->text(), "CONTINUE");
  ASSERT_NE(i->new_game_button, nullptr);
  EXPECT_FALSE(i->notice->is_visible());
  // NEW GAME asks; cancelling leaves the intro as it was.
  std::vector<game::ConfirmRequest>& asked = capture_confirmations();
  i->new_game_button->press();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Restart game?");
  EXPECT_NE(intro(), nullptr);
  // Confirming: the old save is backed up, the new start offers only PLAY.
  asked[0].on_confirm();
  ticks(1);
  ASSERT_NE(intro(), nullptr);
  EXPECT_EQ(intro()->start_button->text(), "PLAY");
  EXPECT_EQ(intro()->new_game_button, nullptr);
  EXPECT_EQ(game()->inventory["gold"], 0);
  intro()->begin();
  ticks(1);
  EXPECT_EQ(saved()["inventory"]["gold"], 0) << "the new game's first save";
  auto backup = engine::parse_json(read(path("before_restart.json")));
  ASSERT_TRUE(backup);
  EXPECT_EQ((*backup)["inventory"]["gold"], 12);
}

TEST_F(Intro, ARefusedSaveIsShownOnTheIntroAndKeptWhateverThePlayerChooses) {
  for (bool new_game : {false, true}) {
    SCOPED_TRACE(new_game ? "NEW GAME" : "CONTINUE");
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove_all(e.path());
    const std::string refused = R"({"version": 99, "inventory": {"gold": 40}})";
    write_save_text(refused);
    game::GameIntro* i = begin_intro();
    ASSERT_TRUE(i->notice->is_visible());
    EXPECT_EQ(i->notice->text(), "Save file is invalid; current progress was kept.");
    EXPECT_EQ(i->notice->parent(), i->start_button->parent()->parent()) << "in the choice, above the buttons";
    // Kept aside the moment the load refused it.
    const auto aside = files_starting("survival_save_v1.refused_");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read(path(aside[0])), refused);
    if (new_game) {
      std::vector<game::ConfirmRequest>& asked = capture_confirmations();
      i->new_game_button->press();
      asked.at(0).on_confirm();
      ticks(1);
      ASSERT_NE(intro(), nullptr);
      // A second restart replaces before_restart.json; the refused copy stays.
      intro()->begin();
      ticks(1);
      capture_confirmations();
      game()->request_restart();
      confirmations_.back().on_confirm();
      ticks(1);
    } else {
      i->start_button->press();
      ticks(1);
      EXPECT_EQ(saved()["version"], 1) << "a good document replaces the refused one";
    }
    EXPECT_EQ(files_starting("survival_save_v1.refused_").size(), 1u);
    EXPECT_EQ(read(path(aside[0])), refused);
  }
}
