/*
 * Turns a DrawList into OpenGL draws. prepare() builds the list and finds its leading tint; draw()
 * renders it, preparing first when the caller has not, and leaves the tint out if it was marked as
 * applied in between. render() turns each command into triangles in framebuffer pixels, gathered
 * into runs of one texture, clip and mode by use() and close(). batch() then merges runs where the
 * picture stays the same, and the result is uploaded and drawn between saving and restoring the GL
 * state.
 */
#include "engine/ui/gl/ui_renderer.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/gl/gl_texture.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/utf8.h"
#include "engine/ui/gui.h"

namespace engine::ui {
namespace {

// Fragment modes, one program each: a software rasteriser runs every branch of a
// shader for every pixel, so the modes are compiled apart. Solid fills draw as
// strokes too wide to have an edge.
constexpr float kTexSrgb = 1, kTexLinear = 2, kBox = 3, kShadow = 4, kGlyph = 5, kStroke = 6;
// Sharing the stroke mode lets solid fills and strokes go into the same batch.
constexpr float kSolid = kStroke;
// One more than the last mode: modes index the program array directly, and slot 0 stays empty.
constexpr int kModes = 7;
constexpr float kSolidHalfWidth = 1e6f;
// Boxes with more plain inside than this (pixels) draw that inside as a solid fill.
constexpr float kSplitArea = 4096.0f;

// One vertex as the buffer holds it. What u and v mean depends on the mode: texture coordinates
// for textures, atlas texels for glyphs, the offset from the centre for boxes and shadows, and
// distance across with half width for strokes. The fields from color2 to blur matter to boxes and
// shadows and are zero elsewhere.
struct GpuVertex {
  float x, y;
  float u, v;
  std::uint8_t color[4];
  std::uint8_t color2[4];
  float hx, hy;
  float radius[4];
  float border[4];
  float blur, mode;
};
// 16 floats and 8 colour bytes make 72, so there is no padding. render() compares vertices with
// memcmp, and padding bytes could differ between equal vertices.
static_assert(sizeof(GpuVertex) == 72);

// Maps pixels with y down to clip space with y up: pixel (0, 0) gives ndc (-1, -1), and negating y
// puts it at the top left. The attribute locations must match the order of the table in init().
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_color2;
layout(location = 4) in vec2 a_half;
layout(location = 5) in vec4 a_radius;
layout(location = 6) in vec4 a_border;
layout(location = 7) in vec2 a_params;
uniform vec2 u_fb;
out vec2 v_uv;
out vec4 v_color;
flat out vec4 v_color2;
flat out vec2 v_half;
flat out vec4 v_radius;
flat out vec4 v_border;
flat out vec2 v_params;
void main() {
  vec2 ndc = a_pos / u_fb * 2.0 - 1.0;
  gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
  v_uv = a_uv;
  v_color = a_color;
  v_color2 = a_color2;
  v_half = a_half;
  v_radius = a_radius;
  v_border = a_border;
  v_params = a_params;
}
)";

// Has no version line, because init() puts the version and the MODE define in front and the
// version has to come first. Every mode writes premultiplied colour, as the blend function
// expects. A box's edge is smoothed over one pixel: a distance of -0.5 gives full cover, 0 gives
// half and 0.5 gives none. The border colour shows where the outer shape covers and the inner one
// does not.
const char* kFragmentShader = R"(
in vec2 v_uv;
in vec4 v_color;
flat in vec4 v_color2;
flat in vec2 v_half;
flat in vec4 v_radius;
flat in vec4 v_border;
flat in vec2 v_params;
uniform sampler2D u_tex;
out vec4 frag;

// Signed distance to a box centred at 0 with half size b and corner radii
// r = (top-left, top-right, bottom-right, bottom-left); y grows downwards.
float sd_box(vec2 p, vec2 b, vec4 r) {
  float rr = p.x > 0.0 ? (p.y > 0.0 ? r.z : r.y) : (p.y > 0.0 ? r.w : r.x);
  vec2 q = abs(p) - b + rr;
  return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - rr;
}
vec3 to_srgb(vec3 c) {
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
vec4 pm(vec4 c) { return vec4(c.rgb * c.a, c.a); }

void main() {
#if MODE == 6
  // Stroke: v_uv.x is the distance across, v_uv.y the half width (solid fills
  // come with a half width so large that every pixel is inside).
  float a = clamp(v_uv.y + 0.5 - abs(v_uv.x), 0.0, 1.0);
  frag = pm(vec4(v_color.rgb, v_color.a * a));
#elif MODE == 1 || MODE == 2
  vec4 t = texture(u_tex, v_uv);
#if MODE == 1
  t.rgb = to_srgb(t.rgb);
#endif
  frag = pm(t * v_color);
#elif MODE == 5
  float a = texture(u_tex, v_uv / vec2(textureSize(u_tex, 0))).a;
  frag = pm(vec4(v_color.rgb, v_color.a * a));
#elif MODE == 3
  vec2 p = v_uv;
  float d = sd_box(p, v_half, v_radius);
  float outer = clamp(0.5 - d, 0.0, 1.0);
  // Border widths: left, top, right, bottom.
  vec4 b = v_border;
  vec2 c_in = vec2((b.x - b.z) * 0.5, (b.y - b.w) * 0.5);
  vec2 h_in = v_half - vec2((b.x + b.z) * 0.5, (b.y + b.w) * 0.5);
  float inner = 0.0;
  if (h_in.x > 0.0 && h_in.y > 0.0) {
    vec4 r_in = max(v_radius - vec4(max(b.x, b.y), max(b.z, b.y), max(b.z, b.w), max(b.x, b.w)), 0.0);
    inner = clamp(0.5 - sd_box(p - c_in, h_in, r_in), 0.0, 1.0);
  }
  frag = mix(pm(v_color2), pm(v_color), inner) * outer;
#else
  float d = sd_box(v_uv, v_half, v_radius);
  float a = clamp(1.0 - d / max(v_params.x, 0.001), 0.0, 1.0);
  a = a * a * (3.0 - 2.0 * a);
  frag = pm(v_color) * a;
#endif
}
)";

GLuint compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "ui shader: %s\n", log);
  }
  return s;
}

