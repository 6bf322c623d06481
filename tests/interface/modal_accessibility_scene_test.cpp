// Modal closing and touch scrolling: panels fitted to the screen, the large "X",
// closing by touch and by Escape, and scroll containers dragged by a finger.
#include <algorithm>

#include "interface/modal_accessibility.h"

#include "engine/ui/gui.h"
#include "interface/fantasy_ui.h"
#include "interface/touch_scroll.h"
#include "tests/core/survival_fixture.h"

using namespace survival_test;
using engine::InputEvent;
using engine::Vec2;
namespace key = engine::key;
namespace ui = engine::ui;

namespace {

class Modal : public SurvivalScene {
protected:
  void SetUp() override {
    SurvivalScene::SetUp();
    start({"--test-mode"});
    layer = game()->add<ui::CanvasLayer>("TestLayer", 120);
  }
  game::ModalAccessibility* modal() const {
    return game()->find_child_of<game::ModalAccessibility>("ModalAccessibility", false);
  }
  ui::Gui& gui() { return ui::Gui::of(*tree_); }
  void frame(Vec2 canvas = {1152, 648}) {
    gui().set_canvas_size(canvas);
    ticks(1);
    gui().layout();
  }
  Vec2 centre(const ui::Control& c) const { return c.global_rect().position + c.size() * 0.5f; }
  void tap(Vec2 at) {
    tree_->push_input(InputEvent::touch(0, true, at));
    tree_->push_input(InputEvent::touch(0, false, at));
  }
  // A finger going down at `at`, moving by `dy` in small steps, and lifting.
  void swipe(Vec2 at, float dy, int finger = 0) {
    tree_->push_input(InputEvent::touch(finger, true, at));
    const int steps = 4;
    for (int i = 1; i <= steps; ++i)
      tree_->push_input(InputEvent::drag(finger, at + Vec2(0, dy * i / steps), Vec2(0, dy / steps)));
    tree_->push_input(InputEvent::touch(finger, false, at + Vec2(0, dy)));
  }
  // A panel of `width` whose content is a column of tall buttons, inside its own
  // scroll container, installed with the game's modal closing.
  ui::PanelContainer* list_panel(std::vector<ui::Button*>& rows, float width = 700) {
    auto* panel = layer->add<ui::PanelContainer>("ListPanel");
    panel->set_custom_minimum_size(Vec2(width, 300));
    auto* scroll = panel->add<ui::ScrollContainer>("List");
    scroll->set_custom_minimum_size(Vec2(0, 280));
    auto* column = scroll->add<ui::VBoxContainer>("Column");
    column->size_flags_horizontal = ui::SIZE_EXPAND_FILL;
    for (int i = 0; i < 30; ++i) {
      auto* b = column->add<ui::Button>("Row" + std::to_string(i), "Row " + std::to_string(i));
      b->set_custom_minimum_size(Vec2(0, 60));
      rows.push_back(b);
    }
    modal()->install(*panel, [] {});
    return panel;
  }
  ui::CanvasLayer* layer = nullptr;
};

}  // namespace

TEST_F(Modal, FitsAnInstalledPanelToSmallAndLargeScreens) {
  ASSERT_NE(modal(), nullptr);
  auto* panel = layer->add<ui::PanelContainer>("Wide");
  panel->set_custom_minimum_size(Vec2(790, 500));
  game::FantasyUi::label(panel, "Some text that is long enough to need wrapping on a small screen", 18);
  modal()->install(*panel, [] {});
  EXPECT_EQ(panel->custom_minimum_size(), Vec2(0.0f));
  ASSERT_EQ(modal()->panels.back().width, 790.0f);
  struct Case {
    Vec2 screen, size, at;
  };
  for (const Case& c : {Case{{1152, 648}, {790, 608}, {181, 20}}, Case{{600, 400}, {560, 360}, {20, 20}},
                        Case{{1920, 1080}, {790, 1040}, {565, 20}}}) {
    frame(c.screen);
    EXPECT_EQ(panel->global_rect().size, c.size) << c.screen.x;
    EXPECT_EQ(panel->global_position(), c.at) << c.screen.x;
  }
  // A hidden panel is left alone.
  panel->hide();
  frame({600, 400});
  EXPECT_EQ(panel->size(), Vec2(790, 1040));
}

