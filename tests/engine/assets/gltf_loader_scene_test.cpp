/*
 * Builds a small rigged glTF model in memory with tinygltf, saves it to a temporary directory,
 * loads it back through the engine and compares nodes, bones, skins, materials and clips with the
 * numbers put in. The parameterised tests run on a binary and a text copy, which SetUp() writes;
 * the others write their own files, some after editing the model first. Tests that go through
 * instantiate_model() clear the shared model cache around their work, so one test's models don't
 * reach the next. Playback is checked by stepping a SceneTree by a fixed number of ticks, 60 of
 * them to a second of clip time.
 */
#include <gtest/gtest.h>

// The system's tinygltf (declarations; the code is in libtinygltf) writes the fixture.
#include <tiny_gltf.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment3d.h"
#include "engine/anim/skeleton3d.h"
#include "engine/anim/skinning.h"
#include "engine/assets/asset_paths.h"
#include "engine/assets/gltf_loader.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/scene/scene_tree.h"
#include "tests/support/gltf_fixture.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Builds a small skinned character:
//   Armature
//     root (joint, at y 1)
//       hand.r (joint, at y 0.5 above root)
//         Sword (a rigid mesh held by the hand)
//     Body (mesh "BodyMesh", skinned to root and hand.r)
//     <unnamed node with mesh "Gem", vertex colours>
// Clips: "Idle" (root turns 90 degrees about y over 1 s) and "Wave" (hand.r moves from
// y 0.5 to 1.5 over 2 s); "Bob" moves the Gem node (not a joint) along x.
class Fixture {
public:
  // Public so that a test can rearrange nodes or add skins between construction and write().
  tinygltf::Model m;

  // Order matters here: materials, meshes, skins and clips refer to each other by index, so each
  // index used below depends on the push order. The buffer is added before the first view is
  // appended.
  Fixture() {
    m.asset.version = "2.0";
    m.buffers.emplace_back();

    // Texture: a 2x2 PNG embedded in the buffer.
    std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    std::vector<std::uint8_t> png;
    // The callback appends, so the PNG ends up whole however many pieces the writer hands over.
    // The last argument is the row stride: 2 pixels of 4 bytes make 8.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
          auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
          v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &png, 2, 2, 4, rgba.data(), 8);
    tinygltf::Image img;
    img.name = "skin_tex";
    // glTF asks for a MIME type when an image sits in a buffer view, since there is no file name
    // to tell the format from.
    img.mimeType = "image/png";
    img.bufferView = view(png.data(), png.size());
    m.images.push_back(img);
    tinygltf::Texture tex;
    tex.source = 0;
    m.textures.push_back(tex);

    tinygltf::Material skin_mat;
    skin_mat.name = "Skin";
    skin_mat.pbrMetallicRoughness.baseColorFactor = {0.5, 0.2, 1.0, 0.5};
    skin_mat.pbrMetallicRoughness.baseColorTexture.index = 0;
    skin_mat.alphaMode = "BLEND";
    skin_mat.doubleSided = true;
    m.materials.push_back(skin_mat);
    tinygltf::Material metal;
    metal.name = "Metal";
    metal.pbrMetallicRoughness.metallicFactor = 0.8;
    metal.pbrMetallicRoughness.roughnessFactor = 0.3;
    metal.emissiveFactor = {1.0, 0.0, 0.0};
    m.materials.push_back(metal);