// Clamps before rounding, so 1.2 becomes 255 instead of wrapping round; 0.5 becomes 128.
void put_color(std::uint8_t out[4], const Color& c) {
  auto to8 = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  out[0] = to8(c.r);
  out[1] = to8(c.g);
  out[2] = to8(c.b);
  out[3] = to8(c.a);
}

// With premultiplied blending, a full-canvas tint t (premultiplied) over earlier
// paint p = w (c.rgb c.a, c.a) of straight colour c and coverage w is the same as
// that paint over the tint once its colour is c.rgb (1 - t.a) + t.rgb, alpha kept:
// t + p (1 - t.a) = p' + t (1 - w c.a), and the frame keeps (1 - t.a)(1 - w c.a)
// of itself either way. From the colour as the pass stores it in 8 bits.
Color fold_tint(const Color& c, const Color& t) {
  std::uint8_t q[4];
  put_color(q, c);
  // Opaque red over a black tint of alpha 0.5 keeps half its red: (1, 0, 0, 1) becomes (0.5, 0, 0,
  // 1).
  const float keep = 1.0f - t.a;
  return Color(q[0] / 255.0f * keep + t.r, q[1] / 255.0f * keep + t.g, q[2] / 255.0f * keep + t.b, q[3] / 255.0f);
}

// The leading tint command's colour as the fragment shaders' pm() makes it from
// the 8-bit vertex colour.
Color premultiplied_tint(const DrawList& list, int index) {
  const DrawCmd& c = list.commands()[static_cast<std::size_t>(index)];
  std::uint8_t q[4];
  // A tint made of triangles has one colour throughout, so its first vertex gives it. White with
  // alpha 0.5 is stored as 128 and comes out as about 0.502 in all four channels.
  put_color(q, c.type == CmdType::Triangles ? list.vertices()[c.first].color : c.color);
  const float a = q[3] / 255.0f;
  return Color(q[0] / 255.0f * a, q[1] / 255.0f * a, q[2] / 255.0f * a, a);
}

// Pixel bounds of a run of vertices.
struct Bounds {
  // Starts inside out, so the first add() sets both corners, and bounds with nothing in them
  // overlap nothing.
  Vec2 lo{std::numeric_limits<float>::max()}, hi{std::numeric_limits<float>::lowest()};
  void add(const Bounds& o) {
    lo = glm::min(lo, o.lo);
    hi = glm::max(hi, o.hi);
  }
  // Strict comparisons: boxes that merely touch do not overlap, so neighbours can still be
  // reordered.
  bool overlaps(const Bounds& o) const { return lo.x < o.hi.x && o.lo.x < hi.x && lo.y < o.hi.y && o.lo.y < hi.y; }
};

}  // namespace

