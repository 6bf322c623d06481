#include "engine/render/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numeric>
#include <regex>
#include <initializer_list>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/anim/skeleton3d.h"
#include "engine/core/hash.h"
#include "engine/render/bloom_kernel.h"
#include "engine/render/camera3d.h"
#include "engine/render/cover_rects.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/environment.h"
#include "engine/render/gl/gl_context.h"
#include "engine/render/gl/gl_resources.h"
#include "engine/render/gl/gl_texture.h"
#include "engine/render/label3d.h"
#include "engine/render/lights.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/mesh_lod.h"
#include "engine/render/multimesh.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/shader_source.h"
#include "engine/render/sprite3d.h"
#include "engine/render/sub_viewport.h"
#include "engine/scene/scene_tree.h"

namespace engine {

RenderStats& RenderStats::operator+=(const RenderStats& o) {
  draw_calls += o.draw_calls;
  batches += o.batches;
  triangles += o.triangles;
  instances += o.instances;
  culled += o.culled;
  shadow_draw_calls += o.shadow_draw_calls;
  shadow_triangles += o.shadow_triangles;
  views += o.views;
  labels += o.labels;
  label_layouts += o.label_layouts;
  return *this;
}

namespace {

using namespace gl;

constexpr int kMaxOmni = 8;
constexpr int kInstanceFloats = 20;  // mat4 + colour

float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
Vec3 linear_rgb(const Color& c) { return {srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b)}; }
Vec4 linear_rgba(const Color& c) { return {linear_rgb(c), c.a}; }

constexpr int kMaxFillLights = 3;
constexpr int kMaxBlurTaps = 16;  // MAX_TAPS in bloom_blur.frag.glsl

// The filmic tone curve (tonemap.frag.glsl's vm_filmic): the white point's value is
// the same for every pixel, so it is worked out here.
float filmic_curve(float x) {
  constexpr float A = 0.22f, B = 0.30f, C = 0.10f, D = 0.20f, E = 0.01f, F = 0.30f;
  return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

constexpr float kMinPixels = 1.5f;  // smallest drawn object, across its bounding sphere
constexpr float kGatherMargin = 0.05f;  // metres around an item's bounds when gathering additive draws
constexpr float kGatherPixels = 2.0f;   // and pixels around its place on screen
constexpr int kMaxCulledInstances = 4096;  // multimeshes up to this many are culled per instance
constexpr int kDirtyCell = 32;  // texels: the grid the kept shadow depth is copied back on
// Objects under this many pixels across draw a coarser copy of their mesh, merged
// on a grid of 24 cells across the mesh; each step down the ladder (kLodStep times
// the last: 17, 12, 8.5, 6, 4.2 and 3 pixels) draws one with as many cells across
// as the step's size, so a merged cell covers between 0.7 and 1 pixel (steps of a
// half would leave it at half a pixel just above each one). Meshes of fewer
// triangles than kLodFewTriangles get only the two coarsest copies (finer ones
// would save little). Meshes wider than kLodMaxSize metres (ground, whose pieces
// must meet their neighbours exactly) or skinned always draw whole.
constexpr float kLodPixels = 24.0f;
constexpr float kLodStep = 0.70710678f;
constexpr int kLodSteps = 7;
constexpr int kLodFewTriangles = 64;
constexpr float kLodMaxSize = 30.0f;

// Program variants. A software rasteriser runs both sides of a branch for every
// pixel, so features a draw does not use are compiled out instead of skipped by a
// uniform: the view's (fog, sun shadow, fill lights), the draw's (point lights,
// visibility fade, billboarding, a node matrix) and the standard material's
// (textures, triplanar, unshaded, vertex colours).
enum Variant : std::uint32_t {
  kVSkinned = 1u << 0,
  kVDepth = 1u << 1,
  kVFaded = 1u << 2,
  kVFog = 1u << 3,
  kVShadows = 1u << 4,
  kVFills = 1u << 5,
  kVOmni = 1u << 6,
  kVAlbedoTex = 1u << 7,
  kVNormalTex = 1u << 8,
  kVTriplanar = 1u << 9,
  kVUnshaded = 1u << 10,
  kVBillboard = 1u << 11,
  kVNodeModel = 1u << 12,  // instances placed relative to a node (multimeshes, local particles)
  kVVertexColor = 1u << 13,
  kVTriplanarAxis = 1u << 14,  // triplanar mapping on a draw whose normals all lie near an axis
};
constexpr std::uint32_t kMaterialVariants =
    kVAlbedoTex | kVNormalTex | kVTriplanar | kVUnshaded | kVVertexColor | kVTriplanarAxis;
constexpr std::pair<std::uint32_t, const char*> kVariantDefines[] = {
    {kVSkinned, "SKINNED"},           {kVDepth, "DEPTH_PASS"},       {kVFaded, "FADED"},
    {kVFog, "FOG"},                   {kVShadows, "SUN_SHADOWS"},    {kVFills, "FILL_LIGHTS"},
    {kVOmni, "OMNI_LIGHTS"},          {kVAlbedoTex, "STD_ALBEDO_TEX"}, {kVNormalTex, "STD_NORMAL_TEX"},
    {kVTriplanar, "STD_TRIPLANAR"},   {kVUnshaded, "STD_UNSHADED"},  {kVBillboard, "BILLBOARD"},
    {kVNodeModel, "NODE_MODEL"},      {kVVertexColor, "STD_VERTEX_COLOR"}, {kVTriplanarAxis, "STD_TRIPLANAR_AXIS"},
};

// Triplanar mapping weighs its three projections by the normal's components to the
// 4th power. Where a normal leans less than this (a tangent) from an axis, the other
// two projections weigh under tan^4 (0.16 %) together: that axis' projection alone
// draws the same to within a step of 8-bit colour.
constexpr float kTriplanarLean = 0.2f;

// Whether every facet normal, moved by `basis` as the vertex shader moves normals
// (a rotation and scale: b (n / s^2)), leans less than kTriplanarLean from an axis.
bool facets_on_axes(const std::vector<Vec3>& facets, const Mat3& basis) {
  if (facets.empty()) return false;
  const Vec3 s2 = glm::max(Vec3(glm::dot(basis[0], basis[0]), glm::dot(basis[1], basis[1]), glm::dot(basis[2], basis[2])),
                           Vec3(1e-12f));
  for (const Vec3& f : facets) {
    const Vec3 a = glm::abs(basis * (f / s2));
    const float most = std::max({a.x, a.y, a.z});
    if (!(glm::dot(a, a) - most * most <= kTriplanarLean * kTriplanarLean * most * most)) return false;
  }
  return true;
}

// How much a basis can lean normals: a normal of steepness t in the mesh has at most
// t times this in the world. Infinite for a basis that tilts the up axis.
float steepness_scale(const Mat3& b) {
  const float tol = 1e-5f * (glm::length(b[0]) + glm::length(b[1]) + glm::length(b[2]));
  if (b[1].y <= 0.0f || std::abs(b[1].x) > tol || std::abs(b[1].z) > tol || std::abs(b[0].y) > tol ||
      std::abs(b[2].y) > tol)
    return std::numeric_limits<float>::infinity();
  // Normals go by the inverse transpose: up scales by 1 / b[1].y, the level part by
  // at most 1 / (the least singular value of the basis' xz part).
  const float a = b[0].x, c = b[2].x, d = b[0].z, e = b[2].z;
  const float t = a * a + c * c + d * d + e * e, det = a * e - c * d;
  const float least2 = 0.5f * (t - std::sqrt(std::max(t * t - 4.0f * det * det, 0.0f)));
  return least2 > 0.0f ? b[1].y / std::sqrt(least2) : std::numeric_limits<float>::infinity();
}

struct FrameBlock {
  Mat4 view, projection, inv_view, inv_projection, shadow;
  Vec4 camera_time, sun_direction, sun_color, ambient, fog, fog_sun, viewport, shadow_params;
  Vec4 fill_direction[kMaxFillLights];  // xyz toward the light, w energy (0: unused)
  Vec4 fill_color[kMaxFillLights];
};
static_assert(sizeof(FrameBlock) == 5 * 64 + (8 + 2 * kMaxFillLights) * 16, "std140 layout");

struct Plane {
  Vec3 n;
  float d;
};
using Frustum = std::array<Plane, 6>;

Frustum frustum_from(const Mat4& vp) {
  Frustum f;
  const glm::mat4 m = glm::transpose(vp);
  const Vec4 rows[6] = {m[3] + m[0], m[3] - m[0], m[3] + m[1], m[3] - m[1], m[3] + m[2], m[3] - m[2]};
  for (int i = 0; i < 6; ++i) {
    float l = glm::length(Vec3(rows[i]));
    f[static_cast<std::size_t>(i)] = {Vec3(rows[i]) / l, rows[i].w / l};
  }
  return f;
}

bool box_in_frustum(const Frustum& f, const AABB& b) {
  for (auto& p : f) {
    Vec3 v(p.n.x >= 0 ? b.end().x : b.position.x, p.n.y >= 0 ? b.end().y : b.position.y,
           p.n.z >= 0 ? b.end().z : b.position.z);
    if (glm::dot(p.n, v) + p.d < 0.0f) return false;
  }
  return true;
}

struct OmniInfo {
  Vec3 position;
  float range;
  Vec3 color;
  float attenuation;
};

// One draw of the list. Kept small, since the lists are built, sorted and merged
// every frame: matrices live in the view's `matrices` and are referred to by index.
struct Item {
  GpuSurface* gs = nullptr;
  Material* material = nullptr;
  Program* prog = nullptr;
  GLuint bones = 0;
  GLuint buffer = 0;            // 0: the frame's instance stream
  std::size_t offset = 0;       // bytes into the buffer
  int count = 1;
  std::uint32_t model = 0;      // the node matrix (0: none, the identity)
  std::uint32_t instance = 0;   // merged instances: the object's own matrix
  bool own_instance = false;     // `instance` still to be written to the stream
  bool mergeable = false;        // may share one instanced draw with equal neighbours
  bool billboard = false;
  bool fixed_size = false;
  bool label = false;
  bool moves_vertices = false;  // skinned, or a shader that moves vertices
  bool on_axes = false;         // every normal near an axis (kTriplanarLean), a triangle's near one
  std::array<int, kMaxOmni> lights{};
  int light_count = 0;
  std::uint64_t light_key = 0;  // hash of `lights`, so equal sets sort together
  float fade = 1.0f;
  float depth = 0.0f;
  float reach = 0.0f;  // distance from the camera to the far side of the bounds
  float group_reach = 0.0f;  // the least reach of the draws of the same program and material
  float rank_reach = 0.0f;   // what ranks its group: a square of a tiled surface ranks as the whole
  GLsizei first = 0;         // a tiled surface's square: its first index and count (0: all)
  GLsizei index_count = 0;
  int pass = 0;
  int priority = 0;
  std::uint64_t content = 0;  // the mesh or multimesh and its data version
  std::uint64_t ident = 0;    // the node and surface it draws
  std::uint64_t moved = 0;    // the node's transform version (shadow casters)
  AABB box;                   // world bounds
  AABB flat;                  // a billboard's quad in its own frame (empty: not known)
};

// What a shadow caster draws, but for its node's matrices: equal on two frames with
// the same transform version, the caster draws the same depth.
struct CasterKey {
  const void* gs = nullptr;
  const void* material = nullptr;
  const void* prog = nullptr;
  std::uint64_t content = 0, moved = 0;
  std::uint32_t buffer = 0;
  int count = 0;
  float fade = 0.0f;
  std::uint32_t flags = 0;
  bool operator==(const CasterKey&) const = default;
};
CasterKey caster_key(const Item& it) {
  return {it.gs, it.material, it.prog, it.content, it.moved, it.buffer, it.count, it.fade,
          static_cast<std::uint32_t>((it.billboard ? 1 : 0) | (it.fixed_size ? 2 : 0))};
}

// What a shadow caster draws: equal signatures on two frames draw the same depth.
std::uint64_t caster_signature(const Item& it, const Mat4& model, const Mat4& instance) {
  std::uint64_t h = 1469598103934665603ull;
  const void* ptrs[4] = {it.gs, it.material, it.prog, nullptr};
  h = hash_bytes(h, ptrs, sizeof ptrs);
  const std::uint64_t nums[3] = {it.content, static_cast<std::uint64_t>(it.buffer), static_cast<std::uint64_t>(it.count)};
  h = hash_bytes(h, nums, sizeof nums);
  h = hash_bytes(h, &model, sizeof model);
  h = hash_bytes(h, &instance, sizeof instance);
  h = hash_bytes(h, &it.fade, sizeof it.fade);
  const std::uint8_t flags = static_cast<std::uint8_t>((it.billboard ? 1 : 0) | (it.fixed_size ? 2 : 0));
  return mix64(hash_bytes(h, &flags, 1));
}

}  // namespace

// -----------------------------------------------------------------------------------

struct Renderer::Impl {
  // Tells this renderer's caches apart from an earlier one's (tests make several).
  const std::uint64_t serial = next_serial();
  static std::uint64_t next_serial() {
    static std::uint64_t n = 0;
    return ++n;
  }
  std::map<std::string, std::unique_ptr<Program>> programs;
  std::set<std::string> failed_programs;
  std::unique_ptr<Program> bright;
  GLuint empty_vao = 0;
  GLuint frame_ubo = 0, shadow_ubo = 0;
  GLuint stream_vbo = 0;
  std::size_t stream_capacity = 0;
  std::vector<float> stream;
  GLuint no_shadow_tex = 0;  // bound when a view has no sun shadow: the sampler needs a depth texture
  int shadow_size = 2048;
  // The depth of the casters that stood still is kept between frames: a frame
  // whose fit and still casters match copies it and draws only what moves.
  struct ShadowCache {
    bool fitted = false;      // `light_vp` and friends below hold a fit
    bool drawn = false;       // `tex` holds the still casters of `still_key`
    Mat4 light_vp{1.0f};
    Vec3 centre{0.0f}, direction{0.0f};
    float radius = 0.0f, back = 0.0f, texel = 0.0f;
    int size = 0;
    std::uint64_t still_key = 0;
  };
  // Per view (the owner of its world): the cache and the casters it saw last frame.
  struct ShadowState {
    ShadowCache cache;
    GLuint fbo = 0, tex = 0;            // the still casters' depth
    GLuint work_fbo = 0, work_tex = 0;  // that plus what moves: the map the colour pass reads
    int tex_size = 0;
    // Texel rectangles (x0, y0, x1, y1) the last frame's moving casters drew into
    // the working map; the still depth is copied back there first.
    std::vector<glm::ivec4> dirty;
    // Per caster (node and surface): its last signature, and for how many frames
    // it has not changed. One that changed lately counts as moving for a while, so
    // that something moving at a lower rate than the frames are drawn does not
    // turn still and moving by turns (each turn would draw the still depth again).
    // The signature is worked out again only when the key changed.
    struct Seen {
      std::uint64_t id = 0;  // 0: a free slot
      std::uint64_t signature = 0;
      std::uint32_t unchanged = 0;
      std::uint64_t frame = 0;
      std::uint64_t kept = 0;  // the kept depth holds it while this is the state's `epoch`
      CasterKey key;
    };
    // Open addressing by `id` (a power-of-two table at most half full): a lookup
    // per caster and frame.
    std::vector<Seen> seen;
    std::size_t seen_count = 0;
    std::uint64_t epoch = 1;  // renewed at each drawing of the kept depth
    Seen& seen_slot(std::uint64_t id) {
      if (2 * (seen_count + 1) > seen.size()) rehash_seen(std::max<std::size_t>(64, 2 * seen.size()), 0);
      const std::size_t mask = seen.size() - 1;
      for (std::size_t i = mix64(id) & mask;; i = (i + 1) & mask) {
        if (seen[i].id == id) return seen[i];
        if (seen[i].id == 0) {
          ++seen_count;
          seen[i].id = id;
          return seen[i];
        }
      }
    }
    // A table size (a power of two) that holds `n` casters at most a quarter full.
    static std::size_t table_size(std::size_t n) {
      std::size_t size = 64;
      while (size < 4 * n) size *= 2;
      return size;
    }
    // Into a table of `size` slots, keeping only casters seen since frame `since`.
    void rehash_seen(std::size_t size, std::uint64_t since) {
      std::vector<Seen> old(size);
      old.swap(seen);
      seen_count = 0;
      const std::size_t mask = size - 1;
      for (const Seen& e : old) {
        if (e.id == 0 || e.frame < since) continue;
        std::size_t i = mix64(e.id) & mask;
        while (seen[i].id != 0) i = (i + 1) & mask;
        seen[i] = e;
        ++seen_count;
      }
    }
    std::uint64_t frames = 0;
    std::uint64_t last_drawn = 0;  // renderer frame; long unused states are freed
    ShadowState() = default;
    ShadowState(const ShadowState&) = delete;
    ShadowState& operator=(const ShadowState&) = delete;
    ~ShadowState() {
      if (!tex || context != current_context() || epoxy_gl_version() <= 0) return;
      glDeleteFramebuffers(1, &fbo);
      glDeleteTextures(1, &tex);
      glDeleteFramebuffers(1, &work_fbo);
      glDeleteTextures(1, &work_tex);
    }
    std::uint64_t context = current_context();
  };
  std::unordered_map<ObjectId, ShadowState> shadow_states;
  std::uint64_t tree_frames = 0;
  static constexpr std::uint32_t kStillFrames = 8;
  // A caster still for kStillFrames joins the kept depth when it is drawn again
  // anyway; it asks for that only once still for kKeepFrames, or when kMaxPending
  // such casters wait (until then it is drawn with the moving ones). Casters that
  // stop and go by turns then do not draw the whole depth again at each turn.
  static constexpr std::uint32_t kKeepFrames = 60;
  static constexpr std::size_t kMaxPending = 32;
  std::vector<Item> moving_casters;  // drawn over the still ones every frame
  std::vector<std::uint8_t> caster_kind;  // per caster of the view, while sorting them out
  std::vector<ShadowState::Seen*> caster_seen;  // (the seen table does not grow meanwhile)
  // The view's node and object matrices the items refer to; [0] is the identity.
  std::vector<Mat4> matrices;
  std::uint32_t add_matrix(const Mat4& m) {
    matrices.push_back(m);
    return static_cast<std::uint32_t>(matrices.size() - 1);
  }
  std::vector<glm::ivec4> moving_rects_;
  std::vector<std::uint8_t> instance_levels;
  // Per view size: the HDR colour target and the two half-size bloom targets.
  struct ViewTargets {
    Target hdr, glow_a, glow_b;
    void release() {
      hdr.release();
      glow_a.release();
      glow_b.release();
    }
  };
  std::map<std::pair<int, int>, ViewTargets> hdr_targets;
  std::set<std::pair<int, int>> hdr_used;  // sizes drawn this frame; the rest are freed
  std::unordered_map<ObjectId, GLuint> bone_textures;
  std::set<ObjectId> bones_used;
  std::shared_ptr<StandardMaterial> default_material = std::make_shared<StandardMaterial>();
  std::shared_ptr<StandardMaterial> default_particle_material;
  std::shared_ptr<Mesh> particle_quad;
  RenderStats last, frame;
  // The main view's output tint (Renderer::set_output_tint): the one for the next
  // frame, the one the view being drawn blends in, and whether it did.
  std::optional<Color> next_tint, view_tint;
  bool tint_applied = false;

