#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/render/environment.h"
#include "engine/render/lights.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/sprite3d.h"
#include "tests/engine/render/render_test_util.h"

using namespace engine;
using render_test::RenderFixture;

namespace {

std::shared_ptr<Environment> colour_env(Color c) {
  auto e = std::make_shared<Environment>();
  e->background = Environment::Background::Color;
  e->background_color = c;
  e->ambient_light_color = Color(1, 1, 1);
  e->ambient_light_energy = 1.0f;
  return e;
}

// Left half red, right half green.
std::shared_ptr<Texture> halves() {
  Image img(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) img.set_pixel(x, y, x < 4 ? Color(1, 0, 0) : Color(0, 1, 0));
  auto t = Texture::from_image(std::move(img));
  t->filter = Texture::Filter::Nearest;
  t->mipmaps = false;
  return t;
}

MeshInstance3D* add(Node* parent, std::shared_ptr<Mesh> mesh, Vec3 pos) {
  auto* mi = parent->add<MeshInstance3D>();
  mi->mesh = std::move(mesh);
  mi->set_position(pos);
  return mi;
}

class MaterialScene : public RenderFixture {
protected:
  void SetUp() override {
    RenderFixture::SetUp();
    tree.root()->add<WorldEnvironment>()->environment = colour_env(Color(0, 0, 0));
    cam = tree.root()->add<Camera3D>();
    cam->set_position(Vec3(0, 0, 5));
  }
  Camera3D* cam = nullptr;
};

}  // namespace

TEST_F(MaterialScene, TexturesVertexColoursAndTriplanar) {
  auto uv_mat = std::make_shared<StandardMaterial>();
  uv_mat->unshaded = true;
  uv_mat->albedo_texture = halves();
  add(tree.root(), quad_mesh(Vec2(1.2f), uv_mat), Vec3(-2, 1, 0));

  // Triplanar: the quad's own UVs are ignored; world x picks the half (repeats every 1/scale m).
  auto tri = std::make_shared<StandardMaterial>();
  tri->unshaded = true;
  tri->albedo_texture = halves();
  tri->triplanar = true;
  tri->triplanar_scale = 0.5f;  // one repeat every 2 m: x in [0, 1) red, [1, 2) green
  add(tree.root(), quad_mesh(Vec2(1.8f), tri), Vec3(1, 1, 0));

  Surface s = quad_surface(Vec2(1.2f));
  s.colors = {Vec4(0, 0, 1, 1), Vec4(0, 0, 1, 1), Vec4(0, 0, 1, 1), Vec4(0, 0, 1, 1)};
  auto vc = std::make_shared<StandardMaterial>();
  vc->unshaded = true;
  vc->vertex_color_as_albedo = true;
  add(tree.root(), mesh_from_surface(std::move(s), vc), Vec3(0, -1.2f, 0));
  // Without vertex colours the albedo stays as it is.
  add(tree.root(), quad_mesh(Vec2(0.4f), vc), Vec3(0, 0.2f, 0));

  // A normal map of flat normals leaves the lit surface as it was.
  auto flat_normal = std::make_shared<StandardMaterial>();
  Image n(4, 4, Color(0.5f, 0.5f, 1.0f));
  flat_normal->normal_texture = Texture::from_image(std::move(n));
  flat_normal->normal_texture->srgb = false;
  auto no_map = std::make_shared<StandardMaterial>();
  add(tree.root(), quad_mesh(Vec2(0.8f), flat_normal), Vec3(-1.2f, -1.2f, 0));
  add(tree.root(), quad_mesh(Vec2(0.8f), no_map), Vec3(1.2f, -1.2f, 0));
  auto* sun = tree.root()->add<DirectionalLight3D>();
  sun->look_at(Vec3(0.3f, -0.2f, -1.0f));

  Image img = frame();
  save(img, "materials");
  Color left = probe(img, *cam, Vec3(-2.3f, 1, 0)), right = probe(img, *cam, Vec3(-1.7f, 1, 0));
  EXPECT_GT(left.r, 0.9f);
  EXPECT_LT(left.g, 0.1f);
  EXPECT_GT(right.g, 0.9f);
  EXPECT_LT(right.r, 0.1f);
  Color t1 = probe(img, *cam, Vec3(0.5f, 1, 0)), t2 = probe(img, *cam, Vec3(1.5f, 1, 0));
  EXPECT_GT(t1.r, 0.9f) << "x in [0, 1) samples the red half";
  EXPECT_GT(t2.g, 0.9f) << "x in [1, 2) samples the green half";
  Color v = probe(img, *cam, Vec3(0, -1.2f, 0));
  EXPECT_GT(v.b, 0.9f);
  EXPECT_LT(v.r, 0.1f);
  EXPECT_GT(luma(probe(img, *cam, Vec3(0, 0.2f, 0))), 0.95f);
  Color a = probe(img, *cam, Vec3(-1.2f, -1.2f, 0)), b = probe(img, *cam, Vec3(1.2f, -1.2f, 0));
  EXPECT_NEAR(a.r, b.r, 0.04f);
}

