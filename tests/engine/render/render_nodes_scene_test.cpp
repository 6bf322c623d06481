/*
 * Checks the CPU side of the render nodes: particle simulation, multimesh bounds, sub-viewport
 * worlds, camera projection, shader uniform parsing and sprite geometry. Most tests put nodes in a
 * local SceneTree, which owns them, and step it by ticks where time matters. Others use a bare
 * object and call it directly, so a failure there does not involve the tree.
 */
#include <gtest/gtest.h>

#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/environment.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/shader_source.h"
#include "engine/render/sprite3d.h"
#include "engine/render/sub_viewport.h"
#include "engine/scene/scene_tree.h"

using namespace engine;

// Everything here runs with no GL context at all.

TEST(CpuParticles, OneShotBurstLivesItsLifetimeThenFinishes) {
  SceneTree tree;
  auto* p = tree.root()->add<CPUParticles3D>("HarvestDebris");
  p->amount = 12;
  p->lifetime = 0.55f;
  p->one_shot = true;
  p->explosiveness = 1.0f;
  p->direction = Vec3(0, 1, 0);
  p->spread = 65.0f;
  p->initial_velocity_min = 0.55f;
  p->initial_velocity_max = 1.5f;
  p->gravity = Vec3(0, -4, 0);
  int finished = 0;
  p->on_finished = [&] { ++finished; };
  p->set_position(Vec3(2, 0.2f, 0));

  // With explosiveness at 1 the whole burst is born in this one tick.
  tree.step_tick();
  EXPECT_EQ(p->live_count(), 12);
  for (auto& q : p->particles()) {
    // Gravity does not spoil this: the slowest, most tilted particle rises at 0.55 x cos 65 =
    // 0.23, and one tick of 1/60 s takes off about 0.07.
    EXPECT_GT(q.velocity.y, 0.0f);  // within 65 degrees of straight up
    EXPECT_LE(glm::length(q.velocity), 1.5f + 1e-3f);
    EXPECT_NEAR(q.position.x, 2.0f, 0.1f);  // born at the emitter, in world space
  }
  tree.step_ticks(30);  // 0.5 s
  EXPECT_EQ(p->live_count(), 12);
  // That makes 34 ticks after the one of birth, 34/60 = 0.567 s.
  tree.step_ticks(4);   // past 0.55 s
  EXPECT_EQ(p->live_count(), 0);
  EXPECT_FALSE(p->emitting);
  EXPECT_EQ(finished, 1);
  // Another second of ticks shows that a finished burst neither starts again nor calls on_finished
  // twice.
  tree.step_ticks(60);
  EXPECT_EQ(p->live_count(), 0);
  EXPECT_EQ(finished, 1);

  // The burst had switched emitting off, so restart has to set it going again without the caller
  // touching the flag.
  p->restart();
  tree.step_tick();
  EXPECT_EQ(p->live_count(), 12);
}

TEST(CpuParticles, ContinuousEmissionKeepsAmountAliveAndEmitsInsideTheShape) {
  struct Case {
    CPUParticles3D::EmissionShape shape;
    Vec3 extents;
  };
  for (auto c : {Case{CPUParticles3D::EmissionShape::Sphere, Vec3(0.28f)},
                 Case{CPUParticles3D::EmissionShape::Box, Vec3(1, 2, 3)}}) {
    SceneTree tree;
    auto* p = tree.root()->add<CPUParticles3D>();
    p->amount = 10;
    p->lifetime = 1.0f;
    // Without gravity, and with no velocity set here, particles stay where they were born, so
    // their positions can be held against the shape.
    p->gravity = Vec3(0.0f);
    p->emission_shape = c.shape;
    p->emission_sphere_radius = c.extents.x;
    p->emission_box_extents = c.extents;
    tree.step_ticks(30);  // half a lifetime: half the slots were born
    EXPECT_NEAR(p->live_count(), 5, 1);
    for (auto& q : p->particles()) {
      // The particle array holds dead slots as well, and their positions mean nothing to this
      // check.
      if (!q.alive) continue;
      if (c.shape == CPUParticles3D::EmissionShape::Sphere)
        EXPECT_LE(glm::length(q.position), 0.28f + 1e-4f);
      else
        EXPECT_TRUE(glm::all(glm::lessThanEqual(glm::abs(q.position), c.extents + 1e-4f)));
    }
    // 180 ticks in all, three lifetimes, so slots have been reused. The count may be one short of
    // the amount but must not pass it.
    tree.step_ticks(150);
    EXPECT_GE(p->live_count(), 9);
    EXPECT_LE(p->live_count(), 10);
    EXPECT_TRUE(p->emitting);
  }
}

