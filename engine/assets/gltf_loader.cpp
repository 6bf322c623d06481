/*
 * Turns a glTF file into a Node3D tree with meshes, materials, skeletons and animations. load_gltf
 * reads the file and lets tinygltf parse it, with decode_image handling the pictures; a Builder
 * then walks the parsed model once and makes the nodes. Builder's steps depend on each other:
 * parents are settled before joints are grouped into skeletons, skeletons exist before their
 * joints are visited, and names are final before any path is made from them. instantiate_model
 * sits on top, keeping one loaded prototype per resolved path and handing out duplicates.
 */
#include "engine/assets/gltf_loader.h"

// The system's tinygltf library (libtinygltf) carries the compiled loader; only its
// declarations are included here.
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment3d.h"
#include "engine/anim/skeleton3d.h"
#include "engine/assets/asset_paths.h"
#include "engine/render/image_io.h"
#include "engine/render/mesh_instance3d.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using tinygltf::Model;

// Limits against hostile or corrupt files.
constexpr std::size_t kMaxFileBytes = 512u << 20;
// Cap on the elements of one accessor, 16,777,216. read_accessor tests it before any
// multiplication with the count.
constexpr std::size_t kMaxElements = 1u << 24;
// At 1,048,576 elements, the largest case of 16 components as doubles still takes 128 MiB, though
// the file need hold no data for it.
constexpr std::size_t kMaxZeroElements = 1u << 20;

// Image callback for tinygltf. Returning false would make the whole parse fail, so a failed decode
// is reported through `warn` and marked by a zero size, which Builder::texture later treats as no
// texture.
bool decode_image(tinygltf::Image* image, const int /*index*/, std::string* /*err*/, std::string* warn,
                  int /*req_w*/, int /*req_h*/, const unsigned char* bytes, int size, void* /*user*/) {
  std::string why;
  Image img = load_image_from_memory(bytes, size > 0 ? static_cast<std::size_t>(size) : 0, &why);
  if (img.empty()) {
    // A broken texture leaves the material untextured; the model still loads.
    if (warn) *warn += "image \"" + image->name + "\" not decoded: " + why + "\n";
    image->width = image->height = 0;
    image->image.clear();
    return true;
  }
  // These fields must agree with the check in Builder::texture, which accepts only four 8-bit
  // components and exactly width * height * 4 bytes.
  image->width = img.width();
  image->height = img.height();
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image = std::move(img.data());
  return true;
}

float srgb_from_linear(double c) {
  c = std::clamp(c, 0.0, 1.0);
  return static_cast<float>(c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055);
}

// Names are path parts: no '/', and never "." or "..".
std::string clean_name(std::string s) {
  // A slash would split one name into two parts in the paths path_between makes, so "arm/left"
  // becomes "arm_left". An empty name stays empty; callers choose their fallback before or after
  // this.
  std::replace(s.begin(), s.end(), '/', '_');
  if (s == "." || s == "..") s = "_";
  return s;
}

// Reads an accessor as doubles (normalised integers mapped to 0..1 or -1..1), with
// every offset checked against the buffer. `comps` gets the components per element.
bool read_accessor(const Model& m, int index, std::vector<double>& out, int& comps) {
  // On a false return the contents of `out` and `comps` carry no meaning. An index of -1, which
  // stands for an absent attribute, ends here as false too, so callers need no test of their own.
  out.clear();
  comps = 0;
  if (index < 0 || index >= static_cast<int>(m.accessors.size())) return false;
  const auto& a = m.accessors[static_cast<std::size_t>(index)];
  comps = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
  const int csize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
  // Sparse accessors are refused as a whole, even when they have a base buffer view; the caller
  // then treats the data as absent.
  if (comps <= 0 || csize <= 0 || a.count > kMaxElements || a.sparse.isSparse) return false;
  const std::size_t count = a.count;
  if (a.bufferView < 0) {
    // All zeros by definition; nothing backs the count, so keep it modest.
    if (count > kMaxZeroElements) return false;
    out.assign(count * static_cast<std::size_t>(comps), 0.0);
    return true;
  }
  if (a.bufferView >= static_cast<int>(m.bufferViews.size())) return false;
  const auto& v = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
  if (v.buffer < 0 || v.buffer >= static_cast<int>(m.buffers.size())) return false;
  const auto& buf = m.buffers[static_cast<std::size_t>(v.buffer)].data;
  const std::size_t elem = static_cast<std::size_t>(comps) * static_cast<std::size_t>(csize);
  // A stride of 0 means the elements are tightly packed. An interleaved view gives a larger one,
  // for example 32 bytes between positions of 12 bytes each.
  const std::size_t stride = v.byteStride ? v.byteStride : elem;
  // Written as a subtraction after the first comparison so that offset + length is never computed
  // and cannot wrap around. The accessor's own offset is tested the same way below.
  if (v.byteOffset > buf.size() || v.byteLength > buf.size() - v.byteOffset) return false;
  if (count == 0) return true;  // `out` stays empty
  if (a.byteOffset > v.byteLength || stride < elem) return false;
  // The last element needs only its own bytes, not a full stride. Three elements of 12 bytes at
  // stride 16 need 2 * 16 + 12 = 44 bytes, not 48.
  const std::size_t need = (count - 1) * stride + elem;
  if (need > v.byteLength - a.byteOffset) return false;
  out.assign(count * static_cast<std::size_t>(comps), 0.0);
  const unsigned char* base = buf.data() + v.byteOffset + a.byteOffset;
  const bool norm = a.normalized;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* p = base + i * stride;
    for (int c = 0; c < comps; ++c) {
      const unsigned char* q = p + static_cast<std::size_t>(c) * static_cast<std::size_t>(csize);
      double val = 0.0;
      switch (a.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
          float f;
          // Copied rather than read through a cast pointer, since an offset from the file need not
          // be aligned for the type. NaN and infinity become 0 so they do not spread into
          // positions or transforms.
          std::memcpy(&f, q, 4);
          val = std::isfinite(f) ? f : 0.0;
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: val = norm ? *q / 255.0 : *q; break;
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
          auto s = static_cast<std::int8_t>(*q);
          // Signed types have one more negative value than positive: -128 / 127 is about -1.008,
          // so it is clamped to -1. The 16-bit case below does the same for -32768.
          val = norm ? std::max(s / 127.0, -1.0) : s;
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
          std::uint16_t u;
          std::memcpy(&u, q, 2);
          val = norm ? u / 65535.0 : u;
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
          std::int16_t s;
          std::memcpy(&s, q, 2);
          val = norm ? std::max(s / 32767.0, -1.0) : s;
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
          std::uint32_t u;
          std::memcpy(&u, q, 4);
          val = u;
          break;
        }
        default: return false;
      }
      out[i * static_cast<std::size_t>(comps) + static_cast<std::size_t>(c)] = val;
    }
  }
  return true;
}