  // Pass timing (debug): glFinish between passes, wall time per pass.
  bool timing = false;
  PassTimes times;
  std::chrono::steady_clock::time_point mark;
  void start_timing() {
    if (!timing) return;
    glFinish();
    mark = std::chrono::steady_clock::now();
  }
  void lap(double& slot) {
    if (!timing) return;
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    slot += std::chrono::duration<double, std::milli>(now - mark).count();
    mark = now;
  }

  // Skinning matrices gathered while the draw list is built, uploaded before drawing.
  struct BoneUpload {
    GLuint tex;
    std::vector<Mat4> mats;
  };
  std::vector<BoneUpload> bone_uploads;

  // Collected per view.
  struct MeshEntry {
    MeshInstance3D* node;
    // The world bounds and matrix, for this transform version and mesh bounds.
    std::uint64_t transform_version = UINT64_MAX;
    AABB local, box;
    Mat4 world{1.0f};
  };
  struct Scene {
    std::vector<MeshEntry> meshes;
    std::vector<MultiMeshInstance3D*> multimeshes;
    std::vector<CPUParticles3D*> particles;
    std::vector<Sprite3D*> sprites;
    std::vector<Label3D*> labels;
    std::vector<OmniLight3D*> omnis;
    std::vector<DirectionalLight3D*> directionals;
    std::vector<SubViewport*> viewports;

    using Marks = std::array<std::size_t, 8>;
    Marks marks() const {
      return {meshes.size(),  multimeshes.size(), particles.size(),    sprites.size(),
              labels.size(), omnis.size(),       directionals.size(), viewports.size()};
    }
    // What was added after `m`.
    Scene since(const Marks& m) const {
      auto tail = [](const auto& v, std::size_t from) { return std::decay_t<decltype(v)>(v.begin() + static_cast<std::ptrdiff_t>(from), v.end()); };
      return {tail(meshes, m[0]), tail(multimeshes, m[1]), tail(particles, m[2]),    tail(sprites, m[3]),
              tail(labels, m[4]), tail(omnis, m[5]),       tail(directionals, m[6]), tail(viewports, m[7])};
    }
  };
  struct Segment {
    std::uint64_t stamp = 0;
    ObjectId id = kInvalidObjectId;  // tells a freed node from a new one at its address
    std::size_t walked = 0;          // nodes below
    Scene scene;
  };
  static constexpr std::size_t kKeptWalk = 32;  // smaller subtrees are walked again
  std::unordered_map<const Node*, Segment> segments;
  std::uint64_t prune_clock = 0;

  // The context this renderer's own objects live in.
  const std::uint64_t context = current_context();

  ~Impl() {
    if (context != current_context() || epoxy_gl_version() <= 0) return;
    glDeleteVertexArrays(1, &empty_vao);
    glDeleteBuffers(1, &frame_ubo);
    glDeleteBuffers(1, &shadow_ubo);
    if (stream_vbo) glDeleteBuffers(1, &stream_vbo);
    if (no_shadow_tex) glDeleteTextures(1, &no_shadow_tex);
    for (auto& [k, t] : hdr_targets) t.release();
    for (auto& [id, tex] : bone_textures) glDeleteTextures(1, &tex);
  }

  static std::string load_builtin(const char* name, bool& ok) {
    std::string src, err;
    if (!load_shader_source(std::string("shaders/") + name, src, &err)) {
      log_error(err);
      ok = false;
    }
    return src;
  }

  std::unique_ptr<Program> post_program(const char* frag, bool& ok, const std::string& defines = {}) {
    const std::string head = "#version 330 core\n" + defines;
    std::string vs = head + load_builtin("fullscreen.vert.glsl", ok);
    std::string fs = head + load_builtin(frag, ok);
    if (!ok) return nullptr;
    auto p = link_program(vs, fs, std::string("shaders/") + frag);
    if (!p) ok = false;
    return p;
  }

  // A full-screen pass compiled for one set of choices (#define lines), kept like the
  // spatial programs: a software rasteriser runs both sides of every branch.
  Program* post_variant(const char* frag, const std::string& defines) {
    const std::string key = std::string("<post>") + frag + "|" + defines;
    if (auto it = programs.find(key); it != programs.end()) return it->second.get();
    if (failed_programs.count(key)) return nullptr;
    bool ok = true;
    return keep(key, post_program(frag, ok, defines));
  }
  // The blur with its fetch count fixed, so the loop unrolls (twice as fast as a
  // loop bounded by a uniform).
  Program* blur_program(int taps) {
    return post_variant("bloom_blur.frag.glsl", "#define TAPS " + std::to_string(taps) + "\n");
  }
  Program* tonemap_program(Environment::Tonemap mode, bool glow, bool encode_srgb, bool tint = false) {
    std::string d = "#define TONEMAP " + std::to_string(static_cast<int>(mode)) + "\n";
    if (glow) d += "#define GLOW\n";
    if (encode_srgb) d += "#define ENCODE_SRGB\n";
    if (tint) d += "#define TINT\n";
    return post_variant("tonemap.frag.glsl", d);
  }

  // Shader files whose depth can change with nothing else changing (a vertex hook,
  // a discard): their casters never count as still.
  std::unordered_map<std::string, bool> depth_varies_by_path;
  bool depth_varies(Material* m) {
    auto* cache = static_cast<MaterialPrograms*>(m->gpu_data.get());
    if (!cache || cache->renderer != serial || !cache->shader) return false;
    auto it = depth_varies_by_path.find(cache->shader->shader_path);
    return it == depth_varies_by_path.end() || it->second;
  }

  // Coarser copies of meshes, made when first drawn small.
  struct MeshLods {
    std::weak_ptr<Mesh> mesh;
    std::uint64_t version = 0;
    // The copies on the ladder's steps (24 down to 3 cells across). A copy that
    // would not save a quarter of the triangles of the next finer one is not kept:
    // that step draws the finer one (or the whole mesh).
    std::shared_ptr<Mesh> level[kLodSteps];
    std::uint8_t step[kLodSteps] = {};  // level drawn on each step: 0 whole, k level[k - 1]
    std::uint64_t used = 0;
    std::uint64_t changed = 0;  // frame the mesh's data last changed
    bool pending = false;       // copies not made yet: the mesh changed lately
  };
  static constexpr std::uint64_t kLodSettleFrames = 60;
  std::unordered_map<const Mesh*, MeshLods> mesh_lods;
  std::uint64_t lod_frame = 0;

  // The coarser copies of `mesh`, made the first time it is drawn small. A mesh
  // whose data keeps changing (rebuilt every frame) is drawn whole until it
  // settles, rather than merged again each time.
  const MeshLods* lods_of(const std::shared_ptr<Mesh>& mesh) {
    MeshLods& l = mesh_lods[mesh.get()];
    l.used = lod_frame;
    const bool same_mesh = l.mesh.lock() == mesh;
    if (same_mesh && l.version == mesh->version()) {
      if (l.pending && lod_frame - l.changed >= kLodSettleFrames) make_lods(l, *mesh);
      return &l;
    }
    const bool lately = same_mesh && lod_frame - l.changed < kLodSettleFrames;
    l = MeshLods{mesh, mesh->version(), {}, {}, lod_frame, lod_frame, lately};
    if (!lately) make_lods(l, *mesh);
    return &l;
  }
  void make_lods(MeshLods& l, const Mesh& m) {
    l.pending = false;
    const Mesh* mesh = &m;
    const AABB box = mesh->aabb();
    const float size = glm::length(box.size);
    bool skinned = false;
    for (auto& su : mesh->surfaces) skinned = skinned || !su.joints.empty();
    if (skinned || !(size > 0.0f) || size > kLodMaxSize) return;
    const bool few = mesh->triangle_count() < static_cast<std::size_t>(kLodFewTriangles);
    // Each copy is merged from the last one kept: fewer vertices to go through.
    const Mesh* finer_mesh = mesh;
    std::size_t finer = mesh->triangle_count();
    std::uint8_t drawn = 0;
    float cells = kLodPixels;
    for (int k = 0; k < kLodSteps; ++k, cells *= kLodStep) {
      if (!few || k >= kLodSteps - 2) {
        auto coarse = clustered_mesh(*finer_mesh, size / cells);
        if (coarse && coarse->triangle_count() * 4 < finer * 3) {
          finer = coarse->triangle_count();
          l.level[k] = std::move(coarse);
          finer_mesh = l.level[k].get();
          drawn = static_cast<std::uint8_t>(k + 1);
        }
      }
      l.step[k] = drawn;
    }
  }
  // The level to draw an object `pixels` across with: the step is the last whose
  // size it is under.
  static int lod_level(const MeshLods* l, float pixels) {
    if (!l || !(pixels < kLodPixels)) return 0;
    int k = 0;
    for (float p = kLodPixels * kLodStep; k + 1 < kLodSteps && pixels < p; p *= kLodStep) ++k;
    return l->step[k];
  }
  static Mesh* lod_mesh(const MeshLods* l, int level, Mesh* whole) { return level ? l->level[level - 1].get() : whole; }

  // Keeps a built program under `key`, or remembers that it failed (logged once).
  Program* keep(const std::string& key, std::unique_ptr<Program> p) {
    if (!p) {
      failed_programs.insert(key);
      return nullptr;
    }
    Program* raw = p.get();
    programs.emplace(key, std::move(p));
    return raw;
  }

  // Reads each (file, text) pair; false with the first failure logged.
  static bool load_files(std::initializer_list<std::pair<std::string, std::string*>> files) {
    for (auto& [file, out] : files) {
      std::string err;
      if (!load_shader_source(file, *out, &err)) {
        log_error(err);
        return false;
      }
    }
    return true;
  }