TEST(CpuParticles, GravityRampAndScale) {
  CPUParticles3D p;
  p.amount = 1;
  p.lifetime = 2.0f;
  p.explosiveness = 1.0f;
  p.gravity = Vec3(0, -10, 0);
  p.scale_amount_min = p.scale_amount_max = 0.5f;
  p.use_color_ramp = true;
  p.color_ramp_start = Color(1, 0, 0, 1);
  p.color_ramp_end = Color(0, 0, 1, 0);
  // A step of zero length gives birth to the particle at age 0. The ten steps of 0.1 s then make
  // it exactly 1 s old, half its lifetime, so the ramp is half way in every channel and the
  // velocity is -10 x 1.
  p.simulate(0.0);
  ASSERT_EQ(p.live_count(), 1);
  for (int i = 0; i < 10; ++i) p.simulate(0.1);
  const auto& q = p.particles()[0];
  EXPECT_NEAR(q.velocity.y, -10.0f, 1e-3f);
  EXPECT_NEAR(q.scale, 0.5f, 1e-6f);
  Color c = p.particle_color(q);
  EXPECT_NEAR(c.r, 0.5f, 1e-3f);
  EXPECT_NEAR(c.b, 0.5f, 1e-3f);
  EXPECT_NEAR(c.a, 0.5f, 1e-3f);
}

TEST(MultiMesh, EditsAfterCreationMoveBoundsAndVersion) {
  MultiMesh mm;
  mm.mesh = box_mesh(Vec3(1.0f));
  mm.set_instance_count(3);
  for (int i = 0; i < 3; ++i) mm.set_instance_transform(i, Transform3D::from_position(Vec3(float(i) * 2, 0, 0)));
  // Centres at 0, 2 and 4 with half a box on either side: -0.5 to 4.5.
  EXPECT_FLOAT_EQ(mm.aabb().size.x, 5.0f);
  auto v = mm.version();
  mm.set_instance_transform(2, Transform3D::from_position(Vec3(10, 0, 0)));
  EXPECT_GT(mm.version(), v);
  EXPECT_FLOAT_EQ(mm.aabb().end().x, 10.5f);
  mm.set_instance_color(1, Color(1, 0, 0));
  EXPECT_EQ(mm.instance_color(1), Color(1, 0, 0));
  mm.set_visible_instance_count(2);
  // Hidden instances do not count towards the bounds: the last visible one is at 2, so the end is
  // 2.5 although instance 2 still sits at 10.
  EXPECT_FLOAT_EQ(mm.aabb().end().x, 2.5f);
  // Growing keeps what was there; out-of-range edits are ignored.
  mm.set_instance_count(5);
  EXPECT_EQ(mm.instance_transform(1).origin, Vec3(2, 0, 0));
  // Instances added by growing start out white.
  EXPECT_EQ(mm.instance_color(4), Color(1, 1, 1, 1));
  mm.set_instance_transform(7, Transform3D::from_position(Vec3(99)));
  EXPECT_EQ(mm.instance_count(), 5);
}

TEST(SubViewportWorld, DescendantsLiveInTheViewportsOwnWorld) {
  SceneTree tree;
  auto* main_cam = tree.root()->add<Camera3D>("MainCamera");
  auto* vp = tree.root()->add<SubViewport>("Preview");
  vp->set_size({256, 128});
  auto* stage = vp->add<Node3D>("Stage");
  auto* vp_cam = stage->add<Camera3D>("PreviewCamera");
  auto* we = vp->add<WorldEnvironment>();
  we->environment = std::make_shared<Environment>();

  EXPECT_EQ(stage->world_3d(), vp->world());
  EXPECT_NE(vp->world(), tree.root_world());
  // Both cameras are current at once because each world keeps its own; adding the preview camera
  // must not take over the main view.
  EXPECT_EQ(Camera3D::current_in(tree.root_world()), main_cam);
  EXPECT_EQ(vp->camera(), vp_cam);
  EXPECT_TRUE(main_cam->is_current());
  EXPECT_TRUE(vp_cam->is_current());
  EXPECT_EQ(WorldEnvironment::current_in(vp->world()), we->environment);
  EXPECT_EQ(WorldEnvironment::current_in(tree.root_world()), nullptr);
  // Its cameras project through the viewport's size.
  EXPECT_EQ(vp_cam->viewport_size(), Vec2(256, 128));
  // Headless it has never been drawn.
  EXPECT_TRUE(vp->read_back().empty());
  EXPECT_TRUE(vp->texture()->gpu_only);

  // A copy keeps the size but needs a world and a texture of its own, or the two viewports would
  // show each other's nodes and draw over each other's picture.
  auto copy = vp->duplicate();
  auto* vp2 = static_cast<SubViewport*>(copy.get());
  EXPECT_NE(vp2->world(), vp->world());
  EXPECT_EQ(vp2->size(), glm::ivec2(256, 128));
  EXPECT_NE(vp2->texture(), vp->texture());

  // Freeing the viewport frees its world's nodes cleanly.
  vp->free_now();
  // stage, vp_cam and we went with the viewport and must not be used from here on.
  EXPECT_EQ(Camera3D::current_in(tree.root_world()), main_cam);
}

