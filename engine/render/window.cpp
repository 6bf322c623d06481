/*
 * Runs the game loop on an SDL window: platform events become engine input, the scene tree
 * advances, and the result is drawn and presented. run repeats frame, which pumps events, iterates
 * the tree, draws and swaps buffers. update_canvas keeps the canvas size and scale in step with
 * the window, and pointer positions are divided by that scale so input and interface share one
 * coordinate space. The GL context has to exist before the renderer and outlive it.
 */
#include "engine/render/window.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>

#include "engine/render/camera3d.h"
#include "engine/render/gl/gl_context.h"
#include "engine/render/png_write.h"
#include "engine/scene/scene_tree.h"

namespace engine {

// Leaves context_ and renderer_ null; create() fills them before handing the window out.
GameWindow::GameWindow(SceneTree& tree, const Options& options) : tree_(tree), options_(options) {}

// The context is made current first so the renderer can free its GL objects, and is destroyed
// after it. Overlay functions are destroyed later still, when the context is already gone.
GameWindow::~GameWindow() {
  if (context_) {
    context_->make_current();
    if (SDL_GetRelativeMouseMode()) SDL_SetRelativeMouseMode(SDL_FALSE);
  }
  renderer_.reset();
  context_.reset();
}

std::unique_ptr<GameWindow> GameWindow::create(SceneTree& tree, const Options& options, std::string* error) {
  // The constructor is private, so std::make_unique cannot call it.
  std::unique_ptr<GameWindow> w(new GameWindow(tree, options));
  gl::GlContext::Options co;
  co.width = std::max(1, options.width);
  co.height = std::max(1, options.height);
  co.visible = options.visible;
  co.resizable = options.resizable;
  co.vsync = options.vsync;
  co.title = options.title;
  w->context_ = gl::GlContext::create(co, error);
  // Returning here destroys the half-built window, which is why the destructor tests context_ for
  // null.
  if (!w->context_) return nullptr;
  w->renderer_ = Renderer::create(error);
  if (!w->renderer_) return nullptr;
  // Touches come from fingers only; mouse events SDL makes from touches stay, marked emulated.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // Gives the tree a valid viewport size before the first frame runs.
  w->update_canvas();
  return w;
}

// With `covers` left empty, this pass never suppresses the 3D view.
void GameWindow::add_overlay_pass(std::function<void(int, int)> pass) { overlays_.push_back({std::move(pass), {}}); }
void GameWindow::add_overlay_pass(std::function<void(int, int)> pass, std::function<bool()> covers) {
  overlays_.push_back({std::move(pass), std::move(covers)});
}

void GameWindow::set_mobile_layout(bool on) {
  options_.mobile_layout = on;
  update_canvas();
}

// Measured in window points, which can differ from drawable pixels on high-density screens. The
// minimum of 1 keeps a zero size out of the scale.
Vec2 GameWindow::window_size() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(static_cast<SDL_Window*>(context_->sdl_window()), &w, &h);
  return {float(std::max(1, w)), float(std::max(1, h))};
}

int GameWindow::framebuffer_width() const { return std::max(1, context_->drawable_width()); }
int GameWindow::framebuffer_height() const { return std::max(1, context_->drawable_height()); }
Vec2 GameWindow::canvas_size() const { return canvas_; }
float GameWindow::canvas_scale() const { return scale_; }
Vec2 GameWindow::window_to_canvas(Vec2 p) const { return p / scale_; }

// In the mobile layout a 2304 x 1080 window gives ratios 2.0 and 1.667; the smaller one is used,
// so the canvas becomes 1382.4 x 648.
void GameWindow::update_canvas() {
  const Vec2 win = window_size();
  if (options_.mobile_layout) {
    // Fit the design canvas, then grow it along the longer side to fill the window.
    scale_ = std::min(win.x / kDesignWidth, win.y / kDesignHeight);
    // Written as a negated test so that NaN is caught along with zero.
    if (!(scale_ > 0.0f)) scale_ = 1.0f;
    canvas_ = win / scale_;
  } else {
    scale_ = 1.0f;
    canvas_ = win;
  }
  tree_.root_world()->get_or_create<ViewportInfo>().size = canvas_;
}

// SDL is called only when the mode differs from the last one applied; the initial -1 matches no
// mode applied yet, so the first call takes effect.
void GameWindow::apply_mouse_mode() {
  const int mode = static_cast<int>(tree_.input().mouse_mode());
  if (mode == applied_mouse_mode_) return;
  applied_mouse_mode_ = mode;
  switch (tree_.input().mouse_mode()) {
    case MouseMode::Captured:
      SDL_SetRelativeMouseMode(SDL_TRUE);
      break;
    case MouseMode::Hidden:
      SDL_SetRelativeMouseMode(SDL_FALSE);
      SDL_ShowCursor(SDL_DISABLE);
      break;
    case MouseMode::Visible:
      SDL_SetRelativeMouseMode(SDL_FALSE);
      SDL_ShowCursor(SDL_ENABLE);
      break;
  }
}