TEST_F(MaterialScene, CameraEnvironmentOverridesTheWorlds) {
  Image world = frame();
  EXPECT_LT(world.get_pixel(5, 5).r, 0.05f);
  cam->environment = colour_env(Color(1, 1, 0));
  Image own = frame();
  EXPECT_GT(own.get_pixel(5, 5).r, 0.95f);
  EXPECT_GT(own.get_pixel(5, 5).g, 0.95f);
}

TEST_F(MaterialScene, CullModesAndNextPassRim) {
  // Seen from behind, a back-culled quad vanishes, a front-culled one shows.
  auto back = std::make_shared<StandardMaterial>();
  back->unshaded = true;
  back->albedo = Color(1, 0, 0);
  auto front = back->duplicate();
  front->cull = Material::Cull::Front;
  auto* q1 = add(tree.root(), quad_mesh(Vec2(1.0f), back), Vec3(-1, 0, 0));
  auto* q2 = add(tree.root(), quad_mesh(Vec2(1.0f), front), Vec3(1, 0, 0));
  q1->set_rotation(Vec3(0, 3.14159f, 0));
  q2->set_rotation(Vec3(0, 3.14159f, 0));

  // A blue sphere with an additive red rim pass drawn on its front-culled shell.
  auto body = std::make_shared<StandardMaterial>();
  body->unshaded = true;
  body->albedo = Color(0, 0, 1);
  auto rim = std::make_shared<StandardMaterial>();
  rim->unshaded = true;
  rim->albedo = Color(1, 0, 0);
  rim->blend = Material::Blend::Additive;
  rim->no_depth_write = true;
  body->next_pass = rim;
  add(tree.root(), sphere_mesh(0.4f, 0.8f, 24, 12, body), Vec3(0, 1.2f, 0));

  Image img = frame();
  save(img, "cull_next_pass");
  EXPECT_LT(probe(img, *cam, Vec3(-1, 0, 0)).r, 0.05f);
  EXPECT_GT(probe(img, *cam, Vec3(1, 0, 0)).r, 0.9f);
  Color s = probe(img, *cam, Vec3(0, 1.2f, 0));
  EXPECT_GT(s.r, 0.9f);  // blue plus additive red
  EXPECT_GT(s.b, 0.9f);
  EXPECT_EQ(renderer->stats().draw_calls, 4);
}