    // Body: a quad, bottom corners on root, top corners on hand.r.
    const std::vector<float> pos = {-0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1.5f, 0, -0.5f, 1.5f, 0};
    const std::vector<float> nrm = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const std::vector<float> uv = {0, 1, 1, 1, 1, 0, 0, 0};
    // These values index the skin's joint list, not the node list: 0 means node 1 (root) and 1
    // means node 2 (hand.r). Each vertex has four slots, and only the first carries weight.
    const std::vector<std::uint16_t> joints = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<float> weights = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<std::uint16_t> idx = {0, 1, 2, 0, 2, 3};
    tinygltf::Primitive body;
    // glTF requires bounds on POSITION accessors, hence the true; the other attributes go without.
    body.attributes["POSITION"] = accessor(pos, TINYGLTF_TYPE_VEC3, true);
    body.attributes["NORMAL"] = accessor(nrm, TINYGLTF_TYPE_VEC3);
    body.attributes["TEXCOORD_0"] = accessor(uv, TINYGLTF_TYPE_VEC2);
    body.attributes["JOINTS_0"] = accessor(joints, TINYGLTF_TYPE_VEC4, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    body.attributes["WEIGHTS_0"] = accessor(weights, TINYGLTF_TYPE_VEC4);
    body.indices = accessor(idx, TINYGLTF_TYPE_SCALAR, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    body.material = 0;
    body.mode = TINYGLTF_MODE_TRIANGLES;
    tinygltf::Mesh body_mesh;
    body_mesh.name = "BodyMesh";
    body_mesh.primitives.push_back(body);
    m.meshes.push_back(body_mesh);

    // Gem / sword: one triangle with vertex colours.
    const std::vector<float> tri = {0, 0, 0, 0.1f, 0, 0, 0, 0.1f, 0};
    const std::vector<float> col = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    tinygltf::Primitive gem;
    gem.attributes["POSITION"] = accessor(tri, TINYGLTF_TYPE_VEC3, true);
    gem.attributes["COLOR_0"] = accessor(col, TINYGLTF_TYPE_VEC4);
    // The material says nothing about vertex colours. COLOR_0 on the primitive is the only hint
    // the loader gets, and the first test expects it to be enough.
    gem.material = 1;
    gem.mode = TINYGLTF_MODE_TRIANGLES;
    tinygltf::Mesh gem_mesh;
    gem_mesh.name = "Gem";
    gem_mesh.primitives.push_back(gem);
    m.meshes.push_back(gem_mesh);

    // Inverse binds: the inverse of each joint's rest global transform.
    const std::vector<float> ibm = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1,
                                    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1.5f, 0, 1};
    tinygltf::Skin skin;
    skin.name = "Rig";
    skin.joints = {1, 2};
    // Matrices are stored column by column, so the translation is in elements 12 to 14 of each 16.
    // The root rests at y 1, giving -1; the hand rests at 1 + 0.5, giving -1.5.
    skin.inverseBindMatrices = accessor(ibm, TINYGLTF_TYPE_MAT4);
    m.skins.push_back(skin);

    // The positions in this list are fixed by the skin's joints, by the clip targets and by tests
    // that edit nodes 0 and 5, so inserting a node in the middle would shift them all.
    m.nodes.resize(6);
    m.nodes[0].name = "Armature";
    m.nodes[0].children = {1, 3, 5};
    m.nodes[1].name = "root";
    m.nodes[1].translation = {0, 1, 0};
    m.nodes[1].children = {2};
    m.nodes[2].name = "hand.r";
    m.nodes[2].translation = {0, 0.5, 0};
    m.nodes[2].children = {4};
    m.nodes[3].name = "Body";
    m.nodes[3].mesh = 0;
    m.nodes[3].skin = 0;
    m.nodes[4].name = "Sword";
    m.nodes[4].mesh = 1;
    m.nodes[4].translation = {0.25, 0, 0};
    m.nodes[5].mesh = 1;  // no name: takes the mesh's
    m.nodes[5].translation = {2, 0, 0};
    m.nodes[5].scale = {2, 2, 2};
    tinygltf::Scene scene;
    scene.nodes = {0};
    m.scenes.push_back(scene);
    m.defaultScene = 0;

    // Sine and cosine of 45 degrees are both sqrt(0.5), and a quaternion holds half the angle, so
    // (0, q, 0, q) in x, y, z, w order is a turn of 90 degrees about y.
    const float q = std::sqrt(0.5f);
    clip("Idle", 1, "rotation", {0, 1}, {0, 0, 0, 1, 0, q, 0, q}, TINYGLTF_TYPE_VEC4);
    clip("Wave", 2, "translation", {0, 2}, {0, 0.5f, 0, 0, 1.5f, 0}, TINYGLTF_TYPE_VEC3);
    clip("Bob", 5, "translation", {0, 1}, {2, 0, 0, 3, 0, 0}, TINYGLTF_TYPE_VEC3, "STEP");
  }