  // A spatial program for a material: the standard material ("") or a shader file.
  // nullptr when the file is missing or does not build.
  // `variant`: Variant bits. Only the faded variant has a discard, so the others
  // let the rasteriser reject hidden pixels before shading them.
  Program* spatial(const std::string& path, std::uint32_t variant) {
    const std::string key = (path.empty() ? std::string("<standard>") : path) + "|" + std::to_string(variant);
    if (auto it = programs.find(key); it != programs.end()) return it->second.get();
    if (failed_programs.count(key)) return nullptr;
    const std::string user_path = path.empty() ? "shaders/standard.glsl" : path;
    std::string user, common, globals, vert, frag;
    if (!load_files({{user_path, &user},
                     {"shaders/common.glsl", &common},
                     {"shaders/spatial_globals.glsl", &globals},
                     {"shaders/scene.vert.glsl", &vert},
                     {"shaders/scene.frag.glsl", &frag}}))
      return keep(key, nullptr);
    std::string defs = "#version 330 core\n";
    for (auto& [bit, name] : kVariantDefines)
      if (variant & bit) defs += std::string("#define ") + name + "\n";
    if (has_function(user, "vertex")) defs += "#define HAS_VERTEX_HOOK\n";
    if (!path.empty())
      depth_varies_by_path[path] = has_function(user, "vertex") || user.find("discard") != std::string::npos;
    if (has_function(user, "fragment")) defs += "#define HAS_FRAGMENT_HOOK\n";
    // Source string 1 is the material's file, so compile errors point into it.
    const std::string body = common + globals + "#line 1 1\n" + user + "#line 1 2\n";
    return keep(key, link_program(defs + "#define VERTEX_STAGE\n" + body + vert,
                                  defs + "#define FRAGMENT_STAGE\n" + body + frag, user_path));
  }

  Program* sky_program(const std::string& path) {
    const std::string key = "<sky>" + path;
    if (auto it = programs.find(key); it != programs.end()) return it->second.get();
    if (failed_programs.count(key)) return nullptr;
    std::string user, common, globals, vert, frag;
    if (!load_files({{path, &user},
                     {"shaders/common.glsl", &common},
                     {"shaders/sky_globals.glsl", &globals},
                     {"shaders/sky.vert.glsl", &vert},
                     {"shaders/sky.frag.glsl", &frag}}))
      return keep(key, nullptr);
    if (!has_function(user, "sky")) {
      log_error(path + " has no void sky()");
      return keep(key, nullptr);
    }
    const std::string head = "#version 330 core\n" + common;
    return keep(key, link_program(head + vert, head + globals + "#line 1 1\n" + user + "#line 1 2\n" + frag, path));
  }

  // A square depth texture the colour pass can compare against, with its framebuffer.
  static void make_depth_target(int size, GLuint& fbo, GLuint& tex) {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (tex) glDeleteTextures(1, &tex);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    set_linear_clamp();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  GLuint placeholder_depth() {
    if (!no_shadow_tex) {
      GLuint fbo = 0;
      make_depth_target(1, fbo, no_shadow_tex);
      glDeleteFramebuffers(1, &fbo);
    }
    return no_shadow_tex;
  }

  // Walks a world's nodes. Hidden 3D subtrees are skipped; nodes that own another
  // world (viewports) are collected but not entered. The nodes' own fields (a mesh,
  // a text) are looked at when drawing, so a kept walk stays right when they change.
  //
  // What a subtree's walk found is kept while its stamp holds (Node::subtree_stamp):
  // a frame walks only the subtrees that changed since. The owner's own walk is
  // always kept, with the per-mesh bounds cached in it.
  Scene& collect(Node* owner) {
    Segment& seg = segments[owner];
    if (seg.stamp != owner->subtree_stamp()) {
      Scene fresh;
      seg.walked = walk(owner, fresh);
      seg.scene = std::move(fresh);
      seg.stamp = owner->subtree_stamp();
      seg.id = owner->id();
    }
    return seg.scene;
  }

  // The nodes walked below `n` (its children's subtrees) into `sc`.
  std::size_t walk(Node* n, Scene& sc) {
    std::size_t walked = 0;
    for (auto& up : n->children()) {
      Node* c = up.get();
      ++walked;
      const Node::DrawKind kind = c->draw_kind();
      // Only plain nodes own worlds (viewports); 3D nodes are asked no more.
      if (kind == Node::DrawKind::None && c->own_world_3d()) {
        if (auto* vp = dynamic_cast<SubViewport*>(c)) sc.viewports.push_back(vp);
        continue;
      }
      if (kind != Node::DrawKind::None) {
        if (!static_cast<Node3D*>(c)->visible()) continue;
        switch (kind) {
          case Node::DrawKind::Mesh: sc.meshes.push_back(MeshEntry{static_cast<MeshInstance3D*>(c), UINT64_MAX, {}, {}, Mat4(1.0f)}); break;
          case Node::DrawKind::MultiMesh: sc.multimeshes.push_back(static_cast<MultiMeshInstance3D*>(c)); break;
          case Node::DrawKind::Particles: sc.particles.push_back(static_cast<CPUParticles3D*>(c)); break;
          case Node::DrawKind::Sprite: sc.sprites.push_back(static_cast<Sprite3D*>(c)); break;
          case Node::DrawKind::Label: sc.labels.push_back(static_cast<Label3D*>(c)); break;
          case Node::DrawKind::OmniLight: sc.omnis.push_back(static_cast<OmniLight3D*>(c)); break;
          case Node::DrawKind::DirectionalLight: sc.directionals.push_back(static_cast<DirectionalLight3D*>(c)); break;
          default: break;
        }
      }
      if (!c->children().empty()) walked += walk_kept(c, sc);
    }
    return walked;
  }

  // As walk(), reusing (or keeping, when large) the subtree's earlier result.
  std::size_t walk_kept(Node* n, Scene& sc) {
    if (auto it = segments.find(n); it != segments.end() && it->second.stamp == n->subtree_stamp()) {
      append(sc, it->second.scene);
      return it->second.walked;
    }
    const Scene::Marks from = sc.marks();
    const std::size_t walked = walk(n, sc);
    if (walked >= kKeptWalk) {
      Segment& seg = segments[n];
      seg.stamp = n->subtree_stamp();
      seg.id = n->id();
      seg.walked = walked;
      seg.scene = sc.since(from);
    }
    return walked;
  }

  static void append(Scene& to, const Scene& from) {
    auto add = [](auto& a, const auto& b) { a.insert(a.end(), b.begin(), b.end()); };
    add(to.meshes, from.meshes);
    add(to.multimeshes, from.multimeshes);
    add(to.particles, from.particles);
    add(to.sprites, from.sprites);
    add(to.labels, from.labels);
    add(to.omnis, from.omnis);
    add(to.directionals, from.directionals);
    add(to.viewports, from.viewports);
  }

  // Drops the kept walks of freed nodes now and then (called between frames).
  void prune_segments() {
    if (++prune_clock % 256 != 0) return;
    for (auto it = segments.begin(); it != segments.end();) {
      if (object_db::get(it->second.id) != it->first) it = segments.erase(it);
      else ++it;
    }
  }

  GLuint bone_texture(MeshInstance3D& mi, const Surface& surf) {
    if (!mi.skin || surf.joints.empty()) return 0;
    auto* skel = mi.skeleton_path.empty() ? nullptr : mi.get_node_as<Skeleton3D>(mi.skeleton_path);
    if (!skel) return 0;
    const Skin& skin = *mi.skin;
    const std::size_t joints = skin.joint_bones.size();
    if (joints == 0) return 0;
    const Mat4 to_mesh = mi.global_transform().inverse().to_mat4() * skel->global_transform().to_mat4();
    std::vector<Mat4> mats(joints);
    for (std::size_t j = 0; j < joints; ++j) {
      Mat4 ib = j < skin.inverse_binds.size() ? skin.inverse_binds[j] : Mat4(1.0f);
      mats[j] = to_mesh * skel->bone_global_pose(skin.joint_bones[j]).to_mat4() * ib;
    }
    GLuint& tex = bone_textures[mi.id()];
    if (!tex) {
      glGenTextures(1, &tex);
      glBindTexture(GL_TEXTURE_2D, tex);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    if (bones_used.insert(mi.id()).second) bone_uploads.push_back({tex, std::move(mats)});
    return tex;
  }

  // The view's point lights by field (x, y, z, range), for pick_lights' first test.
  std::vector<float> omni_fields;
  std::vector<std::uint8_t> omni_near;
  // The last pick: an object's surfaces and passes ask with the same bounds.
  struct LightPick {
    bool valid = false;
    AABB box;
    std::array<int, kMaxOmni> lights{};
    int count = 0;
    std::uint64_t key = 0;
  } last_pick;
  void start_light_picks(const std::vector<OmniInfo>& omnis) {
    const std::size_t n = omnis.size();
    omni_fields.resize(4 * n);
    omni_near.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      omni_fields[i] = omnis[i].position.x;
      omni_fields[n + i] = omnis[i].position.y;
      omni_fields[2 * n + i] = omnis[i].position.z;
      omni_fields[3 * n + i] = omnis[i].range;
    }
    last_pick.valid = false;
  }

  void pick_lights(Item& it, const AABB& box, const std::vector<OmniInfo>& omnis) {
    if (omnis.empty()) return;
    if (last_pick.valid && last_pick.box.position == box.position && last_pick.box.size == box.size) {
      it.lights = last_pick.lights;
      it.light_count = last_pick.count;
      it.light_key = last_pick.key;
      return;
    }
    const Vec3 c = box.center();
    const float r = glm::length(box.size) * 0.5f;
    // Plainly out of reach (squared, with a margin for rounding): no square root.
    // Tested for every light in one loop without branches, which vectorises.
    const std::size_t count = omnis.size();
    const float *ox = omni_fields.data(), *oy = ox + count, *oz = oy + count, *orange = oz + count;
    std::uint8_t* near = omni_near.data();
    for (std::size_t i = 0; i < count; ++i) {
      const float dx = c.x - ox[i], dy = c.y - oy[i], dz = c.z - oz[i];
      const float reach = (orange[i] + r) * 1.001f + 1e-3f;
      near[i] = !(orange[i] + r >= 0.0f && dx * dx + dy * dy + dz * dz > reach * reach);
    }
    std::array<std::pair<float, int>, kMaxOmni> best{};
    int n = 0;
    for (int i = 0; i < static_cast<int>(count); ++i) {
      if (!near[i]) continue;
      const OmniInfo& o = omnis[static_cast<std::size_t>(i)];
      const float d = glm::distance(c, o.position) - r;
      if (d >= o.range) continue;
      if (n < kMaxOmni) {
        best[static_cast<std::size_t>(n++)] = {d, i};
      } else {
        auto worst = std::max_element(best.begin(), best.end());
        if (d < worst->first) *worst = {d, i};
      }
    }
    // In light order, so objects lit by the same lights compare equal (and merge).
    for (int k = 0; k < n; ++k) {
      int v = best[static_cast<std::size_t>(k)].second, j = k;
      for (; j > 0 && it.lights[static_cast<std::size_t>(j - 1)] > v; --j)
        it.lights[static_cast<std::size_t>(j)] = it.lights[static_cast<std::size_t>(j - 1)];
      it.lights[static_cast<std::size_t>(j)] = v;
    }
    it.light_count = n;
    it.light_key = light_key_of(it);
    last_pick = {true, box, it.lights, it.light_count, it.light_key};
  }
  static std::uint64_t light_key_of(const Item& it) {
    std::uint64_t h = 1469598103934665603ull;
    for (int k = 0; k < it.light_count; ++k)
      h = (h ^ static_cast<std::uint64_t>(it.lights[static_cast<std::size_t>(k)] + 1)) * 1099511628211ull;
    return h;
  }
  // Of the lights `whole` was given, those that reach `part` (a piece of it): the
  // piece is lit as the whole would light it.
  static void lights_of_part(Item& it, const Item& whole, const AABB& part, const std::vector<OmniInfo>& omnis) {
    const Vec3 c = part.center();
    const float r = glm::length(part.size) * 0.5f;
    it.light_count = 0;
    for (int k = 0; k < whole.light_count; ++k) {
      const int i = whole.lights[static_cast<std::size_t>(k)];
      // The test pick_lights makes.
      if (glm::distance(c, omnis[static_cast<std::size_t>(i)].position) - r < omnis[static_cast<std::size_t>(i)].range)
        it.lights[static_cast<std::size_t>(it.light_count++)] = i;
    }
    it.light_key = light_key_of(it);
  }

  // A stable sort that moves indices, not the (large) items, then places each once.
  std::vector<Item> opaque_items, transparent_items, caster_items;
  std::vector<std::uint32_t> sort_order;
  std::vector<Item> sorted, merged;
  std::vector<std::uint32_t> still_order, moving_order;
  template <class Less>
  const std::vector<std::uint32_t>& sorted_order(const std::vector<Item>& items, Less less) {
    sort_order.resize(items.size());
    for (std::uint32_t i = 0; i < sort_order.size(); ++i) sort_order[i] = i;
    std::stable_sort(sort_order.begin(), sort_order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return less(items[a], items[b]); });
    return sort_order;
  }
  template <class Less>
  void sort_items(std::vector<Item>& items, Less less) {
    sorted.clear();
    sorted.reserve(items.size());
    for (std::uint32_t i : sorted_order(items, less)) sorted.push_back(items[i]);
    items.swap(sorted);
  }

  std::size_t push_instance(const Mat4& m, const Vec4& color) {
    std::size_t off = stream.size() * sizeof(float);
    stream.insert(stream.end(), glm::value_ptr(m), glm::value_ptr(m) + 16);
    stream.insert(stream.end(), {color.r, color.g, color.b, color.a});
    return off;
  }

  static bool is_transparent(const Material& m) { return m.blend != Material::Blend::Opaque || m.no_depth_test; }

