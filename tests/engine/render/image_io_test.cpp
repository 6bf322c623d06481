/*
 * Exercises image decoding, resizing, blending, cropping, colour parsing and texture caching on
 * small pictures whose right answers can be worked out by hand. Fixtures are encoded in memory by
 * encode() and reach disk through write_file() when a loader needs a path, inside a temporary
 * directory owned by the test. quadrants() supplies the picture that several tests share. The
 * texture cache and the data path resolver outlive a single test, so the test that uses them sets
 * them up first and resets them at its end.
 */
#include <gtest/gtest.h>

// Encoders from the system's stb library, to make fixtures in memory.
#include <stb/stb_image_write.h>

#include <cmath>
#include <fstream>

#include "engine/assets/asset_paths.h"
#include "engine/render/image_io.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

std::vector<std::uint8_t> encode(const Image& img, bool jpeg) {
  std::vector<std::uint8_t> out;
  // stb may deliver the encoded bytes in several chunks, so the callback appends. It captures
  // nothing, which lets it convert to the plain function pointer stb takes; the output vector
  // travels through ctx.
  auto sink = [](void* ctx, void* data, int size) {
    auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
    v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  };
  // Both writers get four channels. PNG also needs the row stride in bytes, width * 4 for tightly
  // packed rows.
  if (jpeg)
    stbi_write_jpg_to_func(sink, &out, img.width(), img.height(), 4, img.data().data(), 95);
  else
    stbi_write_png_to_func(sink, &out, img.width(), img.height(), 4, img.data().data(), img.width() * 4);
  return out;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are on disk before a
  // loader opens the path. Binary mode keeps newline bytes untranslated.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

Image quadrants() {
  Image img(8, 8, Color(0, 0, 0, 1));
  // Low x and low y give red, then green below it, blue beside it and half-transparent white in
  // the last corner. A flipped or transposed decode therefore changes the data, and the white
  // corner would darken if colour were multiplied by alpha.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      img.set_pixel(x, y, x < 4 ? (y < 4 ? Color(1, 0, 0, 1) : Color(0, 1, 0, 1)) : (y < 4 ? Color(0, 0, 1, 1) : Color(1, 1, 1, 0.5f)));
  return img;
}

void expect_near(Color a, Color b, float tol) {
  EXPECT_NEAR(a.r, b.r, tol);
  EXPECT_NEAR(a.g, b.g, tol);
  EXPECT_NEAR(a.b, b.b, tol);
  EXPECT_NEAR(a.a, b.a, tol);
}

}  // namespace

TEST(ImageIo, PngRoundTripIsExactFromFileAndMemory) {
  testing_support::TempDir dir;
  const Image src = quadrants();
  const auto png = encode(src, false);
  const std::string path = dir.str() + "/q.png";
  write_file(path, png);

  Image from_file = load_image(path);
  Image from_mem = load_image_from_memory(png.data(), png.size());
  ASSERT_EQ(from_file.width(), 8);
  ASSERT_EQ(from_file.height(), 8);
  EXPECT_EQ(from_file.data(), src.data());
  EXPECT_EQ(from_mem.data(), src.data());
}

TEST(ImageIo, JpegDecodesCloseToTheSource) {
  Image src(16, 16, Color::rgb8(200, 60, 30));
  // The colour edge falls on a JPEG 8x8 block boundary, and the probes at rows 2 and 13 stay well
  // away from it.
  for (int y = 8; y < 16; ++y)
    for (int x = 0; x < 16; ++x) src.set_pixel(x, y, Color::rgb8(20, 90, 220));
  const auto jpg = encode(src, true);
  Image img = load_image_from_memory(jpg.data(), jpg.size());
  ASSERT_EQ(img.width(), 16);
  ASSERT_EQ(img.height(), 16);
  expect_near(img.get_pixel(4, 2), Color::rgb8(200, 60, 30), 0.05f);
  expect_near(img.get_pixel(4, 13), Color::rgb8(20, 90, 220), 0.05f);
  // JPEG stores no alpha, so the decoder has to fill in opaque.
  EXPECT_EQ(img.get_pixel(0, 0).a, 1.0f);
}