  // Images and buffers are embedded, so the file stands alone in its directory. ASSERT_TRUE leaves
  // only this method when it fails: called from SetUp() that still skips the test body, but a test
  // that calls it directly runs on with the failure recorded.
  void write(const std::string& path, bool binary) {
    tinygltf::TinyGLTF writer;
    ASSERT_TRUE(writer.WriteGltfSceneToFile(&m, path, true, true, false, binary));
  }

private:
  int view(const void* data, std::size_t size) { return test_support::append_buffer_view(m, data, size); }
  // Appends the data as a new buffer view, wraps it in an accessor and returns the accessor's
  // index. The component constant must match T, because the bytes are copied in as they are.
  template <class T>
  int accessor(const std::vector<T>& data, int type, int component, bool minmax = false) {
    tinygltf::Accessor a;
    a.bufferView = view(data.data(), data.size() * sizeof(T));
    a.componentType = component;
    a.type = type;
    // The count is in elements, not scalars: 12 floats of VEC3 make 4, and 16 joint indices of
    // VEC4 also make 4.
    a.count = data.size() / static_cast<std::size_t>(tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(type)));
    if (minmax) {
      // Fixed bounds wide enough for every position used in this fixture, not the true extent of
      // the data.
      a.minValues = {-10, -10, -10};
      a.maxValues = {10, 10, 10};
    }
    m.accessors.push_back(a);
    return static_cast<int>(m.accessors.size() - 1);
  }
  // Lets float data leave out the component type. A bool third argument picks this overload, as an
  // exact match beats the promotion to int that the template would need; an int there picks the
  // template.
  int accessor(const std::vector<float>& data, int type, bool minmax = false) {
    return accessor(data, type, TINYGLTF_COMPONENT_TYPE_FLOAT, minmax);
  }
  // Adds an animation with one sampler and one channel. Times must be in ascending order, because
  // the first and last are used as the bounds.
  void clip(const char* name, int node, const char* path, const std::vector<float>& times,
            const std::vector<float>& values, int type, const char* interp = "LINEAR") {
    tinygltf::Animation a;
    a.name = name;
    tinygltf::AnimationSampler s;
    s.input = accessor(times, TINYGLTF_TYPE_SCALAR);
    // glTF requires bounds on the key times. They must be set before the output accessor is added,
    // as back() would then be the values instead of the times.
    m.accessors.back().minValues = {times.front()};
    m.accessors.back().maxValues = {times.back()};
    s.output = accessor(values, type);
    s.interpolation = interp;
    a.samplers.push_back(s);
    tinygltf::AnimationChannel c;
    // Sampler indices are local to their animation, so 0 is right for every clip.
    c.sampler = 0;
    c.target_node = node;
    c.target_path = path;
    a.channels.push_back(c);
    m.animations.push_back(a);
  }
};

// The parameter picks the container: true for .glb, false for .gltf. Both are written from the
// same Fixture, so a test has to hold for either without knowing which it got.
class GltfLoader : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    clear_model_cache();
    path = dir.str() + (GetParam() ? "/hero.glb" : "/hero.gltf");
    Fixture().write(path, GetParam());
  }
  void TearDown() override { clear_model_cache(); }
  testing_support::TempDir dir;
  std::string path;
};

// Height of the hand relative to its parent bone, 0.5 at rest. The attachment node for the same
// bone reports 1.5 instead, because its position includes the root's y 1.
float hand_y(Node* model) {
  auto* sk = model->get_node_as<Skeleton3D>("Armature/Skeleton3D");
  return sk->bone(sk->find_bone("hand.r")).pose_position.y;
}

}  // namespace