// Scaling the columns of the rotation gives rotation * scale: a point is scaled along the node's
// own axes first, then rotated, then moved by `t`.
Transform3D trs_transform(const Vec3& t, const Quat& r, const Vec3& s) {
  Mat3 b = glm::mat3_cast(r);
  b[0] *= s.x;
  b[1] *= s.y;
  b[2] *= s.z;
  return {b, t};
}

// glTF matrices are column-major, like glm's.
Mat4 mat4_from(const double* v) {
  Mat4 m(1.0f);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m[c][r] = static_cast<float>(v[c * 4 + r]);
  return m;
}

// Local transform of a node. A full matrix takes precedence over separate translation, rotation
// and scale; a part that is missing or has the wrong number of values keeps its identity value.
Transform3D node_transform(const tinygltf::Node& n) {
  if (n.matrix.size() == 16) return Transform3D::from_mat4(mat4_from(n.matrix.data()));
  Vec3 t(0.0f), s(1.0f);
  Quat q(1, 0, 0, 0);
  if (n.translation.size() == 3) t = Vec3(n.translation[0], n.translation[1], n.translation[2]);
  if (n.rotation.size() == 4) {
    // glTF stores a quaternion as x, y, z, w, while this constructor takes w first, hence index 3
    // in front. The result is normalised, and one of almost zero length becomes the identity
    // instead of being divided by zero.
    q = Quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]), static_cast<float>(n.rotation[1]),
             static_cast<float>(n.rotation[2]));
    float l = glm::length(q);
    q = l > 1e-8f ? q / l : Quat(1, 0, 0, 0);
  }
  if (n.scale.size() == 3) s = Vec3(n.scale[0], n.scale[1], n.scale[2]);
  return trs_transform(t, q, s);
}

// Builds one tree from one parsed model; build() is meant to run once per object. It keeps a
// reference to the model, which must outlive it. The raw node pointers it stores belong to the
// tree under construction, and they stay usable because nodes are only added, never removed, while
// it works.
class Builder {
public:
  Builder(const Model& m, std::string root_name) : m_(m), root_name_(std::move(root_name)) {}
  std::unique_ptr<Node3D> build();

private:
  // One skeleton to be made, for one skin or for several whose bones overlap. `skeleton` stays
  // null until make_skeletons_under has run for the group, and doubles as the mark that it is
  // done.
  struct Group {
    std::set<int> joints;
    std::vector<int> bones;  // node indices, parents first
    int skeleton_parent = -1;  // node index, -1: the model root
    Skeleton3D* skeleton = nullptr;
  };

  void find_parents();
  void find_skeletons();
  void make_skeletons_under(int node_index, Node* parent);
  void build_node(int index, Node* parent, int depth);
  std::shared_ptr<Mesh> mesh(int index);
  std::shared_ptr<Material> material(int index, bool vertex_colors);
  std::shared_ptr<Texture> texture(int index, bool srgb);
  std::shared_ptr<Skin> skin(int index);
  void build_animations(Node3D* root);

  const Model& m_;
  std::string root_name_;
  std::vector<int> parent_;
  std::vector<Group> groups_;
  std::vector<int> bone_group_;  // node index -> group, -1 when not a bone
  // Filled by make_skeletons_under; until then, and for nodes that are not bones, it holds -1.
  // skin() and build_animations read it, so they must run after the skeletons are made.
  std::vector<int> bone_index_;  // node index -> bone index in its skeleton
  // Bone node index -> the attachment that stands for it in the tree. Other nodes are found in
  // `nodes_`, so a built glTF node is in one map or the other.
  std::unordered_map<int, BoneAttachment3D*> attachments_;
  std::unordered_map<int, Node3D*> nodes_;
  std::map<int, std::shared_ptr<Mesh>> meshes_;
  // The flag in the key tells whether the surface has vertex colours. The setting lives on the
  // material, so one glTF material used both ways needs two objects.
  std::map<std::pair<int, bool>, std::shared_ptr<Material>> materials_;
  // The flag in the key is sRGB: an image used both as colour and as normal map gets two Texture
  // objects with different settings.
  std::map<std::pair<int, bool>, std::shared_ptr<Texture>> textures_;
  std::map<int, std::shared_ptr<Skin>> skins_;
  std::vector<std::pair<MeshInstance3D*, int>> skinned_;  // instance, glTF skin
};