// The GL objects and the working vectors, which last from frame to frame so that their storage is
// reused and the last upload can be compared.
struct UiRenderer::Impl {
  struct Program {
    GLuint id = 0;
    GLint u_fb = -1, u_tex = -1;
  };
  Program programs[kModes];
  GLuint vao = 0, vbo = 0;
  // Set by init() at the first render with something to draw; until then there are no GL objects
  // to delete.
  bool ready = false;
  // The commands' vertices in painting order, as runs of one texture, clip and mode.
  std::vector<GpuVertex> verts;
  // A count of 0 marks the run as open: its vertices are still being added to the end of verts,
  // and close() fills in the count and the bounds. first and count refer to verts here, but to
  // batched in a Batch.
  struct Run {
    std::size_t first, count;
    const Texture* texture;
    int clip;
    int mode;
    Bounds bounds;
  };
  std::vector<Run> runs;
  // Runs gathered into draws: a run joins the latest draw of its kind when nothing
  // drawn after that one overlaps it, so the picture is the same as painting in order.
  struct Batch : Run {
    std::vector<std::size_t> runs;
  };
  std::vector<Batch> batches;
  std::vector<GpuVertex> batched;  // the batches' vertices, one after the other
  std::vector<GpuVertex> uploaded;  // what the vertex buffer holds
  // Uniform values stay with their program, so they are sent again only when this size changes.
  int uniforms_w = 0, uniforms_h = 0;  // the framebuffer size the programs were given

  void init() {
    ready = true;
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    for (int mode = 1; mode < kModes; ++mode) {
      // The same fragment source is compiled once per mode, with a different MODE each time.
      const std::string src = "#version 330 core\n#define MODE " + std::to_string(mode) + "\n" + kFragmentShader;
      GLuint fs = compile(GL_FRAGMENT_SHADER, src.c_str());
      Program& p = programs[mode];
      p.id = glCreateProgram();
      glAttachShader(p.id, vs);
      glAttachShader(p.id, fs);
      glLinkProgram(p.id);
      // Still attached to the program, so GL keeps the shader until the program itself is deleted.
      glDeleteShader(fs);
      p.u_fb = glGetUniformLocation(p.id, "u_fb");
      p.u_tex = glGetUniformLocation(p.id, "u_tex");
    }
    // The vertex shader is shared by all the programs, so it is released after the loop.
    glDeleteShader(vs);
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    // The vertex array records the attribute layout together with the buffer bound at that moment,
    // so both are bound before the pointers are set.
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLsizei st = sizeof(GpuVertex);
    auto at = [](std::size_t off) { return reinterpret_cast<const void*>(off); };
    struct Attr {
      GLint n;
      GLenum type;
      GLboolean norm;
      std::size_t offset;
    };
    // In the order of the shader's locations 0 to 7. Colours are normalised bytes, so 255 reads as
    // 1.0; the last entry reads blur and mode together as a_params.
    const Attr attrs[] = {
        {2, GL_FLOAT, GL_FALSE, offsetof(GpuVertex, x)},         {2, GL_FLOAT, GL_FALSE, offsetof(GpuVertex, u)},
        {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(GpuVertex, color)}, {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(GpuVertex, color2)},
        {2, GL_FLOAT, GL_FALSE, offsetof(GpuVertex, hx)},        {4, GL_FLOAT, GL_FALSE, offsetof(GpuVertex, radius)},
        {4, GL_FLOAT, GL_FALSE, offsetof(GpuVertex, border)},    {2, GL_FLOAT, GL_FALSE, offsetof(GpuVertex, blur)},
    };
    for (GLuint i = 0; i < 8; ++i) {
      glEnableVertexAttribArray(i);
      glVertexAttribPointer(i, attrs[i].n, attrs[i].type, attrs[i].norm, st, at(attrs[i].offset));
    }
    glBindVertexArray(0);
  }

  ~Impl() {
    if (!ready || epoxy_gl_version() == 0) return;
    for (auto& p : programs)
      if (p.id) glDeleteProgram(p.id);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
  }

