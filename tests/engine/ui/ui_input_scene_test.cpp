/*
 * Feeds made-up pointer, key, text and touch events into a scene tree and checks what the controls
 * do with them and what is left for the game. An event passes the _input handlers first, then the
 * interface, and only then the nodes that process unhandled input, where GameSink records it. The
 * fixture gives each test a fresh tree with two canvas layers, at orders 5 and 20. Counters run on
 * through a test, so its steps depend on the ones before.
 */
#include <gtest/gtest.h>

#include "engine/scene/scene_tree.h"
#include "engine/text/utf8.h"
#include "engine/ui/ui.h"

using namespace engine;
using namespace engine::ui;
using T = InputEvent::Type;

namespace {

// The game: records what reaches the unhandled stage.
class GameSink : public Node {
  VM_NODE_CLASS(GameSink)
public:
  GameSink() : Node("Game") { set_process_unhandled_input(true); }
  std::vector<InputEvent> seen;
  // Counts presses and releases alike: one full click that reaches the game adds two MouseButton
  // events, and a touch with its lift adds two Touch events.
  int count(T t) const {
    int n = 0;
    for (auto& e : seen) n += e.type == t;
    return n;
  }

protected:
  GameSink(const GameSink&) = default;
  // Stores a copy and leaves the event unhandled.
  void _unhandled_input(InputEvent& e) override { seen.push_back(e); }
};

// All members below tree are made from it, so tree has to stay the first one declared.
struct InputFixture : ::testing::Test {
  SceneTree tree;
  Gui& gui = Gui::of(tree);
  GameSink* game = tree.root()->add<GameSink>();
  CanvasLayer* low = static_cast<CanvasLayer*>(tree.root()->add_child(std::make_unique<CanvasLayer>("Low", 5)));
  CanvasLayer* high = static_cast<CanvasLayer*>(tree.root()->add_child(std::make_unique<CanvasLayer>("High", 20)));

  // A full click in three events. The motion comes first so that hover and cursor are up to date
  // before the press; a test that needs only part of a click pushes the events itself.
  void click(Vec2 at) {
    tree.push_input(InputEvent::mouse_motion(at, {0, 0}));
    tree.push_input(InputEvent::mouse_button_event(mouse_button::LEFT, true, at));
    tree.push_input(InputEvent::mouse_button_event(mouse_button::LEFT, false, at));
  }
  // The name also serves as the button's text. presses may be null for a button whose clicks do
  // not matter; otherwise the handler keeps the pointer, so the counter must live as long as the
  // button can be pressed.
  Button* button(Node* parent, const std::string& name, Rect2 r, int* presses) {
    auto* b = static_cast<Button*>(parent->add_child(std::make_unique<Button>(name, name)));
    b->set_rect(r);
    if (presses) b->pressed.connect([presses] { ++*presses; });
    return b;
  }
};

}  // namespace

TEST_F(InputFixture, TheTopmostControlByLayerOrderAndMouseFilterGetsThePointer) {
  int low_hits = 0, high_hits = 0;
  // The higher layer was added later but also has the higher order; make the lower
  // layer's order win to show that order, not tree position, decides.
  button(low, "LowButton", Rect2(100, 100, 100, 50), &low_hits);
  auto* top = button(high, "HighButton", Rect2(100, 100, 100, 50), &high_hits);
  click({150, 120});
  EXPECT_EQ(high_hits, 1);
  EXPECT_EQ(low_hits, 0);
  EXPECT_EQ(gui.control_at({150, 120}), top);

  // 30 now beats the other layer's 20, though the order in the tree has not changed.
  low->set_layer(30);
  click({150, 120});
  EXPECT_EQ(low_hits, 1);
  EXPECT_EQ(high_hits, 1);

  // Ignore lets the pointer through; a hidden layer takes nothing.
  low->set_layer(5);
  top->mouse_filter = MouseFilter::Ignore;
  click({150, 120});
  EXPECT_EQ(low_hits, 2);
  top->mouse_filter = MouseFilter::Stop;
  high->hide();
  click({150, 120});
  EXPECT_EQ(low_hits, 3);
  EXPECT_EQ(high_hits, 1);
  // None of the four clicks leaked either half to the game, whichever button took it.
  EXPECT_EQ(game->count(T::MouseButton), 0);

  // Outside every control the click reaches the game.
  click({600, 400});
  // The press and the release of the one click that hit nothing.
  EXPECT_EQ(game->count(T::MouseButton), 2);
}