// A normal map whose normals lean up the picture faces a light from above more.
TEST_F(MaterialScene, NormalMapsLeanTheWayThePictureSays) {
  auto leaning = [](float green, bool triplanar) {
    auto m = std::make_shared<StandardMaterial>();
    Image n(4, 4, Color(0.5f, green, 0.7f));
    m->normal_texture = Texture::from_image(std::move(n));
    m->normal_texture->srgb = false;
    m->triplanar = triplanar;
    return m;
  };
  // Quads facing the camera: the picture's top is world +y.
  add(tree.root(), quad_mesh(Vec2(0.8f), leaning(0.9f, false)), Vec3(-1.2f, 1, 0));
  add(tree.root(), quad_mesh(Vec2(0.8f), leaning(0.5f, false)), Vec3(0, 1, 0));
  add(tree.root(), quad_mesh(Vec2(0.8f), leaning(0.1f, false)), Vec3(1.2f, 1, 0));
  // Ground tiles mapped from above: the picture's top is world -z.
  for (int i = 0; i < 3; ++i) {
    auto* g = add(tree.root(), plane_mesh(Vec2(0.8f), 0, 0, leaning(0.9f - 0.4f * i, true)), Vec3(-1.2f + 1.2f * i, -1, 0));
    g->set_rotation(Vec3(0.6f, 0, 0));  // tipped toward the camera so it shows
  }
  auto* sun = tree.root()->add<DirectionalLight3D>();
  sun->look_at(Vec3(0, -1, -0.25f));  // from above, a little from the camera's side
  WorldEnvironment::current_in(tree.root_world())->ambient_light_energy = 0.0f;

  Image img = frame();
  save(img, "normal_maps");
  float up = luma(probe(img, *cam, Vec3(-1.2f, 1, 0))), flat = luma(probe(img, *cam, Vec3(0, 1, 0))),
        down = luma(probe(img, *cam, Vec3(1.2f, 1, 0)));
  EXPECT_GT(up, flat + 0.05f);
  EXPECT_GT(flat, down + 0.05f);
  // For the ground, a sun low from the camera's side.
  sun->look_at(Vec3(0, -0.2f, -1.0f));
  img = frame();
  float g_up = luma(probe(img, *cam, Vec3(-1.2f, -1, 0))), g_flat = luma(probe(img, *cam, Vec3(0, -1, 0))),
        g_down = luma(probe(img, *cam, Vec3(1.2f, -1, 0)));
  // Leaning toward -z (up the picture) turns away from a sun coming from +z.
  EXPECT_LT(g_up + 0.03f, g_flat);
  EXPECT_LT(g_flat + 0.03f, g_down);
}

// The frame that uploads a material's textures draws as the next one: an upload
// must not take another texture's place on its unit.
TEST_F(MaterialScene, TexturesUploadedInTheFrameDrawAsInTheNext) {
  auto m = std::make_shared<StandardMaterial>();
  m->albedo_texture = halves();
  Image bumps(4, 4, Color(0.6f, 0.5f, 0.9f));
  m->normal_texture = Texture::from_image(std::move(bumps));
  m->normal_texture->srgb = false;
  add(tree.root(), quad_mesh(Vec2(2.0f), m), Vec3(0.0f));
  tree.root()->add<DirectionalLight3D>()->look_at(Vec3(0.2f, -0.3f, -1.0f));
  const Image first = frame();
  const Image next = frame();
  Color a = probe(first, *cam, Vec3(-0.5f, 0, 0)), b = probe(next, *cam, Vec3(-0.5f, 0, 0));
  EXPECT_NEAR(a.r, b.r, 0.01f);
  EXPECT_NEAR(a.g, b.g, 0.01f);
  EXPECT_NEAR(a.b, b.b, 0.01f);
  EXPECT_GT(b.r, b.b + 0.3f) << "the left half of the albedo is red";
}