// Derives each node's parent from the child lists. The first node to list a child keeps it; later
// claims, self references and indices out of range are ignored. Everything after this trusts
// `parent_` rather than the child lists, so the hierarchy has one parent per node and no loops.
void Builder::find_parents() {
  parent_.assign(m_.nodes.size(), -1);
  for (std::size_t i = 0; i < m_.nodes.size(); ++i)
    for (int c : m_.nodes[i].children)
      if (c >= 0 && c < static_cast<int>(m_.nodes.size()) && parent_[static_cast<std::size_t>(c)] < 0 &&
          c != static_cast<int>(i))
        parent_[static_cast<std::size_t>(c)] = static_cast<int>(i);
  // Break any cycle a corrupt file may hold.
  for (std::size_t i = 0; i < parent_.size(); ++i) {
    // A chain of ancestors without a loop is shorter than the node count, so more steps than nodes
    // proves a loop. For A -> B -> A, cutting A's parent makes A a root with B below it, and B's
    // own walk then ends normally.
    std::size_t steps = 0;
    for (int p = parent_[i]; p >= 0; p = parent_[static_cast<std::size_t>(p)])
      if (++steps > parent_.size()) {
        parent_[i] = -1;
        break;
      }
  }
}

// Decides which nodes become bones and which skeleton they go to, filling `groups_` and
// `bone_group_`. No scene node is made here. Skins without a valid joint are dropped and form no
// group.
void Builder::find_skeletons() {
  const int n = static_cast<int>(m_.nodes.size());
  bone_group_.assign(m_.nodes.size(), -1);
  bone_index_.assign(m_.nodes.size(), -1);
  std::vector<std::set<int>> sets;
  for (const auto& s : m_.skins) {
    std::set<int> j;
    for (int k : s.joints)
      if (k >= 0 && k < n) j.insert(k);
    if (j.empty()) continue;
    sets.push_back(std::move(j));
  }
  // Path from the topmost ancestor down to `k`, including `k`. It ends only because find_parents
  // has removed loops.
  auto chain = [&](int k) {
    std::vector<int> c;
    for (int p = k; p >= 0; p = parent_[static_cast<std::size_t>(p)]) c.push_back(p);
    std::reverse(c.begin(), c.end());
    return c;
  };
  // The bones of a joint set: every joint and every node between a joint and the
  // joints' deepest common ancestor (that ancestor too when it is a joint itself).
  // `skeleton_parent` gets the node the Skeleton3D goes under.
  auto expand = [&](const std::set<int>& joints, int& skeleton_parent) {
    // Starts with one joint's whole chain and trims it to the prefix shared with each other joint;
    // its last entry is the deepest common ancestor. With chains 0-1-2-3 and 0-1-2-4 the prefix is
    // 0-1-2: bones are 3 and 4, and the skeleton goes under node 2. If node 2 were a joint as
    // well, it would be a bone and the skeleton would go under node 1.
    std::vector<int> common = chain(*joints.begin());
    for (int k : joints) {
      auto c = chain(k);
      std::size_t i = 0;
      while (i < common.size() && i < c.size() && common[i] == c[i]) ++i;
      common.resize(i);
    }
    // Joints under different roots share no prefix, which gives -1: every ancestor up to the roots
    // becomes a bone and the skeleton goes under the model root.
    const int lca = common.empty() ? -1 : common.back();
    const bool lca_is_joint = lca >= 0 && joints.count(lca);
    std::set<int> bones;
    for (int k : joints)
      for (int p = k; p >= 0 && p != lca; p = parent_[static_cast<std::size_t>(p)]) bones.insert(p);
    if (lca_is_joint) bones.insert(lca);
    skeleton_parent = lca_is_joint ? parent_[static_cast<std::size_t>(lca)] : lca;
    return bones;
  };
  auto overlap = [](const std::set<int>& a, const std::set<int>& b) {
    return std::any_of(b.begin(), b.end(), [&](int k) { return a.count(k) != 0; });
  };
  // Skins whose bones overlap drive one skeleton.
  std::vector<std::set<int>> bone_sets;
  std::vector<int> skeleton_parents;
  // Joint sets are expanded again after each merge, because a joined set can have a higher common
  // ancestor and so gain bones that now touch a third set. Each merge removes one set, so the loop
  // ends, and the last round leaves `bone_sets` and `skeleton_parents` matching `sets` index by
  // index.
  for (bool merged = true; merged;) {
    merged = false;
    bone_sets.clear();
    skeleton_parents.clear();
    for (auto& j : sets) {
      int sp = -1;
      bone_sets.push_back(expand(j, sp));
      skeleton_parents.push_back(sp);
    }
    for (std::size_t a = 0; a < sets.size() && !merged; ++a)
      for (std::size_t b = a + 1; b < sets.size() && !merged; ++b)
        if (overlap(bone_sets[a], bone_sets[b])) {
          sets[a].insert(sets[b].begin(), sets[b].end());
          sets.erase(sets.begin() + static_cast<long>(b));
          merged = true;
        }
  }
  for (std::size_t gi = 0; gi < sets.size(); ++gi) {
    Group g;
    g.joints = sets[gi];
    g.skeleton_parent = skeleton_parents[gi];
    for (int b : bone_sets[gi]) bone_group_[static_cast<std::size_t>(b)] = static_cast<int>(gi);
    groups_.push_back(std::move(g));
  }
  // Bones in depth-first order from the roots, so parents come before children.
  std::vector<int> order;
  // An explicit stack, so deep hierarchies use no call stack here. Roots and children are pushed
  // in reverse, so they are popped in file order.
  std::vector<int> stack;
  for (int i = n - 1; i >= 0; --i)
    if (parent_[static_cast<std::size_t>(i)] < 0) stack.push_back(i);
  std::vector<char> seen(m_.nodes.size(), 0);
  while (!stack.empty()) {
    int k = stack.back();
    stack.pop_back();
    if (seen[static_cast<std::size_t>(k)]) continue;
    seen[static_cast<std::size_t>(k)] = 1;
    order.push_back(k);
    const auto& ch = m_.nodes[static_cast<std::size_t>(k)].children;
    for (auto it = ch.rbegin(); it != ch.rend(); ++it)
      if (*it >= 0 && *it < n && parent_[static_cast<std::size_t>(*it)] == k) stack.push_back(*it);
  }
  for (int k : order)
    if (int g = bone_group_[static_cast<std::size_t>(k)]; g >= 0) groups_[static_cast<std::size_t>(g)].bones.push_back(k);
}