TEST_F(Modal, SatchelIsFittedWrappedAndScrolls) {
  ui::PanelContainer* satchel = game()->presentation->inventory_panel;
  auto entry = std::find_if(modal()->panels.begin(), modal()->panels.end(),
                            [&](const auto& p) { return p.panel == satchel->id(); });
  ASSERT_NE(entry, modal()->panels.end());
  const float width = entry->width;
  EXPECT_GE(width, 790.0f);
  press(key::I);
  ASSERT_TRUE(satchel->is_visible());
  for (Vec2 screen : {Vec2(1152, 648), Vec2(600, 400)}) {
    frame(screen);
    const Vec2 size(std::min(width, screen.x - 40), screen.y - 40);
    EXPECT_EQ(satchel->global_rect().size, size) << screen.x;
    EXPECT_EQ(satchel->global_position(), Vec2(std::round((screen.x - size.x) / 2), 20)) << screen.x;
  }
  auto* close = satchel->find_child_of<ui::Button>("ModalClose");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), "X");
  EXPECT_EQ(close->combined_minimum_size(), Vec2(60));
  auto* scroll = satchel->find_child_of<ui::ScrollContainer>("ModalScroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_NE(game::TouchScroll::of(*scroll), nullptr);
  EXPECT_EQ(scroll->v_bar_min_width, 24.0f);
  EXPECT_TRUE(scroll->follow_focus);
  EXPECT_NE(scroll->find_child("InventoryGrid"), nullptr);
  EXPECT_TRUE(satchel->find_child_of<ui::Label>("Label")->autowrap);
  // The forge's two lists scroll by touch too.
  for (const char* name : {"RecipeList", "DetailScroll"}) {
    auto* list = game()->presentation->find_child_of<ui::ScrollContainer>(name);
    ASSERT_NE(list, nullptr) << name;
    EXPECT_NE(game::TouchScroll::of(*list), nullptr) << name;
  }
}

// The fitted satchel shows its heading (drawn over the panel, in its header row) and
// one close button, at every screen size.
TEST_F(Modal, TheFittedSatchelShowsItsHeadingAndOneCloseButton) {
  game::FantasyUi* hud = game()->presentation;
  ui::PanelContainer* satchel = hud->inventory_panel;
  press(key::I);
  for (Vec2 screen : {Vec2(1152, 648), Vec2(1440, 648), Vec2(600, 400)}) {
    SCOPED_TRACE(screen.x);
    frame(screen);
    ASSERT_TRUE(satchel->is_visible());
    EXPECT_TRUE(hud->title->is_visible_in_tree());
    EXPECT_EQ(hud->title->text(), "TRAVELER'S SATCHEL");
    EXPECT_GT(hud->title->index_in_parent(), satchel->index_in_parent()) << "drawn over the panel";
    const ui::Rect2 heading = hud->title->global_rect();
    EXPECT_GE(heading.position.y, satchel->global_rect().position.y);
    ASSERT_NE(satchel->find_child_of<ui::Button>("ModalClose"), nullptr);
    std::vector<ui::Button*> buttons;
    hud->root->find_all(buttons);
    int shown_closes = 0;
    for (ui::Button* b : buttons)
      if (b->is_visible_in_tree() && (b->text() == "X" || b->text() == "\u00d7")) ++shown_closes;
    EXPECT_EQ(shown_closes, 1);
  }
  // Beside the forge the screen's close button comes back: it closes both.
  player()->set_position(game()->camp + engine::Vec3(0, 1, 0));
  player()->gravity = 0;
  player()->velocity = engine::Vec3(0);
  dynamic_cast<ui::Control*>(game()->craft_panel)->show();  // as the workbench's E opens it
  game()->_menu_state();
  frame();
  ASSERT_TRUE(game()->craft_panel->panel_open());
  EXPECT_TRUE(hud->close_button->is_visible_in_tree());
}

