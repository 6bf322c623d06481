#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/render/environment.h"
#include "engine/render/label3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "tests/engine/render/render_test_util.h"

using namespace engine;
using render_test::RenderFixture;

namespace {

const Color kBackground(0.1f, 0.2f, 0.4f);

// Rows and columns holding pixels that differ from the background.
struct Extent {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
  int height() const { return y1 < 0 ? 0 : y1 - y0 + 1; }
  int width() const { return x1 < 0 ? 0 : x1 - x0 + 1; }
};

bool is_background(const Color& c) {
  return std::abs(c.r - kBackground.r) < 0.03f && std::abs(c.g - kBackground.g) < 0.03f &&
         std::abs(c.b - kBackground.b) < 0.03f;
}

Extent drawn_extent(const Image& img) {
  Extent e;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (!is_background(img.get_pixel(x, y))) {
        e.x0 = std::min(e.x0, x), e.x1 = std::max(e.x1, x);
        e.y0 = std::min(e.y0, y), e.y1 = std::max(e.y1, y);
        ++e.count;
      }
  return e;
}

}  // namespace

class LabelScene : public RenderFixture {
protected:
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    auto* we = tree.root()->add<WorldEnvironment>();
    we->environment = std::make_shared<Environment>();
    we->environment->background = Environment::Background::Color;
    we->environment->background_color = kBackground;
    cam = tree.root()->add<Camera3D>("Camera");
    cam->set_position(Vec3(0, 0, 3));
    cam->look_at(Vec3(0, 0, 0));
    label = tree.root()->add<Label3D>("Sign", "HI");
    label->font_size = 48;
    label->pixel_size = 0.01f;
    label->modulate = Color(1, 0, 0);
    label->outline_size = 0;
    label->billboard = true;
  }
  Camera3D* cam = nullptr;
  Label3D* label = nullptr;
};

TEST_F(LabelScene, TextDrawsInItsColourOverTheBackground) {
  label->pixel_size = 0.02f;  // about 0.86 screen pixels per font pixel
  Image img = frame();
  save(img, "label3d_text");
  EXPECT_EQ(renderer->stats().labels, 1);
  EXPECT_EQ(renderer->stats().label_layouts, 1);
  frame();
  EXPECT_EQ(renderer->stats().label_layouts, 0) << "an unchanged label is laid out once";
  const Extent e = drawn_extent(img);
  ASSERT_GT(e.count, 50);
  // Centred on the origin, which shows in the middle of the frame.
  EXPECT_NEAR((e.x0 + e.x1) / 2.0, W / 2.0, 3.0);
  EXPECT_NEAR((e.y0 + e.y1) / 2.0, H / 2.0, 6.0);
  // "H" has a solid left stem: its middle row is pure text colour there.
  const Color stem = img.get_pixel(e.x0 + 2, (e.y0 + e.y1) / 2);
  EXPECT_GT(stem.r, 0.95f);
  EXPECT_LT(stem.g, 0.05f);
  EXPECT_LT(stem.b, 0.05f);
  // Around the text, and inside the H between its stems at the top, the background.
  EXPECT_TRUE(is_background(img.get_pixel(e.x0 - 3, e.y0 - 3)));
  EXPECT_TRUE(is_background(img.get_pixel(e.x1 + 3, e.y1 + 3)));
  EXPECT_TRUE(is_background(img.get_pixel(10, 10)));

  // The label turns to face a camera looking from the side.
  cam->set_position(Vec3(3, 0, 0));
  cam->look_at(Vec3(0, 0, 0));
  const Extent side = drawn_extent(frame());
  EXPECT_NEAR(side.width(), e.width(), 2);

  // Headless-made text that is empty draws nothing.
  label->text.clear();
  frame();
  EXPECT_EQ(renderer->stats().labels, 0);
}

TEST_F(LabelScene, OutlineAlignmentAndDepth) {
  label->pixel_size = 0.02f;  // about 0.86 screen pixels per font pixel
  label->outline_size = 4;
  label->outline_modulate = Color(0, 0, 0);
  Image outlined = frame();
  save(outlined, "label3d_outline");
  const Extent plain_rim = drawn_extent(outlined);
  // Black rim around red glyphs, wider than the glyphs alone by about the outline.
  int black = 0, red = 0;
  for (int y = plain_rim.y0; y <= plain_rim.y1; ++y)
    for (int x = plain_rim.x0; x <= plain_rim.x1; ++x) {
      Color c = outlined.get_pixel(x, y);
      if (c.r < 0.05f && c.g < 0.05f && c.b < 0.05f) ++black;
      if (c.r > 0.9f && c.g < 0.1f) ++red;
    }
  EXPECT_GT(black, 100);
  EXPECT_GT(red, 50);
  label->outline_size = 0;
  const Extent bare = drawn_extent(frame());
  EXPECT_NEAR(plain_rim.height() - bare.height(), 7, 2);

  // Anchored at its bottom: the text grows upward from the origin (screen centre).
  label->vertical_alignment = Label3D::VAlign::Bottom;
  const Extent up = drawn_extent(frame());
  EXPECT_LT(up.y1, H / 2 + 1);
  EXPECT_GT(up.height(), 20);
  label->vertical_alignment = Label3D::VAlign::Center;

  // A wall in front hides the text unless it ignores depth.
  auto* wall = tree.root()->add<MeshInstance3D>("Wall");
  auto wall_mat = std::make_shared<StandardMaterial>();
  wall_mat->albedo = Color(0, 1, 0);
  wall_mat->unshaded = true;
  wall->mesh = box_mesh(Vec3(3, 3, 0.1f), wall_mat);
  wall->set_position(Vec3(0, 0, 1));
  Image hidden = frame();
  EXPECT_EQ(renderer->stats().labels, 1);
  EXPECT_LT(hidden.get_pixel(bare.x0 + 2, (bare.y0 + bare.y1) / 2).r, 0.1f);
  label->no_depth_test = true;
  Image shown = frame();
  save(shown, "label3d_no_depth_test");
  EXPECT_GT(shown.get_pixel(bare.x0 + 2, (bare.y0 + bare.y1) / 2).r, 0.9f);
}

TEST_F(LabelScene, FixedSizeKeepsItsPixelHeightAtAnyDistance) {
  label->text = "Lv. 12\nTWO";
  auto height_at = [&](float distance, const char* shot) {
    cam->set_position(Vec3(0, 0, distance));
    cam->look_at(Vec3(0, 0, 0));
    Image img = frame();
    if (shot) save(img, shot);
    return drawn_extent(img).height();
  };
  const int near_scaled = height_at(3.0f, nullptr);
  const int far_scaled = height_at(12.0f, nullptr);
  EXPECT_NEAR(far_scaled * 4.0, near_scaled, 8.0);  // an ordinary label shrinks with distance

  label->fixed_size = true;
  label->pixel_size = 0.004f;
  const int near_fixed = height_at(3.0f, "label3d_fixed_near");
  const int far_fixed = height_at(40.0f, "label3d_fixed_far");
  EXPECT_GT(near_fixed, 30);  // two lines
  EXPECT_NEAR(far_fixed, near_fixed, 2);

  // Beyond its visibility range it is not drawn at all.
  label->visibility_range_end = 30.0f;
  height_at(40.0f, nullptr);
  EXPECT_EQ(renderer->stats().labels, 0);
  EXPECT_GE(renderer->stats().culled, 1);
  EXPECT_GT(height_at(20.0f, nullptr), 30);
}