TEST(ImageIo, MissingTruncatedAndGarbageInputGiveEmptyImagesWithAReason) {
  testing_support::TempDir dir;
  std::string why;
  EXPECT_TRUE(load_image(dir.str() + "/none.png", &why).empty());
  EXPECT_FALSE(why.empty());

  auto png = encode(quadrants(), false);
  // Half the file still holds a valid signature and header, so the failure comes from the missing
  // pixel data.
  png.resize(png.size() / 2);
  // Cleared so that the message from the missing file cannot satisfy the next check.
  why.clear();
  EXPECT_TRUE(load_image_from_memory(png.data(), png.size(), &why).empty());
  EXPECT_FALSE(why.empty());

  const std::string junk = "this is not an image at all";
  EXPECT_TRUE(load_image_from_memory(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()).empty());
  EXPECT_TRUE(load_image_from_memory(nullptr, 0).empty());
}

TEST(ImageIo, ResizeFiltersAndKeepsUniformAreas) {
  // Shrinking a black/white checkerboard averages to grey; uniform colour stays exact.
  Image checker(8, 8);
  // Each output pixel covers a 4x4 block with eight white and eight black pixels, mean 0.5.
  // Averaging in linear light would give about 0.74 and fail.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) checker.set_pixel(x, y, (x + y) % 2 ? Color(1, 1, 1, 1) : Color(0, 0, 0, 1));
  Image small = resized(checker, 2, 2);
  ASSERT_EQ(small.width(), 2);
  ASSERT_EQ(small.height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) expect_near(small.get_pixel(x, y), Color(0.5f, 0.5f, 0.5f, 1), 0.06f);

  Image red(5, 3, Color(1, 0, 0, 1));
  Image big = resized(red, 28, 28);
  ASSERT_EQ(big.width(), 28);
  for (int y = 0; y < 28; y += 9) expect_near(big.get_pixel(y, 27 - y), Color(1, 0, 0, 1), 0.01f);

  // A fully transparent neighbour does not darken an opaque colour.
  Image half(2, 1, Color(0, 0, 0, 0));
  half.set_pixel(0, 0, Color(1, 1, 1, 1));
  // Colour is weighted by alpha: (1*1 + 0*0) / (1 + 0) = 1, while alpha averages to 0.5. A plain
  // mean would give red 0.5.
  Color c = resized(half, 1, 1).get_pixel(0, 0);
  EXPECT_NEAR(c.r, 1.0f, 0.02f);
  EXPECT_NEAR(c.a, 0.5f, 0.06f);

  EXPECT_TRUE(resized(red, 0, 4).empty());
  EXPECT_TRUE(resized(Image(), 4, 4).empty());
}

TEST(ImageIo, BlendComposesOverWithStraightAlpha) {
  // In the last case alpha is 0.5 + 0.5 * 0.5 = 0.75, red 0.5 / 0.75 = 2/3 and green 0.25 / 0.75 =
  // 1/3.
  struct Case {
    Color dst, src, expected;
  } cases[] = {
      {Color(0, 0, 1, 1), Color(1, 0, 0, 1), Color(1, 0, 0, 1)},            // opaque replaces
      {Color(0, 0, 1, 1), Color(1, 0, 0, 0), Color(0, 0, 1, 1)},            // transparent leaves
      {Color(0, 0, 1, 1), Color(1, 0, 0, 0.5f), Color(0.5f, 0, 0.5f, 1)},   // half over opaque
      {Color(0, 0, 0, 0), Color(1, 0, 0, 0.5f), Color(1, 0, 0, 0.5f)},      // over nothing keeps colour
      {Color(0, 1, 0, 0.5f), Color(1, 0, 0, 0.5f), Color(2 / 3.f, 1 / 3.f, 0, 0.75f)},
  };
  for (const auto& k : cases) {
    Image dst(4, 4, k.dst);
    blend_image(dst, Image(2, 2, k.src), 1, 1);
    expect_near(dst.get_pixel(1, 1), k.expected, 0.01f);
    expect_near(dst.get_pixel(0, 0), k.dst, 0.003f);
    expect_near(dst.get_pixel(3, 3), k.dst, 0.003f);

    Image rect(4, 4, k.dst);
    blend_rect(rect, 2, 0, 2, 1, k.src);
    expect_near(rect.get_pixel(3, 0), k.expected, 0.01f);
    expect_near(rect.get_pixel(1, 0), k.dst, 0.003f);
  }
  // Clipped at every edge without touching memory outside.
  Image dst(64, 64, Color(0, 0, 0, 1));
  Image badge = resized(Image(10, 10, Color(0, 1, 0, 1)), 28, 28);
  // The 28-pixel badge covers 36 to 63 here and, after clipping, 0 to 7 in the next call, so
  // pixels 35 and 8 are the first untouched ones.
  blend_image(dst, badge, 36, 36);
  blend_image(dst, badge, -20, -20);
  expect_near(dst.get_pixel(63, 63), Color(0, 1, 0, 1), 0.01f);
  expect_near(dst.get_pixel(35, 35), Color(0, 0, 0, 1), 0.0f);
  expect_near(dst.get_pixel(7, 7), Color(0, 1, 0, 1), 0.01f);
  expect_near(dst.get_pixel(8, 8), Color(0, 0, 0, 1), 0.0f);
}

