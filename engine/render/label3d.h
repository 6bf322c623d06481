#pragma once
// Text placed in the 3D world (signs, name tags). The node holds what the text
// looks like; when the renderer first draws it (and again after it changed) the
// font system lays it out into one image with the outline around the glyphs,
// drawn as a single quad. Headless nothing is rasterised.
#include <memory>
#include <string>

#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/render/visual_instance3d.h"

namespace engine {
namespace text {
class Font;
}

class Label3D : public VisualInstance3D {
  VM_NODE_CLASS(Label3D)
public:
  DrawKind draw_kind() const override { return DrawKind::Label; }
public:
  enum class HAlign { Left, Center, Right };
  enum class VAlign { Top, Center, Bottom };

  explicit Label3D(std::string name = "Label3D", std::string text = {})
      : VisualInstance3D(std::move(name)), text(std::move(text)) {
    cast_shadow = ShadowCasting::Off;
  }

  std::string text;          // lines split at '\n'
  std::shared_ptr<text::Font> font;  // null: the default font
  int font_size = 32;        // pixels
  float pixel_size = 0.005f; // metres per pixel
  Color modulate{1, 1, 1, 1};
  int outline_size = 12;     // pixels; 0: no outline
  Color outline_modulate{0, 0, 0, 1};
  // Turns to face the camera.
  bool billboard = false;
  // Keeps the same size on screen at any distance (as seen from 1 m away).
  bool fixed_size = false;
  // Drawn over whatever stands in front of it.
  bool no_depth_test = false;
  // Where the node's origin sits on the text block: the centre by default,
  // VAlign::Bottom makes the text grow upward from the origin.
  HAlign horizontal_alignment = HAlign::Center;
  VAlign vertical_alignment = VAlign::Center;
  Vec2 offset{0.0f};  // pixels, x right and y up

  // Height of one line of text in metres.
  float line_height() const { return static_cast<float>(font_size) * pixel_size; }

  // What the renderer draws: a quad in the node's space (metres, facing +z) showing
  // the text's image, laid out again when the text or its look changed. Empty text
  // gives a mesh without surfaces.
  std::shared_ptr<Mesh> draw_mesh() const;
  std::shared_ptr<StandardMaterial> draw_material() const;
  // The laid-out text: colours in sRGB, straight alpha (valid after draw_mesh()).
  const std::shared_ptr<Texture>& draw_texture() const { return draw_.texture; }
  // Times draw_mesh() laid the text out (a rebuild costs a rasterisation).
  std::uint64_t layouts() const { return draw_.layouts; }
  // Bounds of the drawn quad in the node's space (valid after draw_mesh()); a
  // billboard's bounds hold any turn toward the camera.
  AABB aabb() const;
  const std::shared_ptr<text::Font>& used_font() const;

private:
  // What the last layout was made from; a copied label starts without one.
  struct DrawKey {
    std::shared_ptr<text::Font> font;
    std::string text;
    int font_size = 0, outline_size = 0;
    float pixel_size = 0;
    Color modulate, outline_modulate;
    HAlign h = HAlign::Center;
    VAlign v = VAlign::Center;
    Vec2 offset{0.0f};
    bool operator==(const DrawKey&) const = default;
  };
  struct DrawCache {
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<StandardMaterial> material;
    std::shared_ptr<Texture> texture;
    DrawKey key;
    AABB box;
    std::uint64_t layouts = 0;
    DrawCache() = default;
    DrawCache(const DrawCache&) {}
    DrawCache& operator=(const DrawCache&) { return *this = DrawCache(); }
    DrawCache& operator=(DrawCache&&) = default;
  };
  DrawKey draw_key() const;
  mutable DrawCache draw_;
};

}  // namespace engine
