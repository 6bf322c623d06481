/*
 * Rasterises small SVG strings and checks the image size, single pixels inside and outside the
 * shapes, and how bad input is reported.
 */
#include <gtest/gtest.h>

#include "engine/render/svg.h"

using namespace engine;

TEST(Svg, RasterisesShapesWithStraightAlpha) {
  const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">
    <rect x="0" y="0" width="32" height="64" fill="#ff8000"/>
    <rect x="32" y="0" width="32" height="32" fill="#2040c0" fill-opacity="0.5"/>
  </svg>)";
  Image img = rasterize_svg(svg, 64, 64);
  ASSERT_EQ(img.width(), 64);
  ASSERT_EQ(img.height(), 64);
  EXPECT_EQ(img.get_pixel(10, 10), Color::rgb8(0xff, 0x80, 0x00));
  // Half-transparent blue keeps its colour: premultiplication is undone.
  Color half = img.get_pixel(48, 10);
  // At half alpha 0x20 is premultiplied to about 16, and dividing by 0.5 brings back 32. Byte
  // rounding can shift the result slightly, hence the tolerance.
  EXPECT_NEAR(half.r, 0x20 / 255.0f, 0.02f);
  EXPECT_NEAR(half.g, 0x40 / 255.0f, 0.02f);
  EXPECT_NEAR(half.b, 0xc0 / 255.0f, 0.02f);
  EXPECT_NEAR(half.a, 0.5f, 0.01f);
  // The blue rectangle ends at y = 32, so nothing covers this pixel.
  EXPECT_EQ(img.get_pixel(48, 50), Color(0, 0, 0, 0));
}

TEST(Svg, ScalesTheDocumentToTheRequestedSize) {
  const char* svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
    <rect x="32" y="32" width="32" height="32" fill="#00ff00"/></svg>)";
  Image img = rasterize_svg(svg, 16, 16);
  ASSERT_EQ(img.width(), 16);
  // 64 units map to 16 pixels, so the rectangle starts at 32 / 4 = 8: pixel 12 is inside it, pixel
  // 4 outside.
  EXPECT_EQ(img.get_pixel(12, 12), Color(0, 1, 0, 1));
  EXPECT_EQ(img.get_pixel(4, 4).a, 0.0f);
}

TEST(Svg, MalformedInputGivesAnEmptyImageAndALogLine) {
  for (const char* bad : {"<svg xmlns='http://www.w3.org/2000/svg'><rect", "not svg at all", ""}) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(rasterize_svg(bad, 32, 32).empty()) << bad;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("svg:"), std::string::npos) << bad;
  }
  testing::internal::CaptureStderr();
  // The document is valid here and only the width is zero. The captured log is dropped unchecked.
  EXPECT_TRUE(rasterize_svg("<svg xmlns='http://www.w3.org/2000/svg'/>", 0, 32).empty());
  testing::internal::GetCapturedStderr();
}
