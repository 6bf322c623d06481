/*
 * Renders models to PNG contact sheets with a small software rasteriser, so no graphics device is
 * needed. For each picture a model is posed, flattened into lit world-space triangles, measured
 * for a framing box and drawn into one tile of a canvas, which is then saved. The depth and colour
 * buffers belong to the canvas and are shared by its tiles; drawing is clipped to a tile, so
 * neighbours do not disturb each other. One sheet shows all the models, and each animated model
 * also gets a strip of its clips, plus a second strip holding a tool where it has the hand socket.
 */
#include "preview.h"

#include "generators.h"
#include "gltf_writer.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

constexpr int kTile = 256;

// Interpolates linearly between keys and holds the first or last value outside their range. The
// channel needs at least one key. On reaching segment i, t is already known to be above times[i],
// so the divisor is positive even if two keys share a time.
glm::vec4 sample_channel(const Channel& ch, float t) {
  if (t <= ch.times.front()) return ch.values.front();
  for (size_t i = 0; i + 1 < ch.times.size(); ++i) {
    if (t <= ch.times[i + 1]) {
      const float k = (t - ch.times[i]) / (ch.times[i + 1] - ch.times[i]);
      return glm::mix(ch.values[i], ch.values[i + 1], k);
    }
  }
  return ch.values.back();
}