  void bind_material(Program& p, Material& m) {
    if (auto* sm = dynamic_cast<StandardMaterial*>(&m)) {
      glUniform4fv(p.builtin[kAlbedo], 1, glm::value_ptr(linear_rgba(sm->albedo)));
      GLuint at = sm->albedo_texture ? gl::texture_id(*sm->albedo_texture) : 0;
      glUniform1i(p.builtin[kUseAlbedoTex], at ? 1 : 0);
      glActiveTexture(GL_TEXTURE0 + kAlbedoUnit);
      glBindTexture(GL_TEXTURE_2D, at);
      GLuint nt = sm->normal_texture ? gl::texture_id(*sm->normal_texture) : 0;
      glUniform1i(p.builtin[kUseNormalTex], nt ? 1 : 0);
      glActiveTexture(GL_TEXTURE0 + kNormalUnit);
      glBindTexture(GL_TEXTURE_2D, nt);
      glUniform1f(p.builtin[kNormalStrength], sm->normal_strength);
      glUniform1i(p.builtin[kVertexColor], sm->vertex_color_as_albedo ? 1 : 0);
      glUniform1f(p.builtin[kRoughness], sm->roughness);
      glUniform1f(p.builtin[kMetallic], sm->metallic);
      Vec3 e = sm->emission_enabled ? linear_rgb(sm->emission) * sm->emission_energy : Vec3(0.0f);
      glUniform3fv(p.builtin[kEmission], 1, glm::value_ptr(e));
      glUniform1i(p.builtin[kUnshaded], sm->unshaded ? 1 : 0);
      glUniform1i(p.builtin[kTriplanar], sm->triplanar ? 1 : 0);
      glUniform1f(p.builtin[kTriplanarScale], sm->triplanar_scale);
      glUniform2fv(p.builtin[kUvScale], 1, glm::value_ptr(sm->uv_scale));
    } else if (auto* sh = dynamic_cast<ShaderMaterial*>(&m)) {
      set_shader_uniforms(p, *sh);
    }
  }

  void set_shader_uniforms(Program& p, const ShaderMaterial& sh) {
    GLuint unit = kFirstUserUnit;
    for (auto& [name, value] : sh.uniforms) {
      GLint l = p.loc(name);
      if (l < 0) continue;
      GLenum type = p.types.count(name) ? p.types[name] : 0;
      std::visit(
          [&](auto&& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, float>) {
              if (type == GL_INT || type == GL_BOOL) glUniform1i(l, static_cast<int>(v));
              else glUniform1f(l, v);
            } else if constexpr (std::is_same_v<T, int>) {
              if (type == GL_FLOAT) glUniform1f(l, static_cast<float>(v));
              else glUniform1i(l, v);
            } else if constexpr (std::is_same_v<T, Vec2>) {
              glUniform2fv(l, 1, glm::value_ptr(v));
            } else if constexpr (std::is_same_v<T, Vec3>) {
              glUniform3fv(l, 1, glm::value_ptr(v));
            } else if constexpr (std::is_same_v<T, Vec4>) {
              glUniform4fv(l, 1, glm::value_ptr(v));
            } else if constexpr (std::is_same_v<T, Color>) {
              if (type == GL_FLOAT_VEC3) glUniform3f(l, v.r, v.g, v.b);
              else glUniform4f(l, v.r, v.g, v.b, v.a);
            } else {
              GLuint id = v ? gl::texture_id(*v) : 0;
              glActiveTexture(GL_TEXTURE0 + unit);
              glBindTexture(GL_TEXTURE_2D, id);
              glUniform1i(l, static_cast<GLint>(unit));
              ++unit;
            }
          },
          value);
    }
  }

  void apply_state(const Material& m, bool depth_pass) {
    switch (m.cull) {
      case Material::Cull::Back: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
      case Material::Cull::Front: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
      case Material::Cull::Disabled: glDisable(GL_CULL_FACE); break;
    }
    if (depth_pass) {
      glDisable(GL_CULL_FACE);  // thin planes must shadow from either side
      glDisable(GL_BLEND);
      glEnable(GL_DEPTH_TEST);
      glDepthMask(GL_TRUE);
      return;
    }
    if (m.no_depth_test) glDisable(GL_DEPTH_TEST);
    else glEnable(GL_DEPTH_TEST);
    glDepthMask(m.no_depth_write || m.blend != Material::Blend::Opaque ? GL_FALSE : GL_TRUE);
    switch (m.blend) {
      case Material::Blend::Opaque: glDisable(GL_BLEND); break;
      case Material::Blend::Alpha:
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case Material::Blend::Additive:
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        break;
    }
  }

  static std::size_t triangles_of(const Item& it) {
    return it.index_count ? static_cast<std::size_t>(it.index_count) / 3 : it.gs->triangles;
  }

  void draw(Item& it, const std::vector<OmniInfo>& omnis, bool depth_pass, RenderStats& st) {
    Program& p = *it.prog;
    glUniformMatrix4fv(p.builtin[kModel], 1, GL_FALSE, glm::value_ptr(matrices[it.model]));
    glUniform1i(p.builtin[kBillboard], it.billboard ? 1 : 0);
    glUniform1i(p.builtin[kFixedSize], it.fixed_size ? 1 : 0);
    glUniform1f(p.builtin[kFade], it.fade);
    if (!depth_pass) {
      glUniform1i(p.builtin[kBlendMode], static_cast<int>(it.material->blend));
      Vec4 pr[kMaxOmni], ca[kMaxOmni];
      for (int k = 0; k < it.light_count; ++k) {
        const OmniInfo& o = omnis[static_cast<std::size_t>(it.lights[static_cast<std::size_t>(k)])];
        pr[k] = Vec4(o.position, o.range);
        ca[k] = Vec4(o.color, o.attenuation);
      }
      glUniform1i(p.builtin[kOmniCount], it.light_count);
      if (it.light_count) {
        glUniform4fv(p.builtin[kOmniPosRange], it.light_count, glm::value_ptr(pr[0]));
        glUniform4fv(p.builtin[kOmniColorAtten], it.light_count, glm::value_ptr(ca[0]));
      }
    }
    if (it.bones) {
      glActiveTexture(GL_TEXTURE0 + kBonesUnit);
      glBindTexture(GL_TEXTURE_2D, it.bones);
    }
    glBindVertexArray(it.gs->vao);
    glBindBuffer(GL_ARRAY_BUFFER, it.buffer ? it.buffer : stream_vbo);
    const auto stride = static_cast<GLsizei>(kInstanceFloats * sizeof(float));
    for (GLuint c = 0; c < 4; ++c)
      glVertexAttribPointer(6 + c, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(it.offset + c * 4 * sizeof(float)));
    glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(it.offset + 16 * sizeof(float)));
    if (it.gs->indexed)
      glDrawElementsInstanced(it.gs->primitive, it.index_count ? it.index_count : it.gs->count, GL_UNSIGNED_INT,
                              reinterpret_cast<const void*>(static_cast<std::size_t>(it.first) * sizeof(std::uint32_t)),
                              it.count);
    else
      glDrawArraysInstanced(it.gs->primitive, 0, it.gs->count, it.count);
    if (depth_pass) {
      ++st.shadow_draw_calls;
      st.shadow_triangles += static_cast<std::int64_t>(triangles_of(it)) * it.count;
    } else {
      ++st.draw_calls;
      st.instances += it.count;
      st.triangles += static_cast<std::int64_t>(triangles_of(it)) * it.count;
    }
  }

  // Work handed to GL since the last flush, in triangles (a draw's own cost counts
  // as kDrawWork). Pieces much smaller than kFlushWork cost more in per-piece
  // overhead than the overlap gains.
  static constexpr std::int64_t kDrawWork = 64, kFlushWork = 15000;
  std::int64_t unflushed_work = 0;

  void draw_list(std::vector<Item>& items, const std::vector<OmniInfo>& omnis, bool depth_pass, RenderStats& st) {
    Program* cur_prog = nullptr;
    Material* cur_mat = nullptr;
    for (auto& it : items) {
      if (it.prog != cur_prog) {
        glUseProgram(it.prog->id);
        cur_prog = it.prog;
        cur_mat = nullptr;
      }
      if (it.material != cur_mat) {
        if (!depth_pass) {
          bind_material(*it.prog, *it.material);
          ++st.batches;
        } else if (dynamic_cast<ShaderMaterial*>(it.material)) {
          bind_material(*it.prog, *it.material);  // vertex hooks may read uniforms
        }
        apply_state(*it.material, depth_pass);
        cur_mat = it.material;
      }
      draw(it, omnis, depth_pass, st);
      // A tiling software rasteriser bins everything drawn into a framebuffer
      // before its raster threads start on it; handing the work over in pieces
      // lets them rasterise one piece while this thread bins the next.
      unflushed_work += static_cast<std::int64_t>(triangles_of(it)) * it.count + kDrawWork;
      if (unflushed_work >= kFlushWork) {
        glFlush();
        unflushed_work = 0;
      }
    }
  }

  // Additive draws add up in any order, so one may be drawn with an earlier equal
  // draw (as another instance of it) when no other kind of blend between the two
  // covers any of the same screen: the glow markers' rims, drawn back to front,
  // gather by model. The other draws keep their order.
  std::vector<std::size_t> gathered;
  std::vector<Vec4> screen_rects;  // in normalised device coordinates: min x, min y, max x, max y
  std::vector<Item> gather_scratch;
  template <class Same>
  void gather_additive(std::vector<Item>& items, const Mat4& view, const Mat4& proj, int w, int h, Same&& same_draw) {
    auto additive = [](const Item& it) { return it.material->blend == Material::Blend::Additive; };
    if (std::count_if(items.begin(), items.end(), additive) < 2) return;
    const Mat4 vp = proj * view;
    screen_rects.resize(items.size());
    const Vec2 margin = 2.0f * kGatherPixels / Vec2(std::max(1, w), std::max(1, h));
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      if (it.billboard && !it.own_instance) {
        screen_rects[i] = Vec4(-2.0f, -2.0f, 2.0f, 2.0f);  // particles: each its own place
        continue;
      }
      // The bounds culling trusts, grown a little for vertex hooks that push the
      // surface out (the rims).
      AABB b{it.box.position - Vec3(kGatherMargin), it.box.size + Vec3(2.0f * kGatherMargin)};
      const Mat4* to_clip = &vp;
      if (it.billboard) {
        // Turned to face the camera: in view space its quad is its own box scaled
        // by the node's scale (times the depth when of fixed size) about its origin.
        const Mat4 m = matrices[it.model] * matrices[it.instance];
        const Vec4 o = view * m[3];
        Vec3 sc(glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2])));
        AABB own = it.flat;
        if (own.empty()) {
          // Without its own box: the reach of the bounds' farthest corner, any way round.
          const Vec3 far = glm::max(glm::abs(it.box.position - Vec3(m[3])), glm::abs(it.box.end() - Vec3(m[3])));
          own = AABB{Vec3(-glm::length(far)), Vec3(2.0f * glm::length(far))};
          sc = Vec3(1.0f);
        }
        if (it.fixed_size) sc *= std::max(0.0f, -o.z);
        const Vec3 lo = sc * own.position - Vec3(kGatherMargin), hi = sc * own.end() + Vec3(kGatherMargin);
        b = AABB{Vec3(o) + glm::min(lo, hi), glm::abs(hi - lo)};
        to_clip = &proj;
      }
      Vec4 r(1.0f, 1.0f, -1.0f, -1.0f);
      for (int c = 0; c < 8; ++c) {
        const Vec3 p = b.position + b.size * Vec3(c & 1, (c >> 1) & 1, (c >> 2) & 1);
        const Vec4 q = *to_clip * Vec4(p, 1.0f);
        if (q.w <= 1e-4f) {  // reaches behind the eye: anywhere
          r = Vec4(-1.0f, -1.0f, 1.0f, 1.0f);
          break;
        }
        r = Vec4(std::min(r.x, q.x / q.w), std::min(r.y, q.y / q.w), std::max(r.z, q.x / q.w), std::max(r.w, q.y / q.w));
      }
      screen_rects[i] = r + Vec4(-margin.x, -margin.y, margin.x, margin.y);
    }
    auto overlap = [&](std::size_t a, std::size_t b) {
      const Vec4 &p = screen_rects[a], &q = screen_rects[b];
      return p.x <= q.z && q.x <= p.z && p.y <= q.w && q.y <= p.w;
    };
    gathered.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::size_t at = gathered.size();
      if (additive(items[i]))
        for (std::size_t k = gathered.size(); k-- > 0;) {
          const Item& o = items[gathered[k]];
          if (same_draw(o, items[i], true)) {
            at = k + 1;
            break;
          }
          if (!additive(o) && overlap(gathered[k], i)) break;
        }
      gathered.insert(gathered.begin() + static_cast<std::ptrdiff_t>(at), i);
    }
    gather_scratch.clear();
    for (std::size_t i : gathered) gather_scratch.push_back(items[i]);
    items.swap(gather_scratch);
  }

  // Items of every pass of `material` (next_pass chain) for one surface draw.
  template <class F>
  void for_passes(Material* material, F&& f) {
    int pass = 0;
    for (Material* m = material; m && pass < 8; m = m->next_pass.get(), ++pass) f(m, pass);
  }

  // The programs a material draws with, kept on the material so the lookup is not
  // repeated per object and frame. Tagged with the renderer that made them.
  struct MaterialPrograms {
    std::uint64_t renderer = 0;
    std::string path;
    const StandardMaterial* standard = nullptr;  // the material, when it is one
    const ShaderMaterial* shader = nullptr;
    struct Entry {
      std::uint32_t variant;
      Program* program;
      bool fallback;
    };
    std::vector<Entry> entries;
  };

  static std::uint32_t material_variant(const StandardMaterial* sm) {
    if (!sm) return 0;
    std::uint32_t v = 0;
    // As bind_material: a texture without pixels (no image, no GPU target) is unused.
    auto has_pixels = [](const std::shared_ptr<Texture>& t) {
      return t && (t->gpu_data || (t->image() && !t->image()->empty()));
    };
    if (has_pixels(sm->albedo_texture)) v |= kVAlbedoTex;
    if (has_pixels(sm->normal_texture)) v |= kVNormalTex;
    if (sm->triplanar) v |= kVTriplanar;
    if (sm->unshaded) v |= kVUnshaded;
    if (sm->vertex_color_as_albedo) v |= kVVertexColor;
    return v;
  }

  const StandardMaterial* standard_of(Material* m) const {
    auto* cache = static_cast<MaterialPrograms*>(m->gpu_data.get());
    return cache && cache->renderer == serial ? cache->standard : dynamic_cast<StandardMaterial*>(m);
  }

  // `variant`: the draw's Variant bits, without the material's (added here).
  Program* program_for(Material*& m, std::uint32_t variant) {
    auto* cache = static_cast<MaterialPrograms*>(m->gpu_data.get());
    static const std::string kStandard;
    // A material's type never changes, so the cache keeps what it is.
    const ShaderMaterial* sh = cache && cache->renderer == serial ? cache->shader : dynamic_cast<ShaderMaterial*>(m);
    const std::string& path = sh ? sh->shader_path : kStandard;
    if (!cache || cache->renderer != serial || cache->path != path) {
      auto fresh = std::make_shared<MaterialPrograms>();
      fresh->renderer = serial;
      fresh->path = path;
      fresh->shader = sh;
      fresh->standard = dynamic_cast<StandardMaterial*>(m);
      m->gpu_data = fresh;
      cache = fresh.get();
    }
    // Depth programs shade nothing: only what moves vertices or drops pixels counts.
    if (variant & kVDepth) variant &= kVSkinned | kVDepth | kVFaded | kVNodeModel;
    else variant |= material_variant(cache->standard);
    const MaterialPrograms::Entry* found = nullptr;
    for (auto& e : cache->entries)
      if (e.variant == variant) {
        found = &e;
        break;
      }
    if (!found) {
      MaterialPrograms::Entry e{variant, spatial(path, variant), false};
      if (!e.program && !path.empty()) {
        // A missing or broken shader file draws with the default material instead.
        e.program = spatial("", variant & ~kMaterialVariants);
        e.fallback = true;
      }
      cache->entries.push_back(e);
      found = &cache->entries.back();
    }
    if (found->fallback) m = default_material.get();
    return found->program;
  }

  // program_for's answers within one view (many draws share a material), with the
  // drawn material and, when it is one, its standard material.
  struct ProgramMemo {
    Material* asked = nullptr;
    std::uint32_t variant = 0;
    std::uint64_t view = 0;
    Material* drawn = nullptr;
    Program* program = nullptr;
    const StandardMaterial* standard = nullptr;
  };
  std::array<ProgramMemo, 1024> program_memo{};
  std::uint64_t memo_view = 0;
  Program* program_of(Material*& m, std::uint32_t variant, const StandardMaterial** standard) {
    const std::size_t slot = ((reinterpret_cast<std::uintptr_t>(m) >> 4) ^ (variant * 0x9E3779B1u)) & (program_memo.size() - 1);
    ProgramMemo& e = program_memo[slot];
    if (e.view != memo_view || e.asked != m || e.variant != variant) {
      e.asked = m;
      e.variant = variant;
      e.view = memo_view;
      e.program = program_for(m, variant);
      e.drawn = m;
      e.standard = standard_of(m);
    }
    m = e.drawn;
    if (standard) *standard = e.standard;
    return e.program;
  }

  // `collected`: the owner's nodes when already walked (saves a second walk).
  void render_view(Node* owner, World3D* world, Camera3D* camera, std::shared_ptr<Environment> env, int w, int h,
                   GLuint out_fbo, double time, bool transparent_bg, bool out_is_srgb_texture, RenderStats& st,
                   Scene* collected = nullptr, bool submit = true);
  void render_viewport(SubViewport& vp, double time, RenderStats& total);
};

