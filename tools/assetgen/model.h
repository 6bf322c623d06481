#pragma once
// In-memory description of one generated model: nodes, meshes, materials, skin, clips.
// The glTF writer and the preview renderer both read it.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct Vertex {
  glm::vec3 pos;
  glm::vec3 normal;
  glm::vec4 color{1.0f};
  int joint = 0;
};

// Flat-shaded triangle soup of one material: every triangle owns its three vertices.
struct Surface {
  int material = 0;
  std::vector<Vertex> verts;
};

struct Mesh {
  std::string name;
  std::vector<Surface> surfaces;
  bool vertex_colors = false;
  bool skinned = false;
  int triangles() const {
    int n = 0;
    for (const auto& s : surfaces) n += static_cast<int>(s.verts.size() / 3);
    return n;
  }
};

struct Material {
  std::string name;
  glm::vec4 color{1.0f};
  float roughness = 0.85f;
  float metallic = 0.0f;
  glm::vec3 emissive{0.0f};
  bool double_sided = false;
};

struct Node {
  std::string name;
  int parent = -1;
  glm::vec3 t{0.0f};
  glm::quat r{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 s{1.0f};
  int mesh = -1;
  std::vector<int> children;
};

struct Channel {
  enum class Path { Rotation, Translation };
  int node = -1;
  Path path = Path::Rotation;
  std::vector<float> times;
  std::vector<glm::vec4> values;  // quaternions as (x, y, z, w), or translations in xyz
};

struct Clip {
  std::string name;
  std::vector<Channel> channels;
};

struct Model {
  std::string name;
  std::vector<Node> nodes;
  std::vector<Mesh> meshes;
  std::vector<Material> materials;
  std::vector<int> joints;  // node indices of the skin, in joint order
  std::vector<Clip> clips;

  int add_node(const std::string& node_name, int parent, glm::vec3 t = glm::vec3(0.0f),
               glm::quat r = glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3 s = glm::vec3(1.0f)) {
    Node n;
    n.name = node_name;
    n.parent = parent;
    n.t = t;
    n.r = r;
    n.s = s;
    nodes.push_back(n);
    const int index = static_cast<int>(nodes.size()) - 1;
    if (parent >= 0) nodes[parent].children.push_back(index);
    return index;
  }
  // A flat material; the same name always gives the same slot.
  int add_material(const std::string& mat_name, glm::vec4 color, float roughness = 0.85f,
                   glm::vec3 emissive = glm::vec3(0.0f), float metallic = 0.0f,
                   bool double_sided = false) {
    Material x;
    x.name = mat_name;
    x.color = color;
    x.roughness = roughness;
    x.emissive = emissive;
    x.metallic = metallic;
    x.double_sided = double_sided;
    return add_material(x);
  }
  int add_material(const Material& m) {
    for (size_t i = 0; i < materials.size(); ++i)
      if (materials[i].name == m.name) return static_cast<int>(i);
    materials.push_back(m);
    return static_cast<int>(materials.size()) - 1;
  }
  int attach_mesh(int node, Mesh mesh) {
    meshes.push_back(std::move(mesh));
    nodes[node].mesh = static_cast<int>(meshes.size()) - 1;
    return nodes[node].mesh;
  }
  int find(const std::string& node_name) const {
    for (size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].name == node_name) return static_cast<int>(i);
    return -1;
  }
  int triangles() const {
    int n = 0;
    for (const auto& m : meshes) n += m.triangles();
    return n;
  }
};

glm::mat4 local_matrix(const Node& n);
glm::mat4 world_matrix(const Model& model, int node);

}  // namespace assetgen