TEST_F(InputFixture, PassHandsUnusedEventsOnAndStopEndsThem) {
  auto* full = low->add<Control>("FullScreenPass");
  full->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
  full->mouse_filter = MouseFilter::Pass;
  auto* panel = low->add<Panel>("Panel");
  panel->set_rect(Rect2(0, 0, 200, 200));
  panel->mouse_filter = MouseFilter::Pass;
  auto* inner = panel->add<ColorRect>("Inner");
  inner->set_rect(Rect2(10, 10, 50, 50));
  inner->mouse_filter = MouseFilter::Pass;
  std::vector<std::string> got;
  // All three controls share one handler that notes their names on a press and never accepts the
  // event, so only the mouse filters decide how far it goes.
  for (Control* c : {static_cast<Control*>(full), static_cast<Control*>(panel), static_cast<Control*>(inner)})
    c->on_gui_input = [&got](Control& self, InputEvent& e) {
      if (e.type == T::MouseButton && e.pressed) got.push_back(self.name());
    };

  // All Pass and none uses it: each control in the chain sees it, then the game does.
  tree.push_input(InputEvent::mouse_button_event(mouse_button::LEFT, true, {20, 20}));
  // The chain climbs from the hit control through its parents. FullScreenPass covers the same
  // point but is a sibling of Panel, not its parent, so it is not asked.
  EXPECT_EQ(got, (std::vector<std::string>{"Inner", "Panel"}));
  EXPECT_EQ(game->count(T::MouseButton), 1);

  // A Stop parent ends the chain and the event.
  got.clear();
  panel->mouse_filter = MouseFilter::Stop;
  tree.push_input(InputEvent::mouse_button_event(mouse_button::LEFT, true, {20, 20}));
  EXPECT_EQ(got, (std::vector<std::string>{"Inner", "Panel"}));
  // Still the one from the first press: Panel handled nothing, yet its Stop filter kept the second
  // press from the game.
  EXPECT_EQ(game->count(T::MouseButton), 1);

  // Clipping hides a child's part outside its parent from the pointer.
  panel->clip_contents = true;
  inner->set_rect(Rect2(180, 10, 100, 50));
  // Inner spans x 180 to 280 in a panel 200 wide. At 250 it is clipped away and the full-screen
  // control behind is found; at 190 it is still inside the panel.
  EXPECT_EQ(gui.control_at({250, 20}), full);
  EXPECT_EQ(gui.control_at({190, 20}), inner);

  // The interactive query skips panels and labels.
  EXPECT_FALSE(gui.gui_hit({190, 20}));
  auto* b = button(panel, "B", Rect2(0, 100, 80, 30), nullptr);
  EXPECT_EQ(gui.interactive_at({10, 110}), b);
  b->hide();
  EXPECT_FALSE(gui.gui_hit({10, 110}));
}

