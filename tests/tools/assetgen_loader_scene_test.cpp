// The generated models as the game sees them: loaded through the engine's own loader,
// every model carries the nodes, meshes, skeleton and clips the game looks up, stands
// and faces as the table says, and a held tool moves with the hand that holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment3d.h"
#include "engine/anim/skeleton3d.h"
#include "engine/assets/gltf_loader.h"
#include "engine/scene/scene_tree.h"
#include "tests/tools/loaded_model_util.h"
#include "tools/assetgen/palette.h"

namespace assetgen {
// googletest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of
// AssetSpec. It is not inline, so one executable can hold a single definition; another test file
// in the same binary can only declare it, as assetgen_music_test.cpp does.
void PrintTo(const AssetSpec& row, std::ostream* os) { *os << row.path; }
}  // namespace assetgen

using namespace engine;
using assetgen::AssetSpec;
using loaded_model::dump;
using loaded_model::walk;

namespace {

// Searching backwards from position 0 can match only at the very start, so the rest of the string
// is never scanned. An empty prefix matches every name.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Each table row runs with a fresh tree of its own. The tree owns the loaded model; the raw
// pointer is only a view into it and must not outlive it.
class LoadedModel : public ::testing::TestWithParam<AssetSpec> {
protected:
  void SetUp() override {
    std::unique_ptr<Node3D> instance = instantiate_model(GetParam().path);
    ASSERT_TRUE(instance);
    // A non-null instance is not enough, since one without children holds nothing to look up. A
    // fatal failure in SetUp makes googletest skip the test body, so the body can use model
    // without a null check.
    ASSERT_GT(instance->child_count(), 0u) << GetParam().path << " did not load";
    model = static_cast<Node3D*>(tree.root()->add_child(std::move(instance)));
  }
  SceneTree tree;
  Node3D* model = nullptr;
};

TEST_P(LoadedModel, HoldsWhatTheGameLooksUp) {
  const AssetSpec& row = GetParam();
  EXPECT_EQ(model->name(), loaded_model::stem(row.path));
  const std::string tree_text = dump(model);

  for (const auto& want : row.nodes) EXPECT_TRUE(model->find_child(want)) << "node " << want << "\n" << tree_text;
  for (const auto& rule : row.node_prefixes) {
    int count = 0;
    // The comparison adds 0 or 1 per visited node, so count ends as the number of nodes with the
    // prefix.
    walk(model, [&](Node* n) { count += starts_with(n->name(), rule.prefix); });
    EXPECT_GE(count, rule.min_count) << "nodes named " << rule.prefix << "...\n" << tree_text;
  }

  std::vector<MeshInstance3D*> meshes;
  model->find_all(meshes);
  for (const auto& want : row.mesh_names) {
    // The name may contain the wanted text anywhere, but an instance with no mesh or no triangles
    // is passed over, so an empty node of the right name cannot satisfy the row.
    const auto it = std::find_if(meshes.begin(), meshes.end(), [&](MeshInstance3D* m) {
      return m->name().find(want) != std::string::npos && m->mesh && m->mesh->triangle_count() > 0;
    });
    // This must be fatal because the iterator is dereferenced straight after.
    ASSERT_NE(it, meshes.end()) << "a mesh instance named ..." << want << "...\n" << tree_text;
    EXPECT_NE((*it)->mesh->name.find(want), std::string::npos) << "its mesh is named after it too";
    for (size_t i = 0; i < (*it)->mesh->surfaces.size(); ++i) EXPECT_TRUE((*it)->active_material(i)) << want;
  }
  for (const auto& prefix : row.vertex_colour_prefixes) {
    int seen = 0;
    for (MeshInstance3D* m : meshes) {
      if (!starts_with(m->name(), prefix)) continue;
      ++seen;
      // Two things are needed on every surface: exactly one colour per position, and a
      // StandardMaterial whose flag turns those colours into albedo.
      for (size_t i = 0; i < m->mesh->surfaces.size(); ++i) {
        const Surface& s = m->mesh->surfaces[i];
        EXPECT_EQ(s.colors.size(), s.positions.size()) << m->name();
        auto* mat = dynamic_cast<StandardMaterial*>(m->active_material(i).get());
        ASSERT_TRUE(mat) << m->name();
        EXPECT_TRUE(mat->vertex_color_as_albedo) << m->name() << " is coloured by its vertices";
      }
    }
    // Without this count a model with no mesh of that prefix would pass, because the loop above
    // would have checked nothing.
    EXPECT_GT(seen, 0) << "a mesh named " << prefix << "...";
  }

  auto* player = model->find_child_of<AnimationPlayer>("AnimationPlayer", false);
  // A player is demanded only when the row lists clips, so static models may come without one.
  if (!row.clips.empty()) {
    ASSERT_TRUE(player) << tree_text;
    for (const auto& clip : row.clips) {
      ASSERT_TRUE(player->has_animation(clip)) << "clip " << clip;
      EXPECT_GT(player->get_animation(clip)->length, 0.3) << clip;
    }
  }

  if (row.skinned) {
    std::vector<Skeleton3D*> skeletons;
    model->find_all(skeletons);
    // Exactly one skeleton is required because the bone nodes and every skinned mesh below are
    // compared with this single pointer.
    ASSERT_EQ(skeletons.size(), 1u) << tree_text;
    Skeleton3D* sk = skeletons[0];
    for (const char* bone : {"hips", "head", "hand.r", "hand.l"}) {
      ASSERT_GE(sk->find_bone(bone), 0) << bone;
      // The lookup by name must land on the attachment itself. If another kind of node with the
      // bone's name were found first, the cast would give null and the check would fail.
      auto* at = dynamic_cast<BoneAttachment3D*>(model->find_child(bone));
      ASSERT_TRUE(at) << bone << " is found by name as the node that follows the bone";
      EXPECT_EQ(at->parent(), sk);
    }
    int skinned = 0;
    for (MeshInstance3D* m : meshes) {
      if (!m->skin) continue;
      ++skinned;
      EXPECT_EQ(skin_skeleton(*m), sk) << m->name();
      // joint_bones turns a skin's joint number into a skeleton bone index; a negative entry is a
      // joint that matched no bone.
      for (int bone : m->skin->joint_bones) EXPECT_GE(bone, 0) << m->name() << " has a joint without a bone";
    }
    EXPECT_GT(skinned, 0);
    // The hand socket hangs on the node that follows the hand.
    auto* slot = model->find_child("handslot.r");
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->parent(), model->find_child("hand.r"));
  }