// Makes every pending skeleton that belongs under `node_index` (-1 for the model root), with one
// bone and one BoneAttachment3D per joint node. It must run before the children of that node are
// built, since build_node finds joints through `attachments_`. Groups already made are skipped, so
// repeated calls are harmless.
void Builder::make_skeletons_under(int node_index, Node* parent) {
  for (std::size_t gi = 0; gi < groups_.size(); ++gi) {
    Group& g = groups_[gi];
    if (g.skeleton_parent != node_index || g.skeleton) continue;
    auto* sk = static_cast<Skeleton3D*>(parent->add_child(std::make_unique<Skeleton3D>("Skeleton3D")));
    g.skeleton = sk;
    std::set<std::string> used;
    for (int k : g.bones) {
      const auto& node = m_.nodes[static_cast<std::size_t>(k)];
      std::string base = clean_name(node.name.empty() ? "bone_" + std::to_string(k) : node.name);
      std::string name = base;
      // Bones are found by name, so names must be unique within the skeleton: a second and third
      // "arm" become "arm2" and "arm3".
      for (int suffix = 2; used.count(name); ++suffix) name = base + std::to_string(suffix);
      used.insert(name);
      // A parent outside this group makes the bone a root bone. Inside the group its index is
      // already known, because `g.bones` lists parents first.
      const int p = parent_[static_cast<std::size_t>(k)];
      const int parent_bone =
          p >= 0 && bone_group_[static_cast<std::size_t>(p)] == static_cast<int>(gi) ? bone_index_[static_cast<std::size_t>(p)] : -1;
      bone_index_[static_cast<std::size_t>(k)] = sk->add_bone(name, parent_bone, node_transform(node));
      auto* att = static_cast<BoneAttachment3D*>(sk->add_child(std::make_unique<BoneAttachment3D>(name)));
      att->set_bone_name(name);
      attachments_[k] = att;
    }
    update_bone_attachments(*sk);
  }
}

// Builds one glTF node under `parent` and then its children. A bone makes no node of its own, as
// its attachment already exists; any other node becomes a MeshInstance3D or a plain Node3D. Both
// branches make the skeletons that hang below before going deeper.
void Builder::build_node(int index, Node* parent, int depth) {
  if (depth > 256) return;  // absurd nesting: stop rather than overflow the stack
  const auto& node = m_.nodes[static_cast<std::size_t>(index)];
  const int group = bone_group_[static_cast<std::size_t>(index)];
  Node* children_parent = nullptr;
  const bool has_mesh = node.mesh >= 0 && node.mesh < static_cast<int>(m_.meshes.size());
  if (group >= 0) {
    // A joint: its skeleton's attachment stands for it; a mesh it carries hangs there.
    auto it = attachments_.find(index);
    // Without an attachment there is nothing to hang the children on, so the whole branch is left
    // out.
    if (it == attachments_.end()) return;
    children_parent = it->second;
    make_skeletons_under(index, children_parent);
    if (has_mesh) {
      const auto& gm = m_.meshes[static_cast<std::size_t>(node.mesh)];
      auto mi = std::make_unique<MeshInstance3D>(clean_name(gm.name.empty() ? node.name + "_mesh" : gm.name));
      mi->mesh = mesh(node.mesh);
      children_parent->add_child(std::move(mi));
    }
  } else {
    std::unique_ptr<Node3D> made;
    if (has_mesh) {
      const auto& gm = m_.meshes[static_cast<std::size_t>(node.mesh)];
      std::string name = !node.name.empty() ? node.name : !gm.name.empty() ? gm.name : "MeshInstance3D";
      auto mi = std::make_unique<MeshInstance3D>(clean_name(name));
      mi->mesh = mesh(node.mesh);
      // Skins are bound once every skeleton exists (a skinned node may come first).
      if (node.skin >= 0 && node.skin < static_cast<int>(m_.skins.size())) skinned_.push_back({mi.get(), node.skin});
      made = std::move(mi);
    } else {
      made = std::make_unique<Node3D>(clean_name(node.name.empty() ? "Node" + std::to_string(index) : node.name));
    }
    made->set_transform(node_transform(node));
    auto* n3 = static_cast<Node3D*>(parent->add_child(std::move(made)));
    // Lets build_animations find the node. Nodes that are never built are missing here, and their
    // channels are skipped.
    nodes_[index] = n3;
    make_skeletons_under(index, n3);
    children_parent = n3;
  }
  // Follows only the links find_parents kept. A child claimed by two nodes is built under the
  // first, and a link cut from a loop is not followed again.
  for (int c : node.children)
    if (c >= 0 && c < static_cast<int>(m_.nodes.size()) && parent_[static_cast<std::size_t>(c)] == index)
      build_node(c, children_parent, depth + 1);
}