// -----------------------------------------------------------------------------------

void Renderer::Impl::render_view(Node* owner, World3D* world, Camera3D* camera, std::shared_ptr<Environment> env,
                                 int w, int h, GLuint out_fbo, double time, bool transparent_bg,
                                 bool out_is_srgb_texture, RenderStats& st, Scene* collected, bool submit) {
  st = RenderStats{};
  st.views = 1;
  if (w <= 0 || h <= 0) return;
  // Without a camera only the background is drawn.
  if (owner && camera && !collected) collected = &collect(owner);
  Scene empty;
  Scene& sc = !camera || !collected ? empty : *collected;
  (void)world;
  bones_used.clear();
  bone_uploads.clear();
  stream.clear();

  // Camera.
  const float aspect = float(w) / float(h);
  Mat4 view(1.0f), proj = glm::perspective(glm::radians(70.0f), aspect, 0.05f, 1000.0f);
  Vec3 cam_pos(0.0f);
  float cam_near = 0.05f, cam_far = 1000.0f, fov = 70.0f;
  bool ortho = false;
  if (camera) {
    view = camera->view_matrix();
    proj = camera->projection_matrix(aspect);
    cam_pos = camera->global_transform().origin;
    cam_near = camera->near;
    cam_far = camera->far;
    fov = camera->fov;
    ortho = camera->projection == Camera3D::Projection::Orthogonal;
  }
  const Mat4 vp = proj * view;
  const Frustum frustum = frustum_from(vp);

  // Environment.
  FrameBlock fb{};
  fb.view = view;
  fb.projection = proj;
  fb.inv_view = glm::inverse(view);
  fb.inv_projection = glm::inverse(proj);
  fb.camera_time = Vec4(cam_pos, static_cast<float>(time));
  fb.ambient = Vec4(0.15f, 0.15f, 0.15f, 1.0f);
  fb.viewport = Vec4(float(w), float(h), 1.0f / float(w), 1.0f / float(h));
  Vec3 clear = linear_rgb(Color(0.3f, 0.3f, 0.3f));
  if (env) {
    fb.ambient = Vec4(linear_rgb(env->ambient_light_color) * env->ambient_light_energy, 1.0f);
    if (env->fog_enabled && env->fog_density > 0.0f)
      fb.fog = Vec4(linear_rgb(env->fog_light_color), env->fog_density);
    fb.fog_sun = Vec4(0.0f, 0.0f, 0.0f, std::clamp(env->fog_sun_scatter, 0.0f, 1.0f));
    clear = linear_rgb(env->background_color);
  }
  // The sun is the first directional light that casts shadows (else the first one);
  // a few more shine unshadowed as fill lights.
  DirectionalLight3D* sun = nullptr;
  for (auto* d : sc.directionals)
    if (d->shadow_enabled) {
      sun = d;
      break;
    }
  if (!sun && !sc.directionals.empty()) sun = sc.directionals.front();
  int fills = 0;
  for (auto* d : sc.directionals) {
    if (d == sun || fills == kMaxFillLights || !(d->light_energy > 0.0f)) continue;
    fb.fill_direction[fills] = Vec4(-d->direction(), d->light_energy);
    fb.fill_color[fills] = Vec4(linear_rgb(d->light_color), 1.0f);
    ++fills;
  }
  bool shadows = false;
  if (sun) {
    fb.sun_direction = Vec4(-sun->direction(), std::max(0.0f, sun->light_energy));
    fb.sun_color = Vec4(linear_rgb(sun->light_color), 0.0f);
    shadows = sun->shadow_enabled && camera && sun->light_energy > 0.0f;
  }

  std::vector<OmniInfo> omnis;
  for (auto* o : sc.omnis)
    if (o->light_energy > 0.0f && o->omni_range > 0.0f)
      omnis.push_back({o->global_position(), o->omni_range, linear_rgb(o->light_color) * o->light_energy,
                       std::max(0.01f, o->omni_attenuation)});

  // Shadow map fit: a sphere around the camera holding every point within the
  // shadow distance, snapped to whole texels so it does not shimmer as the camera
  // moves. Its radius is at least that of a sphere around the near part of the
  // view frustum (the texel size stays that fit's), so the fit can stay put while
  // the camera moves inside its margin and the still casters' depth be reused.
  Mat4 light_vp(1.0f);
  Frustum shadow_frustum{};
  float shadow_dist = 0.0f;
  ShadowState& shadow_state = shadow_states[owner ? owner->id() : ObjectId{}];
  shadow_state.last_drawn = tree_frames;
  ShadowCache& cache = shadow_state.cache;
  if (shadows) {
    shadow_dist = std::min(std::max(1.0f, sun->shadow_max_distance), cam_far);
    const Transform3D& ct = camera->global_transform();
    Vec3 fwd = glm::normalize(ct.forward()), right = glm::normalize(ct.right()), up = glm::normalize(ct.up());
    float tan_half = ortho ? 0.0f : std::tan(glm::radians(fov) * 0.5f);
    Vec3 corners[8];
    int nc = 0;
    for (float d : {cam_near, shadow_dist}) {
      float hh = ortho ? camera->size * 0.5f : d * tan_half, hw = hh * aspect;
      for (int sy : {-1, 1})
        for (int sx : {-1, 1}) corners[nc++] = cam_pos + fwd * d + right * (hw * sx) + up * (hh * sy);
    }
    Vec3 mid(0.0f);
    for (auto& c : corners) mid += c;
    mid /= 8.0f;
    float radius = shadow_dist * 1.25f;
    for (auto& c : corners) radius = std::max(radius, glm::distance(c, mid));
    radius = std::ceil(radius * 16.0f) / 16.0f;
    const Vec3 ldir = sun->direction();
    const bool keep = cache.fitted && cache.size == shadow_size && cache.direction == ldir && cache.radius == radius &&
                      glm::distance(cam_pos, cache.centre) <= radius - shadow_dist;
    if (!keep) {
      const Vec3 lup = std::abs(ldir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
      Mat4 lview = glm::lookAt(Vec3(0.0f), ldir, lup);
      Vec4 lc = lview * Vec4(cam_pos, 1.0f);
      const float texel = 2.0f * radius / float(shadow_size);
      lc.x = std::floor(lc.x / texel) * texel;
      lc.y = std::floor(lc.y / texel) * texel;
      const float back = radius + 200.0f;  // casters behind the view still shade it
      Mat4 lproj = glm::ortho(lc.x - radius, lc.x + radius, lc.y - radius, lc.y + radius, -lc.z - back, -lc.z + radius);
      cache.light_vp = lproj * lview;
      cache.centre = cam_pos;
      cache.direction = ldir;
      cache.radius = radius;
      cache.back = back;
      cache.texel = texel;
      cache.size = shadow_size;
      cache.fitted = true;
      cache.drawn = false;
    }
    light_vp = cache.light_vp;
    shadow_frustum = frustum_from(light_vp);
    const Mat4 bias = glm::translate(Mat4(1.0f), Vec3(0.5f)) * glm::scale(Mat4(1.0f), Vec3(0.5f));
    fb.shadow = bias * light_vp;
    const float depth_range = cache.back + cache.radius;
    fb.shadow_params = Vec4(1.0f / float(shadow_size), std::max(0.0f, sun->shadow_bias) / depth_range * 0.5f,
                            cache.texel * 1.5f, shadow_dist);
    fb.sun_color.w = 1.0f;
  }

  // Build draw items.
  ++memo_view;
  const std::uint32_t view_variant = (fb.fog.w > 0.0f ? kVFog : 0u) | (shadows ? kVShadows : 0u) |
                                     (fills > 0 ? kVFills : 0u);
  // Kept between frames so their storage is reused.
  std::vector<Item>& opaque = opaque_items;
  std::vector<Item>& transparent = transparent_items;
  std::vector<Item>& casters = caster_items;
  opaque.clear();
  transparent.clear();
  casters.clear();
  matrices.assign(1, Mat4(1.0f));
  start_light_picks(omnis);
  auto visibility = [&](VisualInstance3D& vi, const AABB& box, float& fade) {
    fade = 1.0f;
    if (vi.visibility_range_end > 0.0f || vi.visibility_range_begin > 0.0f) {
      float d = glm::distance(cam_pos, vi.global_position());
      if (d < vi.visibility_range_begin) return false;
      if (vi.visibility_range_end > 0.0f && d > vi.visibility_range_end) return false;
      float m = vi.visibility_range_end_margin;
      if (m > 0.0f && vi.visibility_range_end > 0.0f && d > vi.visibility_range_end - m) fade = (vi.visibility_range_end - d) / m;
    }
    return box_in_frustum(frustum, box);
  };
  // Objects whose bounding sphere covers less than about a pixel and a half are
  // not drawn: they would light a pixel or two at random, and the rasteriser pays
  // for every one of their triangles.
  const float px_per_unit = float(h) / (ortho ? std::max(1e-6f, camera ? camera->size : 1.0f)
                                              : 2.0f * std::tan(glm::radians(fov) * 0.5f));
  // Unbounded when the camera is as close as the sphere is wide (it fills the view).
  auto pixels_across = [&](const AABB& box) {
    const float diameter = glm::length(box.size);
    if (ortho) return diameter * px_per_unit;
    const float d = glm::distance(cam_pos, box.center());
    return d > diameter ? diameter * px_per_unit / d : std::numeric_limits<float>::infinity();
  };
  // A constant-size billboard grows with its distance (1 m seen from 1 m away), so
  // its bounds do too; the visibility range still holds for it.
  auto billboard_visibility = [&](VisualInstance3D& vi, AABB local, bool fixed, float& fade) {
    const Transform3D& t = vi.global_transform();
    if (fixed) {
      const float d = std::max(1.0f, glm::distance(cam_pos, t.origin));
      local.position *= d;
      local.size *= d;
    }
    return visibility(vi, local.transformed(t), fade);
  };
  // Both add the item where it is kept, and fill it in there (no further copies).
  auto add_caster = [&](const Item& base, const AABB& box) {
    if (!shadows || !box_in_frustum(shadow_frustum, box)) return;
    Material* m = base.material;
    Program* prog = program_of(m, (base.bones ? kVSkinned : 0u) | kVDepth | (base.fade < 1.0f ? kVFaded : 0u) |
                                      (base.model ? kVNodeModel : 0u), nullptr);
    if (!prog) return;
    Item& it = casters.emplace_back(base);
    it.box = box;
    it.prog = prog;
    it.material = m;
    it.moves_vertices = base.bones != 0 || depth_varies(m);
    it.pass = 0;
  };
  auto same_lights = [](const Item& a, const Item& b) {
    return a.light_count == b.light_count &&
           std::equal(a.lights.begin(), a.lights.begin() + a.light_count, b.lights.begin());
  };
  auto beyond_shadows = [&](const AABB& box) {
    return (view_variant & kVShadows) &&
           glm::distance(cam_pos, glm::clamp(cam_pos, box.position, box.end())) > shadow_dist;
  };
  bool adding_label = false;
  // Whether a surface's colour draws go square by square: a tiled surface drawn
  // opaque in one pass, unskinned, whose shader leaves its vertices in place.
  auto tiled = [&](const Item& base, bool overlay) {
    Material* m = base.material;
    if (base.gs->tiles.empty() || base.bones || overlay || m->next_pass || is_transparent(*m) || depth_varies(m))
      return false;
    const StandardMaterial* sm = standard_of(m);
    return !(sm && sm->billboard);
  };
  // `base` gets the lights that reach `box`.
  // `whole`, for a square of a tiled surface: the bounds of the whole object, which
  // rank its material's draws as they would be ranked untiled.
  auto add_colour = [&](Item& base, const AABB& box, bool mergeable, const AABB* whole = nullptr) {
    // The lights depend on the bounds alone: picked once for every pass (a tiled
    // surface's squares come with theirs).
    if (!whole) pick_lights(base, box, omnis);
    const float depth = (view * Vec4(box.center(), 1.0f)).z;
    auto far_side = [&](const AABB& b) { return glm::distance(cam_pos, b.center()) + 0.5f * glm::length(b.size); };
    const float reach = far_side(box);
    const float rank_reach = whole ? far_side(*whole) : reach;
    // Wholly beyond the shadow distance, every pixel would find itself unshadowed:
    // the program without the shadow lookups draws the same.
    const std::uint32_t variant = beyond_shadows(box) ? view_variant & ~kVShadows : view_variant;
    for_passes(base.material, [&](Material* m, int pass) {
      Material* drawn = m;
      bool billboard = base.billboard, fixed_size = base.fixed_size, on_axes = false;
      if (auto* sm = standard_of(drawn)) {
        billboard = billboard || sm->billboard;
        fixed_size = sm->fixed_size;
        on_axes = base.on_axes && sm->triplanar && !base.bones;
      }
      Program* prog = program_of(drawn, variant | (base.bones ? kVSkinned : 0u) | (base.fade < 1.0f ? kVFaded : 0u) |
                                            (base.light_count ? kVOmni : 0u) | (billboard ? kVBillboard : 0u) |
                                            (base.model ? kVNodeModel : 0u) | (on_axes ? kVTriplanarAxis : 0u),
                                 nullptr);
      if (!prog) return;
      Item& it = (is_transparent(*drawn) ? transparent : opaque).emplace_back(base);
      it.material = drawn;
      it.billboard = billboard;
      it.fixed_size = fixed_size;
      it.prog = prog;
      it.pass = pass;
      it.priority = m->render_priority;
      it.mergeable = mergeable;
      it.label = adding_label;
      it.box = box;
      it.depth = depth;
      it.reach = reach;
      it.rank_reach = rank_reach;
    });
  };

  for (MeshEntry& me : sc.meshes) {
    MeshInstance3D* mi = me.node;
    if (!mi->mesh) continue;
    GpuMesh* gm = gpu_mesh(*mi->mesh);
    if (me.transform_version != mi->transform_version() || me.local.position != gm->bounds.position ||
        me.local.size != gm->bounds.size) {
      me.transform_version = mi->transform_version();
      me.local = gm->bounds;
      me.box = gm->bounds.transformed(mi->global_transform());
      me.world = mi->global_transform().to_mat4();
    }
    const AABB& box = me.box;
    const bool cast = mi->cast_shadow != VisualInstance3D::ShadowCasting::Off;
    const bool colour = mi->cast_shadow != VisualInstance3D::ShadowCasting::ShadowsOnly;
    float fade = 1.0f;
    const bool in_view = colour && visibility(*mi, box, fade);
    const float px = in_view ? pixels_across(box) : 0.0f;
    const bool seen = in_view && px >= kMinPixels;
    if (!seen && colour) ++st.culled;
    if (!seen && !cast) continue;
    const std::uint32_t world_m = add_matrix(me.world);
    // Either pass may draw a coarser copy: the colour pass by the object's size on
    // screen, the shadow pass by its size in shadow map texels.
    GpuMesh* colour_gm = gm;
    GpuMesh* caster_gm = gm;
    const MeshLods* lods = nullptr;
    auto coarser = [&](float size_px) {
      if (size_px >= kLodPixels) return gm;
      if (!lods) lods = lods_of(mi->mesh);
      const int level = lod_level(lods, size_px);
      return level ? gpu_mesh(*lod_mesh(lods, level, mi->mesh.get())) : gm;
    };
    if (seen) colour_gm = coarser(px);
    if (cast && shadows) caster_gm = coarser(glm::length(box.size) / cache.texel);
    // Triplanar mapping may draw one projection per pixel where the normals lie
    // near axes: ground that lies nearly flat (even turned about up), or facets
    // (of a basis that keeps them near axes).
    const Mat3 basis(me.world);
    const float lean = steepness_scale(basis);
    auto flat = [&](float steepness) { return steepness * lean <= kTriplanarLean; };
    auto on_axes = [&](const gl::GpuSurface& g) {
      return flat(g.steepness) || facets_on_axes(g.facets, basis);
    };
    for (std::size_t s = 0; s < mi->mesh->surfaces.size() && s < gm->surfaces.size(); ++s) {
      Item base;
      base.gs = &gm->surfaces[s];
      if (base.gs->count == 0) continue;
      base.material = mi->active_material_ptr(s);
      if (!base.material) base.material = default_material.get();
      base.bones = base.gs->skinned ? bone_texture(*mi, mi->mesh->surfaces[s]) : 0;
      base.fade = fade;
      base.content = mix64(reinterpret_cast<std::uintptr_t>(mi->mesh.get())) ^ mi->mesh->version();
      base.ident = mix64(mi->id()) ^ s;
      base.moved = mi->transform_version();
      base.instance = world_m;
      base.own_instance = true;
      if (seen && s < colour_gm->surfaces.size() && colour_gm->surfaces[s].count > 0) {
        base.gs = &colour_gm->surfaces[s];
        const StandardMaterial* sm = standard_of(base.material);
        const bool triplanar = sm && sm->triplanar;
        base.on_axes = triplanar && on_axes(*base.gs);
        if (tiled(base, mi->material_overlay != nullptr)) {
          // The squares in view, each with those of the object's lights that
          // reach it and the shadows only if they do; neighbours in the index
          // order that are lit and shadowed alike are one draw.
          Item whole = base;
          pick_lights(whole, box, omnis);
          Item run = base;
          AABB run_box;
          bool run_far = false;
          auto flush = [&] {
            if (run.index_count) add_colour(run, run_box, false, &box);
            run.index_count = 0;
          };
          for (const gl::GpuTile& tile : base.gs->tiles) {
            const AABB tb = tile.bounds.transformed(mi->global_transform());
            if (!box_in_frustum(frustum, tb)) {
              flush();
              continue;
            }
            Item square = base;
            lights_of_part(square, whole, tb, omnis);
            square.on_axes = base.on_axes || (triplanar && flat(tile.steepness));
            const bool far = beyond_shadows(tb);
            if (run.index_count && run.first + run.index_count == tile.first && far == run_far &&
                square.on_axes == run.on_axes && same_lights(square, run)) {
              run.index_count += tile.count;
              run_box = run_box.merged(tb);
              continue;
            }
            flush();
            run = square;
            run.first = tile.first;
            run.index_count = tile.count;
            run_box = tb;
            run_far = far;
          }
          flush();
        } else {
          add_colour(base, box, base.bones == 0);
        }
        if (mi->material_overlay) {
          Material* own = base.material;
          base.material = mi->material_overlay.get();
          add_colour(base, box, false);
          base.material = own;
        }
      }
      if (cast && s < caster_gm->surfaces.size() && caster_gm->surfaces[s].count > 0) {
        base.mergeable = base.bones == 0;
        base.gs = &caster_gm->surfaces[s];
        add_caster(base, box);
      }
    }
  }

  for (auto* mm : sc.multimeshes) {
    if (!mm->multimesh || !mm->multimesh->mesh) continue;
    MultiMesh& multi = *mm->multimesh;
    const int n = multi.visible_instance_count();
    if (n <= 0) continue;
    const AABB box = multi.aabb().transformed(mm->global_transform());
    const bool cast = mm->cast_shadow != VisualInstance3D::ShadowCasting::Off;
    const bool colour = mm->cast_shadow != VisualInstance3D::ShadowCasting::ShadowsOnly;
    float fade = 1.0f;
    const bool seen = colour && visibility(*mm, box, fade);
    if (!seen && colour) ++st.culled;
    if (!seen && !cast) continue;
    // The instance buffer lives with the multimesh and is refilled when it changes.
    auto* buf = static_cast<GpuBuffer*>(multi.gpu_data.get());
    if (buf && buf->context != current_context()) {
      multi.gpu_data.reset();
      buf = nullptr;
    }
    if (!buf || multi.gpu_version != multi.version()) {
      if (!buf) {
        auto b = std::make_shared<GpuBuffer>();
        glGenBuffers(1, &b->id);
        multi.gpu_data = b;
        buf = b.get();
      }
      std::vector<float> data;
      data.reserve(static_cast<std::size_t>(multi.instance_count()) * kInstanceFloats);
      for (int i = 0; i < multi.instance_count(); ++i) {
        Mat4 m = multi.transforms()[static_cast<std::size_t>(i)].to_mat4();
        data.insert(data.end(), glm::value_ptr(m), glm::value_ptr(m) + 16);
        Vec4 c = multi.use_colors ? linear_rgba(multi.colors()[static_cast<std::size_t>(i)]) : Vec4(1.0f);
        data.insert(data.end(), {c.r, c.g, c.b, c.a});
      }
      glBindBuffer(GL_ARRAY_BUFFER, buf->id);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
      multi.gpu_version = multi.version();
    }
    GpuMesh* gm = gpu_mesh(*multi.mesh);
    // The colour pass draws only the instances in view (the shadow pass all of
    // them): those go to the frame's stream unless every one is seen.
    // Instances by level of detail: 0 whole, then coarser; each level's run goes to
    // the frame's stream, unless every instance is in view and whole.
    constexpr int kLevels = kLodSteps + 1;
    std::size_t level_offset[kLevels] = {};
    int level_count[kLevels] = {n};
    const MeshLods* lods = nullptr;
    float widest = 0.0f;  // squared, the largest instance's bounds across
    if (seen && n <= kMaxCulledInstances) {
      const Transform3D& node_t = mm->global_transform();
      std::vector<std::uint8_t>& level_of = instance_levels;
      level_of.assign(static_cast<std::size_t>(n), 255);
      level_count[0] = 0;
      for (int i = 0; i < n; ++i) {
        const AABB ib = gm->bounds.transformed(node_t * multi.transforms()[static_cast<std::size_t>(i)]);
        widest = std::max(widest, glm::dot(ib.size, ib.size));
        if (!box_in_frustum(frustum, ib)) continue;
        const float px = pixels_across(ib);
        if (px < kMinPixels) continue;
        if (px < kLodPixels && !lods) lods = lods_of(multi.mesh);
        const int level = lod_level(lods, px);
        level_of[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(level);
        ++level_count[level];
      }
      if (level_count[0] < n) {
        for (int level = 0; level < kLevels; ++level) {
          level_offset[level] = stream.size() * sizeof(float);
          for (int i = 0; i < n && level_count[level] > 0; ++i) {
            if (level_of[static_cast<std::size_t>(i)] != level) continue;
            const Vec4 c = multi.use_colors ? linear_rgba(multi.colors()[static_cast<std::size_t>(i)]) : Vec4(1.0f);
            push_instance(multi.transforms()[static_cast<std::size_t>(i)].to_mat4(), c);
          }
        }
      }
      if (std::accumulate(level_count, level_count + kLevels, 0) == 0) ++st.culled;
    }
    const Mat4 node_m = mm->global_transform().to_mat4();
    const std::uint32_t node_model = node_m != Mat4(1.0f) ? add_matrix(node_m) : 0;
    GpuMesh* level_gm[kLevels] = {gm};
    for (int level = 1; level < kLevels; ++level)
      if (level_count[level] > 0) level_gm[level] = gpu_mesh(*lod_mesh(lods, level, multi.mesh.get()));
    // The shadow pass draws every instance at the level of the widest one.
    GpuMesh* caster_gm = gm;
    if (cast && shadows && widest > 0.0f && std::sqrt(widest) < kLodPixels * cache.texel) {
      if (!lods) lods = lods_of(multi.mesh);
      if (const int level = lod_level(lods, std::sqrt(widest) / cache.texel))
        caster_gm = gpu_mesh(*lod_mesh(lods, level, multi.mesh.get()));
    }
    for (std::size_t s = 0; s < gm->surfaces.size(); ++s) {
      Item base;
      base.gs = &gm->surfaces[s];
      if (base.gs->count == 0) continue;
      base.material = mm->material_override ? mm->material_override.get() : multi.mesh->surface_material(s).get();
      if (!base.material) base.material = default_material.get();
      base.buffer = buf->id;
      base.count = n;
      base.content = mix64(reinterpret_cast<std::uintptr_t>(&multi)) ^ multi.version() ^ (mix64(multi.mesh->version()) << 1);
      base.ident = mix64(mm->id()) ^ s;
      base.moved = mm->transform_version();
      base.model = node_model;
      base.fade = fade;
      if (cast && s < caster_gm->surfaces.size() && caster_gm->surfaces[s].count > 0) {
        Item caster = base;
        caster.gs = &caster_gm->surfaces[s];
        add_caster(caster, box);
      }
      if (!seen) continue;
      for (int level = 0; level < kLevels; ++level) {
        if (level_count[level] == 0 || s >= level_gm[level]->surfaces.size()) continue;
        Item it = base;
        it.gs = &level_gm[level]->surfaces[s];
        if (it.gs->count == 0) continue;
        if (level_count[level] < n || level > 0) {
          it.buffer = 0;
          it.offset = level_offset[level];
          it.count = level_count[level];
        }
        add_colour(it, box, false);
      }
    }
  }

  for (auto* pp : sc.particles) {
    if (pp->live_count() == 0) continue;
    const AABB box = pp->world_aabb();
    float fade = 1.0f;
    const bool colour = pp->cast_shadow != VisualInstance3D::ShadowCasting::ShadowsOnly;
    if (!colour || !visibility(*pp, box, fade)) {
      ++st.culled;
      continue;
    }
    const bool quad = !pp->mesh;
    if (quad && !particle_quad) particle_quad = quad_mesh(Vec2(1.0f));
    const Mesh& mesh = quad ? *particle_quad : *pp->mesh;
    std::size_t first = 0;
    int count = 0;
    for (auto& p : pp->particles()) {
      if (!p.alive) continue;
      Mat4 m = glm::translate(Mat4(1.0f), p.position);
      if (quad) {
        m = glm::scale(m, Vec3(pp->quad_size * p.scale, 1.0f));
      } else {
        m = glm::rotate(m, p.rotation, Vec3(0, 1, 0));
        m = glm::scale(m, Vec3(p.scale));
      }
      std::size_t off = push_instance(m, linear_rgba(pp->particle_color(p)));
      if (count++ == 0) first = off;
    }
    GpuMesh* gm = gpu_mesh(mesh);
    for (std::size_t s = 0; s < gm->surfaces.size(); ++s) {
      Item base;
      base.gs = &gm->surfaces[s];
      Material* m = pp->material_override ? pp->material_override.get() : mesh.surface_material(s).get();
      if (!m) {
        if (!default_particle_material) {
          default_particle_material = std::make_shared<StandardMaterial>();
          default_particle_material->cull = Material::Cull::Disabled;
        }
        m = default_particle_material.get();
      }
      base.material = m;
      base.offset = first;
      base.count = count;
      base.buffer = 0;
      base.billboard = quad;
      if (pp->local_coords)
        if (const Mat4 m = pp->global_transform().to_mat4(); m != Mat4(1.0f)) base.model = add_matrix(m);
      base.fade = fade;
      add_colour(base, box, false);
    }
  }

  // A quad mesh drawn with the node's transform (sprites, labels); false when culled.
  auto add_flat = [&](VisualInstance3D& vi, const Mesh& mesh, Material* material, const AABB& local, bool fixed) {
    float fade = 1.0f;
    if (!billboard_visibility(vi, local, fixed, fade)) {
      ++st.culled;
      return false;
    }
    GpuMesh* gm = gpu_mesh(mesh);
    Item base;
    base.gs = &gm->surfaces[0];
    base.material = material;
    base.instance = add_matrix(vi.global_transform().to_mat4());
    base.own_instance = true;
    base.fade = fade;
    base.flat = gm->bounds;
    add_colour(base, local.transformed(vi.global_transform()), true);
    return true;
  };
  for (auto* sp : sc.sprites)
    if (sp->texture) add_flat(*sp, *sp->draw_mesh(), sp->draw_material().get(), sp->aabb(), sp->fixed_size && sp->billboard);

  // Labels: one quad each showing its laid-out text, drawn with the transparent
  // items (alpha blended, back to front).
  for (auto* lb : sc.labels) {
    if (lb->text.empty()) continue;
    // The range check first: a far label is not laid out at all.
    if (lb->visibility_range_end > 0.0f &&
        glm::distance(cam_pos, lb->global_position()) > lb->visibility_range_end) {
      ++st.culled;
      continue;
    }
    const std::uint64_t layouts = lb->layouts();
    auto mesh = lb->draw_mesh();
    st.label_layouts += static_cast<int>(lb->layouts() - layouts);
    if (mesh->surfaces.empty()) continue;
    adding_label = true;
    if (add_flat(*lb, *mesh, lb->draw_material().get(), lb->aabb(), lb->fixed_size && lb->billboard)) ++st.labels;
    adding_label = false;
  }

  // Opaque: grouped by pass, program, material and mesh; consecutive equal draws of
  // single objects merge into one instanced draw.
  // The comparisons are written out (a tuple's is slower); floats compare as a
  // tuple's do, so that unordered values count as equal.
  const std::vector<std::uint32_t>& opaque_order = sorted_order(opaque, [](const Item& a, const Item& b) {
    if (a.pass != b.pass) return a.pass < b.pass;
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.prog != b.prog) return a.prog < b.prog;
    if (a.material != b.material) return a.material < b.material;
    if (a.gs != b.gs) return a.gs < b.gs;
    if (a.bones != b.bones) return a.bones < b.bones;
    if (a.light_key != b.light_key) return a.light_key < b.light_key;
    return a.fade < b.fade;
  });
  // Whether `o` may be drawn as another instance of `head`'s draw.
  auto same_draw = [&](const Item& head, const Item& o, bool use_lights) {
    return head.own_instance && head.mergeable && o.own_instance && o.mergeable && o.prog == head.prog &&
           o.material == head.material && o.gs == head.gs && o.bones == head.bones && o.fade == head.fade &&
           o.pass == head.pass && o.billboard == head.billboard && (!use_lights || same_lights(o, head));
  };
  // The items of `list` in `order` into `out`, runs of equal draws as one.
  auto merge = [&](const std::vector<Item>& list, const std::vector<std::uint32_t>& order, std::vector<Item>& out,
                   bool use_lights) {
    out.clear();
    for (std::size_t i = 0; i < order.size();) {
      Item& head = out.emplace_back(list[order[i]]);
      ++i;
      if (!head.own_instance) continue;
      head.offset = push_instance(matrices[head.instance], Vec4(1.0f));
      head.count = 1;
      for (; i < order.size(); ++i) {
        const Item& o = list[order[i]];
        if (!same_draw(head, o, use_lights)) break;
        push_instance(matrices[o.instance], Vec4(1.0f));
        head.reach = std::min(head.reach, o.reach);
        head.rank_reach = std::min(head.rank_reach, o.rank_reach);
        ++head.count;
      }
      head.own_instance = false;
    }
  };
  merge(opaque, opaque_order, merged, true);
  opaque.swap(merged);
  // Opaque draws that write depth go first: the sky is drawn after them, only where
  // none of them is.
  // Those go front to back, so that early depth tests skip the shading of hidden
  // pixels; by the far side of the bounds: what lies wholly near goes first, and
  // what spreads far (the ground under everything, a cave around the camera) after.
  // Each material's draws stay together, ranked by its nearest one.
  auto writes_depth = [](const Item& it) { return !it.material->no_depth_write; };
  // (Still sorted by material here, so each one's draws are a run.)
  for (std::size_t i = 0; i < opaque.size();) {
    std::size_t j = i;
    float least = opaque[i].rank_reach;
    for (; j < opaque.size() && opaque[j].prog == opaque[i].prog && opaque[j].material == opaque[i].material; ++j)
      least = std::min(least, opaque[j].rank_reach);
    for (; i < j; ++i) opaque[i].group_reach = least;
  }
  sort_items(opaque, [&](const Item& a, const Item& b) {
    const bool wa = writes_depth(a), wb = writes_depth(b);
    if (wa != wb) return wa;
    if (!wa) return false;  // the others keep their order
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.group_reach < b.group_reach) return true;
    if (b.group_reach < a.group_reach) return false;
    if (a.prog != b.prog) return a.prog < b.prog;
    if (a.material != b.material) return a.material < b.material;
    return a.reach < b.reach;
  });
  const std::size_t depth_writers =
      static_cast<std::size_t>(std::count_if(opaque.begin(), opaque.end(), writes_depth));
  sort_items(transparent, [](const Item& a, const Item& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.depth != b.depth) return a.depth < b.depth;  // view z is negative: far first
    return a.pass < b.pass;
  });
  gather_additive(transparent, view, proj, w, h, same_draw);
  sort_order.resize(transparent.size());
  for (std::uint32_t i = 0; i < sort_order.size(); ++i) sort_order[i] = i;
  merge(transparent, sort_order, merged, true);
  transparent.swap(merged);
  // Where a moving caster draws in the shadow map (its bounds seen by the light),
  // in texels. Skinned limbs and shader-moved vertices may reach past the bounds of
  // the mesh at rest: what a rectangle misses would stay in the map as a ghost.
  auto map_rect = [&](const Item& it) {
    const Vec3 pad = it.box.size * (it.moves_vertices ? 0.5f : 0.05f);
    const Vec3 lo_corner = it.box.position - pad, hi_corner = it.box.end() + pad;
    Vec2 lo(1e30f), hi(-1e30f);
    for (int c = 0; c < 8; ++c) {
      const Vec3 p(c & 1 ? hi_corner.x : lo_corner.x, c & 2 ? hi_corner.y : lo_corner.y,
                   c & 4 ? hi_corner.z : lo_corner.z);
      const Vec4 q = light_vp * Vec4(p, 1.0f);
      lo = glm::min(lo, Vec2(q));
      hi = glm::max(hi, Vec2(q));
    }
    const float half = 0.5f * float(shadow_size);
    auto texel = [&](float ndc) { return static_cast<int>(std::floor((ndc + 1.0f) * half)); };
    const glm::ivec4 r(texel(lo.x) - 2, texel(lo.y) - 2, texel(hi.x) + 3, texel(hi.y) + 3);
    return glm::clamp(r, glm::ivec4(0), glm::ivec4(shadow_size));
  };
  // Casters drawn alike on the last frame count as still; the rest move. The still
  // ones' key tells whether the kept depth still holds them.
  std::vector<Item>& moving = moving_casters;
  moving.clear();
  std::vector<glm::ivec4>& moving_rects = moving_rects_;
  moving_rects.clear();
  std::uint64_t still_key = 0;
  if (!casters.empty()) {
    const std::vector<std::uint32_t>& order = sorted_order(casters, [](const Item& a, const Item& b) {
      if (a.prog != b.prog) return a.prog < b.prog;
      if (a.material != b.material) return a.material < b.material;
      if (a.gs != b.gs) return a.gs < b.gs;
      return a.bones < b.bones;
    });
    const std::uint64_t frame = ++shadow_state.frames;
    still_order.clear();
    moving_order.clear();
    // Each caster: still (in the kept depth and unchanged), waiting to join it, or
    // moving.
    enum : std::uint8_t { kMoving, kStill, kWaiting };
    caster_kind.assign(casters.size(), kMoving);
    caster_seen.assign(casters.size(), nullptr);
    std::size_t waiting = 0, kept_still = 0;
    bool ripe = false;
    if (2 * (shadow_state.seen_count + casters.size() + 1) > shadow_state.seen.size())
      shadow_state.rehash_seen(ShadowState::table_size(shadow_state.seen_count + casters.size() + 1), 0);
    for (const std::uint32_t i : order) {
      const Item& it = casters[i];
      // The matrices are hashed only when the transform version or anything else
      // drawn changed since the caster's last frame.
      const CasterKey key = caster_key(it);
      std::uint64_t sig = 0;
      ShadowState::Seen* seen = nullptr;
      if (it.ident) {
        seen = &shadow_state.seen_slot(it.ident);
        if (seen->frame != 0 && seen->key == key) sig = seen->signature;
      }
      if (!seen || sig == 0) {
        sig = caster_signature(it, matrices[it.model], matrices[it.instance]);
        if (!seen) seen = &shadow_state.seen_slot(sig ? sig : 1);
      }
      if (seen->signature != sig || seen->frame + 1 != frame) seen->unchanged = 0;
      else if (seen->unchanged < kKeepFrames) ++seen->unchanged;
      seen->signature = sig;
      seen->frame = frame;
      seen->key = key;
      caster_seen[i] = seen;
      if (it.moves_vertices || !it.ident || seen->unchanged < kStillFrames) continue;
      if (cache.drawn && seen->kept == shadow_state.epoch) {
        caster_kind[i] = kStill;
        still_key += mix64(sig);
        ++kept_still;
      } else {
        caster_kind[i] = kWaiting;
        ++waiting;
        ripe = ripe || seen->unchanged >= kKeepFrames;
      }
    }
    // The kept depth is drawn again when it lost a caster (moved, hidden, gone) or
    // the fit moved, and then takes in the waiting ones; or when they ask for it.
    // The key of a set of still casters: the sum of their signatures, and how many.
    auto sealed = [](std::uint64_t sum, std::size_t n) { return mix64(sum ^ n); };
    const bool again = !cache.drawn || sealed(still_key, kept_still) != cache.still_key || ripe || waiting >= kMaxPending;
    for (const std::uint32_t i : order) {
      std::uint8_t& kind = caster_kind[i];
      if (kind == kWaiting) {
        if (!again) {
          kind = kMoving;
        } else {
          kind = kStill;
          still_key += mix64(caster_seen[i]->signature);
        }
      }
      if (kind == kStill) {
        if (again && submit) caster_seen[i]->kept = shadow_state.epoch + 1;
        still_order.push_back(i);
        continue;
      }
      moving_order.push_back(i);
      if (const glm::ivec4 r = map_rect(casters[i]); r.z > r.x && r.w > r.y) moving_rects.push_back(r);
    }
    if (again && submit) ++shadow_state.epoch;
    still_key = sealed(still_key, still_order.size());
    // Forget casters gone from the view.
    if (shadow_state.seen_count > 2 * casters.size() + 64)
      shadow_state.rehash_seen(ShadowState::table_size(casters.size()), frame);
    merge(casters, moving_order, moving, false);
    merge(casters, still_order, merged, false);
    casters.swap(merged);
  }
  if (!submit) return;
  start_timing();

  for (auto& b : bone_uploads) {
    glBindTexture(GL_TEXTURE_2D, b.tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, static_cast<GLsizei>(b.mats.size()), 0, GL_RGBA, GL_FLOAT,
                 b.mats.data());
  }
  bone_uploads.clear();

  // Upload the frame's instance stream.
  if (!stream_vbo) glGenBuffers(1, &stream_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, stream_vbo);
  const std::size_t bytes = std::max<std::size_t>(stream.size() * sizeof(float), 80);
  if (bytes > stream_capacity) {
    stream_capacity = std::max(bytes, stream_capacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream_capacity), nullptr, GL_STREAM_DRAW);
  } else {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream_capacity), nullptr, GL_STREAM_DRAW);  // orphan
  }
  if (!stream.empty())
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(stream.size() * sizeof(float)), stream.data());

  GLint prev_fbo = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev_fbo);
  (void)prev_fbo;
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  // Shadow pass (the view's kept map and the working map over it).
  GLuint shadow_sampled = shadows ? 0 : placeholder_depth();
  if (shadows) {
    FrameBlock sb = fb;
    sb.view = Mat4(1.0f);
    sb.projection = light_vp;
    sb.inv_view = glm::inverse(glm::lookAt(Vec3(0.0f), sun->direction(), Vec3(0, 1, 0)));
    glBindBuffer(GL_UNIFORM_BUFFER, shadow_ubo);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), &sb, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, shadow_ubo);
    glViewport(0, 0, shadow_size, shadow_size);
    glDepthMask(GL_TRUE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    ShadowState& ss = shadow_state;
    if (!ss.tex || ss.tex_size != shadow_size) {
      make_depth_target(shadow_size, ss.fbo, ss.tex);
      make_depth_target(shadow_size, ss.work_fbo, ss.work_tex);
      ss.tex_size = shadow_size;
      cache.drawn = false;
    }
    const bool redraw = !cache.drawn || cache.still_key != still_key;
    if (redraw) {
      glBindFramebuffer(GL_FRAMEBUFFER, ss.fbo);
      glClear(GL_DEPTH_BUFFER_BIT);
      draw_list(casters, omnis, true, st);
      cache.drawn = true;
      cache.still_key = still_key;
    }
    // The still depth into the working map: all of it after a redraw, else only
    // where the last frame's moving casters drew.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ss.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ss.work_fbo);
    if (redraw)
      glBlitFramebuffer(0, 0, shadow_size, shadow_size, 0, 0, shadow_size, shadow_size, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    else
      // The moving casters' rectangles overlap a lot: their union, in a few
      // copies (each one a copy the driver may make on this thread).
      for (const glm::ivec4& r : cover_rects(ss.dirty, shadow_size, kDirtyCell))
        glBlitFramebuffer(r.x, r.y, r.z, r.w, r.x, r.y, r.z, r.w, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    ss.dirty.swap(moving_rects);
    if (!moving.empty()) {
      glBindFramebuffer(GL_FRAMEBUFFER, ss.work_fbo);
      draw_list(moving, omnis, true, st);
    }
    shadow_sampled = ss.work_tex;
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  lap(times.shadow);

  // Colour pass into the HDR target.
  ViewTargets& targets = hdr_targets[{w, h}];
  Target& hdr = targets.hdr;
  Target& glow_a = targets.glow_a;
  Target& glow_b = targets.glow_b;
  hdr_used.insert({w, h});
  hdr.ensure(w, h, GL_RGBA16F, GL_HALF_FLOAT, true);
  glBindBuffer(GL_UNIFORM_BUFFER, frame_ubo);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), &fb, GL_STREAM_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, frame_ubo);
  glBindFramebuffer(GL_FRAMEBUFFER, hdr.fbo);
  glViewport(0, 0, w, h);
  glDepthMask(GL_TRUE);
  const bool sky = env && env->background == Environment::Background::Sky && !transparent_bg;
  Program* sky_prog = nullptr;
  ShaderMaterial* sky_mat = nullptr;
  if (sky && camera) {
    sky_mat = env->sky_material.get();
    if (sky_mat && !sky_mat->shader_path.empty()) sky_prog = sky_program(sky_mat->shader_path);
    if (!sky_prog) {
      sky_prog = sky_program("shaders/default_sky.glsl");
      sky_mat = nullptr;
    }
  }
  if (transparent_bg) glClearColor(0, 0, 0, 0);
  else glClearColor(clear.r, clear.g, clear.b, 1.0f);
  // Every pixel gets either an opaque surface or the sky: the colour needs no clear.
  glClear(sky_prog ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  lap(times.sky);
  // Bound even without shadows: a sampler2DShadow needs a depth texture.
  glActiveTexture(GL_TEXTURE0 + kShadowUnit);
  glBindTexture(GL_TEXTURE_2D, shadow_sampled);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  std::vector<Item> late_opaque(opaque.begin() + static_cast<std::ptrdiff_t>(depth_writers), opaque.end());
  opaque.resize(depth_writers);
  draw_list(opaque, omnis, false, st);
  lap(times.opaque);
  // The sky at the far plane, where nothing opaque is.
  if (sky_prog) {
    glUseProgram(sky_prog->id);
    if (sky_mat) set_shader_uniforms(*sky_prog, *sky_mat);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glBindVertexArray(empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
  }
  lap(times.sky);
  draw_list(late_opaque, omnis, false, st);
  lap(times.opaque);
  if (timing) {
    // Timed apart: labels after the other transparent draws.
    std::stable_partition(transparent.begin(), transparent.end(), [](const Item& it) { return !it.label; });
    auto first_label = std::find_if(transparent.begin(), transparent.end(), [](const Item& it) { return it.label; });
    std::vector<Item> labels(first_label, transparent.end());
    transparent.erase(first_label, transparent.end());
    draw_list(transparent, omnis, false, st);
    lap(times.transparent);
    draw_list(labels, omnis, false, st);
    lap(times.labels);
  } else {
    draw_list(transparent, omnis, false, st);
  }
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glBindVertexArray(0);

  // Bloom.
  const bool glow = env && env->glow_enabled && env->glow_intensity > 0.0f && bright;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(empty_vao);
  if (glow) {
    // A quarter-size chain: the glow is a wide blur, so its detail is not seen; the
    // blur steps keep their size on screen (half-size texels).
    const int gw = std::max(1, w / 4), gh = std::max(1, h / 4);
    const float step_w = std::max(1.0f, float(w) / 2.0f), step_h = std::max(1.0f, float(h) / 2.0f);
    glow_a.ensure(gw, gh, GL_RGBA16F, GL_HALF_FLOAT, false);
    glow_b.ensure(gw, gh, GL_RGBA16F, GL_HALF_FLOAT, false);
    glViewport(0, 0, gw, gh);
    glBindFramebuffer(GL_FRAMEBUFFER, glow_a.fbo);
    glUseProgram(bright->id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, hdr.color);
    // Four bilinear taps a texel off the centre: a 4 x 4 box of the source.
    glUniform2f(bright->loc("u_texel"), 2.0f / float(w), 2.0f / float(h));
    glUniform1f(bright->loc("u_threshold"), env->glow_hdr_threshold);
    glUniform1f(bright->loc("u_bloom"), std::max(0.0f, env->glow_bloom));
    glUniform1f(bright->loc("u_strength"), std::max(0.0f, env->glow_strength));
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // The blur chain (three Gaussian passes per axis, their taps spread 1, 2 and 3
    // steps apart) as one pass per axis with the same kernel.
    const float spread = std::max(0.25f, env->glow_strength);
    auto blur_axis = [&](Target& into, GLuint from, float step_texels, float dx, float dy) {
      // Tails under 1/2000 per fetch add nothing one can see.
      const BlurKernel k = blur_chain_fetches(step_texels, kMaxBlurTaps, 5e-4f);
      Program* blur = blur_program(static_cast<int>(k.taps.size()));
      if (!blur) return;
      std::array<float, 2 * kMaxBlurTaps> taps{};
      for (std::size_t i = 0; i < k.taps.size(); ++i) {
        taps[2 * i] = k.taps[i].offset;
        taps[2 * i + 1] = k.taps[i].weight;
      }
      glUseProgram(blur->id);
      glBindFramebuffer(GL_FRAMEBUFFER, into.fbo);
      glBindTexture(GL_TEXTURE_2D, from);
      glUniform2f(blur->loc("u_step"), dx, dy);
      glUniform1f(blur->loc("u_centre"), k.centre);
      glUniform2fv(blur->loc("u_tap"), kMaxBlurTaps, taps.data());
      glDrawArrays(GL_TRIANGLES, 0, 3);
    };
    blur_axis(glow_b, glow_a.color, spread * float(gw) / step_w, 1.0f / float(gw), 0.0f);
    blur_axis(glow_a, glow_b.color, spread * float(gh) / step_h, 0.0f, 1.0f / float(gh));
  }
  lap(times.bloom);

  // Tone map into the output.
  glBindFramebuffer(GL_FRAMEBUFFER, out_fbo);
  glViewport(0, 0, w, h);
  if (out_is_srgb_texture) glEnable(GL_FRAMEBUFFER_SRGB);
  else glDisable(GL_FRAMEBUFFER_SRGB);
  // Where the interface would paint it: the main view's encoded output, not a viewport's texture.
  const bool tint = view_tint && !out_is_srgb_texture;
  if (Program* tonemap = tonemap_program(env ? env->tonemap_mode : Environment::Tonemap::Linear, glow,
                                         !out_is_srgb_texture, tint)) {
    glUseProgram(tonemap->id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, hdr.color);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, glow ? glow_a.color : 0);
    glActiveTexture(GL_TEXTURE0);
    glUniform1f(tonemap->loc("u_glow_intensity"), env ? env->glow_intensity : 0.0f);
    glUniform1f(tonemap->loc("u_exposure"), env ? env->tonemap_exposure : 1.0f);
    const float white = std::max(env ? env->tonemap_white : 1.0f, 1.0f);
    glUniform1f(tonemap->loc("u_white_scale"), 1.0f / filmic_curve(white * 2.0f));
    glUniform1i(tonemap->loc("u_flip_y"), out_is_srgb_texture ? 1 : 0);
    if (tint) glUniform4f(tonemap->loc("u_tint"), view_tint->r, view_tint->g, view_tint->b, view_tint->a);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    tint_applied = tint;
    // Rasterised while the caller draws its interface over it.
    glFlush();
  }
  lap(times.tonemap);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glBindVertexArray(0);
  glUseProgram(0);

  // Forget skinning textures of meshes that were not drawn.
  for (auto it = bone_textures.begin(); it != bone_textures.end();) {
    if (!bones_used.count(it->first) && !object_db::is_alive(it->first)) {
      glDeleteTextures(1, &it->second);
      it = bone_textures.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::Impl::render_viewport(SubViewport& vp, double time, RenderStats& total) {
  if (vp.update_mode == SubViewport::UpdateMode::Disabled) return;
  // Nested viewports first: their textures may show here.
  Scene& inner = collect(&vp);
  for (auto* v : inner.viewports) render_viewport(*v, time, total);
  auto* target = static_cast<ViewportTarget*>(vp.gpu_target.get());
  if (!target || target->context != current_context()) {
    auto t = std::make_shared<ViewportTarget>();
    vp.gpu_target = t;
    target = t.get();
  }
  const glm::ivec2 size = vp.size();
  if (!target->t.ensure(size.x, size.y, GL_SRGB8_ALPHA8, GL_UNSIGNED_BYTE, false)) return;
  if (gl::texture_id(*vp.texture()) != target->t.color) gl::bind_external(*vp.texture(), target->t.color);
  Camera3D* cam = vp.camera();
  std::shared_ptr<Environment> env = cam && cam->environment ? cam->environment : vp.environment;
  if (!env) env = WorldEnvironment::current_in(vp.world());
  RenderStats st;
  const bool timed = timing;
  timing = false;  // the main view's passes only; the whole viewport is timed apart
  render_view(&vp, vp.world(), cam, env, size.x, size.y, target->t.fbo, time, vp.transparent_bg, true, st, &inner);
  timing = timed;
  total += st;
  vp._mark_rendered();
  if (vp.update_mode == SubViewport::UpdateMode::Once) vp.update_mode = SubViewport::UpdateMode::Disabled;
}

// -----------------------------------------------------------------------------------

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::create(std::string* error) {
  if (epoxy_gl_version() < 33) {
    if (error) *error = "OpenGL 3.3 is not available";
    return nullptr;
  }
  std::unique_ptr<Renderer> r(new Renderer());
  Impl& im = *r->impl_;
  bool ok = true;
  im.bright = im.post_program("bloom_bright.frag.glsl", ok);
  if (!ok || !im.blur_program(6) || !im.tonemap_program(Environment::Tonemap::Linear, false, true) ||
      !im.spatial("", 0)) {
    if (error) *error = "the engine's shaders could not be built (see the log)";
    return nullptr;
  }
  // Surfaces without vertex colours read this constant: white, as if uncoloured.
  glVertexAttrib4f(3, 1.0f, 1.0f, 1.0f, 1.0f);
  glGenVertexArrays(1, &im.empty_vao);
  glGenBuffers(1, &im.frame_ubo);
  glGenBuffers(1, &im.shadow_ubo);
  return r;
}

void Renderer::render_tree(SceneTree& tree, int width, int height, unsigned framebuffer) {
  Impl& im = *impl_;
  im.frame = RenderStats{};
  im.hdr_used.clear();
  im.prune_segments();
  Impl::Scene& top = im.collect(tree.root());
  im.times = PassTimes{};
  im.start_timing();
  for (auto* vp : top.viewports) im.render_viewport(*vp, tree.time(), im.frame);
  im.lap(im.times.viewports);
  World3D* world = tree.root_world();
  Camera3D* cam = Camera3D::current_in(world);
  std::shared_ptr<Environment> env = cam && cam->environment ? cam->environment : WorldEnvironment::current_in(world);
  im.tint_applied = false;
  im.view_tint = im.next_tint;
  im.next_tint.reset();
  im.render_view(tree.root(), world, cam, env, width, height, framebuffer, tree.time(), false, false, im.last, &top);
  im.view_tint.reset();
  im.frame += im.last;
  // Coarse copies of meshes gone or not drawn small for a while go.
  if (++im.lod_frame % 256 == 0)
    for (auto it = im.mesh_lods.begin(); it != im.mesh_lods.end();) {
      if (it->second.mesh.expired() || it->second.used + 600 < im.lod_frame) it = im.mesh_lods.erase(it);
      else ++it;
    }
  // Kept shadow depth of views gone or not drawn for a while goes.
  ++im.tree_frames;
  for (auto it = im.shadow_states.begin(); it != im.shadow_states.end();) {
    const bool gone = it->first && !object_db::is_alive(it->first);
    if (gone || it->second.last_drawn + 120 < im.tree_frames) it = im.shadow_states.erase(it);
    else ++it;
  }
  // Targets of sizes no longer drawn (an old window size, a removed viewport) go.
  for (auto it = im.hdr_targets.begin(); it != im.hdr_targets.end();) {
    if (im.hdr_used.count(it->first)) {
      ++it;
    } else {
      it->second.release();
      it = im.hdr_targets.erase(it);
    }
  }
}

void Renderer::render_view(Node* owner, World3D* world, Camera3D* camera, std::shared_ptr<Environment> env, int width,
                           int height, unsigned framebuffer, double time, bool transparent_background) {
  impl_->render_view(owner, world, camera, std::move(env), width, height, framebuffer, time, transparent_background,
                     false, impl_->last);
  impl_->frame = impl_->last;
}

const RenderStats& Renderer::stats() const { return impl_->last; }
const RenderStats& Renderer::frame_stats() const { return impl_->frame; }
void Renderer::skip_frame() {
  impl_->last = RenderStats{};
  impl_->frame = RenderStats{};
  impl_->times = PassTimes{};
  impl_->next_tint.reset();
  impl_->tint_applied = false;
}
void Renderer::set_output_tint(std::optional<Color> tint) { impl_->next_tint = tint; }
bool Renderer::output_tint_applied() const { return impl_->tint_applied; }
void Renderer::set_pass_timing(bool on) { impl_->timing = on; }
const PassTimes& Renderer::pass_times() const { return impl_->times; }

void Renderer::build_draw_list(SceneTree& tree, int width, int height) {
  Impl& im = *impl_;
  im.prune_segments();
  Impl::Scene& top = im.collect(tree.root());
  World3D* world = tree.root_world();
  Camera3D* cam = Camera3D::current_in(world);
  std::shared_ptr<Environment> env = cam && cam->environment ? cam->environment : WorldEnvironment::current_in(world);
  RenderStats st;
  im.render_view(tree.root(), world, cam, env, width, height, 0, tree.time(), false, false, st, &top, false);
}

void Renderer::set_shadow_map_size(int size) { impl_->shadow_size = std::clamp(size, 256, 8192); }
int Renderer::shadow_map_size() const { return impl_->shadow_size; }

Image Renderer::read_framebuffer(int width, int height) {
  Image img;
  if (width <= 0 || height <= 0) return img;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
  gl::read_pixels(0, 0, width, height, px.data());
  img.assign(width, height, std::move(px));
  return img;
}

// Lives here because it needs GL; headless it has nothing to read.
Image SubViewport::read_back() const {
  auto* target = static_cast<ViewportTarget*>(gpu_target.get());
  if (!target || !target->t.fbo || target->context != gl::current_context() || epoxy_gl_version() <= 0) return {};
  GLint prev = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prev);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target->t.fbo);
  // The target holds its top row first (as images do), so rows come back as stored.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(target->t.w) * target->t.h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, target->t.w, target->t.h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  Image img;
  img.assign(target->t.w, target->t.h, std::move(px));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prev));
  return img;
}

}  // namespace engine
