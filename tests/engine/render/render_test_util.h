#pragma once
// Shared by the render tests: an offscreen GL context with a renderer, a tree, and
// helpers to probe pixels and keep screenshots under build/dev/render-shots.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/render/camera3d.h"
#include "engine/render/gl/gl_context.h"
#include "engine/render/png_write.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"

namespace render_test {

class RenderFixture : public ::testing::Test {
protected:
  static constexpr int W = 320, H = 180;

  void SetUp() override {
    std::string err;
    ctx = engine::gl::GlContext::create({W, H}, &err);
    ASSERT_NE(ctx, nullptr) << err;
    renderer = engine::Renderer::create(&err);
    ASSERT_NE(renderer, nullptr) << err;
    tree.root_world()->get_or_create<engine::ViewportInfo>().size = engine::Vec2(W, H);
  }
  void TearDown() override {
    // Nodes may hold GPU data: free them while the context lives.
    while (tree.root()->child_count() > 0) tree.root()->child(0)->free_now();
    renderer.reset();
    ctx.reset();
  }

  engine::Image frame() {
    renderer->render_tree(tree, W, H, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return engine::Renderer::read_framebuffer(W, H);
  }

  static void save(const engine::Image& img, const std::string& name) {
    auto dir = std::filesystem::path(VELLMORA_BIN_DIR).parent_path() / "render-shots";
    std::filesystem::create_directories(dir);
    engine::write_png((dir / (name + ".png")).string(), img);
  }

  // The pixel where a world point shows through the current camera.
  static engine::Color probe(const engine::Image& img, const engine::Camera3D& cam, const engine::Vec3& p) {
    engine::Vec2 s = cam.unproject_position(p);
    return img.get_pixel(static_cast<int>(s.x), static_cast<int>(s.y));
  }
  static float luma(const engine::Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

  std::unique_ptr<engine::gl::GlContext> ctx;
  std::unique_ptr<engine::Renderer> renderer;
  engine::SceneTree tree;
};

}  // namespace render_test