  // Size, ground contact and facing from the meshes where the renderer puts them.
  const auto b = loaded_model::world_bounds(model);
  // Fatal, because height and centre mean nothing for an empty box.
  ASSERT_FALSE(b.empty());
  EXPECT_GE(b.triangles, static_cast<size_t>(row.min_triangles));
  EXPECT_LE(b.triangles, static_cast<size_t>(row.max_triangles));
  EXPECT_GE(b.size().y, row.min_height);
  EXPECT_LE(b.size().y, row.max_height);
  // A centred model may be off by 5% of its height, so one 2 units tall may have its middle up to
  // 0.1 from the origin. Any other model must have its lowest point between row.lowest and 0.02.
  if (row.centred) {
    EXPECT_LT(std::abs(b.center().y), 0.05f * b.size().y) << "centred on its origin";
  } else {
    EXPECT_GE(b.lo.y, row.lowest) << "stands on its origin";
    EXPECT_LE(b.lo.y, 0.02f) << "reaches down to its origin";
  }
  // Stands over its origin, not beside it.
  EXPECT_LT(std::abs(b.center().x), std::max(0.6f, b.size().x * 0.35f));
  // The allowance is 0.6 or 35% of the depth, whichever is larger: a model 1 deep may be off by
  // 0.6, one 4 deep by 1.4.
  EXPECT_LT(std::abs(b.center().z), std::max(0.6f, b.size().z * 0.35f));
  if (row.facing != assetgen::Facing::None) {
    auto* front = model->find_child_of<Node3D>(row.front_node);
    ASSERT_TRUE(front) << row.front_node;
    // SetUp leaves the model unmoved and unturned, so the world z of the front node shows the
    // model's own facing. A node within 0.05 of the middle fails for either direction.
    const float z = front->global_position().z;
    if (row.facing == assetgen::Facing::PlusZ)
      EXPECT_GT(z, 0.05f) << row.front_node << " is in front";
    else
      EXPECT_LT(z, -0.05f) << row.front_node << " is in front";
  }
}

// googletest accepts only letters, digits and underscores here and needs each name to be unique,
// so the file stems in the table must keep to both.
std::string test_name(const ::testing::TestParamInfo<AssetSpec>& info) {
  return loaded_model::stem(info.param.path);
}

INSTANTIATE_TEST_SUITE_P(GeneratedModels, LoadedModel, ::testing::ValuesIn(loaded_model::model_rows()),
                         test_name);

// Knight comes from a different folder and is not in character_ids(), so it is added by hand. The
// socket scale test below goes through the ids alone.
std::vector<std::string> character_paths() {
  std::vector<std::string> paths;
  for (const auto& id : assetgen::character_ids()) paths.push_back("assets/models/characters/" + id + ".glb");
  paths.push_back("assets/characters/Knight.glb");
  return paths;
}