TEST(Camera3DProjection, RayRoundTripsThroughTheScreen) {
  SceneTree tree;
  // There is no window to supply a size, so the test puts one in the root world for the camera to
  // project through.
  tree.root_world()->get_or_create<ViewportInfo>().size = Vec2(1152, 648);
  auto* cam = tree.root()->add<Camera3D>();
  cam->set_position(Vec3(3, 4, 10));
  cam->look_at(Vec3(0, 0, 0));
  for (auto proj : {Camera3D::Projection::Perspective, Camera3D::Projection::Orthogonal}) {
    cam->projection = proj;
    for (Vec2 s : {Vec2(576, 324), Vec2(10, 20), Vec2(1100, 600)}) {
      Vec3 o = cam->project_ray_origin(s), n = cam->project_ray_normal(s);
      EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
      // Any point along the ray must land on the pixel it came from. In perspective the rays fan
      // out from the camera; in orthogonal they run parallel from differing origins, so origin and
      // normal are both put to the test.
      Vec3 p = o + n * 7.5f;
      EXPECT_FALSE(cam->is_position_behind(p));
      Vec2 back = cam->unproject_position(p);
      EXPECT_NEAR(back.x, s.x, 0.05f);
      EXPECT_NEAR(back.y, s.y, 0.05f);
    }
  }
  // Twice the camera's own position as seen from the target, hence straight behind it.
  EXPECT_TRUE(cam->is_position_behind(Vec3(6, 8, 20)));
}

TEST(ShaderFiles, UniformDeclarationsAreReadFromTheFile) {
  ShaderMaterial m;
  m.shader_path = std::string(VELLMORA_TEST_FIXTURES) + "/shaders/test_wave.glsl";
  EXPECT_TRUE(m.has_uniform("tint"));
  EXPECT_TRUE(m.has_uniform("lift"));
  EXPECT_TRUE(m.has_uniform("soil"));
  EXPECT_FALSE(m.has_uniform("TIME"));
  EXPECT_FALSE(m.has_uniform("vertex"));
  ShaderMaterial missing;
  missing.shader_path = "shaders/no_such_shader.glsl";
  // A file that cannot be found counts as having no uniforms.
  EXPECT_FALSE(missing.has_uniform("tint"));

  auto u = parse_uniforms(R"(
    uniform highp vec3 season_tint = vec3(1.0, 1.0, 1.0), extra;  // two at once
    // uniform float commented_out;
    /* uniform float also_out; */
    uniform sampler2D soil;
    uniform vec4 lights[8];
  )");
  // Four names from three live declarations, the commented ones skipped. It is an ASSERT because
  // the lines below index into the list.
  ASSERT_EQ(u.size(), 4u);
  EXPECT_EQ(u[0].name, "season_tint");
  // The precision qualifier is not part of the type.
  EXPECT_EQ(u[0].type, "vec3");
  EXPECT_EQ(u[1].name, "extra");
  EXPECT_EQ(u[2].type, "sampler2D");
  EXPECT_EQ(u[3].name, "lights");
  EXPECT_EQ(u[3].array_size, 8);
  // The engine's own shaders are found from the source tree or beside the binary.
  EXPECT_FALSE(find_shader_file("shaders/scene.vert.glsl").empty());
}

TEST(Sprite3DSize, SizedFromTheTextureInPixels) {
  Sprite3D s;
  s.texture = Texture::from_image(Image(64, 32));
  s.pixel_size = 0.01f;
  EXPECT_EQ(s.world_size(), Vec2(0.64f, 0.32f));
  auto mesh = s.draw_mesh();
  EXPECT_NEAR(mesh->aabb().size.x, 0.64f, 1e-5f);
  EXPECT_NEAR(mesh->aabb().center().x, 0.0f, 1e-5f);
  s.centered = false;
  // Uncentred, the quad starts at x = 0 rather than -0.32. The mesh is asked for again because the
  // flag changed after the first one was made.
  EXPECT_NEAR(s.draw_mesh()->aabb().position.x, 0.0f, 1e-5f);
  EXPECT_TRUE(s.draw_material()->billboard);
  EXPECT_TRUE(s.draw_material()->unshaded);
}
