/*
 * Runs hidden game windows against a SceneTree and checks both directions of the link between
 * them: the tree's world drawn to the framebuffer or a screenshot, and SDL events turned into
 * engine input and notifications. Drawing tests add overlay passes and read pixels and draw call
 * counts back. The input test pushes hand-made SDL events, lets the window pump them, and inspects
 * what a recording node received. Event order matters there, since finger indices and the pinch
 * depend on the events before them.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/window.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gui.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Keeps a copy of the input events that reach the tree's nodes. It must ask for input in its
// constructor, and it leaves the events unhandled so that later stages still get them.
class Recorder : public Node {
public:
  Recorder() : Node("Recorder") { set_process_input(true); }
  std::vector<InputEvent> events;

protected:
  void _input(InputEvent& e) override { events.push_back(e); }
};

// Takes the options by value, so hiding the window doesn't touch the caller's copy. A failure is
// reported here but the null pointer is still returned, so callers assert on it before use.
std::unique_ptr<GameWindow> open(SceneTree& tree, GameWindow::Options o) {
  o.visible = false;
  std::string err;
  auto w = GameWindow::create(tree, o, &err);
  EXPECT_NE(w, nullptr) << err;
  return w;
}

// SDL copies the event into its queue, so a local will do. The return value is 1 only when the
// event was queued: 0 means filtered out, negative means an error.
void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// Only the scancode is filled in, so the engine key has to come from the physical position and not
// from the layout's keysym.
SDL_Event key_sdl(SDL_Scancode sc, bool down, bool repeat) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = sc;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// x and y are fractions of the window from 0 to 1, as SDL reports touches, not pixels.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// A 200 x 100 window onto a blue background seen by a camera.
std::unique_ptr<GameWindow> open_blue_world(SceneTree& tree) {
  auto env = std::make_shared<Environment>();
  env->background = Environment::Background::Color;
  env->background_color = Color(0, 0, 1);
  tree.root()->add<WorldEnvironment>()->environment = env;
  tree.root()->add<Camera3D>();
  GameWindow::Options o;
  o.width = 200;
  o.height = 100;
  return open(tree, o);
}

SDL_Event window_event(Uint8 which) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = which;
  return e;
}

}  // namespace

TEST(GameWindow, ScreenshotAfterFramesThenStops) {
  // Declared first and so destroyed last: the directory is still there while the window exists.
  testing_support::TempDir dir;
  SceneTree tree;
  auto env = std::make_shared<Environment>();
  env->background = Environment::Background::Color;
  env->background_color = Color(0.2f, 0.4f, 0.8f);
  tree.root()->add<WorldEnvironment>()->environment = env;
  tree.root()->add<Camera3D>();
  GameWindow::Options o;
  o.width = 320;
  o.height = 180;
  o.screenshot_path = dir.str() + "/shot.png";
  o.quit_after_frames = 3;
  auto w = open(tree, o);
  ASSERT_NE(w, nullptr);
  int overlay_calls = 0;
  // Runs once a frame with the framebuffer size in pixels, so three frames give three calls.
  w->add_overlay_pass([&](int fw, int fh) {
    ++overlay_calls;
    EXPECT_EQ(fw, w->framebuffer_width());
    EXPECT_EQ(fh, w->framebuffer_height());
  });
  EXPECT_EQ(w->run(), 0);
  EXPECT_EQ(w->frames(), 3u);
  EXPECT_EQ(tree.process_frames(), 3u);
  EXPECT_EQ(overlay_calls, 3);
  std::ifstream f(o.screenshot_path, std::ios::binary);
  ASSERT_TRUE(f.good());
  char sig[8] = {};
  f.read(sig, 8);
  // A PNG file starts with a non-ASCII byte followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  EXPECT_FALSE(std::filesystem::exists(o.screenshot_path + ".tmp"));
}

TEST(GameWindow, OverlaysDrawOverTheWorld) {
  SceneTree tree;
  auto w = open_blue_world(tree);
  ASSERT_NE(w, nullptr);
  w->add_overlay_pass([](int, int) {
    // The scissor limits glClear to the corner; without it the clear would wipe the world. It is
    // switched off again because GL state outlives the callback and would clip later drawing.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 50, 50);  // bottom-left corner
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  });
  Image img = w->render_to_image();
  ASSERT_EQ(img.width(), w->framebuffer_width());
  // GL counts rows from the bottom and Image from the top, so the overlay's corner is read at
  // height - 10.
  Color overlay = img.get_pixel(10, img.height() - 10), world = img.get_pixel(img.width() - 10, 10);
  EXPECT_GT(overlay.r, 0.9f);
  EXPECT_GT(overlay.b, 0.9f);
  EXPECT_LT(world.r, 0.1f);
  EXPECT_GT(world.b, 0.9f);
}

// An overlay that says it covers the window hides the 3D view, which is then not drawn.
TEST(GameWindow, ACoveringOverlaySkipsTheWorld) {
  SceneTree tree;
  auto w = open_blue_world(tree);
  auto* box = tree.root()->add<MeshInstance3D>();
  box->mesh = box_mesh(Vec3(1.0f));
  // In front of the default camera, which looks down -Z from the origin, so an uncovered frame has
  // something to draw.
  box->set_position(Vec3(0, 0, -4));
  ASSERT_NE(w, nullptr);
  bool cover = false;
  w->add_overlay_pass(
      [&](int, int) {
        if (!cover) return;
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
      },
      [&] { return cover; });
  // The first render shows that the box does cost a draw call; otherwise the zero further down
  // would prove nothing.
  w->render_to_image();
  EXPECT_GT(w->renderer().stats().draw_calls, 0);
  cover = true;
  Image img = w->render_to_image();
  EXPECT_EQ(w->renderer().stats().draw_calls, 0);
  const Color c = img.get_pixel(100, 50);
  EXPECT_GT(c.r, 0.9f);
  EXPECT_LT(c.g, 0.1f);
  // The predicate is asked again for each render, so the world returns as soon as it says no.
  cover = false;
  w->render_to_image();
  EXPECT_GT(w->renderer().stats().draw_calls, 0);
}

TEST(GameWindow, CanvasFollowsTheWindowOrTheDesignSize) {
  SceneTree tree;
  GameWindow::Options o;
  o.width = 800;
  o.height = 800;
  auto w = open(tree, o);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->canvas_size(), Vec2(800, 800));
  EXPECT_EQ(tree.root_world()->find<ViewportInfo>()->size, Vec2(800, 800));
  w->set_mobile_layout(true);
  // Fits 1152 wide, then grows along the taller side: no bars.
  EXPECT_NEAR(w->canvas_size().x, 1152.0f, 0.01f);
  EXPECT_NEAR(w->canvas_size().y, 1152.0f, 0.01f);
  // The canvas scale is 1152 / 800 = 1.44, and 400 * 1.44 = 576.
  EXPECT_NEAR(w->window_to_canvas(Vec2(400, 400)).x, 576.0f, 0.01f);
  EXPECT_EQ(tree.root_world()->find<ViewportInfo>()->size, w->canvas_size());
}

TEST(GameWindow, PlatformEventsBecomeInputEventsAndNotifications) {
  SceneTree tree;
  auto* rec = tree.root()->add<Recorder>();
  GameWindow::Options o;
  o.width = 576;
  o.height = 324;
  o.mobile_layout = true;  // half the design size: canvas = window x 2
  auto w = open(tree, o);
  ASSERT_NE(w, nullptr);
  std::vector<bool> focus;
  tree.on_focus_changed(kInvalidObjectId, [&](bool in) { focus.push_back(in); });
  int paused = 0;
  tree.on_app_paused(kInvalidObjectId, [&] { ++paused; });
  engine::ui::Gui::of(tree);  // the interface stage, as in the game
  // Drops whatever opening the window left in the queue, such as focus events, which would upset
  // the exact counts below.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

  push(key_sdl(SDL_SCANCODE_W, true, false));
  push(key_sdl(SDL_SCANCODE_W, true, true));
  push(key_sdl(SDL_SCANCODE_W, false, false));
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 100;
  motion.motion.y = 50;
  motion.motion.xrel = 3;
  // Motion deltas take the same factor of 2 as positions: (3, -2) arrives as (6, -4).
  motion.motion.yrel = -2;
  push(motion);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_RIGHT;
  click.button.x = 10;
  click.button.y = 20;
  click.button.clicks = 1;
  push(click);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  // Negative y is a scroll down. One wheel step arrives as a press and a release, which is why
  // three SDL mouse events give four engine events.
  wheel.wheel.y = -1;
  push(wheel);
  // SDL's finger ids are arbitrary; the engine hands out the lowest free index instead. 77 becomes
  // 0 and 99 becomes 1.
  push(finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f));
  push(finger(SDL_FINGERDOWN, 99, 0.25f, 0.75f));
  push(finger(SDL_FINGERMOTION, 99, 0.3f, 0.75f));
  push(finger(SDL_FINGERUP, 77, 0.5f, 0.5f));
  push(finger(SDL_FINGERDOWN, 55, 0.1f, 0.1f));  // takes the freed index 0
  push(window_event(SDL_WINDOWEVENT_FOCUS_LOST));
  push(window_event(SDL_WINDOWEVENT_FOCUS_GAINED));
  SDL_Event bg{};
  bg.type = SDL_APP_WILLENTERBACKGROUND;
  push(bg);
  w->pump_events();

  using T = InputEvent::Type;
  std::vector<InputEvent> keys, mouse, touch;
  for (auto& e : rec->events) {
    if (e.type == T::Key) keys.push_back(e);
    if (e.type == T::MouseButton || e.type == T::MouseMotion) mouse.push_back(e);
    if (e.type == T::Touch || e.type == T::Drag) touch.push_back(e);
  }
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].physical_key, key::W);
  EXPECT_TRUE(keys[0].pressed);
  EXPECT_FALSE(keys[0].echo);
  EXPECT_TRUE(keys[1].echo);
  EXPECT_FALSE(keys[2].pressed);

  ASSERT_EQ(mouse.size(), 4u);
  EXPECT_EQ(mouse[0].position, Vec2(200, 100));  // canvas pixels
  EXPECT_EQ(mouse[0].relative, Vec2(6, -4));
  EXPECT_EQ(mouse[1].button, mouse_button::RIGHT);
  EXPECT_EQ(mouse[1].position, Vec2(20, 40));
  EXPECT_EQ(mouse[2].button, mouse_button::WHEEL_DOWN);
  EXPECT_TRUE(mouse[2].pressed);
  EXPECT_FALSE(mouse[3].pressed);

  // Finger 1 moved toward finger 0 while both were down: one pinch closing in (the
  // interface makes it; the window adds none of its own).
  std::vector<InputEvent> pinches;
  for (auto& e : rec->events)
    if (e.type == T::Magnify) pinches.push_back(e);
  ASSERT_EQ(pinches.size(), 1u);
  // Finger 0 at the centre; finger 1 went from 0.25 to 0.3 of the width.
  const Vec2 f0(576, 324), before(288, 486), after(345.6f, 486);
  EXPECT_NEAR(pinches[0].factor, glm::distance(f0, after) / glm::distance(f0, before), 1e-3f);
  EXPECT_LT(pinches[0].factor, 1.0f);

  // In order: finger 0 down, finger 1 down, finger 1 dragged, finger 0 up, and the new finger down
  // on index 0.
  ASSERT_EQ(touch.size(), 5u);
  EXPECT_EQ(touch[0].finger, 0);
  EXPECT_EQ(touch[0].position, Vec2(576, 324));
  EXPECT_EQ(touch[1].finger, 1);
  EXPECT_EQ(touch[2].type, T::Drag);
  EXPECT_EQ(touch[2].finger, 1);
  EXPECT_FALSE(touch[3].pressed);
  EXPECT_EQ(touch[3].finger, 0);
  EXPECT_EQ(touch[4].finger, 0);
  EXPECT_TRUE(touch[4].pressed);

  EXPECT_EQ(focus, (std::vector<bool>{false, true}));
  EXPECT_EQ(paused, 1);

  // Closing the window asks the tree once (window close and quit come together),
  // which quits by default; the loop then stops.
  int asked = 0;
  tree.on_close_request(kInvalidObjectId, [&] { ++asked; });
  push(window_event(SDL_WINDOWEVENT_CLOSE));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  // frame() handles both queued events and returns false to tell the loop to stop.
  EXPECT_FALSE(w->frame(1.0 / 60.0));
  EXPECT_TRUE(tree.quit_requested());
  EXPECT_EQ(asked, 1);
}
