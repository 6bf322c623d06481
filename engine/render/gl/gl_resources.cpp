/*
 * Turns meshes, shader sources and render target sizes into OpenGL objects, all of which needs a
 * current context. gpu_mesh() is the way in for geometry: it returns the copy cached on the mesh,
 * or uploads each surface anew when the mesh's version or the context generation has changed.
 * During an upload, large indexed triangle surfaces are regrouped into spatial tiles, each with
 * its own index range and bounds. link_program() builds a program and fixes its texture units
 * once, and Target keeps an offscreen framebuffer until its size changes.
 */
#include "engine/render/gl/gl_resources.h"

#include <algorithm>
#include <cstdio>
#include <regex>

#include "engine/render/gl/gl_context.h"

namespace engine::gl {

std::uint64_t current_context() { return context_generation(); }

void log_error(const std::string& msg) { std::fprintf(stderr, "[render] %s\n", msg.c_str()); }

// Works on the texture currently bound. The minifying filter has to be set because GL's default
// expects mipmaps, and a texture with only level 0 would count as incomplete.
void set_linear_clamp() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

namespace {

// Returns 0 on failure, with the driver's log in `err` and the shader object already deleted, so
// the caller has nothing to clean up for this stage.
GLuint compile_stage(GLenum type, const std::string& src, const std::string& label, std::string& err) {
  GLuint s = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint n = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &n);
    std::string log(static_cast<std::size_t>(std::max(n, 1)), '\0');
    glGetShaderInfoLog(s, n, nullptr, log.data());
    err = label + (type == GL_VERTEX_SHADER ? " (vertex)" : " (fragment)") + " failed to compile:\n" + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Leaves the new buffer bound to `target`, which callers rely on: the attribute pointer set next
// takes its data from that binding.
template <class T>
GLuint upload_array(GLenum target, const std::vector<T>& v) {
  GLuint b = 0;
  glGenBuffers(1, &b);
  glBindBuffer(target, b);
  glBufferData(target, static_cast<GLsizeiptr>(v.size() * sizeof(T)), v.data(), GL_STATIC_DRAW);
  return b;
}

// How far a normal leans from +y: the tangent of its angle (infinite at or below
// the horizon).
float steepness(const Vec3& n) {
  // The normal need not have unit length, since its scale cancels out: (0.6, 0.8, 0) and (3, 4, 0)
  // both give 0.75.
  const float across = std::sqrt(n.x * n.x + n.z * n.z);
  return n.y > 0.0f ? across / n.y : std::numeric_limits<float>::infinity();
}

// The distinct normals of a flat-shaded triangle surface (`idx` its indices, none
// for a triangle list); none when a triangle's normals differ or there are more
// than kMaxFacets.
std::vector<Vec3> facet_normals(const Surface& s, const std::vector<std::uint32_t>& idx) {
  const std::size_t n = s.normals.size(), corners = idx.empty() ? n : idx.size();
  if (n != s.positions.size() || corners == 0 || corners % 3 != 0) return {};
  std::vector<Vec3> facets;
  for (std::size_t c = 0; c < corners; c += 3) {
    const std::size_t v[3] = {idx.empty() ? c : idx[c], idx.empty() ? c + 1 : idx[c + 1], idx.empty() ? c + 2 : idx[c + 2]};
    // This takes the surface's own indices, which have not been range-checked, so a bad one ends
    // the search instead of reading past the normals.
    if (v[0] >= n || v[1] >= n || v[2] >= n) return {};
    const Vec3& f = s.normals[v[0]];
    if (f != s.normals[v[1]] || f != s.normals[v[2]]) return {};
    if (std::find(facets.begin(), facets.end(), f) == facets.end()) {
      // Tested before adding, so exactly kMaxFacets distinct normals are still accepted and one
      // more empties the result.
      if (facets.size() == kMaxFacets) return {};
      facets.push_back(f);
    }
  }
  return facets;
}

}  // namespace

// Reorders `idx` so that the triangles of one square are contiguous, and returns a range for each
// occupied square. Every index must already be below the vertex count, because positions are read
// unchecked. An empty result means that `idx` was left as it was: too few triangles, an incomplete
// triangle, no vertices, or a grid of one square.
std::vector<GpuTile> sort_into_tiles(const Surface& s, std::vector<std::uint32_t>& idx) {
  const std::vector<Vec3>& positions = s.positions;
  const std::size_t tris = idx.size() / 3;
  if (tris < kTileMinTriangles || idx.size() % 3 != 0 || positions.empty()) return {};
  const AABB box = s.aabb();
  // Squares across the two widest axes (ground lies in x and z, a cliff may not).
  int a = 0, b = 1;
  // The thinnest axis is dropped: a size of (100, 5, 80) is divided along x and z, (5, 60, 80)
  // along z and y.
  const Vec3 size = box.size;
  if (size.y < size.x && size.y < size.z) b = 2;
  else if (size.x < size.y && size.x < size.z) a = 2;
  // Rounding down means an extent of 2.5 tile sizes gives two wider squares, not three narrow
  // ones.
  const int na = std::clamp(static_cast<int>(size[a] / kTileSize), 1, kMaxTilesAcross);
  const int nb = std::clamp(static_cast<int>(size[b] / kTileSize), 1, kMaxTilesAcross);
  if (na * nb < 2) return {};
  auto cell = [&](std::size_t t) {
    // The centroid decides, so each triangle belongs to exactly one square even when it straddles
    // a border.
    const Vec3 c = (positions[idx[3 * t]] + positions[idx[3 * t + 1]] + positions[idx[3 * t + 2]]) / 3.0f;
    auto along = [&](int axis, int cells) {
      const float f = size[axis] > 0.0f ? (c[axis] - box.position[axis]) / size[axis] : 0.0f;
      // A centroid on the far edge gives f = 1 and would fall one past the last square, hence the
      // clamp; an axis without extent puts everything in square 0.
      return std::clamp(static_cast<int>(f * static_cast<float>(cells)), 0, cells - 1);
    };
    return along(a, na) * nb + along(b, nb);
  };
  // A stable counting sort of the triangles by square: within one, they keep their
  // order.
  const std::size_t cells = static_cast<std::size_t>(na * nb);
  std::vector<std::uint32_t> of(tris);
  std::vector<std::size_t> start(cells + 1, 0);
  // Counts are stored one place up so that the running sum turns them into starts: squares with 2,
  // 0 and 3 triangles give 0, 2, 2, 5.
  for (std::size_t t = 0; t < tris; ++t) ++start[(of[t] = static_cast<std::uint32_t>(cell(t))) + 1];
  for (std::size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
  std::vector<std::uint32_t> sorted(idx.size());
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  for (std::size_t t = 0; t < tris; ++t) {
    // `next` is the write position of each square, counted in triangles, hence the factor of 3.
    const std::size_t to = 3 * next[of[t]]++;
    for (int k = 0; k < 3; ++k) sorted[to + static_cast<std::size_t>(k)] = idx[3 * t + static_cast<std::size_t>(k)];
  }
  idx.swap(sorted);
  std::vector<GpuTile> tiles;
  for (std::size_t c = 0; c < cells; ++c) {
    if (start[c + 1] == start[c]) continue;
    GpuTile tile;
    // Ranges are in indices, not triangles: a square starting at triangle 2 with 3 triangles gets
    // first 6 and count 9.
    tile.first = static_cast<GLsizei>(3 * start[c]);
    tile.count = static_cast<GLsizei>(3 * (start[c + 1] - start[c]));
    // Seeded with a vertex of the tile so that the origin does not leak into the bounds. They grow
    // by whole triangles, so neighbouring tiles may overlap.
    tile.bounds = AABB{positions[idx[static_cast<std::size_t>(tile.first)]], Vec3(0.0f)};
    const bool normals = s.normals.size() == positions.size();
    // Without usable normals the tile counts as infinitely steep, as nothing flatter can be shown.
    tile.steepness = normals ? 0.0f : std::numeric_limits<float>::infinity();
    for (GLsizei i = tile.first; i < tile.first + tile.count; ++i) {
      const std::size_t v = idx[static_cast<std::size_t>(i)];
      tile.bounds = tile.bounds.expanded_to(positions[v]);
      if (normals) tile.steepness = std::max(tile.steepness, steepness(s.normals[v]));
    }
    tiles.push_back(tile);
  }
  return tiles;
}

namespace {

// Builds one vertex array: locations 0 to 5 hold position, normal, UV, colour, joints and weights,
// and 6 to 10 are per-instance. An optional stream is used only when it has one entry per vertex.
GpuSurface upload_surface(const Surface& in) {
  GpuSurface g;
  const Surface* s = &in;
  Surface withn;
  if (in.normals.size() != in.positions.size()) {
    // The input is const, so missing normals are generated on a copy, which has to live until the
    // uploads below are done.
    withn = in;
    withn.generate_normals();
    s = &withn;
  }
  const std::size_t n = s->positions.size();
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  g.vbo[0] = upload_array(GL_ARRAY_BUFFER, s->positions);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  g.vbo[1] = upload_array(GL_ARRAY_BUFFER, s->normals);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  if (s->uvs.size() == n) {
    g.vbo[2] = upload_array(GL_ARRAY_BUFFER, s->uvs);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  } else {
    // With the array disabled, the shader reads GL's constant value for this attribute instead of
    // a buffer.
    glDisableVertexAttribArray(2);
  }
  if (s->colors.size() == n) {
    g.vbo[3] = upload_array(GL_ARRAY_BUFFER, s->colors);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  } else {
    glDisableVertexAttribArray(3);
  }
  if (s->joints.size() == n && s->weights.size() == n && n > 0) {
    g.vbo[4] = upload_array(GL_ARRAY_BUFFER, s->joints);
    glEnableVertexAttribArray(4);
    // The integer form of the call keeps joint numbers as integers; the ordinary one would convert
    // them to floats.
    glVertexAttribIPointer(4, 4, GL_UNSIGNED_SHORT, 0, nullptr);
    g.vbo[5] = upload_array(GL_ARRAY_BUFFER, s->weights);
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.skinned = true;
  }
  // A divisor of 1 advances these once per instance. No buffer is attached here, so their pointers
  // must be set before a draw.
  for (GLuint a = 6; a <= 10; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  if (!s->indices.empty()) {
    // Indices beyond the vertex data would read out of bounds on the GPU.
    std::vector<std::uint32_t> idx = s->indices;
    for (auto& i : idx)
      if (i >= n) i = 0;
    // Has to come after the range check above, on which its position lookups depend, and before
    // the upload, since it reorders the indices.
    if (s->primitive == Surface::Primitive::Triangles) g.tiles = sort_into_tiles(*s, idx);
    // The vertex array is still bound and records this index buffer as its own.
    g.ibo = upload_array(GL_ELEMENT_ARRAY_BUFFER, idx);
    g.indexed = true;
    g.count = static_cast<GLsizei>(idx.size());
  } else {
    g.count = static_cast<GLsizei>(n);
  }
  for (const Vec3& normal : s->normals) g.steepness = std::max(g.steepness, steepness(normal));
  if (g.primitive == GL_TRIANGLES) g.facets = facet_normals(*s, s->indices);
  g.primitive = s->primitive == Surface::Primitive::Lines ? GL_LINES : GL_TRIANGLES;
  g.triangles = s->primitive == Surface::Primitive::Lines ? 0 : static_cast<std::size_t>(g.count) / 3;
  // Unbinding keeps later index buffer bindings from altering this vertex array.
  glBindVertexArray(0);
  return g;
}

}  // namespace

// Returns null after logging when a stage or the link fails, with the GL objects made so far
// deleted. On success the new program is left in use.
std::unique_ptr<Program> link_program(const std::string& vs, const std::string& fs, const std::string& label) {
  std::string err;
  GLuint v = compile_stage(GL_VERTEX_SHADER, vs, label, err);
  if (!v) {
    log_error(err);
    return nullptr;
  }
  GLuint f = compile_stage(GL_FRAGMENT_SHADER, fs, label, err);
  if (!f) {
    glDeleteShader(v);
    log_error(err);
    return nullptr;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // An attached shader is only marked for deletion and goes when the program does.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint n = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &n);
    std::string log(static_cast<std::size_t>(std::max(n, 1)), '\0');
    glGetProgramInfoLog(p, n, nullptr, log.data());
    log_error(label + " failed to link:\n" + log);
    glDeleteProgram(p);
    return nullptr;
  }
  auto prog = std::make_unique<Program>();
  prog->id = p;
  // A uniform the program does not use gets location -1, which glUniform calls silently ignore.
  for (int i = 0; i < kBuiltinCount; ++i) prog->builtin[i] = glGetUniformLocation(p, kBuiltinNames[i]);
  GLuint block = glGetUniformBlockIndex(p, "Frame");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(p, block, 0);
  GLint count = 0;
  glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    GLsizei len = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p, static_cast<GLuint>(i), sizeof(name), &len, &size, &type, name);
    std::string n(name, static_cast<std::size_t>(len));
    // GL reports an array under its first element, so "u_items[0]" is stored as "u_items".
    if (auto b = n.find('['); b != std::string::npos) n = n.substr(0, b);
    prog->types[n] = type;
  }
  // Sampler units are set through glUniform1i, which acts on the program in use.
  glUseProgram(p);
  auto unit = [&](const char* n, GLuint u) {
    GLint l = glGetUniformLocation(p, n);
    if (l >= 0) glUniform1i(l, static_cast<GLint>(u));
  };
  unit("u_shadow_map", kShadowUnit);
  unit("u_bones", kBonesUnit);
  unit("u_albedo_tex", kAlbedoUnit);
  unit("u_normal_tex", kNormalUnit);
  unit("u_source", 0);
  unit("u_hdr", 0);
  unit("u_glow", 1);
  return prog;
}

bool has_function(const std::string& src, const char* name) {
  // The name goes into the pattern unescaped, so it must be a plain identifier. Spacing is free,
  // but the parentheses must be empty: "void sky ( )" matches, "void sky(void)" does not.
  return std::regex_search(src, std::regex(std::string(R"(\bvoid\s+)") + name + R"(\s*\(\s*\))"));
}

GpuMesh::~GpuMesh() {
  // Under another generation these names may belong to different objects, so they are dropped
  // without a GL call.
  if (context != current_context() || epoxy_gl_version() <= 0) return;
  for (auto& s : surfaces) {
    glDeleteVertexArrays(1, &s.vao);
    // GL ignores zero names, so streams that were not uploaded need no test.
    glDeleteBuffers(6, s.vbo);
    if (s.ibo) glDeleteBuffers(1, &s.ibo);
  }
}

// The pointer is owned by the mesh's cache and stays valid only until the cached data is replaced,
// so fetch it again instead of keeping it.
GpuMesh* gpu_mesh(const Mesh& m) {
  if (m.gpu_data && m.gpu_version == m.version()) {
    auto* g = static_cast<GpuMesh*>(m.gpu_data.get());
    if (g->context == current_context()) return g;
  }
  auto g = std::make_shared<GpuMesh>();
  for (auto& s : m.surfaces) g->surfaces.push_back(upload_surface(s));
  g->bounds = m.aabb();
  // Replacing the cache drops its hold on the old upload, whose destructor then frees the GL
  // objects if their context still applies.
  m.gpu_data = g;
  m.gpu_version = m.version();
  return g.get();
}

void Target::release() {
  if (fbo) glDeleteFramebuffers(1, &fbo);
  if (color) glDeleteTextures(1, &color);
  if (depth) glDeleteRenderbuffers(1, &depth);
  // Zeroed names make a second release harmless and force the next ensure() to rebuild.
  fbo = color = depth = 0;
}

bool Target::ensure(int width, int height, GLenum internal, GLenum type, bool with_depth) {
  // Only the size is compared: another format, type or depth choice at the same size takes effect
  // only after release(). This path binds nothing, while a rebuild leaves the new framebuffer
  // bound.
  if (fbo && w == width && h == height) return true;
  release();
  w = width;
  h = height;
  glGenTextures(1, &color);
  glBindTexture(GL_TEXTURE_2D, color);
  // A null pointer allocates the storage without filling it, so the contents are undefined until
  // drawn or cleared.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, GL_RGBA, type, nullptr);
  set_linear_clamp();
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  if (with_depth) {
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    // Depth only: nothing draws with a stencil, and without one a software
    // rasteriser's depth test need not keep the stencil bits of every pixel.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  }
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!ok) log_error("render target " + std::to_string(w) + "x" + std::to_string(h) + " is incomplete");
  return ok;
}

}  // namespace engine::gl
