/*
 * Opens an SDL window with an OpenGL context and ties the lifetime of SDL's video subsystem to the
 * number of such contexts. create() starts video for the first one, and the destructor shuts it
 * down after the last. Both also advance a shared generation number, by which cached GPU objects
 * can tell that the context they were made in has changed. read_pixels() works on whichever
 * context and framebuffer are current.
 */
#include "engine/render/gl/gl_context.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, Clang through __has_feature; the latter is
// tested in a nested condition because a preprocessor without it could not parse the call.
#define VELLMORA_KEEP_GL_DRIVERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLMORA_KEEP_GL_DRIVERS 1
#endif
#endif
#ifdef VELLMORA_KEEP_GL_DRIVERS
#include <dlfcn.h>
#include <link.h>
#endif

namespace engine::gl {
namespace {
// Counts the contexts that hold the video subsystem; each failure path in create() after the
// increment gives its share back.
int g_video_users = 0;
std::uint64_t g_generation = 1;

#ifdef VELLMORA_KEEP_GL_DRIVERS
// Sanitizer builds: the GL driver keeps allocations for the life of the process and
// is unloaded when the video subsystem closes, after which the leak checker sees
// them without a module to name. Opening each driver library once more with
// RTLD_NODELETE keeps it mapped until exit, so its memory stays reachable.
int keep_if_driver(dl_phdr_info* info, std::size_t, void*) {
  const char* path = info->dlpi_name;
  if (!path || !*path) return 0;
  // Only the file name is matched, so a directory that happens to contain a driver's name does not
  // count.
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  static const char* const kDrivers[] = {"libEGL", "libGL", "libOpenGL", "libglapi", "_dri.so", "libgallium",
                                         "libLLVM", "libgbm", "libdrm", "libvulkan", "libxcb-glx", "libwayland-egl"};
  for (const char* d : kDrivers) {
    if (std::strstr(base, d)) {
      // RTLD_NOLOAD makes this touch only libraries already in memory; the handle is deliberately
      // left open.
      dlopen(path, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
      break;
    }
  }
  // Zero tells dl_iterate_phdr to go on to the next library.
  return 0;
}
#endif

void keep_gl_drivers_loaded() {
#ifdef VELLMORA_KEEP_GL_DRIVERS
  dl_iterate_phdr(keep_if_driver, nullptr);
#endif
}
}  // namespace

std::uint64_t context_generation() { return g_generation; }

std::unique_ptr<GlContext> GlContext::create(const Options& o, std::string* error) {
  auto fail = [&](const char* what) -> std::unique_ptr<GlContext> {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    return nullptr;
  };
  if (g_video_users == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("SDL video init failed");
  ++g_video_users;
  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before either.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  flags |= o.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
  SDL_Window* w = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
  if (!w) {
    if (--g_video_users == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("cannot open a window");
  }
  SDL_GLContext c = SDL_GL_CreateContext(w);
  if (!c) {
    SDL_DestroyWindow(w);
    if (--g_video_users == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("cannot create an OpenGL 3.3 core context");
  }
  SDL_GL_MakeCurrent(w, c);
  // Runs once the context exists, since by then the driver libraries are loaded and can be found.
  keep_gl_drivers_loaded();
  ++g_generation;
  // The swap interval applies to the current context, so this has to follow SDL_GL_MakeCurrent.
  SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
  auto ctx = std::unique_ptr<GlContext>(new GlContext());
  ctx->window_ = w;
  ctx->context_ = c;
  return ctx;
}

GlContext::~GlContext() {
  // Whatever was made in this context goes with it.
  ++g_generation;
  // Teardown reverses creation: the context goes before its window, and the video subsystem last.
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  if (--g_video_users == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GlContext::make_current() { SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_)); }

void GlContext::swap_buffers() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_)); }

int GlContext::drawable_width() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
  return w;
}

int GlContext::drawable_height() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
  return h;
}

// The origin of x and y is GL's lower left corner, and the caller's buffer must hold width *
// height * 4 bytes. An empty size writes nothing.
void read_pixels(int x, int y, int width, int height, unsigned char* out) {
  if (width <= 0 || height <= 0) return;
  std::vector<unsigned char> tmp(static_cast<std::size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, tmp.data());
  // GL rows run bottom to top.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  // With a height of 3, GL row 0 lands in output row 2 and row 2 in output row 0.
  for (int r = 0; r < height; ++r)
    std::copy(tmp.begin() + static_cast<long>(r * row), tmp.begin() + static_cast<long>((r + 1) * row),
              out + (height - 1 - r) * row);
}

}  // namespace engine::gl
