#include "engine/render/gl/gl_texture.h"

#include <epoxy/gl.h>

#include <memory>

#include "engine/render/gl/gl_context.h"

namespace engine::gl {
namespace {
struct GlTex {
  GLuint id = 0;
  bool owned = true;
  std::uint64_t context = context_generation();
  ~GlTex() {
    // A texture of an earlier context went with it: its name may now be another's.
    if (owned && id && context == context_generation() && epoxy_gl_version() > 0) glDeleteTextures(1, &id);
  }
};
}  // namespace

void bind_external(const Texture& t, unsigned int id) {
  auto g = std::make_shared<GlTex>();
  g->id = id;
  g->owned = false;
  t.gpu_data = g;
  t.gpu_version = t.version();
}

unsigned int texture_id(const Texture& t) {
  auto* g = static_cast<GlTex*>(t.gpu_data.get());
  if (g && g->context != context_generation()) {
    t.gpu_data.reset();
    g = nullptr;
  }
  if (g && (t.gpu_only || t.gpu_version == t.version())) return g->id;
  const auto& img = t.image();
  if (!img || img->empty()) return g ? g->id : 0;
  if (!g || !g->owned) {
    auto n = std::make_shared<GlTex>();
    glGenTextures(1, &n->id);
    t.gpu_data = n;
    g = n.get();
  }
  // The upload leaves the active unit bound as it was: callers bind textures to
  // their units one after another, and would find an earlier one replaced.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, g->id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, t.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, img->width(), img->height(), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, img->data().data());
  const bool lin = t.filter == Texture::Filter::Linear;
  if (t.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  t.mipmaps ? (lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : (lin ? GL_LINEAR : GL_NEAREST));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, lin ? GL_LINEAR : GL_NEAREST);
  const GLint wrap = t.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  t.gpu_version = t.version();
  return g->id;
}

}  // namespace engine::gl
