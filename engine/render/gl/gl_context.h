#pragma once
// An SDL window with an OpenGL 3.3 core context (loaded through libepoxy). Used by
// the game window and by render tests (with SDL_VIDEODRIVER=offscreen it renders on
// Mesa without a display).
#include <cstdint>
#include <memory>
#include <string>

namespace engine::gl {

class GlContext {
public:
  struct Options {
    int width = 1152;
    int height = 648;
    bool visible = false;
    bool resizable = false;
    bool vsync = false;
    std::string title = "Vellmora";
  };
  // nullptr with a message in `error` when no window or context can be made.
  static std::unique_ptr<GlContext> create(const Options& options, std::string* error = nullptr);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  void make_current();
  void swap_buffers();
  // Drawable size in pixels (may differ from the window size on high-DPI screens).
  int drawable_width() const;
  int drawable_height() const;
  // The SDL_Window*, for the window driver; opaque elsewhere.
  void* sdl_window() const { return window_; }

private:
  GlContext() = default;
  void* window_ = nullptr;
  void* context_ = nullptr;
};

// Changes whenever a GL context is created or destroyed. GPU objects cached on
// resources carry the value they were made under: under another value they belong
// to a context that is gone (or not the current one), so they are uploaded again
// and their old names are never used or deleted in the new context.
std::uint64_t context_generation();

// Reads the current framebuffer's pixels (RGBA8, rows top to bottom).
void read_pixels(int x, int y, int width, int height, unsigned char* out_rgba);

}  // namespace engine::gl
