#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <optional>

#include "engine/render/camera3d.h"
#include "engine/render/gl/gl_context.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"

// The offscreen driver gives a real GL context: clear to a colour and read it back.
TEST(GlContext, ClearsAndReadsBack) {
  std::string err;
  auto ctx = engine::gl::GlContext::create({64, 32}, &err);
  ASSERT_NE(ctx, nullptr) << err;
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[64 * 32 * 4];
  engine::gl::read_pixels(0, 0, 64, 32, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_NEAR(px[1], 128, 1);
  EXPECT_EQ(px[2], 0);
}

namespace {

// A GL name of each kind, made and filled before the renderer uploads anything: in
// a fresh context these take the names an earlier context's objects had.
struct Squatters {
  GLuint tex = 0, buf = 0;
  Squatters() {
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    const unsigned char green[4] = {0, 255, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    glGenBuffers(1, &buf);
    glBindBuffer(GL_ARRAY_BUFFER, buf);
    const float junk[12] = {};
    glBufferData(GL_ARRAY_BUFFER, sizeof(junk), junk, GL_STATIC_DRAW);
  }
};

}  // namespace

// Meshes and textures are cached across contexts (model and texture caches): a
// second context must upload them again instead of drawing with the first one's
// names, and must not delete its own objects that happen to reuse those names.
TEST(GlContext, CachedMeshAndTextureDrawInASecondContext) {
  using namespace engine;
  constexpr int W = 64, H = 64;
  auto texture = Texture::from_image(Image(4, 4, Color(1, 0, 0)));
  auto material = std::make_shared<StandardMaterial>();
  material->albedo_texture = texture;
  material->unshaded = true;
  auto mesh = quad_mesh(Vec2(4.0f), material);

  auto draw_once = [&](bool squat) {
    std::string err;
    auto ctx = gl::GlContext::create({W, H}, &err);
    EXPECT_NE(ctx, nullptr) << err;
    if (!ctx) return Color();
    std::optional<Squatters> squatters;
    if (squat) squatters.emplace();
    auto renderer = Renderer::create(&err);
    EXPECT_NE(renderer, nullptr) << err;
    SceneTree tree;
    auto* mi = tree.root()->add<MeshInstance3D>("Quad");
    mi->mesh = mesh;
    auto* cam = tree.root()->add<Camera3D>("Camera");
    cam->set_position(Vec3(0, 0, 2));
    renderer->render_tree(tree, W, H, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Image img = Renderer::read_framebuffer(W, H);
    if (squatters) {
      EXPECT_TRUE(glIsTexture(squatters->tex));
      EXPECT_TRUE(glIsBuffer(squatters->buf));
    }
    tree.root()->child(0)->free_now();
    return img.get_pixel(W / 2, H / 2);
  };
  const Color first = draw_once(false);
  EXPECT_GT(first.r, 0.95f);
  EXPECT_LT(first.g, 0.05f);
  for (int i = 0; i < 2; ++i) {
    const Color again = draw_once(true);
    EXPECT_GT(again.r, 0.95f) << "context " << i + 2;
    EXPECT_LT(again.g, 0.05f) << "context " << i + 2;
  }
  EXPECT_NE(mesh->gpu_data, nullptr);
}
