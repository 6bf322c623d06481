// Seams between the streamed ground's drawn levels as the rasteriser sees them:
// two hill chunks side by side, one coarse and one full (or both coarse), looked at
// along and across their shared edge from standing height and from above. Every
// point just under the ground across the seam is hidden by ground, never open to
// the background.
#include <gtest/gtest.h>

#include "core/environment_art.h"
#include "core/ground_detail.h"
#include "engine/render/environment.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "tests/engine/render/render_test_util.h"

using engine::Color;
using engine::Vec3;

namespace {

constexpr int kCells = 40;
constexpr float kSeamX = -250.0f;  // between the chunks centred on x = -300 and x = -200, z = -400

class GroundSeamShot : public render_test::RenderFixture {
protected:
  void SetUp() override {
    RenderFixture::SetUp();
    auto* we = tree.root()->add<engine::WorldEnvironment>();
    we->environment = std::make_shared<engine::Environment>();
    we->environment->background = engine::Environment::Background::Color;
    we->environment->background_color = Color(0, 0, 0);
    cam = tree.root()->add<engine::Camera3D>();
    cam->far = 500.0f;
    white->albedo = Color(1, 1, 1);
    white->unshaded = true;
  }
  // A chunk's ground at `step` (1: the full grid), white, at its place.
  engine::MeshInstance3D* chunk(float centre_x, int step) {
    const engine::Surface grid = art.ground_surface(centre_x, -400.0, 50.0, kCells);
    auto* mi = tree.root()->add<engine::MeshInstance3D>("Ground");
    mi->mesh = engine::mesh_from_surface(step == 1 ? grid : game::ground_detail::coarser(grid, kCells, step));
    mi->material_override = white;
    mi->set_position(Vec3(centre_x, 0.0f, -400.0f));
    return mi;
  }
  float ground(float x, float z) const { return float(art.mesh_ground_height(x, z)); }
  // Points half a metre under the ground just across the seam from the eye, every
  // half metre from z0 to z1, that the view shows as background. A ray to one
  // crosses the seam below the near side's edge: where the two sides part, it
  // passes under the far side and out.
  int open_points(const engine::Image& img, float z0, float z1) const {
    const float across = cam->global_position().x > kSeamX ? -0.1f : 0.1f;
    int open = 0;
    for (float z = z0; z >= z1; z -= 0.5f) {
      const Vec3 under(kSeamX + across, ground(kSeamX, z) - 0.5f, z);
      if (cam->is_position_behind(under) || glm::distance(under, cam->global_position()) < 6.0f) continue;
      const engine::Vec2 s = cam->unproject_position(under);
      if (s.x < 0 || s.y < 0 || s.x >= W || s.y >= H) continue;
      if (luma(img.get_pixel(int(s.x), int(s.y))) < 0.1f) ++open;
    }
    return open;
  }

  game::EnvironmentArt art;  // a bare terrain: heights only
  std::shared_ptr<engine::StandardMaterial> white = std::make_shared<engine::StandardMaterial>();
  engine::Camera3D* cam = nullptr;
};

}  // namespace

TEST_F(GroundSeamShot, NothingShowsThroughWhereLevelsMeet) {
  const struct {
    int west, east;
  } pairs[] = {{1, 4}, {4, 1}, {2, 4}, {1, 2}};
  for (const auto& p : pairs) {
    engine::MeshInstance3D* west = chunk(-300.0f, p.west);
    engine::MeshInstance3D* east = chunk(-200.0f, p.east);
    const struct {
      Vec3 eye, at;
      const char* name;
    } views[] = {
        // Along the seam from its near end, beside it on either side, standing and
        // from above.
        {{kSeamX + 3, ground(kSeamX + 3, -352) + 1.7f, -352}, {kSeamX, ground(kSeamX, -440), -440}, "along"},
        {{kSeamX - 3, ground(kSeamX - 3, -352) + 1.7f, -352}, {kSeamX, ground(kSeamX, -440), -440}, "along_west"},
        {{kSeamX + 3, ground(kSeamX + 3, -352) + 25.0f, -352}, {kSeamX, ground(kSeamX, -420), -420}, "along_high"},
        // Across it from either side.
        {{kSeamX + 14, ground(kSeamX + 14, -400) + 1.7f, -400}, {kSeamX - 10, ground(kSeamX - 10, -400), -400}, "west"},
        {{kSeamX - 14, ground(kSeamX - 14, -400) + 1.7f, -400}, {kSeamX + 10, ground(kSeamX + 10, -400), -400}, "east"},
    };
    for (const auto& v : views) {
      SCOPED_TRACE(testing::Message() << "west " << p.west << " east " << p.east << " looking " << v.name);
      cam->set_position(v.eye);
      cam->look_at(v.at);
      const engine::Image img = frame();
      if (p.west == 1 && p.east == 4) save(img, std::string("ground_seam_") + v.name);
      EXPECT_EQ(open_points(img, -350.5f, -449.5f), 0);
    }
    west->free_now();
    east->free_now();
  }
}