// Checks the whole static result against the Fixture. Joints are expected as bones of a Skeleton3D
// under Armature, while what isn't a joint stays a node. The model takes its name from the file,
// without directory or extension.
TEST_P(GltfLoader, BuildsNamedNodesSkeletonSkinAndMaterials) {
  auto model = instantiate_model(path);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->name(), "hero");

  auto* sk = model->get_node_as<Skeleton3D>("Armature/Skeleton3D");
  ASSERT_TRUE(sk);
  ASSERT_EQ(sk->bone_count(), 2);
  EXPECT_EQ(sk->bone(0).name, "root");
  EXPECT_EQ(sk->bone(1).name, "hand.r");
  EXPECT_EQ(sk->bone(1).parent, 0);
  EXPECT_EQ(sk->bone(1).rest.origin, Vec3(0, 0.5f, 0));
  // The rest above is local to the parent; the global pose adds the root's height, 1 + 0.5 = 1.5.
  EXPECT_NEAR(sk->bone_global_pose(1).origin.y, 1.5f, 1e-6);

  // The hand is a node that follows the bone and holds what the joint held.
  auto* hand = dynamic_cast<BoneAttachment3D*>(model->find_child("hand.r"));
  ASSERT_TRUE(hand);
  EXPECT_EQ(hand->parent(), sk);
  // The hand hangs directly under the skeleton and not under a root node, so its position carries
  // the full pose of the bone.
  EXPECT_NEAR(hand->position().y, 1.5f, 1e-6);
  auto* sword = hand->find_child_of<MeshInstance3D>("Sword", false);
  ASSERT_TRUE(sword);
  EXPECT_EQ(sword->position(), Vec3(0.25f, 0, 0));

  auto* body = model->get_node_as<MeshInstance3D>("Armature/Body");
  ASSERT_TRUE(body && body->mesh && body->skin);
  EXPECT_EQ(body->mesh->name, "BodyMesh");
  EXPECT_EQ(body->skeleton_path, "../Skeleton3D");
  EXPECT_EQ(body->get_node(body->skeleton_path), sk);
  // Maps each joint slot of the skin to a bone index. The two agree here because this skin lists
  // every bone in order; the shared-skeleton test below has a case where they differ.
  EXPECT_EQ(body->skin->joint_bones, (std::vector<int>{0, 1}));
  // Indexing a glm matrix gives a column, so [1][3] is the translation column of the second
  // joint's matrix.
  EXPECT_EQ(body->skin->inverse_binds[1][3], Vec4(0, -1.5f, 0, 1));
  const Surface& s = body->mesh->surfaces.at(0);
  EXPECT_EQ(s.positions.size(), 4u);
  EXPECT_EQ(s.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
  // Vertex 2 was written with (1, 0), so texture coordinates must arrive without a vertical flip.
  EXPECT_EQ(s.uvs[2], Vec2(1, 0));
  EXPECT_EQ(s.joints[2], glm::u16vec4(1, 0, 0, 0));
  EXPECT_EQ(s.weights[2], Vec4(1, 0, 0, 0));

  auto* mat = dynamic_cast<StandardMaterial*>(s.material.get());
  ASSERT_TRUE(mat);
  EXPECT_EQ(mat->name, "Skin");
  // Colour factors are linear in glTF: 1.055 * 0.5^(1/2.4) - 0.055 is about 0.7354. Blue at 1 maps
  // to itself, and alpha is not converted.
  EXPECT_NEAR(mat->albedo.r, 0.7354f, 1e-3);  // linear 0.5 in sRGB
  EXPECT_NEAR(mat->albedo.b, 1.0f, 1e-6);
  EXPECT_NEAR(mat->albedo.a, 0.5f, 1e-6);
  EXPECT_EQ(mat->blend, Material::Blend::Alpha);
  EXPECT_EQ(mat->cull, Material::Cull::Disabled);
  EXPECT_FALSE(mat->vertex_color_as_albedo);
  ASSERT_TRUE(mat->albedo_texture && mat->albedo_texture->image());
  EXPECT_EQ(mat->albedo_texture->width(), 2);
  // Pixels were given row by row from the top, so (1, 0) is the second one, green, and (1, 1) the
  // last, with alpha 128.
  EXPECT_EQ(mat->albedo_texture->image()->get_pixel(1, 0), Color(0, 1, 0, 1));
  EXPECT_EQ(mat->albedo_texture->image()->get_pixel(1, 1).a, 128 / 255.0f);

  // The unnamed node is named after its mesh; vertex colours drive its albedo.
  auto* gem = model->get_node_as<MeshInstance3D>("Armature/Gem");
  ASSERT_TRUE(gem);
  EXPECT_EQ(gem->scale(), Vec3(2));
  auto* metal = dynamic_cast<StandardMaterial*>(gem->mesh->surfaces[0].material.get());
  ASSERT_TRUE(metal);
  EXPECT_TRUE(metal->vertex_color_as_albedo);
  EXPECT_FLOAT_EQ(metal->metallic, 0.8f);
  EXPECT_FLOAT_EQ(metal->roughness, 0.3f);
  EXPECT_TRUE(metal->emission_enabled);
  EXPECT_EQ(metal->emission, Color(1, 0, 0, 1));
  EXPECT_EQ(metal->cull, Material::Cull::Back);
  EXPECT_EQ(gem->mesh->surfaces[0].colors[1], Vec4(0, 1, 0, 1));
  EXPECT_EQ(gem->mesh, sword->mesh);  // one mesh object per glTF mesh

  auto* player = model->find_child_of<AnimationPlayer>("AnimationPlayer", false);
  ASSERT_TRUE(player);
  // Names come back in alphabetical order, although the clips were added as Idle, Wave, Bob.
  EXPECT_EQ(player->animation_names(), (std::vector<std::string>{"Bob", "Idle", "Wave"}));
  // The length equals the time of the clip's last key.
  EXPECT_DOUBLE_EQ(player->get_animation("Wave")->length, 2.0);
  EXPECT_DOUBLE_EQ(player->get_animation("Idle")->length, 1.0);
}