// Where normals lie near axes (ground nearly flat, even turned about up; facets of
// an unturned or quarter-turned box), triplanar mapping draws one projection per
// pixel: the picture is that of all three. Ground whose height is scaled up
// (leaning its normals), a tilted patch and a box turned part way keep all three.
// The reference meshes add a triangle out of sight that keeps all three anyway.
TEST_F(MaterialScene, TriplanarOnAxesLooksAsWithAllThreeProjections) {
  Image tex(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tex.set_pixel(x, y, Color(x / 15.0f, y / 15.0f, ((x ^ y) & 4) ? 0.9f : 0.2f));
  Image bumps(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      bumps.set_pixel(x, y, Color(0.5f + 0.3f * std::sin(x * 0.8f), 0.5f + 0.3f * std::cos(y * 0.6f), 0.9f));
  auto mat = std::make_shared<StandardMaterial>();
  mat->albedo_texture = Texture::from_image(std::move(tex));
  mat->normal_texture = Texture::from_image(std::move(bumps));
  mat->normal_texture->srgb = false;
  mat->triplanar = true;
  mat->triplanar_scale = 0.7f;
  // A triangle far below with normals along three axes.
  auto add_out_of_sight = [](Surface& s) {
    const auto first = static_cast<std::uint32_t>(s.positions.size());
    if (s.indices.empty())
      for (std::uint32_t i = 0; i < first; ++i) s.indices.push_back(i);
    for (int k = 0; k < 3; ++k) {
      s.positions.push_back(Vec3(0.1f * k, -50.0f, 0.1f * (k == 2)));
      s.normals.push_back(Vec3(k == 0, k == 1, k == 2));
      s.uvs.push_back(Vec2(0.0f));
      s.indices.push_back(first + static_cast<std::uint32_t>(k));
    }
  };
  auto patch = [&](bool steep_out_of_sight) {
    Surface s = plane_surface(Vec2(1.3f), 8, 8);
    s.normals.clear();
    for (const Vec3& p : s.positions)
      s.normals.push_back(glm::normalize(Vec3(0.12f * std::sin(3.0f * p.x), 1.0f, 0.12f * std::cos(2.0f * p.z))));
    if (steep_out_of_sight) add_out_of_sight(s);
    return mesh_from_surface(std::move(s), mat);
  };
  auto box = [&](bool reference) {
    Surface s = box_mesh(Vec3(0.8f))->surfaces[0];
    if (reference) add_out_of_sight(s);
    return mesh_from_surface(std::move(s), mat);
  };
  cam->set_position(Vec3(0, 3, 3.5f));
  cam->look_at(Vec3(0, 0, 0));
  tree.root()->add<DirectionalLight3D>()->look_at(Vec3(0.4f, -1.0f, -0.5f));
  std::vector<MeshInstance3D*> ground;
  for (int i = 0; i < 4; ++i) ground.push_back(add(tree.root(), patch(false), Vec3(-2.85f + 1.9f * i, 0, 0)));
  ground[1]->set_rotation(Vec3(0, 0.5f, 0));  // turned about up: still flat
  ground[2]->set_scale(Vec3(1, 6, 1));         // the height scaled: the normals lean six times more
  ground[3]->set_rotation(Vec3(0.3f, 0, 0));   // tilted
  std::vector<MeshInstance3D*> boxes;
  for (int i = 0; i < 3; ++i) boxes.push_back(add(tree.root(), box(false), Vec3(-2.0f + 2.0f * i, 0.4f, -1.6f)));
  boxes[1]->set_rotation(Vec3(0, 1.5707964f, 0));  // a quarter turn: its faces still on axes
  boxes[2]->set_rotation(Vec3(0, 0.5f, 0));
  const Image flat = frame();
  save(flat, "triplanar_flat");
  for (auto* g : ground) g->mesh = patch(true);
  for (auto* b : boxes) b->mesh = box(true);
  const Image all = frame();
  auto differing = [&](const Image& want, const Image& got) {
    int n = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const Color a = want.get_pixel(x, y), b = got.get_pixel(x, y);
        n += std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 1.5f / 255.0f;
      }
    return n;
  };
  EXPECT_EQ(differing(all, flat), 0);
}

// A second directional light fills in unshadowed: both sides of the box are lit.
TEST_F(MaterialScene, ExtraDirectionalLightsFillIn) {
  WorldEnvironment::current_in(tree.root_world())->ambient_light_energy = 0.0f;
  cam->set_position(Vec3(0, 0, 5));
  auto* box = add(tree.root(), box_mesh(Vec3(1.0f)), Vec3(0.0f));
  box->set_rotation(Vec3(0, 0.78f, 0));  // two faces toward the camera
  auto* sun = tree.root()->add<DirectionalLight3D>("Sun");
  sun->shadow_enabled = true;
  sun->look_at(Vec3(-1, 0, 0));  // lights the right face
  Image one = frame();
  auto* fill = tree.root()->add<DirectionalLight3D>("Fill");
  fill->light_color = Color(0.3f, 0.5f, 1.0f);
  fill->look_at(Vec3(1, 0, 0));  // lights the left face
  Image two = frame();
  save(two, "fill_light");
  const Vec3 left(-0.35f, 0, 0.5f), right(0.35f, 0, 0.5f);
  EXPECT_LT(luma(probe(one, *cam, left)), 0.05f);
  EXPECT_GT(luma(probe(one, *cam, right)), 0.3f);
  Color l = probe(two, *cam, left);
  EXPECT_GT(l.b, 0.3f);
  EXPECT_GT(l.b, l.r);
  EXPECT_NEAR(luma(probe(two, *cam, right)), luma(probe(one, *cam, right)), 0.02f);
  EXPECT_GT(renderer->stats().shadow_draw_calls, 0);  // the sun keeps its shadows
}

// An overlay draws over every surface of the mesh, blended, and goes with it.
TEST_F(MaterialScene, OverlayTintsEverySurfaceUntilCleared) {
  auto blue = std::make_shared<StandardMaterial>();
  blue->unshaded = true;
  blue->albedo = Color(0, 0, 1);
  auto* quad = add(tree.root(), quad_mesh(Vec2(1.0f), blue), Vec3(0, 0, 0));
  auto white = std::make_shared<StandardMaterial>();
  white->unshaded = true;
  white->albedo = Color(1, 1, 1, 0.5f);
  white->blend = Material::Blend::Alpha;
  white->no_depth_write = true;
  quad->material_overlay = white;
  Image tinted = frame();
  save(tinted, "overlay");
  const Color t = probe(tinted, *cam, Vec3(0, 0, 0));
  EXPECT_GT(t.r, 0.3f);
  EXPECT_GT(t.b, 0.9f);
  quad->material_overlay = nullptr;
  const Color plain = probe(frame(), *cam, Vec3(0, 0, 0));
  EXPECT_LT(plain.r, 0.05f);
  EXPECT_GT(plain.b, 0.9f);
}

// Additive passes of one material and mesh are drawn as one where nothing blended
// between them in the back-to-front order covers the same screen, and the
// picture is the one drawing each apart gives.
TEST_F(MaterialScene, AdditiveDrawsGatherPastBlendsTheyDoNotCover) {
  auto build = [&](bool shared_rim) {
    while (tree.root()->child_count() > 2) tree.root()->child(2)->free_now();
    auto body = std::make_shared<StandardMaterial>();
    body->unshaded = true;
    body->albedo = Color(0, 0, 0.6f);
    auto rim = std::make_shared<StandardMaterial>();
    rim->unshaded = true;
    rim->albedo = Color(0.8f, 0.2f, 0, 0.5f);
    rim->blend = Material::Blend::Additive;
    rim->no_depth_write = true;
    auto sphere = sphere_mesh(0.4f, 0.8f, 16, 8);
    for (Vec3 at : {Vec3(-2, 0, -4), Vec3(0, 0, -2), Vec3(2, 0, 0)}) {
      auto b = std::static_pointer_cast<StandardMaterial>(body->duplicate());
      b->next_pass = shared_rim ? rim : rim->duplicate();
      auto* mi = add(tree.root(), sphere, at);
      mi->material_override = b;
    }
    // Panes facing the camera: a quad mesh and sprites (8 x 8 texels).
    auto pane = std::make_shared<StandardMaterial>();
    pane->unshaded = true;
    pane->albedo = Color(0.2f, 0.9f, 0.3f, 0.5f);
    pane->blend = Material::Blend::Alpha;
    pane->billboard = true;
    add(tree.root(), quad_mesh(Vec2(0.3f), pane), Vec3(1.4f, -1.2f, -3));
    auto glass = [&](Vec3 at, float pixel_size, bool fixed) {
      auto* sp = tree.root()->add<Sprite3D>();
      sp->texture = Texture::from_image(Image(8, 8, Color(0.2f, 0.9f, 0.3f, 1.0f)));
      sp->modulate = Color(1, 1, 1, 0.5f);
      sp->pixel_size = pixel_size;
      sp->fixed_size = fixed;
      sp->no_depth_test = fixed;
      sp->set_position(at);
    };
    glass(Vec3(-0.6f, 1.4f, -3), 0.06f, false);  // between the first two spheres, apart from both
    glass(Vec3(1.3f, 0, -1), 0.075f, true);      // drawn over the last sphere, before its rim
  };
  build(false);
  const Image apart = frame();
  const int apart_draws = renderer->stats().draw_calls;
  build(true);
  const Image together = frame();
  save(together, "additive_gather");
  EXPECT_EQ(renderer->stats().draw_calls, apart_draws - 1) << "the second rim joins the first, the third stays";
  int differ = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Color a = apart.get_pixel(x, y), b = together.get_pixel(x, y);
      differ += std::abs(a.r - b.r) > 1.5f / 255 || std::abs(a.g - b.g) > 1.5f / 255 || std::abs(a.b - b.b) > 1.5f / 255;
    }
  EXPECT_EQ(differ, 0);
  // The last rim over the glass that covers its sphere: red added on green.
  const Color over = probe(together, *cam, Vec3(2, 0, 0.4f));
  EXPECT_GT(over.g, 0.3f);
  EXPECT_GT(over.r, 0.3f);
}
