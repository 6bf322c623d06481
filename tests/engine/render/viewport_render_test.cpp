/*
 * Renders small scenes and judges the result by pixels and frame statistics. A test builds nodes
 * under the fixture's tree, calls frame() to draw them and get the main view as an Image, then
 * compares single pixels or pixel counts with what the geometry predicts. Many checks go through
 * probe(), which takes the image, the camera and a world point, so they need no pixel position
 * worked out by hand. Colours are checked against loose thresholds, not exact values.
 */
#include <gtest/gtest.h>

#include "engine/render/cpu_particles3d.h"
#include "engine/render/environment.h"
#include "engine/render/gl/gl_texture.h"
#include "engine/render/lights.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/sprite3d.h"
#include "engine/render/sub_viewport.h"
#include "tests/engine/render/render_test_util.h"

using namespace engine;
using render_test::RenderFixture;

namespace {

// Unshaded, so a pixel of this material shows the albedo itself, whatever lights or ambient the
// scene has. The pixel checks rely on that.
std::shared_ptr<StandardMaterial> flat(Color c) {
  auto m = std::make_shared<StandardMaterial>();
  m->albedo = c;
  m->unshaded = true;
  return m;
}

std::shared_ptr<Environment> background(Color c) {
  auto e = std::make_shared<Environment>();
  e->background = Environment::Background::Color;
  e->background_color = c;
  return e;
}

}  // namespace

TEST_F(RenderFixture, OffscreenViewportRendersItsOwnWorld) {
  // Main world: a black background and nothing else in view.
  tree.root()->add<WorldEnvironment>()->environment = background(Color(0, 0, 0));
  auto* main_cam = tree.root()->add<Camera3D>("Main");
  main_cam->set_position(Vec3(0, 0, 5));

  // The viewport: red background, a green card above the middle of its view.
  auto* vp = tree.root()->add<SubViewport>("Preview");
  vp->set_size({64, 48});
  vp->environment = background(Color(1, 0, 0));
  auto* cam = vp->add<Camera3D>("PreviewCamera");
  cam->set_position(Vec3(0, 0, 3));
  auto* quad = vp->add<MeshInstance3D>("Card");
  quad->mesh = quad_mesh(Vec2(1.0f), flat(Color(0, 1, 0)));
  // A card one unit high centred at 0.6 spans y from 0.1 to 1.1, wholly above the view axis, so a
  // picture flipped vertically would fail the checks below.
  quad->set_position(Vec3(0, 0.6f, 0));

  Image main_img = frame();
  // Read back only after frame(), which is what draws the viewport.
  Image shot = vp->read_back();
  save(shot, "viewport_readback");
  ASSERT_EQ(shot.width(), 64);
  ASSERT_EQ(shot.height(), 48);
  // Row 0 is the top: row 17 lies 7 rows above the middle and falls on the card, row 36 lies below
  // the middle on bare background.
  Color corner = shot.get_pixel(2, 2), card = shot.get_pixel(32, 17), below = shot.get_pixel(32, 36);
  EXPECT_GT(corner.r, 0.9f);
  EXPECT_LT(corner.g, 0.1f);
  EXPECT_GT(card.g, 0.9f);
  EXPECT_LT(card.r, 0.1f);
  EXPECT_GT(below.r, 0.9f);
  // The viewport's quad is not part of the main world.
  EXPECT_LT(luma(main_img.get_pixel(W / 2, H / 2)), 0.02f);
  // One view is the main camera's, the other the viewport's.
  EXPECT_EQ(renderer->frame_stats().views, 2);
  EXPECT_NE(gl::texture_id(*vp->texture()), 0u);

  // Once: drawn on the next frame only.
  vp->update_mode = SubViewport::UpdateMode::Once;
  auto n = vp->render_count();
  frame();
  frame();
  EXPECT_EQ(vp->render_count(), n + 1);
  EXPECT_EQ(vp->update_mode, SubViewport::UpdateMode::Disabled);

  // The viewport texture can be drawn in the main world like any texture.
  auto show = std::make_shared<StandardMaterial>();
  show->unshaded = true;
  show->albedo_texture = vp->texture();
  auto* screen = tree.root()->add<MeshInstance3D>("Screen");
  screen->mesh = quad_mesh(Vec2(4.0f), show);
  // The viewport is Disabled by now, so the quad shows the picture kept from its last render.
  Image with_screen = frame();
  save(with_screen, "viewport_on_quad");
  // Upright: the card shows in the upper half of the screen quad.
  EXPECT_GT(probe(with_screen, *main_cam, Vec3(0, 0.52f, 0)).g, 0.8f);
  // The quad spans y from 2 down to -2 over 48 texture rows, so y = 0.52 lands near row 17 (card)
  // and y = -0.52 near row 30 (background).
  EXPECT_GT(probe(with_screen, *main_cam, Vec3(0, -0.52f, 0)).r, 0.8f);
  Color edge = probe(with_screen, *main_cam, Vec3(-1.9f, 1.9f, 0));
  EXPECT_GT(edge.r, 0.8f);
}