// Follows one motion through every stage: clip to bone pose, bone to attachment and the sword it
// holds, and bone to skinning matrix. The clips run one after another on the same model.
TEST_P(GltfLoader, ClipsMoveBonesAttachmentsSkinAndNodes) {
  SceneTree tree;
  Node* model = tree.root()->add_child(instantiate_model(path));
  auto* player = model->find_child_of<AnimationPlayer>("AnimationPlayer");
  auto* body = model->get_node_as<MeshInstance3D>("Armature/Body");
  std::vector<Mat4> joints;
  ASSERT_TRUE(skin_joint_matrices(*body, joints));
  ASSERT_EQ(joints.size(), 2u);
  // A joint matrix combines the bone's global pose with its inverse bind. At rest the two cancel,
  // which also proves the bind matrices were paired with the right bones.
  for (auto& j : joints) EXPECT_EQ(j, Mat4(1.0f));  // rest pose: the mesh as authored

  player->play("Wave");
  // 60 ticks are 1 s, half of Wave, so the hand is halfway from 0.5 to 1.5. With the root's y 1
  // the attachment stands at 2, and the sword too, as its own offset is along x only.
  tree.step_ticks(60);
  EXPECT_NEAR(hand_y(model), 1.0f, 1e-4);
  auto* hand = model->get_node_as<Node3D>("Armature/Skeleton3D/hand.r");
  EXPECT_NEAR(hand->position().y, 2.0f, 1e-4);
  EXPECT_NEAR(model->find_child_of<Node3D>("Sword")->global_position().y, 2.0f, 1e-4);
  ASSERT_TRUE(skin_joint_matrices(*body, joints));
  // Global height 2.0 less the bind height 1.5 leaves 0.5; the root has not moved, so its matrix
  // keeps a zero offset.
  EXPECT_NEAR(joints[1][3].y, 0.5f, 1e-4);  // top vertices raised by the hand's move
  EXPECT_NEAR(joints[0][3].y, 0.0f, 1e-6);

  player->play("Idle");
  tree.step_ticks(30);
  auto* sk = model->get_node_as<Skeleton3D>("Armature/Skeleton3D");
  // Half a second into Idle the root has turned 45 degrees of its 90.
  const Quat half = glm::angleAxis(float(M_PI / 4), Vec3(0, 1, 0));
  // A quaternion and its negative are the same rotation, so the sign of the dot product is
  // dropped; 1 means equal.
  EXPECT_NEAR(std::abs(glm::dot(sk->bone(0).pose_rotation, half)), 1.0f, 1e-5);

  player->play("Bob");
  tree.step_ticks(30);
  EXPECT_EQ(model->get_node_as<Node3D>("Armature/Gem")->position(), Vec3(2, 0, 0));  // step keys
  // 61 ticks in all, one more than the key at 1 s needs, so rounding in the summed time can't
  // leave the clip just short of it. The clip doesn't loop and holds its last value.
  tree.step_ticks(31);
  EXPECT_EQ(model->get_node_as<Node3D>("Armature/Gem")->position(), Vec3(3, 0, 0));
}