// Maps SDL's arbitrary finger ids to small indices. Returns -1 for an unknown finger unless
// `create` is set.
int GameWindow::finger_index(std::int64_t id, bool create) {
  auto it = fingers_.find(id);
  if (it != fingers_.end()) return it->second.index;
  if (!create) return -1;
  // The lowest index no finger holds, so indices stay small and stable per touch.
  int idx = 0;
  // With indices 0 and 2 held, 0 is found taken, 1 is free, and the break leaves before idx is
  // incremented again.
  for (bool taken = true; taken; ++idx) {
    taken = false;
    for (auto& [k, v] : fingers_)
      if (v.index == idx) taken = true;
    if (!taken) break;
  }
  fingers_[id].index = idx;
  return idx;
}

// The parameter is a void pointer so that the header needs no SDL types.
void GameWindow::handle_event(const void* raw) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  // Reads the modifiers as they stand when the event is handled, since mouse events do not carry
  // them.
  auto mods = [](InputEvent& ev) {
    SDL_Keymod m = SDL_GetModState();
    ev.shift = (m & KMOD_SHIFT) != 0;
    ev.ctrl = (m & KMOD_CTRL) != 0;
    ev.alt = (m & KMOD_ALT) != 0;
  };
  switch (e.type) {
    case SDL_QUIT:
      request_close();
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      tree_.notify_app_paused();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
          InputEvent ev;
          ev.type = InputEvent::Type::FocusIn;
          tree_.push_input(ev);
          tree_.notify_focus(true);
          break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          InputEvent ev;
          ev.type = InputEvent::Type::FocusOut;
          tree_.push_input(ev);
          tree_.notify_focus(false);
          break;
        }
        // SDL can send both events for one resize; update_canvas recomputes from the current size,
        // so running twice is harmless.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          update_canvas();
          break;
        case SDL_WINDOWEVENT_CLOSE:
          request_close();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Scancodes name physical keys whatever the keyboard layout; typed characters arrive
      // separately as SDL_TEXTINPUT.
      InputEvent ev = InputEvent::key_event(static_cast<int>(e.key.keysym.scancode), e.type == SDL_KEYDOWN,
                                            e.key.repeat != 0);
      mods(ev);
      tree_.push_input(ev);
      break;
    }
    case SDL_TEXTINPUT: {
      InputEvent ev;
      ev.type = InputEvent::Type::TextInput;
      ev.text = e.text.text;
      tree_.push_input(ev);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // The side buttons follow the wheel's codes: 8 and 9.
      int button = e.button.button == SDL_BUTTON_LEFT     ? mouse_button::LEFT
                   : e.button.button == SDL_BUTTON_RIGHT  ? mouse_button::RIGHT
                   : e.button.button == SDL_BUTTON_MIDDLE ? mouse_button::MIDDLE
                                                          : static_cast<int>(e.button.button) + 4;
      InputEvent ev = InputEvent::mouse_button_event(button, e.type == SDL_MOUSEBUTTONDOWN,
                                                     window_to_canvas(Vec2(float(e.button.x), float(e.button.y))));
      // SDL counts clicks in a row, so a third quick press is flagged as well; releases are not.
      ev.double_click = e.type == SDL_MOUSEBUTTONDOWN && e.button.clicks >= 2;
      ev.emulated = e.button.which == SDL_TOUCH_MOUSEID;
      mods(ev);
      tree_.push_input(ev);
      break;
    }
    case SDL_MOUSEMOTION: {
      // The movement is scaled like the position: 30 window points at scale 1.5 become 20 canvas
      // pixels.
      InputEvent ev = InputEvent::mouse_motion(window_to_canvas(Vec2(float(e.motion.x), float(e.motion.y))),
                                               Vec2(float(e.motion.xrel), float(e.motion.yrel)) / scale_);
      ev.emulated = e.motion.which == SDL_TOUCH_MOUSEID;
      mods(ev);
      tree_.push_input(ev);
      break;
    }
    case SDL_MOUSEWHEEL: {
      int y = e.wheel.y;
      // Flipped ("natural") scrolling reports negated values, so the sign is turned back.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      // Purely horizontal scrolling ends here.
      if (y == 0) break;
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      const Vec2 pos = window_to_canvas(Vec2(float(mx), float(my)));
      const int button = y > 0 ? mouse_button::WHEEL_UP : mouse_button::WHEEL_DOWN;
      // A wheel step is a press and a release of its button.
      for (bool pressed : {true, false}) {
        InputEvent ev = InputEvent::mouse_button_event(button, pressed, pos);
        // Several steps in one event share one press and release: y = -3 sends WHEEL_DOWN with
        // factor 3.
        ev.wheel_factor = float(std::abs(y));
        mods(ev);
        tree_.push_input(ev);
      }
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      const Vec2 win = window_size();
      // SDL gives finger positions as fractions of the window: x = 0.5 in a 1152-point window is
      // 576 before canvas scaling.
      const Vec2 pos = window_to_canvas(Vec2(e.tfinger.x * win.x, e.tfinger.y * win.y));
      const int idx = finger_index(static_cast<std::int64_t>(e.tfinger.fingerId), e.type == SDL_FINGERDOWN);
      if (idx < 0) break;  // motion or release of a touch that began elsewhere
      const auto fid = static_cast<std::int64_t>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERMOTION) {
        // The interface turns two moving fingers into one pinch (engine/ui/gui.h).
        tree_.push_input(InputEvent::drag(idx, pos, window_to_canvas(Vec2(e.tfinger.dx * win.x, e.tfinger.dy * win.y))));
      } else {
        // Frees the index before the release is pushed; the event still carries it through idx.
        if (e.type == SDL_FINGERUP) fingers_.erase(fid);
        tree_.push_input(InputEvent::touch(idx, e.type == SDL_FINGERDOWN, pos));
      }
      break;
    }
    default:
      break;
  }
}

