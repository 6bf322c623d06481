#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "engine/render/gl/gl_context.h"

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
