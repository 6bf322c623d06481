// The generated game data: every file the game loads exists beside the executable and holds
// the nodes, meshes and clips the game looks up; the generator repeats itself byte for byte.
#include "tests/support/test_support.h"
#include "tools/assetgen/asset_table.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <tiny_gltf.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace assetgen {
// Test names and failures show the file, not the record's bytes.
void PrintTo(const AssetSpec& row, std::ostream* os) { *os << row.path; }
}  // namespace assetgen

namespace fs = std::filesystem;
using assetgen::AssetKind;
using assetgen::AssetSpec;

namespace {

// The build supplies this folder, and every path in the asset table is relative to it.
const fs::path kDataRoot = VELLMORA_BIN_DIR;

// Binary mode keeps the bytes exact, which the comparison between generator runs depends on. A
// file that cannot be opened gives an empty string and no error, so callers have to check for
// that.
std::string read_all(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A glTF node carries either a full matrix or separate translation, rotation and scale. A
// 16-number matrix is taken as it is; otherwise each part that is absent counts as identity.
glm::mat4 local_of(const tinygltf::Node& n) {
  if (n.matrix.size() == 16) {
    glm::mat4 m;
    // Both glTF and glm store columns first, so the numbers go over without a transpose. Number 13
    // lands in m[3][1], the y translation.
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = static_cast<float>(n.matrix[i]);
    return m;
  }
  // Each step multiplies on the right, so a point is scaled first, then rotated, then moved, which
  // is the order glTF prescribes.
  glm::mat4 m(1.0f);
  if (n.translation.size() == 3)
    m = glm::translate(m, glm::vec3(n.translation[0], n.translation[1], n.translation[2]));
  // glTF stores a quaternion as x, y, z, w while this glm constructor takes w first, hence index 3
  // at the front.
  if (n.rotation.size() == 4)
    m *= glm::mat4_cast(glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                  static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])));
  if (n.scale.size() == 3) m = glm::scale(m, glm::vec3(n.scale[0], n.scale[1], n.scale[2]));
  return m;
}

// World matrices at rest, walking the default scene.
std::map<int, glm::mat4> world_matrices(const tinygltf::Model& model) {
  // Only nodes reachable from the chosen scene get an entry, so looking up any other node with
  // at() throws.
  std::map<int, glm::mat4> out;
  std::vector<std::pair<int, glm::mat4>> stack;
  // A negative index means the file names no default scene, and the first one is used.
  const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
  for (int n : model.scenes.at(scene).nodes) stack.emplace_back(n, glm::mat4(1.0f));
  while (!stack.empty()) {
    // The pair is copied before the pop; a reference to the top of the stack would dangle after
    // it. Each entry carries its parent's world matrix, so the order of visits does not matter.
    auto [n, parent] = stack.back();
    stack.pop_back();
    const glm::mat4 w = parent * local_of(model.nodes[n]);
    out[n] = w;
    for (int c : model.nodes[n].children) stack.emplace_back(c, w);
  }
  return out;
}

class AssetFile : public ::testing::TestWithParam<AssetSpec> {};