TEST_F(RenderFixture, ParticlesAndSpritesDrawInstanced) {
  auto env = background(Color(0, 0, 0));
  env->ambient_light_color = Color(1, 1, 1);
  env->ambient_light_energy = 0.5f;
  tree.root()->add<WorldEnvironment>()->environment = env;
  auto* cam = tree.root()->add<Camera3D>();
  cam->set_position(Vec3(0, 0, 4));

  auto* burst = tree.root()->add<CPUParticles3D>("Burst");
  burst->amount = 40;
  burst->one_shot = true;
  burst->explosiveness = 1.0f;
  burst->lifetime = 5.0f;
  burst->emission_shape = CPUParticles3D::EmissionShape::Box;
  burst->emission_box_extents = Vec3(1.5f, 0.8f, 0.1f);
  burst->gravity = Vec3(0.0f);
  burst->mesh = sphere_mesh(0.05f, 0.1f, 8, 4, flat(Color(1, 1, 0)));
  burst->set_position(Vec3(-0.5f, 0, 0));
  // Emission happens in a tick, so one must pass before the frame. The 5 s lifetime keeps the
  // whole burst alive until it is drawn.
  tree.step_tick();

  auto* sprite = tree.root()->add<Sprite3D>("Marker");
  sprite->texture = Texture::from_image(Image(32, 32, Color(0, 0, 1, 1)));
  // 32 pixels at 0.02 units each make a marker 0.64 units wide.
  sprite->pixel_size = 0.02f;
  sprite->set_position(Vec3(1.2f, 0.5f, 0));

  auto* motes = tree.root()->add<CPUParticles3D>("Motes");
  motes->amount = 4;
  motes->explosiveness = 1.0f;
  motes->gravity = Vec3(0.0f);
  motes->quad_size = Vec2(0.2f);
  motes->set_position(Vec3(1.2f, -0.8f, 0));
  tree.step_tick();

  Image img = frame();
  save(img, "particles_sprite");
  // One draw for each emitter, one for the sprite.
  EXPECT_EQ(renderer->stats().draw_calls, 3);
  EXPECT_EQ(renderer->stats().instances, 40 + 4 + 1);
  Color s = probe(img, *cam, Vec3(1.2f, 0.5f, 0));
  EXPECT_GT(s.b, 0.9f);
  EXPECT_LT(s.r, 0.1f);
  int yellow = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      Color c = img.get_pixel(x, y);
      // The comparison adds 0 or 1. High red and green with low blue leaves out the blue sprite
      // and the black background.
      yellow += c.r > 0.8f && c.g > 0.8f && c.b < 0.2f;
    }
  EXPECT_GT(yellow, 40);
  EXPECT_GT(luma(probe(img, *cam, Vec3(1.2f, -0.8f, 0))), 0.1f);  // the quad motes face the camera
}

TEST_F(RenderFixture, ManyPointLightsEachReachTheirOwnTiles) {
  tree.root()->add<WorldEnvironment>()->environment = background(Color(0, 0, 0));
  auto* cam = tree.root()->add<Camera3D>();
  // The small z offset keeps the view from being exactly vertical, where a look_at with +Y as up
  // would have no defined sideways axis.
  cam->set_position(Vec3(0, 14, 0.01f));
  cam->look_at(Vec3(0, 0, 0));
  auto tile = plane_mesh(Vec2(1.9f));
  // 36 tiles in a 6 x 6 grid, each lit by a light just above it; neighbours are out of range.
  std::vector<Vec3> centres;
  for (int i = 0; i < 36; ++i) {
    // Centres lie 2 apart, from -5 to 5 on both axes: i = 8 is column 2, row 1, at (-1, 0, -3).
    Vec3 c(float(i % 6) * 2 - 5, 0, float(i / 6) * 2 - 5);
    centres.push_back(c);
    auto* t = tree.root()->add<MeshInstance3D>();
    t->mesh = tile;
    t->set_position(c);
    auto* l = tree.root()->add<OmniLight3D>();
    l->light_color = i % 2 ? Color(1, 0.2f, 0.2f) : Color(0.2f, 0.4f, 1);
    l->light_energy = 2.0f;
    // A light 0.5 above its tile is sqrt(2 * 2 + 0.5 * 0.5), about 2.06, from the next tile's
    // centre. That is beyond 1.2, so a probed centre shows its own light's colour.
    l->omni_range = 1.2f;
    l->set_position(c + Vec3(0, 0.5f, 0));
  }
  Image img = frame();
  save(img, "omni_lights_36");
  for (int i = 0; i < 36; ++i) {
    Color c = probe(img, *cam, centres[static_cast<std::size_t>(i)]);
    EXPECT_GT(luma(c), 0.1f) << "tile " << i;
    if (i % 2) EXPECT_GT(c.r, c.b) << "tile " << i;
    else EXPECT_GT(c.b, c.r) << "tile " << i;
  }
}

TEST_F(RenderFixture, FixedSizeSpritesKeepTheirScreenSize) {
  tree.root()->add<WorldEnvironment>()->environment = background(Color(0, 0, 0));
  auto* cam = tree.root()->add<Camera3D>();
  auto* sprite = tree.root()->add<Sprite3D>();
  sprite->texture = Texture::from_image(Image(16, 16, Color(1, 1, 1, 1)));
  sprite->pixel_size = 0.01f;
  // Counts the lit pixels on the middle row, which is the sprite's width on screen because it sits
  // at the origin, straight ahead of the camera.
  auto width_at = [&](float distance) {
    cam->set_position(Vec3(0, 0, distance));
    Image img = frame();
    int n = 0;
    for (int x = 0; x < W; ++x) n += img.get_pixel(x, H / 2).r > 0.5f;
    return n;
  };
  const int near_plain = width_at(2.0f), far_plain = width_at(8.0f);
  // Four times the distance gives a quarter of the width. The tolerance is 4 because one pixel of
  // rounding in the far width counts fourfold.
  EXPECT_NEAR(far_plain * 4, near_plain, 4);  // plain sprites shrink with distance
  sprite->fixed_size = true;
  const int near_fixed = width_at(2.0f), far_fixed = width_at(8.0f);
  EXPECT_GT(near_fixed, 0);
  EXPECT_NEAR(near_fixed, far_fixed, 1);
}