// Separates what instances share from what they own. Mesh and skin are the same objects in every
// instance, while nodes, poses and loop flags belong to one model.
TEST_P(GltfLoader, InstancesShareResourcesAndDuplicatesPlayIndependently) {
  SceneTree tree;
  Node* a = tree.root()->add_child(instantiate_model(path));
  Node* b = tree.root()->add_child(instantiate_model(path));
  auto* ma = a->get_node_as<MeshInstance3D>("Armature/Body");
  auto* mb = b->get_node_as<MeshInstance3D>("Armature/Body");
  EXPECT_NE(ma, mb);
  EXPECT_EQ(ma->mesh, mb->mesh);
  EXPECT_EQ(ma->skin, mb->skin);

  a->set_meta("kind", std::string("hero"));
  auto* pa = a->find_child_of<AnimationPlayer>("AnimationPlayer");
  // Set before duplicate() so that the copy should inherit it. The second instance must stay
  // unlooped, or the flag would be living in shared data.
  pa->set_animation_loop("Wave", true);
  Node* c = tree.root()->add_child(a->duplicate());
  EXPECT_EQ(c->get_meta<std::string>("kind"), "hero");
  auto* pc = c->find_child_of<AnimationPlayer>("AnimationPlayer");
  EXPECT_TRUE(pc->animation_loops("Wave"));
  EXPECT_FALSE(b->find_child_of<AnimationPlayer>("AnimationPlayer")->animation_loops("Wave"));

  pc->play("Wave");
  tree.step_ticks(60);
  EXPECT_NEAR(hand_y(c), 1.0f, 1e-4);
  EXPECT_NEAR(hand_y(a), 0.5f, 1e-6);  // the original did not move
  EXPECT_NEAR(hand_y(b), 0.5f, 1e-6);
  EXPECT_NEAR(c->find_child_of<Node3D>("hand.r")->position().y, 2.0f, 1e-4);
  EXPECT_NEAR(a->find_child_of<Node3D>("hand.r")->position().y, 1.5f, 1e-6);
  auto* mc = c->get_node_as<MeshInstance3D>("Armature/Body");
  // The path is relative, so in the copy it has to lead to the copy's skeleton and not back to the
  // source's.
  EXPECT_EQ(mc->get_node(mc->skeleton_path), c->get_node("Armature/Skeleton3D"));

  // A tool hung on the copy's hand follows the copy.
  auto* tool = c->find_child("hand.r")->add_child(std::make_unique<Node3D>("EquippedHandTool"));
  // 1.5 s into Wave the hand is at 0.5 + 0.75 = 1.25 above the root, so 2.25 in the world. The
  // tool has no offset of its own.
  tree.step_ticks(30);
  EXPECT_NEAR(static_cast<Node3D*>(tool)->global_position().y, 2.25f, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(BinaryAndText, GltfLoader, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "glb" : "gltf"; });

// A file that can't be loaded gives an empty node, never null, so callers need no check. Each bad
// path is requested twice but may be logged only once.
TEST(GltfLoaderErrors, MissingAndBrokenFilesGiveEmptyNodesAndOneLogLineEach) {
  testing_support::TempDir dir;
  clear_model_cache();
  const std::string garbage = dir.str() + "/garbage.glb";
  const std::string truncated = dir.str() + "/truncated.glb";
  const std::string badjson = dir.str() + "/bad.gltf";
  // Each stream is a temporary, closed at the end of its statement, so the bytes are on disk
  // before anything loads them.
  std::ofstream(garbage, std::ios::binary) << "\x01\x02 not a model at all";
  // The length is passed because the literal contains zero bytes, where a plain C string would
  // end. Twelve bytes is the size of a GLB header, so no chunk follows.
  std::ofstream(truncated, std::ios::binary) << std::string("glTF\x02\x00\x00\x00\xff\xff\x00\x00", 12);
  std::ofstream(badjson) << R"({"asset": {"version": "2.0"}, "nodes": [{"mesh": 99, "children": [0, 7]}], "scenes": [{"nodes": [0]}]})";

  testing::internal::CaptureStderr();
  for (const std::string& p : {dir.str() + "/missing.glb", garbage, truncated}) {
    for (int i = 0; i < 2; ++i) {
      auto n = instantiate_model(p);
      ASSERT_TRUE(n) << p;
      EXPECT_EQ(n->child_count(), 0u) << p;
    }
  }
  // Structurally odd but parseable: bad indices and a self-cycle are ignored.
  auto odd = instantiate_model(badjson);
  ASSERT_TRUE(odd);
  const std::string log = testing::internal::GetCapturedStderr();
  // Three unreadable files give at least three lines. The odd one may add a fourth, while logging
  // on every request would give six or more.
  EXPECT_GE(std::count(log.begin(), log.end(), '\n'), 3) << log;
  EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 4) << log;
  EXPECT_NE(log.find("missing.glb"), std::string::npos);
  EXPECT_NE(log.find("garbage.glb"), std::string::npos);
  clear_model_cache();
}

