// glTF colours are linear (base colour factors and COLOR_0 alike); a model's
// colours must reach the screen as the sRGB values they stand for.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/assets/gltf_loader.h"
#include "engine/render/environment.h"
#include "engine/render/mesh_instance3d.h"
#include "tests/engine/render/render_test_util.h"
#include "tests/support/gltf_fixture.h"
#include "tests/support/test_support.h"

using namespace engine;
using render_test::RenderFixture;

namespace {

constexpr double kLinearHalf = 0.21404;  // sRGB 0.5 (128) in linear

// Copies the floats into a buffer view of their own and describes them as one accessor. The count
// is in elements, not floats: 18 floats of VEC3 make 6 vertices, 24 of VEC4 also 6. glTF requires
// min and max on POSITION, so the VEC3 bounds span both quads, x -2 to 2 and y -1 to 1; moving the
// quads means changing them too. The returned index is what a primitive's attributes refer to.
int add_accessor(tinygltf::Model& m, const std::vector<float>& data, int type) {
  tinygltf::Accessor a;
  a.bufferView = test_support::append_buffer_view(m, data.data(), data.size() * sizeof(float));
  a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
  a.type = type;
  a.count = data.size() / static_cast<std::size_t>(tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(type)));
  if (type == TINYGLTF_TYPE_VEC3) {
    a.minValues = {-2, -1, 0};
    a.maxValues = {2, 1, 0};
  }
  m.accessors.push_back(a);
  return static_cast<int>(m.accessors.size() - 1);
}

// Two quads: the left coloured by its material's base colour factor, the right by
// its vertex colours under a white material.
void write_fixture(const std::string& path) {
  tinygltf::Model m;
  m.asset.version = "2.0";
  // Material 0 is the half grey and material 1 white. The order matters because each quad picks
  // its material by its side number.
  for (double c : {kLinearHalf, 1.0}) {
    tinygltf::Material mat;
    mat.pbrMetallicRoughness.baseColorFactor = {c, c, c, 1.0};
    m.materials.push_back(mat);
  }
  tinygltf::Mesh mesh;
  for (int side = 0; side < 2; ++side) {
    const float x0 = side == 0 ? -2.0f : 0.0f, x1 = x0 + 2.0f;
    tinygltf::Primitive p;
    // Two triangles without an index buffer, wound counter-clockwise as seen from +z, where the
    // camera stands.
    p.attributes["POSITION"] = add_accessor(m, {x0, -1, 0, x1, -1, 0, x1, 1, 0, x0, -1, 0, x1, 1, 0, x0, 1, 0},
                                            TINYGLTF_TYPE_VEC3);
    p.attributes["NORMAL"] = add_accessor(m, std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
                                          TINYGLTF_TYPE_VEC3);
    if (side == 1) {
      std::vector<float> col;
      for (int i = 0; i < 6; ++i) col.insert(col.end(), {float(kLinearHalf), float(kLinearHalf), float(kLinearHalf), 1});
      p.attributes["COLOR_0"] = add_accessor(m, col, TINYGLTF_TYPE_VEC4);
    }
    p.material = side;
    p.mode = TINYGLTF_MODE_TRIANGLES;
    mesh.primitives.push_back(p);
  }
  m.meshes.push_back(mesh);
  tinygltf::Node node;
  node.mesh = 0;
  m.nodes.push_back(node);
  tinygltf::Scene scene;
  scene.nodes = {0};
  m.scenes.push_back(scene);
  m.defaultScene = 0;
  tinygltf::TinyGLTF writer;
  // The flags embed images and buffers and write binary glTF, so the .glb needs no files beside
  // it.
  ASSERT_TRUE(writer.WriteGltfSceneToFile(&m, path, true, true, false, true));
}

}  // namespace

TEST_F(RenderFixture, LinearGltfColoursShowAsTheirSrgbValues) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "half_grey.glb").string();
  write_fixture(path);
  // A failed ASSERT in the helper leaves only the helper, so the test has to stop here itself.
  if (HasFatalFailure()) return;
  std::string err;
  auto model = load_gltf(path, &err);
  ASSERT_NE(model, nullptr) << err;
  // Unlit, so the colour alone reaches the screen.
  std::vector<MeshInstance3D*> parts;
  model->find_all(parts);
  // Both quads are primitives of one mesh, so they arrive as surfaces of a single instance.
  ASSERT_EQ(parts.size(), 1u);
  for (std::size_t s = 0; s < parts[0]->mesh->surfaces.size(); ++s)
    if (auto* sm = dynamic_cast<StandardMaterial*>(parts[0]->mesh->surfaces[s].material.get())) sm->unshaded = true;
  tree.root()->add_child(std::move(model));
  auto* we = tree.root()->add<WorldEnvironment>();
  we->environment = std::make_shared<Environment>();
  we->environment->background = Environment::Background::Color;
  we->environment->background_color = Color(0, 0, 0);
  auto* cam = tree.root()->add<Camera3D>("Camera");
  cam->set_position(Vec3(0, 0, 2));

  const Image img = frame();
  save(img, "gltf_linear_half_grey");
  // One sample from the middle of each half of the picture, well clear of the seam at x = 0.
  const Color by_material = img.get_pixel(W / 4, H / 2), by_vertex = img.get_pixel(3 * W / 4, H / 2);
  // Linear 0.21404 encodes to sRGB 0.5, about 128 of 255. Shown without encoding it would read
  // about 55, and encoded twice about 188, both far outside the tolerance of 2.
  EXPECT_NEAR(by_material.r * 255.0f, 128.0f, 2.0f);
  EXPECT_NEAR(by_vertex.r * 255.0f, 128.0f, 2.0f);
  EXPECT_NEAR(by_vertex.g, by_material.g, 1.5f / 255.0f);
}