TEST_F(InputFixture, APressThatLeavesTheButtonIsCancelled) {
  int presses = 0;
  auto* b = button(low, "Craft", Rect2(100, 100, 120, 40), &presses);
  tree.push_input(InputEvent::mouse_motion({150, 120}, {0, 0}));
  // Motion alone sets the cursor and the hover look; no press has happened yet.
  EXPECT_EQ(gui.cursor_shape(), CursorShape::PointingHand);
  EXPECT_EQ(b->draw_mode(), BaseButton::DrawMode::Hover);
  tree.push_input(InputEvent::mouse_button_event(mouse_button::LEFT, true, {150, 120}));
  EXPECT_TRUE(b->is_pressing());
  EXPECT_EQ(b->draw_mode(), BaseButton::DrawMode::Pressed);
  tree.push_input(InputEvent::mouse_motion({400, 300}, {250, 180}));
  // Leaving the button ends the press at once, not only when the mouse is released.
  EXPECT_FALSE(b->is_pressing());
  // Coming back does not revive the press; the release fires nothing and stays ours.
  tree.push_input(InputEvent::mouse_motion({150, 120}, {0, 0}));
  tree.push_input(InputEvent::mouse_button_event(mouse_button::LEFT, false, {150, 120}));
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(game->count(T::MouseButton), 0);

  click({150, 120});
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(b->has_focus());
  // The click above gave the button focus, which is why Enter reaches it. The key going down is
  // enough to fire it.
  tree.push_input(InputEvent::key_event(key::ENTER, true));
  EXPECT_EQ(presses, 2);
  // A key the button does not use goes on to the game.
  tree.push_input(InputEvent::key_event(key::W, true));
  EXPECT_EQ(game->count(T::Key), 1);

  // A disabled button fires nothing and shows the plain arrow, but it still stops the pointer: the
  // click must not fall through to the game behind it.
  b->set_disabled(true);
  click({150, 120});
  EXPECT_EQ(presses, 2);
  EXPECT_EQ(gui.cursor_shape(), CursorShape::Arrow);
  EXPECT_EQ(game->count(T::MouseButton), 0);
}

TEST_F(InputFixture, ADialogConfirmsAndCancelsWhileTheTreeIsPaused) {
  int game_button = 0, confirmed = 0, canceled = 0;
  button(low, "Behind", Rect2(0, 0, 100, 40), &game_button);
  auto* layer = static_cast<CanvasLayer*>(tree.root()->add_child(std::make_unique<CanvasLayer>("Confirm", 60)));
  // Set on the layer and inherited by the dialog and its buttons, which is what lets them act
  // while the tree is paused.
  layer->set_process_mode(Node::ProcessMode::Always);
  auto* dialog = layer->add<ConfirmationDialog>("RestartConfirm");
  dialog->set_title("Restart");
  dialog->set_text("Restart the game? Your progress is saved first.");
  dialog->set_ok_button_text("Restart");
  dialog->set_cancel_button_text("Keep playing");
  dialog->confirmed.connect([&] { ++confirmed; });
  dialog->canceled.connect([&] { ++canceled; });

  tree.set_paused(true);
  click({50, 20});
  EXPECT_EQ(game_button, 0);  // paused: the button cannot act

  dialog->popup_centered({300, 120});
  gui.layout();
  const Rect2 r = dialog->global_rect();
  // The asked 300 is a minimum, since the text may need more width. So only the centre is checked
  // exactly: (576, 324) is the middle of a 1152 x 648 canvas.
  EXPECT_GE(r.size.x, 300);
  EXPECT_NEAR(r.center().x, 576, 1);
  EXPECT_NEAR(r.center().y, 324, 1);
  EXPECT_EQ(dialog->ok_button()->text(), "Restart");

  // Exclusive: a press outside goes nowhere, not even to the game.
  const int before = game->count(T::MouseButton);
  click({5, 5});
  EXPECT_EQ(game->count(T::MouseButton), before);

  click(dialog->ok_button()->global_rect().center());
  EXPECT_EQ(confirmed, 1);
  EXPECT_FALSE(dialog->is_visible());

  dialog->popup_centered();
  click(dialog->cancel_button()->global_rect().center());
  EXPECT_EQ(canceled, 1);
  dialog->popup_centered();
  // Escape takes the same way out as the cancel button: it hides the dialog and fires canceled,
  // never confirmed.
  tree.push_input(InputEvent::key_event(key::ESCAPE, true));
  EXPECT_EQ(canceled, 2);
  EXPECT_FALSE(dialog->is_visible());
  EXPECT_EQ(confirmed, 1);

  // Without Always, the same dialog ignores the paused tree's clicks.
  layer->set_process_mode(Node::ProcessMode::Inherit);
  dialog->popup_centered();
  click(dialog->ok_button()->global_rect().center());
  EXPECT_EQ(confirmed, 1);
}

