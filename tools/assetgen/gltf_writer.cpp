/*
 * Turns an in-memory Model into the bytes of a binary glTF, and puts bytes on disk through a
 * temporary file. to_glb copies materials, meshes, skin, nodes and clips into a tinygltf model,
 * while BufferPacker appends their numeric data to one shared buffer and returns the accessor
 * indices that refer to it. Material, mesh and node indices carry over unchanged, so those lists
 * must keep their order and length. Colours are converted to linear on the way.
 */
#include "gltf_writer.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace assetgen {

namespace {

// Works on buffers[0] of the model it refers to, so that buffer must exist before the first call
// and the model must outlive the packer.
class BufferPacker {
public:
  explicit BufferPacker(tinygltf::Model& out) : out_(out) {}

  // Pads to a multiple of 4 before noting the offset, because glTF wants data aligned to its
  // component size: after 30 bytes the next view starts at 32. A target of 0 leaves the field
  // unset, as for animation and skin data.
  int view(const void* data, size_t bytes, int target) {
    auto& buf = out_.buffers[0].data;
    while (buf.size() % 4) buf.push_back(0);
    tinygltf::BufferView v;
    v.buffer = 0;
    v.byteOffset = buf.size();
    v.byteLength = bytes;
    if (target) v.target = target;
    const auto* p = static_cast<const unsigned char*>(data);
    buf.insert(buf.end(), p, p + bytes);
    out_.bufferViews.push_back(v);
    return static_cast<int>(out_.bufferViews.size()) - 1;
  }