// Where the skinned body's right hand is drawn: the mean of the vertices bound only to
// the hand.r joint.
bool drawn_hand(Node* model, Vec3& out) {
  std::vector<MeshInstance3D*> meshes;
  model->find_all(meshes);
  for (MeshInstance3D* m : meshes) {
    if (!m->skin || !m->mesh) continue;
    Skeleton3D* sk = skin_skeleton(*m);
    if (!sk) continue;
    const int bone = sk->find_bone("hand.r");
    const auto& jb = m->skin->joint_bones;
    // Vertices store joint numbers, not bone indices, so the bone has to be mapped back. With
    // joint_bones {4, 7, 9} and bone 7, the joint is 1.
    const auto it = std::find(jb.begin(), jb.end(), bone);
    if (it == jb.end()) continue;
    const auto joint = static_cast<std::uint16_t>(it - jb.begin());
    std::vector<Mat4> joints;
    if (!skin_joint_matrices(*m, joints)) continue;
    const Mat4 global = m->global_transform().to_mat4();
    Vec3 sum(0.0f);
    int n = 0;
    for (const auto& s : m->mesh->surfaces)
      for (size_t i = 0; i < s.positions.size() && i < s.joints.size(); ++i)
        if (s.joints[i][0] == joint && s.weights[i][0] > 0.999f) {
          // A vertex held by one joint at practically full weight needs just that joint's matrix,
          // with no blending. The joint matrix poses it, then the instance's global transform
          // takes it to world space, where it can be compared with the socket.
          sum += Vec3(global * joints[joint] * Vec4(s.positions[i], 1.0f));
          ++n;
        }
    // The first mesh with such vertices decides the result, and the test also keeps the mean from
    // dividing by zero.
    if (n > 0) {
      out = sum / float(n);
      return true;
    }
  }
  // Here out still has its old value, so callers must check the result before using it.
  return false;
}

// Through every clip, the socket (and the sword it holds) keeps its place against the
// drawn hand, and the swings really move the hand.
TEST(CharacterModels, HeldToolFollowsTheDrawnHandThroughEveryClip) {
  for (const auto& path : character_paths()) {
    SCOPED_TRACE(path);
    SceneTree tree;
    auto* model = static_cast<Node3D*>(tree.root()->add_child(instantiate_model(path)));
    // Placed and sized as the game places a player.
    model->set_position(Vec3(3, 0.5f, -2));
    // With a shift, a half turn and a scale in place, the hand and the socket agree only if both
    // are carried fully into world space. At the origin, a skipped transform could go unnoticed.
    model->set_rotation_y(static_cast<float>(M_PI));
    model->set_scale(Vec3(0.49f));
    auto* player = model->find_child_of<AnimationPlayer>("AnimationPlayer", false);
    auto* slot = model->find_child_of<Node3D>("handslot.r");
    ASSERT_TRUE(player && slot);
    Node3D* sword = nullptr;
    for (const auto& c : slot->children())
      if (c->name().find("Sword") != std::string::npos) sword = dynamic_cast<Node3D*>(c.get());
    ASSERT_TRUE(sword) << dump(model);

    Vec3 hand;
    ASSERT_TRUE(drawn_hand(model, hand)) << "the body has vertices bound to hand.r";
    // Measured before any clip plays, this gap is the yardstick for every later pose.
    const float rest_gap = glm::distance(hand, slot->global_position());
    EXPECT_LT(rest_gap, 0.25f) << "the socket sits in the hand";
    // Expressed in the socket's own space, the offset stays the same however the arm moves, as
    // long as the sword is rigidly attached.
    const Vec3 sword_offset = slot->global_transform().inverse().xform(sword->global_position());

    float swing = 0.0f;
    for (const auto& clip : player->animation_names()) {
      SCOPED_TRACE(clip);
      ASSERT_TRUE(player->play(clip));
      Vec3 first(0.0f);
      // Eight samples six ticks apart cover ticks 6 to 48 of each clip.
      for (int step = 0; step < 8; ++step) {
        tree.step_ticks(6);
        ASSERT_TRUE(drawn_hand(model, hand));
        const Vec3 at = slot->global_position();
        // The reference is taken after the clip has begun, so swing measures movement within one
        // clip and not the jump from the previous clip's pose.
        if (step == 0) first = at;
        swing = std::max(swing, glm::distance(first, at));
        // The socket and the averaged vertices ride the same bone, so their distance must hold in
        // every pose; the tolerance leaves room for float rounding.
        EXPECT_NEAR(glm::distance(hand, at), rest_gap, 2e-3f) << "tick " << (step + 1) * 6;
        const Vec3 offset = slot->global_transform().inverse().xform(sword->global_position());
        EXPECT_LT(glm::distance(offset, sword_offset), 1e-4f);
      }
    }
    EXPECT_GT(swing, 0.15f) << "some clip swings the hand";
  }
}

