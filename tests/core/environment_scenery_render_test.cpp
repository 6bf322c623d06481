#include <gtest/gtest.h>

#include "core/environment_art.h"
#include "engine/render/camera3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "tests/engine/render/render_test_util.h"

using engine::Color;
using engine::Vec3;
using render_test::RenderFixture;

namespace {

class IslandView : public RenderFixture {
protected:
  void SetUp() override {
    // The model and texture caches stay warm across tests: each test's new GL
    // context uploads their meshes and textures again.
    RenderFixture::SetUp();
    art = tree.root()->add<game::EnvironmentArt>();
    cam = tree.root()->add<engine::Camera3D>("Camera");
    cam->make_current();
  }
  engine::Image look(const Vec3& from, const Vec3& at, const char* shot) {
    cam->set_position(from);
    cam->look_at(at);
    frame();  // textures and shaders upload on the first frame
    engine::Image img = frame();
    save(img, shot);
    return img;
  }
  Color at(const engine::Image& img, const Vec3& p) const { return probe(img, *cam, p); }
  static bool sky_blue(const Color& c) { return c.b > c.r && c.b > 0.35f; }

  game::EnvironmentArt* art = nullptr;
  engine::Camera3D* cam = nullptr;
};

}  // namespace

TEST_F(IslandView, FromTheStartPointLookingNorth) {
  const engine::Image img = look({0, 2, 5}, {0, 2, -20}, "island_start_north");
  // Sky over most of the top rows (palm crowns reach into them).
  int sky = 0;
  for (int x = 0; x < W; ++x) sky += sky_blue(img.get_pixel(x, 2)) ? 1 : 0;
  EXPECT_GT(sky, W * 6 / 10);
  // The trail ahead is lit ground: neither sky nor black.
  const Color ground = at(img, {0, 0, -4});
  EXPECT_FALSE(sky_blue(ground));
  EXPECT_GT(luma(ground), 0.08f);
  // The entrance rocks and the western cliff stand grey-brown against it.
  const Color rock = at(img, {-4.8f, 3.5f, -18});
  EXPECT_FALSE(sky_blue(rock));
  EXPECT_GT(luma(rock), 0.05f);
  // The lantern at the mouth glows warm.
  const Color lamp = at(img, {2.7f, 2.2f, -18});
  EXPECT_GT(lamp.r, lamp.b + 0.15f);
  EXPECT_GT(luma(lamp), 0.45f);
  // A palm's crown in front of the sky: green over blue.
  int green = 0;
  for (int y = 0; y < H / 2; ++y)
    for (int x = 0; x < W; ++x) {
      const Color c = img.get_pixel(x, y);
      if (c.g > c.b + 0.04f && c.g > c.r) ++green;
    }
  EXPECT_GT(green, 40) << "no palm crowns in view";
}

TEST_F(IslandView, IntoTheCaveMouth) {
  const engine::Image img = look({0, 1.7f, -14}, {0, 1.2f, -30}, "island_cave_mouth");
  // Crystals glow blue, the entrance lanterns warm.
  const Color crystal = at(img, {2.8f, 0.75f, -21});
  EXPECT_GT(crystal.b, crystal.r + 0.1f);
  const Color lamp = at(img, {-2.7f, 2.2f, -18});
  EXPECT_GT(lamp.r, lamp.b + 0.15f);
  EXPECT_GT(luma(lamp), 0.45f);
}

TEST_F(IslandView, WinterSnowCoversOnlyTheHeights) {
  // Two flat patches of the ground material, one high and one low, seen from above.
  auto shore = art->shoreline_material();
  shore->set_uniform("winter_snow", 1.0f);
  for (float y : {10.0f, 1.0f}) {
    auto* patch = tree.root()->add<engine::MeshInstance3D>("Patch");
    patch->mesh = engine::plane_mesh({4, 4});
    patch->material_override = shore;
    patch->set_position({200, y, -300 + (y > 5 ? 0.0f : 6.0f)});
  }
  const engine::Image img = look({200, 30, -297}, {200, 0, -297.01f}, "island_winter_snow");
  const Color high = at(img, {200, 10, -300}), low = at(img, {200, 1, -294});
  EXPECT_GT(luma(high), luma(low) + 0.15f);
  EXPECT_GT(high.b, high.r - 0.02f);  // the cool white of snow, not soil
}

TEST_F(IslandView, ExitSignReadsOnTheCaveWall) {
  // The first "NORTH EXIT: orchard" sign, slice 40, seen from the passage's middle.
  const double z = -29.0 - 2.0 * 40;
  const float f = float(game::EnvironmentArt::cave_floor(z)), w = float(game::EnvironmentArt::cave_half_width(z));
  const Vec3 sign(-w + 0.4f, f + 2.6f, float(z));
  const engine::Image img = look(sign + Vec3(2.0f, -0.2f, 0.5f), sign, "island_cave_exit_sign");
  EXPECT_GE(renderer->stats().labels, 1);
  // White letters in a dark outline around the sign's centre, over the grey wall.
  int white = 0, dark = 0;
  for (int y = H / 2 - 15; y < H / 2 + 15; ++y)
    for (int x = W / 2 - 100; x < W / 2 + 100; ++x) {
      const Color c = img.get_pixel(x, y);
      if (luma(c) > 0.85f) ++white;
      if (luma(c) < 0.08f) ++dark;
    }
  EXPECT_GT(white, 150);
  EXPECT_GT(dark, 300);
}