TEST(GltfLoaderErrors, PathsGoThroughTheDataResolver) {
  testing_support::TempDir dir;
  clear_model_cache();
  Fixture().write(dir.str() + "/thing.glb", true);
  set_data_path_resolver([&](const std::string& p) { return dir.str() + "/" + p; });
  auto n = instantiate_model("thing.glb");
  // The resolver is global and holds a reference to dir, so it is removed before dir goes out of
  // scope.
  set_data_path_resolver(nullptr);
  EXPECT_EQ(n->name(), "thing");
  EXPECT_TRUE(n->find_child("hand.r"));
  clear_model_cache();
}

// Damages a good file in 300 ways and demands that each one is either refused with a reason or
// loads into something that can be played and skinned.
TEST(GltfLoaderErrors, CorruptedCopiesOfAGoodFileNeverCrash) {
  testing_support::TempDir dir;
  const std::string good = dir.str() + "/good.glb", bad = dir.str() + "/bad.glb";
  Fixture().write(good, true);
  std::ifstream in(good, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 100u);
  std::uint32_t seed = 12345;
  // A linear congruential generator that relies on unsigned wrap-around. With a fixed seed every
  // run builds the same files, so a failure can be repeated.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  int loaded = 0;
  testing::internal::CaptureStderr();
  for (int round = 0; round < 300; ++round) {
    std::vector<char> c = bytes;
    const int flips = 1 + static_cast<int>(next() % 6);
    // One to six writes at random places; two may hit the same byte or leave it as it was. The
    // value comes from the top bits, which vary better than the low ones in this kind of
    // generator.
    for (int k = 0; k < flips; ++k) c[next() % c.size()] = static_cast<char>(next() >> 24);
    // Every fifth round is also cut short, to anything from 0 bytes to one less than the full
    // size.
    if (round % 5 == 0) c.resize(next() % c.size());
    std::ofstream(bad, std::ios::binary | std::ios::trunc).write(c.data(), static_cast<std::streamsize>(c.size()));
    std::string why;
    auto model = load_gltf(bad, &why);
    if (!model) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    ++loaded;
    // Whatever survived must also play.
    SceneTree tree;
    Node* n = tree.root()->add_child(std::move(model));
    if (auto* p = n->find_child_of<AnimationPlayer>("AnimationPlayer"))
      for (const auto& name : p->animation_names()) {
        p->play(name);
        tree.step_ticks(3);
      }
    // The lambda returns its vector by value, and the range-for keeps that temporary alive for the
    // whole loop. The matrices are not checked; computing them without a crash is the test.
    for (MeshInstance3D* mi : [&] { std::vector<MeshInstance3D*> v; n->find_all(v); return v; }()) {
      std::vector<Mat4> joints;
      skin_joint_matrices(*mi, joints);
    }
  }
  testing::internal::GetCapturedStderr();
  // Guards against a loader that refuses everything, which would pass the loop without testing
  // playback.
  EXPECT_GT(loaded, 0);  // some flips land in harmless places
}

