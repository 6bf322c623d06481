#pragma once
// The 3D renderer's GL objects: programs built from GLSL text, uploaded mesh
// surfaces and render targets. Needs a current GL context; used by the renderer.
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/mesh.h"

namespace engine::gl {

void log_error(const std::string& msg);
// The current context generation (see gl_context.h): GPU objects tagged with
// another one are stale.
std::uint64_t current_context();
// Linear filtering and clamped edges for the bound 2D texture.
void set_linear_clamp();

// Texture units the scene programs sample from.
constexpr GLuint kShadowUnit = 0, kBonesUnit = 1, kAlbedoUnit = 2, kNormalUnit = 3, kFirstUserUnit = 4;

// Uniforms set for every draw or material, looked up once at link time.
enum BuiltinUniform {
  kModel,
  kBillboard,
  kFixedSize,
  kFade,
  kBlendMode,
  kOmniCount,
  kOmniPosRange,
  kOmniColorAtten,
  kAlbedo,
  kUseAlbedoTex,
  kUseNormalTex,
  kNormalStrength,
  kVertexColor,
  kRoughness,
  kMetallic,
  kEmission,
  kUnshaded,
  kTriplanar,
  kTriplanarScale,
  kUvScale,
  kBuiltinCount
};
inline constexpr const char* kBuiltinNames[kBuiltinCount] = {
    "u_model",
    "u_billboard",
    "u_fixed_size",
    "u_fade",
    "u_blend_mode",
    "u_omni_count",
    "u_omni_pos_range",
    "u_omni_color_atten",
    "u_albedo",
    "u_use_albedo_tex",
    "u_use_normal_tex",
    "u_normal_strength",
    "u_vertex_color",
    "u_roughness",
    "u_metallic",
    "u_emission",
    "u_unshaded",
    "u_triplanar",
    "u_triplanar_scale",
    "u_uv_scale",
};

// A linked program with its uniform locations looked up once each.
struct Program {
  GLuint id = 0;
  std::uint64_t context = current_context();
  GLint builtin[kBuiltinCount] = {};
  std::unordered_map<std::string, GLint> locs;
  std::unordered_map<std::string, GLenum> types;  // active uniforms
  ~Program() {
    if (id && context == current_context() && epoxy_gl_version() > 0) glDeleteProgram(id);
  }
  GLint loc(const std::string& name) {
    auto it = locs.find(name);
    if (it != locs.end()) return it->second;
    GLint l = glGetUniformLocation(id, name.c_str());
    locs.emplace(name, l);
    return l;
  }
};

// Compiles and links; nullptr (with the log written) when either fails.
std::unique_ptr<Program> link_program(const std::string& vs, const std::string& fs, const std::string& label);
// Whether GLSL source defines `void name()`.
bool has_function(const std::string& src, const char* name);

// A square of a large surface's triangles: a contiguous run of its indices.
struct GpuTile {
  GLsizei first = 0;  // index of the run's first index
  GLsizei count = 0;
  AABB bounds;  // of the run's vertices, in mesh space
  float steepness = 0.0f;  // as GpuSurface::steepness, of the run's vertices
};

struct GpuSurface {
  GLuint vao = 0;
  GLuint vbo[6] = {};
  GLuint ibo = 0;
  GLsizei count = 0;
  bool indexed = false;
  bool skinned = false;
  GLenum primitive = GL_TRIANGLES;
  std::size_t triangles = 0;
  // Large indexed surfaces keep their triangles sorted into squares, so that a
  // colour pass may draw, light and shadow each square as its own draw.
  std::vector<GpuTile> tiles;
  // The most any vertex normal leans from up (+y, mesh space), as the tangent of its
  // angle: a surface that lies nearly flat may skip the side projections of
  // triplanar mapping. Infinite for a normal level with or below the horizon.
  float steepness = 0.0f;
  // A flat-shaded surface (a triangle's three normals alike) with few normals keeps
  // them, so that a draw can tell whether every facet lies near an axis.
  std::vector<Vec3> facets;
};

struct GpuMesh {
  std::vector<GpuSurface> surfaces;
  AABB bounds;  // of the uploaded vertices, so culling does not walk them each frame
  std::uint64_t context = current_context();
  ~GpuMesh();
};

struct GpuBuffer {
  GLuint id = 0;
  std::uint64_t context = current_context();
  ~GpuBuffer() {
    if (id && context == current_context() && epoxy_gl_version() > 0) glDeleteBuffers(1, &id);
  }
};

// The mesh's surfaces on the GPU, uploaded again after the mesh changed.
GpuMesh* gpu_mesh(const Mesh& m);

// Surfaces of at least kTileMinTriangles and at least two squares of kTileSize
// metres are tiled (up to kMaxTilesAcross squares a side): sorts the triangles of
// `idx` (the indices of `s`, checked) by square, stably, and returns the squares in
// order (none: left as is).
constexpr std::size_t kTileMinTriangles = 1024;
// Flat-shaded surfaces keep up to kMaxFacets distinct normals.
constexpr std::size_t kMaxFacets = 24;
constexpr float kTileSize = 16.0f;
constexpr int kMaxTilesAcross = 8;
std::vector<GpuTile> sort_into_tiles(const Surface& s, std::vector<std::uint32_t>& idx);

struct Target {
  GLuint fbo = 0, color = 0, depth = 0;
  int w = 0, h = 0;
  void release();
  // A colour texture (and a depth buffer when asked) of the given format.
  bool ensure(int width, int height, GLenum internal, GLenum type, bool with_depth);
};

// The GPU side of a SubViewport: an sRGB colour texture the interface can sample.
struct ViewportTarget {
  Target t;
  std::uint64_t context = current_context();
  ~ViewportTarget() {
    if (context == current_context() && epoxy_gl_version() > 0) t.release();
  }
};

}  // namespace engine::gl