// Returns null for a missing or undecoded image, which leaves that slot of the material empty. The
// null is cached as well.
std::shared_ptr<Texture> Builder::texture(int index, bool srgb) {
  if (index < 0 || index >= static_cast<int>(m_.textures.size())) return nullptr;
  auto key = std::make_pair(index, srgb);
  if (auto it = textures_.find(key); it != textures_.end()) return it->second;
  std::shared_ptr<Texture> tex;
  const auto& t = m_.textures[static_cast<std::size_t>(index)];
  if (t.source >= 0 && t.source < static_cast<int>(m_.images.size())) {
    const auto& img = m_.images[static_cast<std::size_t>(t.source)];
    if (img.width > 0 && img.height > 0 && img.component == 4 && img.bits == 8 &&
        img.image.size() == static_cast<std::size_t>(img.width) * img.height * 4) {
      Image im;
      im.assign(img.width, img.height, img.image);
      tex = Texture::from_image(std::move(im));
      tex->name = img.name.empty() ? img.uri : img.name;
      tex->srgb = srgb;
      if (t.sampler >= 0 && t.sampler < static_cast<int>(m_.samplers.size())) {
        const auto& s = m_.samplers[static_cast<std::size_t>(t.sampler)];
        if (s.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST) tex->filter = Texture::Filter::Nearest;
        // The texture has one repeat flag for both directions, so repeating in either one turns it
        // on. A texture without a sampler keeps the defaults of Texture.
        tex->repeat = s.wrapS == TINYGLTF_TEXTURE_WRAP_REPEAT || s.wrapT == TINYGLTF_TEXTURE_WRAP_REPEAT;
      }
    }
  }
  textures_[key] = tex;
  return tex;
}

// An index out of range, such as the -1 of a primitive with no material, still yields a plain
// StandardMaterial, so every surface gets one. Only the colour parts go through srgb_from_linear;
// alpha, metallic and roughness are just clamped to 0..1.
std::shared_ptr<Material> Builder::material(int index, bool vertex_colors) {
  auto key = std::make_pair(index, vertex_colors);
  if (auto it = materials_.find(key); it != materials_.end()) return it->second;
  auto mat = std::make_shared<StandardMaterial>();
  if (index >= 0 && index < static_cast<int>(m_.materials.size())) {
    const auto& gm = m_.materials[static_cast<std::size_t>(index)];
    mat->name = gm.name;
    const auto& pbr = gm.pbrMetallicRoughness;
    if (pbr.baseColorFactor.size() == 4)
      mat->albedo = Color(srgb_from_linear(pbr.baseColorFactor[0]), srgb_from_linear(pbr.baseColorFactor[1]),
                          srgb_from_linear(pbr.baseColorFactor[2]),
                          static_cast<float>(std::clamp(pbr.baseColorFactor[3], 0.0, 1.0)));
    mat->albedo_texture = texture(pbr.baseColorTexture.index, true);
    mat->metallic = static_cast<float>(std::clamp(pbr.metallicFactor, 0.0, 1.0));
    mat->roughness = static_cast<float>(std::clamp(pbr.roughnessFactor, 0.0, 1.0));
    mat->normal_texture = texture(gm.normalTexture.index, false);
    if (mat->normal_texture) mat->normal_strength = static_cast<float>(gm.normalTexture.scale);
    // A black emissive factor means no emission, so the feature stays off. The strength extension
    // is read only inside this branch and limited to 0..1000.
    if (gm.emissiveFactor.size() == 3 &&
        (gm.emissiveFactor[0] > 0.0 || gm.emissiveFactor[1] > 0.0 || gm.emissiveFactor[2] > 0.0)) {
      mat->emission_enabled = true;
      mat->emission = Color(srgb_from_linear(gm.emissiveFactor[0]), srgb_from_linear(gm.emissiveFactor[1]),
                            srgb_from_linear(gm.emissiveFactor[2]), 1.0f);
      if (auto it = gm.extensions.find("KHR_materials_emissive_strength"); it != gm.extensions.end())
        if (it->second.Has("emissiveStrength") && it->second.Get("emissiveStrength").IsNumber())
          mat->emission_energy =
              static_cast<float>(std::clamp(it->second.Get("emissiveStrength").GetNumberAsDouble(), 0.0, 1000.0));
    }
    // No alpha-scissor in the material: masked surfaces are blended instead.
    if (gm.alphaMode == "BLEND" || gm.alphaMode == "MASK") mat->blend = Material::Blend::Alpha;
    if (gm.doubleSided) mat->cull = Material::Cull::Disabled;
    if (auto it = gm.extensions.find("KHR_materials_unlit"); it != gm.extensions.end()) mat->unshaded = true;
  }
  mat->vertex_color_as_albedo = vertex_colors;
  materials_[key] = mat;
  return mat;
}

// Maps a glTF skin onto the bones of its skeleton. Results are cached, so a call before the
// skeletons exist would keep -1 for every joint.
std::shared_ptr<Skin> Builder::skin(int index) {
  if (auto it = skins_.find(index); it != skins_.end()) return it->second;
  const auto& gs = m_.skins[static_cast<std::size_t>(index)];
  auto s = std::make_shared<Skin>();
  std::vector<double> ibm;
  int comps = 0;
  const bool have_ibm = gs.inverseBindMatrices >= 0 && read_accessor(m_, gs.inverseBindMatrices, ibm, comps) && comps == 16;
  for (std::size_t j = 0; j < gs.joints.size(); ++j) {
    const int k = gs.joints[j];
    const bool valid = k >= 0 && k < static_cast<int>(m_.nodes.size());
    // Vertex joint numbers are positions in this list, so an invalid joint keeps its slot with
    // bone -1; leaving it out would shift all later joints. A missing or too short matrix list
    // gives the identity for the joints it does not cover.
    s->joint_bones.push_back(valid ? bone_index_[static_cast<std::size_t>(k)] : -1);
    s->inverse_binds.push_back(have_ibm && (j + 1) * 16 <= ibm.size() ? mat4_from(&ibm[j * 16]) : Mat4(1.0f));
  }
  skins_[index] = s;
  return s;
}

