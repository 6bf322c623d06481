#pragma once
// The forward renderer (OpenGL 3.3 core). Needs a current GL context (see
// gl/gl_context.h); nodes never need it, and uploads happen lazily here.
//
// One view: collect the world's visible nodes (skipping hidden subtrees and
// offscreen viewports, which are drawn first into their own textures), frustum
// cull by bounds, render the sun's shadow map, then into an HDR target: the
// opaque draws grouped by material and mesh (repeated meshes merged into instanced
// draws) and drawn front to back, the sky shader where nothing opaque is, then
// alpha/additive draws back to front; finally bloom (a quarter-size chain) and tone
// mapping into the output framebuffer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/render/image.h"

namespace engine {

class Camera3D;
class Environment;
class Node;
class SceneTree;
class World3D;

struct RenderStats {
  int draw_calls = 0;         // geometry draws of the colour pass
  int batches = 0;            // material/program changes of the colour pass
  std::int64_t triangles = 0; // triangles drawn in the colour pass (instances included)
  int instances = 0;          // object copies drawn in the colour pass
  int culled = 0;             // objects skipped by the frustum or visibility range
  int shadow_draw_calls = 0;
  std::int64_t shadow_triangles = 0;  // triangles drawn into the sun's shadow map
  int views = 0;              // views rendered (main plus offscreen viewports)
  int labels = 0;             // 3D text labels drawn
  int label_layouts = 0;      // labels whose text was laid out again (changed text or look)

  RenderStats& operator+=(const RenderStats& o);
};

// Wall time of each pass of the last frame in milliseconds, when pass timing is on.
// Every pass is bracketed by glFinish, so the frame runs slower while timing.
struct PassTimes {
  double viewports = 0;    // offscreen viewports (whole views)
  double shadow = 0;       // the sun's shadow map
  double sky = 0;          // clear and background
  double opaque = 0;
  double transparent = 0;  // alpha and additive draws, labels excepted
  double labels = 0;       // 3D text labels
  double bloom = 0;
  double tonemap = 0;      // tone mapping into the output
  double total() const { return viewports + shadow + sky + opaque + transparent + labels + bloom + tonemap; }
};

class Renderer {
public:
  // nullptr, with a message in `error`, when the engine's shaders cannot be built.
  static std::unique_ptr<Renderer> create(std::string* error = nullptr);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws the tree's offscreen viewports that are due, then the root world through
  // its current camera into `framebuffer` (0: the window) of `width` x `height`.
  // Afterwards that framebuffer is bound with the full viewport, and depth test,
  // blending and face culling are off (ready for the interface's pass).
  void render_tree(SceneTree& tree, int width, int height, unsigned framebuffer = 0);
  // Draws one world seen by `camera` (none: only the background). `world_owner` is
  // the node whose subtree makes up the world (the tree's root or a viewport).
  void render_view(Node* world_owner, World3D* world, Camera3D* camera, std::shared_ptr<Environment> environment,
                   int width, int height, unsigned framebuffer, double time, bool transparent_background = false);

  // The last main view's counters, and the sum over every view of the last frame.
  const RenderStats& stats() const;
  const RenderStats& frame_stats() const;

  // A frame whose 3D view is hidden (an opaque interface over it) and not drawn:
  // its counters and pass times read zero.
  void skip_frame();

  // A premultiplied, sRGB-encoded colour that the next render_tree() blends over
  // its main view as tone mapping writes it (out = tint + view * (1 - tint.a)),
  // which saves the interface a full-screen pass. Only that frame's; a frame not
  // drawn (skip_frame) drops it. Whether it was blended in, until the next frame:
  void set_output_tint(std::optional<Color> tint);
  bool output_tint_applied() const;

  // Debug: time each pass of the main view (see PassTimes).
  void set_pass_timing(bool on);
  const PassTimes& pass_times() const;
  // Builds the main view's draw list (walk, cull, lights, sort, merge) without
  // drawing it: the frame's own CPU side, for benchmarks. GL is touched only for
  // first uploads of meshes and programs, which a drawn frame has already done.
  void build_draw_list(SceneTree& tree, int width, int height);

  void set_shadow_map_size(int size);
  int shadow_map_size() const;

  // The pixels of the currently bound framebuffer.
  static Image read_framebuffer(int width, int height);

private:
  Renderer();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