TEST_P(AssetFile, LoadsWithWhatTheGameLooksUp) {
  const AssetSpec& row = GetParam();
  const fs::path path = kDataRoot / row.path;
  ASSERT_TRUE(fs::exists(path)) << path;
  if (row.kind == AssetKind::Music) return;  // assetgen_music_test.cpp reads the tracks

  if (row.kind != AssetKind::Model) {
    int w = 0, h = 0, channels = 0;
    const std::string bytes = read_all(path);
    // The final 0 keeps the file's own channel count, which lets the checks below tell RGB from
    // RGBA.
    stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                        static_cast<int>(bytes.size()), &w, &h, &channels, 0);
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, row.width);
    EXPECT_EQ(h, row.height);
    if (row.kind == AssetKind::Texture) {
      EXPECT_EQ(channels, 3);
      // Tileable: the jump across the wrap is no larger than between neighbours inside.
      // step walks along a column (w * 3) or a row (3); a and b pick the two lines compared.
      auto diff = [&](int a, int b, int line_stride, int step, int n) {
        // The result is the mean absolute difference per channel, on the 0 to 255 scale of the
        // bytes.
        double sum = 0;
        for (int i = 0; i < n; ++i)
          for (int c = 0; c < 3; ++c)
            sum += std::abs(px[a * line_stride + i * step + c] - px[b * line_stride + i * step + c]);
        return sum / (n * 3);
      };
      // In an image 4 pixels wide, column 2 starts at byte 6 and each row down adds 12, so its
      // pixel in row 1 is at byte 18.
      auto diff_cols = [&](int xa, int xb) { return diff(xa, xb, 3, w * 3, h); };
      auto diff_rows = [&](int ya, int yb) { return diff(ya, yb, w * 3, 3, w); };
      double inner_x = 0, inner_y = 0;
      for (int k = 0; k + 1 < w; ++k) inner_x += diff_cols(k, k + 1) / (w - 1);
      for (int k = 0; k + 1 < h; ++k) inner_y += diff_rows(k, k + 1) / (h - 1);
      // The factor allows for ordinary variation and the added 2 for nearly flat images, whose
      // inner difference is close to zero. With an inner average of 3, the wrap must stay below 8.
      EXPECT_LT(diff_cols(w - 1, 0), inner_x * 2.0 + 2.0);
      EXPECT_LT(diff_rows(h - 1, 0), inner_y * 2.0 + 2.0);
      if (row.path.find("_nor_gl") != std::string::npos) {
        // A normal map points mostly out of the surface: blue high, red and green near 128.
        double blue = 0;
        for (int i = 0; i < w * h; ++i) blue += px[i * 3 + 2];
        // A normal map byte b stands for b / 255 * 2 - 1, so a mean blue of 200 is an average
        // outward part of about 0.57.
        EXPECT_GT(blue / (w * h), 200.0);
      }
    } else {
      ASSERT_EQ(channels, 4);
      EXPECT_EQ(px[3], 0) << "corners are transparent";
      // Alpha is the fourth byte of a pixel. For a 64 by 64 image the middle pixel is number 32 *
      // 64 + 32 = 2080, so its alpha is byte 8323. The check before it reads the top left pixel.
      EXPECT_EQ(px[((h / 2) * w + w / 2) * 4 + 3], 255) << "the face is opaque";
    }
    stbi_image_free(px);
    return;
  }

  // tinygltf reads the file here instead of the engine's loader, so these checks judge the stored
  // data itself, apart from how the engine turns it into nodes.
  tinygltf::Model model;
  tinygltf::TinyGLTF loader;
  std::string err, warn;
  ASSERT_TRUE(loader.LoadBinaryFromFile(&model, &err, &warn, path.string())) << err;

  std::multiset<std::string> names;
  for (const auto& n : model.nodes) names.insert(n.name);
  for (const auto& want : row.nodes) EXPECT_TRUE(names.count(want)) << "node " << want;
  for (const auto& rule : row.node_prefixes) {
    const auto count = std::count_if(model.nodes.begin(), model.nodes.end(), [&](const auto& n) {
      return n.name.rfind(rule.prefix, 0) == 0;
    });
    EXPECT_GE(count, rule.min_count) << "nodes named " << rule.prefix << "...";
  }
  for (const auto& want : row.mesh_names) {
    const bool found = std::any_of(model.nodes.begin(), model.nodes.end(), [&](const auto& n) {
      // A mesh index of -1 marks a node that draws nothing, so a bare node with a fitting name
      // does not count.
      return n.mesh >= 0 && n.name.find(want) != std::string::npos;
    });
    EXPECT_TRUE(found) << "mesh node named ..." << want << "...";
  }
  for (const auto& prefix : row.vertex_colour_prefixes) {
    int seen = 0;
    for (const auto& n : model.nodes) {
      if (n.mesh < 0 || n.name.rfind(prefix, 0) != 0) continue;
      ++seen;
      for (const auto& prim : model.meshes[n.mesh].primitives)
        EXPECT_TRUE(prim.attributes.count("COLOR_0")) << n.name << " has vertex colours";
    }
    EXPECT_GT(seen, 0) << "a mesh named " << prefix << "...";
  }

  std::set<std::string> clips;
  for (const auto& a : model.animations) clips.insert(a.name);
  for (const auto& want : row.clips) EXPECT_TRUE(clips.count(want)) << "clip " << want;
  for (const auto& a : model.animations) {
    ASSERT_FALSE(a.channels.empty()) << a.name;
    // Only these four clips are held to ending where they began; every other clip may finish in a
    // different pose.
    const bool loops = a.name == "Idle" || a.name == "Walking_A" || a.name == "Running_A" ||
                       a.name == "Jump_Idle";
    for (const auto& ch : a.channels) {
      const auto& sampler = a.samplers[ch.sampler];
      // The input accessor holds the key times, and glTF requires its maximum to be stored. That
      // maximum is the time of the channel's last key in seconds, so no buffer has to be read for
      // it.
      const auto& in = model.accessors[sampler.input];
      ASSERT_EQ(in.maxValues.size(), 1u);
      EXPECT_GT(in.maxValues[0], 0.3) << a.name << " lasts a moment";
      if (!loops) continue;
      // A loop ends where it began, so it repeats without a jump.
      const auto& out = model.accessors[sampler.output];
      const auto& view = model.bufferViews[out.bufferView];
      // The address is the buffer start plus the view's offset plus the accessor's own. The values
      // are read as floats packed one after another, so the clip data has to be written that way.
      const float* v = reinterpret_cast<const float*>(
          model.buffers[view.buffer].data.data() + view.byteOffset + out.byteOffset);
      // Rotation keys are quaternions with four numbers; translation and scale have three. With 5
      // rotation keys, the last one is at floats 16 to 19 and is compared with floats 0 to 3.
      const int comps = ch.target_path == "rotation" ? 4 : 3;
      for (int c = 0; c < comps; ++c)
        EXPECT_NEAR(v[c], v[(out.count - 1) * comps + c], 1e-4) << a.name << " " << ch.target_path;
    }
  }

  if (row.skinned) {
    ASSERT_EQ(model.skins.size(), 1u);
    const auto& skin = model.skins[0];
    ASSERT_GE(skin.inverseBindMatrices, 0);
    // Skinning needs one inverse bind matrix for each joint, in the same order, so the two counts
    // have to match.
    EXPECT_EQ(model.accessors[skin.inverseBindMatrices].count, skin.joints.size());
    std::set<std::string> joint_names;
    for (int j : skin.joints) joint_names.insert(model.nodes[j].name);
    EXPECT_TRUE(joint_names.count("hand.r"));
    EXPECT_TRUE(joint_names.count("head"));
    bool skinned_mesh = false;
    for (const auto& n : model.nodes)
      if (n.mesh >= 0 && n.skin == 0) {
        skinned_mesh = true;
        for (const auto& prim : model.meshes[n.mesh].primitives)
          EXPECT_TRUE(prim.attributes.count("JOINTS_0") && prim.attributes.count("WEIGHTS_0"));
      }
    EXPECT_TRUE(skinned_mesh);
  }

  // Size, ground contact and triangle count, from the meshes at rest.
  const auto world = world_matrices(model);
  // The box starts inside out, so the first corner sets both ends.
  glm::vec3 lo(1e30f), hi(-1e30f);
  size_t triangles = 0;
  for (const auto& [index, m] : world) {
    const auto& node = model.nodes[index];
    if (node.mesh < 0) continue;
    // glTF ignores the node transform of a skinned mesh, since the joints place it. Its stored
    // positions are therefore measured unmoved, in the bind pose.
    const glm::mat4 xf = node.skin >= 0 ? glm::mat4(1.0f) : m;
    for (const auto& prim : model.meshes[node.mesh].primitives) {
      const auto& pos = model.accessors[prim.attributes.at("POSITION")];
      ASSERT_EQ(pos.minValues.size(), 3u);
      for (int corner = 0; corner < 8; ++corner) {
        // The three bits of corner choose the maximum or minimum on x, y and z: corner 5 is binary
        // 101, so max x, min y, max z. All eight are needed because a rotated box can have its
        // world extremes at any of them.
        const glm::vec3 c(corner & 1 ? pos.maxValues[0] : pos.minValues[0],
                          corner & 2 ? pos.maxValues[1] : pos.minValues[1],
                          corner & 4 ? pos.maxValues[2] : pos.minValues[2]);
        const glm::vec3 w = glm::vec3(xf * glm::vec4(c, 1.0f));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
      }
      // Three indices make a triangle, or three positions when the primitive has no indices. A
      // mesh used by two nodes counts twice, as it is drawn twice.
      triangles += (prim.indices >= 0 ? model.accessors[prim.indices].count : pos.count) / 3;
    }
  }
  EXPECT_GE(triangles, static_cast<size_t>(row.min_triangles));
  EXPECT_LE(triangles, static_cast<size_t>(row.max_triangles));
  EXPECT_GE(hi.y - lo.y, row.min_height);
  EXPECT_LE(hi.y - lo.y, row.max_height);
  if (row.centred) {
    EXPECT_LT(std::abs((0.5f * (lo.y + hi.y))), 0.05f * (hi.y - lo.y)) << "centred on its origin";
  } else {
    EXPECT_GE(lo.y, row.lowest) << "stands on its origin";
    EXPECT_LE(lo.y, 0.02f) << "reaches down to its origin";
  }

  if (row.facing != assetgen::Facing::None) {
    const auto it = std::find_if(model.nodes.begin(), model.nodes.end(),
                                 [&](const auto& n) { return n.name == row.front_node; });
    ASSERT_NE(it, model.nodes.end());
    // The iterator's distance from the start is the node index that keys the world map, and column
    // 3 of the matrix is the node's position.
    const float z = world.at(static_cast<int>(it - model.nodes.begin()))[3].z;
    if (row.facing == assetgen::Facing::PlusZ)
      EXPECT_GT(z, 0.05f) << row.front_node << " is in front";
    else
      EXPECT_LT(z, -0.05f) << row.front_node << " is in front";
  }
}