// Converts a glTF mesh, one surface per usable primitive, and shares the result between all nodes
// that refer to it. A primitive with bad positions or indices is skipped on its own; the others
// remain.
std::shared_ptr<Mesh> Builder::mesh(int index) {
  if (auto it = meshes_.find(index); it != meshes_.end()) return it->second;
  const auto& gm = m_.meshes[static_cast<std::size_t>(index)];
  auto mesh = std::make_shared<Mesh>();
  mesh->name = gm.name;
  for (const auto& prim : gm.primitives) {
    Surface s;
    int mode = prim.mode < 0 ? TINYGLTF_MODE_TRIANGLES : prim.mode;
    if (mode == TINYGLTF_MODE_LINE)
      s.primitive = Surface::Primitive::Lines;
    else if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN)
      continue;  // points, line loops and strips are not drawn
    auto attr = [&](const char* name) {
      auto it = prim.attributes.find(name);
      return it == prim.attributes.end() ? -1 : it->second;
    };
    std::vector<double> d;
    int comps = 0;
    if (!read_accessor(m_, attr("POSITION"), d, comps) || comps != 3 || d.empty()) continue;
    // The position count sets the size of the surface. Each optional attribute is taken only if it
    // has exactly this many elements, otherwise it stays empty. `d` is reused, so each attribute
    // is copied out before the next read.
    const std::size_t n = d.size() / 3;
    s.positions.resize(n);
    for (std::size_t i = 0; i < n; ++i) s.positions[i] = Vec3(d[i * 3], d[i * 3 + 1], d[i * 3 + 2]);
    if (read_accessor(m_, attr("NORMAL"), d, comps) && comps == 3 && d.size() == n * 3) {
      s.normals.resize(n);
      for (std::size_t i = 0; i < n; ++i) s.normals[i] = Vec3(d[i * 3], d[i * 3 + 1], d[i * 3 + 2]);
    }
    if (read_accessor(m_, attr("TEXCOORD_0"), d, comps) && comps == 2 && d.size() == n * 2) {
      s.uvs.resize(n);
      for (std::size_t i = 0; i < n; ++i) s.uvs[i] = Vec2(d[i * 2], d[i * 2 + 1]);
    }
    if (read_accessor(m_, attr("COLOR_0"), d, comps) && (comps == 3 || comps == 4) && d.size() == n * static_cast<std::size_t>(comps)) {
      s.colors.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        const double* c = &d[i * static_cast<std::size_t>(comps)];
        s.colors[i] = Vec4(c[0], c[1], c[2], comps == 4 ? c[3] : 1.0);
      }
    }
    std::vector<double> w;
    int wc = 0;
    // Joints and weights are useful only as a pair, so neither is stored unless both are valid.
    if (read_accessor(m_, attr("JOINTS_0"), d, comps) && comps == 4 && d.size() == n * 4 &&
        read_accessor(m_, attr("WEIGHTS_0"), w, wc) && wc == 4 && w.size() == n * 4) {
      s.joints.resize(n);
      s.weights.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        auto j = [&](int k) { return static_cast<std::uint16_t>(std::clamp(d[i * 4 + static_cast<std::size_t>(k)], 0.0, 65535.0)); };
        s.joints[i] = glm::u16vec4(j(0), j(1), j(2), j(3));
        Vec4 wt(w[i * 4], w[i * 4 + 1], w[i * 4 + 2], w[i * 4 + 3]);
        float sum = wt.x + wt.y + wt.z + wt.w;
        // Weights are scaled to add up to 1, so (2, 1, 1, 0) becomes (0.5, 0.25, 0.25, 0). When
        // they add up to almost nothing, the vertex follows its first joint fully.
        s.weights[i] = sum > 1e-6f ? wt / sum : Vec4(1, 0, 0, 0);
      }
    }
    std::vector<std::uint32_t> idx;
    if (prim.indices >= 0) {
      if (!read_accessor(m_, prim.indices, d, comps) || comps != 1) continue;
      idx.reserve(d.size());
      bool ok = true;
      for (double v : d) {
        if (v < 0 || v >= static_cast<double>(n)) {
          ok = false;
          break;
        }
        idx.push_back(static_cast<std::uint32_t>(v));
      }
      if (!ok) continue;  // out-of-range index: the surface is corrupt
    } else if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_LINE) {
      // Strips and fans are about to be expanded through `idx`, so unindexed ones first get the
      // plain sequence 0..n-1. Unindexed triangles and lines keep an empty index list.
      idx.resize(n);
      for (std::size_t i = 0; i < n; ++i) idx[i] = static_cast<std::uint32_t>(i);
    }
    if (mode == TINYGLTF_MODE_TRIANGLE_STRIP || mode == TINYGLTF_MODE_TRIANGLE_FAN) {
      std::vector<std::uint32_t> list;
      // Each index from the third on adds one triangle. For 0, 1, 2, 3 a fan gives (0,1,2) and
      // (0,2,3), a strip (0,1,2) and (2,1,3). Odd strip triangles swap their first two corners,
      // since otherwise every second one would face the other way.
      for (std::size_t i = 2; i < idx.size(); ++i) {
        if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
          list.insert(list.end(), {idx[0], idx[i - 1], idx[i]});
        else if (i % 2 == 0)
          list.insert(list.end(), {idx[i - 2], idx[i - 1], idx[i]});
        else
          list.insert(list.end(), {idx[i - 1], idx[i - 2], idx[i]});
      }
      idx = std::move(list);
    }
    s.indices = std::move(idx);
    s.material = material(prim.material, !s.colors.empty());
    mesh->add_surface(std::move(s));
  }
  meshes_[index] = mesh;
  return mesh;
}

