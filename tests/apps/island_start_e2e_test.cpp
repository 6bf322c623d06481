// The game as a player first sees it: started fresh in an offscreen window, the frame
// from the start point shows the island's real models (the character, palms, rocks)
// under the sky. The picture is kept as build/<preset>/render-shots/island_start_game.png.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/image_io.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

using engine::Color;
using testing_support::run_program;

TEST(IslandStart, FirstFrameShowsTheRealModelsUnderTheSky) {
  testing_support::TempDir user;
  const auto shots = std::filesystem::path(VELLMORA_BIN_DIR).parent_path() / "render-shots";
  std::filesystem::create_directories(shots);
  const std::string shot = (shots / "island_start_game.png").string();
  std::filesystem::remove(shot);
  // --test-mode: no intro over the island.
  auto r = run_program({VELLMORA_GAME_BIN, "--test-mode", "--screenshot", shot, "--quit-after-frames", "30"},
                       {{"VELLMORA_USER_DIR", user.str()}, {"SDL_VIDEODRIVER", "offscreen"}}, 180.0);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // The loader names a model it cannot read; stand-ins would take its place.
  EXPECT_EQ(r.output.find(".glb"), std::string::npos) << r.output;

  std::string err;
  const engine::Image img = engine::load_image(shot, &err);
  ASSERT_FALSE(img.empty()) << err;
  const int w = img.width(), h = img.height();
  auto count = [&](int x0, int y0, int x1, int y1, auto&& pred) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pred(img.get_pixel(x, y)) ? 1 : 0;
    return n;
  };
  // Sky above the cave in the middle of the top rows, right of the HUD's level panel.
  const int sky = count(w / 2, 0, w * 3 / 5, h / 10, [](Color c) { return c.b > c.r && c.b > 0.5f; });
  EXPECT_GT(sky, (w / 10) * (h / 10) * 8 / 10);
  // Palm crowns: leaf green in the upper third.
  const int leaves = count(0, 0, w, h / 3, [](Color c) { return c.g > c.r + 0.08f && c.g > c.b + 0.08f; });
  EXPECT_GT(leaves, w * h / 100);
  // The character stands in the middle, seen from behind: the vanguard's red cloak.
  const int cloak = count(w / 2 - 40, h * 2 / 5, w / 2 + 40, h * 3 / 5,
                          [](Color c) { return c.r > 0.4f && c.g < c.r * 0.5f && c.b < c.r * 0.5f; });
  EXPECT_GT(cloak, 400);
}