// googletest allows only letters, digits and underscores in the name.
// "assets/models/IronPickaxe.glb" becomes "models_IronPickaxe_glb"; keeping folder and extension
// sets apart files that share a stem.
std::string test_name(const ::testing::TestParamInfo<AssetSpec>& info) {
  std::string s = info.param.path.substr(info.param.path.find('/') + 1);
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(GeneratedData, AssetFile,
                         ::testing::ValuesIn(assetgen::build_asset_table()), test_name);

// The hand socket carries the held tool; the player hides the character's own props.
TEST(CharacterModels, HandSocketSitsAtTheRightHand) {
  for (const auto& id : assetgen::character_ids()) {
    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string err, warn;
    const fs::path path = kDataRoot / ("assets/models/characters/" + id + ".glb");
    ASSERT_TRUE(loader.LoadBinaryFromFile(&model, &err, &warn, path.string())) << err;
    int slot = -1, hand = -1;
    for (size_t i = 0; i < model.nodes.size(); ++i) {
      if (model.nodes[i].name == "handslot.r") slot = static_cast<int>(i);
      if (model.nodes[i].name == "hand.r") hand = static_cast<int>(i);
    }
    ASSERT_GE(slot, 0);
    ASSERT_GE(hand, 0);
    const auto& kids = model.nodes[hand].children;
    // The socket must be a direct child of the hand, since a node further off would not be certain
    // to follow the hand joint alone.
    EXPECT_NE(std::find(kids.begin(), kids.end(), slot), kids.end()) << id;
    const auto world = world_matrices(model);
    // Facing +z, the character's right hand is on the -x side, below the shoulders.
    const glm::vec3 at(world.at(slot)[3]);
    EXPECT_LT(at.x, -0.2f) << id;
    EXPECT_GT(at.y, 1.0f) << id;
    EXPECT_LT(at.y, 2.2f) << id;
    // The Sword prop hangs under that socket.
    bool sword_in_hand = false;
    for (int c : model.nodes[slot].children)
      if (model.nodes[c].name.find("Sword") != std::string::npos) sword_in_hand = true;
    EXPECT_TRUE(sword_in_hand) << id;
  }
}

TEST(AssetGenerator, RepeatsItselfByteForByte) {
  testing_support::TempDir dir("vellmora-assetgen");
  // Both paths are quoted so that folders with spaces reach the shell as single arguments.
  const std::string cmd = std::string("\"") + VELLMORA_ASSETGEN_BIN + "\" --out \"" + dir.str() +
                          "\" > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The build ran the same generator into the data root; the two runs must agree exactly,
  // and this run writes nothing beyond the table.
  std::set<std::string> expected;
  for (const auto& row : assetgen::build_asset_table()) {
    expected.insert(row.path);
    const std::string a = read_all(dir.path() / row.path), b = read_all(kDataRoot / row.path);
    // Two unreadable files would both come back empty and compare equal, so emptiness is ruled out
    // first.
    ASSERT_FALSE(a.empty()) << row.path;
    // Comparing to a bool keeps a mismatch from printing whole binary files into the log.
    EXPECT_TRUE(a == b) << row.path << " differs between runs";
  }
  std::set<std::string> written;
  // Paths are made relative and written with forward slashes, the form the table uses.
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    if (e.is_regular_file()) written.insert(fs::relative(e.path(), dir.path()).generic_string());
  // Comparing the sets catches both directions: a table row that was not written and a file that
  // no row names.
  EXPECT_EQ(written, expected);
}

TEST(AssetGenerator, RefusesToRunWithoutAnOutputFolder) {
  // Standard error is sent away too, so the expected complaint does not clutter the test log; only
  // the exit status matters.
  const std::string cmd = std::string("\"") + VELLMORA_ASSETGEN_BIN + "\" > /dev/null 2>&1";
  EXPECT_NE(std::system(cmd.c_str()), 0);
}

}  // namespace