// A tool built in metres is held at its size: the socket's scale undoes the model's.
TEST(CharacterModels, HandSocketScaleBringsToolsBackToTheirSize) {
  for (const auto& id : assetgen::character_ids()) {
    SCOPED_TRACE(id);
    SceneTree tree;
    auto* model = static_cast<Node3D*>(tree.root()->add_child(
        instantiate_model("assets/models/characters/" + id + ".glb")));
    const bool female = starts_with(id, "female_");
    // The game's player sizes, as the model's readme gives them.
    model->set_scale(Vec3(female ? 0.39f : 0.49f));
    auto* slot = model->find_child_of<Node3D>("handslot.r");
    ASSERT_TRUE(slot);
    // The global scale multiplies the model's scale by the socket's own. To reach 0.98, the socket
    // needs about 2 under a model at 0.49 and about 2.51 under one at 0.39.
    const Vec3 s = slot->global_transform().scale();
    EXPECT_NEAR(s.x, 0.98f, 0.03f);
    EXPECT_NEAR(s.y, 0.98f, 0.03f);
    EXPECT_NEAR(s.z, 0.98f, 0.03f);
  }
}

// The palette holds display colours; loaded, a material shows exactly that colour (the
// file keeps glTF's linear values), and vertex colours stay within their palette tones.
TEST(ModelColours, LoadedColoursAreThePalettesOwn) {
  namespace pal = assetgen::palette;
  struct Row {
    const char* path;
    const char* material;
    std::uint32_t rgb;
  };
  const Row rows[] = {{"assets/models/world/GraniteBoulder.glb", "Granite", 0x9a9a92},
                      {"assets/models/world/GoldVein.glb", "Stone", pal::kStone},
                      {"assets/models/world/DreadWolf.glb", "Fur", pal::kWolfGrey},
                      {"assets/models/IronPickaxe.glb", "Wood", pal::kWood}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " " + row.material);
    // This model is never put in a tree. The local pointer owns it and must stay alive while found
    // is in use, since found points at a material inside it.
    auto model = instantiate_model(row.path);
    StandardMaterial* found = nullptr;
    walk(model.get(), [&](Node* n) {
      auto* mi = dynamic_cast<MeshInstance3D*>(n);
      if (!mi || !mi->mesh) return;
      for (const auto& s : mi->mesh->surfaces)
        if (auto* m = dynamic_cast<StandardMaterial*>(s.material.get()); m && m->name == row.material) found = m;
    });
    ASSERT_TRUE(found);
    // The colour is split into bytes from the top: 0x9a9a92 gives red 154, green 154 and blue 146.
    const Color want = Color::rgb8((row.rgb >> 16) & 0xff, (row.rgb >> 8) & 0xff, row.rgb & 0xff);
    EXPECT_NEAR(found->albedo.r, want.r, 1.5f / 255);
    EXPECT_NEAR(found->albedo.g, want.g, 1.5f / 255);
    EXPECT_NEAR(found->albedo.b, want.b, 1.5f / 255);
  }

  // The pine's needles run from its (shaded) dark to its light green.
  auto pine = instantiate_model("assets/models/world/HighlandPine.glb");
  // The standard sRGB curve turns the mesh's linear values into display values, so they can be
  // compared with the palette. A linear 0.5 becomes about 0.735.
  const auto srgb = [](float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; };
  // Only green is compared; shifting by 8 and masking picks the middle byte of the packed colour.
  const float light_g = ((pal::kPineLight >> 8) & 0xff) / 255.0f, dark_g = ((pal::kPineDark >> 8) & 0xff) / 255.0f;
  int seen = 0;
  walk(pine.get(), [&](Node* n) {
    auto* mi = dynamic_cast<MeshInstance3D*>(n);
    if (!mi || !starts_with(mi->name(), "Canopy")) return;
    for (const auto& s : mi->mesh->surfaces)
      for (const Vec4& c : s.colors) {
        ++seen;
        EXPECT_LE(srgb(c.g), light_g + 2.0f / 255);
        EXPECT_GE(srgb(c.g), dark_g * 0.6f);  // undersides are shaded darker
      }
  });
  // If no Canopy mesh had vertex colours, the checks in the walk would never run, so the count has
  // to be above zero.
  EXPECT_GT(seen, 0);
}

}  // namespace
