/*
 * Runs a list of changes on one scene, and after each compares the long-lived renderer's frame
 * with that of a renderer created on the spot. The tree is never rebuilt between cases, so each
 * change starts from what the earlier ones left. Helpers look nodes up by name at the moment of
 * the change, which keeps them valid after nodes are freed or moved.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/render/lights.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "tests/engine/render/render_test_util.h"

using namespace engine;
using render_test::RenderFixture;

// The renderer keeps the scene walk and each mesh's world bounds between frames.
// After every kind of change a frame must show the tree as it is now: the same
// picture and counters as a renderer that never drew it before.
class DrawListCache : public RenderFixture {
protected:
  void SetUp() override {
    RenderFixture::SetUp();
    // A fatal failure in the base set-up returns only from that function, so without this check
    // the scene would be built on a half-made fixture.
    if (HasFatalFailure()) return;
    Node* root = tree.root();
    auto* sun = root->add<DirectionalLight3D>("Sun");
    sun->look_at(Vec3(-0.4f, -1.0f, -0.5f));
    auto* cam = root->add<Camera3D>("Camera");
    cam->set_position(Vec3(0, 4, 12));
    cam->look_at(Vec3(0, 0, 0));
    cam->make_current();
    add_mesh(root, plane_mesh(Vec2(30.0f), 0, 0, plain(Color(0.5f, 0.5f, 0.5f))), Vec3(0.0f), "Ground");
    // Two groups large enough that their walks are kept, each nested one level more.
    for (int g = 0; g < 2; ++g) {
      auto* group = root->add<Node3D>(g == 0 ? "Left" : "Right");
      group->set_position(Vec3(g == 0 ? -4.0f : 4.0f, 0, 0));
      auto* inner = group->add<Node3D>("Inner");
      for (int i = 0; i < 40; ++i) {
        auto* holder = inner->add<Node3D>("Holder" + std::to_string(i));
        // Holder 0 carries the marker, a 1.5 m box standing on the ground, red on the left and
        // blue on the right. The other 39 hold small cubes in rows of eight: i = 9 lands at x =
        // -1.0, z = -2.4.
        const bool marker = i == 0;
        add_mesh(holder, marker ? box_mesh(Vec3(1.5f), plain(g == 0 ? Color(1, 0, 0) : Color(0, 0, 1))) : cube,
                 marker ? Vec3(0, 0.75f, 0) : Vec3(float(i % 8) * 0.4f - 1.4f, 0.1f, -2.0f - float(i / 8) * 0.4f),
                 "Mesh");
      }
    }
  }

  MeshInstance3D* add_mesh(Node* parent, std::shared_ptr<Mesh> mesh, Vec3 pos, const std::string& name) {
    auto* mi = parent->add<MeshInstance3D>(name);
    mi->mesh = std::move(mesh);
    mi->set_position(pos);
    return mi;
  }
  static std::shared_ptr<StandardMaterial> plain(Color c) {
    auto m = std::make_shared<StandardMaterial>();
    m->albedo = c;
    return m;
  }
  Node3D* group(const char* name) { return static_cast<Node3D*>(tree.root()->find_child(name, false)); }
  // The lookups are dereferenced unchecked, so the group, its Inner node and the holder must still
  // exist under these names.
  Node3D* holder(const char* g, int i) {
    return static_cast<Node3D*>(group(g)->find_child("Inner", false)->find_child("Holder" + std::to_string(i), false));
  }
  // Finds whatever is now called Mesh under holder 0. After the re-parenting case, the right
  // marker is therefore the red box that came from the left.
  MeshInstance3D* marker(const char* g) { return static_cast<MeshInstance3D*>(holder(g, 0)->find_child("Mesh", false)); }

  // One mesh shared by all 78 small cubes.
  std::shared_ptr<Mesh> cube = box_mesh(Vec3(0.2f), plain(Color(0.9f, 0.8f, 0.2f)));
};

TEST_F(DrawListCache, EveryChangeAfterAKeptFrameDrawsTheTreeAsItIsNow) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // The order is part of the test: the right marker is freed before the left one takes its place,
  // and the swap and drop cases then act on that moved node.
  const std::vector<Case> cases = {
      {"a group moved", [&] { group("Left")->set_position(Vec3(-2.0f, 0, 1.0f)); }},
      {"a holder deep in a kept walk moved", [&] { holder("Right", 0)->set_position(Vec3(0, 0, 2.0f)); }},
      {"a group hidden", [&] { group("Right")->hide(); }},
      {"the group shown again", [&] { group("Right")->show(); }},
      {"a mesh node hidden", [&] { marker("Left")->hide(); }},
      {"the mesh node shown again", [&] { marker("Left")->show(); }},
      {"a marker freed", [&] { marker("Right")->free_now(); }},
      {"a marker re-parented into the other group",
       [&] {
         Node* from = holder("Left", 0);
         // The removed node is owned by this pointer alone until the other holder takes it over.
         std::unique_ptr<Node> m = from->remove_child(from->find_child("Mesh", false));
         holder("Right", 0)->add_child(std::move(m));
       }},
      {"a mesh added to a kept walk",
       [&] { add_mesh(holder("Left", 5), box_mesh(Vec3(1.0f), plain(Color(0, 1, 0))), Vec3(0, 2, 0), "Added"); }},
      {"a mesh resource swapped", [&] { marker("Right")->mesh = box_mesh(Vec3(3.0f), plain(Color(1, 0, 1))); }},
      {"a mesh resource dropped", [&] { marker("Right")->mesh = nullptr; }},
      {"children reordered", [&] { group("Left")->find_child("Inner", false)->move_child(holder("Left", 5), 39); }},
  };
  frame();
  frame();  // the walk and bounds are kept now
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Image before = frame();
    c.change();
    const Image kept = frame();
    // A copy, so these counters stay as they were for the kept frame.
    const RenderStats kept_stats = renderer->stats();
    auto fresh = Renderer::create();
    ASSERT_NE(fresh, nullptr);
    fresh->render_tree(tree, W, H, 0);
    const Image expected = Renderer::read_framebuffer(W, H);
    const RenderStats& fresh_stats = fresh->stats();
    // Compared exactly, with no tolerance: both frames draw the same tree at the same size.
    EXPECT_TRUE(kept.data() == expected.data()) << "the kept frame differs from a fresh one";
    EXPECT_EQ(kept_stats.draw_calls, fresh_stats.draw_calls);
    EXPECT_EQ(kept_stats.instances, fresh_stats.instances);
    EXPECT_EQ(kept_stats.culled, fresh_stats.culled);
    EXPECT_EQ(kept_stats.shadow_draw_calls, fresh_stats.shadow_draw_calls);
    // Showing a difference from the previous frame proves that the change was visible, so two
    // equally stale pictures cannot pass. Reordering is exempt because it moves nothing.
    if (std::string(c.what) != "children reordered") {
      EXPECT_FALSE(before.data() == kept.data()) << "the change shows";
    }
  }
}