  // Adds vertices to a run for (texture, clip, mode), starting a new one when needed.
  void use(const Texture* tex, int clip, float mode) {
    const int md = static_cast<int>(mode);
    if (!runs.empty()) {
      Run& r = runs.back();
      // The open run has no vertices yet, so it is relabelled instead of leaving an empty one
      // behind.
      if (r.count == 0 && r.first == verts.size()) {
        r = {verts.size(), 0, tex, clip, md, {}};
        return;
      }
      // A run without a texture fits with any texture and takes on the first one it is given, as
      // its vertices do not sample it.
      if (r.count == 0 && r.clip == clip && r.mode == md && (!tex || !r.texture || r.texture == tex)) {
        if (tex) r.texture = tex;
        return;
      }
      close();
    }
    runs.push_back({verts.size(), 0, tex, clip, md, {}});
  }
  // Ends the open run (each command's runs are moved on their own).
  void close() {
    // A run that has a count is closed already, so a second call does nothing. box() may therefore
    // close a run itself before render() does so after the command.
    if (runs.empty() || runs.back().count != 0) return;
    Run& r = runs.back();
    r.count = verts.size() - r.first;
    for (std::size_t i = r.first; i < verts.size(); ++i) {
      r.bounds.lo = glm::min(r.bounds.lo, Vec2(verts[i].x, verts[i].y));
      r.bounds.hi = glm::max(r.bounds.hi, Vec2(verts[i].x, verts[i].y));
    }
    // A command may add no vertices, such as a text of spaces; its run is dropped.
    if (r.count == 0) runs.pop_back();
  }

  // Moves each run back into an earlier batch where it can, to save draw calls. With text A, a box
  // B beside it and text C clear of B, C joins A and two draws are left instead of three. If C
  // overlaps B, the search stops at B and C starts a batch of its own.
  void batch() {
    batches.clear();
    for (std::size_t ri = 0; ri < runs.size(); ++ri) {
      const Run& r = runs[ri];
      if (r.count == 0) continue;
      Batch* into = nullptr;
      // From the latest batch backwards. The kind is tested before the overlap, because a run
      // added to the end of a matching batch is still painted after everything in it.
      for (std::size_t bi = batches.size(); bi-- > 0;) {
        Batch& b = batches[bi];
        if (b.clip == r.clip && b.mode == r.mode && (!r.texture || !b.texture || b.texture == r.texture)) {
          into = &b;
          break;
        }
        // Going further back would paint this run before a batch it overlaps, and the wrong one
        // would end up on top.
        if (b.bounds.overlaps(r.bounds)) break;
      }
      if (!into) {
        into = &batches.emplace_back();
        static_cast<Run&>(*into) = {0, 0, nullptr, r.clip, r.mode, {}};
      }
      if (r.texture) into->texture = r.texture;
      into->bounds.add(r.bounds);
      into->runs.push_back(ri);
    }
    // Copies the vertices in batch order, so that each batch is one unbroken range for
    // glDrawArrays.
    batched.clear();
    for (Batch& b : batches) {
      b.first = batched.size();
      for (std::size_t ri : b.runs) {
        const Run& r = runs[ri];
        batched.insert(batched.end(), verts.begin() + static_cast<std::ptrdiff_t>(r.first),
                       verts.begin() + static_cast<std::ptrdiff_t>(r.first + r.count));
      }
      b.count = batched.size() - b.first;
    }
  }

  GpuVertex plain(float x, float y, float u, float v, const Color& c, float mode) {
    // The braces zero the fields not set here, so equal vertices are equal byte for byte in
    // render()'s comparison.
    GpuVertex g{};
    g.x = x, g.y = y, g.u = u, g.v = v;
    put_color(g.color, c);
    g.mode = mode;
    return g;
  }

  // Two triangles, six vertices, that share the diagonal from top left to bottom right. The
  // winding does not matter, as render() turns culling off.
  void quad(const GpuVertex& tl, const GpuVertex& tr, const GpuVertex& br, const GpuVertex& bl) {
    verts.insert(verts.end(), {tl, tr, br, tl, br, bl});
  }