TEST_F(InputFixture, TextFieldKeepsItsMaximumLengthAndMasks) {
  auto* name = low->add<LineEdit>("Name");
  name->set_rect(Rect2(10, 10, 200, 30));
  name->placeholder_text = "Player name";
  name->max_length = 24;
  std::vector<std::string> changes;
  name->text_changed.connect([&](const std::string& t) { changes.push_back(t); });
  // The click gives the field focus; the text and key events below carry no position and go to the
  // focused control.
  click({50, 20});
  ASSERT_TRUE(name->has_focus());
  EXPECT_TRUE(gui.wants_text_input());

  InputEvent typed;
  typed.type = T::TextInput;
  typed.text = "Traveler \xC3\x97 of the long road";  // 28 code points
  tree.push_input(typed);
  // The limit counts code points, not bytes: the 24 kept here take 25 bytes because × needs two.
  // Text that is too long is cut at the limit instead of being refused whole.
  EXPECT_EQ(text::utf8_length(name->text()), 24u);
  EXPECT_EQ(name->text(), "Traveler \xC3\x97 of the long r");
  EXPECT_EQ(name->caret_column(), 24);
  typed.text = "x";
  tree.push_input(typed);
  // Input that changes nothing must not fire text_changed, so the count stays at the single change
  // made by the long text.
  EXPECT_EQ(changes.size(), 1u);  // full: nothing changed

  tree.push_input(InputEvent::key_event(key::BACKSPACE, true));
  EXPECT_EQ(name->text(), "Traveler \xC3\x97 of the long ");
  // Keys typed into the field never reach the game.
  tree.push_input(InputEvent::key_event(key::W, true));
  // The release is kept from the game too, or the game would see a key go up that never went down.
  // The field's text does not change either, since characters arrive through TextInput.
  tree.push_input(InputEvent::key_event(key::W, false));
  EXPECT_EQ(game->count(T::Key), 0);

  // Paste goes through the clipboard hook, without newlines, within the limit.
  gui.clipboard_get = [] { return std::string("ab\ncdef"); };
  InputEvent paste = InputEvent::key_event(key::V, true);
  paste.ctrl = true;
  tree.push_input(paste);
  // Backspace left 23 of 24 code points, so only the "a" of the pasted text fits.
  EXPECT_EQ(name->text(), "Traveler \xC3\x97 of the long a");  // room for one
  tree.push_input(InputEvent::key_event(key::HOME, true));
  // Home puts the caret at the start, so Delete removes the leading "T".
  tree.push_input(InputEvent::key_event(key::DEL, true));
  EXPECT_EQ(name->text(), "raveler \xC3\x97 of the long a");

  auto* pass = low->add<LineEdit>("Password");
  pass->secret = true;
  pass->set_text("hunter2");
  // Seven bullets (U+2022), one for each character. Only the displayed text is masked; text()
  // keeps returning the real one.
  EXPECT_EQ(pass->display_text(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  EXPECT_EQ(pass->text(), "hunter2");

  // Submitting and losing focus.
  std::string submitted;
  name->text_submitted.connect([&](const std::string& t) { submitted = t; });
  tree.push_input(InputEvent::key_event(key::ENTER, true));
  // The second field was added but never focused, so Enter still goes to the first.
  EXPECT_EQ(submitted, name->text());
  click({900, 600});
  EXPECT_FALSE(name->has_focus());
  EXPECT_FALSE(gui.wants_text_input());
}

TEST_F(InputFixture, TouchesOnControlsStayThereAndTheRestReachTheGame) {
  int presses = 0;
  auto* b = button(low, "Bag", Rect2(100, 100, 80, 80), &presses);
  // A finger on the button belongs to it, through its drags, until it lifts.
  tree.push_input(InputEvent::touch(0, true, {140, 140}));
  EXPECT_EQ(gui.finger_owner(0), b);
  EXPECT_TRUE(b->is_pressing());
  // SDL's mouse emulation of that touch is not delivered again.
  InputEvent em = InputEvent::mouse_button_event(mouse_button::LEFT, true, {140, 140});
  // The finger has pressed the button already. Without this mark the same touch would count twice,
  // once as a finger and once as a mouse.
  em.emulated = true;
  tree.push_input(em);
  tree.push_input(InputEvent::drag(0, {150, 150}, {10, 10}));
  // A second finger elsewhere is the game's.
  tree.push_input(InputEvent::touch(1, true, {600, 400}));
  tree.push_input(InputEvent::drag(1, {620, 400}, {20, 0}));
  tree.push_input(InputEvent::touch(0, false, {150, 150}));
  // Reuses the emulated event as its own release, which must be dropped just like the press.
  em.pressed = false;
  tree.push_input(em);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(gui.finger_owner(0), nullptr);
  // Only finger 1 going down; finger 0's touch, drag and lift all stayed with the button. The lift
  // of finger 1 further down makes it two.
  EXPECT_EQ(game->count(T::Touch), 1);
  EXPECT_EQ(game->count(T::Drag), 1);
  EXPECT_EQ(game->count(T::MouseButton), 0);
  tree.push_input(InputEvent::touch(1, false, {620, 400}));
  EXPECT_EQ(game->count(T::Touch), 2);

  // A finger that slides off the button cancels it, even if it lifts back on it.
  tree.push_input(InputEvent::touch(3, true, {140, 140}));
  tree.push_input(InputEvent::drag(3, {300, 140}, {160, 0}));
  tree.push_input(InputEvent::drag(3, {140, 140}, {-160, 0}));
  tree.push_input(InputEvent::touch(3, false, {140, 140}));
  EXPECT_EQ(presses, 1);
  // Unchanged: the drags of finger 3 belong to the button even while the finger is outside it, so
  // the game sees none of them.
  EXPECT_EQ(game->count(T::Drag), 1);

  // Losing focus drops a press in progress.
  tree.push_input(InputEvent::touch(4, true, {140, 140}));
  InputEvent out;
  // The window may never get the lift of a finger once focus is gone, so the press and the
  // finger's owner are both dropped here without one.
  out.type = T::FocusOut;
  tree.push_input(out);
  EXPECT_FALSE(b->is_pressing());
  EXPECT_EQ(gui.finger_owner(4), nullptr);
}

TEST_F(InputFixture, TwoFreeFingersSynthesiseAPinch) {
  tree.push_input(InputEvent::touch(0, true, {400, 300}));
  tree.push_input(InputEvent::touch(1, true, {500, 300}));
  tree.push_input(InputEvent::drag(1, {600, 300}, {100, 0}));  // distance 100 -> 200
  ASSERT_EQ(game->count(T::Magnify), 1);
  InputEvent pinch;
  for (auto& e : game->seen)
    if (e.type == T::Magnify) pinch = e;
  // The factor is the new distance over the old one, 200 / 100, and the position is the midpoint
  // of the fingers at x 400 and 600.
  EXPECT_FLOAT_EQ(pinch.factor, 2.0f);
  EXPECT_EQ(pinch.position, Vec2(500, 300));
  tree.push_input(InputEvent::drag(0, {500, 300}, {100, 0}));  // 200 -> 100
  ASSERT_EQ(game->count(T::Magnify), 2);
  // The pinch is delivered before the drag that caused it.
  ASSERT_GE(game->seen.size(), 2u);
  EXPECT_EQ(game->seen.back().type, T::Drag);
  // Finger 0 moved to 500 while finger 1 stayed at 600, so the distance fell from 200 to 100 and
  // the factor is 0.5. The event just before the last drag must be that pinch.
  EXPECT_FLOAT_EQ(game->seen[game->seen.size() - 2].factor, 0.5f);

  // A finger held by a control takes no part.
  tree.push_input(InputEvent::touch(1, false, {600, 300}));
  int presses = 0;
  // Finger 1 has lifted and finger 2 will land on this button, so finger 0 is the only free one
  // left. One free finger makes no pinch, however it moves.
  button(low, "Jump", Rect2(0, 500, 100, 100), &presses);
  tree.push_input(InputEvent::touch(2, true, {50, 550}));
  const int before = game->count(T::Magnify);
  tree.push_input(InputEvent::drag(2, {60, 560}, {10, 10}));
  tree.push_input(InputEvent::drag(0, {300, 300}, {-200, 0}));
  EXPECT_EQ(game->count(T::Magnify), before);
}

TEST_F(InputFixture, PreInterfaceHandlersSeeEventsFirst) {
  class Grabber : public Node {
    VM_NODE_CLASS(Grabber)
  public:
    Grabber() : Node("Grabber") { set_process_input(true); }
    bool take = true;

  protected:
    Grabber(const Grabber&) = default;
    void _input(InputEvent& e) override {
      // Marks the press and the release as handled, so the interface never starts a press. The
      // motion before them is let through.
      if (take && e.type == T::MouseButton) e.handled = true;
    }
  };
  int presses = 0;
  button(low, "B", Rect2(0, 0, 100, 100), &presses);
  auto* g = tree.root()->add<Grabber>();
  click({50, 50});
  EXPECT_EQ(presses, 0);
  // The same node lets the next click pass, which shows that the first was lost to the handled
  // mark and not to the button's position.
  g->take = false;
  click({50, 50});
  EXPECT_EQ(presses, 1);
}

TEST_F(InputFixture, ValuesSetFromCodeFireNothing) {
  int fired = 0;
  auto* slider = low->add<HSlider>("Sensitivity");
  slider->set_min(0.3);
  slider->set_max(2.5);
  slider->set_step(0.1);
  slider->set_rect(Rect2(0, 300, 220, 20));
  slider->value_changed.connect([&](double) { ++fired; });
  auto* toggle = low->add<CheckButton>("Invert", "Invert vertical mouse look");
  toggle->toggled.connect([&](bool) { ++fired; });
  toggle->pressed.connect([&] { ++fired; });
  auto* option = low->add<OptionButton>("Quality");
  option->add_item("Graphics: Balanced");
  option->add_item("Graphics: Low (shadows off)");
  option->item_selected.connect([&](int) { ++fired; });
  auto* field = low->add<LineEdit>("Name");
  field->text_changed.connect([&](const std::string&) { ++fired; });

  slider->set_value_no_signal(1.34);
  toggle->set_pressed_no_signal(true);
  option->select(1);
  field->set_text("Traveler");
  EXPECT_EQ(fired, 0);
  // Steps count from the minimum, so 1.34 snaps to 0.3 + 10 x 0.1 = 1.3.
  EXPECT_NEAR(slider->value(), 1.3, 1e-9);
  EXPECT_TRUE(toggle->is_pressed());
  EXPECT_EQ(option->text(), "Graphics: Low (shadows off)");

  // Range clamping and snapping, and the signalling setter.
  slider->set_value(9);
  // 9 is clamped to the maximum, which is also on the step grid: 0.3 + 22 x 0.1 = 2.5.
  EXPECT_EQ(slider->value(), 2.5);
  EXPECT_EQ(fired, 1);
  slider->set_value(2.5);
  // Setting the value it already has fires nothing, even through the signalling setter.
  EXPECT_EQ(fired, 1);
  slider->set_value(0);
  EXPECT_NEAR(slider->value(), 0.3, 1e-9);
  EXPECT_EQ(fired, 2);

  // Dragging the slider by the mouse.
  tree.push_input(InputEvent::mouse_button_event(mouse_button::LEFT, true, {9, 310}));
  // A press this near the left end still reads as the minimum, the value the slider already has,
  // so no signal comes from it.
  EXPECT_NEAR(slider->value(), 0.3, 1e-9);
  tree.push_input(InputEvent::mouse_motion({110, 310}, {101, 0}));
  // x = 110 is the middle of the 220 wide slider, so the value is halfway between 0.3 and 2.5.
  EXPECT_NEAR(slider->value(), 1.4, 1e-9);
  tree.push_input(InputEvent::mouse_motion({400, 310}, {290, 0}));
  tree.push_input(InputEvent::mouse_button_event(mouse_button::LEFT, false, {400, 310}));
  EXPECT_EQ(slider->value(), 2.5);
  // Two from the setter and two from the drag, at 1.4 and 2.5; the release adds none.
  EXPECT_EQ(fired, 4);
}

TEST_F(InputFixture, OptionButtonListSelectsAndClosesOnAPressOutside) {
  auto* option = low->add<OptionButton>("Gender");
  option->set_rect(Rect2(100, 100, 160, 32));
  option->add_item("Male");
  option->add_item("Female");
  int chosen = -1;
  option->item_selected.connect([&](int i) { chosen = i; });
  click({150, 115});
  ASSERT_TRUE(option->is_popup_open());
  // Looked up from the root because the open list is not searched for under the selector. Items
  // count from 0, so Item1 is "Female".
  auto* item = tree.root()->find_child_of<Button>("Item1");
  ASSERT_NE(item, nullptr);
  gui.layout();
  // The list opens below the selector, whose lower edge is at 100 + 32.
  EXPECT_GE(item->global_rect().position.y, 132);
  click(item->global_rect().center());
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(option->selected(), 1);
  EXPECT_EQ(option->text(), "Female");
  // The list may be removed as late as the next tick, so step once before checking that it is
  // gone.
  tree.step_tick();
  EXPECT_FALSE(option->is_popup_open());
  EXPECT_EQ(tree.root()->find_child("OptionPopup"), nullptr);

  click({150, 115});
  ASSERT_TRUE(option->is_popup_open());
  click({900, 600});
  tree.step_tick();
  EXPECT_FALSE(option->is_popup_open());
  EXPECT_EQ(chosen, 1);
  // The press that closes the list is used up by doing so; the game must not act on it as well.
  EXPECT_EQ(game->count(T::MouseButton), 0);

  // A list whose selector disappears does not stay over the screen.
  click({150, 115});
  ASSERT_TRUE(option->is_popup_open());
  // option is destroyed here and must not be used afterwards. The open list has to notice this by
  // itself during the build and tick below.
  option->free_now();
  DrawList list;
  gui.build(list);
  tree.step_tick();
  EXPECT_EQ(tree.root()->find_child("OptionPopup"), nullptr);
}

TEST_F(InputFixture, HoverSignalsAndTooltips) {
  auto* b = button(low, "Close", Rect2(0, 0, 60, 60), nullptr);
  b->tooltip_text = "Close and return to game";
  int entered = 0, exited = 0;
  b->mouse_entered.connect([&] { ++entered; });
  b->mouse_exited.connect([&] { ++exited; });
  tree.push_input(InputEvent::mouse_motion({30, 30}, {0, 0}));
  tree.push_input(InputEvent::mouse_motion({31, 30}, {1, 0}));
  // The second motion stays inside the same button, so it does not count as entering again.
  EXPECT_EQ(entered, 1);
  EXPECT_TRUE(b->is_hovered());
  DrawList list;
  gui.build(list);
  // Looks for the tooltip in the draw commands, since what is drawn is what the player sees.
  auto has_tip = [&] {
    for (auto& c : list.commands())
      if (c.type == CmdType::Text && list.text(c) == "Close and return to game") return true;
    return false;
  };
  EXPECT_FALSE(has_tip());
  // The tip waits until the pointer has rested for a while; right after entering, the build above
  // must not contain it.
  tree.step_ticks(60);
  gui.build(list);
  EXPECT_TRUE(has_tip());
  tree.push_input(InputEvent::mouse_motion({300, 300}, {0, 0}));
  EXPECT_EQ(exited, 1);
  EXPECT_EQ(gui.hovered(), nullptr);
}

TEST_F(InputFixture, ACapturedMousePointsAtNoControl) {
  int presses = 0;
  button(low, "B", Rect2(500, 300, 200, 100), &presses);
  tree.input().set_mouse_mode(MouseMode::Captured);
  // The point lies inside the button, which spans 500 to 700 by 300 to 400, yet both halves of the
  // click go to the game while the mouse is captured.
  click({576, 324});
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(game->count(T::MouseButton), 2);
}

TEST_F(InputFixture, AScrollThatTakesATouchCancelsPressesWithoutFiring) {
  auto* scroll = low->add<ScrollContainer>("List");
  scroll->set_rect(Rect2(0, 0, 300, 200));
  auto* col = scroll->add<VBoxContainer>("Rows");
  int presses = 0, toggles = 0;
  auto* row = col->add<Button>("Row", "Row");
  row->set_custom_minimum_size({0, 60});
  row->pressed.connect([&] { ++presses; });
  auto* toggle = col->add<CheckButton>("Switch", "Music");
  toggle->set_pressed_no_signal(true);
  toggle->toggled.connect([&](bool) { ++toggles; });
  tree.push_input(InputEvent::touch(0, true, {100, 30}));
  tree.push_input(InputEvent::touch(1, true, toggle->global_rect().center()));
  ASSERT_TRUE(row->is_pressing());
  ASSERT_TRUE(toggle->is_pressing());
  // What a touch scroller does once the finger has travelled: it takes the lift
  // itself and tells the interface to let go.
  gui.cancel_input(scroll);
  EXPECT_FALSE(row->is_pressing());
  EXPECT_FALSE(toggle->is_pressing());
  // is_pressing tells that a finger is holding the switch, is_pressed tells whether it is on.
  // Cancelling ends the first and must not flip the second.
  EXPECT_TRUE(toggle->is_pressed());
  EXPECT_EQ(gui.finger_owner(0), nullptr);
  // The finger has no owner any more, so its late lift must not complete the press that was
  // cancelled.
  tree.push_input(InputEvent::touch(0, false, {100, 30}));
  EXPECT_EQ(presses, 0);
  EXPECT_EQ(toggles, 0);
  // The next touch of the same finger works as usual.
  tree.push_input(InputEvent::touch(0, true, {100, 30}));
  tree.push_input(InputEvent::touch(0, false, {100, 30}));
  EXPECT_EQ(presses, 1);
}

TEST_F(InputFixture, APinchOnOneControlGoesToThatControl) {
  auto* map = high->add<Control>("FullMap");
  map->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
  float zoom = 1;
  map->on_gui_input = [&](Control& c, InputEvent& e) {
    if (e.type == T::Magnify) {
      zoom *= e.factor;
      // Accepting the pinch ends it here, so the game does not zoom as well.
      c.accept_event();
    }
  };
  tree.push_input(InputEvent::touch(0, true, {400, 300}));
  tree.push_input(InputEvent::touch(1, true, {440, 300}));
  tree.push_input(InputEvent::drag(1, {480, 300}, {40, 0}));
  // Both fingers are on the map, and their distance grew from 40 to 80.
  EXPECT_FLOAT_EQ(zoom, 2.0f);
  EXPECT_EQ(game->count(T::Magnify), 0);
  EXPECT_EQ(game->count(T::Touch), 0);
  // Wheel over the map, which does not use it, stops there too (Stop).
  tree.push_input(InputEvent::mouse_button_event(mouse_button::WHEEL_UP, true, {400, 300}));
  EXPECT_EQ(game->count(T::MouseButton), 0);
}

TEST_F(InputFixture, AModalDialogKeepsKeysAndHoverFromWhatLiesBeneath) {
  auto* b = button(low, "Behind", Rect2(0, 0, 200, 200), nullptr);
  auto* dialog = high->add<AcceptDialog>("Notice");
  dialog->set_text("Progress saved locally.");
  dialog->popup_centered();
  tree.push_input(InputEvent::mouse_motion({100, 100}, {0, 0}));
  EXPECT_FALSE(b->is_hovered());
  tree.push_input(InputEvent::key_event(key::W, true));
  // The dialog has no use for W but still keeps it from the game while it is open.
  EXPECT_EQ(game->count(T::Key), 0);
  // Enter on the focused OK button confirms.
  int ok = 0;
  dialog->confirmed.connect([&] { ++ok; });
  // No click came before this, so opening the dialog must itself put the focus on its OK button.
  tree.push_input(InputEvent::key_event(key::ENTER, true));
  EXPECT_EQ(ok, 1);
  EXPECT_FALSE(dialog->is_visible());
  tree.push_input(InputEvent::key_event(key::W, true));
  EXPECT_EQ(game->count(T::Key), 1);
  // Hover is checked after a fresh motion, so the pointer moves by one unit once the dialog is
  // closed.
  tree.push_input(InputEvent::mouse_motion({100, 101}, {0, 1}));
  EXPECT_TRUE(b->is_hovered());
}