TEST_F(Modal, TheXClosesTheSatchelByTouchAndEscapeClosesItBesideTheForge) {
  ui::PanelContainer* satchel = game()->presentation->inventory_panel;
  press(key::I);
  frame();
  ASSERT_TRUE(satchel->is_visible());
  ASSERT_TRUE(player()->controls_locked);
  tap(centre(*satchel->find_child_of<ui::Button>("ModalClose")));
  EXPECT_FALSE(satchel->is_visible());
  EXPECT_FALSE(player()->controls_locked);

  // The lock swallows Escape while only the satchel is open; with the forge open
  // beside it, Escape closes both and releases the lock.
  press(key::I);
  press(key::ESCAPE);
  EXPECT_TRUE(satchel->is_visible());
  frame();
  tap(centre(*satchel->find_child_of<ui::Button>("ModalClose")));
  ASSERT_FALSE(satchel->is_visible());
  player()->set_position(game()->camp + engine::Vec3(0, 1, 0));
  player()->gravity = 0;
  player()->velocity = engine::Vec3(0);
  press(key::C);
  satchel->show();  // as the touch BAG button opens it
  game()->_menu_state();
  frame();
  ASSERT_TRUE(satchel->is_visible());
  ASSERT_TRUE(game()->craft_panel->panel_open());
  press(key::ESCAPE);
  EXPECT_FALSE(satchel->is_visible());
  EXPECT_FALSE(game()->craft_panel->panel_open());
  EXPECT_FALSE(player()->controls_locked);
}

TEST_F(Modal, OwnCloseButtonsBecomeLargeXsAndOnlyOneShows) {
  // No scroll container: wrapped, so the header's X replaces the panel's own "×".
  auto* card = layer->add<ui::PanelContainer>("Card");
  auto* column = card->add<ui::VBoxContainer>("Column");
  auto* own = column->add<ui::Button>("Own", "\u00d7");
  // A scrolling panel keeps its own close button (named, mis-decoded), now a large "X".
  auto* quests = layer->add<ui::PanelContainer>("Quests");
  auto* qcol = quests->add<ui::VBoxContainer>("Column");
  auto* kept = qcol->add<ui::Button>("CloseMenu", "\u00c3\u2014");
  qcol->add<ui::ScrollContainer>("Rows")->add<ui::VBoxContainer>("List");
  modal()->install(*card, [] {});
  modal()->install(*quests, [] {});
  frame();
  EXPECT_NE(card->find_child("ModalClose"), nullptr);
  EXPECT_FALSE(own->is_visible());
  EXPECT_EQ(quests->find_child("ModalClose"), nullptr);
  EXPECT_TRUE(kept->is_visible());
  EXPECT_EQ(kept->text(), "X");
  EXPECT_GE(kept->size().x, 60.0f);
  EXPECT_GE(kept->size().y, 60.0f);
}

TEST_F(Modal, ADragScrollsByItsDistanceAndFiresNothingWhileATapStillFires) {
  std::vector<ui::Button*> rows;
  ui::PanelContainer* panel = list_panel(rows);
  auto* scroll = panel->find_child_of<ui::ScrollContainer>("List");
  frame();
  ASSERT_GT(scroll->max_scroll_vertical(), 200);
  int fired = 0;
  rows[2]->pressed.connect([&] { ++fired; });
  const Vec2 at = centre(*rows[2]);

  swipe(at, -12);  // not more than 12 px: still a press
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(scroll->scroll_vertical(), 0);

  swipe(at, -13);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(scroll->scroll_vertical(), 13);
  EXPECT_EQ(rows[2]->draw_mode(), ui::BaseButton::DrawMode::Normal);

  frame();
  swipe(at, -120);
  EXPECT_EQ(scroll->scroll_vertical(), 133);
  swipe(at, 50);  // down: the content follows the finger back
  EXPECT_EQ(scroll->scroll_vertical(), 83);
  EXPECT_EQ(fired, 1);

  frame();
  tap(centre(*rows[2]));
  EXPECT_EQ(fired, 2);
}