  // A box, its plain inside (when large) as a solid fill and only its rim by the
  // distance shader: both give the same pixels there.
  void box(const DrawCmd& c, Vec2 s) {
    // Radii, borders and blur have no direction of their own, so they use the mean scale: 2 across
    // and 1.5 down give 1.75.
    const float k = (s.x + s.y) * 0.5f;
    Vec2 p0 = c.rect.position * s, p1 = c.rect.end() * s;
    if (c.blur <= 0) {
      // Crisp edges on whole pixels.
      p0 = glm::round(p0);
      p1 = glm::round(p1);
    }
    const Vec2 centre = (p0 + p1) * 0.5f, half = (p1 - p0) * 0.5f;
    // Rounding can leave nothing of a thin box: edges at 10.1 and 10.4 both become 10, and the box
    // is not drawn.
    if (half.x <= 0 || half.y <= 0) return;
    const bool clear_fill = clear_in_8_bits(c.color);  // (drawn only when it paints)
    // The quad reaches past the box to hold the smoothed edge, or the whole fade of a shadow,
    // which ends at a distance of blur.
    const float grow = c.blur > 0 ? c.blur * k + 1 : 1;
    GpuVertex v{};
    put_color(v.color, c.color);
    put_color(v.color2, c.border_color);
    v.hx = half.x, v.hy = half.y;
    const float maxr = std::min(half.x, half.y);
    for (int i = 0; i < 4; ++i) {
      // Held to half the shorter side, so a radius of 999 on a box of 40 by 20 becomes 10 and
      // gives round ends.
      v.radius[i] = std::min(c.radius[i] * k, maxr);
      v.border[i] = c.border[i] * k;
    }
    v.blur = c.blur * k;
    v.mode = c.blur > 0 ? kShadow : kBox;
    auto corner = [&](float x, float y) {
      GpuVertex o = v;
      o.x = x, o.y = y;
      // The offset from the centre, as sd_box() measures from there; interpolated, it gives each
      // pixel its own place in the box.
      o.u = x - centre.x, o.v = y - centre.y;
      return o;
    };
    const Vec2 a = p0 - Vec2(grow), b = p1 + Vec2(grow);
    // Inside this inset every pixel is the fill: past the corners' round, the
    // border and the edge's smoothing (the shadow is full inside its box).
    float inset = std::max({v.radius[0], v.radius[1], v.radius[2], v.radius[3]});
    if (c.blur <= 0) inset += std::max({v.border[0], v.border[1], v.border[2], v.border[3]});
    // The 2 extra pixels make up for the floor and ceil below, which can move a side outwards by
    // almost one pixel, and leave room for the smoothing. With radius 4 and border 1 the inset is
    // 7, so a box of 200 by 100 has an inside of 186 by 86, or 15996 pixels, and is split.
    inset = std::ceil(inset) + 2.0f;
    const Vec2 i0 = glm::floor(p0) + Vec2(inset), i1 = glm::ceil(p1) - Vec2(inset);
    const Vec2 in = i1 - i0;
    // A clear inside (a frame) is left out at any size.
    if (in.x <= 0 || in.y <= 0 || (in.x * in.y < kSplitArea && !clear_fill)) {
      // Too small to split, so one quad runs the distance shader over the whole box.
      use(nullptr, c.clip, v.mode);
      quad(corner(a.x, a.y), corner(b.x, a.y), corner(b.x, b.y), corner(a.x, b.y));
      return;
    }
    // The inside and the rim do not overlap: the inside goes first, so that it can
    // join an earlier run of plain fills.
    if (!clear_fill) {
      use(nullptr, c.clip, kSolid);
      quad(solid(i0.x, i0.y, c.color), solid(i1.x, i0.y, c.color), solid(i1.x, i1.y, c.color), solid(i0.x, i1.y, c.color));
      close();
    }
    use(nullptr, c.clip, v.mode);
    // The top and bottom strips take the full width and the side strips only the height between
    // them. Strips that overlapped would blend a translucent colour twice.
    quad(corner(a.x, a.y), corner(b.x, a.y), corner(b.x, i0.y), corner(a.x, i0.y));  // top
    quad(corner(a.x, i1.y), corner(b.x, i1.y), corner(b.x, b.y), corner(a.x, b.y));  // bottom
    quad(corner(a.x, i0.y), corner(i0.x, i0.y), corner(i0.x, i1.y), corner(a.x, i1.y));  // left
    quad(corner(i1.x, i0.y), corner(b.x, i0.y), corner(b.x, i1.y), corner(i1.x, i1.y));  // right
  }

