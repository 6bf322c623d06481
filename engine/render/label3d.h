#pragma once
// Text placed in the 3D world (signs, name tags). Holds what the text looks like;
// the renderer does not draw it yet: glyphs need the font system.
#include <string>

#include "engine/render/image.h"
#include "engine/render/visual_instance3d.h"

namespace engine {

class Label3D : public VisualInstance3D {
  VM_NODE_CLASS(Label3D)
public:
  explicit Label3D(std::string name = "Label3D", std::string text = {})
      : VisualInstance3D(std::move(name)), text(std::move(text)) {
    cast_shadow = ShadowCasting::Off;
  }

  std::string text;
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

  // Height of one line of text in metres.
  float line_height() const { return static_cast<float>(font_size) * pixel_size; }
};

}  // namespace engine