// Closing the only window sends both a window-close and a quit event: the tree
// hears of it once per batch of events.
void GameWindow::request_close() {
  if (close_seen_) return;
  close_seen_ = true;
  tree_.notify_close_request();
}

void GameWindow::pump_events() {
  // Must be reset before polling, or a close request from an earlier batch would silence later
  // ones.
  close_seen_ = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle_event(&e);
}

void GameWindow::draw() {
  context_->make_current();
  // Repeated at each draw so the canvas fits the current window even if no resize event was
  // handled.
  update_canvas();
  const int fw = framebuffer_width(), fh = framebuffer_height();
  bool covered = false;
  // There is no early exit, so every `covers` callback that is set runs once per draw.
  for (auto& o : overlays_)
    if (o.covers && o.covers()) covered = true;
  if (covered) {
    // With the renderer skipped, the target, viewport and GL state that the overlays start from
    // are set here by hand.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, fw, fh);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    renderer_->skip_frame();
  } else {
    renderer_->render_tree(tree_, fw, fh, 0);
  }
  // Rebinds the window's framebuffer so the overlays do not depend on what was left bound. They
  // run in the order registered, later ones on top.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, fw, fh);
  for (auto& o : overlays_) o.pass(fw, fh);
}

// Has to read before the buffers are swapped, because the back buffer's contents are undefined
// afterwards.
Image GameWindow::render_to_image() {
  draw();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return Renderer::read_framebuffer(framebuffer_width(), framebuffer_height());
}

bool GameWindow::frame(double delta) {
  pump_events();
  apply_mouse_mode();
  // A quit raised by the events just handled ends the loop without ticking, drawing or counting a
  // frame.
  if (tree_.quit_requested()) return false;
  tree_.iteration(delta);
  // Applied again because the tree may have changed the mode during its iteration.
  apply_mouse_mode();
  ++frames_;
  // frames_ already includes this frame, so a limit of 3 makes the third call the last.
  const bool last = options_.quit_after_frames > 0 && frames_ >= static_cast<std::uint64_t>(options_.quit_after_frames);
  // The shot is of the last frame, or of the first when no frame limit is set.
  const bool shoot = !options_.screenshot_path.empty() && (last || (options_.quit_after_frames <= 0 && frames_ == 1));
  // render_to_image draws the frame itself, so a screenshot replaces the ordinary draw and does
  // not add a second one.
  if (shoot) {
    Image img = render_to_image();
    if (!write_png(options_.screenshot_path, img))
      std::fprintf(stderr, "[window] cannot write screenshot %s\n", options_.screenshot_path.c_str());
  } else {
    draw();
  }
  context_->swap_buffers();
  return !last && !tree_.quit_requested();
}

int GameWindow::run() {
  Uint64 prev = SDL_GetPerformanceCounter();
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  // Nothing has been measured before the first frame, so it is given a nominal 60th of a second.
  double delta = 1.0 / 60.0;
  for (;;) {
    if (!frame(delta)) break;
    // Cap the frame rate: wait out what is left of this frame's share.
    const int fps = tree_.max_fps();
    Uint64 now = SDL_GetPerformanceCounter();
    if (fps > 0) {
      const double target = 1.0 / fps;
      double spent = static_cast<double>(now - prev) / freq;
      if (spent < target) {
        // At 60 fps with 10 ms spent, 6.67 ms remain and the cast truncates this to a 6 ms delay.
        SDL_Delay(static_cast<Uint32>((target - spent) * 1000.0));
        // The clock is read again so that delta includes the time slept.
        now = SDL_GetPerformanceCounter();
      }
    }
    // After a long stall the tree receives at most a quarter of a second, not the whole gap.
    delta = std::min(0.25, static_cast<double>(now - prev) / freq);
    // Uses the same reading as delta, so no time is lost between successive frames.
    prev = now;
  }
  return tree_.exit_code();
}

}  // namespace engine