  // Data must be tightly packed, with elem_bytes matching component and type, such as 12 for a
  // float VEC3. The bytes are copied, so the caller's array may go afterwards. Bounds are optional
  // here, but glTF requires them for POSITION and for animation times.
  int accessor(const void* data, size_t count, int component, int type, size_t elem_bytes,
               int target, std::vector<double> mn = {}, std::vector<double> mx = {}) {
    tinygltf::Accessor a;
    a.bufferView = view(data, count * elem_bytes, target);
    a.byteOffset = 0;
    a.componentType = component;
    a.type = type;
    a.count = count;
    a.minValues = std::move(mn);
    a.maxValues = std::move(mx);
    out_.accessors.push_back(a);
    return static_cast<int>(out_.accessors.size()) - 1;
  }

private:
  tinygltf::Model& out_;
};

std::vector<double> as_doubles(glm::vec3 v) { return {v.x, v.y, v.z}; }

// The palette and every colour the kit authors are display (sRGB) values; glTF's colour
// factors and COLOR_0 are linear, so a reader would show them washed out unconverted.
float linear_from_srgb(float c) {
  // The sRGB curve has a straight piece near black and a power law above it; 0.5 comes out as
  // about 0.214.
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
glm::vec3 linear_from_srgb(glm::vec3 c) {
  return {linear_from_srgb(c.r), linear_from_srgb(c.g), linear_from_srgb(c.b)};
}

}  // namespace

std::string to_glb(const Model& model) {
  tinygltf::Model out;
  out.asset.version = "2.0";
  out.asset.generator = "vellmora-assetgen";
  // The packer writes to buffers[0], so this has to come before any packing.
  out.buffers.resize(1);
  BufferPacker pack(out);

  for (const auto& m : model.materials) {
    tinygltf::Material mat;
    mat.name = m.name;
    // Only the colour channels are converted; alpha is already linear and passes through.
    const glm::vec3 base = linear_from_srgb(glm::vec3(m.color)), glow = linear_from_srgb(m.emissive);
    mat.pbrMetallicRoughness.baseColorFactor = {base.r, base.g, base.b, m.color.a};
    mat.pbrMetallicRoughness.metallicFactor = m.metallic;
    mat.pbrMetallicRoughness.roughnessFactor = m.roughness;
    mat.emissiveFactor = {glow.r, glow.g, glow.b};
    mat.doubleSided = m.double_sided;
    mat.alphaMode = "OPAQUE";
    out.materials.push_back(mat);
  }

  for (const auto& mesh : model.meshes) {
    tinygltf::Mesh gm;
    gm.name = mesh.name;
    for (const auto& s : mesh.surfaces) {
      // An empty surface has no data for an accessor. Skipping it is harmless to numbering, since
      // nodes refer to meshes and not to surfaces.
      if (s.verts.empty()) continue;
      const size_t n = s.verts.size();
      std::vector<float> pos(n * 3), nor(n * 3), col(n * 4), wts(n * 4, 0.0f);
      std::vector<uint8_t> jts(n * 4, 0);
      // The bounds start inside out, so the first vertex sets both.
      glm::vec3 mn(1e30f), mx(-1e30f);
      for (size_t i = 0; i < n; ++i) {
        const Vertex& v = s.verts[i];
        std::memcpy(&pos[i * 3], &v.pos, sizeof(float) * 3);
        std::memcpy(&nor[i * 3], &v.normal, sizeof(float) * 3);
        const glm::vec4 colour(linear_from_srgb(glm::vec3(v.color)), v.color.a);
        std::memcpy(&col[i * 4], &colour, sizeof(float) * 4);
        // Skinning is rigid: the first of four slots holds the vertex's joint with weight 1, the
        // rest stay 0. The value counts within model.joints, not the node list, and must fit in 8
        // bits, as 256 would wrap to 0.
        jts[i * 4] = static_cast<uint8_t>(v.joint);
        wts[i * 4] = 1.0f;
        mn = glm::min(mn, v.pos);
        mx = glm::max(mx, v.pos);
      }
      tinygltf::Primitive p;
      p.mode = TINYGLTF_MODE_TRIANGLES;
      p.material = s.material;
      p.attributes["POSITION"] =
          pack.accessor(pos.data(), n, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 12,
                        TINYGLTF_TARGET_ARRAY_BUFFER, as_doubles(mn), as_doubles(mx));
      p.attributes["NORMAL"] = pack.accessor(nor.data(), n, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                             TINYGLTF_TYPE_VEC3, 12, TINYGLTF_TARGET_ARRAY_BUFFER);
      if (mesh.vertex_colors)
        p.attributes["COLOR_0"] =
            pack.accessor(col.data(), n, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 16,
                          TINYGLTF_TARGET_ARRAY_BUFFER);
      if (mesh.skinned) {
        p.attributes["JOINTS_0"] =
            pack.accessor(jts.data(), n, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4,
                          4, TINYGLTF_TARGET_ARRAY_BUFFER);
        p.attributes["WEIGHTS_0"] =
            pack.accessor(wts.data(), n, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 16,
                          TINYGLTF_TARGET_ARRAY_BUFFER);
      }
      // Vertices are unshared, so the indices just count up and each three in a row form a
      // triangle. At 65535 vertices the top index is 65534; 65535 itself is glTF's reserved
      // restart value for 16-bit indices, so larger surfaces use 32 bits.
      if (n <= 65535) {
        std::vector<uint16_t> idx(n);
        for (size_t i = 0; i < n; ++i) idx[i] = static_cast<uint16_t>(i);
        p.indices = pack.accessor(idx.data(), n, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                  TINYGLTF_TYPE_SCALAR, 2, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      } else {
        std::vector<uint32_t> idx(n);
        for (size_t i = 0; i < n; ++i) idx[i] = static_cast<uint32_t>(i);
        p.indices = pack.accessor(idx.data(), n, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                  TINYGLTF_TYPE_SCALAR, 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
      }
      gm.primitives.push_back(p);
    }
    out.meshes.push_back(gm);
  }

  if (!model.joints.empty()) {
    std::vector<float> ibm;
    ibm.reserve(model.joints.size() * 16);
    for (int j : model.joints) {
      // The inverse of the joint's rest-pose world matrix takes a vertex from model space into the
      // joint's space. Matrices must follow the order of model.joints, which is also the order of
      // skin.joints.
      const glm::mat4 inv = glm::inverse(world_matrix(model, j));
      const float* f = &inv[0][0];  // column-major, as glTF wants
      ibm.insert(ibm.end(), f, f + 16);
    }
    tinygltf::Skin skin;
    skin.name = model.name + "Skin";
    skin.joints = model.joints;
    skin.skeleton = model.joints.front();
    skin.inverseBindMatrices =
        pack.accessor(ibm.data(), model.joints.size(), TINYGLTF_COMPONENT_TYPE_FLOAT,
                      TINYGLTF_TYPE_MAT4, 64, 0);
    out.skins.push_back(skin);
  }

  for (size_t i = 0; i < model.nodes.size(); ++i) {
    const Node& n = model.nodes[i];
    tinygltf::Node gn;
    gn.name = n.name;
    // Values equal to glTF's defaults are left out to keep the JSON small.
    if (n.t != glm::vec3(0.0f)) gn.translation = as_doubles(n.t);
    // glTF stores quaternions as x, y, z, w, while glm's constructor takes w first.
    if (n.r != glm::quat(1, 0, 0, 0)) gn.rotation = {n.r.x, n.r.y, n.r.z, n.r.w};
    if (n.s != glm::vec3(1.0f)) gn.scale = as_doubles(n.s);
    gn.children = n.children;
    if (n.mesh >= 0) {
      gn.mesh = n.mesh;
      // At most one skin is written, so its index is 0. A skinned mesh therefore needs a model
      // with joints.
      if (model.meshes[n.mesh].skinned) gn.skin = 0;
    }
    out.nodes.push_back(gn);
  }

  for (const auto& clip : model.clips) {
    tinygltf::Animation anim;
    anim.name = clip.name;
    // Channels sampled at the same times share one input accessor.
    std::map<std::vector<float>, int> inputs;
    for (const auto& ch : clip.channels) {
      const size_t n = ch.times.size();
      // A channel needs at least one key, and its times must ascend, since the first and last
      // serve as the accessor's bounds.
      float t0 = ch.times.front(), t1 = ch.times.back();
      tinygltf::AnimationSampler sampler;
      sampler.interpolation = "LINEAR";
      auto known = inputs.find(ch.times);
      sampler.input = known != inputs.end()
                          ? known->second
                          : inputs[ch.times] = pack.accessor(ch.times.data(), n,
                                                             TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                             TINYGLTF_TYPE_SCALAR, 4, 0, {t0}, {t1});
      std::vector<float> values;
      // Any path other than Rotation is written as a translation, with three floats per key
      // instead of four.
      const bool rot = ch.path == Channel::Path::Rotation;
      for (const auto& v : ch.values) {
        values.push_back(v.x);
        values.push_back(v.y);
        values.push_back(v.z);
        if (rot) values.push_back(v.w);
      }
      // The count comes from the times, so a channel must hold one value per time.
      sampler.output = pack.accessor(values.data(), n, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                     rot ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3, rot ? 16 : 12,
                                     0);
      anim.samplers.push_back(sampler);
      tinygltf::AnimationChannel c;
      c.sampler = static_cast<int>(anim.samplers.size()) - 1;
      c.target_node = ch.node;
      c.target_path = rot ? "rotation" : "translation";
      anim.channels.push_back(c);
    }
    out.animations.push_back(anim);
  }

  tinygltf::Scene scene;
  scene.name = model.name;
  // Nodes without a parent are the scene's roots; the rest are reached through their children
  // lists.
  for (size_t i = 0; i < model.nodes.size(); ++i)
    if (model.nodes[i].parent < 0) scene.nodes.push_back(static_cast<int>(i));
  out.scenes.push_back(scene);
  out.defaultScene = 0;

  std::ostringstream stream;
  tinygltf::TinyGLTF writer;
  // The last flag selects the binary container, the one before it leaves the JSON unindented.
  writer.WriteGltfSceneToStream(&out, stream, false, true);
  return stream.str();
}

// Creates missing folders, writes a sibling .tmp file and renames it over the target, so a failed
// write leaves an existing file as it was. Returns false on failure and fills error when it is not
// null.
bool write_file(const std::filesystem::path& path, const std::string& bytes, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    if (error) *error = "cannot create " + path.parent_path().string() + ": " + ec.message();
    return false;
  }
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings buffered write errors into the check below, which also catches a file
    // that could not be opened.
    f.flush();
    if (!f) {
      if (error) *error = "cannot write " + tmp.string();
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  // The block above has closed the stream by now, so the data is out before the file takes its
  // final name.
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    // The message is built before remove reuses ec and overwrites the reason.
    if (error) *error = "cannot replace " + path.string() + ": " + ec.message();
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace assetgen