// The second skin lists only the hand, which the first skin already uses, so both must end up on
// one Skeleton3D. The hand is slot 0 in this skin but bone 1 in the skeleton, so joint_bones is
// {1}.
TEST(GltfLoaderSkins, SkinsSharingBonesDriveOneSkeleton) {
  testing_support::TempDir dir;
  Fixture f;
  tinygltf::Skin hand_only;
  hand_only.joints = {2};
  f.m.skins.push_back(hand_only);
  f.m.nodes[5].skin = 1;
  f.write(dir.str() + "/two_skins.glb", true);
  std::string why;
  auto model = load_gltf(dir.str() + "/two_skins.glb", &why);
  ASSERT_TRUE(model) << why;
  std::vector<Skeleton3D*> skeletons;
  model->find_all(skeletons);
  ASSERT_EQ(skeletons.size(), 1u);
  auto* gem = model->get_node_as<MeshInstance3D>("Armature/Gem");
  ASSERT_TRUE(gem && gem->skin);
  EXPECT_EQ(gem->get_node(gem->skeleton_path), skeletons[0]);
  EXPECT_EQ(gem->skin->joint_bones, std::vector<int>{1});
  EXPECT_EQ(gem->skin->inverse_binds.at(0), Mat4(1.0f));  // none given: identity
}

// Takes Body out of Armature and lists it first in the scene, so a loader walking in order meets
// the skin before any of its joints. The binding must not depend on that order.
TEST(GltfLoaderSkins, SkinnedNodeOutsideAndBeforeItsArmatureStillBinds) {
  testing_support::TempDir dir;
  Fixture f;
  f.m.nodes[0].children = {1, 5};
  f.m.scenes[0].nodes = {3, 0};
  f.write(dir.str() + "/loose.glb", true);
  std::string why;
  auto model = load_gltf(dir.str() + "/loose.glb", &why);
  ASSERT_TRUE(model) << why;
  auto* body = model->get_node_as<MeshInstance3D>("Body");
  ASSERT_TRUE(body && body->skin);
  // Body is now a sibling of Armature, so the path goes up to the model and down again, where the
  // usual layout needs only "../Skeleton3D".
  EXPECT_EQ(body->skeleton_path, "../Armature/Skeleton3D");
  EXPECT_EQ(body->get_node(body->skeleton_path), model->get_node("Armature/Skeleton3D"));
  EXPECT_EQ(body->skin->joint_bones, (std::vector<int>{0, 1}));
}
