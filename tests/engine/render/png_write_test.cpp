/*
 * Writes a small image as a PNG into a temporary folder, checks the eight signature bytes, then
 * checks that refused writes leave the finished file alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/render/png_write.h"
#include "tests/support/test_support.h"

using engine::Color;
using engine::Image;

TEST(WritePng, WritesAWholeFileOrNothing) {
  testing_support::TempDir dir;
  const std::string path = dir.str() + "/shot.png";
  Image img(3, 2, Color(1, 0, 0));
  ASSERT_TRUE(engine::write_png(path, img));
  std::ifstream f(path, std::ios::binary);
  unsigned char sig[8] = {};
  f.read(reinterpret_cast<char*>(sig), 8);
  const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(sig, sig + 8, png));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  // Taken before the refused writes, so the comparison at the end would notice the good file being
  // cut short or replaced by one of another size.
  const auto size = std::filesystem::file_size(path);

  // Refused: an empty image, a folder that does not exist. The old file stays.
  EXPECT_FALSE(engine::write_png(path, Image()));
  EXPECT_FALSE(engine::write_png(dir.str() + "/missing/shot.png", img));
  EXPECT_EQ(std::filesystem::file_size(path), size);
}
