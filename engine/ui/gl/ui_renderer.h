#pragma once
// The interface's 2D batch renderer (OpenGL 3.3 core). It draws a DrawList:
// rounded, bordered boxes and soft shadows by a signed-distance fragment shader,
// triangles (lines, polygons, arcs), textured quads and glyph quads, in as few
// draw calls as texture and clip changes allow.
//
// The game window calls draw() as its overlay pass after the 3D frame:
//   renderer.draw(tree, canvas_size, fb_w, fb_h);
// Canvas pixels are scaled to the framebuffer; text is rasterised at the
// framebuffer's scale so it stays sharp. GL objects are made on first use and
// need the context current; GL state the pass touches is restored afterwards.
#include <memory>
#include <optional>

#include "engine/ui/draw_list.h"

namespace engine {
class SceneTree;
}

namespace engine::ui {

class UiRenderer {
public:
  UiRenderer();
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Sets the tree's canvas size, lays out, builds and draws every visible layer.
  void draw(SceneTree& tree, Vec2 canvas_size, int fb_w, int fb_h);
  // Lays out and builds the frame's list ahead of the next draw() (which then
  // draws it as built) and says whether it paints the whole canvas opaquely, so
  // that the view under it need not be drawn.
  bool prepare(SceneTree& tree, Vec2 canvas_size);
  // The same with the canvas size the tree's interface already has.
  void draw(SceneTree& tree, int fb_w, int fb_h);
  // Draws a prepared list whose coordinates are canvas pixels.
  void render(const DrawList& list, Vec2 canvas_size, int fb_w, int fb_h);

  // When the prepared list has a translucent colour over the whole canvas with
  // only boxes, untextured triangles or text before it (DrawList::leading_tint),
  // that colour as this pass would blend it: 8-bit, sRGB-encoded, premultiplied,
  // over the frame as out = tint + frame * (1 - a).
  std::optional<Color> leading_tint() const;
  // Says that the frame under the interface already has the leading tint blended
  // in: the next draw() of the prepared list leaves it out and paints what comes
  // before it with colours adjusted so that the picture stays the same. Nothing
  // is left out unless this is said for that list.
  void set_tint_applied(bool applied) { tint_applied_ = applied; }

  const DrawList& last_list() const { return list_; }
  struct Stats {
    int draw_calls = 0;
    int vertices = 0;
    int uploads = 0;  // vertex uploads (none when the interface did not change)
  };
  const Stats& stats() const { return stats_; }

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  void render(const DrawList& list, Vec2 canvas_size, int fb_w, int fb_h, int skip);
  DrawList list_;
  bool prepared_ = false;
  int tint_ = -1;  // the prepared list's leading tint
  bool tint_applied_ = false;
  Stats stats_;
};

}  // namespace engine::ui