// Climbs from `from` to the nearest common ancestor, then goes down by name. From root/A/Mesh to
// root/B/Skeleton3D this gives "../../B/Skeleton3D"; for the same node it gives ".", and for nodes
// with no common ancestor an empty string.
std::string path_between(const Node* from, const Node* to) {
  // Relative path from `from` to `to` ("..", names).
  std::vector<const Node*> up;
  for (const Node* p = from; p; p = p->parent()) up.push_back(p);
  std::vector<std::string> down;
  const Node* common = nullptr;
  for (const Node* p = to; p; p = p->parent()) {
    if (std::find(up.begin(), up.end(), p) != up.end()) {
      common = p;
      break;
    }
    down.push_back(p->name());
  }
  if (!common) return {};
  std::string out;
  for (const Node* p = from; p != common; p = p->parent()) out += out.empty() ? ".." : "/..";
  for (auto it = down.rbegin(); it != down.rend(); ++it) {
    if (!out.empty()) out += '/';
    out += *it;
  }
  return out.empty() ? "." : out;
}

// Makes sibling names differ at every level, so that a path leads to one node only. Two siblings
// "Arm" become "Arm" and "Arm2"; the first keeps its name.
void make_names_unique(Node* n) {
  std::set<std::string> used;
  for (auto& c : n->children()) {
    std::string base = c->name(), name = base;
    for (int k = 2; used.count(name); ++k) name = base + std::to_string(k);
    used.insert(name);
    if (name != c->name()) c->set_name(name);
    make_names_unique(c.get());
  }
}

// Puts all animations into one AnimationPlayer under the root, with track paths relative to that
// root. A channel that is malformed or aims at a node that was not built is dropped, while the
// rest of its animation is kept.
void Builder::build_animations(Node3D* root) {
  if (m_.animations.empty()) return;
  auto player = std::make_unique<AnimationPlayer>("AnimationPlayer");
  std::set<std::string> used;
  for (std::size_t ai = 0; ai < m_.animations.size(); ++ai) {
    const auto& ga = m_.animations[ai];
    auto anim = std::make_shared<Animation>();
    std::string base = ga.name.empty() ? "Animation" + std::to_string(ai) : ga.name, name = base;
    for (int k = 2; used.count(name); ++k) name = base + std::to_string(k);
    used.insert(name);
    anim->name = name;
    for (const auto& ch : ga.channels) {
      if (ch.sampler < 0 || ch.sampler >= static_cast<int>(ga.samplers.size())) continue;
      if (ch.target_node < 0 || ch.target_node >= static_cast<int>(m_.nodes.size())) continue;
      Animation::TrackType type;
      if (ch.target_path == "translation")
        type = Animation::TrackType::Position;
      else if (ch.target_path == "rotation")
        type = Animation::TrackType::Rotation;
      else if (ch.target_path == "scale")
        type = Animation::TrackType::Scale;
      else
        continue;  // morph weights are not supported
      const auto& smp = ga.samplers[static_cast<std::size_t>(ch.sampler)];
      std::vector<double> times, vals;
      int tc = 0, vc = 0;
      if (!read_accessor(m_, smp.input, times, tc) || tc != 1 || times.empty()) continue;
      if (!read_accessor(m_, smp.output, vals, vc)) continue;
      const int want = type == Animation::TrackType::Rotation ? 4 : 3;
      if (vc != want) continue;
      const bool cubic = smp.interpolation == "CUBICSPLINE";
      // Cubic samplers store three entries per key, and only the middle one is used. A rotation
      // track with 5 cubic keys therefore needs 5 * 3 * 4 = 60 numbers.
      const std::size_t per_key = cubic ? 3 : 1;  // in-tangent, value, out-tangent
      if (vals.size() < times.size() * per_key * static_cast<std::size_t>(want)) continue;

      const int target = ch.target_node;
      std::string path, bone;
      // A bone is animated through its skeleton, so the track gets the skeleton's path plus the
      // bone's name; any other node needs only its own path.
      if (int g = bone_group_[static_cast<std::size_t>(target)]; g >= 0) {
        Skeleton3D* sk = groups_[static_cast<std::size_t>(g)].skeleton;
        if (!sk) continue;
        path = path_between(root, sk);
        bone = sk->bone(bone_index_[static_cast<std::size_t>(target)]).name;
      } else {
        auto it = nodes_.find(target);
        if (it == nodes_.end()) continue;
        path = path_between(root, it->second);
      }
      const Animation::TrackId track = anim->add_track(type, path, bone);
      if (smp.interpolation == "STEP") anim->track(track).interpolation = Animation::Interpolation::Step;
      float last = -1.0f;
      for (std::size_t k = 0; k < times.size(); ++k) {
        const float t = static_cast<float>(times[k]);
        // Keys out of order or with a time that is not finite are dropped one by one; equal times
        // are kept.
        if (!std::isfinite(t) || t < last) continue;  // keys must move forward in time
        last = t;
        // Start of key `k`, stepping over the in-tangent when cubic. Key 2 of a cubic rotation
        // begins at (2 * 3 + 1) * 4 = 28.
        const double* v = &vals[(k * per_key + (cubic ? 1 : 0)) * static_cast<std::size_t>(want)];
        if (type == Animation::TrackType::Rotation) {
          Quat q(static_cast<float>(v[3]), static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
          float l = glm::length(q);
          anim->add_rotation_key(track, t, l > 1e-8f ? q / l : Quat(1, 0, 0, 0));
        } else {
          // Reached for scale tracks too: both kinds hold a Vec3, and the track's type tells them
          // apart.
          anim->add_position_key(track, t, Vec3(v[0], v[1], v[2]));
        }
      }
    }
    player->add_animation(name, anim);
  }
  root->add_child(std::move(player));
}

// Runs the steps in the order their data needs. Skeletons directly under the root come before the
// nodes, names are made unique before paths are taken, and skins and animations come last because
// they refer to finished nodes and bones.
std::unique_ptr<Node3D> Builder::build() {
  auto root = std::make_unique<Node3D>(root_name_);
  find_parents();
  find_skeletons();
  make_skeletons_under(-1, root.get());
  std::vector<int> roots;
  // Picks the file's default scene if valid, otherwise the first scene, or -1 when there are none;
  // then every node without a parent is a root.
  const int scene = m_.defaultScene >= 0 && m_.defaultScene < static_cast<int>(m_.scenes.size()) ? m_.defaultScene
                    : m_.scenes.empty()                                                            ? -1
                                                                                                   : 0;
  if (scene >= 0) {
    for (int k : m_.scenes[static_cast<std::size_t>(scene)].nodes)
      if (k >= 0 && k < static_cast<int>(m_.nodes.size()) && parent_[static_cast<std::size_t>(k)] < 0) roots.push_back(k);
  } else {
    for (int k = 0; k < static_cast<int>(m_.nodes.size()); ++k)
      if (parent_[static_cast<std::size_t>(k)] < 0) roots.push_back(k);
  }
  for (int k : roots) build_node(k, root.get(), 0);
  // A skeleton whose parent node is outside the scene still gets built, at the root.
  for (auto& g : groups_)
    if (!g.skeleton) {
      // Moving the group to the root lets the call below pick it up. Without this its bones would
      // have no skeleton, and skins and animation tracks that use them would find none.
      g.skeleton_parent = -1;
      make_skeletons_under(-1, root.get());
    }
  make_names_unique(root.get());
  for (auto& [mi, skin_index] : skinned_) {
    // Waits until here because skin() needs final bone indices and the path needs final names.
    mi->skin = skin(skin_index);
    // The skeleton of the skin's first valid joint.
    for (int j : m_.skins[static_cast<std::size_t>(skin_index)].joints)
      if (j >= 0 && j < static_cast<int>(m_.nodes.size()) && bone_group_[static_cast<std::size_t>(j)] >= 0) {
        if (Skeleton3D* sk = groups_[static_cast<std::size_t>(bone_group_[static_cast<std::size_t>(j)])].skeleton)
          mi->skeleton_path = path_between(mi, sk);
        break;
      }
  }
  build_animations(root.get());
  return root;
}

std::string stem_of(const std::string& path) {
  std::string s = fs::path(path).stem().string();
  return s.empty() ? "Model" : s;
}

}  // namespace