TEST(ImageIo, CropClipsToTheImage) {
  const Image src = quadrants();
  Image c = cropped(src, 2, 2, 4, 4);
  ASSERT_EQ(c.width(), 4);
  EXPECT_EQ(c.get_pixel(0, 0), src.get_pixel(2, 2));
  EXPECT_EQ(c.get_pixel(3, 3), src.get_pixel(5, 5));
  // Columns 6 to 15 clip to 6 and 7, rows -2 to 1 clip to 0 and 1, leaving 2x2.
  EXPECT_EQ(cropped(src, 6, -2, 10, 4).width(), 2);
  EXPECT_EQ(cropped(src, 6, -2, 10, 4).height(), 2);
  EXPECT_TRUE(cropped(src, 9, 0, 3, 3).empty());
}

TEST(ImageIo, HexColours) {
  EXPECT_EQ(color_from_hex("#e9ca80"), Color::rgb8(0xe9, 0xca, 0x80));
  EXPECT_EQ(color_from_hex("29CCE3"), Color::rgb8(0x29, 0xcc, 0xe3));
  EXPECT_EQ(color_from_hex("#ff000080"), Color::rgb8(255, 0, 0, 128));
  for (const char* bad : {"", "#", "#abc", "#12345", "#1234567", "#gg0000", "#123456789"})
    EXPECT_FALSE(color_from_hex(bad).has_value()) << bad;
  EXPECT_EQ(color_hex("nope", Color(0.1f, 0.2f, 0.3f, 1)), Color(0.1f, 0.2f, 0.3f, 1));
  // HTML colours add the short forms.
  EXPECT_EQ(color_from_html("#f80"), Color::rgb8(0xff, 0x88, 0x00));
  // Each short digit is doubled, f to ff and 8 to 88, and a fourth digit is alpha.
  EXPECT_EQ(color_from_html("f808"), Color::rgb8(0xff, 0x88, 0x00, 0x88));
  EXPECT_EQ(color_from_html("#29CCE3"), Color::rgb8(0x29, 0xcc, 0xe3));
  for (const char* bad : {"", "#", "#ab", "#12345", "#1234567", "#ggg", "#12g4", "#123456789", "##fff"})
    EXPECT_FALSE(color_from_html(bad).has_value()) << bad;
}

TEST(ImageIo, TextureCacheSharesLoadsAndRemembersFailures) {
  testing_support::TempDir dir;
  clear_texture_cache();
  write_file(dir.str() + "/a.png", encode(quadrants(), false));
  write_file(dir.str() + "/broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  // The lambda holds dir by reference, so the resolver must not be called once dir is gone.
  set_data_path_resolver([&](const std::string& p) { return dir.str() + "/" + p; });

  auto t1 = load_texture("a.png");
  auto t2 = load_texture("a.png");
  ASSERT_TRUE(t1);
  EXPECT_EQ(t1.get(), t2.get());
  EXPECT_EQ(t1->width(), 8);
  EXPECT_EQ(t1->image()->get_pixel(0, 0), Color(1, 0, 0, 1));

  testing::internal::CaptureStderr();
  EXPECT_EQ(load_texture("missing.png"), nullptr);
  EXPECT_EQ(load_texture("missing.png"), nullptr);
  EXPECT_EQ(load_texture("broken.png"), nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  // One line per bad file, however often it is asked for.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_NE(log.find("missing.png"), std::string::npos);

  set_data_path_resolver(nullptr);
  clear_texture_cache();
}
