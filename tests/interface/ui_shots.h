#pragma once
// Shared by the interface render tests: draw a tree's layers with the batch renderer
// into the current GL context, read them back and keep pictures under
// build/<preset>/render-shots.
#include <epoxy/gl.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/render/gl/gl_context.h"
#include "engine/render/image.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/gl/ui_renderer.h"

namespace ui_shots {

inline bool near(engine::Color a, engine::Color b, float tol = 0.03f) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline std::filesystem::path dir() {
  auto d = std::filesystem::path(VELLMORA_BIN_DIR).parent_path() / "render-shots";
  std::filesystem::create_directories(d);
  return d;
}

// The tree's interface on a w x h canvas over a clear colour.
inline engine::Image draw(engine::SceneTree& tree, engine::ui::UiRenderer& renderer, int w, int h,
                          engine::Color clear) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, w, h);
  glClearColor(clear.r, clear.g, clear.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  renderer.draw(tree, engine::Vec2(static_cast<float>(w), static_cast<float>(h)), w, h);
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  engine::gl::read_pixels(0, 0, w, h, px.data());
  engine::Image img;
  img.assign(w, h, std::move(px));
  return img;
}

}  // namespace ui_shots