  // With a distance of 0 and this half width, the stroke shader's coverage clamps to 1 at every
  // pixel.
  GpuVertex solid(float x, float y, const Color& c) { return plain(x, y, 0.0f, kSolidHalfWidth, c, kSolid); }

  void text(const DrawCmd& c, std::string_view s, Vec2 scale) {
    text::Font& f = *c.font;
    // Glyphs are requested at the size they have on screen instead of being stretched: size 16 at
    // a vertical scale of 1.5 asks for 24 pixels, within what clamp_size() allows.
    const int px = text::Font::clamp_size(static_cast<int>(std::lround(c.font_size * scale.y)));
    // The pen and the baseline start on whole pixels, so that atlas texels line up with screen
    // pixels.
    float pen = std::round(c.rect.position.x * scale.x);
    const float base = std::round(c.rect.position.y * scale.y);
    // utf8_next() moves i past the character it reads, so the loop has no step of its own.
    for (std::size_t i = 0; i < s.size();) {
      const char32_t cp = text::utf8_next(s, i);
      if (cp == '\n') continue;
      const text::Glyph& g = f.glyph(cp, px);
      // A glyph without a bitmap, such as a space, draws nothing but still moves the pen.
      if (g.w > 0 && g.h > 0) {
        const float x0 = pen + static_cast<float>(g.left), y0 = base - static_cast<float>(g.top);
        const float x1 = x0 + static_cast<float>(g.w), y1 = y0 + static_cast<float>(g.h);
        // Atlas positions stay in texels; the shader divides by the atlas size when it draws, so
        // the vertices do not depend on that size.
        const float u0 = static_cast<float>(g.x), v0 = static_cast<float>(g.y);
        const float u1 = u0 + static_cast<float>(g.w), v1 = v0 + static_cast<float>(g.h);
        quad(plain(x0, y0, u0, v0, c.color, kGlyph), plain(x1, y0, u1, v0, c.color, kGlyph),
             plain(x1, y1, u1, v1, c.color, kGlyph), plain(x0, y1, u0, v1, c.color, kGlyph));
      }
      pen += g.advance;
    }
  }
};

UiRenderer::UiRenderer() : impl_(std::make_unique<Impl>()) {}
UiRenderer::~UiRenderer() = default;

// Builds this frame's list ahead of draw(), so the caller can ask for the leading tint first.
// Returns true when an opaque command covers the whole canvas, so that nothing under the interface
// can show.
bool UiRenderer::prepare(SceneTree& tree, Vec2 canvas_size) {
  Gui& gui = Gui::of(tree);
  gui.set_canvas_size(canvas_size);
  gui.build(list_);
  prepared_ = true;
  tint_applied_ = false;
  const Rect2 all(Vec2(0.0f), canvas_size);
  tint_ = list_.leading_tint(all);
  return list_.last_opaque_cover(all) >= 0;
}

// Has a value only between prepare() and draw(), and only when the list has such a tint.
std::optional<Color> UiRenderer::leading_tint() const {
  if (!prepared_ || tint_ < 0) return std::nullopt;
  return premultiplied_tint(list_, tint_);
}

void UiRenderer::draw(SceneTree& tree, Vec2 canvas_size, int fb_w, int fb_h) {
  // Read before prepare() sets the flag. The tint may be left out only if the caller prepared the
  // list and the tint was then marked as applied; a list prepared here draws its own tint.
  const bool prepared = prepared_;
  if (!prepared) prepare(tree, canvas_size);
  const int skip = prepared && tint_applied_ ? tint_ : -1;
  // Both flags are cleared for the next frame, so a tint applied once is not left out again.
  prepared_ = false;
  tint_applied_ = false;
  render(list_, canvas_size, fb_w, fb_h, skip);
}

void UiRenderer::draw(SceneTree& tree, int fb_w, int fb_h) { draw(tree, Gui::of(tree).canvas_size(), fb_w, fb_h); }

void UiRenderer::render(const DrawList& list, Vec2 canvas, int fb_w, int fb_h) { render(list, canvas, fb_w, fb_h, -1); }