// Opens `path` exactly as given; instantiate_model resolves it beforehand. Returns null on failure
// and writes the reason to `error` if there is one; on success `error` is left untouched.
std::unique_ptr<Node3D> load_gltf(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<Node3D> {
    if (error) *error = why;
    return nullptr;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("file not found");
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return fail("empty file");
  if (bytes.size() > kMaxFileBytes) return fail("file too large");

  Model model;
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(&decode_image, nullptr);
  std::string err, warn;
  // The file's own folder, against which tinygltf looks up external buffers and images.
  const std::string base_dir = fs::path(path).parent_path().string();
  bool ok = false;
  try {
    // The first four bytes decide between binary and JSON glTF, so the file extension does not
    // matter.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0)
      ok = loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), static_cast<unsigned>(bytes.size()), base_dir);
    else
      ok = loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<unsigned>(bytes.size()), base_dir);
  } catch (const std::exception& e) {
    ok = false;
    err = e.what();
  }
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    // The parser may report several lines; joining them keeps the reason on one line for the
    // caller's message.
    std::replace(err.begin(), err.end(), '\n', ' ');
    return fail(err.empty() ? "not a glTF file" : err);
  }
  // Building allocates according to the file's contents, so an exception such as a failed
  // allocation becomes an ordinary load error here.
  try {
    Builder b(model, stem_of(path));
    return b.build();
  } catch (const std::exception& e) {
    return fail(std::string("cannot build the model: ") + e.what());
  }
}

namespace {
// Resolved path -> prototype tree. A null entry records a file that failed to load.
std::unordered_map<std::string, std::shared_ptr<Node3D>>& model_cache() {
  static std::unordered_map<std::string, std::shared_ptr<Node3D>> cache;
  return cache;
}
}  // namespace

// Returns a new tree owned by the caller, and never null: a model that cannot be loaded gives an
// empty Node3D named after the file. The prototype itself is not handed out, so changes to a
// copy's nodes do not reach later copies.
std::unique_ptr<Node3D> instantiate_model(const std::string& path) {
  const std::string resolved = resolve_data_path(path);
  auto& cache = model_cache();
  auto it = cache.find(resolved);
  if (it == cache.end()) {
    std::string why;
    std::shared_ptr<Node3D> proto(load_gltf(resolved, &why).release());
    if (!proto) std::fprintf(stderr, "model: cannot load \"%s\": %s\n", resolved.c_str(), why.c_str());
    // Failures are stored too, so a broken file is read and reported once, not at every call,
    // until clear_model_cache.
    it = cache.emplace(resolved, std::move(proto)).first;
  }
  if (!it->second) return std::make_unique<Node3D>(stem_of(resolved));
  std::unique_ptr<Node> copy = it->second->duplicate();
  // The cast relies on duplicate() keeping the root's type, which Builder::build makes a Node3D.
  return std::unique_ptr<Node3D>(static_cast<Node3D*>(copy.release()));
}

// Drops prototypes and remembered failures alike, so the next instantiate_model call for a path
// reads the file again.
void clear_model_cache() { model_cache().clear(); }

}  // namespace engine
