#pragma once
// The game window and main-loop driver: an SDL window with a GL context, platform
// events turned into engine input events for the scene tree, frames capped at the
// tree's max_fps, the root world drawn through its current camera, then the
// registered overlay passes (the interface) on top.
//
// Touches carry a finger index that stays the same for the touch's life (the lowest
// free one); two fingers moving apart or together also give Magnify events.
//
// Canvas: input positions and the interface use canvas pixels. On desktop the canvas
// is the window (in window points). In the mobile layout it is the 1152 x 648 design
// canvas scaled to fit the window, grown along the window's longer side so that it
// fills the window with no bars.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/transform.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"

namespace engine {

class SceneTree;
namespace gl {
class GlContext;
}

class GameWindow {
public:
  struct Options {
    int width = 1152;
    int height = 648;
    std::string title = "Vellmora";
    bool visible = true;
    bool resizable = true;
    bool vsync = false;
    bool mobile_layout = false;
    // Debug switches: stop after `quit_after_frames` frames, writing the last one to
    // `screenshot_path` as a PNG (without a frame limit, the first frame is written).
    std::string screenshot_path;
    int quit_after_frames = 0;  // 0: run until the tree quits
  };
  static constexpr float kDesignWidth = 1152.0f, kDesignHeight = 648.0f;

  // nullptr, with a message in `error`, when no window or renderer can be made.
  static std::unique_ptr<GameWindow> create(SceneTree& tree, const Options& options, std::string* error = nullptr);
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Runs frames until the tree quits (or the frame limit); returns the exit code.
  int run();
  // One frame of `delta` seconds: events, the tree's iteration (fixed ticks inside),
  // drawing and presenting. False once the loop should stop.
  bool frame(double delta);
  // Turns waiting platform events into input events and notifications.
  void pump_events();
  // Draws the 3D view and the overlays into the window's back buffer.
  void draw();
  // Draws the current frame and returns its pixels (rows top to bottom).
  Image render_to_image();

  void add_overlay_pass(std::function<void(int fb_w, int fb_h)> pass);
  // `covers` runs before the 3D view each frame; when it says the pass will paint
  // the whole window opaquely, the 3D view is not drawn (only cleared).
  void add_overlay_pass(std::function<void(int fb_w, int fb_h)> pass, std::function<bool()> covers);

  // Canvas -----------------------------------------------------------------------
  void set_mobile_layout(bool on);
  bool mobile_layout() const { return options_.mobile_layout; }
  Vec2 window_size() const;
  Vec2 canvas_size() const;
  // Window points per canvas pixel.
  float canvas_scale() const;
  Vec2 window_to_canvas(Vec2 window_point) const;
  // Drawable size in GPU pixels.
  int framebuffer_width() const;
  int framebuffer_height() const;

  Renderer& renderer() { return *renderer_; }
  gl::GlContext& context() { return *context_; }
  std::uint64_t frames() const { return frames_; }

private:
  GameWindow(SceneTree& tree, const Options& options);
  void update_canvas();
  void apply_mouse_mode();
  int finger_index(std::int64_t finger_id, bool create);
  void handle_event(const void* sdl_event);
  void request_close();

  SceneTree& tree_;
  Options options_;
  std::unique_ptr<gl::GlContext> context_;
  std::unique_ptr<Renderer> renderer_;
  struct Overlay {
    std::function<void(int, int)> pass;
    std::function<bool()> covers;
  };
  std::vector<Overlay> overlays_;
  struct Finger {
    int index = 0;
  };
  std::map<std::int64_t, Finger> fingers_;
  int applied_mouse_mode_ = -1;
  bool close_seen_ = false;
  std::uint64_t frames_ = 0;
  Vec2 canvas_{kDesignWidth, kDesignHeight};
  float scale_ = 1.0f;
};

}  // namespace engine