void UiRenderer::render(const DrawList& list, Vec2 canvas, int fb_w, int fb_h, int skip) {
  // Reset ahead of the early return, so a frame with nothing to draw reports zeros.
  stats_ = {};
  if (fb_w <= 0 || fb_h <= 0 || canvas.x <= 0 || canvas.y <= 0 || list.commands().empty()) return;
  Impl& m = *impl_;
  if (!m.ready) m.init();
  // Framebuffer pixels per canvas unit: a canvas of 1152 by 648 on a framebuffer of 2304 by 1296
  // gives 2 on both axes.
  const Vec2 s(static_cast<float>(fb_w) / canvas.x, static_cast<float>(fb_h) / canvas.y);
  m.verts.clear();
  m.runs.clear();
  // What an opaque cover of the whole canvas hides is not drawn.
  const auto& cmds = list.commands();
  const int cover = list.last_opaque_cover(Rect2(Vec2(0.0f), canvas));
  // The paint before a tint left out goes over it instead, its colours adjusted.
  const Color tint = skip >= 0 ? premultiplied_tint(list, skip) : Color();
  DrawCmd folded;
  // The covering command itself is drawn and those before it are not; a cover of 0 or -1 starts at
  // the first command.
  for (std::size_t ci = cover > 0 ? static_cast<std::size_t>(cover) : 0; ci < cmds.size(); ++ci) {
    if (static_cast<int>(ci) == skip) continue;
    // With a skip of -1 this is never true, and colours stay as they are.
    const bool fold = static_cast<int>(ci) < skip;
    if (fold) {
      folded = cmds[ci];
      folded.color = fold_tint(folded.color, tint);
      folded.border_color = fold_tint(folded.border_color, tint);
    }
    const DrawCmd& c = fold ? folded : cmds[ci];
    if (!list.paints(c)) continue;
    switch (c.type) {
      case CmdType::Box:
        m.box(c, s);
        break;
      case CmdType::Triangles: {
        const bool plain = !c.stroke && !c.texture;
        const float mode = c.stroke ? kStroke : c.texture ? (c.texture->srgb ? kTexSrgb : kTexLinear) : kSolid;
        const float k = c.stroke ? (s.x + s.y) * 0.5f : 1.0f;  // stroke distances are in pixels
        m.use(c.texture, c.clip, mode);
        for (std::uint32_t i = 0; i < c.count; ++i) {
          const UiVertex& v = list.vertices()[c.first + i];
          // Triangles carry their colours in the vertices, so the change made to the command's
          // colour above does not reach them.
          const Color col = fold ? fold_tint(v.color, tint) : v.color;
          m.verts.push_back(plain ? m.solid(v.position.x * s.x, v.position.y * s.y, col)
                                  : m.plain(v.position.x * s.x, v.position.y * s.y, v.uv.x * k, v.uv.y * k, col, mode));
        }
        break;
      }
      case CmdType::Texture: {
        const float mode = c.texture->srgb ? kTexSrgb : kTexLinear;
        m.use(c.texture, c.clip, mode);
        const Vec2 a = c.rect.position * s, b = c.rect.end() * s;
        const Vec2 u0 = c.uv.position, u1 = c.uv.end();
        m.quad(m.plain(a.x, a.y, u0.x, u0.y, c.color, mode), m.plain(b.x, a.y, u1.x, u0.y, c.color, mode),
               m.plain(b.x, b.y, u1.x, u1.y, c.color, mode), m.plain(a.x, b.y, u0.x, u1.y, c.color, mode));
        break;
      }
      case CmdType::Text:
        m.use(c.font->atlas().get(), c.clip, kGlyph);
        m.text(c, list.text(c), s);
        break;
    }
    m.close();
  }
  if (m.verts.empty()) return;
  m.batch();

  // Save the state this pass changes.
  const GLboolean depth = glIsEnabled(GL_DEPTH_TEST), cull = glIsEnabled(GL_CULL_FACE), blend = glIsEnabled(GL_BLEND),
                  scissor = glIsEnabled(GL_SCISSOR_TEST), srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint blend_src_rgb, blend_dst_rgb, blend_src_a, blend_dst_a;
  glGetIntegerv(GL_BLEND_SRC_RGB, &blend_src_rgb);
  glGetIntegerv(GL_BLEND_DST_RGB, &blend_dst_rgb);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_src_a);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_dst_a);
  GLboolean depth_mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);

  // Resolve textures now: every glyph of the frame is in its atlas by this point.
  std::vector<GLuint> tex_ids(m.batches.size(), 0);
  for (std::size_t i = 0; i < m.batches.size(); ++i)
    if (m.batches[i].texture) tex_ids[i] = gl::texture_id(*m.batches[i].texture);

  glViewport(0, 0, fb_w, fb_h);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  // The shaders write values that are sRGB already (mode 1 converts its samples back), so a second
  // conversion on writing would brighten everything.
  glDisable(GL_FRAMEBUFFER_SRGB);
  glEnable(GL_BLEND);
  // The source colour is already multiplied by its alpha, so it is added whole and only the frame
  // is scaled down.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (fb_w != m.uniforms_w || fb_h != m.uniforms_h) {
    m.uniforms_w = fb_w;
    m.uniforms_h = fb_h;
    for (int mode = 1; mode < kModes; ++mode) {
      glUseProgram(m.programs[mode].id);
      glUniform2f(m.programs[mode].u_fb, static_cast<float>(fb_w), static_cast<float>(fb_h));
      glUniform1i(m.programs[mode].u_tex, 0);
    }
  }
  int bound_mode = -1;
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(m.vao);
  // Bound separately, because the vertex array does not hold the GL_ARRAY_BUFFER binding that
  // glBufferData uses.
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  // An interface that did not change is not sent again.
  if (m.batched.size() != m.uploaded.size() ||
      std::memcmp(m.batched.data(), m.uploaded.data(), m.batched.size() * sizeof(GpuVertex)) != 0) {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.batched.size() * sizeof(GpuVertex)), m.batched.data(),
                 GL_STREAM_DRAW);
    // Kept for the comparison in the next frame; it must always equal what the buffer holds.
    m.uploaded = m.batched;
    ++stats_.uploads;
  }
  // -1 already means no clip, so -2 makes the first batch set the scissor whatever its clip is.
  int bound_clip = -2;
  GLuint bound_tex = ~0u;
  for (std::size_t i = 0; i < m.batches.size(); ++i) {
    const auto& b = m.batches[i];
    if (b.count == 0) continue;
    if (b.clip != bound_clip) {
      bound_clip = b.clip;
      if (b.clip < 0) {
        glDisable(GL_SCISSOR_TEST);
      } else {
        const Rect2& r = list.clips()[b.clip];
        // Rounded outwards, so pixels the clip covers in part are kept.
        const int x0 = static_cast<int>(std::floor(r.position.x * s.x)), x1 = static_cast<int>(std::ceil(r.end().x * s.x));
        const int y0 = static_cast<int>(std::floor(r.position.y * s.y)), y1 = static_cast<int>(std::ceil(r.end().y * s.y));
        glEnable(GL_SCISSOR_TEST);
        // GL counts the scissor from the bottom: with a framebuffer 600 high, a clip from y 100 to
        // 200 starts at 400. Sizes are held at zero because GL rejects negative ones.
        glScissor(x0, fb_h - y1, std::max(0, x1 - x0), std::max(0, y1 - y0));
      }
    }
    if (b.mode != bound_mode) {
      bound_mode = b.mode;
      glUseProgram(m.programs[b.mode].id);
    }
    // A batch without a texture leaves the binding alone, as its shader does not sample.
    if (tex_ids[i] != bound_tex && b.texture) {
      bound_tex = tex_ids[i];
      glBindTexture(GL_TEXTURE_2D, bound_tex);
    }
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    ++stats_.draw_calls;
  }
  stats_.vertices = static_cast<int>(m.batched.size());
  glBindVertexArray(0);

  glUseProgram(static_cast<GLuint>(program));
  // Colour and alpha factors were read separately, since the caller may use different ones; plain
  // glBlendFunc would make them the same.
  glBlendFuncSeparate(static_cast<GLenum>(blend_src_rgb), static_cast<GLenum>(blend_dst_rgb),
                      static_cast<GLenum>(blend_src_a), static_cast<GLenum>(blend_dst_a));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glDepthMask(depth_mask);
  auto restore = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
  restore(GL_DEPTH_TEST, depth);
  restore(GL_CULL_FACE, cull);
  restore(GL_BLEND, blend);
  restore(GL_SCISSOR_TEST, scissor);
  restore(GL_FRAMEBUFFER_SRGB, srgb);
}

}  // namespace engine::ui