TEST_F(Modal, SecondFingerHiddenPanelAndTogglesAreSafe) {
  std::vector<ui::Button*> rows;
  ui::PanelContainer* panel = list_panel(rows);
  auto* scroll = panel->find_child_of<ui::ScrollContainer>("List");
  frame();
  // A second finger put down while one is tracked does not scroll.
  tree_->push_input(InputEvent::touch(0, true, centre(*rows[0])));
  swipe(centre(*rows[3]), -100, 1);
  tree_->push_input(InputEvent::touch(0, false, centre(*rows[0])));
  EXPECT_EQ(scroll->scroll_vertical(), 0);

  // Hiding the panel in the middle of a drag drops it.
  const Vec2 at = centre(*rows[2]);
  tree_->push_input(InputEvent::touch(0, true, at));
  tree_->push_input(InputEvent::drag(0, at + Vec2(0, -40), Vec2(0, -40)));
  EXPECT_EQ(scroll->scroll_vertical(), 40);
  panel->hide();
  tree_->push_input(InputEvent::drag(0, at + Vec2(0, -90), Vec2(0, -50)));
  tree_->push_input(InputEvent::touch(0, false, at + Vec2(0, -90)));
  EXPECT_EQ(game::TouchScroll::of(*scroll)->finger, -1);
  EXPECT_FALSE(game::TouchScroll::of(*scroll)->dragging);
  panel->show();
  frame();
  EXPECT_EQ(scroll->scroll_vertical(), 40);

  // A toggle under a scrolling finger keeps its state.
  ui::Button* toggle = rows[4];
  toggle->toggle_mode = true;
  toggle->set_pressed(true);
  swipe(centre(*toggle), -30);
  EXPECT_TRUE(toggle->is_pressed());
  EXPECT_EQ(scroll->scroll_vertical(), 70);
  frame();
  tap(centre(*toggle));
  EXPECT_FALSE(toggle->is_pressed());
}

TEST_F(Modal, TouchesOnTheBarAndOnSlidersAreLeftToThem) {
  std::vector<ui::Button*> rows;
  ui::PanelContainer* panel = list_panel(rows);
  auto* scroll = panel->find_child_of<ui::ScrollContainer>("List");
  auto* slider = scroll->find_child("Column")->add<ui::HSlider>("Volume");
  slider->set_custom_minimum_size(Vec2(0, 40));
  scroll->find_child("Column")->move_child(slider, 0);
  frame();
  game::TouchScroll* ts = game::TouchScroll::of(*scroll);
  tree_->push_input(InputEvent::touch(0, true, centre(*slider)));
  EXPECT_EQ(ts->finger, -1);
  tree_->push_input(InputEvent::touch(0, false, centre(*slider)));
  ASSERT_TRUE(scroll->is_v_bar_visible());
  const ui::Rect2 bar = scroll->v_scroll_bar_rect();
  EXPECT_GE(bar.size.x, 24.0f);
  tree_->push_input(InputEvent::touch(0, true, bar.position + Vec2(bar.size.x / 2, 5)));
  EXPECT_EQ(ts->finger, -1);
  tree_->push_input(InputEvent::touch(0, false, bar.position + Vec2(bar.size.x / 2, 5)));

  // A control drawn over the list on a higher layer keeps its touches.
  auto* above = game()->add<ui::CanvasLayer>("Above", 200)->add<ui::ColorRect>("Cover");
  above->set_rect(scroll->global_rect());
  frame();
  swipe(centre(*rows[1]), -80);
  EXPECT_EQ(ts->finger, -1);
  EXPECT_EQ(scroll->scroll_vertical(), 0);
}