// World matrices of every node with a clip applied at time t (clip < 0: rest pose).
std::vector<glm::mat4> pose(const Model& m, int clip, float t) {
  // Works on a copy, so the clip overwrites rest values without changing the model; nodes without
  // a channel keep their rest transform.
  std::vector<Node> nodes = m.nodes;
  if (clip >= 0) {
    for (const Channel& ch : m.clips[clip].channels) {
      const glm::vec4 v = sample_channel(ch, t);
      // Channel values hold a rotation as x, y, z, w, while glm::quat takes w first. Mixing two
      // keys component by component shortens the quaternion, hence the normalize. Any other path
      // replaces the translation.
      if (ch.path == Channel::Path::Rotation)
        nodes[ch.node].r = glm::normalize(glm::quat(v.w, v.x, v.y, v.z));
      else
        nodes[ch.node].t = glm::vec3(v);
    }
  }
  std::vector<glm::mat4> world(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {  // parents always precede their children
    const glm::mat4 local = local_matrix(nodes[i]);
    world[i] = nodes[i].parent < 0 ? local : world[nodes[i].parent] * local;
  }
  return world;
}

// Row-major buffers, indexed y * w + x. Depth starts at 1e30 so the first triangle to reach a
// pixel wins; colour starts as light grey, the sheet background.
struct Canvas {
  int w, h;
  std::vector<float> depth;
  std::vector<glm::vec3> color;
  Canvas(int width, int height)
      : w(width), h(height), depth(width * height, 1e30f), color(width * height, glm::vec3(0.82f)) {}
};

// Corners in world space and one flat colour with the lighting already applied.
struct Tri {
  glm::vec3 p[3];
  glm::vec3 color;
};

std::vector<Tri> triangles(const Model& m, int clip, float t) {
  const std::vector<glm::mat4> world = pose(m, clip, t);
  const std::vector<glm::mat4> rest = pose(m, -1, 0.0f);
  // One matrix per entry of m.joints, which is what a vertex's joint indexes, not the node list.
  // Each undoes the joint's rest transform and applies the posed one, so in the rest pose it is
  // the identity.
  std::vector<glm::mat4> skin(m.joints.size());
  for (size_t j = 0; j < m.joints.size(); ++j)
    skin[j] = world[m.joints[j]] * glm::inverse(rest[m.joints[j]]);
  std::vector<Tri> out;
  const glm::vec3 light = glm::normalize(glm::vec3(-0.4f, 0.8f, 0.6f));
  for (size_t n = 0; n < m.nodes.size(); ++n) {
    if (m.nodes[n].mesh < 0) continue;
    const Mesh& mesh = m.meshes[m.nodes[n].mesh];
    for (const Surface& s : mesh.surfaces) {
      const Material& mat = m.materials[s.material];
      // Vertices come as plain triples without an index list; a leftover one or two at the end are
      // ignored.
      for (size_t i = 0; i + 2 < s.verts.size(); i += 3) {
        Tri tri;
        glm::vec4 col(0.0f);
        for (int k = 0; k < 3; ++k) {
          const Vertex& v = s.verts[i + k];
          // Skinned vertices follow their joint alone; the transform of the node carrying the mesh
          // is not applied to them.
          const glm::mat4& xf = mesh.skinned ? skin[v.joint] : world[n];
          tri.p[k] = glm::vec3(xf * glm::vec4(v.pos, 1.0f));
          col += mesh.vertex_colors ? v.color : glm::vec4(1.0f);
        }
        // Taken from the posed corners, so lighting follows the animation, and counter-clockwise
        // winding decides which side is lit.
        const glm::vec3 nrm = glm::normalize(glm::cross(tri.p[1] - tri.p[0], tri.p[2] - tri.p[0]));
        // Brightness runs from 0.38 facing away to 1.0 facing the light. A zero-area triangle has
        // a NaN normal; with 0.0f as the first argument, std::max still returns 0.
        const float lit = 0.38f + 0.62f * std::max(0.0f, glm::dot(nrm, light));
        tri.color = glm::vec3(mat.color) * glm::vec3(col / 3.0f) * lit + mat.emissive * 0.5f;
        out.push_back(tri);
      }
    }
  }
  return out;
}

// Draws triangles into a tile, fitted to the box lo..hi, seen from yaw/pitch.
void draw(Canvas& c, int ox, int oy, const std::vector<Tri>& tris, glm::vec3 lo, glm::vec3 hi,
          float yaw, float pitch) {
  // Applied right to left: centre the box on the origin, turn by yaw, then tilt by pitch.
  const glm::mat4 view = glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(1, 0, 0)) *
                         glm::rotate(glm::mat4(1.0f), yaw, glm::vec3(0, 1, 0)) *
                         glm::translate(glm::mat4(1.0f), -(lo + hi) * 0.5f);
  // Leaves a margin for rotation: a longest side of 2 gives extent 1.24 and about 103 pixels per
  // unit, so that side takes up some 206 of the 256 pixels.
  const float extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) * 0.62f;
  const float scale = kTile / (2.0f * extent);
  for (const Tri& t : tris) {
    glm::vec3 s[3];
    for (int k = 0; k < 3; ++k) {
      const glm::vec3 v = glm::vec3(view * glm::vec4(t.p[k], 1.0f));
      // Orthographic projection. Screen y grows downward, so v.y is subtracted; z is negated so
      // that a smaller depth means nearer.
      s[k] = glm::vec3(ox + kTile * 0.5f + v.x * scale, oy + kTile * 0.5f - v.y * scale, -v.z);
    }
    const int x0 = std::max(ox, static_cast<int>(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
    const int x1 = std::min(ox + kTile - 1, static_cast<int>(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
    const int y0 = std::max(oy, static_cast<int>(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
    const int y1 = std::min(oy + kTile - 1, static_cast<int>(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
    const float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
    // Skips triangles seen edge-on, which would make the divisions below blow up.
    if (std::fabs(area) < 1e-8f) continue;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        // Dividing by the signed area makes the weights positive inside for either winding, so
        // back faces are drawn too.
        const float w0 = ((s[1].x - px) * (s[2].y - py) - (s[2].x - px) * (s[1].y - py)) / area;
        const float w1 = ((s[2].x - px) * (s[0].y - py) - (s[0].x - px) * (s[2].y - py)) / area;
        const float w2 = 1.0f - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const float z = w0 * s[0].z + w1 * s[1].z + w2 * s[2].z;
        const int i = y * c.w + x;
        if (z < c.depth[i]) {
          c.depth[i] = z;
          c.color[i] = t.color;
        }
      }
  }
}

// With no triangles the box stays inverted, lo above hi; draw then has nothing to scale.
void bounds(const std::vector<Tri>& tris, glm::vec3& lo, glm::vec3& hi) {
  lo = glm::vec3(1e30f);
  hi = glm::vec3(-1e30f);
  for (const Tri& t : tris)
    for (const auto& p : t.p) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
}

bool save(const Canvas& c, const std::filesystem::path& path, std::string* error) {
  Image img;
  img.width = c.w;
  img.height = c.h;
  img.channels = 3;
  img.pixels.resize(c.w * c.h * 3);
  // Values are clamped because added emission can lift a colour above 1.
  for (int i = 0; i < c.w * c.h; ++i)
    for (int k = 0; k < 3; ++k)
      img.pixels[i * 3 + k] =
          static_cast<uint8_t>(std::clamp(std::lround(c.color[i][k] * 255.0f), 0l, 255l));
  return write_file(path, encode_png(img), error);
}

// The character with a prop under one of its nodes, posed as the game holds its tools.
Model with_prop(Model m, const Model& prop, const std::string& socket, glm::vec3 t, glm::quat r,
                float scale) {
  // The counts are read before anything is appended. With 40 character nodes the holder becomes
  // node 40 and prop node 3 becomes 44. Appending keeps the character's own indices, so its clips
  // and joints still point at the right nodes.
  const int base_node = static_cast<int>(m.nodes.size());
  const int base_mesh = static_cast<int>(m.meshes.size());
  const int base_mat = static_cast<int>(m.materials.size());
  const int holder = m.add_node("HeldTool", m.find(socket), t, r, glm::vec3(scale));
  for (const Node& n : prop.nodes) {
    Node c = n;
    // Prop roots hang from the holder, which carries the offset, rotation and scale; other nodes
    // keep their parent, shifted.
    c.parent = n.parent < 0 ? holder : n.parent + base_node + 1;
    if (c.mesh >= 0) c.mesh += base_mesh;
    for (int& k : c.children) k += base_node + 1;
    m.nodes.push_back(c);
    if (n.parent < 0) m.nodes[holder].children.push_back(static_cast<int>(m.nodes.size()) - 1);
  }
  for (Mesh mesh : prop.meshes) {
    // Nodes, meshes and materials are carried over, but not the prop's joints or clips.
    for (Surface& s : mesh.surfaces) s.material += base_mat;
    m.meshes.push_back(std::move(mesh));
  }
  for (const Material& mat : prop.materials) m.materials.push_back(mat);
  // The character's own props are hidden by the game; drop them here too.
  for (Node& n : m.nodes)
    if (n.name == "Sword" || n.name == "Shield" || n.name == "Icosphere") n.mesh = -1;
  return m;
}

void clip_strip(Canvas& strip, const Model& m) {
  glm::vec3 lo, hi;
  // Every frame uses the same box, the rest pose grown by one unit on each side, so size and
  // position can be compared between frames and raised limbs have room.
  bounds(triangles(m, -1, 0.0f), lo, hi);
  lo -= glm::vec3(1.0f);
  hi += glm::vec3(1.0f);
  for (size_t c = 0; c < m.clips.size(); ++c) {
    // The last key of the first channel stands for the clip length, so a clip needs at least one
    // channel. Frames fall mid-quarter: a length of 2 is sampled at 0.25, 0.75, 1.25 and 1.75.
    const float length = m.clips[c].channels.front().times.back();
    for (int f = 0; f < 4; ++f)
      draw(strip, f * kTile, static_cast<int>(c) * kTile,
           triangles(m, static_cast<int>(c), length * (f + 0.5f) / 4.0f), lo, hi, -0.9f, 0.2f);
  }
}

}  // namespace

bool write_previews(const std::vector<std::pair<std::string, Model>>& models,
                    const std::filesystem::path& folder, std::string* error) {
  // Sheet 1: every model at rest, from the front three-quarter and from the side.
  const int cols = 6;
  // Two tiles per model, rounded up to whole rows: 7 models need 14 tiles and get 3 rows.
  const int rows = static_cast<int>((models.size() * 2 + cols - 1) / cols);
  Canvas sheet(cols * kTile, rows * kTile);
  int cell = 0;
  for (const auto& [path, m] : models) {
    const bool minus_z = !m.clips.size();  // creatures and props face -z, characters +z
    // Animated models are shown at the start of their first clip, the others in their rest pose.
    const std::vector<Tri> tris = triangles(m, m.clips.empty() ? -1 : 0, 0.0f);
    glm::vec3 lo, hi;
    bounds(tris, lo, hi);
    const float front = minus_z ? 3.14159f : 0.0f;
    for (float yaw : {front - 0.6f, front - 1.5708f}) {
      draw(sheet, (cell % cols) * kTile, (cell / cols) * kTile, tris, lo, hi, yaw, 0.3f);
      ++cell;
    }
  }
  if (!save(sheet, folder / "models.png", error)) return false;

  // Sheet 2: each animated model through its clips, four frames per clip.
  const Model* pickaxe = nullptr;
  // Found before the strips are made, so its place in the list does not matter. The pointer refers
  // into models, which stays unchanged throughout.
  for (const auto& [path, m] : models)
    if (m.name == "IronPickaxe") pickaxe = &m;
  for (const auto& [path, m] : models) {
    if (m.clips.empty()) continue;
    Canvas strip(4 * kTile, static_cast<int>(m.clips.size()) * kTile);
    clip_strip(strip, m);
    if (!save(strip, folder / (m.name + "_clips.png"), error)) return false;
    // Models without the hand socket, or a list without the pickaxe, skip only the second strip.
    if (!pickaxe || m.find("handslot.r") < 0) continue;
    // Third person: the pickaxe at 0.9 on the hand socket, rolled -0.32.
    const Model held = with_prop(m, *pickaxe, "handslot.r", glm::vec3(0, -0.08f, 0),
                                 glm::angleAxis(-0.32f, glm::vec3(0, 0, 1)), 0.9f);
    Canvas tool(4 * kTile, static_cast<int>(held.clips.size()) * kTile);
    clip_strip(tool, held);
    if (!save(tool, folder / (m.name + "_pickaxe.png"), error)) return false;
  }
  return true;
}

}  // namespace assetgen
